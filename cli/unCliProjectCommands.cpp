/*
 * Carries out info, resave, export and image, each of which opens its project through
 * TOpenProject. info builds one JSON object from settings, pins and commands. resave hands the
 * opened document to SaveProjectAs. export renders named index constants with ConstantsGenerator
 * and writes them. image builds the memory image and writes its three blocks together through
 * SafeFile. Errors from opening the project are not caught here; they leave Run for its caller,
 * while write failures are refused here with cExitRefused.
 */
#include "cli/unCliProjectCommands.h"

#include "cli/unCliTool.h"
#include "model/unConstantsGenerator.h"
#include "model/unMemoryImage.h"
#include "model/unSafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <utility>

namespace CliTool {

namespace {

const char *const cInfoUsage =
    "Usage: vocora-cli info FILE\n"
    "\n"
    "Opens the project FILE as the editor would and prints it as JSON: the version, every\n"
    "setting as the settings page would hold it, the 12 pins, and every voice command with\n"
    "its name, index, length, description, PCM byte count, template frame count and frame\n"
    "length and its 12 actions with their timing. When the editor would refuse the file,\n"
    "prints one line naming the element and the problem on standard error and exits with 1.\n";

const char *const cResaveUsage =
    "Usage: vocora-cli resave IN OUT\n"
    "\n"
    "Opens the project IN as the editor would and saves it to OUT exactly as the editor's\n"
    "save does: the version is set, settings, pins and commands are written back, and\n"
    "elements the editor does not know stay in place. OUT is replaced only once it has been\n"
    "written whole. A project the editor would refuse is not written; the reason goes to\n"
    "standard error and the exit code is 1.\n";

const char *const cExportUsage =
    "Usage: vocora-cli export FILE --lang c|basic|pascal -o OUT [--date TEXT] [--time TEXT]\n"
    "\n"
    "Opens the project FILE as the editor would and writes the index of each of its voice\n"
    "commands as a named constant into OUT, for tandoC (c), tandoBasic (basic) or tandoPascal\n"
    "(pascal), exactly as the editor's export: CR LF line ends, UTF-8 without a byte-order\n"
    "mark, the module or unit named after OUT. The creation date and time lines show today's\n"
    "date and the time now in the system's formats, or TEXT verbatim when given (for builds\n"
    "that must give the same file every time). OUT is replaced only once it has been written\n"
    "whole.\n";

const char *const cImageUsage =
    "Usage: vocora-cli image FILE -o DIR\n"
    "\n"
    "Opens the project FILE as the editor would and writes the three blocks an upload writes\n"
    "into the board's memory into DIR (made when missing): templates.bin (every template\n"
    "without its 8-byte header, back to back), nframes.bin (every template's frame count,\n"
    "32-bit little-endian) and actions.bin (192 bytes of pin actions per command). A command\n"
    "whose template is shorter than 8 bytes refuses the image (exit 1, naming the command).\n"
    "The three files are written all or none: when one cannot be written, none is left.\n";

// The JSON gives both the raw pin and action codes and their names, and the three timing fields as
// numbers.
QJsonObject ActionJson(const TVoiceAction &AAction)
{
    return QJsonObject{
        {QStringLiteral("pin"), AAction.fGpioCode},
        {QStringLiteral("pinName"), PinName(AAction.fGpioCode)},
        {QStringLiteral("code"), AAction.fActCode},
        {QStringLiteral("action"), ActionName(AAction.fActCode)},
        {QStringLiteral("base"), double(AAction.fActTime.base)},
        {QStringLiteral("duty"), double(AAction.fActTime.duty)},
        {QStringLiteral("nbase"), double(AAction.fActTime.nbase)},
    };
}

// "actions" holds GetNumOfActions entries in order. The template's frame count and frame length
// are read from its bytes by VoicePattern.
QJsonObject CommandJson(const TVoiceCommand &ACommand)
{
    QJsonArray actions;
    for (int i = 0; i < ACommand.GetNumOfActions(); ++i)
        actions.append(ActionJson(ACommand.GetAction(i)));
    const QByteArray &pattern = ACommand.GetVoicePattern();
    return QJsonObject{
        {QStringLiteral("name"), ACommand.GetName()},
        {QStringLiteral("index"), ACommand.GetVIndex()},
        {QStringLiteral("lengthMs"), ACommand.GetLength()},
        {QStringLiteral("description"), ACommand.GetDescription()},
        {QStringLiteral("pcmBytes"), double(ACommand.GetPCMData().size())},
        {QStringLiteral("templateBytes"), double(pattern.size())},
        {QStringLiteral("templateFrameCount"), VoicePattern::FrameCount(pattern)},
        {QStringLiteral("templateFrameLength"), VoicePattern::FrameLength(pattern)},
        {QStringLiteral("actions"), actions},
    };
}

} // namespace

QJsonObject ProjectInfo(const QString &AFileName)
{
    const TOpenProject project(AFileName);
    const TProjectSettings &s = project.Settings();
    QJsonArray pins;
    // There is one entry per pin, 0 to cPinCount - 1, whether or not the pin has an alias.
    for (int i = 0; i < cPinCount; ++i)
        pins.append(QJsonObject{{QStringLiteral("index"), i},
                                {QStringLiteral("name"), PinName(i)},
                                {QStringLiteral("alias"), s.GetPinAlias(i)},
                                {QStringLiteral("on"), s.GetPinOn(i)}});
    QJsonArray commands;
    for (const auto &command : project.Commands())
        commands.append(CommandJson(*command));
    // The threshold and noise level go out as the settings' text forms, not as raw numbers.
    const QJsonObject settings{
        {QStringLiteral("acceptanceThreshold"), s.AcceptanceThresholdText()},
        {QStringLiteral("recordingTimeoutS"), s.GetTTW()},
        {QStringLiteral("wordLengthMs"), s.GetWordLengthMs()},
        {QStringLiteral("noiseLevel"), s.GetThresholdString()},
        {QStringLiteral("interface"), s.GetCommIntfName()},
        {QStringLiteral("dataRate"), s.GetDataRate()},
    };
    return QJsonObject{
        {QStringLiteral("file"), AFileName},
        {QStringLiteral("name"), project.State().Name()},
        {QStringLiteral("version"), project.document.Serializer().ProjectXML().GetProjectVersion()},
        {QStringLiteral("settings"), settings},
        {QStringLiteral("pins"), pins},
        {QStringLiteral("commands"), commands},
    };
}

const char *TInfoCommand::Usage() const
{
    return cInfoUsage;
}

int TInfoCommand::Execute(const QStringList &AArguments, const TCliOutput &AOutput)
{
    // No options: every argument is a file, so a name that starts with a dash needs no escape.
    if (AArguments.size() != 1)
        return AOutput.UsageError(QStringLiteral("info takes one FILE"), cInfoUsage);
    // ProjectInfo throws when the project is refused; nothing is written on standard output in
    // that case.
    AOutput.Json(ProjectInfo(AArguments[0]));
    return cExitOk;
}

const char *TResaveCommand::Usage() const
{
    return cResaveUsage;
}

int TResaveCommand::Execute(const QStringList &AArguments, const TCliOutput &AOutput)
{
    if (AArguments.size() != 2)
        return AOutput.UsageError(QStringLiteral("resave takes IN and OUT"), cResaveUsage);
    // Opening stays outside the try, so a refused IN leaves through Run. Only the save's
    // EProjectError is reported here, naming OUT.
    TOpenProject project(AArguments[0]);
    try {
        SaveProjectAs(project.document, AArguments[1]);
    } catch (const EProjectError &e) {
        return AOutput.Refused(AArguments[1], QString::fromUtf8(e.what()));
    }
    return cExitOk;
}

const char *TExportCommand::Usage() const
{
    return cExportUsage;
}

int TExportCommand::Execute(const QStringList &AArguments, const TCliOutput &AOutput)
{
    // Unlike import, -o has no "--output" spelling here, so "--output" is an unknown option.
    const TCliArguments options(AArguments, {{{QStringLiteral("--lang")}}, {{QStringLiteral("-o")}},
                                             {{QStringLiteral("--date")}}, {{QStringLiteral("--time")}}});
    if (!options.Error().isEmpty())
        return AOutput.UsageError(options.Error(), cExportUsage);
    const QStringList positional = options.Positional();
    if (positional.size() != 1)
        return AOutput.UsageError(QStringLiteral("export takes one FILE"), cExportUsage);
    const QString out = options.Value(QStringLiteral("-o"));
    if (out.isEmpty())
        return AOutput.UsageError(QStringLiteral("export needs -o OUT"), cExportUsage);
    const QString lang = options.Value(QStringLiteral("--lang"));
    // language is left unset only on the last branch, and that branch returns.
    TExportLanguage language;
    if (lang == QLatin1String("c"))
        language = lngC;
    else if (lang == QLatin1String("basic"))
        language = lngBasic;
    else if (lang == QLatin1String("pascal"))
        language = lngPascal;
    else
        return AOutput.UsageError(QStringLiteral("--lang must be c, basic or pascal"), cExportUsage);

    // Every option has been checked before the project is opened, so a usage error never depends
    // on the file.
    TOpenProject project(positional[0]);
    const QDateTime now = QDateTime::currentDateTime();
    // Today's date and time are formatted even when --date or --time is given, because the default
    // argument is evaluated before Value chooses.
    const QString date = options.Value(QStringLiteral("--date"), ConstantsGenerator::DateText(now.date()));
    const QString time = options.Value(QStringLiteral("--time"), ConstantsGenerator::TimeText(now.time()));
    // OUT's path is passed to FileText, which names the module or unit after it.
    const QByteArray text =
        ConstantsGenerator::FileText(language, out, ConstantsCommandsOf(project.Commands()), date, time);
    QString error;
    if (!ConstantsGenerator::WriteFile(out, text, &error))
        return AOutput.Refused(out, error);
    return cExitOk;
}

const char *TImageCommand::Usage() const
{
    return cImageUsage;
}

int TImageCommand::Execute(const QStringList &AArguments, const TCliOutput &AOutput)
{
    const TCliArguments options(AArguments, {{{QStringLiteral("-o")}}});
    if (!options.Error().isEmpty())
        return AOutput.UsageError(options.Error(), cImageUsage);
    const QStringList positional = options.Positional();
    if (positional.size() != 1)
        return AOutput.UsageError(QStringLiteral("image takes one FILE"), cImageUsage);
    const QString dir = options.Value(QStringLiteral("-o"));
    if (dir.isEmpty())
        return AOutput.UsageError(QStringLiteral("image needs -o DIR"), cImageUsage);

    TOpenProject project(positional[0]);
    TMemoryImage image;
    try {
        // A command whose template is too short stops the image here, reported against the project
        // file.
        image = BuildMemoryImage(project.Commands());
    } catch (const EMemoryImageError &e) {
        return AOutput.Refused(positional[0], e.Message());
    }
    // The folders this run makes, innermost first, so that a failed image leaves none behind.
    QStringList made;
    // Walks up from the cleaned absolute path and collects each folder that does not yet exist,
    // stopping at the first one that does. With only "/a" present, "/a/b/c" collects "/a/b/c" and
    // then "/a/b".
    for (QString folder = QDir::cleanPath(QDir(dir).absolutePath()); !QFileInfo::exists(folder);
         folder = QFileInfo(folder).path())
        made.append(folder);
    // mkpath also succeeds when the folder already exists, and in that case made is empty.
    if (!QDir().mkpath(dir))
        return AOutput.Refused(dir, QStringLiteral("the folder cannot be made"));
    // All three or none: a board loaded from a half-written image would run mismatched blocks.
    const std::vector<std::pair<QString, QByteArray>> files = {
        {QDir(dir).filePath(QStringLiteral("templates.bin")), image.Templates},
        {QDir(dir).filePath(QStringLiteral("nframes.bin")), image.NFramesBytes()},
        {QDir(dir).filePath(QStringLiteral("actions.bin")), image.Actions}};
    QString failed;
    // When writing fails, failed names the file to report.
    if (const SafeFile::TResult result = SafeFile::WriteAll(files, &failed); !result.Ok()) {
        // Removal goes innermost first, and rmdir removes only empty folders, so a folder that
        // still holds something is kept.
        for (const QString &folder : std::as_const(made))
            QDir().rmdir(folder);
        return AOutput.Refused(failed, QStringLiteral("%1 (no file of the image was written)").arg(result.Message));
    }
    return cExitOk;
}

} // namespace CliTool
