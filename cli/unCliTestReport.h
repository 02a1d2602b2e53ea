#pragma once

#include "cli/unCliMatching.h"

#include <QJsonObject>
#include <QString>

// The two forms of vocora-cli test's report.
namespace CliTool {

// Up to this many commands the confusion matrix is written whole; beyond, only its cells that
// are not 0 (a whole one grows with the square of the commands).
inline constexpr int cDenseMatrixCommands = 32;

// Each file's result, the confusion matrix, the counts and the best threshold, as lines of text.
QString ReportText(const TTestReport &AReport);
// The same as one JSON object; AProjectFile is named in it.
QJsonObject ReportJson(const TTestReport &AReport, const QString &AProjectFile);

} // namespace CliTool
