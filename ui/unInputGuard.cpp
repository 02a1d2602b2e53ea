/*
 * Vets every user input event in the application through one filter, made on first use and owned
 * by the application object. When a modal card is showing over a window, only the card takes that
 * window's input. Tab and Backtab are kept going round inside the card, and a focus that leaves
 * the card is sent back to it on a queued call. A locked window refuses input. Locks are counted
 * per top-level window, and a lock's entry is dropped when its window is destroyed. The guard also
 * records the last visible widget that took the focus.
 */
#include "ui/unInputGuard.h"

#include "ui/unCardForm.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

namespace {

// Enter, leave, focus and paint events are not listed here, so they always pass unfiltered.
bool IsUserInput(QEvent::Type AType)
{
    switch (AType) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// Keys that a control may leave alone and that then travel up to its parents.
bool IsKeyEvent(QEvent::Type AType)
{
    return AType == QEvent::KeyPress || AType == QEvent::KeyRelease || AType == QEvent::ShortcutOverride
           || AType == QEvent::InputMethod;
}

bool Inside(const TCardForm *ACard, const QWidget *AWidget)
{
    return AWidget == ACard || ACard->isAncestorOf(AWidget);
}

// Counts only widgets whose focus policy includes Tab focus, such as StrongFocus. Windows, hidden
// or disabled widgets and widgets with a focus proxy are skipped.
bool TakesTabFocus(const QWidget *AWidget)
{
    return !AWidget->isWindow() && AWidget->isVisible() && AWidget->isEnabled() && !AWidget->focusProxy()
           && (AWidget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The next (or previous) control of the card that Tab would reach, going round within the
// card; none when no other control of it takes the focus.
QWidget *NextInCard(TCardForm *ACard, QWidget *AFrom, bool ANext)
{
    QWidget *w = AFrom;
    // The window's chain is a ring; the bound only guards against a broken one.
    for (int step = 0; step < 100000; ++step) {
        w = ANext ? w->nextInFocusChain() : w->previousInFocusChain();
        // Coming back to the starting widget means no other control in the card takes the focus.
        if (!w || w == AFrom)
            break;
        if (w != ACard && ACard->isAncestorOf(w) && TakesTabFocus(w))
            return w;
    }
    return nullptr;
}

// Editors that type a Tab keep it.
bool TypesTab(const QWidget *AWidget)
{
    if (auto *edit = qobject_cast<const QTextEdit *>(AWidget))
        return !edit->isReadOnly() && !edit->tabChangesFocus();
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(AWidget))
        return !edit->isReadOnly() && !edit->tabChangesFocus();
    return false;
}

// The application-wide filter, which also holds the lock table that the InputGuard functions
// change.
class TGuard : public QObject
{
public:
    TGuard() : QObject(QCoreApplication::instance())
    {
        QCoreApplication::instance()->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, &TGuard::FocusChanged);
    }

    // Depth counts the nested LockWindow calls. Gone removes the entry if the window is destroyed
    // while it is still locked.
    struct TLock {
        int Depth = 0;
        QMetaObject::Connection Gone;
    };
    QHash<const QWidget *, TLock> Locks;
    QPointer<QWidget> LastShownFocus;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        // Returning false lets the event reach its target as usual.
        if (!IsUserInput(AEvent->type()) || !AWatched->isWidgetType())
            return false;
        auto *target = static_cast<QWidget *>(AWatched);
        const QWidget *window = target->window();
        TCardForm *card = TCardForm::ActiveModal();
        if (card && card->window() == window) {
            if (Inside(card, target)) {
                // Inside the card, only a key press is looked at, and only for Tab.
                if (AEvent->type() == QEvent::KeyPress)
                    return TabWithin(card, target, static_cast<QKeyEvent *>(AEvent));
                return false;
            }
            if (IsKeyEvent(AEvent->type())) {
                // A key the card's control left alone passes up through the window; the card
                // has had its say (an access key's shortcut may still press its button), and
                // the window behind does nothing with it.
                const QWidget *focus = QApplication::focusWidget();
                // For a ShortcutOverride, returning false still lets shortcuts match. Other key
                // events are swallowed without being accepted.
                if (focus && Inside(card, focus) && target->isAncestorOf(card))
                    return AEvent->type() != QEvent::ShortcutOverride;
            }
            // Clicks and keys aimed at the window behind the card go nowhere.
            return Refuse(AEvent);
        }
        // The card check runs first, so a card over a locked window still takes input.
        if (Locks.contains(window))
            return Refuse(AEvent);
        return false;
    }

private:
    static bool Refuse(QEvent *AEvent)
    {
        // An accepted override also keeps the window's shortcuts from running the key.
        AEvent->accept();
        return true;
    }

    static bool TabWithin(TCardForm *ACard, QWidget *AFrom, QKeyEvent *AKey)
    {
        // Tab with Ctrl, Alt or Meta is left to the usual handling.
        if (AKey->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        bool next = true;
        if (AKey->key() == Qt::Key_Backtab || (AKey->key() == Qt::Key_Tab && (AKey->modifiers() & Qt::ShiftModifier)))
            next = false;
        else if (AKey->key() != Qt::Key_Tab)
            return false;
        // An editor that types a Tab keeps the key.
        if (TypesTab(AFrom))
            return false;
        // The key is consumed even when no control takes the focus, so the window's own focus
        // chain cannot move the focus out of the card.
        if (QWidget *to = NextInCard(ACard, AFrom, next))
            to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

    // A control behind a card that took the focus anyway (a handler's setFocus, an editor
    // passing Tab on) gives it back to the card. Later, not inside the focus change itself.
    void FocusChanged(QWidget *AOld, QWidget *ANow)
    {
        // Hidden widgets given the focus are not recorded.
        if (ANow && ANow->isVisible())
            LastShownFocus = ANow;
        TCardForm *card = TCardForm::ActiveModal();
        if (!card || !card->IsModalRunning() || !ANow || Inside(card, ANow) || ANow->window() != card->window())
            return;
        QPointer<TCardForm> cardRef(card);
        // The control in the card that had the focus, if any, is the first choice to get it back.
        QPointer<QWidget> back(AOld && Inside(card, AOld) ? AOld : nullptr);
        // The call runs after the focus change has finished. Its conditions are checked again,
        // because the card may have closed or the focus may have moved in the meantime.
        QMetaObject::invokeMethod(
            card,
            [cardRef, back] {
                if (!cardRef || !cardRef->IsModalRunning() || TCardForm::ActiveModal() != cardRef)
                    return;
                QWidget *focus = QApplication::focusWidget();
                if (!focus || Inside(cardRef, focus) || focus->window() != cardRef->window())
                    return;
                // The order of choice is the previous control, then the card's first Tab control,
                // then the card itself.
                if (back && back->isVisible() && back->isEnabled())
                    back->setFocus(Qt::OtherFocusReason);
                else if (QWidget *first = NextInCard(cardRef, cardRef, true))
                    first->setFocus(Qt::OtherFocusReason);
                else
                    cardRef->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }
};

// Returns null before the application object exists. A new guard is made if the old one has been
// destroyed.
TGuard *Guard()
{
    static QPointer<TGuard> guard;
    if (!guard && QCoreApplication::instance())
        guard = new TGuard;
    return guard;
}

} // namespace

namespace InputGuard {

void Install()
{
    Guard();
}

QWidget *LastShownFocus()
{
    TGuard *guard = Guard();
    return guard ? guard->LastShownFocus.data() : nullptr;
}

void LockWindow(QWidget *AWindow)
{
    TGuard *guard = Guard();
    if (!guard || !AWindow)
        return;
    const QWidget *window = AWindow->window();
    TGuard::TLock &lock = guard->Locks[window];
    // E.g. locking twice gives Depth 2, and one unlock still leaves the window locked. Only the
    // first lock connects to the window's destruction.
    if (lock.Depth++ == 0)
        lock.Gone = QObject::connect(window, &QObject::destroyed, guard, [guard, window] { guard->Locks.remove(window); });
}

void UnlockWindow(QWidget *AWindow)
{
    TGuard *guard = Guard();
    if (!guard || !AWindow)
        return;
    const QWidget *window = AWindow->window();
    auto it = guard->Locks.find(window);
    // An unlock with no matching lock does nothing.
    if (it == guard->Locks.end())
        return;
    if (--it->Depth > 0)
        return;
    QObject::disconnect(it->Gone);
    guard->Locks.erase(it);
}

bool IsWindowLocked(const QWidget *AWindow)
{
    TGuard *guard = Guard();
    // A child widget counts as locked when its top-level window is locked.
    return guard && AWindow && guard->Locks.contains(AWindow->window());
}

} // namespace InputGuard
