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

// Bundles the three objects a project is read into and written from. The serializer is built bound
// to `settings`, and members are constructed in declaration order, so `settings` must stay
// declared before `serializer`.
struct TEditor {
    TProjectSettings settings;
    TProjectState state;
    TVoiceCommandList commands;
    TProjectSerializer serializer{settings};

    // Opens a project as the editor does: it loads the bytes under a file name, then reads them
    // into the state and the command list. An EProjectError from either step reaches the caller,
    // which is how ErrorOf sees a refusal. The default name "/p/demo.vcp" makes the derived
    // project name "demo".
    void Open(const std::string &AText, const QString &AFileName = QStringLiteral("/p/demo.vcp"))
    {
        // The length is passed explicitly, so the text need not end where a C string would.
        serializer.LoadFromData(AText.data(), AText.size(), AFileName);
        serializer.ReadProject(&state, commands);
    }
};

// Returns the message of an EProjectError thrown by the action, or the marker "(no error)" when
// the action finishes. Other exception types, such as std::logic_error, are not caught here and
// pass through to the test.
std::string ErrorOf(const std::function<void()> &AAction)
{
    try {
        AAction();
    } catch (const EProjectError &e) {
        return e.what();
    }
    return "(no error)";
}

// Builds a settings block that passes every check by default: timeout 5, word length 1000, UART
// and rate 9600, with an acceptance threshold of 15. A test changes one argument to provoke one
// refusal. AIntf is the whole element, so "" leaves NotifyMaster out and "<NotifyMaster/>" gives
// an empty one.
std::string Settings(const std::string &ATimeout = "5", const std::string &AWordLength = "1000",
                     const std::string &AIntf = "<NotifyMaster>UART</NotifyMaster>", const std::string &ARate = "9600")
{
    return "<AcceptanceThreshold>15</AcceptanceThreshold><RecordingTimeout>" + ATimeout +
           "</RecordingTimeout><WordLength>" + AWordLength + "</WordLength>" + AIntf + "<DataRate>" + ARate +
           "</DataRate>";
}

// Builds a minimal command whose name and index follow AIndex. For example, Command(1) gives name
// "c1", index 1 and length 10. AExtra is placed just before the closing tag, to add descriptions
// or recordings.
std::string Command(int AIndex, const std::string &AExtra = {})
{
    return "<VoiceCommand><VoiceName>c" + std::to_string(AIndex) + "</VoiceName><VoiceIndex>" +
           std::to_string(AIndex) + "</VoiceIndex><VoiceLength>10</VoiceLength>" + AExtra + "</VoiceCommand>";
}

// Builds a command whose fields must survive escaping and binary encoding. It has a name with a
// non-ASCII letter, angle brackets and an ampersand, and a description mixing CRLF with a lone CR.
// It also has 300 index-dependent PCM bytes, a pattern with zero bytes, and an action for every
// pin.
TVoiceCommand MakeCommand(int AIndex)
{
    TVoiceCommand c;
    c.SetName(QStringLiteral("n\u00e4me <%1> & more").arg(AIndex));
    c.SetDescription(QStringLiteral("line one\r\nline two\rthree"));
    c.SetVIndex(AIndex);
    c.SetLength(1500 + AIndex);
    QByteArray pcm;
    // The sum passes 255 from i = 37 on, and the conversion to char keeps only the low byte, so
    // the data covers many byte values.
    for (int i = 0; i < 300; ++i)
        pcm.append(char(i * 7 + AIndex));
    c.SetPCMData(pcm);
    // The length 12 is given because the literal holds zero bytes that would otherwise end it
    // early.
    c.SetVoicePattern(QByteArray("\x01\x00\x00\x00\x01\x00\x00\x00\xAA\xBB\xCC\xDD", 12));
    for (int i = 0; i < cPinCount; ++i) {
        c.GetAction(i).fActCode = (i + AIndex) % 5;
        c.GetAction(i).fActTime = {uint32_t(100 + i), uint32_t(i * 8), uint32_t(AIndex)};
    }
    // This value is above the signed 32-bit maximum of 2147483647, so a round trip shows the field
    // keeps its full unsigned range.
    c.GetAction(3).fActTime.base = 3000000000u;
    return c;
}

