/*
 * Undo steps for a project's command list and settings. The list steps move ownership of commands
 * between the list and the step. Remove and move save the full index list before editing, so undo
 * restores the numbering exactly. Steps on a single command find it by address on each redo or
 * undo. Description and settings steps merge consecutive edits from the same session, and mark
 * themselves obsolete when they end at their starting value, so the undo stack drops them.
 */
#include "views/unProjectEdits.h"

#include "model/unProjectSettings.h"

TAddCommandsStep::TAddCommandsStep(const QString &AText, TCommandList *AList, int APos, TVoiceCommandList ACommands)
    : QUndoCommand(AText), FList(AList), FPos(APos), FCount(int(ACommands.size())), FOwned(std::move(ACommands))
{
}

// Inserts the owned commands at FPos, FPos+1 and so on, in order, then empties FOwned. For
// example, with FPos 3, two commands land at 3 and 4.
void TAddCommandsStep::redo()
{
    for (int i = 0; i < int(FOwned.size()); ++i)
        FList->Insert(FPos + i, std::move(FOwned[size_t(i)]));
    FOwned.clear();
}

// FOwned is empty after redo, so FCount supplies the count. Commands are taken from last to first
// so that earlier positions do not shift, and each is inserted at the front, which rebuilds the
// original order.
void TAddCommandsStep::undo()
{
    FOwned.clear();
    for (int i = FCount - 1; i >= 0; --i)
        FOwned.insert(FOwned.begin(), FList->Take(FPos + i));
}

// The text uses the name of the command at APos when the step is built, or an empty name when
// there is none.
TRemoveCommandStep::TRemoveCommandStep(TCommandList *AList, int APos)
    : QUndoCommand(QStringLiteral("Remove command %1").arg(AList->At(APos) ? AList->At(APos)->GetName() : QString())),
      FList(AList), FPos(APos)
{
}

void TRemoveCommandStep::redo()
{
    // The indexes are saved before Take and Renumber on every redo, so undo restores each
    // command's own index, not just its position.
    FIndexes = FList->Indexes();
    FOwned = FList->Take(FPos);
    FList->Renumber();
}

void TRemoveCommandStep::undo()
{
    // The same object is inserted again first; the saved indexes are then applied to the
    // full-length list.
    FList->Insert(FPos, std::move(FOwned));
    FList->SetIndexes(FIndexes);
}

TMoveCommandStep::TMoveCommandStep(TCommandList *AList, int AFrom, int ATo)
    : QUndoCommand(QStringLiteral("Move command %1").arg(AList->At(AFrom) ? AList->At(AFrom)->GetName() : QString())),
      FList(AList), FFrom(AFrom), FTo(ATo)
{
}

void TMoveCommandStep::redo()
{
    FIndexes = FList->Indexes();
    FList->Move(FFrom, FTo);
    FList->Renumber();
}

void TMoveCommandStep::undo()
{
    // Moving from FTo back to FFrom restores the order; the saved indexes then undo the
    // renumbering.
    FList->Move(FTo, FFrom);
    FList->SetIndexes(FIndexes);
}

TRerecordStep::TRerecordStep(TCommandList *AList, const TVoiceCommand *ACommand, TVoiceRecording AAfter)
    : TCommandStep(QStringLiteral("Re-record command %1").arg(ACommand->GetName()), AList, ACommand),
      FBefore(TVoiceRecording::Of(*ACommand)), FAfter(std::move(AAfter))
{
}

TSetActionStep::TSetActionStep(TCommandList *AList, const TVoiceCommand *ACommand, int APin, int32_t ABefore,
                               int32_t AAfter)
    : TCommandStep(QStringLiteral("Set %1 of %2 to %3").arg(PinName(APin), ACommand->GetName(), ActionName(AAfter)),
                   AList, ACommand),
      FPin(APin), FBefore(ABefore), FAfter(AAfter)
{
}

TSetTimingStep::TSetTimingStep(TCommandList *AList, const TVoiceCommand *ACommand, int APin,
                               const TVoiceActionTime &ABefore, const TVoiceActionTime &AAfter)
    : TCommandStep(QStringLiteral("Change pulse timing of %1 in %2").arg(PinName(APin), ACommand->GetName()), AList,
                   ACommand),
      FPin(APin), FBefore(ABefore), FAfter(AAfter)
{
}

TEditDescriptionStep::TEditDescriptionStep(TCommandList *AList, const TVoiceCommand *ACommand, QString ABefore,
                                           QString AAfter, int ASession)
    : TCommandStep(QStringLiteral("Edit description of %1").arg(ACommand->GetName()), AList, ACommand),
      FBefore(std::move(ABefore)), FAfter(std::move(AAfter)), FSession(ASession)
{
}

bool TEditDescriptionStep::mergeWith(const QUndoCommand *AOther)
{
    const auto *other = dynamic_cast<const TEditDescriptionStep *>(AOther);
    // Only later edits of the same command in the same session merge. The first FBefore is kept
    // and FAfter is replaced: "a"→"ab", then "ab"→"abc", becomes "a"→"abc", and typing back to "a"
    // makes the step obsolete.
    if (!other || other->FCommand != FCommand || other->FSession != FSession)
        return false;
    FAfter = other->FAfter;
    setObsolete(FAfter == FBefore);
    return true;
}

TSettingsStep::TSettingsStep(TProjectSettings *ASettings, TSettingsSnapshot ABefore, TSettingsSnapshot AAfter,
                             int ASession)
    : FSettings(ASettings), FBefore(std::move(ABefore)), FAfter(std::move(AAfter)), FSession(ASession)
{
    // Both the step's text and its merge key come from comparing the two snapshots; an empty
    // TextField gives id -1, so such a step never merges.
    const TSettingsChange change = DescribeSettingsChange(FBefore, FAfter);
    setText(change.Text);
    FField = change.TextField;
}

void TSettingsStep::redo()
{
    FAfter.ApplyTo(*FSettings);
}

void TSettingsStep::undo()
{
    FBefore.ApplyTo(*FSettings);
}

bool TSettingsStep::mergeWith(const QUndoCommand *AOther)
{
    const auto *other = dynamic_cast<const TSettingsStep *>(AOther);
    // Merging also requires the same settings object, so edits to two projects' settings never
    // combine.
    if (!other || other->FField != FField || other->FSession != FSession || other->FSettings != FSettings)
        return false;
    FAfter = other->FAfter;
    setObsolete(FAfter == FBefore);
    return true;
}
