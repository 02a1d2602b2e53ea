/*
 * Tests the project document layer end to end. Parsing turns bytes into a pugixml document,
 * refuses anything not well-formed with a stated reason, and leaves the document empty when it
 * does. BindProjectRoot gives typed getters and setters whose errors name the element path.
 * Collections match items by position. The serializer reads a document into settings, state and
 * commands and writes them back, keeping unknown parts where they stood. TEditor plays the editor:
 * Open loads then reads, Save writes then returns the text.
 */
#include "model/unProject.h"
#include "model/unProjectSerializer.h"

#include <QTemporaryDir>

#include <QFile>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Throws when the fixture cannot be opened, so the test stops with the file's name instead of
// going on with empty text.
std::string ReadFixture(const char *AName)
{
    QFile file(QStringLiteral(VOCORA_MODEL_TEST_DATA "/") + QString::fromLatin1(AName));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("fixture missing: ") + AName);
    return file.readAll().toStdString();
}

// Passes pointer and size rather than a C string, so texts with a zero byte, as in the U+0000
// case, reach the parser whole.
void Parse(pugi::xml_document &ADoc, const std::string &AText)
{
    ParseProjectDocument(ADoc, AText.data(), AText.size());
}

// What the editor holds while a project is open, and the serializer that moves it.
struct TEditor {
    TProjectSettings settings;
    TProjectState state;
    TVoiceCommandList commands;
    // Members are built in declaration order, so settings already exists when the serializer is
    // constructed with it. Moving this member above settings would hand it an unbuilt object.
    TProjectSerializer serializer{settings};

    // Loading must come before reading: ReadProject fills state and commands from the document
    // that LoadFromData just parsed.
    void Open(const std::string &AText, const QString &AFileName = QStringLiteral("/p/demo.vcp"))
    {
        serializer.LoadFromData(AText.data(), AText.size(), AFileName);
        serializer.ReadProject(&state, commands);
    }
    std::string Save()
    {
        // Writes the commands into the serializer's document with no state object, then returns
        // that document as text.
        serializer.WriteProject(nullptr, commands);
        return serializer.DocumentText();
    }
};

// Inserts the alias as given, with no escaping, so callers pass already escaped text such as "Lamp
// &amp; fan".
std::string PinText(int AIndex, const std::string &AAlias, int AState)
{
    return "<Pin><PinIndex>" + std::to_string(AIndex) + "</PinIndex><PinAlias>" + AAlias +
           "</PinAlias><PinState>" + std::to_string(AState) + "</PinState></Pin>";
}

// Base is taken as text so a test can write the signed form of a large unsigned value, such as
// -1294967296 for 3000000000.
std::string ActionText(int APin, int ACode, const char *ABase, int ADuty, int ANBase)
{
    return "<Action><PinIndex>" + std::to_string(APin) + "</PinIndex><ActionIndex>" + std::to_string(ACode) +
           "</ActionIndex><ActionTime><Base>" + ABase + "</Base><Duty>" + std::to_string(ADuty) +
           "</Duty><nBase>" + std::to_string(ANBase) + "</nBase></ActionTime></Action>";
}

// Builds one Pin per pin with 1-based aliases IO1, IO2 and so on, and state 0: the pins of a new
// project.
std::string DefaultPinsText()
{
    std::string text;
    for (int i = 0; i < cPinCount; ++i)
        text += PinText(i, "IO" + std::to_string(i + 1), 0);
    return text;
}

// The exact text of a new project with default values: no declaration and no white space between
// elements. The order here is the order a new project writes. Later tests also edit this text.
const std::string cDefaultDocument =
    "<Project><ProjectVersion>1.1.0</ProjectVersion><AcceptanceThreshold>15</AcceptanceThreshold>"
    "<RecordingTimeout>5</RecordingTimeout><WordLength>1000</WordLength><Threshold>Auto</Threshold>"
    "<NotifyMaster>UART</NotifyMaster><DataRate>115200</DataRate><Pins>" +
    DefaultPinsText() + "</Pins><VoiceCommands/></Project>";

// Catches only EProjectError and returns its message. Any other exception escapes and fails the
// test, and no exception at all gives "(no error)".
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
    // The saved text must match byte for byte, so any change in default values or element order
    // shows up here.
    TEditor editor;
    editor.serializer.CreateNewProject();
    EXPECT_EQ(editor.Save(), cDefaultDocument);
}

