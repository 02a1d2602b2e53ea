#include "cli/unCliTool.h"

#include "cli/unCliImport.h"

#include "cli/unCliTestCommand.h"

#include "device/unDllLoader.h"
#include "device/unProjectUpload.h"
#include "device/unVocoraIntf.h"
#include "model/unConstantsGenerator.h"
#include "model/unMemoryImage.h"
#include "model/unProjectSerializer.h"
#include "model/unSafeFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTimer>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace CliTool {

namespace {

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
    "\n"
    "Run 'vocora-cli COMMAND --help' for a command's details.\n"
    "Project files are read only when they are regular files of at most 1 GiB (far more than\n"
    "any project); a FIFO, a device or a larger file is refused. An output is written whole or\n"
    "not at all; one that exists and is not a regular file (a FIFO, a device, a folder) is\n"
    "refused and left as it is, and a link another user placed in a shared sticky folder such\n"
    "as /tmp is not followed.\n"
    "Exit codes: 0 done, 1 the project was refused or the work failed (the reason on standard\n"
    "error), 2 usage error.\n";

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

const char *const cUploadUsage =
    "Usage: vocora-cli upload FILE [--wait SECONDS]\n"
    "\n"
    "Opens the project FILE as the editor would and uploads it into the board the editor\n"
    "would use: the device libraries beside this program, else in ../lib/vocora of an\n"
    "installed copy (or in $VOCORA_DEVICE_LIB_DIR), which reach the virtual board unless\n"
    "another one is configured. Waits up to SECONDS (default 5) for the board to be ready,\n"
    "then prints each step as it starts and \"Uploaded !\" at the end. When a step fails it\n"
    "prints \"Failed !\" and, on standard error, the step's name and the reason, and exits\n"
    "with 1; nothing is rolled back.\n";

void Print(FILE *AStream, const QString &AText)
{
    const QByteArray bytes = AText.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), AStream);
}

int UsageError(FILE *AErr, const QString &AMessage, const char *AUsage)
{
    Print(AErr, QStringLiteral("vocora-cli: %1\n\n").arg(AMessage));
    Print(AErr, QString::fromLatin1(AUsage));
    return cExitUsage;
}

bool IsHelp(const QString &AArgument)
{
    return AArgument == QLatin1String("--help") || AArgument == QLatin1String("-h");
}

// The editor's open: the file, then name and folder, settings, pins and commands.
struct TOpenProject {
    TProjectSettings settings;
    TProjectState state;
    std::vector<TVoiceCommand> commands;
    TProjectSerializer serializer{settings};

    explicit TOpenProject(const QString &AFileName)
    {
        serializer.LoadFromFile(AFileName);
        serializer.ReadProject(&state, commands);
    }
};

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

int Info(const QStringList &AArguments, FILE *AOut, FILE *AErr)
{
    if (AArguments.size() == 1 && IsHelp(AArguments[0])) {
        Print(AOut, QString::fromLatin1(cInfoUsage));
        return cExitOk;
    }
    if (AArguments.size() != 1)
        return UsageError(AErr, QStringLiteral("info takes one FILE"), cInfoUsage);
    const QJsonObject info = ProjectInfo(AArguments[0]);
    Print(AOut, QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Indented)));
    return cExitOk;
}

int Resave(const QStringList &AArguments, FILE *AOut, FILE *AErr)
{
    if (AArguments.size() == 1 && IsHelp(AArguments[0])) {
        Print(AOut, QString::fromLatin1(cResaveUsage));
        return cExitOk;
    }
    if (AArguments.size() != 2)
        return UsageError(AErr, QStringLiteral("resave takes IN and OUT"), cResaveUsage);
    TOpenProject project(AArguments[0]);
    // The editor's save, with the target named directly rather than built from a name
    // and a folder, so OUT is written exactly where the user said.
    project.serializer.WriteProject(nullptr, project.commands);
    project.serializer.SetProjectName(AArguments[1]);
    try {
        project.serializer.SaveToFile(AArguments[1]);
    } catch (const EProjectError &e) {
        Print(AErr, QStringLiteral("vocora-cli: %1: %2\n").arg(AArguments[1], QString::fromUtf8(e.what())));
        return cExitRefused;
    }
    return cExitOk;
}


// "--name VALUE" or "--name=VALUE" among AArguments; the rest stay in APositional.
struct TOptions
{
    QMap<QString, QString> values;
    QStringList positional;
    QString error;
};

TOptions ParseOptions(const QStringList &AArguments, const QStringList &AWithValue)
{
    TOptions options;
    for (qsizetype i = 0; i < AArguments.size(); ++i) {
        const QString &arg = AArguments[i];
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            options.positional.append(arg);
            continue;
        }
        QString name = arg;
        QString value;
        bool inline_ = false;
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            inline_ = true;
        }
        if (!AWithValue.contains(name)) {
            options.error = QStringLiteral("unknown option %1").arg(name);
            return options;
        }
        if (!inline_) {
            if (i + 1 >= AArguments.size()) {
                options.error = QStringLiteral("%1 needs a value").arg(name);
                return options;
            }
            value = AArguments[++i];
        }
        options.values.insert(name, value);
    }
    return options;
}

