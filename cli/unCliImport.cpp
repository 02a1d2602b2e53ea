/*
 * Appends chosen commands of one project to another and saves the result to a new file. TARGET is
 * opened as a project and SOURCE is read through ReadImportSource. The commands are then chosen by
 * name and checked for word length. Every refusal happens before TARGET's command list is touched.
 * The appended commands are listed on standard output only after the save has succeeded.
 */
#include "cli/unCliImport.h"

#include "model/unCommandImport.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace CliTool {

namespace {

const char *const cImportUsage =
    "Usage: vocora-cli import TARGET SOURCE [--name NAME]... [--any-word-length] -o OUT\n"
    "\n"
    "Opens the projects TARGET and SOURCE as the editor would and writes TARGET to OUT with\n"
    "commands of SOURCE appended at the end, as the editor's \"Import commands\" does: with\n"
    "their recording, template, description and actions, their indexes continuing TARGET's.\n"
    "--name picks a command by name (repeat it for more; every command of that name is taken);\n"
    "without it every command of SOURCE is taken. A template belongs to the word length it was\n"
    "recorded with: when SOURCE's word length differs from TARGET's, nothing is written unless\n"
    "--any-word-length is given. A command whose template does not fit TARGET's word length,\n"
    "or that has none, refuses the import (exit 1, naming it). OUT is replaced only once it has\n"
    "been written whole.\n";

} // namespace

const char *TImportCommand::Usage() const
{
    return cImportUsage;
}

int TImportCommand::Execute(const QStringList &AArguments, const TCliOutput &AOutput)
{
    // Each braced entry is a TCliOption of spellings and takesValue: --name and -o/--output take a
    // value by default, and --any-word-length is a flag.
    const TCliArguments options(AArguments, {{{QStringLiteral("--name")}},
                                             {{QStringLiteral("-o"), QStringLiteral("--output")}},
                                             {{QStringLiteral("--any-word-length")}, false}});
    if (!options.Error().isEmpty())
        return AOutput.UsageError(options.Error(), cImportUsage);
    const QStringList positional = options.Positional();
    if (positional.size() != 2)
        return AOutput.UsageError(QStringLiteral("import takes TARGET and SOURCE"), cImportUsage);
    const QString output = options.Value(QStringLiteral("-o"));
    if (output.isEmpty())
        return AOutput.UsageError(QStringLiteral("import needs -o OUT"), cImportUsage);
    const QStringList names = options.Values(QStringLiteral("--name"));
    const bool anyWordLength = options.IsSet(QStringLiteral("--any-word-length"));
    const QString &targetFile = positional[0];
    const QString &sourceFile = positional[1];

    std::unique_ptr<TOpenProject> target;
    int32_t targetWordLength = 0;
    try {
        target = std::make_unique<TOpenProject>(targetFile);
        targetWordLength = target->Settings().GetWordLengthMs();
    } catch (const std::exception &e) {
        return AOutput.Refused(targetFile, QString::fromUtf8(e.what()));
    }
    TImportSource source;
    try {
        source = ReadImportSource(sourceFile);
    } catch (const std::exception &e) {
        return AOutput.Refused(sourceFile, QString::fromUtf8(e.what()));
    }

    // chosen keeps SOURCE's order and holds each command once, even when its name is given twice;
    // every command that shares a requested name is taken.
    std::vector<const TVoiceCommand *> chosen;
    for (const auto &command : source.Commands)
        if (names.isEmpty() || names.contains(command->GetName()))
            chosen.push_back(command.get());
    // Each requested name must exist in SOURCE, so a misspelt --name refuses the whole import
    // instead of quietly importing less.
    for (const QString &name : names) {
        const bool found = std::any_of(source.Commands.begin(), source.Commands.end(),
                                       [&](const auto &ACommand) { return ACommand->GetName() == name; });
        if (!found)
            return AOutput.Refused(sourceFile, QStringLiteral("no command named \"%1\"").arg(name));
    }
    // This is reached only when no --name was given and SOURCE has no commands, because a name
    // that matched puts at least one command in chosen.
    if (chosen.empty())
        return AOutput.Refused(sourceFile, QStringLiteral("no voice commands to import"));
    if (source.WordLengthMs != targetWordLength && !anyWordLength)
        return AOutput.Refused(sourceFile, QStringLiteral("its commands were recorded with words of %1, %2 uses %3; "
                                                          "--any-word-length imports them anyway")
                                               .arg(WordLengthText(source.WordLengthMs), QFileInfo(targetFile).fileName(),
                                                    WordLengthText(targetWordLength)));
    // The checks run in chosen's order, and the first command ImportRefusal objects to stops the
    // import with its message.
    for (const TVoiceCommand *command : chosen)
        if (const QString refusal = ImportRefusal(*command, targetWordLength); !refusal.isEmpty())
            return AOutput.Refused(sourceFile, refusal);

    TCommandList &commands = *target->document.Commands();
    // first is TARGET's command count before appending. It is handed to ImportedCommands, and it
    // also starts the report loop below, so only the appended commands are listed.
    const int first = commands.Count();
    // Each copy is moved into a new heap command and inserted at the current end, so the appended
    // commands keep chosen's order.
    for (TVoiceCommand &copy : ImportedCommands(chosen, first))
        commands.Insert(commands.Count(), std::make_unique<TVoiceCommand>(std::move(copy)));
    // A failed save is reported against OUT, and nothing is printed on standard output.
    try {
        SaveProjectAs(target->document, output);
    } catch (const std::exception &e) {
        return AOutput.Refused(output, QString::fromUtf8(e.what()));
    }
    // Names and indexes are read back from the list, so the printout shows what was actually
    // saved.
    for (int i = first; i < commands.Count(); ++i)
        AOutput.Out(QStringLiteral("imported \"%1\" as index %2\n").arg(commands.At(i)->GetName()).arg(commands.At(i)->GetVIndex()));
    return cExitOk;
}

} // namespace CliTool