TEST(ProjectDocument, BindProjectRoot)
{
    // Binding an empty document creates the Project root, which then serializes alone as a
    // self-closing element.
    pugi::xml_document empty;
    EXPECT_STREQ(BindProjectRoot(empty).Node().name(), "Project");
    EXPECT_EQ(ProjectDocumentText(empty), "<Project/>");

    pugi::xml_document settings;
    Parse(settings, ReadFixture("settings_root.xml"));
    EXPECT_EQ(ErrorOf([&] { BindProjectRoot(settings); }), "the root element is <ProjectSettings>, not <Project>");

    pugi::xml_document twoRoots;
    // Parsing lets two root elements through; it is the bind that refuses them.
    Parse(twoRoots, "<Project/><Project/>");
    EXPECT_EQ(ErrorOf([&] { BindProjectRoot(twoRoots); }), "the document has more than one root element");

    // Each with the reason it is refused; a save would otherwise write back something
    // that is not XML, or lose part of what the file held.
    struct Bad { std::string text; const char *reason; };
    // Each text must fail with "not well-formed" and the given reason somewhere in the message.
    // The checks cover encoding, the declaration's grammar, entities, characters XML forbids, and
    // text or markup outside the root.
    const Bad bads[] = {
        {"", "No document element found"},
        {"not xml", "text stands outside the root element"},
        {"<Project>", "Start-end tags mismatch"},
        {"<Project></Projec>", "Start-end tags mismatch"},
        {"<Project><A></Project>", "Start-end tags mismatch"},
        {"<Project><Pins a='1' b='2' a='3'/></Project>", "has the attribute a twice"},
        {"<?xml version='1.0'?><?xml version='1.0'?><Project/>", "declaration stands after the start"},
        {"<!-- first --><?xml version='1.0'?><Project/>", "declaration stands after the start"},
        {"<Project/>trailing", "text stands outside the root element"},
        {"<Project><Threshold>&undefined;</Threshold></Project>", "the entity &undefined; is not defined"},
        {"<Project a='&nope;'/>", "the entity &nope; is not defined"},
        {"<Project>a & b</Project>", "starts no entity or character reference"},
        {"<!DOCTYPE Project [<!ENTITY e \"x\">]><Project>&e;</Project>", "the DOCTYPE declares entities"},
        {"<!DOCTYPE Project><!DOCTYPE Project><Project/>", "a second DOCTYPE"},
        {"<Project a='<'/>", "holds \"<\""},
        {"<Project>&#1;</Project>", "&#1; names a character XML does not allow"},
        {"<Project>&#0;</Project>", "&#0; names a character XML does not allow"},
        {"<Project>&#xD800;</Project>", "&#xD800; names a character XML does not allow"},
        {"<Project>&#xZZ;</Project>", "&#xZZ; is not a number"},
        {std::string("<Project>\x01</Project>"), "the character U+0001 at byte 9"},
        {std::string("<Project>\0</Project>", 20), "the character U+0000"},
        {"<Project>\xef\xbf\xbf</Project>", "U+FFFF"},
        {"<Project>caf\xe9</Project>", "not valid UTF-8"},
        {"<Project>a]]>b</Project>", "\"]]>\" stands in text"},
        {"<Project><!-- a -- b --></Project>", "holds \"--\""},
        {" <?xml version='1.0'?><Project/>", "white space stands before the XML declaration"},
        {"<![CDATA[x]]><Project/>", "CDATA section stands outside the root element"},
        {"<?xml version='1.0' encoding='EBCDIC-nonesuch'?><Project/>",
         "names the encoding \"EBCDIC-nonesuch\", which cannot be read"},
        {"\xef\xbb\xbf<?xml version='1.0' encoding='ISO-8859-1'?><Project/>", "but the bytes start as UTF-8"},
        {"<?xml version='1.0' encoding='UTF-16'?><Project/>", "but the bytes are not UTF-16"},
        {std::string("\xff\xfe<\0P\0/\0>\0\x00\xd8", 12), "not valid UTF-16"},
        // The declaration is read as XML defines it; a lookalike attribute never picks the decoding.
        {"<?xml verencoding=\"windows-1252\"?><Project/>", "holds \"verencoding\", which is none of"},
        {"<?xml version='1.0' xencoding='windows-1252'?><Project/>", "holds \"xencoding\""},
        {"<?xml version='1.0' Encoding='windows-1252'?><Project/>", "holds \"Encoding\""},
        {"<?xml encoding='UTF-8'?><Project/>", "does not give its version first"},
        {"<?xml?><Project/>", "does not give its version first"},
        {"<?xml version='1.0' standalone='no' encoding='UTF-8'?><Project/>", "gives encoding out of order or twice"},
        {"<?xml version='1.0' version='1.0'?><Project/>", "gives version out of order or twice"},
        {"<?xml version='1.0'encoding='UTF-8'?><Project/>", "malformed at byte 19: white space must separate"},
        {"<?xml version '1.0'?><Project/>", "\"=\" must follow an attribute's name"},
        {"<?xml version=1.0?><Project/>", "must stand in quotes"},
        {"<?xml version='1.0?><Project/>", "value is not closed"},
        {"<?xml version='1.0' <Project/>", "not closed by \"?>\""},
        {"<?xml version='2.0'?><Project/>", "version \"2.0\" is not 1.x"},
        {"<?xml version='1.'?><Project/>", "is not 1.x"},
        {"<?xml version='1.0' encoding='8859-1'?><Project/>", "encoding \"8859-1\" is not an encoding name"},
        {"<?xml version='1.0' encoding=''?><Project/>", "is not an encoding name"},
        {"<?xml version='1.0' standalone='maybe'?><Project/>", "neither yes nor no"},
        {"<?XML version='1.0'?><Project/>", "must be written \"<?xml\" in lower case"},
    };
    for (const Bad &bad : bads) {
        pugi::xml_document doc;
        const std::string error = ErrorOf([&] { Parse(doc, bad.text); });
        EXPECT_NE(error.find("not well-formed"), std::string::npos) << bad.text << ": " << error;
        EXPECT_NE(error.find(bad.reason), std::string::npos) << bad.text << ": " << error;
        // A refused parse leaves no nodes behind, so a caller can never go on with half of a file.
        EXPECT_FALSE(doc.first_child()) << bad.text;
    }
    // Near misses that are XML and are kept.
    for (const char *good : {"<Project a='&amp;&#x41;&#65;]]>'/>", "<!DOCTYPE Project><Project/>",
                             "<Project><![CDATA[a]]b&c<d]]><!-- a - b --></Project>", "\n<Project/>\n",
                             "<?xml version='1.0'?>\n<Project>&#x10FFFF;&#9;</Project>",
                             "<?xml version = \"1.1\"\tencoding= 'utf-8'\nstandalone ='yes' ?><Project/>",
                             "<?xml version='1.0' standalone='no'?><Project/>", "<?xml-stylesheet href='a'?><Project/>"}) {
        pugi::xml_document doc;
        // Each near miss parses without error. These include "]]>" in an attribute (it is only
        // refused in text), a single hyphen in a comment, &#x10FFFF; as the highest allowed
        // character, spaces around "=", version 1.1, and a processing instruction whose name only
        // starts with xml.
        EXPECT_EQ(ErrorOf([&] { Parse(doc, good); }), "(no error)") << good;
    }
}

