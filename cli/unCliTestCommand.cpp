/*
 * Implements vocora-cli test. It parses the options and opens the project, then hands the
 * project's settings and commands to MatchFiles along with the remaining paths, and prints the
 * report as text or JSON. The usage string is both the --help text and the text shown after a
 * usage error. A file that cannot be read does not stop the run; it only turns the exit code into
 * cExitRefused.
 */
#include "cli/unCliTestCommand.h"

#include "cli/unCliMatching.h"
#include "cli/unCliTestReport.h"

namespace CliTool {

namespace {

// The exit codes described here are the ones Execute returns, so a change to those returns must be
// reflected in this text.
const char *const cTestUsage =
    "Usage: vocora-cli test PROJECT (FILE | DIR)... [--json]\n"
    "\n"
    "Matches recordings against the voice commands of PROJECT as the board does after an\n"
    "upload: the word is found in each recording with the project's noise level, cut to its word\n"
    "length, and compared with every command's template; the nearest command is recognised\n"
    "when its distance is at most the project's acceptance threshold.\n"
    "\n"
    "FILE is a WAV file (16-bit PCM, 4000 to 192000 Hz, 1 to 256 channels; like the board, only\n"
    "its first 60 s are heard) or raw 8 kHz mono 16-bit PCM (.pcm, .raw); a DIR stands for its\n"
    "*.wav, *.pcm and *.raw files. A file is meant to be the command whose name equals the\n"
    "file's name without its extension and a trailing number, case and punctuation ignored:\n"
    "lights-on-3.wav is \"Lights on\". Any other file is a word that must be rejected.\n"
    "\n"
    "Prints each file's result with its distance, the confusion matrix (rows: what the file is\n"
    "meant to be; columns: what was recognised), the accuracy, the false accepts (a word that\n"
    "is no command taken for one), the false rejects (a command's recording rejected), the\n"
    "confusions (taken for another command), and the threshold that would give the fewest\n"
    "errors on these files with its margin. --json prints the same as one JSON object.\n"
    "\n"
    "The matrix is printed whole for a project of up to 32 commands (JSON: \"counts\", one array\n"
    "per row). With more commands only its cells that are not 0 are printed, one line each as\n"
    "\"0 Lights on -> 2 Fan: 1\" (\"(none)\" a word that is no command, \"-\" rejected); JSON:\n"
    "\"cells\", objects of expectedIndex, recognisedIndex (-1: none, rejected) and count.\n"
    "\n"
    "Exit codes: 0 done, 1 a file could not be read (the others are still matched) or the\n"
    "project was refused, 2 usage error.\n";

} // namespace

const char *TTestCommand::Usage() const
{
    return cTestUsage;
}

int TTestCommand::Execute(const QStringList &AArguments, const TCliOutput &AOutput)
{
    // --json is the only option known, given with false where upload's --wait, which takes a
    // value, has none; any other option ends up in Error().
    const TCliArguments options(AArguments, {{{QStringLiteral("--json")}, false}});
    if (!options.Error().isEmpty())
        return AOutput.UsageError(options.Error(), cTestUsage);
    QStringList positional = options.Positional();
    // At least the project and one recording path are needed, so "test PROJECT" alone is a usage
    // error.
    if (positional.size() < 2)
        return AOutput.UsageError(QStringLiteral("test takes a PROJECT and at least one FILE or DIR"), cTestUsage);

    // takeFirst leaves only the recording paths in positional, which is exactly the list
    // MatchFiles receives.
    const QString projectFile = positional.takeFirst();
    // Opening can throw EProjectError or ESettingsError; Run in unCliTool.cpp catches both and
    // reports the project as refused.
    const TOpenProject project(projectFile);
    const TTestReport report = MatchFiles(TMatchingProject::Of(project.Settings(), project.Commands()), positional);
    if (options.IsSet(QStringLiteral("--json")))
        AOutput.Json(ReportJson(report, projectFile));
    else
        AOutput.Out(ReportText(report));
    // Any unreadable file gives exit 1 even though the other files were matched and the whole
    // report was printed.
    return report.unreadable ? cExitRefused : cExitOk;
}

} // namespace CliTool
