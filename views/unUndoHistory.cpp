#include "views/unUndoHistory.h"

#include "model/unProjectState.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScopedValueRollback>
#include <QUndoStack>

#include <memory>

TUndoHistory::TUndoHistory(TProjectState *AState) : QObject(AState), FState(AState), FStack(new QUndoStack(this))
{
    setObjectName(QStringLiteral("UndoHistory"));
    FState->SetHistory(this);
    connect(FStack, &QUndoStack::cleanChanged, this, [this](bool AClean) {
        if (FSyncing)
            return;
        const QScopedValueRollback<bool> syncing(FSyncing, true);
        FState->SetChanged(!AClean);
    });
    connect(FState, &TProjectState::ChangedChanged, this, &TUndoHistory::FollowChangedFlag);
    for (auto signal : {&QUndoStack::canUndoChanged, &QUndoStack::canRedoChanged})
        connect(FStack, signal, this, &TUndoHistory::Changed);
    for (auto signal : {&QUndoStack::undoTextChanged, &QUndoStack::redoTextChanged})
        connect(FStack, signal, this, &TUndoHistory::Changed);
    if (FState->IsChanged())
        FStack->resetClean();
}

void TUndoHistory::FollowChangedFlag(bool AChanged)
{
    // The flag set from outside the stack: a save, an opening, a new project.
    if (FSyncing || FReplaying)
        return;
    const QScopedValueRollback<bool> syncing(FSyncing, true);
    if (!AChanged && !FStack->isClean())
        FStack->setClean();
    else if (AChanged && FStack->isClean())
        FStack->resetClean();
}

void TUndoHistory::Push(QUndoCommand *AStep)
{
    if (FReplaying) {
        delete AStep;
        return;
    }
    FStack->push(AStep);
    // A step pushed onto an unchanged project whose clean state is the top of the stack
    // would leave the flag alone; make sure it says changed.
    if (!FStack->isClean() && !FState->IsChanged()) {
        const QScopedValueRollback<bool> syncing(FSyncing, true);
        FState->SetChanged(true);
    }
}

void TUndoHistory::Clear()
{
    {
        // Dropping the steps says nothing about the project's flag (closing keeps it).
        const QScopedValueRollback<bool> syncing(FSyncing, true);
        FStack->clear();
        if (FState->IsChanged())
            FStack->resetClean();
    }
    EndFieldEdit();
    emit Cleared();
    emit Changed();
}

void TUndoHistory::MarkSaved()
{
    const QScopedValueRollback<bool> syncing(FSyncing, true);
    FStack->setClean();
}

void TUndoHistory::MarkUnsaved()
{
    const QScopedValueRollback<bool> syncing(FSyncing, true);
    FStack->resetClean();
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
    if (FReplaying || !FStack->canUndo())
        return;
    EndFieldEdit();
    {
        const QScopedValueRollback<bool> replaying(FReplaying, true);
        FStack->undo();
    }
    EndFieldEdit();
}

void TUndoHistory::Redo()
{
    if (FReplaying || !FStack->canRedo())
        return;
    EndFieldEdit();
    {
        const QScopedValueRollback<bool> replaying(FReplaying, true);
        FStack->redo();
    }
    EndFieldEdit();
}

void TUndoHistory::RouteFieldUndo(QLineEdit *AField)
{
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
                disconnect(action, &QAction::triggered, nullptr, nullptr);
                action->setEnabled(undo ? CanUndo() : CanRedo());
                connect(action, &QAction::triggered, this, undo ? &TUndoHistory::Undo : &TUndoHistory::Redo);
            }
            menu->setObjectName(QStringLiteral("FieldContextMenu"));
            menu->exec(static_cast<QContextMenuEvent *>(AEvent)->globalPos());
            return true;
        }
    }
    if (AEvent->type() == QEvent::ShortcutOverride || AEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(AEvent);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)
            || key->keyCombination() == QKeyCombination(Qt::CTRL | Qt::Key_Y)) {
            // Not accepted: the key goes on to the window's undo and redo commands.
            AEvent->ignore();
            return true;
        }
    }
    return QObject::eventFilter(AWatched, AEvent);
}
