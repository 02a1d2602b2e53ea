/*
 * Wraps one QUndoStack as the project's history and keeps the project state's changed flag in step
 * with whether the stack sits at its clean index. Steps are pushed onto the stack, and undo and
 * redo run on it. Every clean or index change of the stack recomputes the flag, and changes to
 * what can be undone, or to its text, are passed on as Changed. Undo and Redo end the current
 * field edit session both before and after they run. Line edits given to RouteFieldUndo have their
 * undo keys and their context menu's Undo and Redo sent through the event filter to this history.
 */
#include "views/unUndoHistory.h"

#include "model/unProjectState.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QUndoStack>

#include <memory>

// Registers itself with the state before wiring the stack, so the first signal already finds the
// state's history set.
TUndoHistory::TUndoHistory(TProjectState *AState) : QObject(AState), FState(AState), FStack(new QUndoStack(this))
{
    setObjectName(QStringLiteral("UndoHistory"));
    FState->SetHistory(this);
    // The flag is read back from the stack instead of from the signal's argument, so one lambda
    // fits both cleanChanged(bool) and indexChanged(int).
    const auto follow = [this] { FState->SetChanged(!FStack->isClean()); };
    connect(FStack, &QUndoStack::cleanChanged, this, follow);
    connect(FStack, &QUndoStack::indexChanged, this, follow);
    for (auto signal : {&QUndoStack::canUndoChanged, &QUndoStack::canRedoChanged})
        connect(FStack, signal, this, &TUndoHistory::Changed);
    for (auto signal : {&QUndoStack::undoTextChanged, &QUndoStack::redoTextChanged})
        connect(FStack, signal, this, &TUndoHistory::Changed);
    // A project already changed when its history starts has no saved point on the stack, so the
    // clean state is made unreachable and no undo can report it unchanged.
    if (FState->IsChanged())
        FStack->resetClean();
}

void TUndoHistory::Push(QUndoCommand *AStep)
{
    FStack->push(AStep);
}

void TUndoHistory::Clear()
{
    // Dropping the steps says nothing about whether the project differs from its file.
    const bool changed = FState->IsChanged();
    FStack->clear();
    // clear() leaves the stack clean, which can reach follow and clear the flag, so resetting
    // clean restores it when it was set.
    if (changed)
        FStack->resetClean();
    EndFieldEdit();
    emit Cleared();
    emit Changed();
}

void TUndoHistory::MarkSaved()
{
    // SetChanged is called directly because setClean signals only when cleanliness actually
    // changes.
    FStack->setClean();
    FState->SetChanged(false);
}

void TUndoHistory::MarkUnsaved()
{
    // Until the next save, no undo or redo can bring the stack back to clean.
    FStack->resetClean();
    FState->SetChanged(true);
}

bool TUndoHistory::CanUndo() const
{
    return FStack->canUndo();
}

bool TUndoHistory::CanRedo() const
{
    return FStack->canRedo();
}

QString TUndoHistory::UndoText() const
{
    return FStack->undoText();
}

QString TUndoHistory::RedoText() const
{
    return FStack->redoText();
}

void TUndoHistory::Undo()
{
    if (!FStack->canUndo())
        return;
    // Ends the session before undoing, so a step still being typed is closed first, and again
    // after, so the next keystroke starts a new step.
    EndFieldEdit();
    FStack->undo();
    EndFieldEdit();
}

void TUndoHistory::Redo()
{
    if (!FStack->canRedo())
        return;
    EndFieldEdit();
    FStack->redo();
    EndFieldEdit();
}

void TUndoHistory::RouteFieldUndo(QLineEdit *AField)
{
    // The filter takes the context menu and the undo keys, and editingFinished closes the session
    // when the field's edit ends.
    AField->installEventFilter(this);
    connect(AField, &QLineEdit::editingFinished, this, &TUndoHistory::EndFieldEdit);
}

bool TUndoHistory::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::ContextMenu) {
        if (auto *field = qobject_cast<QLineEdit *>(AWatched)) {
            // The field's own menu, with its Undo and Redo turned into the project's.
            std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
            for (QAction *action : menu->actions()) {
                // Named from Qt 6.5 on; before, known by the field's own (translated) captions.
                const bool undo = action->objectName() == QLatin1String("edit-undo")
                                  || action->text().startsWith(QLineEdit::tr("&Undo"));
                const bool redo = action->objectName() == QLatin1String("edit-redo")
                                  || action->text().startsWith(QLineEdit::tr("&Redo"));
                if (!undo && !redo)
                    continue;
                // Drops the field's own handler, so triggering the action does not also undo the
                // field's text.
                disconnect(action, &QAction::triggered, nullptr, nullptr);
                // Enabled from the project's history, not from the field's own undo state.
                action->setEnabled(undo ? CanUndo() : CanRedo());
                connect(action, &QAction::triggered, this, undo ? &TUndoHistory::Undo : &TUndoHistory::Redo);
            }
            menu->setObjectName(QStringLiteral("FieldContextMenu"));
            // exec blocks until the menu closes, the unique_ptr then deletes it, and returning
            // true keeps the field's own menu from showing.
            menu->exec(static_cast<QContextMenuEvent *>(AEvent)->globalPos());
            return true;
        }
    }
    if (AEvent->type() == QEvent::ShortcutOverride || AEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(AEvent);
        // Ctrl+Y is matched on its own as well, besides the platform's standard Redo binding.
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)
            || key->keyCombination() == QKeyCombination(Qt::CTRL | Qt::Key_Y)) {
            // Not accepted: the key goes on to the window's undo and redo commands.
            AEvent->ignore();
            // Returning true keeps QLineEdit's built-in undo from running, both at the shortcut
            // check and at the key press.
            return true;
        }
    }
    return QObject::eventFilter(AWatched, AEvent);
}
