#pragma once

#include "cli/unCliCommand.h"

// vocora-cli test: the board's own matching run on recordings of the user's choice against a
// project's templates, with a report of how well the commands are told apart.
namespace CliTool {

class TTestCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("test"); }
    const char *Usage() const override;

protected:
    int Execute(const QStringList &AArguments, const TCliOutput &AOutput) override;
};

} // namespace CliTool