TEST(ProjectDocument, ReadKeepsUnknownPartsInPlaceAndAppendsMissingOnes)
{
    TEditor editor;
    // Set before Open: the fixture has no third pin, so this alias must come through the read
    // unchanged.
    editor.settings.SetPinAlias(2, QStringLiteral("kept"));
    editor.Open(ReadFixture("keeps_unknown.vcp"));

    EXPECT_EQ(editor.settings.GetWordLengthMs(), 1500);
    EXPECT_EQ(editor.settings.GetMaxDistance(), 12.5f); // written under a comma locale
    EXPECT_EQ(editor.settings.GetTTW(), 10);
    EXPECT_EQ(editor.settings.GetDataRate(), 9600);
    EXPECT_EQ(editor.settings.GetCommIntfName(), "USB");
    EXPECT_EQ(editor.settings.GetThresholdString(), "50"); // missing: read as the page shows it
    EXPECT_EQ(editor.settings.GetPinAlias(0), "Lamp & fan");
    EXPECT_TRUE(editor.settings.GetPinOn(0));
    EXPECT_EQ(editor.settings.GetPinAlias(2), "kept"); // not in the document: the holder's value stays
    ASSERT_EQ(editor.commands.size(), 1u);
    const TVoiceCommand &command = *editor.commands[0];
    EXPECT_EQ(command.GetName(), "light");
    EXPECT_EQ(command.GetPCMData().size(), 17);
    EXPECT_EQ(VoicePattern::FrameCount(command.GetVoicePattern()), 1);
    EXPECT_EQ(command.GetAction(0).fActCode, acPulse);
    EXPECT_EQ(command.GetAction(0).fActTime, (TVoiceActionTime{250, 20, 3}));

    // The expected pins: pin 0 from the file, pin 2 still "kept", and every later pin with the
    // default alias and state 0.
    std::string pins = PinText(0, "Lamp &amp; fan", 1) + PinText(1, "IO2", 0) + PinText(2, "kept", 0);
    for (int i = 3; i < cPinCount; ++i)
        pins += PinText(i, "IO" + std::to_string(i + 1), 0);
    // Only the first action comes from the file (code 4, Base 250, Duty 20, nBase 3). The rest are
    // written with the default values shown here.
    std::string actions = ActionText(0, 4, "250", 20, 3);
    for (int i = 1; i < cPinCount; ++i)
        actions += ActionText(i, 0, "100", 50, 0);
    // The save keeps the file's declaration, comment, unknown Vendor element, processing
    // instruction and Notes where they stood, and keeps the file's element order.
    // AcceptanceThreshold is written with this locale's separator. Threshold and ProjectVersion,
    // missing from the file, are appended at the end.
    EXPECT_EQ(editor.Save(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
              "<!-- written by hand: elements out of order, unknown ones, no ProjectVersion -->"
              "<Project><Vendor lang=\"en\">acme</Vendor><DataRate>9600</DataRate><NotifyMaster>USB</NotifyMaster>"
              "<WordLength>1500</WordLength><AcceptanceThreshold>12" +
                  TValueCodec::LocaleDecimalSeparator().toStdString() +
                  "5</AcceptanceThreshold><RecordingTimeout>10</RecordingTimeout>"
              "<?editor keep-me?><Pins><!-- only two pins -->" + pins + "</Pins>"
              "<VoiceCommands><VoiceCommand><VoiceName>light</VoiceName><VoiceLength>2</VoiceLength>"
              "<VoiceIndex>0</VoiceIndex><Description/><PCMData>0102030405060708090A0B0C0D0E0F1020</PCMData>"
              "<Template>0100000001000000AABBCCDD</Template><Actions>" + actions + "</Actions></VoiceCommand>"
              "</VoiceCommands><Notes>keep this</Notes>"
              // Missing from the file: appended in the order first read or written.
              "<Threshold>50</Threshold><ProjectVersion>1.1.0</ProjectVersion></Project>");
}

TEST(ProjectDocument, MissingProjectVersionIsAppendedAtTheEnd)
{
    std::string text = cDefaultDocument;
    const std::string version = "<ProjectVersion>1.1.0</ProjectVersion>";
    // Removes ProjectVersion from the default text. The expectation then puts it back just before
    // the closing root tag, where a save appends what was missing.
    text.erase(text.find(version), version.size());

    TEditor editor;
    editor.Open(text);
    std::string expected = cDefaultDocument;
    expected.erase(expected.find(version), version.size());
    expected.insert(expected.rfind("</Project>"), version);
    EXPECT_EQ(editor.Save(), expected);
}

TEST(ProjectDocument, PinsAreMatchedByPositionAndOnlyTwelveAreRead)
{
    const std::string head = "<Project><WordLength>1000</WordLength><AcceptanceThreshold>15</AcceptanceThreshold>"
                             "<RecordingTimeout>5</RecordingTimeout><NotifyMaster>UART</NotifyMaster>"
                             "<DataRate>9600</DataRate><Pins>";
    // Three pins (the first says PinIndex 7, which is not read): pins 0 to 2 take them,
    // the other nine keep what the holder had.
    TEditor three;
    // Every alias is marked before Open and pin 5 is set on, so it shows which pins the three Pin
    // elements replace and which keep the holder's values.
    for (int i = 0; i < cPinCount; ++i)
        three.settings.SetPinAlias(i, QStringLiteral("before%1").arg(i));
    three.settings.SetPinOn(5, true);
    three.Open(head + PinText(7, "a", 1) + PinText(1, "b", 0) + PinText(2, "c", 3) + "</Pins></Project>");
    EXPECT_EQ(three.settings.GetPinAlias(0), "a");
    EXPECT_EQ(three.settings.GetPinAlias(2), "c");
    EXPECT_EQ(three.settings.GetPinAlias(3), "before3");
    // Pin 0 has state 1 and pin 2 has state 3; both count as on. Pin 1 with state 0 is off, and
    // pin 5 keeps the holder's value. That gives bits 0, 2 and 5, which is 37.
    EXPECT_EQ(three.settings.GetPinsState(), (1u << 0) | (1u << 2) | (1u << 5));

    // A thirteenth Pin has no pin to go to: not read, broken or not, and gone after a save.
    std::string pins;
    for (int i = 0; i < cPinCount; ++i)
        pins += PinText(i, "P" + std::to_string(i), 1);
    TEditor thirteen;
    thirteen.Open(head + pins + "<Pin><PinAlias>P12</PinAlias><PinState>broken</PinState></Pin></Pins></Project>");
    // Before saving, the document still holds all thirteen Pin elements, including the broken one
    // that was never read.
    EXPECT_EQ(thirteen.serializer.ProjectXML().GetPins().Count(), 13);
    EXPECT_EQ(thirteen.settings.GetPinAlias(11), "P11");
    thirteen.Save();
    // The save leaves exactly one Pin per pin.
    EXPECT_EQ(thirteen.serializer.ProjectXML().GetPins().Count(), cPinCount);
}

TEST(ProjectDocument, RequiredValuesNameTheElementAndTheFault)
{
    struct Case { const char *document; std::function<void(const TXMLProject &)> read; const char *error; };
    // An error path gives a 1-based position only where siblings share a name, as Pin[2] and
    // Action[2] show, against the single VoiceCommand with none. A whole number joins the text
    // pieces around a comment and skips a child element's text, so "96", a comment, "00" and
    // <x>1</x> read as 9600.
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
             // Only the second Action is read. The empty first one is never touched, so the error
             // names Action[2].
             p.GetVoiceCommands().Item(0).GetActions().Item(1).GetPinIndex();
         },
         "Project/VoiceCommands/VoiceCommand/Actions/Action[2]/PinIndex: \"99999999999\" is out of range"},
    };
    for (const Case &c : cases) {
        pugi::xml_document doc;
        Parse(doc, c.document);
        // Binds a fresh document for each case, so one case's reads cannot create elements another
        // case sees.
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
    // Optional strings missing from the document read as empty instead of throwing, unlike the
    // required values above.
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
    // Apart from the index and length, the command read equals a freshly built command.
    EXPECT_EQ(command, [] { TVoiceCommand c; c.SetVIndex(3); c.SetLength(1500); return c; }());
    // The reads above created empty elements: the command's children after VoiceLength, and the
    // root's children at the end, in the order they were asked for.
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
    // An action takes its pin code from PinIndex, here 5, unlike Pin elements, whose PinIndex is
    // not read. ActionIndex 1 reads as acOn.
    EXPECT_EQ(three.GetAction(0).fGpioCode, 5);
    EXPECT_EQ(three.GetAction(0).fActCode, acOn);
    // Base "-1294967296" reads as an unsigned 32-bit value: -1294967296 + 2^32 = 3000000000.
    EXPECT_EQ(three.GetAction(2).fActTime, (TVoiceActionTime{3000000000u, 30, 3}));
    for (int i = 3; i < cPinCount; ++i)
        EXPECT_EQ(three.GetAction(i), TVoiceAction(i)) << i;

    // A thirteenth action has no pin to go to and is not read, broken or not.
    std::string thirteen;
    for (int i = 0; i < cPinCount; ++i)
        thirteen += ActionText(i, 3, "100", 50, 0);
    const TVoiceCommand full = read(thirteen + "<Action><PinIndex>broken</PinIndex></Action>");
    // The twelve valid actions take code 3 (acToggle). The thirteenth, with a broken PinIndex, has
    // no slot and never causes an error.
    EXPECT_EQ(full.GetAction(11).fActCode, acToggle);
}

