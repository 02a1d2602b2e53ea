#pragma once

#include "model/unProjectHistory.h"

#include <QObject>
#include <QString>
#include <QUndoCommand>


class QLineEdit;
class QUndoStack;
class TProjectState;

// The open project's undo history: one QUndoStack, owned with the project state (it is a
// child of the state and registers itself there). QUndoStack is a QtGui class, so it cannot
// live in the model; the lifecycle reaches it through the model's IProjectHistory.
//
// The project's changed flag follows the stack: it is set whenever the stack is away from its
// clean state (undoing back to the saved state makes the project unchanged). A save marks the
// stack clean; a new project not yet written makes the clean state unreachable.
class TUndoHistory : public QObject, public IProjectHistory
{
    Q_OBJECT
public:
    // A child of AState: it goes when the state goes, so the state never points at a history
    // that is gone (and the history never reaches a state half destroyed).
    explicit TUndoHistory(TProjectState *AState);

    QUndoStack *Stack() const { return FStack; }

    // Does the step (its redo) and keeps it.
    void Push(QUndoCommand *AStep);

    // Typing in one field merges into one step until the field's edit ends (it loses the
    // focus, or an undo or redo runs).
    int EditSession() const { return FSession; }
    void EndFieldEdit() { ++FSession; }
    // Ctrl+Z and its kin in AField, and the Undo and Redo of its right-click menu, run the
    // project's undo and redo instead of the field's own, which would change the text behind
    // the project's back.
    void RouteFieldUndo(QLineEdit *AField);

    // IProjectHistory.
    void Clear() override;
    void MarkSaved() override;
    void MarkUnsaved() override;
    bool CanUndo() const override;
    bool CanRedo() const override;
    QString UndoText() const override;
    QString RedoText() const override;
    void Undo() override;
    void Redo() override;

signals:
    // What can be undone or redone, or its text, may have changed.
    void Changed();
    // The steps were dropped (a project opened, created or closed).
    void Cleared();

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    TProjectState *FState;
    QUndoStack *FStack;
    int FSession = 0;
};
