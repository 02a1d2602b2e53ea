#pragma once

#include "ui/unHintForm.h"
#include "ui/unObservers.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QToolButton;
class TPulseParamtersForm;
class TVoiceAction;
class TVoiceActionTime;

// One row of the voice command page: a pin's alias and the drop-down of the five actions, with
// a small button that edits a PULSE action's timing in the pulse parameters card. The row draws
// its highlight and its alias itself and makes the pulse button when PULSE is first shown: a
// page has twelve rows, and each widget of them costs its styling at every opened project. The
// user's choice of an action is announced with ActionChosen; the row edits the timing of the
// action it refers to itself and announces it with TimingSaved. The observer interface is a thin
// adapter over TimingSaved, for the windows that still listen that way.
class TActionListItem : public QWidget, public IMSubject
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 30;
    static constexpr int RowWidth = 374;
    static constexpr int AliasWidth = 187;
    static constexpr QRgb HighlightColor = 0xFF2B2B2B;
    static constexpr QRgb HoverTextColor = 0xFFFFFFFF;
    static constexpr QRgb TextColor = 0xFFB8B8B8;

    // ARow: the row's place on the page, which is its pin code; the signals carry it.
    explicit TActionListItem(QWidget *AOwner, int ARow = 0);
    ~TActionListItem() override;

    QComboBox *Action() const { return FAction; }
    // The row's highlight, lit while the mouse is over the row; painted by the row itself.
    bool IsLit() const { return FLit; }
    void SetLit(bool ALit);
    // The pulse button, made (hidden) if it was not yet.
    QToolButton *PulseButton() const;
    int Row() const { return FRow; }
    // The texts of the row: the action shown and the whole alias (the row shows as much of it
    // as fits, ending in an ellipsis when cut; the whole is then the alias's tool tip).
    QString ActionComboText() const;
    QString AliasLabelText() const;
    void SetAliasText(const QString &AAlias);
    // The alias as shown, where, and in which colour (grey, white while the row is hovered:
    // the colours of the window's sheet for the row's texts).
    QString AliasShownText() const;
    static QRect AliasRect() { return QRect(10, 0, AliasWidth - 10, RowHeight); }
    QColor AliasTextColor() const;

    void SetVoiceAction(TVoiceAction *AVoiceAction) { FVoiceAction = AVoiceAction; }
    TVoiceAction *VoiceAction() const { return FVoiceAction; }
    // Shows action code ACode as the row's choice without announcing it: filling the row from a
    // command is not the user's choosing.
    void ShowAction(int ACode);
    // Shows the pulse button exactly while PULSE is chosen in ACombo (the row's own list).
    void SetComboButton(QComboBox *ACombo);
    void ChangeTextColor(bool AMouseEnter);
    void SetHintForm(THintForm *AHint) { FHint = AHint; }
    // The card that edits a pulse timing. Without one the row uses the card of the window it is
    // shown in, if that window has one.
    void SetPulseForm(TPulseParamtersForm *APulseForm);
    // Where the card comes from when none was handed: asked only when the row opens it, so
    // that the card need not exist before.
    void SetPulseFormSource(std::function<TPulseParamtersForm *()> ASource) { FPulseSource = std::move(ASource); }
    TPulseParamtersForm *PulseForm() const;

    void RegisterObserver(IMObserver *aObserver) override { FObserverList.Register(aObserver); }
    void RemoveObserver(IMObserver *aObserver) override { FObserverList.Remove(aObserver); }
    // Calls Notify(this) on every observer, in registration order; follows every TimingSaved.
    void NotifyObservers() override { FObserverList.NotifyAll(this); }

    void PulseButtonClick();

signals:
    // The user chose action ACode (0 NONE ... 4 PULSE) in row ARow.
    void ActionChosen(int ARow, int ACode);
    // The pulse card saved a timing into the row's action (announced before the observers hear).
    void TimingSaved(const TVoiceActionTime &ABefore, const TVoiceActionTime &AAfter);

protected:
    void enterEvent(QEnterEvent *AEvent) override;
    void leaveEvent(QEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void paintEvent(QPaintEvent *AEvent) override;
    bool event(QEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void SetTextColor(QColor AColor);
    // Unlit unless the mouse is over the row (a dropped-down list ate its leaving).
    void SyncHover();
    void PlacePulseButton() const;

    int FRow;
    bool FShowing = false;
    QString FAliasText;
    // The alias as cut to fit, and the font it was cut for (cut again when either changes).
    mutable QString FAliasShown;
    mutable QFont FAliasFont;
    mutable bool FAliasCut = false;
    bool FHovered = false;
    QComboBox *FAction;
    mutable QToolButton *FPulseButton = nullptr;
    bool FLit = false;
    TVoiceAction *FVoiceAction = nullptr;
    TMObserverList FObserverList;
    QPointer<THintForm> FHint;
    QPointer<TPulseParamtersForm> FPulseForm;
    std::function<TPulseParamtersForm *()> FPulseSource;
    // The frame of the action list, once the list has first dropped down.
    QPointer<QWidget> FListFrame;
};
