/*
 * Gives every command its help handling, its option parsing and its way of opening and saving a
 * project through the project document. TCliArguments first runs its own pass over the raw
 * arguments (FirstError), and it lets QCommandLineParser parse only when that pass finds nothing
 * wrong. Error() therefore holds the first problem in argument order, and the other accessors read
 * the parser's results. The parser is given each spelling without its leading dashes, so every
 * lookup also goes through Key.
 */
#include "cli/unCliCommand.h"

#include <algorithm>

namespace CliTool {

int TCliCommand::Run(const QStringList &AArguments, const TCliOutput &AOutput)
{
    // Only a lone help flag counts as a help request; with other arguments beside it, it is passed
    // to Execute like any other argument.
    if (AArguments.size() == 1 && (AArguments[0] == QLatin1String("--help") || AArguments[0] == QLatin1String("-h")))
        return AOutput.Help(Usage());
    return Execute(AArguments, AOutput);
}

TCliArguments::TCliArguments(const QStringList &AArguments, const std::vector<TCliOption> &AOptions)
{
    // Long-option parsing keeps "-o" one option rather than a cluster of letters.
    FParser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // All spellings of one option go into a single QCommandLineOption, so "-o" and "--output"
    // share one entry and IsSet or Value on either spelling sees the same value.
    for (const TCliOption &option : AOptions) {
        QStringList names;
        for (const QString &spelling : option.spellings)
            names << Key(spelling);
        // A non-empty value name is what makes QCommandLineOption expect a value; without one the
        // option is a flag.
        FParser.addOption(option.takesValue ? QCommandLineOption(names, QString(), QStringLiteral("value"))
                                            : QCommandLineOption(names));
    }
    // The parser's own checks are looser (it takes "--o" for "-o") and end with a message of its
    // own; ours name the first problem in the user's terms and accept only the spellings given.
    FError = FirstError(AArguments, AOptions);
    // The program name is put in front because QCommandLineParser::parse treats the first element
    // as the executable and skips it.
    if (FError.isEmpty() && !FParser.parse(QStringList{QStringLiteral("vocora-cli")} + AArguments))
        FError = FParser.errorText();
}

QString TCliArguments::Value(const QString &ASpelling, const QString &ADefault) const
{
    // isSet is checked first, so an option given an empty value ("-o=") yields that empty string
    // rather than ADefault.
    return FParser.isSet(Key(ASpelling)) ? FParser.value(Key(ASpelling)) : ADefault;
}

QString TCliArguments::Key(const QString &ASpelling)
{
    // Every leading dash is stripped: "--output" gives "output", "-o" gives "o", and "--o" also
    // gives "o". This is why FirstError checks exact spellings before the parser sees them.
    qsizetype dashes = 0;
    while (dashes < ASpelling.size() && ASpelling[dashes] == QLatin1Char('-'))
        ++dashes;
    return ASpelling.mid(dashes);
}

QString TCliArguments::FirstError(const QStringList &AArguments, const std::vector<TCliOption> &AOptions) const
{
    // The spelling must match exactly as written, so "--o" is unknown when only "-o" is declared.
    const auto find = [&](const QString &ASpelling) -> const TCliOption * {
        const auto it = std::find_if(AOptions.begin(), AOptions.end(),
                                     [&](const TCliOption &AOption) { return AOption.spellings.contains(ASpelling); });
        return it == AOptions.end() ? nullptr : &*it;
    };
    for (qsizetype i = 0; i < AArguments.size(); ++i) {
        const QString &argument = AArguments[i];
        // A value that follows an option never reaches this check, because it is skipped by the
        // ++i below: in "-o -x", "-x" is the value of "-o".
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
            continue;
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        // The split is at the first '=': "--name=a=b" looks up "--name".
        const QString name = equals > 0 ? argument.left(equals) : argument;
        const TCliOption *option = find(name);
        if (!option)
            return QStringLiteral("unknown option %1").arg(name);
        if (!option->takesValue) {
            if (equals > 0)
                return QStringLiteral("%1 takes no value").arg(name);
            continue;
        }
        if (equals > 0)
            continue;
        // Whatever the next argument is, it becomes the value.
        if (i + 1 >= AArguments.size())
            return QStringLiteral("%1 needs a value").arg(name);
        ++i;
    }
    return QString();
}

TOpenProject::TOpenProject(const QString &AFileName)
{
    document.Open(AFileName);
}

void SaveProjectAs(TProjectDocument &ADocument, const QString &AFileName)
{
    ADocument.Save(AFileName);
}

} // namespace CliTool
