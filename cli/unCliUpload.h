#pragma once

#include "cli/unCliCommand.h"

namespace CliTool {

// vocora-cli upload FILE [--wait SECONDS]: the project uploaded into the board the editor would
// use, each step printed as it starts.
class TUploadCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("upload"); }
    const char *Usage() const override;

protected:
    int Execute(const QStringList &AArguments, const TCliOutput &AOutput) override;
};

} // namespace CliTool