// Each command is copied into its own owned element, so the list the test builds shares nothing
// with the commands passed in.
TVoiceCommandList List(const std::vector<TVoiceCommand> &ACommands)
{
    TVoiceCommandList list;
    for (const TVoiceCommand &c : ACommands)
        list.push_back(std::make_unique<TVoiceCommand>(c));
    return list;
}

// The commands themselves, so that two lists compare by what they hold.
std::vector<TVoiceCommand> Values(const TVoiceCommandList &AList)
{
    std::vector<TVoiceCommand> values;
    for (const auto &c : AList)
        values.push_back(*c);
    return values;
}

} // namespace

// Saves a fully set project to a real file in a temporary folder, opens it in a second editor, and
// compares every setting, every pin and every command.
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
    saved.commands = List({MakeCommand(0), MakeCommand(1), MakeCommand(2)});
    // WriteProject takes the file name from this identity, as the check after it shows. The
    // comparison uses cleaned paths because the folder is joined with a separator that the
    // temporary path may or may not end with.
    saved.state.SetIdentity(QStringLiteral("demo"), dir.path());
    saved.serializer.CreateNewProject();
    saved.serializer.WriteProject(&saved.state, saved.commands);
    const QString file = dir.filePath(QStringLiteral("demo.vcp"));
    EXPECT_EQ(QDir::cleanPath(saved.serializer.GetProjectName()), QDir::cleanPath(file));
    saved.serializer.SaveToFile(saved.serializer.GetProjectName());

    TEditor opened;
    opened.serializer.LoadFromFile(file);
    opened.serializer.ReadProject(&opened.state, opened.commands);
    // Unlike the save side, the path here is the one given to LoadFromFile, kept exactly.
    EXPECT_EQ(opened.serializer.GetProjectName(), file);
    EXPECT_EQ(opened.state.Name(), "demo");
    // An exact float comparison: the written text must read back as the very same value, not a
    // nearby one.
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
    EXPECT_EQ(Values(opened.commands), Values(saved.commands));

    // Saved again unchanged, the file is the same byte for byte.
    opened.serializer.WriteProject(nullptr, opened.commands);
    EXPECT_EQ(opened.serializer.DocumentText(), saved.serializer.DocumentText());
}

// CreateNewProject keeps a name set before it and empties the document to its root. Saving that
// root gives exactly "<Project/>", with no declaration and no line break.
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

// The form functions take any QObject and act only on a settings holder. Null and a plain QObject
// leave the document at its bare root. A separate holder's timeout of 10 reaches the document even
// though the editor's own holder keeps its defaults. The new-project functions ignore null and
// leave the name empty.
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

// Both folder spellings, with and without a trailing separator, must give exactly one separator
// before "demo.vcp".
TEST(ProjectSerializer, NameAndFolderToAndFromThePath)
{
    TEditor editor;
    for (const QString &folder : {QStringLiteral("/p"), QStringLiteral("/p/")}) {
        editor.state.SetIdentity(QStringLiteral("demo"), folder);
        editor.serializer.SerializeNewProjectFormData(&editor.state);
        EXPECT_EQ(editor.serializer.GetProjectName(), "/p/demo.vcp") << folder.toStdString();
    }
    TEditor opened;
    // Opening derives the name "other" and the folder "/q/" from the file name. The folder keeps
    // its trailing separator.
    opened.Open("<Project>" + Settings() + "</Project>", QStringLiteral("/q/other.vcp"));
    EXPECT_EQ(opened.state.Name(), "other");
    EXPECT_EQ(opened.state.Folder(), "/q/");

    // Closing keeps the path and leaves no binding to reach the released document.
    opened.serializer.CloseProject();
    EXPECT_EQ(opened.serializer.GetProjectName(), "/q/other.vcp");
    EXPECT_FALSE(opened.serializer.IsOpen());
    EXPECT_FALSE(opened.serializer.ProjectXML());
    // Once closed, the operations that need a document throw std::logic_error rather than
    // EProjectError, so ErrorOf would not catch them.
    EXPECT_THROW(opened.serializer.DeserializeSettings(), std::logic_error);
    // The folder does not exist, yet the error is logic_error and not a write failure: the closed
    // check comes before any file access.
    EXPECT_THROW(opened.serializer.SaveToFile(QStringLiteral("/nonexistent/x.vcp")), std::logic_error);
}

