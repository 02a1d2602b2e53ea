#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include "ui/unActionList.h"

class QEventLoop;
class QToolButton;

// Modal result codes callers compare against.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7, mrClose = 8 };

// Announces when the last card running modally has closed: work kept back while a card was
// up (a file handed over by a second start) can go on then.
class TCardEvents : public QObject
{
    Q_OBJECT
signals:
    void AllCardsClosed();
};

// Base of every dialog: a transparent form laid over the main window with a darkened
// background and a card resting at DialogHomePosition. exec() shows it modally in a nested
// event loop and returns the modal result once the card has disappeared.
class TCardForm : public QWidget
{
    Q_OBJECT
public:
    TCardForm(QWidget *AOwner, QSize ACardSize, bool ACloseButton = true);
    ~TCardForm() override;

    int exec();
    bool IsModalRunning() const { return FLoop != nullptr; }
    bool IsClosing() const { return FClosing; }
    // A card is up or still closing somewhere: the main window must not go away under it.
    static bool AnyCardBusy();
    static TCardEvents *Events();
    int ModalResult() const { return FModalResult; }
    // A non-zero result ends the modal showing.
    void SetModalResult(int AResult);
    void SetActionList(TActionList *AList) { FActionList = AList; }
    TActionList *ActionList() const { return FActionList; }

    QWidget *BackgroundPanel() const { return FBackgroundPanel; }
    QFrame *DialogPanel() const { return FDialogPanel; }
    QToolButton *CloseButton() const { return FCloseButton; }

    // The innermost card now running modally, or none; and how many cards are running.
    static TCardForm *ActiveModal();
    static int ModalDepth();
    // Every modal showing gets the next number; tells one showing from the next.
    static quint64 LastShowSerial();
    quint64 ShowSerial() const { return FShowSerial; }

signals:
    void Shown();
    void Closed();

protected:
    virtual void FormShow();
    virtual void FormClose();
    virtual void FormHide();
    void keyPressEvent(QKeyEvent *AEvent) override;
    bool event(QEvent *AEvent) override;

private:
    bool HasAccessKey(const QKeyEvent *AKey) const;

    QWidget *FBackgroundPanel;
    QFrame *FDialogPanel;
    QToolButton *FCloseButton = nullptr;
    QPointer<TActionList> FActionList;
    QEventLoop *FLoop = nullptr;
    int FModalResult = mrNone;
    quint64 FShowSerial = 0;
    bool FClosing = false;
};
