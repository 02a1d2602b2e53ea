#include "model/unProject.h"

#include <QFile>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string ReadFixture(const char *AName)
{
    QFile file(QStringLiteral(VOCORA_MODEL_TEST_DATA "/") + QString::fromLatin1(AName));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("fixture missing: ") + AName);
    return file.readAll().toStdString();
}

void Parse(pugi::xml_document &ADoc, const std::string &AText)
{
    ParseProjectDocument(ADoc, AText.data(), AText.size());
}

// What the settings page and the project view hold while a project is open.
struct TEditorState {
    float threshold = 15.0f;
    int32_t timeout = 5;
    int32_t wordLength = 1000;
    QString noise = QStringLiteral("Auto");
    QString intf = QStringLiteral("UART");
    int32_t dataRate = 115200;
    QString alias[cPinCount];
    bool state[cPinCount] = {};
    std::vector<TVoiceCommand> commands;

    TEditorState()
    {
        for (int i = 0; i < cPinCount; ++i)
            alias[i] = PinName(i);
    }
};

// The editor's save, value by value in its order.
void SaveLikeTheEditor(const TXMLProject &ARoot, const TEditorState &AState, const QString &ASeparator)
{
    ARoot.SetProjectVersion(TXMLProject::cProjectVersion);
    ARoot.SetAcceptanceThreshold(AState.threshold, ASeparator);
    ARoot.SetRecordingTimeout(AState.timeout);
    ARoot.SetWordLength(AState.wordLength);
    ARoot.SetThreshold(AState.noise);
    ARoot.SetNotifyMaster(AState.intf);
    ARoot.SetDataRate(AState.dataRate);
    const auto pins = ARoot.GetPins();
    pins.Clear();
    for (int i = 0; i < cPinCount; ++i) {
        const auto pin = pins.Add();
        pin.SetPinIndex(i);
        pin.SetPinAlias(AState.alias[i]);
        pin.SetPinState(AState.state[i] ? 1 : 0);
    }
    const auto commands = ARoot.GetVoiceCommands();
    commands.Clear();
    for (const TVoiceCommand &command : AState.commands)
        WriteVoiceCommand(command, commands.Add());
}

// The editor's open, value by value in its order.
void OpenLikeTheEditor(const TXMLProject &ARoot, TEditorState &AState)
{
    AState.wordLength = ARoot.GetWordLength();
    AState.threshold = ARoot.GetAcceptanceThreshold();
    AState.timeout = ARoot.GetRecordingTimeout();
    AState.noise = ARoot.GetThreshold();
    AState.intf = ARoot.GetNotifyMaster();
    AState.dataRate = ARoot.GetDataRate();
    const auto pins = ARoot.GetPins().PinItems();
    for (size_t i = 0; i < pins.size(); ++i) {
        AState.alias[i] = pins[i].GetPinAlias();
        AState.state[i] = pins[i].GetPinState() != 0;
    }
    for (const auto &element : ARoot.GetVoiceCommands().Items()) {
        TVoiceCommand command;
        ReadVoiceCommand(element, command);
        AState.commands.push_back(std::move(command));
    }
}

std::string PinText(int AIndex, const std::string &AAlias, int AState)
{
    return "<Pin><PinIndex>" + std::to_string(AIndex) + "</PinIndex><PinAlias>" + AAlias +
           "</PinAlias><PinState>" + std::to_string(AState) + "</PinState></Pin>";
}

std::string ActionText(int APin, int ACode, const char *ABase, int ADuty, int ANBase)
{
    return "<Action><PinIndex>" + std::to_string(APin) + "</PinIndex><ActionIndex>" + std::to_string(ACode) +
           "</ActionIndex><ActionTime><Base>" + ABase + "</Base><Duty>" + std::to_string(ADuty) +
           "</Duty><nBase>" + std::to_string(ANBase) + "</nBase></ActionTime></Action>";
}

std::string DefaultPinsText()
{
    std::string text;
    for (int i = 0; i < cPinCount; ++i)
        text += PinText(i, "IO" + std::to_string(i + 1), 0);
    return text;
}