TEST(ProjectSerializer, ARefusedDocumentChangesNothing)
{
    // Everything is read before anything is set: the name, the settings and the list stay as
    // they were, whichever value refuses the document.
    struct Case { std::string document; bool settingsRefused; };
    // The first case lacks most settings, and the second has word length 2500, which is not an
    // allowed value. The third has valid settings and pins but a second command whose index is
    // "x". Only the first two are refused by the settings alone.
    const Case cases[] = {
        {"<Project><RecordingTimeout>5</RecordingTimeout></Project>", true},
        {"<Project>" + Settings("5", "2500") + "<Pins><Pin><PinAlias>x</PinAlias><PinState>1</PinState></Pin></Pins></Project>",
         true},
        {"<Project>" + Settings() + "<Pins><Pin><PinAlias>x</PinAlias><PinState>1</PinState></Pin></Pins><VoiceCommands>" +
             Command(0) + "<VoiceCommand><VoiceIndex>x</VoiceIndex></VoiceCommand></VoiceCommands></Project>",
         false},
    };
    for (const auto &[document, settingsRefused] : cases) {
        TEditor editor;
        editor.state.SetIdentity(QStringLiteral("kept"), QStringLiteral("/k/"));
        editor.settings.SetTTW(15);
        editor.settings.SetDataRate(4800);
        editor.commands = List({MakeCommand(7)});
        EXPECT_NE(ErrorOf([&] { editor.Open(document); }), "(no error)") << document;
        EXPECT_EQ(editor.state.Name(), "kept");
        EXPECT_EQ(editor.settings.GetTTW(), 15);
        EXPECT_EQ(editor.settings.GetDataRate(), 4800);
        // "IO1" is the default alias, so the alias "x" from the document was never applied.
        EXPECT_EQ(editor.settings.GetPinAlias(0), "IO1");
        ASSERT_EQ(editor.commands.size(), 1u);
        // MakeCommand is deterministic, so a fresh call gives the value the list started with.
        EXPECT_EQ(*editor.commands[0], MakeCommand(7));
        // The settings alone, too.
        if (settingsRefused) {
            // Loading succeeded and only reading refused, so the refused document is still the
            // open one and can be read again, with the same refusal.
            EXPECT_THROW(editor.serializer.DeserializeSettings(), EProjectError);
            EXPECT_EQ(editor.settings.GetTTW(), 15);
            EXPECT_EQ(editor.settings.GetPinAlias(0), "IO1");
        }
    }
    // The error path counts VoiceCommand siblings from 1: the bad index is in the second command,
    // hence "[2]". A text value is quoted in the message.
    TEditor broken;
    EXPECT_EQ(ErrorOf([&] {
                  broken.Open("<Project>" + Settings() + "<VoiceCommands>" + Command(0) +
                              "<VoiceCommand><VoiceIndex>x</VoiceIndex></VoiceCommand>" + Command(2) +
                              "</VoiceCommands></Project>");
              }),
              "Project/VoiceCommands/VoiceCommand[2]/VoiceIndex: \"x\" is not a whole number");
}

