/*
 * Dispatches vocora-cli. The first argument picks one of the eight registered commands by name,
 * the rest goes to that command's Run, and the number it returns is the exit code. The command
 * list is built fresh on each call, in the order the general usage text lists them. Project and
 * settings errors thrown anywhere inside a command are caught here and turned into one refused
 * line, so a command can open a project and let it throw.
 */
#include "cli/unCliTool.h"

#include "cli/unCliCheck.h"
#include "cli/unCliImport.h"
#include "cli/unCliProjectCommands.h"
#include "cli/unCliTestCommand.h"
#include "cli/unCliUpload.h"

#include <memory>
#include <vector>

namespace CliTool {

namespace {

// Shown for "vocora-cli --help" and after a dispatch usage error; each command's own help comes
// from its Usage().
const char *const cUsage =
    "Usage: vocora-cli COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  info FILE       print the project in FILE as JSON, as the editor would open it\n"
    "  resave IN OUT   open IN and save it to OUT as the editor saves it\n"
    "  export FILE --lang c|basic|pascal -o OUT\n"
    "                  write the command indexes of FILE as constants, as the editor's F3 does\n"
    "  image FILE -o DIR\n"
    "                  write the memory image an upload of FILE would write, as three files\n"
    "  upload FILE     upload FILE into the board the editor would use\n"
    "  import TARGET SOURCE [--name NAME]... -o OUT\n"
    "                  write TARGET with commands of SOURCE appended to OUT\n"
    "  test PROJECT (FILE | DIR)... [--json]\n"
    "                  match recordings against PROJECT's commands as the board does\n"
    "  check PROJECT [--margin M] [--json]\n"
    "                  list the commands of PROJECT that sound alike to the board\n"
    "\n"
    "Run 'vocora-cli COMMAND --help' for a command's details.\n"
    "Project files are read only when they are regular files of at most 1 GiB (far more than\n"
    "any project); a FIFO, a device or a larger file is refused. An output is written whole or\n"
    "not at all; one that exists and is not a regular file (a FIFO, a device, a folder) is\n"
    "refused and left as it is, and a link another user placed in a shared sticky folder such\n"
    "as /tmp is not followed.\n"
    "Exit codes: 0 done, 1 the project was refused or the work failed (the reason on standard\n"
    "error), 2 usage error. check exits with 1 when some commands sound alike, and with 2 when\n"
    "the project cannot be read.\n";

// Each call builds new instances owned by the returned vector; the range-for in Run keeps that
// temporary alive while the chosen command runs.
std::vector<std::unique_ptr<TCliCommand>> Commands()
{
    std::vector<std::unique_ptr<TCliCommand>> commands;
    commands.push_back(std::make_unique<TInfoCommand>());
    commands.push_back(std::make_unique<TResaveCommand>());
    commands.push_back(std::make_unique<TExportCommand>());
    commands.push_back(std::make_unique<TImageCommand>());
    commands.push_back(std::make_unique<TUploadCommand>());
    commands.push_back(std::make_unique<TImportCommand>());
    commands.push_back(std::make_unique<TTestCommand>());
    commands.push_back(std::make_unique<TCheckCommand>());
    return commands;
}

} // namespace

int Run(const QStringList &AArguments, FILE *AOut, FILE *AErr)
{
    const TCliOutput output(AOut, AErr);
    // No arguments at all is a usage error rather than the help, so it exits with the usage code.
    if (AArguments.isEmpty())
        return output.UsageError(QStringLiteral("no command given"), cUsage);
    const QString name = AArguments[0];
    // Only the first argument is checked for help here; "CMD --help" reaches the command with
    // --help in rest.
    if (name == QLatin1String("--help") || name == QLatin1String("-h"))
        return output.Help(cUsage);
    const QStringList rest = AArguments.mid(1);
    for (const std::unique_ptr<TCliCommand> &command : Commands()) {
        // Names are compared exactly, so "Info" or "inf" fall through to the unknown-command
        // error.
        if (command->Name() != name)
            continue;
        // A project the editor would refuse: one line naming the file the command opened first.
        try {
            return command->Run(rest, output);
        } catch (const EProjectError &e) {
            // Both exception types get the same report; value(0) gives an empty string instead of
            // failing when the command had no arguments, and what() is read as UTF-8.
            return output.Refused(rest.value(0), QString::fromUtf8(e.what()));
        } catch (const ESettingsError &e) {
            return output.Refused(rest.value(0), QString::fromUtf8(e.what()));
        }
    }
    // Reached only when no registered command has this name.
    return output.UsageError(QStringLiteral("unknown command \"%1\"").arg(name), cUsage);
}

} // namespace CliTool