TEST(ProjectDocument, CommandRoundTrip)
{
    TVoiceCommand command;
    // The name mixes markup characters, quotes, an accented letter and a character outside the
    // 16-bit range, all of which must survive escaping and decoding.
    command.SetName(QStringLiteral("Licht <an> & \"aus\" \u00e9 \U0001F3A4"));
    command.SetDescription(QStringLiteral("two\nlines\tand a tab"));
    command.SetVIndex(7);
    command.SetLength(1999);
    QByteArray pcm;
    // Because 37 and 256 share no factor, the first 256 bytes of this pattern cover every byte
    // value once.
    for (int i = 0; i < 1000; ++i)
        pcm.append(char(i * 37));
    command.SetPCMData(pcm);
    command.SetVoicePattern(QByteArray("\x02\x00\x00\x00\x01\x00\x00\x00\x10\x20\x30\x40\x50\x60\x70\x80", 16));
    command.GetAction(4).fActCode = acPulse;
    // Both values exceed the int32 range. The checks below show they are written in signed form:
    // 3000000000 as -1294967296 and 4294967295 as -1.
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
    const auto element = BindProjectRoot(reread).GetVoiceCommands().Item(0);
    ReadVoiceCommand(element, back);
    EXPECT_EQ(back, command);
    // Read, the recording and the pattern live in the command alone; the document gets them
    // back when the command is written again, as every save does.
    EXPECT_FALSE(element.Node().child("PCMData").first_child());
    EXPECT_FALSE(element.Node().child("Template").first_child());
    EXPECT_EQ(element.GetVoiceName(), command.GetName());
    // Writes the command as a new, last VoiceCommand and removes the old one. Since it was the
    // only one, the text must equal the first write.
    WriteVoiceCommand(back, BindProjectRoot(reread).GetVoiceCommands().Add());
    RemoveElementTree(element.Node());
    EXPECT_EQ(ProjectDocumentText(reread), text);
}

