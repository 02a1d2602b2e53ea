#include "views/unActionListItem.h"

#include "model/unVoiceCommand.h"
#include "ui/unArt.h"
#include "ui/unHintForm.h"
#include "ui/unListCombo.h"
#include "views/unPulseParametersForm.h"

#include <QComboBox>
#include <QCursor>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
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
    // Back from the list onto the alias, the row is lit again (leaving the list darkens it).
    setMouseTracking(true);

    // Made before it is put in the row: made inside the window, the box would work out its
    // margins in the window's sheet, only for its first styling to do it all again.
    auto *action = new TListCombo();
    action->setParent(this);
    FAction = action;
    FAction->setObjectName(QStringLiteral("FAction"));
    FAction->setProperty("actionCombo", true);
    action->SetLookGroup(QStringLiteral("action"));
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
    QPainter painter(this);
    // The highlight lies under the texts; the list is a widget of its own, drawn over it.
    if (FLit)
        painter.fillRect(rect(), QColor::fromRgba(HighlightColor));
    // Drawn as a plain label of the sheet draws it: left, centred in the row's height.
    painter.setPen(AliasTextColor());
    painter.drawText(AliasRect(), int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight), AliasShownText());
}

bool TActionListItem::event(QEvent *AEvent)
{
    // A cut alias tells the whole of itself over the alias, as a label's tool tip would.
    if (AEvent->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(AEvent);
        if (AliasRect().contains(help->pos()) && AliasShownText() != FAliasText) {
            QToolTip::showText(help->globalPos(), FAliasText, this, AliasRect());
        } else {
            QToolTip::hideText();
            AEvent->ignore();
        }
        return true;
    }
    return QWidget::event(AEvent);
}

QString TActionListItem::AliasShownText() const
{
    const QFont shownIn = font();
    if (!FAliasCut || !(shownIn == FAliasFont)) {
        // A gap before the Action column, which a long alias must not run into.
        FAliasShown = QFontMetrics(shownIn).elidedText(FAliasText, Qt::ElideRight, AliasRect().width() - 8);
        FAliasFont = shownIn;
        FAliasCut = true;
    }
    return FAliasShown;
}

QColor TActionListItem::AliasTextColor() const
{
    return QColor::fromRgba(FHovered ? HoverTextColor : TextColor);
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
    // The page shows the same aliases for every command: nothing to do again. The alias is cut
    // to fit when it is drawn, in the font it is drawn in.
    if (AAlias == FAliasText)
        return;
    FAliasText = AAlias;
    FAliasCut = false;
    // The list is what a screen reader reaches: it goes by the pin's alias.
    FAction->setAccessibleName(AAlias);
    update(AliasRect());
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
    // The list's two colours are rules of the window's sheet keyed on the "hovered" property: a
    // sheet of the row's own would build a style of its own for each widget on every hover.
    const bool hovered = AColor == QColor::fromRgba(HoverTextColor);
    FAction->setProperty("vcTextColor", AColor);
    if (FHovered != hovered) {
        FHovered = hovered;
        update(AliasRect());
    }
    if (FAction->property("hovered").toBool() == hovered && FAction->property("hovered").isValid())
        return;
    FAction->setProperty("hovered", hovered);
    if (FAction->testAttribute(Qt::WA_WState_Polished)) {
        FAction->style()->unpolish(FAction);
        FAction->style()->polish(FAction);
        FAction->update();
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

void TActionListItem::mouseMoveEvent(QMouseEvent *AEvent)
{
    if (!FLit) {
        SetLit(true);
        ChangeTextColor(true);
    }
    QWidget::mouseMoveEvent(AEvent);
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
