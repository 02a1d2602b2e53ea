#pragma once

#include "cli/unCliOutput.h"

#include <QJsonObject>
#include <QStringList>

#include <cstdio>

// The commands of vocora-cli. Exit codes: 0 done, 1 the project was refused (one line on
// standard error naming the element and the problem), 2 a usage error.
namespace CliTool {

// AArguments without the program name: "info FILE", "resave IN OUT", "--help", "CMD --help".
int Run(const QStringList &AArguments, FILE *AOut, FILE *AErr);

// The project in AFileName opened as the editor opens it, as JSON. Throws EProjectError
// (or ESettingsError) when the editor would refuse it.
QJsonObject ProjectInfo(const QString &AFileName);

} // namespace CliTool
