#pragma once

#include "model/unCommandImport.h"
#include "recognition/unCommandCheck.h"
#include "ui/unCardForm.h"

#include <QByteArray>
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
    // The templates of the project's commands, in the order of CommandNames(), and the
    // acceptance threshold: an imported command that sounds like one of them is pointed out.
    virtual std::vector<QByteArray> CommandTemplates() const { return {}; }
    virtual double AcceptanceThreshold() const { return 15.0; }  // a new project's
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

    // The open project's commands that the ticked ones are compared with, and its acceptance
    // threshold. A ticked command as near as the threshold plus commandcheck::DEFAULT_MARGIN
    // to one of them or to another ticked one is marked in the list and said below it; the
    // user may import it anyway.
    void SetProjectCommands(const QStringList &ANames, std::vector<QByteArray> ATemplates, double AThreshold);
    // The warning for the source's command at ARow: empty when it is not ticked or sounds like
    // none of the others.
    QString SoundsLikeText(int ARow) const;

    QLabel *TitleLabel;
    QLabel *SourceLabel;
    QTreeWidget *CommandList;
    QLabel *SoundsLikeLabel;
    QPushButton *ImportBtn;

    // The question for the commands among AImported whose names the project (AExisting) or an
    // earlier one of them has already, letter case aside; empty when there are none.
    static QString NamesTakenQuestion(const QStringList &AImported, const QStringList &AExisting);

private:
    void Tell(const QString &AMessage);
    void StoreProjectCommands(const QStringList &ANames, std::vector<QByteArray> ATemplates, double AThreshold);
    // The distances of the source's commands to the project's and among themselves, computed
    // once per source, so that ticking in the list only looks them up.
    void CompareSource();
    void ShowSoundsAlike();

    QStringList FProjectNames;
    std::vector<QByteArray> FProjectTemplates;
    double FThreshold = 15.0;
    QStringList FSourceNames;
    std::vector<QByteArray> FSourceTemplates;
    std::vector<double> FToProject;  // source row by project command
    commandcheck::TMatrix FAmongSource;
    QStringList FWarnings;           // by source row
};
