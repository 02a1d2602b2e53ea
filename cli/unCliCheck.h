#pragma once

#include "cli/unCliCommand.h"
#include "recognition/unCommandCheck.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// vocora-cli check: which of a project's commands the board may confuse, for a firmware build to
// fail on before an upload.
namespace CliTool {

class TCheckCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("check"); }
    const char *Usage() const override;

protected:
    int Execute(const QStringList &AArguments, const TCliOutput &AOutput) override;
};

// What check found in a project: the pairwise distances and the pairs within the limit.
struct TCheckReport
{
    QStringList names;
    commandcheck::TMatrix matrix;
    double threshold = 0;
    double margin = commandcheck::DEFAULT_MARGIN;
    std::vector<commandcheck::TPair> risky;  // nearest first
    double Limit() const { return commandcheck::RiskLimit(threshold, margin); }
};

TCheckReport CheckProject(const TOpenProject &AProject, double AMargin);

// The margin as the user wrote it: a plain decimal number, 0 or more; false otherwise.
bool ParseMargin(const QString &AText, double &AMargin);

QString CheckText(const TCheckReport &AReport, const QString &AProjectFile);
QJsonObject CheckJson(const TCheckReport &AReport, const QString &AProjectFile);

} // namespace CliTool
