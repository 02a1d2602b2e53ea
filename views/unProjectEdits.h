#pragma once

// The edits of a project, one undo step class per kind. Each step makes its edit on the
// project document in redo() (so pushing it makes the edit) and takes it back in undo(); the
// windows only show what the document then says.

#include "model/unCommandList.h"
#include "model/unSettingsSnapshot.h"

#include <QUndoCommand>

class TProjectSettings;

// Commands put in at APos and after it, in their order (a new recording, an import). While
// the commands are out of the list the step owns them.
class TAddCommandsStep : public QUndoCommand
{
public:
    TAddCommandsStep(const QString &AText, TCommandList *AList, int APos, TVoiceCommandList ACommands);
    void redo() override;
    void undo() override;

private:
    TCommandList *FList;
    int FPos;
    int FCount;
    TVoiceCommandList FOwned;
};

// The command at APos taken out; the others are numbered by their new positions. Undoing it
// brings back the very command, with every index as it was.
class TRemoveCommandStep : public QUndoCommand
{
public:
    TRemoveCommandStep(TCommandList *AList, int APos);
    void redo() override;
    void undo() override;

private:
    TCommandList *FList;
    int FPos;
    std::vector<int32_t> FIndexes;
    std::unique_ptr<TVoiceCommand> FOwned;
};

// The command at AFrom moved to ATo; the indexes follow the positions.
class TMoveCommandStep : public QUndoCommand
{
public:
    TMoveCommandStep(TCommandList *AList, int AFrom, int ATo);
    void redo() override;
    void undo() override;

private:
    TCommandList *FList;
    int FFrom;
    int FTo;
    std::vector<int32_t> FIndexes;
};

// A step on one command, found by address: a command keeps it while in the list, and the
// history's order puts it back in the list before any step on it runs again.
class TCommandStep : public QUndoCommand
{
public:
    TCommandStep(const QString &AText, TCommandList *AList, const TVoiceCommand *ACommand)
        : QUndoCommand(AText), FList(AList), FCommand(ACommand)
    {
    }

protected:
    int Position() const { return FList->IndexOf(FCommand); }

    TCommandList *FList;
    const TVoiceCommand *FCommand;
};

// A new recording and name for a command.
class TRerecordStep : public TCommandStep
{
public:
    TRerecordStep(TCommandList *AList, const TVoiceCommand *ACommand, TVoiceRecording AAfter);
    void redo() override { FList->SetRecording(Position(), FAfter); }
    void undo() override { FList->SetRecording(Position(), FBefore); }

private:
    TVoiceRecording FBefore;
    TVoiceRecording FAfter;
};

// A pin's action chosen.
class TSetActionStep : public TCommandStep
{
public:
    TSetActionStep(TCommandList *AList, const TVoiceCommand *ACommand, int APin, int32_t ABefore, int32_t AAfter);
    void redo() override { FList->SetActionCode(Position(), FPin, FAfter); }
    void undo() override { FList->SetActionCode(Position(), FPin, FBefore); }

private:
    int FPin;
    int32_t FBefore;
    int32_t FAfter;
};

// A pin's pulse timing changed.
class TSetTimingStep : public TCommandStep
{
public:
    TSetTimingStep(TCommandList *AList, const TVoiceCommand *ACommand, int APin, const TVoiceActionTime &ABefore,
                   const TVoiceActionTime &AAfter);
    void redo() override { FList->SetActionTime(Position(), FPin, FAfter); }
    void undo() override { FList->SetActionTime(Position(), FPin, FBefore); }

private:
    int FPin;
    TVoiceActionTime FBefore;
    TVoiceActionTime FAfter;
};

// A command's description typed. Typing merges into one step until the field's edit ends
// (ASession changes); typing that ends where it began drops out of the history.
class TEditDescriptionStep : public TCommandStep
{
public:
    TEditDescriptionStep(TCommandList *AList, const TVoiceCommand *ACommand, QString ABefore, QString AAfter,
                         int ASession);
    void redo() override { FList->SetDescription(Position(), FAfter); }
    void undo() override { FList->SetDescription(Position(), FBefore); }
    int id() const override { return 0x7e17; }
    bool mergeWith(const QUndoCommand *AOther) override;

private:
    QString FBefore;
    QString FAfter;
    int FSession;
};

// Settings, pin aliases or initial pin states changed. Edits of the same text field in one
// field edit (AField, ASession) merge.
class TSettingsStep : public QUndoCommand
{
public:
    TSettingsStep(TProjectSettings *ASettings, TSettingsSnapshot ABefore, TSettingsSnapshot AAfter, int ASession);
    void redo() override;
    void undo() override;
    int id() const override { return FField.isEmpty() ? -1 : 0x7e18; }
    bool mergeWith(const QUndoCommand *AOther) override;

private:
    TProjectSettings *FSettings;
    TSettingsSnapshot FBefore;
    TSettingsSnapshot FAfter;
    QString FField;
    int FSession = -1;
};
