/*
 * Builds the program's message card, with a caption, a wrapping plain-text message and a band of
 * three button slots. SetDialog fills the slots, hides the unused ones and resizes the card to its
 * message. Each slot holds a modal result, and a click or a Y, N, C or Esc key passes that result
 * to SetModalResult, which ends exec. The global DialogForm builds the card on first use through
 * its owner's maker. Each TDialogForm makes itself current when constructed and clears itself on
 * destruction if it is still current.
 */
#include "ui/unDialogForm.h"

#include "ui/unCardAnimation.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TDialogFormRef DialogForm;

TDialogForm *TDialogFormRef::Get() const
{
    // While the maker runs, FMaking makes a nested Get return null instead of recursing. When the
    // maker throws, the flag is cleared and the next call tries again.
    if (FCard || FMaking || !FMake)
        return FCard.data();
    FMaking = true;
    try {
        TDialogForm *card = FMake();
        FMaking = false;
        // The card's constructor has already made itself current; storing the maker's result keeps
        // the two the same.
        FCard = card;
    } catch (...) {
        FMaking = false;
        throw;
    }
    return FCard.data();
}

void TDialogFormRef::DropFactoryOf(const QObject *AOwner)
{
    // Only the object that set the maker can drop it; a call from any other owner leaves it in
    // place.
    if (FOwner == AOwner) {
        FMake = nullptr;
        FOwner = nullptr;
    }
}

// The card is 331 pixels wide; its height starts at DesignedHeight until FitCardToMessage sets it.
TDialogForm::TDialogForm(QWidget *AOwner) : TCardForm(AOwner, QSize(331, DesignedHeight))
{
    setObjectName(QStringLiteral("DialogForm"));
    DialogForm.SetCurrent(this);
    QFrame *card = DialogPanel();

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, BottomMargin);
    column->setSpacing(0);

    auto *layoutCaption = new QWidget(card);
    layoutCaption->setObjectName(QStringLiteral("LayoutCaption"));
    layoutCaption->setFixedHeight(CaptionHeight);
    auto *captionRow = new QHBoxLayout(layoutCaption);
    // The 36-pixel right margin keeps the caption clear of the close button in the card's top
    // right corner.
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
        // Every slot's result starts at mrNone, which SetModalResult ignores, so clicking a slot
        // never set leaves the card up.
        FModalResult.append(mrNone);
    }
    Button1 = FButtons[0];
    Button2 = FButtons[1];
    Button3 = FButtons[2];
    // The slot is captured, not its result, so a result changed later by SetButton takes effect on
    // the next click.
    for (int slot = 0; slot < 3; ++slot)
        connect(FButtons[slot], &QPushButton::clicked, this, [this, slot] { SetModalResult(FModalResult[slot]); });

    column->addWidget(layoutCaption);
    column->addWidget(layoutMessage, 1);
    column->addWidget(ButtonLayout);
    // The close button was made before these widgets and would lie beneath the caption band
    // without this.
    CloseButton()->raise();
}

TDialogForm::~TDialogForm()
{
    // Another card may have become current meanwhile, and that one is left alone.
    if (DialogForm.IfBuilt() == this)
        DialogForm.SetCurrent(nullptr);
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

namespace {
// Words longer than this (folder paths, mostly) may break after their separators.
constexpr int LongWord = 24;

// The text with a zero-width break opportunity after each separator of an overlong word, so
// that a long path wraps instead of running past the card's edge.
QString WithPathBreaks(const QString &AText)
{
    QString out;
    // One extra character per eight is reserved for the inserted breaks.
    out.reserve(AText.size() + AText.size() / 8);
    int wordLength = 0;
    for (const QChar c : AText) {
        out.append(c);
        // Any whitespace resets the count. In a 30-character path whose slash is the 26th
        // character, a break follows that slash, while a slash at the 10th character gets none.
        wordLength = c.isSpace() ? 0 : wordLength + 1;
        if (wordLength > LongWord && (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('.')
                                      || c == QLatin1Char('-') || c == QLatin1Char('_')))
            out.append(QChar(0x200B));
    }
    return out;
}
} // namespace

void TDialogForm::FitCardToMessage()
{
    // The card grows with its message, up to what the owner window can show below the card's
    // resting place; it never shrinks below its designed height.
    LabelMessage->ensurePolished();
    // These are the message row's margins: 20 left, 16 right and 6 bottom.
    const QMargins margins = LabelMessage->parentWidget()->layout()->contentsMargins();
    const int width = DialogPanel()->width() - margins.left() - margins.right();
    // A little slack: the label's own measure runs a pixel or two short of its painted lines.
    const int message = LabelMessage->heightForWidth(width) + LabelMessage->fontMetrics().descent();
    // For example, the text width is 331 - 20 - 16 = 295. A 40-pixel message with a 4-pixel
    // descent gives 70 + 44 + 6 + 30 + 20 = 170, which is raised to 178.
    int height = CaptionHeight + message + margins.bottom() + ButtonLayout->height() + BottomMargin;
    height = qMax(DesignedHeight, height);
    if (parentWidget())
        height = qMin(height, parentWidget()->height() - DialogHomePosition.y() - BottomMargin);
    DialogPanel()->setFixedHeight(height);
}

void TDialogForm::SetDialog(const QString &ACaption, const QString &AMsg, TDialogButtons AButtons)
{
    QString message = AMsg;
    // Windows line ends become "\n", so Message() and the label hold the same breaks.
    message.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    FMessage = message;
    LabelMessage->setText(WithPathBreaks(message));
    LabelCaption->setText(ACaption);
    int slot = 0;
    // Slots fill in the fixed order Yes, No, OK, Cancel, whatever order the set was built in, and
    // any button past the third is dropped.
    for (TDialogButton button : {dbYes, dbNo, dbOK, dbCancel})
        if (AButtons.Contains(button) && slot < 3)
            SetButton(slot++, button);
    for (auto *button : std::as_const(FButtons))
        button->setVisible(true);
    Button1->setFocus();
    // All three slots were just shown; one or two filled slots hide the trailing ones.
    if (slot == 1) {
        Button2->setVisible(false);
        Button3->setVisible(false);
    } else if (slot == 2) {
        Button3->setVisible(false);
    }
    FitCardToMessage();
}

void TDialogForm::FormShow()
{
    TCardForm::FormShow();
    // Focus can only land once the card is on screen.
    Button1->setFocus();
}

void TDialogForm::keyPressEvent(QKeyEvent *AEvent)
{
    // Esc has no letter text, so it only sets mrClose. The event is always accepted, and the base
    // handler is not called, so keys stop at the card.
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
