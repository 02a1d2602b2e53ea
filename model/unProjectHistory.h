#pragma once

#include <QString>

// The open project's edit history, as the project's lifecycle sees it. Its steps edit the
// project document; the stack that keeps them lives above the model, because Qt's undo stack
// is a QtGui class and the model is QtCore only. The project state holds the history, so that whoever owns the state owns its steps.
class IProjectHistory
{
public:
    virtual ~IProjectHistory() = default;
    // No steps: a project was opened, created or closed.
    virtual void Clear() = 0;
    // The project as it stands now is what its file holds.
    virtual void MarkSaved() = 0;
    // No state the history can reach is on disk (a new project not yet written).
    virtual void MarkUnsaved() = 0;
    virtual bool CanUndo() const = 0;
    virtual bool CanRedo() const = 0;
    // What the next undo or redo does ("Remove command lights on"); empty when nothing.
    virtual QString UndoText() const = 0;
    virtual QString RedoText() const = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
};
