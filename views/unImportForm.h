#pragma once

#include "model/unCommandImport.h"
#include "ui/unCardForm.h"

#include <QStringList>

#include <cstdint>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

// The open project as an import sees it; the owner of the project implements it.
class IImportTarget
{
public:
    virtual ~IImportTarget() = default;
    // The project's word length; ESettingsError when its setting holds none.
    virtual int32_t WordLengthMs() const = 0;
    // The longest word the connected board takes, 0 for no limit.
    virtual int32_t BoardWordLengthLimitMs() const = 0;
    virtual int CommandCount() const = 0;
    // The names of the project's commands: bringing in one of them again is asked about.
    virtual QStringList CommandNames() const { return {}; }
    // Appends ACommands (numbered on from CommandCount()) as one step named AStepText.
    virtual void AppendCommands(std::vector<TVoiceCommand> ACommands, const QString &AStepText) = 0;
};

// "Import commands…": the commands of another project, each with its name, length and index,
// to be ticked and appended to the open project with their recording, template, description
// and actions. Result 1 after Import, 8 after the close button or Esc.
class TImportForm : public TCardForm
{
    Q_OBJECT
public:
    explicit TImportForm(QWidget *AOwner);

    // Reads AFileName, lets the user choose, asks when its word length differs from the open
    // project's, refuses templates the open project cannot hold and appends the rest to
    // ATarget as one step. Every problem ends in a message card; false when nothing was added.
    bool ImportFrom(const QString &AFileName, IImportTarget &ATarget);

    // The list of the source's commands, all ticked, and the positions ticked now.
    void SetSource(const TImportSource &ASource);
    std::vector<int> Chosen() const;

    QLabel *TitleLabel;
    QLabel *SourceLabel;
    QTreeWidget *CommandList;
    QPushButton *ImportBtn;

    // The question for the commands among AImported whose names the project (AExisting) or an
    // earlier one of them has already, letter case aside; empty when there are none.
    static QString NamesTakenQuestion(const QStringList &AImported, const QStringList &AExisting);

private:
    void Tell(const QString &AMessage);
};
