/*
 * Holds the voice commands as owned pointers in a vector and shows them as a flat Qt list model.
 * Each change is wrapped in the model's begin and end calls so that attached views stay in step,
 * and is then announced by the class's own signal. CountChanged follows every insertion, removal
 * and reset. TVoiceRecording bundles the name, sound data, template and length, so that a
 * re-recording can be compared with a command and applied to it as one unit.
 */
#include "model/unCommandList.h"

#include <algorithm>

TVoiceRecording TVoiceRecording::Of(const TVoiceCommand &ACommand)
{
    // Of and ApplyTo cover the same four fields, so comparing Of with a new recording tells
    // whether ApplyTo would change anything.
    return {ACommand.GetName(), ACommand.GetPCMData(), ACommand.GetVoicePattern(), ACommand.GetLength()};
}

void TVoiceRecording::ApplyTo(TVoiceCommand &ACommand) const
{
    ACommand.SetName(Name);
    ACommand.SetPCMData(QByteArrayView(PCMData));
    ACommand.SetVoicePattern(QByteArrayView(VoicePattern));
    ACommand.SetLength(Length);
}

TCommandList::TCommandList(QObject *AParent) : QAbstractListModel(AParent)
{
    setObjectName(QStringLiteral("CommandList"));
}

TCommandList::~TCommandList() = default;

int TCommandList::rowCount(const QModelIndex &AParent) const
{
    // The items of a list model have no children, so a valid parent gets zero rows.
    return AParent.isValid() ? 0 : Count();
}

QVariant TCommandList::data(const QModelIndex &AIndex, int ARole) const
{
    const TVoiceCommand *command = AIndex.isValid() ? At(AIndex.row()) : nullptr;
    // Only the display and edit roles carry the name. Other roles, and rows outside the list, give
    // an empty QVariant.
    if (!command || (ARole != Qt::DisplayRole && ARole != Qt::EditRole))
        return {};
    return command->GetName();
}

TVoiceCommand *TCommandList::At(int APos) const
{
    return APos >= 0 && APos < Count() ? FCommands[size_t(APos)].get() : nullptr;
}

int TCommandList::IndexOf(const TVoiceCommand *ACommand) const
{
    for (size_t i = 0; i < FCommands.size(); ++i)
        if (FCommands[i].get() == ACommand)
            return int(i);
    return -1;
}

void TCommandList::Insert(int APos, std::unique_ptr<TVoiceCommand> ACommand)
{
    if (!ACommand)
        return;
    // Example: with three commands, 7 becomes 3 (an append) and -2 becomes 0.
    APos = std::clamp(APos, 0, Count());
    beginInsertRows({}, APos, APos);
    FCommands.insert(FCommands.begin() + APos, std::move(ACommand));
    endInsertRows();
    emit Inserted(APos);
    emit CountChanged(Count());
}

std::unique_ptr<TVoiceCommand> TCommandList::Take(int APos)
{
    // At checks the range, so a bad position returns null before any row signal is sent.
    if (!At(APos))
        return nullptr;
    beginRemoveRows({}, APos, APos);
    std::unique_ptr<TVoiceCommand> command = std::move(FCommands[size_t(APos)]);
    FCommands.erase(FCommands.begin() + APos);
    endRemoveRows();
    emit Removed(APos);
    emit CountChanged(Count());
    return command;
}

bool TCommandList::Move(int AFrom, int ATo)
{
    if (!At(AFrom) || !At(ATo))
        return false;
    // The same position counts as a success but emits nothing.
    if (AFrom == ATo)
        return true;
    // The model's destination is the row before which the moved row lands.
    beginMoveRows({}, AFrom, AFrom, {}, ATo > AFrom ? ATo + 1 : ATo);
    // Example: in a list of five, moving 1 to 3 tells the model that row 1 goes before row 4. The
    // erase and the insert at 3 then leave the command at position 3.
    std::unique_ptr<TVoiceCommand> command = std::move(FCommands[size_t(AFrom)]);
    FCommands.erase(FCommands.begin() + AFrom);
    FCommands.insert(FCommands.begin() + ATo, std::move(command));
    endMoveRows();
    emit Moved(AFrom, ATo);
    return true;
}

void TCommandList::Reset(TVoiceCommandList ACommands)
{
    beginResetModel();
    // The old commands go once the views have let go of them.
    TVoiceCommandList old = std::exchange(FCommands, std::move(ACommands));
    endResetModel();
    // WasReset comes after endResetModel, so its handlers already see the new commands.
    emit WasReset();
    emit CountChanged(Count());
}

void TCommandList::Announce(int APos)
{
    const QModelIndex index = this->index(APos);
    // dataChanged serves the views and Changed serves the class's own listeners; both name the
    // same single row.
    emit dataChanged(index, index);
    emit Changed(APos);
}

void TCommandList::SetDescription(int APos, const QString &AText)
{
    TVoiceCommand *command = At(APos);
    // Unchanged text returns without an announcement, as in the other setters, so listeners hear
    // only real edits.
    if (!command || command->GetDescription() == AText)
        return;
    command->SetDescription(AText);
    Announce(APos);
}

void TCommandList::SetActionCode(int APos, int APin, int32_t ACode)
{
    TVoiceCommand *command = At(APos);
    // APin must name one of the command's actions. A pin out of range, or a code equal to the
    // current one, does nothing.
    if (!command || APin < 0 || APin >= command->GetNumOfActions() || command->GetAction(APin).GetActCode() == ACode)
        return;
    command->GetAction(APin).SetActCode(ACode);
    Announce(APos);
}

void TCommandList::SetActionTime(int APos, int APin, const TVoiceActionTime &ATime)
{
    TVoiceCommand *command = At(APos);
    if (!command || APin < 0 || APin >= command->GetNumOfActions() || command->GetAction(APin).GetActTime() == ATime)
        return;
    command->GetAction(APin).SetActTime(ATime);
    Announce(APos);
}

void TCommandList::SetRecording(int APos, const TVoiceRecording &ARecording)
{
    TVoiceCommand *command = At(APos);
    // The comparison covers all four recorded fields, so re-applying the same recording is silent.
    if (!command || TVoiceRecording::Of(*command) == ARecording)
        return;
    ARecording.ApplyTo(*command);
    Announce(APos);
}

std::vector<int32_t> TCommandList::Indexes() const
{
    std::vector<int32_t> indexes;
    indexes.reserve(FCommands.size());
    for (const auto &command : FCommands)
        indexes.push_back(command->GetVIndex());
    return indexes;
}

void TCommandList::SetIndexes(const std::vector<int32_t> &AIndexes)
{
    // A vector of another length is ignored entirely, because indexes pair with commands by
    // position.
    if (AIndexes.size() != FCommands.size())
        return;
    bool changed = false;
    for (size_t i = 0; i < AIndexes.size(); ++i)
        if (FCommands[i]->GetVIndex() != AIndexes[i]) {
            FCommands[i]->SetVIndex(AIndexes[i]);
            changed = true;
        }
    // One announcement for all: a renumbering is no edit of each command.
    if (changed)
        emit IndexesChanged();
}

void TCommandList::Renumber()
{
    std::vector<int32_t> indexes(FCommands.size());
    for (size_t i = 0; i < indexes.size(); ++i)
        indexes[i] = int32_t(i);
    // Example: three commands end up with indexes 0, 1 and 2. IndexesChanged fires only if one of
    // them differed.
    SetIndexes(indexes);
}
