#pragma once

#include "cli/unCliCommand.h"

namespace CliTool {

// vocora-cli import TARGET SOURCE [--name NAME]... [--any-word-length] -o OUT: TARGET with
// commands of SOURCE appended, as the editor's "Import commands…" appends them, written to OUT.
class TImportCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("import"); }
    const char *Usage() const override;

protected:
    int Execute(const QStringList &AArguments, const TCliOutput &AOutput) override;
};

} // namespace CliTool
