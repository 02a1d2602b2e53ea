#include "views/unActionListItem.h"

#include "model/unVoiceCommand.h"
#include "ui/unArt.h"
#include "ui/unHintForm.h"
#include "ui/unListCombo.h"
#include "views/unPulseParametersForm.h"

#include <QComboBox>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QAbstractItemView>
#include <QToolButton>

#include <utility>

TActionListItem::TActionListItem(QWidget *AOwner, int ARow) : QWidget(AOwner), FRow(ARow)
{
    // Named after its row, so that a test (or a style) finds the row of a pin.
    setObjectName(QStringLiteral("ActionListItem%1").arg(ARow));
    setFixedHeight(RowHeight);
    resize(RowWidth, RowHeight);

    FAlias = new QLabel(this);
    FAlias->setObjectName(QStringLiteral("FAlias"));
    FAlias->setProperty("actionRowText", true);
    FAlias->setGeometry(10, 0, AliasWidth - 10, RowHeight);

    auto *action = new TListCombo(this);
    FAction = action;
    FAction->setObjectName(QStringLiteral("FAction"));
    FAction->setProperty("actionCombo", true);
    // While the list is down the row hears no leaving: it looks again once the list is gone.
    // (The list's frame takes its dark background from the window's sheet.)
    action->OnListViewMade = [this](QAbstractItemView *AView) {
        FListFrame = AView->parentWidget();
        if (FListFrame)
            FListFrame->installEventFilter(this);
    };
    FAction->addItems({QStringLiteral("NONE"), QStringLiteral("ON"), QStringLiteral("OFF"), QStringLiteral("TOGGLE"),
                       QStringLiteral("PULSE")});
    FAction->setCurrentIndex(0);
    connect(FAction, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        SetComboButton(FAction);
        if (!FShowing && AIndex >= 0)
            emit ActionChosen(FRow, AIndex);
    });

    SetTextColor(QColor::fromRgba(TextColor));
}

QToolButton *TActionListItem::PulseButton() const
{
    if (FPulseButton)
        return FPulseButton;
    auto *self = const_cast<TActionListItem *>(this);
    // The pulse button sits inside the list, left of its arrow.
    FPulseButton = new QToolButton(FAction);
    FPulseButton->hide();
    FPulseButton->setObjectName(QStringLiteral("PulseButton"));
    FPulseButton->setIcon(TArt::Icon(QStringLiteral(":/icons/pulse.svg"), QSize(14, 14)));
    FPulseButton->setIconSize(QSize(14, 14));
    FPulseButton->setFixedSize(22, 20);
    FPulseButton->setFocusPolicy(Qt::NoFocus);
    FPulseButton->setCursor(Qt::PointingHandCursor);
    FPulseButton->installEventFilter(self);
    connect(FPulseButton, &QToolButton::clicked, self, &TActionListItem::PulseButtonClick);
    PlacePulseButton();
    return FPulseButton;
}

void TActionListItem::PlacePulseButton() const
{
    if (FPulseButton)
        FPulseButton->move(FAction->width() - 22 - 24, (FAction->height() - FPulseButton->height()) / 2);
}

void TActionListItem::SetLit(bool ALit)
{
    if (FLit == ALit)
        return;
    FLit = ALit;
    update();
}

void TActionListItem::paintEvent(QPaintEvent *AEvent)
{
    QWidget::paintEvent(AEvent);
    // The highlight lies under the row's texts, which are widgets of their own.
    if (FLit)
        QPainter(this).fillRect(rect(), QColor::fromRgba(HighlightColor));
}

TActionListItem::~TActionListItem() = default;

void TActionListItem::ShowAction(int ACode)
{
    const bool showing = std::exchange(FShowing, true);
    FAction->setCurrentIndex(ACode);
    FShowing = showing;
}

void TActionListItem::SetPulseForm(TPulseParamtersForm *APulseForm)
{
    FPulseForm = APulseForm;
}

TPulseParamtersForm *TActionListItem::PulseForm() const
{
    if (FPulseForm)
        return FPulseForm;
    if (FPulseSource)
        if (TPulseParamtersForm *card = FPulseSource())
            return card;
    QWidget *shownIn = window();
    return shownIn && shownIn != this ? shownIn->findChild<TPulseParamtersForm *>() : nullptr;
}

void TActionListItem::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    FAction->setGeometry(AliasWidth, 3, width() - AliasWidth - 6, RowHeight - 6);
    PlacePulseButton();
}

