#pragma once

#include "model/unProjectHistory.h"

#include <QObject>
#include <QString>
#include <QUndoCommand>

#include <functional>
#include <utility>

class QLineEdit;
class QUndoStack;
class TProjectState;

// The open project's undo history: one QUndoStack, owned with the project state (it is a
// child of the state and registers itself there). QUndoStack is a QtGui class, so it cannot
// live in the model; the lifecycle reaches it through the model's IProjectHistory.
//
// The project's changed flag and the stack's clean state follow each other: undoing back to
// the saved state makes the project unchanged; a save (the flag cleared) marks the stack
// clean; a change that is not a step (a new project not yet written) makes the clean state
// unreachable.
class TUndoHistory : public QObject, public IProjectHistory
{
    Q_OBJECT
public:
    // A child of AState: it goes when the state goes, so the state never points at a history
    // that is gone (and the history never reaches a state half destroyed).
    explicit TUndoHistory(TProjectState *AState);

    QUndoStack *Stack() const { return FStack; }

    // Takes a step that has already been done (its first redo does nothing). Nothing is kept
    // while a step is being undone or redone: what the windows report then is no new edit.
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
    bool IsReplaying() const override { return FReplaying; }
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
    void FollowChangedFlag(bool AChanged);

    TProjectState *FState;
    QUndoStack *FStack;
    int FSession = 0;
    bool FReplaying = false;
    bool FSyncing = false;
};

// A step that has been done when it is taken: the first redo, which QUndoStack runs on push,
// does nothing.
class TDoneStep : public QUndoCommand
{
public:
    explicit TDoneStep(const QString &AText) : QUndoCommand(AText) {}
    void redo() final
    {
        if (std::exchange(FFirst, false))
            return;
        Redo();
    }
    void undo() override = 0;

protected:
    virtual void Redo() = 0;

private:
    bool FFirst = true;
};

// A value that went from one state to another, put back by one function. Steps with the same
// merge key taken in the same field edit become one (typing); one that ends where it began
// drops out of the history.
template <class T>
class TValueStep : public TDoneStep
{
public:
    using TApply = std::function<void(const T &)>;

    TValueStep(const QString &AText, T ABefore, T AAfter, TApply AApply, QString AMergeKey = QString(),
               int ASession = -1)
        : TDoneStep(AText), FBefore(std::move(ABefore)), FAfter(std::move(AAfter)), FApply(std::move(AApply)),
          FMergeKey(std::move(AMergeKey)), FSession(ASession)
    {
    }

    void undo() override { FApply(FBefore); }
    int id() const override { return FMergeKey.isEmpty() ? -1 : cMergeId; }
    bool mergeWith(const QUndoCommand *AOther) override
    {
        const auto *other = dynamic_cast<const TValueStep<T> *>(AOther);
        if (!other || other->FMergeKey != FMergeKey || other->FSession != FSession)
            return false;
        FAfter = other->FAfter;
        setObsolete(FAfter == FBefore);
        return true;
    }
    const T &Before() const { return FBefore; }
    const T &After() const { return FAfter; }

protected:
    void Redo() override { FApply(FAfter); }

private:
    static constexpr int cMergeId = 0x7e17;
    T FBefore;
    T FAfter;
    TApply FApply;
    QString FMergeKey;
    int FSession;
};