// Each refusal names the element and lists its allowed values. 1499 and 2500, just below and above
// listed values, show there is no rounding to the nearest item. A threshold of 33 is added so only
// the listed value can be at fault.
TEST(ProjectSerializer, ValuesNoListOffersAreRefused)
{
    struct Case { std::string settings; const char *error; };
    const Case cases[] = {
        {Settings("7"), "Project/RecordingTimeout: 7 is not one of the allowed values (5, 10, 15)"},
        {Settings("5", "1499"), "Project/WordLength: 1499 is not one of the allowed values (1000, 1500, 2000)"},
        {Settings("5", "2500"), "Project/WordLength: 2500 is not one of the allowed values (1000, 1500, 2000)"},
        {Settings("5", "1000", "<NotifyMaster>SPI</NotifyMaster>"),
         "Project/NotifyMaster: \"SPI\" is not one of the allowed values (UART, USB)"},
        {Settings("5", "1000", "<NotifyMaster>UART</NotifyMaster>", "1234"),
         "Project/DataRate: 1234 is not one of the allowed values (4800, 9600, 14400, 19200, 28800, 38400, "
         "56000, 57600, 115200)"},
    };
    for (const Case &c : cases) {
        TEditor editor;
        EXPECT_EQ(ErrorOf([&] { editor.Open("<Project>" + c.settings + "<Threshold>33</Threshold></Project>"); }),
                  c.error);
    }
}

// Optional values read as the editor settles them, so that what it saves it opens again.
TEST(ProjectSerializer, OptionalValuesReadAsTheEditorShowsThem)
{
    // `notify` and `threshold` are the document's elements, and `holderIntf` is the interface the
    // holder had before opening. The last two fields are the values expected after opening. A
    // missing or empty NotifyMaster keeps the holder's interface, while a named one replaces it. A
    // missing, empty, non-numeric or "Custom..." threshold reads as "50", and "Auto" and digits
    // stay as written.
    struct Case { const char *notify; QString holderIntf; const char *threshold; const char *intf; const char *noise; };
    const Case cases[] = {
        {"", QStringLiteral("USB"), "<Threshold>Auto</Threshold>", "USB", "Auto"},
        {"<NotifyMaster/>", QStringLiteral("USB"), "<Threshold>35</Threshold>", "USB", "35"},
        {"<NotifyMaster></NotifyMaster>", QStringLiteral("UART"), "", "UART", "50"},
        {"<NotifyMaster>USB</NotifyMaster>", QStringLiteral("UART"), "<Threshold>Custom...</Threshold>", "USB", "50"},
        {"<NotifyMaster>UART</NotifyMaster>", QStringLiteral("USB"), "<Threshold>abc</Threshold>", "UART", "50"},
        {"<NotifyMaster>UART</NotifyMaster>", QStringLiteral("USB"), "<Threshold/>", "UART", "50"},
        // The page shows what the board gets: below 0 is 0, beyond a whole number's range 50.
        {"<NotifyMaster>UART</NotifyMaster>", QStringLiteral("USB"), "<Threshold>-5</Threshold>", "UART", "0"},
        {"<NotifyMaster>UART</NotifyMaster>", QStringLiteral("USB"), "<Threshold>99999999999</Threshold>", "UART", "50"},
    };
    for (const Case &c : cases) {
        TEditor editor;
        editor.settings.SetCommIntf(c.holderIntf);
        editor.Open("<Project>" + Settings("5", "1000", c.notify) + c.threshold + "</Project>");
        EXPECT_EQ(editor.settings.GetCommIntfName(), c.intf) << c.notify;
        EXPECT_EQ(editor.settings.GetThresholdString(), c.noise) << c.threshold;
        // Saved and read by a new editor: the same values, nothing refused.
        editor.serializer.WriteProject(nullptr, editor.commands);
        TEditor again;
        // The second editor starts with the other interface. A match after opening therefore shows
        // that the saved document carried the interface itself.
        again.settings.SetCommIntf(c.holderIntf == QLatin1String("USB") ? QStringLiteral("UART") : QStringLiteral("USB"));
        ASSERT_EQ(ErrorOf([&] { again.Open(editor.serializer.DocumentText()); }), "(no error)");
        EXPECT_EQ(again.settings.GetCommIntfName(), c.intf);
        EXPECT_EQ(again.settings.GetThresholdString(), c.noise);
    }
    // A holder without an interface (none chosen) reads a missing one as the first.
    TEditor none;
    // Index -1 is a holder with no interface chosen. A document without NotifyMaster then gives
    // "UART".
    none.settings.SetInterfaceIndex(-1);
    none.Open("<Project>" + Settings("5", "1000", "") + "</Project>");
    EXPECT_EQ(none.settings.GetCommIntfName(), "UART");
}

