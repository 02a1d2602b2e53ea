#pragma once

#include "model/unVoiceCommandList.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// What a recording gives a command, and what a re-recording replaces.
struct TVoiceRecording
{
    QString Name;
    QByteArray PCMData;
    QByteArray VoicePattern;
    int32_t Length = 0;

    static TVoiceRecording Of(const TVoiceCommand &ACommand);
    void ApplyTo(TVoiceCommand &ACommand) const;
    friend bool operator==(const TVoiceRecording &, const TVoiceRecording &) = default;
};

// The open project's voice commands in their order, as an item model (one row per command,
// its name as the display text) with a typed signal for each kind of change. Every edit goes
// through here, so whatever shows the commands (the tab strip, the list drop-down, the word-
// length lock) follows them without being told by hand. A command keeps its address while it
// is in the list; positions are rows.
class TCommandList : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit TCommandList(QObject *AParent = nullptr);
    ~TCommandList() override;

    int rowCount(const QModelIndex &AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &AIndex, int ARole = Qt::DisplayRole) const override;

    int Count() const { return int(FCommands.size()); }
    bool IsEmpty() const { return FCommands.empty(); }
    // Null outside 0 to Count() - 1.
    TVoiceCommand *At(int APos) const;
    // -1 when ACommand is not in the list.
    int IndexOf(const TVoiceCommand *ACommand) const;
    const TVoiceCommandList &Commands() const { return FCommands; }

    // APos is clamped to 0 to Count(); nothing happens for a null command.
    void Insert(int APos, std::unique_ptr<TVoiceCommand> ACommand);
    // Null when APos is outside the list.
    std::unique_ptr<TVoiceCommand> Take(int APos);
    // The command at AFrom ends up at ATo; false when either is outside the list.
    bool Move(int AFrom, int ATo);
    // Replaces every command at once (a project opened or closed).
    void Reset(TVoiceCommandList ACommands);
    void Clear() { Reset({}); }

    // Edits of one command, each announced as Changed(position) when it changes anything.
    void SetDescription(int APos, const QString &AText);
    void SetActionCode(int APos, int APin, int32_t ACode);
    void SetActionTime(int APos, int APin, const TVoiceActionTime &ATime);
    void SetRecording(int APos, const TVoiceRecording &ARecording);

    // Every command's index (the number the board reports for it), in list order; putting
    // them back needs one per command. Renumber makes each command's index its position.
    std::vector<int32_t> Indexes() const;
    void SetIndexes(const std::vector<int32_t> &AIndexes);
    void Renumber();

signals:
    void Inserted(int APos);
    void Removed(int APos);
    void Moved(int AFrom, int ATo);
    void Changed(int APos);
    // Every command replaced.
    void WasReset();
    // Some command's index changed (SetIndexes, Renumber).
    void IndexesChanged();
    // After any change of the number of commands.
    void CountChanged(int ACount);

private:
    void Announce(int APos);

    TVoiceCommandList FCommands;
};
