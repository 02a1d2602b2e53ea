#include "ui/unCardForm.h"

#include "ui/unActionList.h"
#include "ui/unArt.h"
#include "ui/unCardAnimation.h"
#include "ui/unInputGuard.h"
#include "ui/unLook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QToolButton>

namespace {
QList<TCardForm *> &ModalStack()
{
    static QList<TCardForm *> stack;
    return stack;
}
} // namespace

TCardForm::TCardForm(QWidget *AOwner, QSize ACardSize, bool ACloseButton) : QWidget(AOwner)
{
    setObjectName(QStringLiteral("CardForm"));
    // Each card carries the dark look's sheet; the window's own controls draw themselves.
    ApplyVocoraStyle(this);
    setAttribute(Qt::WA_StyledBackground, false);
    // The card takes the keyboard (Esc, letters) even when none of its controls can; while it
    // is up, only the card takes the window's keys and clicks.
    setFocusPolicy(Qt::StrongFocus);
    InputGuard::Install();
    hide();
    if (AOwner)
        setGeometry(0, 0, AOwner->width(), AOwner->height());

    FBackgroundPanel = new QWidget(this);
    FBackgroundPanel->setObjectName(QStringLiteral("BackgroundPanel"));
    FBackgroundPanel->setAttribute(Qt::WA_StyledBackground, true);
    FBackgroundPanel->setGeometry(rect());

    FDialogPanel = new QFrame(this);
    FDialogPanel->setObjectName(QStringLiteral("DialogPanel"));
    FDialogPanel->setProperty("card", true);
    FDialogPanel->setFixedSize(ACardSize);
    FDialogPanel->move(DialogHomePosition);

    if (ACloseButton) {
        FCloseButton = new QToolButton(FDialogPanel);
        FCloseButton->setObjectName(QStringLiteral("CloseButton"));
        FCloseButton->setFixedSize(25, 21);
        FCloseButton->setIcon(TArt::Icon(QStringLiteral(":/icons/close.svg"), QSize(14, 14)));
        FCloseButton->setIconSize(QSize(14, 14));
        FCloseButton->setFocusPolicy(Qt::NoFocus);
        FCloseButton->setToolTip(tr("Close"));
        FCloseButton->move(ACardSize.width() - 25 - 4, 4);
        connect(FCloseButton, &QToolButton::clicked, this, [this] { SetModalResult(mrClose); });
    }
}

TCardForm::~TCardForm()
{
    ModalStack().removeAll(this);
    if (FLoop)
        FLoop->exit();
}

TCardForm *TCardForm::ActiveModal()
{
    return ModalStack().isEmpty() ? nullptr : ModalStack().last();
}

namespace {
quint64 GShowSerial = 0;
}

quint64 TCardForm::LastShowSerial()
{
    return GShowSerial;
}

bool TCardForm::AnyCardBusy()
{
    return !ModalStack().isEmpty();
}

TCardEvents *TCardForm::Events()
{
    static TCardEvents events;
    return &events;
}

namespace {
// When a card has closed, the control the user worked in before it takes the keys again (a
// question answered No leaves the user where they were); when that one is gone, the window
// the card covered takes them, not whatever control follows the card in the focus chain.
void GiveFocusBack(TCardForm *ACard, QWidget *ABefore)
{
    if (ABefore && ABefore != ACard && !ACard->isAncestorOf(ABefore) && ABefore->isVisible() && ABefore->isEnabled())
        ABefore->setFocus(Qt::OtherFocusReason);
    QWidget *owner = ACard->parentWidget() ? ACard->parentWidget()->window() : nullptr;
    if (!owner)
        return;
    QWidget *focus = owner->focusWidget();
    if (!focus || focus == ACard || ACard->isAncestorOf(focus))
        owner->setFocus(Qt::OtherFocusReason);
}
} // namespace

int TCardForm::ModalDepth()
{
    return int(ModalStack().size());
}

void TCardForm::SetModalResult(int AResult)
{
    FModalResult = AResult;
    if (AResult != mrNone && FLoop)
        FLoop->quit();
}

int TCardForm::exec()
{
    if (FLoop)
        return mrNone; // already showing; a card cannot be shown twice at once
    // A card asked again while still closing (from a timer or a notification) shows at once,
    // inside the closing one's wait; the closing showing keeps its own result and finishes
    // after it.
    QPointer<TCardForm> self(this);
    // Where the user was; a caller may have given one of the card's controls the focus
    // before showing it.
    QPointer<QWidget> focusBefore = QApplication::focusWidget();
    if (!focusBefore || !focusBefore->isVisible() || isAncestorOf(focusBefore))
        focusBefore = InputGuard::LastShownFocus();
    FModalResult = mrNone;
    QEventLoop loop;
    FLoop = &loop;
    FShowSerial = ++GShowSerial;
    ModalStack().append(this);
    show();
    FormShow();
    emit Shown();
    if (FModalResult == mrNone)
        loop.exec(QEventLoop::DialogExec);
    if (!self)
        return mrClose; // the owner went away while the card was up
    const int result = FModalResult;
    FLoop = nullptr;
    FClosing = true;
    FormClose();
    if (!self)
        return result;
    GiveFocusBack(this, focusBefore);
    hide();
    FormHide();
    ModalStack().removeOne(this);
    FClosing = false;
    emit Closed();
    if (ModalStack().isEmpty())
        emit Events()->AllCardsClosed();
    return result;
}

void TCardForm::FormShow()
{
    if (parentWidget())
        setGeometry(0, 0, parentWidget()->width(), parentWidget()->height());
    FBackgroundPanel->setGeometry(rect());
    TFormAnimation::AnimateShow(this, FBackgroundPanel, FDialogPanel);
    if (!isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::PopupFocusReason);
    if (FActionList)
        FActionList->SetState(TActionList::TState::Suspended);
}

void TCardForm::FormClose()
{
    TFormAnimation::AnimateClose(this, FBackgroundPanel, FDialogPanel);
}

void TCardForm::FormHide()
{
    if (FActionList)
        FActionList->SetState(TActionList::TState::Normal);
}

void TCardForm::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_Escape) {
        SetModalResult(mrClose);
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

bool TCardForm::HasAccessKey(const QKeyEvent *AKey) const
{
    // Alt plus a letter that one of the card's own buttons underlines ("&Create").
    if ((AKey->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
        return false;
    const QKeySequence pressed(AKey->key() | Qt::AltModifier);
    for (auto *button : findChildren<QAbstractButton *>())
        if (button->isVisible() && button->isEnabled() && QKeySequence::mnemonic(button->text()) == pressed)
            return true;
    return false;
}

bool TCardForm::event(QEvent *AEvent)
{
    // Keep the card's keys (Esc, letters) away from the main window's shortcuts; only the
    // card's own access keys go on to the shortcut that presses their button.
    if (AEvent->type() == QEvent::ShortcutOverride && FLoop) {
        if (HasAccessKey(static_cast<QKeyEvent *>(AEvent)))
            return QWidget::event(AEvent);
        AEvent->accept();
        return true;
    }
    return QWidget::event(AEvent);
}