// ReadData parses and checks a whole file into a TProjectFile without touching the serializer.
// TakeOver then installs the result: document, name, identity, settings and commands.
TEST(ProjectSerializer, AFileIsReadWholeBeforeItIsTakenOver)
{
    TEditor editor;
    editor.Open("<Project>" + Settings("10") + "<Notes>first</Notes></Project>", QStringLiteral("/p/first.vcp"));
    // A pugi node compares by the node it refers to, so an equal node later means the same
    // document is still open.
    const pugi::xml_node before = editor.serializer.ProjectXML().Node();
    const std::string next = "<Project>" + Settings("15", "1500", "<NotifyMaster>USB</NotifyMaster>") +
                             "<VoiceCommands>" + Command(0) + Command(1) + "</VoiceCommands></Project>";
    TProjectFile file = editor.serializer.ReadData(next.data(), next.size(), QStringLiteral("/q/next.vcp"));
    // Read, not yet taken: the open project, its settings and its name are untouched.
    EXPECT_EQ(editor.serializer.ProjectXML().Node(), before);
    EXPECT_EQ(editor.serializer.GetProjectName(), "/p/first.vcp");
    EXPECT_EQ(editor.settings.GetTTW(), 10);
    EXPECT_EQ(file.Commands.size(), 2u);
    EXPECT_EQ(file.Settings->GetTTW(), 15);

    TVoiceCommandList commands;
    // The file is moved in, and afterwards the serializer's document is the one read, as the
    // timeout of 15 read back from ProjectXML shows.
    editor.serializer.TakeOver(std::move(file), &editor.state, commands);
    EXPECT_EQ(editor.serializer.GetProjectName(), "/q/next.vcp");
    EXPECT_EQ(editor.state.Name(), "next");
    EXPECT_EQ(editor.settings.GetTTW(), 15);
    EXPECT_EQ(editor.settings.GetWordLengthMs(), 1500);
    EXPECT_EQ(editor.settings.GetCommIntfName(), "USB");
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1]->GetName(), "c1");
    EXPECT_EQ(editor.serializer.ProjectXML().GetRecordingTimeout(), 15);

    // A refused file gives nothing to take over.
    const std::string bad = "<Project>" + Settings("7") + "</Project>";
    // A refused read throws before anything exists to take over, and the open project's name
    // stays.
    EXPECT_THROW(editor.serializer.ReadData(bad.data(), bad.size(), QStringLiteral("/q/bad.vcp")), EProjectError);
    EXPECT_EQ(editor.serializer.GetProjectName(), "/q/next.vcp");
}

