#include "cli/unCliTool.h"

#include "model/unProjectSerializer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>

namespace CliTool {

namespace {

const char *const cUsage =
    "Usage: vocora-cli COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  info FILE       print the project in FILE as JSON, as the editor would open it\n"
    "  resave IN OUT   open IN and save it to OUT as the editor saves it\n"
    "\n"
    "Run 'vocora-cli COMMAND --help' for a command's details.\n"
    "Exit codes: 0 done, 1 the project was refused (the reason on standard error), 2 usage error.\n";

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
