#include "views/unActionListItem.h"

#include "model/unVoiceCommand.h"
#include "ui/unArt.h"
#include "ui/unHintForm.h"
#include "ui/unListCombo.h"
#include "views/unPulseParametersForm.h"

#include <QComboBox>
#include <QCursor>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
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

    // The hover highlight, under everything else and invisible until the mouse comes.
    FSelRect = new QWidget(this);
    FSelRect->setObjectName(QStringLiteral("SelRect"));
    FSelRect->setAttribute(Qt::WA_TransparentForMouseEvents);
    FSelRect->setAutoFillBackground(true);
    QPalette palette = FSelRect->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(HighlightColor));
    FSelRect->setPalette(palette);
    FSelRect->setGeometry(0, 0, RowWidth, RowHeight);
    auto *fade = new QGraphicsOpacityEffect(FSelRect);
    fade->setOpacity(0.0);
    FSelRect->setGraphicsEffect(fade);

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

    // The pulse button sits inside the list, left of its arrow.
    FPulseButton = new QToolButton(FAction);
    FPulseButton->setObjectName(QStringLiteral("PulseButton"));
    FPulseButton->setIcon(TArt::Icon(QStringLiteral(":/icons/pulse.svg"), QSize(14, 14)));
    FPulseButton->setIconSize(QSize(14, 14));
    FPulseButton->setFixedSize(22, 20);
    FPulseButton->setFocusPolicy(Qt::NoFocus);
    FPulseButton->setCursor(Qt::PointingHandCursor);
    FPulseButton->hide();
    FPulseButton->installEventFilter(this);
    connect(FPulseButton, &QToolButton::clicked, this, &TActionListItem::PulseButtonClick);
    SetTextColor(QColor::fromRgba(TextColor));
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
    QWidget *shownIn = window();
    return shownIn && shownIn != this ? shownIn->findChild<TPulseParamtersForm *>() : nullptr;
}

void TActionListItem::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    FSelRect->setGeometry(0, 0, width(), RowHeight);
    FAction->setGeometry(AliasWidth, 3, width() - AliasWidth - 6, RowHeight - 6);
    FPulseButton->move(FAction->width() - 22 - 24, (FAction->height() - FPulseButton->height()) / 2);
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
    FAliasText = AAlias;
    FAlias->ensurePolished();
    // A gap before the Action column, which a long alias must not run into.
    const int room = FAlias->contentsRect().width() - 8;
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
    FPulseButton->setVisible(pulse);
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
    static_cast<QGraphicsOpacityEffect *>(FSelRect->graphicsEffect())->setOpacity(1.0);
    ChangeTextColor(true);
}

void TActionListItem::leaveEvent(QEvent *AEvent)
{
    QWidget::leaveEvent(AEvent);
    static_cast<QGraphicsOpacityEffect *>(FSelRect->graphicsEffect())->setOpacity(0.0);
    ChangeTextColor(false);
}

void TActionListItem::SyncHover()
{
    if (rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    static_cast<QGraphicsOpacityEffect *>(FSelRect->graphicsEffect())->setOpacity(0.0);
    ChangeTextColor(false);
    if (FHint && (FHint->Control() == FAction || FHint->Control() == FPulseButton))
        FHint->hide();
}

bool TActionListItem::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::Hide && FListFrame && AWatched == FListFrame)
        SyncHover();
    if (AWatched == FPulseButton && FHint) {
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