TEST(ProjectDocument, CollectionsTouchOnlyTheirItems)
{
    pugi::xml_document doc;
    Parse(doc, "<Project><Pins><!--c--><Pin><PinIndex>0</PinIndex></Pin><Other/>"
               "<Pin><PinIndex>1</PinIndex></Pin></Pins></Project>");
    const TXMLProject_Pins pins = BindProjectRoot(doc).GetPins();
    // Count and Item see only Pin elements; the comment and Other are skipped, and an index
    // outside 0 to Count()-1 throws out_of_range.
    EXPECT_EQ(pins.Count(), 2);
    EXPECT_EQ(pins.Item(1).GetPinIndex(), 1);
    EXPECT_THROW(pins.Item(2), std::out_of_range);
    EXPECT_THROW(pins.Item(-1), std::out_of_range);
    // Insert(i) puts the new Pin right before the i-th existing Pin, so 7 lands after Other.
    // Insert(0) puts 8 after the comment, and Insert(Count()) puts 9 after the last Pin, giving 8,
    // 0, 7, 1, 9.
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
    // Clear removes only the Pin elements; the comment and Other stay inside Pins.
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
    // The text is read without the child element. CDATA reads as its plain content, and white
    // space is not trimmed.
    EXPECT_EQ(root.GetThreshold(), "ac"); // the text around an unknown element
    EXPECT_EQ(root.GetNotifyMaster(), "U<S>B");
    EXPECT_EQ(root.GetPins().Item(0).GetPinAlias(), " "); // a lone space survives reading
    // Setting replaces all of the element's content, including the unknown child b. An empty value
    // is written as a self-closing element.
    root.SetThreshold("Auto");
    root.SetNotifyMaster("");
    root.GetPins().Item(0).SetPinAlias("  ");
    EXPECT_EQ(ProjectDocumentText(doc), "<Project><Threshold>Auto</Threshold><NotifyMaster/>"
                                        "<Pins><Pin><PinAlias>  </PinAlias></Pin></Pins></Project>");
}