// Read from a file, recordings as the editor writes them go to their commands decoded straight
// from the load; long texts no command reads (a second recording, another program's element)
// stay in the document, and a save writes the foreign one back.
TEST(ProjectSerializer, LongTextsNoCommandTakesStayInTheDocument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Builds a hex text of ALength digits, with the step offset by one every 16 digits. For
    // example, with step 7, i = 17 picks ADigits[(119 + 1) % 16], which is ADigits[8].
    const auto hex = [](int ALength, int AStep, const char *ADigits) {
        std::string text;
        for (int i = 0; i < ALength; ++i)
            text += ADigits[(i * AStep + i / 16) % 16];
        return text;
    };
    const std::string pcm = hex(3000, 7, "0123456789ABCDEF"), pattern = hex(2048, 3, "0123456789ABCDEF"),
                      second = hex(1500, 5, "FEDCBA9876543210"), foreign = hex(2000, 11, "0123456789ABCDEF");
    // Texts read as text that happen to look like recordings: an alias, a description, a number
    // with a thousand leading zeros.
    const std::string alias = hex(1100, 13, "0123456789ABCDEF"), description = hex(1280, 1, "0123456789ABCDEF");
    // The word length has 1100 zeros before "1500" and still reads as 1500. Command 0 carries a
    // second PCMData after its first, and command 1 has no recording.
    const std::string text = "<Project>" + Settings("5", std::string(1100, '0') + "1500") +
                             "<Pins><Pin><PinAlias>" + alias + "</PinAlias><PinState>1</PinState></Pin></Pins>"
                             "<Foreign>" + foreign + "</Foreign><VoiceCommands>" +
                             Command(0, "<Description>" + description + "</Description><Template>" + pattern +
                                            "</Template><PCMData>" + pcm + "</PCMData><PCMData>" + second + "</PCMData>") +
                             Command(1) + "</VoiceCommands></Project>";
    const QString file = dir.filePath(QStringLiteral("long.vcp"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.data(), qint64(text.size()));
    }
    TEditor editor;
    TProjectFile read = editor.serializer.ReadFile(file);
    ASSERT_EQ(read.Commands.size(), 2u);
    EXPECT_EQ(read.Settings->GetWordLengthMs(), 1500);
    // The alias and the description look like hex recordings, yet they are read as plain text.
    EXPECT_EQ(read.Settings->GetPinAlias(0), QString::fromStdString(alias));
    EXPECT_EQ(read.Commands[0]->GetDescription(), QString::fromStdString(description));
    EXPECT_EQ(read.Commands[0]->GetPCMData(), QByteArray::fromHex(QByteArray::fromStdString(pcm)));
    EXPECT_EQ(read.Commands[0]->GetVoicePattern(), QByteArray::fromHex(QByteArray::fromStdString(pattern)));
    EXPECT_TRUE(read.Commands[1]->GetPCMData().isEmpty());
    const pugi::xml_node root = read.Root.Node();
    EXPECT_TRUE(root.child("Foreign").text().get() == foreign);
    const pugi::xml_node first = root.child("VoiceCommands").child("VoiceCommand");
    // The second PCMData is not taken by the command and stays in the document as the first one's
    // sibling.
    EXPECT_TRUE(first.child("PCMData").next_sibling("PCMData").text().get() == second);

    TVoiceCommandList commands;
    editor.serializer.TakeOver(std::move(read), &editor.state, commands);
    editor.serializer.WriteProject(nullptr, commands);
    const std::string saved = editor.serializer.DocumentText();
    // After TakeOver and a save, the foreign element is written back unchanged. The texts and both
    // recordings also appear in the saved document.
    EXPECT_NE(saved.find("<Foreign>" + foreign + "</Foreign>"), std::string::npos);
    EXPECT_NE(saved.find("<PinAlias>" + alias + "</PinAlias>"), std::string::npos);
    EXPECT_NE(saved.find("<Description>" + description + "</Description>"), std::string::npos);
    EXPECT_NE(saved.find(pcm), std::string::npos);
    EXPECT_NE(saved.find(pattern), std::string::npos);
}

TEST(ProjectSerializer, AFileOpenedWithTheExtensionInCapitalsIsSavedUnderItsName)
{
    TProjectState state;
    state.SetIdentityFromFileName(QStringLiteral("/p/Upper.VCP"));
    // The state's own file, differing only in the case of its extension, keeps its name as given.
    EXPECT_EQ(TProjectSerializer::FileNameFor(state, QStringLiteral("/p/Upper.VCP")), "/p/Upper.VCP");
    EXPECT_EQ(TProjectSerializer::FileNameFor(state, QStringLiteral("/p/Upper.Vcp")), "/p/Upper.Vcp");
    // Another file, or a name chosen anew, gets ".vcp".
    EXPECT_EQ(TProjectSerializer::FileNameFor(state, QStringLiteral("/p/upper.VCP")), "/p/Upper.vcp");
    EXPECT_EQ(TProjectSerializer::FileNameFor(state, QStringLiteral("/q/Upper.VCP")), "/p/Upper.vcp");
    EXPECT_EQ(TProjectSerializer::FileNameFor(state, QStringLiteral("/p/Upper.VCPX")), "/p/Upper.vcp");
    EXPECT_EQ(TProjectSerializer::FileNameFor(state, QString()), "/p/Upper.vcp");
}

