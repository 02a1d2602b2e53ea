#pragma once

#include "ui/unCardForm.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <cstdint>
#include <initializer_list>

class QLabel;
class QPushButton;

enum TDialogButton : uint8_t { dbYes = 0, dbNo = 1, dbOK = 2, dbCancel = 3 };

// A set of buttons: bit n for the button of value n.
class TDialogButtons
{
public:
    constexpr TDialogButtons() = default;
    constexpr TDialogButtons(std::initializer_list<TDialogButton> AButtons)
    {
        for (auto b : AButtons)
            FBits = uint8_t(FBits | (1u << b));
    }
    constexpr bool Contains(TDialogButton AButton) const { return FBits & (1u << AButton); }
    constexpr uint8_t Bits() const { return FBits; }
    constexpr bool IsEmpty() const { return FBits == 0; }

private:
    uint8_t FBits = 0;
};

// The one question-and-message card of the program. Callers set it up with SetDialog, show it
// with exec() and act on the result (6 Yes, 7 No, 1 Ok, 2 Cancel, 8 Close).
class TDialogForm : public TCardForm
{
    Q_OBJECT
public:
    explicit TDialogForm(QWidget *AOwner);
    ~TDialogForm() override;

    static constexpr int DesignedHeight = 178;
    static constexpr int CaptionHeight = 70;
    static constexpr int BottomMargin = 20;

    void SetDialog(const QString &ACaption, const QString &AMsg, TDialogButtons AButtons);
    // The message as set (line breaks as "\n"); the label may show it with break opportunities.
    const QString &Message() const { return FMessage; }

    static QString ButtonCaption(TDialogButton AButton);
    static int ButtonResult(TDialogButton AButton);

    QLabel *LabelCaption;
    QLabel *LabelMessage;
    QWidget *ButtonLayout;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    void SetButton(int ASlot, TDialogButton AButton);
    void FitCardToMessage();

    QList<QPushButton *> FButtons;
    QList<int> FModalResult;
    QString FMessage;
};

// The program's message card, used like a pointer to it. It is built at its first use by the
// maker its window gives (most sessions never ask anything, and a card built at start delays
// the first frame); without a maker, or while it is being made, it is null. A card made
// otherwise (a test's) becomes the current one.
class TDialogFormRef
{
public:
    // AOwner's maker of the card.
    void SetFactory(const QObject *AOwner, std::function<TDialogForm *()> AMake)
    {
        FOwner = AOwner;
        FMake = std::move(AMake);
    }
    // Forgets the maker if it is still AOwner's: a window going away builds nothing more.
    void DropFactoryOf(const QObject *AOwner);
    TDialogForm *Get() const;
    TDialogForm *IfBuilt() const { return FCard.data(); }
    void SetCurrent(TDialogForm *ACard) { FCard = ACard; }
    TDialogForm *operator->() const { return Get(); }
    operator TDialogForm *() const { return Get(); }

private:
    std::function<TDialogForm *()> FMake;
    const QObject *FOwner = nullptr;
    mutable QPointer<TDialogForm> FCard;
    mutable bool FMaking = false;
};

extern TDialogFormRef DialogForm;