const std::string cDefaultDocument =
    "<Project><ProjectVersion>1.1.0</ProjectVersion><AcceptanceThreshold>15</AcceptanceThreshold>"
    "<RecordingTimeout>5</RecordingTimeout><WordLength>1000</WordLength><Threshold>Auto</Threshold>"
    "<NotifyMaster>UART</NotifyMaster><DataRate>115200</DataRate><Pins>" +
    DefaultPinsText() + "</Pins><VoiceCommands/></Project>";

std::string ErrorOf(const std::function<void()> &AAction)
{
    try {
        AAction();
    } catch (const EProjectError &e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(ProjectDocument, NewDocumentWithDefaultsIsOneExactLine)
{
    pugi::xml_document doc;
    SaveLikeTheEditor(BindProjectRoot(doc), TEditorState(), ".");
    EXPECT_EQ(ProjectDocumentText(doc), cDefaultDocument);
}

TEST(ProjectDocument, BindProjectRoot)
{
    pugi::xml_document empty;
    EXPECT_STREQ(BindProjectRoot(empty).Node().name(), "Project");
    EXPECT_EQ(ProjectDocumentText(empty), "<Project/>");

    pugi::xml_document settings;
    Parse(settings, ReadFixture("settings_root.xml"));
    EXPECT_EQ(ErrorOf([&] { BindProjectRoot(settings); }), "the root element is <ProjectSettings>, not <Project>");

    pugi::xml_document twoRoots;
    Parse(twoRoots, "<Project/><Project/>");
    EXPECT_EQ(ErrorOf([&] { BindProjectRoot(twoRoots); }), "the document has more than one root element");

    for (const char *bad : {"", "not xml", "<Project>", "<Project></Projec>", "<Project><A></Project>",
                            "<Project><Pins a='1' b='2' a='3'/></Project>",
                            "<?xml version='1.0'?><?xml version='1.0'?><Project/>",
                            "<!-- first --><?xml version='1.0'?><Project/>"}) {
        pugi::xml_document doc;
        EXPECT_NE(ErrorOf([&] { Parse(doc, bad); }).find("not well-formed"), std::string::npos) << bad;
        EXPECT_FALSE(doc.first_child()) << bad;
    }
}

TEST(ProjectDocument, ReadKeepsUnknownPartsInPlaceAndAppendsMissingOnes)
{
    pugi::xml_document doc;
    Parse(doc, ReadFixture("keeps_unknown.vcp"));
    const TXMLProject root = BindProjectRoot(doc);
    TEditorState state;
    OpenLikeTheEditor(root, state);

    EXPECT_EQ(state.wordLength, 1500);
    EXPECT_EQ(state.threshold, 12.5f); // written under a comma locale
    EXPECT_EQ(state.timeout, 10);
    EXPECT_EQ(state.dataRate, 9600);
    EXPECT_EQ(state.noise, "");
    EXPECT_EQ(state.alias[0], "Lamp & fan");
    EXPECT_TRUE(state.state[0]);
    EXPECT_EQ(state.alias[2], "IO3"); // not in the document: the page's value stays
    ASSERT_EQ(state.commands.size(), 1u);
    const TVoiceCommand &command = state.commands[0];
    EXPECT_EQ(command.GetName(), "light");
    EXPECT_EQ(command.GetPCMData().size(), 17);
    EXPECT_EQ(VoicePattern::FrameCount(command.GetVoicePattern()), 1);
    EXPECT_EQ(command.GetAction(0).fActCode, acPulse);
    EXPECT_EQ(command.GetAction(0).fActTime, (TVoiceActionTime{250, 20, 3}));

    SaveLikeTheEditor(root, state, ".");
    std::string pins = PinText(0, "Lamp &amp; fan", 1) + PinText(1, "IO2", 0);
    for (int i = 2; i < cPinCount; ++i)
        pins += PinText(i, "IO" + std::to_string(i + 1), 0);
    std::string actions = ActionText(0, 4, "250", 20, 3);
    for (int i = 1; i < cPinCount; ++i)
        actions += ActionText(i, 0, "100", 50, 0);
    EXPECT_EQ(ProjectDocumentText(doc),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
              "<!-- written by hand: elements out of order, unknown ones, no ProjectVersion -->"
              "<Project><Vendor lang=\"en\">acme</Vendor><DataRate>9600</DataRate><WordLength>1500</WordLength>"
              "<AcceptanceThreshold>12.5</AcceptanceThreshold><RecordingTimeout>10</RecordingTimeout>"
              "<?editor keep-me?><Pins><!-- only two pins -->" + pins + "</Pins>"
              "<VoiceCommands><VoiceCommand><VoiceName>light</VoiceName><VoiceLength>2</VoiceLength>"
              "<VoiceIndex>0</VoiceIndex><Description/><PCMData>0102030405060708090A0B0C0D0E0F1020</PCMData>"
              "<Template>0100000001000000AABBCCDD</Template><Actions>" + actions + "</Actions></VoiceCommand>"
              "</VoiceCommands><Notes>keep this</Notes>"
              // Missing from the file: appended in the order first read or written.
              "<Threshold/><NotifyMaster/><ProjectVersion>1.1.0</ProjectVersion></Project>");
}

TEST(ProjectDocument, MissingProjectVersionIsAppendedAtTheEnd)
{
    std::string text = cDefaultDocument;
    const std::string version = "<ProjectVersion>1.1.0</ProjectVersion>";
    text.erase(text.find(version), version.size());

    pugi::xml_document doc;
    Parse(doc, text);
    const TXMLProject root = BindProjectRoot(doc);
    TEditorState state;
    OpenLikeTheEditor(root, state);
    SaveLikeTheEditor(root, state, ".");

    std::string expected = cDefaultDocument;
    expected.erase(expected.find(version), version.size());
    expected.insert(expected.rfind("</Project>"), version);
    EXPECT_EQ(ProjectDocumentText(doc), expected);
}

TEST(ProjectDocument, PinsBeyondTheTwelfthAreNotRead)
{
    std::string pins;
    for (int i = 0; i < cPinCount; ++i)
        pins += PinText(i, "P" + std::to_string(i), 1);
    pugi::xml_document doc;
    Parse(doc, "<Project><WordLength>1000</WordLength><AcceptanceThreshold>15</AcceptanceThreshold>"
               "<RecordingTimeout>5</RecordingTimeout><DataRate>9600</DataRate><Pins>" +
                   pins + "<Pin><PinAlias>P12</PinAlias><PinState>broken</PinState></Pin></Pins></Project>");
    const TXMLProject root = BindProjectRoot(doc);
    EXPECT_EQ(root.GetPins().Count(), 13);
    EXPECT_EQ(root.GetPins().PinItems().size(), size_t(cPinCount));
    TEditorState state;
    OpenLikeTheEditor(root, state);
    EXPECT_EQ(state.alias[11], "P11");
    SaveLikeTheEditor(root, state, ".");
    EXPECT_EQ(root.GetPins().Count(), cPinCount);
}

TEST(ProjectDocument, RequiredValuesNameTheElementAndTheFault)
{
    struct Case { const char *document; std::function<void(const TXMLProject &)> read; const char *error; };
    const Case cases[] = {
        {"<Project/>", [](const TXMLProject &p) { p.GetWordLength(); },
         "Project/WordLength: the value is missing or empty"},
        {"<Project><DataRate>fast</DataRate></Project>", [](const TXMLProject &p) { p.GetDataRate(); },
         "Project/DataRate: \"fast\" is not a whole number"},
        {"<Project><DataRate>96<!-- split -->00<x>1</x></DataRate></Project>",
         [](const TXMLProject &p) { if (p.GetDataRate() != 9600) throw EProjectError("read wrong"); },
         "(no error)"},
        {"<Project><AcceptanceThreshold>1.5.0</AcceptanceThreshold></Project>",
         [](const TXMLProject &p) { p.GetAcceptanceThreshold(); },
         "Project/AcceptanceThreshold: \"1.5.0\" is not a number"},
        {"<Project><Pins><Pin><PinState>1</PinState></Pin><Pin><PinState>on</PinState></Pin></Pins></Project>",
         [](const TXMLProject &p) { p.GetPins().Item(1).GetPinState(); },
         "Project/Pins/Pin[2]/PinState: \"on\" is not a whole number"},
        {"<Project><VoiceCommands><VoiceCommand><VoiceIndex></VoiceIndex></VoiceCommand></VoiceCommands></Project>",
         [](const TXMLProject &p) { TVoiceCommand c; ReadVoiceCommand(p.GetVoiceCommands().Item(0), c); },
         "Project/VoiceCommands/VoiceCommand/VoiceIndex: the value is missing or empty"},
        {"<Project><VoiceCommands><VoiceCommand><VoiceIndex>0</VoiceIndex><VoiceLength>0</VoiceLength><Actions>"
         "<Action><PinIndex>0</PinIndex><ActionIndex>4</ActionIndex><ActionTime><Base>1</Base><Duty>2</Duty>"
         "</ActionTime></Action></Actions></VoiceCommand></VoiceCommands></Project>",
         [](const TXMLProject &p) { TVoiceCommand c; ReadVoiceCommand(p.GetVoiceCommands().Item(0), c); },
         "Project/VoiceCommands/VoiceCommand/Actions/Action/ActionTime/nBase: the value is missing or empty"},
        {"<Project><VoiceCommands><VoiceCommand><VoiceIndex>0</VoiceIndex><VoiceLength>0</VoiceLength><Actions>"
         "<Action/><Action><PinIndex>99999999999</PinIndex></Action></Actions></VoiceCommand></VoiceCommands>"
         "</Project>",
         [](const TXMLProject &p) {
             p.GetVoiceCommands().Item(0).GetActions().Item(1).GetPinIndex();
         },
         "Project/VoiceCommands/VoiceCommand/Actions/Action[2]/PinIndex: \"99999999999\" is out of range"},
    };
    for (const Case &c : cases) {
        pugi::xml_document doc;
        Parse(doc, c.document);
        const TXMLProject root = BindProjectRoot(doc);
        EXPECT_EQ(ErrorOf([&] { c.read(root); }), c.error);
    }
}

TEST(ProjectDocument, OptionalValuesReadEmptyAndReadingCreatesThem)
{
    pugi::xml_document doc;
    Parse(doc, "<Project><VoiceCommands><VoiceCommand><VoiceIndex>3</VoiceIndex><VoiceLength>1500</VoiceLength>"
               "</VoiceCommand></VoiceCommands></Project>");
    const TXMLProject root = BindProjectRoot(doc);
    EXPECT_EQ(root.GetProjectVersion(), "");
    EXPECT_EQ(root.GetThreshold(), "");
    EXPECT_EQ(root.GetNotifyMaster(), "");
    EXPECT_EQ(root.GetPins().Count(), 0);
    ASSERT_EQ(root.GetVoiceCommands().Count(), 1);
    TVoiceCommand command;
    ReadVoiceCommand(root.GetVoiceCommands().Item(0), command);
    EXPECT_EQ(command.GetVIndex(), 3);
    EXPECT_EQ(command.GetLength(), 1500);
    EXPECT_EQ(command.GetName(), "");
    EXPECT_TRUE(command.GetPCMData().isEmpty());
    EXPECT_EQ(command, [] { TVoiceCommand c; c.SetVIndex(3); c.SetLength(1500); return c; }());
    EXPECT_EQ(ProjectDocumentText(doc),
              "<Project><VoiceCommands><VoiceCommand><VoiceIndex>3</VoiceIndex><VoiceLength>1500</VoiceLength>"
              "<VoiceName/><Description/><PCMData/><Template/><Actions/></VoiceCommand></VoiceCommands>"
              "<ProjectVersion/><Threshold/><NotifyMaster/><Pins/></Project>");
}

TEST(ProjectDocument, ActionsAreMatchedByPosition)
{
    const std::string head = "<Project><VoiceCommands><VoiceCommand><VoiceIndex>0</VoiceIndex>"
                             "<VoiceLength>0</VoiceLength><Actions>";
    const std::string tail = "</Actions></VoiceCommand></VoiceCommands></Project>";
    auto read = [&](const std::string &AActions) {
        pugi::xml_document doc;
        Parse(doc, head + AActions + tail);
        TVoiceCommand command;
        ReadVoiceCommand(BindProjectRoot(doc).GetVoiceCommands().Item(0), command);
        return command;
    };

    // Three actions: the first takes pin code 5 from its PinIndex; 3 to 11 keep their defaults.
    const TVoiceCommand three = read(ActionText(5, 1, "10", 10, 1) + ActionText(1, 2, "20", 20, 2) +
                                     ActionText(2, 4, "-1294967296", 30, 3));
    EXPECT_EQ(three.GetAction(0).fGpioCode, 5);
    EXPECT_EQ(three.GetAction(0).fActCode, acOn);
    EXPECT_EQ(three.GetAction(2).fActTime, (TVoiceActionTime{3000000000u, 30, 3}));
    for (int i = 3; i < cPinCount; ++i)
        EXPECT_EQ(three.GetAction(i), TVoiceAction(i)) << i;

    // A thirteenth action has no pin to go to and is not read, broken or not.
    std::string thirteen;
    for (int i = 0; i < cPinCount; ++i)
        thirteen += ActionText(i, 3, "100", 50, 0);
    const TVoiceCommand full = read(thirteen + "<Action><PinIndex>broken</PinIndex></Action>");
    EXPECT_EQ(full.GetAction(11).fActCode, acToggle);
}

TEST(ProjectDocument, CommandRoundTrip)
{
    TVoiceCommand command;
    command.SetName(QStringLiteral("Licht <an> & \"aus\" \u00e9 \U0001F3A4"));
    command.SetDescription(QStringLiteral("two\nlines\tand a tab"));
    command.SetVIndex(7);
    command.SetLength(1999);
    QByteArray pcm;
    for (int i = 0; i < 1000; ++i)
        pcm.append(char(i * 37));
    command.SetPCMData(pcm);
    command.SetVoicePattern(QByteArray("\x02\x00\x00\x00\x01\x00\x00\x00\x10\x20\x30\x40\x50\x60\x70\x80", 16));
    command.GetAction(4).fActCode = acPulse;
    command.GetAction(4).fActTime = {3000000000u, 100, 4294967295u};
    command.GetAction(11).fGpioCode = 3;

    pugi::xml_document doc;
    const TXMLProject root = BindProjectRoot(doc);
    WriteVoiceCommand(command, root.GetVoiceCommands().Add());
    const std::string text = ProjectDocumentText(doc);
    EXPECT_NE(text.find("<Base>-1294967296</Base>"), std::string::npos);
    EXPECT_NE(text.find("<nBase>-1</nBase>"), std::string::npos);

    pugi::xml_document reread;
    Parse(reread, text);
    TVoiceCommand back;
    ReadVoiceCommand(BindProjectRoot(reread).GetVoiceCommands().Item(0), back);
    EXPECT_EQ(back, command);
}

TEST(ProjectDocument, CollectionsTouchOnlyTheirItems)
{
    pugi::xml_document doc;
    Parse(doc, "<Project><Pins><!--c--><Pin><PinIndex>0</PinIndex></Pin><Other/>"
               "<Pin><PinIndex>1</PinIndex></Pin></Pins></Project>");
    const TXMLProject_Pins pins = BindProjectRoot(doc).GetPins();
    EXPECT_EQ(pins.Count(), 2);
    EXPECT_EQ(pins.Item(1).GetPinIndex(), 1);
    EXPECT_THROW(pins.Item(2), std::out_of_range);
    EXPECT_THROW(pins.Item(-1), std::out_of_range);
    pins.Insert(1).SetPinIndex(7);
    pins.Insert(0).SetPinIndex(8);
    pins.Insert(pins.Count()).SetPinIndex(9);
    std::vector<int> order;
    for (const auto &pin : pins.Items())
        order.push_back(pin.GetPinIndex());
    EXPECT_EQ(order, (std::vector<int>{8, 0, 7, 1, 9}));
    EXPECT_EQ(ProjectDocumentText(doc),
              "<Project><Pins><!--c--><Pin><PinIndex>8</PinIndex></Pin><Pin><PinIndex>0</PinIndex></Pin><Other/>"
              "<Pin><PinIndex>7</PinIndex></Pin><Pin><PinIndex>1</PinIndex></Pin>"
              "<Pin><PinIndex>9</PinIndex></Pin></Pins></Project>");
    pins.Clear();
    EXPECT_EQ(pins.Count(), 0);
    EXPECT_EQ(ProjectDocumentText(doc), "<Project><Pins><!--c--><Other/></Pins></Project>");
}

TEST(ProjectDocument, StringsAreTheTextAsItIs)
{
    pugi::xml_document doc;
    Parse(doc, "<Project><Threshold>a<b/>c</Threshold><NotifyMaster><![CDATA[U<S>B]]></NotifyMaster>"
               "<Pins><Pin><PinAlias> </PinAlias></Pin></Pins></Project>");
    const TXMLProject root = BindProjectRoot(doc);
    EXPECT_EQ(root.GetThreshold(), "ac"); // the text around an unknown element
    EXPECT_EQ(root.GetNotifyMaster(), "U<S>B");
    EXPECT_EQ(root.GetPins().Item(0).GetPinAlias(), " "); // a lone space survives reading
    root.SetThreshold("Auto");
    root.SetNotifyMaster("");
    root.GetPins().Item(0).SetPinAlias("  ");
    EXPECT_EQ(ProjectDocumentText(doc), "<Project><Threshold>Auto</Threshold><NotifyMaster/>"
                                        "<Pins><Pin><PinAlias>  </PinAlias></Pin></Pins></Project>");
}

TEST(ProjectDocument, FloatFollowsTheLocaleWhenWrittenAndReadsUnderAny)
{
    if (const char *expected = std::getenv("VOCORA_EXPECT_DECIMAL_SEPARATOR")) {
        ASSERT_EQ(TValueCodec::LocaleDecimalSeparator(), QString::fromUtf8(expected));
    }

    pugi::xml_document doc;
    const TXMLProject root = BindProjectRoot(doc);
    root.SetAcceptanceThreshold(12.3f);
    EXPECT_EQ(ProjectDocumentText(doc), "<Project><AcceptanceThreshold>12" +
                                            TValueCodec::LocaleDecimalSeparator().toStdString() +
                                            "3000001907349</AcceptanceThreshold></Project>");
    EXPECT_EQ(root.GetAcceptanceThreshold(), 12.3f);
    for (const char *separator : {".", ","}) {
        root.SetAcceptanceThreshold(14.8f, separator);
        EXPECT_EQ(root.GetAcceptanceThreshold(), 14.8f) << separator;
    }
    EXPECT_NE(ErrorOf([&] { root.SetAcceptanceThreshold(std::numeric_limits<float>::quiet_NaN()); })
                  .find("Project/AcceptanceThreshold"),
              std::string::npos);
}

TEST(ProjectDocument, OtherEncodingsAreRead)
{
    const QString text = QStringLiteral("<Project><Threshold>Auto \u00e9</Threshold></Project>");
    QByteArray utf16("\xff\xfe", 2);
    utf16 += QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    pugi::xml_document doc;
    ParseProjectDocument(doc, utf16.constData(), size_t(utf16.size()));
    const TXMLProject root = BindProjectRoot(doc);
    EXPECT_EQ(root.GetThreshold(), QStringLiteral("Auto \u00e9"));
    EXPECT_EQ(ProjectDocumentText(doc), "<Project><Threshold>Auto \xc3\xa9</Threshold></Project>");
}

TEST(ProjectDocument, DeeplyNestedUnknownElementsAreRemovedWithoutRecursion)
{
    constexpr int cDepth = 1000000;
    std::string text = "<Project><VoiceCommands><VoiceCommand>";
    text.reserve(text.size() + size_t(cDepth) * 7 + 64);
    for (int i = 0; i < cDepth; ++i)
        text += "<x>";
    text += "y";
    for (int i = 0; i < cDepth; ++i)
        text += "</x>";
    text += "</VoiceCommand></VoiceCommands><Threshold><a><a><a>deep</a></a></a></Threshold></Project>";
    pugi::xml_document doc;
    Parse(doc, text);
    const TXMLProject root = BindProjectRoot(doc);
    root.GetVoiceCommands().Clear();
    root.SetThreshold("Auto");
    EXPECT_EQ(ProjectDocumentText(doc), "<Project><VoiceCommands/><Threshold>Auto</Threshold></Project>");
}
