#include "ui/unDialogForm.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TDialogForm *DialogForm = nullptr;

TDialogForm::TDialogForm(QWidget *AOwner) : TCardForm(AOwner, QSize(331, 178))
{
    setObjectName(QStringLiteral("DialogForm"));
    DialogForm = this;
    QFrame *card = DialogPanel();

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(0);

    auto *layoutCaption = new QWidget(card);
    layoutCaption->setObjectName(QStringLiteral("LayoutCaption"));
    layoutCaption->setFixedHeight(70);
    auto *captionRow = new QHBoxLayout(layoutCaption);
    captionRow->setContentsMargins(20, 0, 36, 0);
    LabelCaption = new QLabel(layoutCaption);
    LabelCaption->setObjectName(QStringLiteral("LabelCaption"));
    captionRow->addWidget(LabelCaption);

    auto *layoutMessage = new QWidget(card);
    layoutMessage->setObjectName(QStringLiteral("LayoutMessage"));
    auto *messageRow = new QHBoxLayout(layoutMessage);
    messageRow->setContentsMargins(20, 0, 16, 6);
    LabelMessage = new QLabel(layoutMessage);
    LabelMessage->setObjectName(QStringLiteral("LabelMessage"));
    LabelMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelMessage->setWordWrap(true);
    LabelMessage->setTextFormat(Qt::PlainText);
    messageRow->addWidget(LabelMessage);

    // The buttons stand at the right end of the band in slot order; hidden slots take no room.
    ButtonLayout = new QWidget(card);
    ButtonLayout->setObjectName(QStringLiteral("ButtonLayout"));
    ButtonLayout->setFixedHeight(30);
    auto *buttonRow = new QHBoxLayout(ButtonLayout);
    buttonRow->setContentsMargins(0, 0, 22, 0);
    buttonRow->setSpacing(12);
    buttonRow->addStretch(1);
    for (const char *name : {"Button1", "Button2", "Button3"}) {
        auto *button = new QPushButton(ButtonLayout);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(73, 30);
        button->setAutoDefault(true);
        buttonRow->addWidget(button);
        FButtons.append(button);
        FModalResult.append(mrNone);
    }
    Button1 = FButtons[0];
    Button2 = FButtons[1];
    Button3 = FButtons[2];
    for (int slot = 0; slot < 3; ++slot)
        connect(FButtons[slot], &QPushButton::clicked, this, [this, slot] { SetModalResult(FModalResult[slot]); });

    column->addWidget(layoutCaption);
    column->addWidget(layoutMessage, 1);
    column->addWidget(ButtonLayout);
    CloseButton()->raise();
}

TDialogForm::~TDialogForm()
{
    if (DialogForm == this)
        DialogForm = nullptr;
}

QString TDialogForm::ButtonCaption(TDialogButton AButton)
{
    switch (AButton) {
    case dbYes: return QStringLiteral("Yes");
    case dbNo: return QStringLiteral("No");
    case dbOK: return QStringLiteral("Ok");
    case dbCancel: return QStringLiteral("Cancel");
    }
    return QString();
}

int TDialogForm::ButtonResult(TDialogButton AButton)
{
    switch (AButton) {
    case dbYes: return mrYes;
    case dbNo: return mrNo;
    case dbOK: return mrOk;
    case dbCancel: return mrCancel;
    }
    return mrNone;
}

void TDialogForm::SetButton(int ASlot, TDialogButton AButton)
{
    FButtons[ASlot]->setText(ButtonCaption(AButton));
    FModalResult[ASlot] = ButtonResult(AButton);
}

void TDialogForm::SetDialog(const QString &ACaption, const QString &AMsg, TDialogButtons AButtons)
{
    QString message = AMsg;
    message.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    LabelMessage->setText(message);
    LabelCaption->setText(ACaption);
    int slot = 0;
    for (TDialogButton button : {dbYes, dbNo, dbOK, dbCancel})
        if (AButtons.Contains(button) && slot < 3)
            SetButton(slot++, button);
    for (auto *button : std::as_const(FButtons))
        button->setVisible(true);
    Button1->setFocus();
    if (slot == 1) {
        Button2->setVisible(false);
        Button3->setVisible(false);
    } else if (slot == 2) {
        Button3->setVisible(false);
    }
}

void TDialogForm::FormShow()
{
    TCardForm::FormShow();
    // Focus can only land once the card is on screen.
    Button1->setFocus();
}

void TDialogForm::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_Escape)
        SetModalResult(mrClose);
    const QString typed = AEvent->text().toUpper();
    if (typed == QLatin1String("Y"))
        SetModalResult(mrYes);
    else if (typed == QLatin1String("N"))
        SetModalResult(mrNo);
    else if (typed == QLatin1String("C"))
        SetModalResult(mrCancel);
    AEvent->accept();
}
