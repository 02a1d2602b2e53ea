// The serializer: the editor's open and save through the settings holder, the project state
// and the command list; positional matching, refusals, and what stays after a failure.
#include "model/unProjectSerializer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct TEditor {
    TProjectSettings settings;
    TProjectState state;
    std::vector<TVoiceCommand> commands;
    TProjectSerializer serializer{settings};

    void Open(const std::string &AText, const QString &AFileName = QStringLiteral("/p/demo.vcp"))
    {
        serializer.LoadFromData(AText.data(), AText.size(), AFileName);
        serializer.ReadProject(&state, commands);
    }
};

std::string ErrorOf(const std::function<void()> &AAction)
{
    try {
        AAction();
    } catch (const EProjectError &e) {
        return e.what();
    }
    return "(no error)";
}

std::string Settings(const std::string &ATimeout = "5", const std::string &AWordLength = "1000",
                     const std::string &AIntf = "<NotifyMaster>UART</NotifyMaster>", const std::string &ARate = "9600")
{
    return "<AcceptanceThreshold>15</AcceptanceThreshold><RecordingTimeout>" + ATimeout +
           "</RecordingTimeout><WordLength>" + AWordLength + "</WordLength>" + AIntf + "<DataRate>" + ARate +
           "</DataRate>";
}

std::string Command(int AIndex, const std::string &AExtra = {})
{
    return "<VoiceCommand><VoiceName>c" + std::to_string(AIndex) + "</VoiceName><VoiceIndex>" +
           std::to_string(AIndex) + "</VoiceIndex><VoiceLength>10</VoiceLength>" + AExtra + "</VoiceCommand>";
}

TVoiceCommand MakeCommand(int AIndex)
{
    TVoiceCommand c;
    c.SetName(QStringLiteral("n\u00e4me <%1> & more").arg(AIndex));
    c.SetDescription(QStringLiteral("line one\r\nline two\rthree"));
    c.SetVIndex(AIndex);
    c.SetLength(1500 + AIndex);
    QByteArray pcm;
    for (int i = 0; i < 300; ++i)
        pcm.append(char(i * 7 + AIndex));
    c.SetPCMData(pcm);
    c.SetVoicePattern(QByteArray("\x01\x00\x00\x00\x01\x00\x00\x00\xAA\xBB\xCC\xDD", 12));
    for (int i = 0; i < cPinCount; ++i) {
        c.GetAction(i).fActCode = (i + AIndex) % 5;
        c.GetAction(i).fActTime = {uint32_t(100 + i), uint32_t(i * 8), uint32_t(AIndex)};
    }
    c.GetAction(3).fActTime.base = 3000000000u;
    return c;
}

} // namespace

TEST(ProjectSerializer, SaveThenOpenGivesTheSameProject)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TEditor saved;
    saved.settings.SetMaxDistance(12.3f);
    saved.settings.SetTTW(15);
    saved.settings.SetWordLength(2000);
    saved.settings.SetThresholdString(QStringLiteral("42"));
    saved.settings.SetCommIntf(QStringLiteral("USB"));
    saved.settings.SetDataRate(56000);
    for (int i = 0; i < cPinCount; ++i) {
        saved.settings.SetPinAlias(i, QStringLiteral("pin \u00e9 %1").arg(i));
        saved.settings.SetPinOn(i, i % 3 == 0);
    }
    saved.commands = {MakeCommand(0), MakeCommand(1), MakeCommand(2)};
    saved.state.SetIdentity(QStringLiteral("demo"), dir.path());
    saved.serializer.CreateNewProject();
    saved.serializer.WriteProject(&saved.state, saved.commands);
    const QString file = dir.filePath(QStringLiteral("demo.vcp"));
    EXPECT_EQ(QDir::cleanPath(saved.serializer.GetProjectName()), QDir::cleanPath(file));
    saved.serializer.SaveToFile(saved.serializer.GetProjectName());

    TEditor opened;
    opened.serializer.LoadFromFile(file);
    opened.serializer.ReadProject(&opened.state, opened.commands);
    EXPECT_EQ(opened.serializer.GetProjectName(), file);
    EXPECT_EQ(opened.state.Name(), "demo");
    EXPECT_EQ(opened.settings.GetMaxDistance(), 12.3f);
    EXPECT_EQ(opened.settings.GetTTW(), 15);
    EXPECT_EQ(opened.settings.GetWordLengthMs(), 2000);
    EXPECT_EQ(opened.settings.GetThresholdString(), "42");
    EXPECT_EQ(opened.settings.GetCommIntfName(), "USB");
    EXPECT_EQ(opened.settings.GetDataRate(), 56000);
    for (int i = 0; i < cPinCount; ++i) {
        EXPECT_EQ(opened.settings.GetPinAlias(i), saved.settings.GetPinAlias(i)) << i;
        EXPECT_EQ(opened.settings.GetPinOn(i), saved.settings.GetPinOn(i)) << i;
    }
    EXPECT_EQ(opened.commands, saved.commands);

    // Saved again unchanged, the file is the same byte for byte.
    opened.serializer.WriteProject(nullptr, opened.commands);
    EXPECT_EQ(opened.serializer.DocumentText(), saved.serializer.DocumentText());
}