TEST(ProjectDocument, FloatFollowsTheLocaleWhenWrittenAndReadsUnderAny)
{
    // When the variable is set, the run first confirms that the locale gives the expected
    // separator, so the checks below really use it.
    if (const char *expected = std::getenv("VOCORA_EXPECT_DECIMAL_SEPARATOR")) {
        ASSERT_EQ(TValueCodec::LocaleDecimalSeparator(), QString::fromUtf8(expected));
    }

    pugi::xml_document doc;
    const TXMLProject root = BindProjectRoot(doc);
    root.SetAcceptanceThreshold(12.3f);
    // The value is written from the float's exact value to 15 significant digits, so 12.3f appears
    // as 12.3000001907349. Reading it back still gives 12.3f.
    EXPECT_EQ(ProjectDocumentText(doc), "<Project><AcceptanceThreshold>12" +
                                            TValueCodec::LocaleDecimalSeparator().toStdString() +
                                            "3000001907349</AcceptanceThreshold></Project>");
    EXPECT_EQ(root.GetAcceptanceThreshold(), 12.3f);
    for (const char *separator : {".", ","}) {
        // An explicit separator writes either form, and reading accepts both regardless of the
        // locale.
        root.SetAcceptanceThreshold(14.8f, separator);
        EXPECT_EQ(root.GetAcceptanceThreshold(), 14.8f) << separator;
    }
    // A NaN is refused on writing, with an error naming the element path.
    EXPECT_NE(ErrorOf([&] { root.SetAcceptanceThreshold(std::numeric_limits<float>::quiet_NaN()); })
                  .find("Project/AcceptanceThreshold"),
              std::string::npos);
}

