/*
 * Keeps the window's commands as actions paired with an execute handler and an optional handler
 * that decides whether the action is enabled. A trigger runs the handler, after emitting
 * Executing, only while the list is not suspended. SetState counts nested suspensions. On entering
 * the suspended state it installs an application-wide event filter that consumes ShortcutOverride
 * for any of the list's shortcuts. On returning to normal it removes the filter and re-evaluates
 * every update handler.
 */
#include "ui/unActionList.h"

#include <QCoreApplication>
#include <QKeyEvent>

TActionList::TActionList(QObject *AParent) : QObject(AParent) {}

TActionList::~TActionList()
{
    // The filter sits on the application object, so a list destroyed while still suspended must
    // take it off itself; there is nothing to remove once the application is gone.
    if (FState == TState::Suspended && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

QAction *TActionList::AddAction(const QString &AName, const QString &AText,
                                const QKeySequence &AShortcut, std::function<void()> AExecute)
{
    auto *action = new QAction(AText, this);
    action->setObjectName(AName);
    action->setShortcut(AShortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    FActions.append(action);
    FEntries.append({action, std::move(AExecute), {}});
    // The handler is looked up by action on each trigger, so a command added without an execute
    // handler does nothing and emits nothing.
    connect(action, &QAction::triggered, this, [this, action] {
        if (IsSuspended())
            return;
        for (const auto &entry : std::as_const(FEntries))
            if (entry.Action == action && entry.Execute) {
                emit Executing(action);
                entry.Execute();
                break;
            }
    });
    return action;
}

void TActionList::SetUpdateHandler(QAction *AAction, std::function<bool()> AUpdate)
{
    for (auto &entry : FEntries)
        if (entry.Action == AAction)
            entry.Update = std::move(AUpdate);
    UpdateActions();
}

QAction *TActionList::Find(const QString &AName) const
{
    for (auto *action : FActions)
        if (action->objectName() == AName)
            return action;
    return nullptr;
}

// Two Suspended calls then one Normal take the depth 0 -> 2 -> 1, so the list stays suspended; a
// second Normal reaches 0 and restores it. A Normal call at depth 0 changes nothing.
void TActionList::SetState(TState AState)
{
    if (AState == TState::Suspended)
        ++FSuspendDepth;
    else if (FSuspendDepth > 0)
        --FSuspendDepth;
    const TState next = FSuspendDepth > 0 ? TState::Suspended : TState::Normal;
    // A depth change that keeps the state leaves the filter alone and emits nothing, so the filter
    // is never installed twice.
    if (next == FState)
        return;
    FState = next;
    // A window-wide shortcut still fires while a card runs its nested event loop; accepting
    // ShortcutOverride application-wide turns the key into a plain key press for the card.
    if (auto *app = QCoreApplication::instance()) {
        if (FState == TState::Suspended)
            app->installEventFilter(this);
        else
            app->removeEventFilter(this);
    }
    // Updates are skipped while suspended, so enabled states catch up here.
    if (FState == TState::Normal)
        UpdateActions();
    emit StateChanged(FState);
}

void TActionList::UpdateActions()
{
    if (IsSuspended())
        return;
    for (const auto &entry : std::as_const(FEntries))
        if (entry.Update)
            entry.Action->setEnabled(entry.Update());
}

bool TActionList::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::ShortcutOverride && IsSuspended()) {
        const auto *key = static_cast<QKeyEvent *>(AEvent);
        const QKeySequence pressed(key->keyCombination());
        // Every shortcut of a command, not only its first (redo answers to two).
        for (auto *action : std::as_const(FActions))
            for (const QKeySequence &shortcut : action->shortcuts())
                if (!shortcut.isEmpty() && shortcut.matches(pressed) == QKeySequence::ExactMatch) {
                    AEvent->accept();
                    return true;
                }
    }
    return QObject::eventFilter(AWatched, AEvent);
}