int Export(const QStringList &AArguments, FILE *AOut, FILE *AErr)
{
    if (AArguments.size() == 1 && IsHelp(AArguments[0])) {
        Print(AOut, QString::fromLatin1(cExportUsage));
        return cExitOk;
    }
    const TOptions options = ParseOptions(
        AArguments, {QStringLiteral("--lang"), QStringLiteral("-o"), QStringLiteral("--date"), QStringLiteral("--time")});
    if (!options.error.isEmpty())
        return UsageError(AErr, options.error, cExportUsage);
    if (options.positional.size() != 1)
        return UsageError(AErr, QStringLiteral("export takes one FILE"), cExportUsage);
    const QString out = options.values.value(QStringLiteral("-o"));
    if (out.isEmpty())
        return UsageError(AErr, QStringLiteral("export needs -o OUT"), cExportUsage);
    const QString lang = options.values.value(QStringLiteral("--lang"));
    TExportLanguage language;
    if (lang == QLatin1String("c"))
        language = lngC;
    else if (lang == QLatin1String("basic"))
        language = lngBasic;
    else if (lang == QLatin1String("pascal"))
        language = lngPascal;
    else
        return UsageError(AErr, QStringLiteral("--lang must be c, basic or pascal"), cExportUsage);

    TOpenProject project(options.positional[0]);
    const QDateTime now = QDateTime::currentDateTime();
    const QString date = options.values.contains(QStringLiteral("--date")) ? options.values.value(QStringLiteral("--date"))
                                                                          : ConstantsGenerator::DateText(now.date());
    const QString time = options.values.contains(QStringLiteral("--time")) ? options.values.value(QStringLiteral("--time"))
                                                                          : ConstantsGenerator::TimeText(now.time());
    const QByteArray text =
        ConstantsGenerator::FileText(language, out, ConstantsCommandsOf(project.commands), date, time);
    QString error;
    if (!ConstantsGenerator::WriteFile(out, text, &error)) {
        Print(AErr, QStringLiteral("vocora-cli: %1: %2\n").arg(out, error));
        return cExitRefused;
    }
    return cExitOk;
}

int Image(const QStringList &AArguments, FILE *AOut, FILE *AErr)
{
    if (AArguments.size() == 1 && IsHelp(AArguments[0])) {
        Print(AOut, QString::fromLatin1(cImageUsage));
        return cExitOk;
    }
    const TOptions options = ParseOptions(AArguments, {QStringLiteral("-o")});
    if (!options.error.isEmpty())
        return UsageError(AErr, options.error, cImageUsage);
    if (options.positional.size() != 1)
        return UsageError(AErr, QStringLiteral("image takes one FILE"), cImageUsage);
    const QString dir = options.values.value(QStringLiteral("-o"));
    if (dir.isEmpty())
        return UsageError(AErr, QStringLiteral("image needs -o DIR"), cImageUsage);

    TOpenProject project(options.positional[0]);
    TMemoryImage image;
    try {
        image = BuildMemoryImage(project.commands);
    } catch (const EMemoryImageError &e) {
        Print(AErr, QStringLiteral("vocora-cli: %1: %2\n").arg(options.positional[0], e.Message()));
        return cExitRefused;
    }
    // The folders this run makes, innermost first, so that a failed image leaves none behind.
    QStringList made;
    for (QString folder = QDir::cleanPath(QDir(dir).absolutePath()); !QFileInfo::exists(folder);
         folder = QFileInfo(folder).path())
        made.append(folder);
    if (!QDir().mkpath(dir)) {
        Print(AErr, QStringLiteral("vocora-cli: %1: the folder cannot be made\n").arg(dir));
        return cExitRefused;
    }
    // All three or none: a board loaded from a half-written image would run mismatched blocks.
    const std::vector<std::pair<QString, QByteArray>> files = {
        {QDir(dir).filePath(QStringLiteral("templates.bin")), image.Templates},
        {QDir(dir).filePath(QStringLiteral("nframes.bin")), image.NFramesBytes()},
        {QDir(dir).filePath(QStringLiteral("actions.bin")), image.Actions}};
    QString failed;
    if (const SafeFile::TResult result = SafeFile::WriteAll(files, &failed); !result.Ok()) {
        for (const QString &folder : std::as_const(made))
            QDir().rmdir(folder);
        Print(AErr, QStringLiteral("vocora-cli: %1: %2 (no file of the image was written)\n").arg(failed, result.Message));
        return cExitRefused;
    }
    return cExitOk;
}