TEST(ProjectDocument, DeclaredEncodingsAreReadAndSavedAsUtf8)
{
    const QString threshold = QStringLiteral("Caf\u00e9 \u20ac");
    // Builds UTF-16 text as a byte order mark followed by each code unit in the chosen byte order.
    // Every character here fits one unit.
    auto utf16 = [&](bool ABigEndian, const char *ADeclared) {
        const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?><Project><Threshold>%2</Threshold></Project>")
                                 .arg(QLatin1String(ADeclared), threshold);
        QByteArray bytes(ABigEndian ? "\xfe\xff" : "\xff\xfe", 2);
        for (const QChar c : text) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xff);
            bytes += ABigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
        }
        return bytes.toStdString();
    };
    struct Case { const char *name; std::string bytes; };
    const Case cases[] = {
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Project><Threshold>Caf\xe9 \xe2\x82\xac</Threshold></Project>"},
        {"windows-1252", "<?xml version='1.0' encoding='windows-1252'?><Project><Threshold>Caf\xe9 \x80</Threshold></Project>"},
        {"ISO-8859-15", "<?xml version=\"1.0\" encoding=\"iso-8859-15\"?><Project><Threshold>Caf\xe9 \xa4</Threshold></Project>"},
        {"UTF-16LE", utf16(false, "UTF-16")},
        {"UTF-16BE", utf16(true, "UTF-16")},
        {"UTF-8 BOM", "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"utf-8\"?><Project><Threshold>Caf\xc3\xa9 \xe2\x82\xac</Threshold></Project>"},
    };
    for (const Case &c : cases) {
        pugi::xml_document doc;
        ASSERT_NO_THROW(Parse(doc, c.bytes)) << c.name;
        const QString read = BindProjectRoot(doc).GetThreshold();
        // Under ISO-8859-1 the euro sign's three UTF-8 bytes decode as three separate characters.
        if (std::string(c.name) == "ISO-8859-1") // no euro sign in Latin-1: its three bytes read as three characters
            EXPECT_EQ(read, QStringLiteral("Caf\u00e9 \u00e2\u0082\u00ac")) << c.name;
        else
            EXPECT_EQ(read, threshold) << c.name;
        const std::string saved = ProjectDocumentText(doc);
        // Every save declares UTF-8, whatever the source declared, and reopening gives the same
        // text.
        EXPECT_NE(saved.find("encoding=\"UTF-8\""), std::string::npos) << c.name;
        // What was saved opens again as the same text.
        pugi::xml_document again;
        Parse(again, saved);
        EXPECT_EQ(BindProjectRoot(again).GetThreshold(), read) << c.name;
    }

    // A declaration built in memory that names another encoding is written as UTF-8.
    pugi::xml_document built;
    // The declaration built in memory names ISO-8859-1; the output below shows it rewritten as
    // UTF-8.
    pugi::xml_node declaration = built.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "ISO-8859-1";
    BindProjectRoot(built).SetThreshold(QStringLiteral("\u00e9"));
    EXPECT_EQ(ProjectDocumentText(built),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Project><Threshold>\xc3\xa9</Threshold></Project>");
}

