#pragma once

#include <QJsonObject>
#include <QStringList>

#include <cstdio>

// The commands of vocora-cli. Exit codes: 0 done, 1 the project was refused (one line on
// standard error naming the element and the problem), 2 a usage error.
namespace CliTool {

inline constexpr int cExitOk = 0;
inline constexpr int cExitRefused = 1;
inline constexpr int cExitUsage = 2;

// AArguments without the program name: "info FILE", "resave IN OUT", "--help", "CMD --help".
int Run(const QStringList &AArguments, FILE *AOut, FILE *AErr);

// The project in AFileName opened as the editor opens it, as JSON. Throws EProjectError
// (or ESettingsError) when the editor would refuse it.
QJsonObject ProjectInfo(const QString &AFileName);

} // namespace CliTool
