#pragma once

#include "ui/unCardForm.h"

#include <QList>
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

// The program's message card, while it exists.
extern TDialogForm *DialogForm;