TEST(ProjectSerializer, ANewProjectSavedBareHoldsTheRootOnly)
{
    QTemporaryDir dir;
    TEditor editor;
    editor.serializer.SetProjectName(QStringLiteral("kept"));
    editor.serializer.CreateNewProject();
    EXPECT_EQ(editor.serializer.GetProjectName(), "kept");
    const QString file = dir.filePath(QStringLiteral("bare.vcp"));
    editor.serializer.SaveToFile(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "<Project/>");
}

TEST(ProjectSerializer, SettingsFromAFormOnlyWhenItHoldsSettings)
{
    TEditor editor;
    editor.serializer.CreateNewProject();
    QObject notSettings;
    editor.serializer.SerializeSettingsFormData(nullptr);
    editor.serializer.SerializeSettingsFormData(&notSettings);
    EXPECT_EQ(editor.serializer.DocumentText(), "<Project/>");
    TProjectSettings other;
    other.SetTTW(10);
    editor.serializer.SerializeSettingsFormData(&other);
    EXPECT_EQ(editor.serializer.ProjectXML().GetRecordingTimeout(), 10);
    editor.serializer.SerializeNewProjectFormData(nullptr);
    editor.serializer.DeserializeNewProjectFormData(nullptr);
    EXPECT_EQ(editor.serializer.GetProjectName(), "");
}

TEST(ProjectSerializer, NameAndFolderToAndFromThePath)
{
    TEditor editor;
    for (const QString &folder : {QStringLiteral("/p"), QStringLiteral("/p/")}) {
        editor.state.SetIdentity(QStringLiteral("demo"), folder);
        editor.serializer.SerializeNewProjectFormData(&editor.state);
        EXPECT_EQ(editor.serializer.GetProjectName(), "/p/demo.vcp") << folder.toStdString();
    }
    TEditor opened;
    opened.Open("<Project>" + Settings() + "</Project>", QStringLiteral("/q/other.vcp"));
    EXPECT_EQ(opened.state.Name(), "other");
    EXPECT_EQ(opened.state.Folder(), "/q/");

    // Closing keeps the path and leaves no binding to reach the released document.
    opened.serializer.CloseProject();
    EXPECT_EQ(opened.serializer.GetProjectName(), "/q/other.vcp");
    EXPECT_FALSE(opened.serializer.IsOpen());
    EXPECT_FALSE(opened.serializer.ProjectXML());
    EXPECT_THROW(opened.serializer.DeserializeSettings(), std::logic_error);
    EXPECT_THROW(opened.serializer.SaveToFile(QStringLiteral("/nonexistent/x.vcp")), std::logic_error);
}

