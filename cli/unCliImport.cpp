#include "cli/unCliImport.h"

#include "cli/unCliTool.h"
#include "model/unCommandImport.h"
#include "model/unProjectSerializer.h"

#include <QFileInfo>

#include <algorithm>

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

void Print(FILE *AStream, const QString &AText)
{
    const QByteArray bytes = AText.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), AStream);
}

int Refuse(FILE *AErr, const QString &AFile, const QString &AMessage)
{
    Print(AErr, QStringLiteral("vocora-cli: %1: %2\n").arg(AFile, AMessage));
    return cExitRefused;
}

int Usage(FILE *AErr, const QString &AMessage)
{
    Print(AErr, QStringLiteral("vocora-cli: %1\n\n").arg(AMessage));
    Print(AErr, QString::fromLatin1(cImportUsage));
    return cExitUsage;
}

struct TImportArguments
{
    QStringList positional;
    QStringList names;
    QString output;
    bool anyWordLength = false;
};

// An empty text when the arguments are well formed, otherwise what is wrong with them.
QString Parse(const QStringList &AArguments, TImportArguments &AParsed)
{
    for (int i = 0; i < AArguments.size(); ++i) {
        const QString &argument = AArguments[i];
        const auto value = [&](const QString &AOption, QString &AInto) -> QString {
            if (argument.startsWith(AOption + QLatin1Char('='))) {
                AInto = argument.mid(AOption.size() + 1);
                return QString();
            }
            if (i + 1 >= AArguments.size())
                return QStringLiteral("%1 needs a value").arg(AOption);
            AInto = AArguments[++i];
            return QString();
        };
        QString error;
        if (argument == QLatin1String("--name") || argument.startsWith(QLatin1String("--name="))) {
            QString name;
            error = value(QStringLiteral("--name"), name);
            AParsed.names.append(name);
        } else if (argument == QLatin1String("-o") || argument == QLatin1String("--output")
                   || argument.startsWith(QLatin1String("--output="))) {
            error = value(argument == QLatin1String("-o") ? QStringLiteral("-o") : QStringLiteral("--output"),
                          AParsed.output);
        } else if (argument == QLatin1String("--any-word-length")) {
            AParsed.anyWordLength = true;
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            error = QStringLiteral("unknown option \"%1\"").arg(argument);
        } else {
            AParsed.positional.append(argument);
        }
        if (!error.isEmpty())
            return error;
    }
    if (AParsed.positional.size() != 2)
        return QStringLiteral("import takes TARGET and SOURCE");
    if (AParsed.output.isEmpty())
        return QStringLiteral("import needs -o OUT");
    return QString();
}

} // namespace

int Import(const QStringList &AArguments, FILE *AOut, FILE *AErr)
{
    if (AArguments.size() == 1 && (AArguments[0] == QLatin1String("--help") || AArguments[0] == QLatin1String("-h"))) {
        Print(AOut, QString::fromLatin1(cImportUsage));
        return cExitOk;
    }
    TImportArguments args;
    if (const QString error = Parse(AArguments, args); !error.isEmpty())
        return Usage(AErr, error);
    const QString &targetFile = args.positional[0];
    const QString &sourceFile = args.positional[1];

    TProjectSettings settings;
    TProjectSerializer target(settings);
    std::vector<TVoiceCommand> commands;
    int32_t targetWordLength = 0;
    try {
        target.LoadFromFile(targetFile);
        target.ReadProject(nullptr, commands);
        targetWordLength = settings.GetWordLengthMs();
    } catch (const std::exception &e) {
        return Refuse(AErr, targetFile, QString::fromUtf8(e.what()));
    }
    TImportSource source;
    try {
        source = ReadImportSource(sourceFile);
    } catch (const std::exception &e) {
        return Refuse(AErr, sourceFile, QString::fromUtf8(e.what()));
    }

    std::vector<const TVoiceCommand *> chosen;
    for (const TVoiceCommand &command : source.Commands)
        if (args.names.isEmpty() || args.names.contains(command.GetName()))
            chosen.push_back(&command);
    for (const QString &name : std::as_const(args.names)) {
        const bool found = std::any_of(source.Commands.begin(), source.Commands.end(),
                                       [&](const TVoiceCommand &ACommand) { return ACommand.GetName() == name; });
        if (!found)
            return Refuse(AErr, sourceFile, QStringLiteral("no command named \"%1\"").arg(name));
    }
    if (chosen.empty())
        return Refuse(AErr, sourceFile, QStringLiteral("no voice commands to import"));
    if (source.WordLengthMs != targetWordLength && !args.anyWordLength)
        return Refuse(AErr, sourceFile,
                      QStringLiteral("its commands were recorded with words of %1, %2 uses %3; "
                                     "--any-word-length imports them anyway")
                          .arg(WordLengthText(source.WordLengthMs), QFileInfo(targetFile).fileName(),
                               WordLengthText(targetWordLength)));
    for (const TVoiceCommand *command : chosen)
        if (const QString refusal = ImportRefusal(*command, targetWordLength); !refusal.isEmpty())
            return Refuse(AErr, sourceFile, refusal);

    const int32_t first = int32_t(commands.size());
    for (TVoiceCommand &copy : ImportedCommands(chosen, first))
        commands.push_back(std::move(copy));
    try {
        target.WriteProject(nullptr, commands);
        target.SetProjectName(args.output);
        target.SaveToFile(args.output);
    } catch (const std::exception &e) {
        return Refuse(AErr, args.output, QString::fromUtf8(e.what()));
    }
    for (size_t i = size_t(first); i < commands.size(); ++i)
        Print(AOut, QStringLiteral("imported \"%1\" as index %2\n").arg(commands[i].GetName()).arg(commands[i].GetVIndex()));
    return cExitOk;
}

} // namespace CliTool