// Runs this thread's events (the device library reports on it) until ACondition holds or the
// deadline passes.
bool WaitFor(const std::function<bool()> &ACondition, QDeadlineTimer ADeadline)
{
    while (!ACondition()) {
        if (ADeadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

int Upload(const QStringList &AArguments, FILE *AOut, FILE *AErr)
{
    if (AArguments.size() == 1 && IsHelp(AArguments[0])) {
        Print(AOut, QString::fromLatin1(cUploadUsage));
        return cExitOk;
    }
    const TOptions options = ParseOptions(AArguments, {QStringLiteral("--wait")});
    if (!options.error.isEmpty())
        return UsageError(AErr, options.error, cUploadUsage);
    if (options.positional.size() != 1)
        return UsageError(AErr, QStringLiteral("upload takes one FILE"), cUploadUsage);
    bool ok = true;
    const int waitSeconds = options.values.value(QStringLiteral("--wait"), QStringLiteral("5")).toInt(&ok);
    if (!ok || waitSeconds < 0 || waitSeconds > 3600)
        return UsageError(AErr, QStringLiteral("--wait takes 0 to 3600 seconds"), cUploadUsage);

    const QString file = options.positional[0];
    TOpenProject project(file);
    const auto failed = [&](const QString &AStep, const QString &AWhy) {
        Print(AOut, QStringLiteral("Failed !\n"));
        Print(AErr, QStringLiteral("vocora-cli: %1: upload failed at %2: %3\n").arg(file, AStep, AWhy));
        return cExitRefused;
    };
    if (project.commands.empty())
        return failed(QStringLiteral("BuildMemoryImage"), QStringLiteral("the project has no voice commands"));

    Print(AOut, QStringLiteral("LoadDeviceLibraries\n"));
    if (!LoadDeviceLibraries())
        return failed(QStringLiteral("LoadDeviceLibraries"), DeviceLibrariesError());
    struct TUnload {
        ~TUnload() { UnloadDeviceLibraries(); }
    } unload;

    Print(AOut, QStringLiteral("UsbWaitReady\n"));
    if (!WaitFor([] { return VocoraIntf->IsConnected() != 0; }, QDeadlineTimer(std::chrono::seconds(waitSeconds))))
        return failed(QStringLiteral("UsbWaitReady"),
                      QStringLiteral("no device became ready within %1 s").arg(waitSeconds));

    TProjectUpload upload;
    upload.OnStep = [AOut](TUploadStep AStep) { Print(AOut, QString::fromLatin1(UploadStepName(AStep)) + QLatin1Char('\n')); };
    upload.OnProgress = [AOut](int32_t AProgress) { Print(AOut, QStringLiteral("Uploading %1%\n").arg(AProgress)); };
    int32_t progress = 0;
    if (!upload.Upload(*VocoraIntf, project.commands, project.settings, progress))
        return failed(QString::fromLatin1(UploadStepName(upload.FailedStep())), upload.Error());
    Print(AOut, QStringLiteral("Uploaded !\n"));
    return cExitOk;
}

} // namespace

QJsonObject ProjectInfo(const QString &AFileName)
{
    TOpenProject project(AFileName);
    const TProjectSettings &s = project.settings;
    QJsonArray pins;
    for (int i = 0; i < cPinCount; ++i)
        pins.append(QJsonObject{{QStringLiteral("index"), i},
                                {QStringLiteral("name"), PinName(i)},
                                {QStringLiteral("alias"), s.GetPinAlias(i)},
                                {QStringLiteral("on"), s.GetPinOn(i)}});
    QJsonArray commands;
    for (const TVoiceCommand &command : project.commands)
        commands.append(CommandJson(command));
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
        {QStringLiteral("name"), project.state.Name()},
        {QStringLiteral("version"), project.serializer.ProjectXML().GetProjectVersion()},
        {QStringLiteral("settings"), settings},
        {QStringLiteral("pins"), pins},
        {QStringLiteral("commands"), commands},
    };
}

int Run(const QStringList &AArguments, FILE *AOut, FILE *AErr)
{
    if (AArguments.isEmpty())
        return UsageError(AErr, QStringLiteral("no command given"), cUsage);
    const QString command = AArguments[0];
    if (IsHelp(command)) {
        Print(AOut, QString::fromLatin1(cUsage));
        return cExitOk;
    }
    const QStringList rest = AArguments.mid(1);
    try {
        if (command == QLatin1String("info"))
            return Info(rest, AOut, AErr);
        if (command == QLatin1String("resave"))
            return Resave(rest, AOut, AErr);
        if (command == QLatin1String("export"))
            return Export(rest, AOut, AErr);
        if (command == QLatin1String("image"))
            return Image(rest, AOut, AErr);
        if (command == QLatin1String("upload"))
            return Upload(rest, AOut, AErr);
        if (command == QLatin1String("import"))
            return Import(rest, AOut, AErr);
        if (command == QLatin1String("test"))
            return Test(rest, AOut, AErr);
    } catch (const EProjectError &e) {
        Print(AErr, QStringLiteral("vocora-cli: %1: %2\n").arg(rest.value(0), QString::fromUtf8(e.what())));
        return cExitRefused;
    } catch (const ESettingsError &e) {
        Print(AErr, QStringLiteral("vocora-cli: %1: %2\n").arg(rest.value(0), QString::fromUtf8(e.what())));
        return cExitRefused;
    }
    return UsageError(AErr, QStringLiteral("unknown command \"%1\"").arg(command), cUsage);
}

} // namespace CliTool