QString TActionListItem::ActionComboText() const
{
    return FAction ? FAction->currentText() : QString();
}

QString TActionListItem::AliasLabelText() const
{
    return FAliasText;
}

void TActionListItem::SetAliasText(const QString &AAlias)
{
    FAlias->ensurePolished();
    // A gap before the Action column, which a long alias must not run into.
    const int room = FAlias->contentsRect().width() - 8;
    // The page shows the same aliases for every command: nothing to cut again.
    if (AAlias == FAliasText && room == FAliasRoom && FAlias->font() == FAliasFont)
        return;
    FAliasText = AAlias;
    FAliasRoom = room;
    FAliasFont = FAlias->font();
    const QString shown = FAlias->fontMetrics().elidedText(AAlias, Qt::ElideRight, room);
    FAlias->setText(shown);
    FAlias->setToolTip(shown == AAlias ? QString() : AAlias);
}

void TActionListItem::SetComboButton(QComboBox *ACombo)
{
    if (ACombo != FAction)
        return;
    // Shown, and clickable, exactly while PULSE is chosen.
    const bool pulse = FAction->currentText().contains(QLatin1String("PULSE"));
    if (!pulse && !FPulseButton)
        return;
    PulseButton()->setVisible(pulse);
    FPulseButton->setEnabled(pulse);
    if (!pulse && FHint && FHint->Control() == FPulseButton)
        FHint->hide();
}

void TActionListItem::SetTextColor(QColor AColor)
{
    // The two colours are rules of the window's sheet keyed on the "hovered" property: a sheet
    // of the row's own would build a style of its own for each widget on every hover.
    const bool hovered = AColor == QColor::fromRgba(HoverTextColor);
    FAction->setProperty("vcTextColor", AColor);
    for (QWidget *text : {static_cast<QWidget *>(FAlias), static_cast<QWidget *>(FAction)}) {
        if (text->property("hovered").toBool() == hovered && text->property("hovered").isValid())
            continue;
        text->setProperty("hovered", hovered);
        if (text->testAttribute(Qt::WA_WState_Polished)) {
            text->style()->unpolish(text);
            text->style()->polish(text);
            text->update();
        }
    }
}

void TActionListItem::ChangeTextColor(bool AMouseEnter)
{
    SetTextColor(QColor::fromRgba(AMouseEnter ? HoverTextColor : TextColor));
}

void TActionListItem::enterEvent(QEnterEvent *AEvent)
{
    QWidget::enterEvent(AEvent);
    SetLit(true);
    ChangeTextColor(true);
}

void TActionListItem::leaveEvent(QEvent *AEvent)
{
    QWidget::leaveEvent(AEvent);
    SetLit(false);
    ChangeTextColor(false);
}

void TActionListItem::SyncHover()
{
    if (rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    SetLit(false);
    ChangeTextColor(false);
    if (FHint && (FHint->Control() == FAction || FHint->Control() == FPulseButton))
        FHint->hide();
}

bool TActionListItem::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::Hide && FListFrame && AWatched == FListFrame)
        SyncHover();
    if (FPulseButton && AWatched == FPulseButton && FHint) {
        if (AEvent->type() == QEvent::Enter)
            FHint->PrepareAndShow(FPulseButton, QStringLiteral("Edit pulse parameters"));
        else if (AEvent->type() == QEvent::Leave)
            FHint->hide();
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TActionListItem::PulseButtonClick()
{
    if (FHint)
        FHint->hide();
    TPulseParamtersForm *card = PulseForm();
    if (!FVoiceAction || !card)
        return;
    const TVoiceActionTime &timing = FVoiceAction->GetActTime();
    card->SetEdits(QString::number(timing.base), QString::number(timing.duty), QString::number(timing.nbase));
    if (card->exec() != mrOk)
        return;
    // After result 1 the fields hold whole numbers that fit 32 bits: the card checked them.
    qint32 t = 0, d = 0, n = 0;
    TPulseParamtersForm::ReadValue(card->T_Edit, t);
    TPulseParamtersForm::ReadValue(card->D_Edit, d);
    TPulseParamtersForm::ReadValue(card->N_Edit, n);
    // The command changes through the project's history, not here.
    const TVoiceActionTime before = timing;
    TVoiceActionTime after = timing;
    after.base = uint32_t(t);
    after.duty = uint32_t(d);
    after.nbase = uint32_t(n);
    emit TimingSaved(before, after);
    // The observers hear after every listener of the signal, as they always have.
    NotifyObservers();
}