TEST(ProjectSerializer, AFailedOpenKeepsWhatWasReadBefore)
{
    // Missing WordLength: the first settings value; name and folder are already set.
    TEditor missing;
    missing.settings.SetTTW(15);
    EXPECT_EQ(ErrorOf([&] { missing.Open("<Project><RecordingTimeout>5</RecordingTimeout></Project>"); }),
              "Project/WordLength: the value is missing or empty");
    EXPECT_EQ(missing.state.Name(), "demo");
    EXPECT_EQ(missing.settings.GetTTW(), 15);
    EXPECT_TRUE(missing.serializer.IsOpen());

    // A broken second command: the first is in the list, the second is dropped.
    TEditor broken;
    EXPECT_EQ(ErrorOf([&] {
                  broken.Open("<Project>" + Settings() + "<VoiceCommands>" + Command(0) +
                              "<VoiceCommand><VoiceIndex>x</VoiceIndex></VoiceCommand>" + Command(2) +
                              "</VoiceCommands></Project>");
              }),
              "Project/VoiceCommands/VoiceCommand[2]/VoiceIndex: \"x\" is not a whole number");
    ASSERT_EQ(broken.commands.size(), 1u);
    EXPECT_EQ(broken.commands[0].GetName(), "c0");
    EXPECT_TRUE(broken.serializer.IsOpen());
}

TEST(ProjectSerializer, ValuesNoListOffersAreRefused)
{
    struct Case { std::string settings; const char *error; };
    const Case cases[] = {
        {Settings("7"), "Project/RecordingTimeout: 7 is not one of the allowed values (5, 10, 15)"},
        {Settings("5", "1499"), "Project/WordLength: 1499 is not one of the allowed values (1000, 1500, 2000)"},
        {Settings("5", "1000", "<NotifyMaster>SPI</NotifyMaster>"),
         "Project/NotifyMaster: \"SPI\" is not one of the allowed values (UART, USB)"},
        {Settings("5", "1000", ""), "Project/NotifyMaster: \"\" is not one of the allowed values (UART, USB)"},
        {Settings("5", "1000", "<NotifyMaster>UART</NotifyMaster>", "9601"),
         "Project/DataRate: 9601 is not one of the allowed values (4800, 9600, 14400, 19200, 28800, 38400, "
         "56000, 57600, 115200)"},
    };
    for (const Case &c : cases) {
        TEditor editor;
        EXPECT_EQ(ErrorOf([&] { editor.Open("<Project>" + c.settings + "<Threshold>33</Threshold></Project>"); }),
                  c.error);
    }
    // What was set before the refused value stays set; the refused list is left without a selection.
    TEditor editor;
    EXPECT_NE(ErrorOf([&] { editor.Open("<Project>" + Settings("7", "1500") + "</Project>"); }), "(no error)");
    EXPECT_EQ(editor.settings.GetWordLengthMs(), 1500);
    EXPECT_EQ(editor.settings.RecordingTimeoutIndex(), -1);
}

TEST(ProjectSerializer, AFailedLoadKeepsTheOpenProject)
{
    TEditor editor;
    editor.Open("<Project>" + Settings() + "<Notes>first</Notes></Project>", QStringLiteral("/p/first.vcp"));
    const pugi::xml_node before = editor.serializer.ProjectXML().Node();
    for (const std::string &bad : {std::string("<Project>"), std::string("<ProjectSettings/>")}) {
        EXPECT_THROW(editor.serializer.LoadFromData(bad.data(), bad.size(), QStringLiteral("/p/bad.vcp")), EProjectError);
        EXPECT_EQ(editor.serializer.ProjectXML().Node(), before);
        EXPECT_EQ(editor.serializer.GetProjectName(), "/p/first.vcp");
    }
    EXPECT_NE(ErrorOf([&] { editor.serializer.LoadFromFile(QStringLiteral("/nonexistent/x.vcp")); })
                  .find("cannot read the file"),
              std::string::npos);
    EXPECT_NE(editor.serializer.DocumentText().find("<Notes>first</Notes>"), std::string::npos);
    // A failed save leaves the file it would have replaced alone.
    EXPECT_NE(ErrorOf([&] { editor.serializer.SaveToFile(QStringLiteral("/nonexistent/x.vcp")); })
                  .find("cannot write the file"),
              std::string::npos);
}
