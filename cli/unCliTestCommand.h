#pragma once

#include <QStringList>

#include <cstdio>

// vocora-cli test: the board's own matching run on recordings of the user's choice against a
// project's templates, with a report of how well the commands are told apart.
namespace CliTool {

extern const char *const cTestUsage;

// AArguments after "test". Throws what opening the project throws (EProjectError,
// ESettingsError) for the caller to report.
int Test(const QStringList &AArguments, FILE *AOut, FILE *AErr);

// The command a file is meant to be: its name without the extension and a trailing number,
// compared with the command names with case and everything but letters and digits ignored
// ("lights-on-3.wav" is "Lights on"); -1 when it names no command.
int LabelOf(const QString &AFileName, const QStringList &ACommandNames);

} // namespace CliTool