// Text in a declared 8-bit encoding is decoded once: open, save and open again give the
// same text, and the second save writes the same bytes as the first.
TEST(ProjectDocument, DeclaredEncodingSurvivesOpenAndSave)
{
    const std::string head = "<Project><WordLength>1000</WordLength><AcceptanceThreshold>15</AcceptanceThreshold>"
                             "<RecordingTimeout>5</RecordingTimeout><NotifyMaster>UART</NotifyMaster>"
                             "<DataRate>9600</DataRate><Pins>";
    for (const char *declaration : {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>",
                                    "<?xml version='1.0' encoding = 'ISO-8859-1' standalone='yes'?>"}) {
        TEditor first;
        // Byte 0xE4 is ä in both windows-1252 and ISO-8859-1, so both declarations must read the
        // same alias.
        first.Open(std::string(declaration) + head + PinText(0, "L\xe4mp", 1) + "</Pins></Project>");
        ASSERT_EQ(first.settings.GetPinAlias(0), QStringLiteral("L\u00e4mp")) << declaration;
        const std::string saved = first.Save();
        EXPECT_NE(saved.find("encoding=\"UTF-8\""), std::string::npos) << saved;
        EXPECT_NE(saved.find("L\xc3\xa4mp"), std::string::npos) << saved;

        TEditor second;
        second.Open(saved);
        EXPECT_EQ(second.settings.GetPinAlias(0), QStringLiteral("L\u00e4mp")) << declaration;
        // A second open and save gives identical bytes, so the text is not decoded a second time.
        EXPECT_EQ(second.Save(), saved) << declaration;
    }
}

TEST(ProjectDocument, ProcessingInstructionsAreNotElements)
{
    pugi::xml_document doc;
    Parse(doc, "<Project><?Pins x?><Pins><?Pin y?><Pin><PinAlias>a</PinAlias></Pin></Pins>"
               "<?WordLength 9?><VoiceCommands><?VoiceCommand z?></VoiceCommands></Project>");
    const TXMLProject root = BindProjectRoot(doc);
    const TXMLProject_Pins pins = root.GetPins();
    // A processing instruction named like an element is neither counted nor read as one.
    EXPECT_EQ(pins.Count(), 1);
    EXPECT_EQ(pins.Item(0).GetPinAlias(), "a");
    EXPECT_EQ(root.GetVoiceCommands().Count(), 0);
    // A processing instruction named WordLength does not satisfy the required element. This failed
    // read appends an empty WordLength element, which shows up at the end below.
    EXPECT_EQ(ErrorOf([&] { root.GetWordLength(); }), "Project/WordLength: the value is missing or empty");
    pins.Clear();
    // Clear removes the Pin element but leaves the processing instructions in place.
    EXPECT_EQ(ProjectDocumentText(doc), "<Project><?Pins x?><Pins><?Pin y?></Pins><?WordLength 9?><VoiceCommands>"
                                        "<?VoiceCommand z?></VoiceCommands><WordLength/></Project>");
}

TEST(ProjectDocument, CarriageReturnsSurviveASave)
{
    pugi::xml_document doc;
    const TXMLProject root = BindProjectRoot(doc);
    root.SetThreshold(QStringLiteral("a\r\nb\rc"));
    const std::string text = ProjectDocumentText(doc);
    // Carriage returns are written as &#13;, so a reread gives them back instead of turning them
    // into line feeds.
    EXPECT_EQ(text, "<Project><Threshold>a&#13;\nb&#13;c</Threshold></Project>");
    pugi::xml_document again;
    Parse(again, text);
    EXPECT_EQ(BindProjectRoot(again).GetThreshold(), QStringLiteral("a\r\nb\rc"));
    // Raw line ends in a file are line feeds, in processing instructions too.
    Parse(again, "<Project><?x a\r\nb\rc?><Threshold>d\r\ne</Threshold></Project>");
    // Raw CR and CRLF in parsed text, including inside processing instructions, become a single
    // line feed each.
    EXPECT_EQ(ProjectDocumentText(again), "<Project><?x a\nb\nc?><Threshold>d\ne</Threshold></Project>");
}

TEST(ProjectDocument, DeeplyNestedUnknownElementsAreRemovedWithoutRecursion)
{
    // A million nested elements. The reserve allows 7 bytes per level: 3 for "<x>" and 4 for
    // "</x>".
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
    // Clearing the commands removes the whole nested tree, and setting Threshold replaces its
    // nested a elements. Only the two emptied or reset elements remain.
    root.GetVoiceCommands().Clear();
    root.SetThreshold("Auto");
    EXPECT_EQ(ProjectDocumentText(doc), "<Project><VoiceCommands/><Threshold>Auto</Threshold></Project>");
}
