#pragma once

#include <QStringList>

#include <cstdio>

namespace CliTool {

// vocora-cli import TARGET SOURCE [--name NAME]... [--any-word-length] -o OUT: TARGET with
// commands of SOURCE appended, as the editor's "Import commands…" appends them, written to OUT.
int Import(const QStringList &AArguments, FILE *AOut, FILE *AErr);

} // namespace CliTool