// Acceptance thresholds of any size go through a document and the settings as the same
// number, written as plain decimals.
TEST(ProjectSerializer, AcceptanceThresholdsRoundTripAsDecimals)
{
    // The first five values must print exactly as shown. Very large and very small values are
    // checked only for a decimal form and an exact round trip.
    struct Case { float value; const char *shown; }; // shown: null where only the value matters
    const Case cases[] = {
        {15.0f, "15"}, {12.5f, "12.5"}, {100000.0f, "100000"}, {0.0001f, "0.0001"}, {1e-6f, "0.000001"},
        {1e20f, nullptr}, {3e38f, nullptr}, {1e-30f, nullptr},
    };
    for (const Case &c : cases) {
        TEditor saved;
        saved.settings.SetMaxDistance(c.value);
        if (c.shown) {
            EXPECT_EQ(saved.settings.AcceptanceThresholdText(), c.shown);
        }
        EXPECT_TRUE(TProjectSettings::IsDecimalNumber(saved.settings.AcceptanceThresholdText()))
            << saved.settings.AcceptanceThresholdText().toStdString();
        EXPECT_EQ(saved.settings.GetMaxDistance(), c.value);
        saved.serializer.CreateNewProject();
        saved.serializer.WriteProject(nullptr, saved.commands);
        const std::string text = saved.serializer.DocumentText();
        const size_t at = text.find("<AcceptanceThreshold>");
        const std::string written = text.substr(at, text.find("</AcceptanceThreshold>") - at);
        // The search starts at 21, the length of "<AcceptanceThreshold>", so the "e" in the tag
        // itself is skipped and only the value is scanned for an exponent.
        EXPECT_EQ(written.find_first_of("eE", 21), std::string::npos) << written;
        TEditor opened;
        opened.Open(text);
        // Even 1e-30 reads back as exactly the saved float, so the text keeps enough digits.
        EXPECT_EQ(opened.settings.GetMaxDistance(), c.value) << written;
        EXPECT_EQ(opened.settings.AcceptanceThresholdText(), saved.settings.AcceptanceThresholdText());
    }
}

TEST(ProjectSerializer, AFailedLoadKeepsTheOpenProject)
{
    TEditor editor;
    editor.Open("<Project>" + Settings() + "<Notes>first</Notes></Project>", QStringLiteral("/p/first.vcp"));
    const pugi::xml_node before = editor.serializer.ProjectXML().Node();
    // An unterminated root and a well-formed document with another root element are both refused.
    // In each case the open document and its name stay.
    for (const std::string &bad : {std::string("<Project>"), std::string("<ProjectSettings/>")}) {
        EXPECT_THROW(editor.serializer.LoadFromData(bad.data(), bad.size(), QStringLiteral("/p/bad.vcp")), EProjectError);
        EXPECT_EQ(editor.serializer.ProjectXML().Node(), before);
        EXPECT_EQ(editor.serializer.GetProjectName(), "/p/first.vcp");
    }
    // A missing file is reported as an EProjectError whose message contains "cannot read the
    // file". The old document still holds its Notes afterwards.
    EXPECT_NE(ErrorOf([&] { editor.serializer.LoadFromFile(QStringLiteral("/nonexistent/x.vcp")); })
                  .find("cannot read the file"),
              std::string::npos);
    EXPECT_NE(editor.serializer.DocumentText().find("<Notes>first</Notes>"), std::string::npos);
    // A failed save leaves the file it would have replaced alone.
    EXPECT_NE(ErrorOf([&] { editor.serializer.SaveToFile(QStringLiteral("/nonexistent/x.vcp")); })
                  .find("cannot write the file"),
              std::string::npos);
}
