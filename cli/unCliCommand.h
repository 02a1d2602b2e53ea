#pragma once

#include "cli/unCliOutput.h"
#include "model/unProjectDocument.h"

#include <QCommandLineParser>
#include <QStringList>

#include <vector>

namespace CliTool {

// One command of vocora-cli: its name, its usage text and its work.
class TCliCommand
{
public:
    virtual ~TCliCommand() = default;
    virtual QString Name() const = 0;
    virtual const char *Usage() const = 0;
    // "--help" or "-h" alone prints the usage; anything else is the command's own. Throws what
    // opening a project throws (EProjectError, ESettingsError) for the caller to report.
    int Run(const QStringList &AArguments, const TCliOutput &AOutput);

protected:
    // AArguments after the command's name.
    virtual int Execute(const QStringList &AArguments, const TCliOutput &AOutput) = 0;
};

// An option as the user writes it ("-o", "--output"), with or without a value.
struct TCliOption
{
    QStringList spellings;
    bool takesValue = true;
};

// A command's arguments read with QCommandLineParser. An option is known only in the spellings
// given (no abbreviations, no compacted short options); its value follows it or comes after
// "=". Arguments that do not start with a dash ("-" alone among them) are positional.
class TCliArguments
{
public:
    TCliArguments(const QStringList &AArguments, const std::vector<TCliOption> &AOptions);

    // The first thing wrong with the arguments, in their order; empty when they are well formed.
    const QString &Error() const { return FError; }
    QStringList Positional() const { return FParser.positionalArguments(); }
    bool IsSet(const QString &ASpelling) const { return FParser.isSet(Key(ASpelling)); }
    // The last value given, or ADefault when the option is not there.
    QString Value(const QString &ASpelling, const QString &ADefault = QString()) const;
    QStringList Values(const QString &ASpelling) const { return FParser.values(Key(ASpelling)); }

private:
    static QString Key(const QString &ASpelling);
    QString FirstError(const QStringList &AArguments, const std::vector<TCliOption> &AOptions) const;

    QCommandLineParser FParser;
    QString FError;
};

// A project opened by the editor's own open, the project document's: the file, then name and
// folder, settings, pins and commands. Throws EProjectError or ESettingsError when the editor
// would refuse the file.
struct TOpenProject
{
    TProjectDocument document;

    explicit TOpenProject(const QString &AFileName);
    const TProjectState &State() const { return *document.State(); }
    const TProjectSettings &Settings() const { return *document.Settings(); }
    const TVoiceCommandList &Commands() const { return document.Commands()->Commands(); }
};

// The editor's save of the document, with the target named directly rather than built from a
// name and a folder, so the file is written exactly where the user said. Throws EProjectError.
void SaveProjectAs(TProjectDocument &ADocument, const QString &AFileName);

} // namespace CliTool
