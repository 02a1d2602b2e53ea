#include "FuzzProjectDocument.h"

#include "model/unProject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Finding(const char *AWhat, const std::string &ADetail = {})
{
    std::fprintf(stderr, "project document fuzz: %s %s\n", AWhat, ADetail.c_str());
    std::abort();
}

// What the settings page and the project view would hold.
struct TProjectValues {
    float threshold = 15.0f;
    int32_t timeout = 5;
    int32_t wordLength = 1000;
    QString noise = QStringLiteral("Auto");
    QString intf = QStringLiteral("UART");
    int32_t dataRate = 115200;
    QString alias[cPinCount];
    bool state[cPinCount] = {};
    std::vector<TVoiceCommand> commands;

    TProjectValues()
    {
        for (int i = 0; i < cPinCount; ++i)
            alias[i] = PinName(i);
    }
};

template <class TRead>
void Try(TRead ARead)
{
    try {
        ARead();
    } catch (const EProjectError &) {
        // A bad value: the editor would stop here; the fuzzer reads on to reach the rest.
    }
}

// Every value in the editor's order; a value that cannot be read keeps the
// page's value and a command that cannot be read is left out.
void ReadLeniently(const TXMLProject &ARoot, TProjectValues &AValues)
{
    Try([&] { AValues.wordLength = ARoot.GetWordLength(); });
    Try([&] { AValues.threshold = ARoot.GetAcceptanceThreshold(); });
    Try([&] { AValues.timeout = ARoot.GetRecordingTimeout(); });
    AValues.noise = ARoot.GetThreshold();
    AValues.intf = ARoot.GetNotifyMaster();
    Try([&] { AValues.dataRate = ARoot.GetDataRate(); });
    const auto pins = ARoot.GetPins();
    if (int(pins.Items().size()) != pins.Count())
        Finding("Pins: Count and Items disagree");
    const auto pinItems = pins.PinItems();
    for (size_t i = 0; i < pinItems.size(); ++i) {
        AValues.alias[i] = pinItems[i].GetPinAlias();
        Try([&] { AValues.state[i] = pinItems[i].GetPinState() != 0; });
    }
    for (const auto &element : ARoot.GetVoiceCommands().Items()) {
        TVoiceCommand command;
        Try([&] {
            ReadVoiceCommand(element, command);
            AValues.commands.push_back(std::move(command));
        });
    }
}

// The editor's open: any error ends it.
void ReadStrictly(const TXMLProject &ARoot, TProjectValues &AValues)
{
    AValues.wordLength = ARoot.GetWordLength();
    AValues.threshold = ARoot.GetAcceptanceThreshold();
    AValues.timeout = ARoot.GetRecordingTimeout();
    AValues.noise = ARoot.GetThreshold();
    AValues.intf = ARoot.GetNotifyMaster();
    AValues.dataRate = ARoot.GetDataRate();
    const auto pins = ARoot.GetPins().PinItems();
    for (size_t i = 0; i < pins.size(); ++i) {
        AValues.alias[i] = pins[i].GetPinAlias();
        AValues.state[i] = pins[i].GetPinState() != 0;
    }
    for (const auto &element : ARoot.GetVoiceCommands().Items()) {
        TVoiceCommand command;
        ReadVoiceCommand(element, command);
        AValues.commands.push_back(std::move(command));
    }
}

// The editor's save.
void Write(const TXMLProject &ARoot, const TProjectValues &AValues)
{
    ARoot.SetProjectVersion(TXMLProject::cProjectVersion);
    ARoot.SetAcceptanceThreshold(AValues.threshold, QStringLiteral("."));
    ARoot.SetRecordingTimeout(AValues.timeout);
    ARoot.SetWordLength(AValues.wordLength);
    ARoot.SetThreshold(AValues.noise);
    ARoot.SetNotifyMaster(AValues.intf);
    ARoot.SetDataRate(AValues.dataRate);
    const auto pins = ARoot.GetPins();
    pins.Clear();
    for (int i = 0; i < cPinCount; ++i) {
        const auto pin = pins.Add();
        pin.SetPinIndex(i);
        pin.SetPinAlias(AValues.alias[i]);
        pin.SetPinState(AValues.state[i] ? 1 : 0);
    }
    const auto commands = ARoot.GetVoiceCommands();
    commands.Clear();
    for (const TVoiceCommand &command : AValues.commands)
        WriteVoiceCommand(command, commands.Add());
}

// XML turns every line break into a line feed when it is read.
QString LineFeeds(QString AText)
{
    return AText.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

void ExpectSame(const TProjectValues &AWritten, const TProjectValues &ARead)
{
    if (ARead.threshold != AWritten.threshold || ARead.timeout != AWritten.timeout ||
        ARead.wordLength != AWritten.wordLength || ARead.dataRate != AWritten.dataRate)
        Finding("a number changed on the way through the document");
    if (ARead.noise != LineFeeds(AWritten.noise) || ARead.intf != LineFeeds(AWritten.intf))
        Finding("a settings text changed on the way through the document");
    for (int i = 0; i < cPinCount; ++i)
        if (ARead.alias[i] != LineFeeds(AWritten.alias[i]) || ARead.state[i] != AWritten.state[i])
            Finding("a pin changed on the way through the document", std::to_string(i));
    if (ARead.commands.size() != AWritten.commands.size())
        Finding("the number of commands changed");
    for (size_t c = 0; c < ARead.commands.size(); ++c) {
        TVoiceCommand written = AWritten.commands[c];
        written.SetName(LineFeeds(written.GetName()));
        written.SetDescription(LineFeeds(written.GetDescription()));
        if (!(ARead.commands[c] == written))
            Finding("a command changed on the way through the document", std::to_string(c));
    }
}

} // namespace

int FuzzProjectDocument(const uint8_t *AData, size_t ASize)
{
    pugi::xml_document doc;
    TXMLProject root;
    try {
        ParseProjectDocument(doc, AData, ASize);
        root = BindProjectRoot(doc);
    } catch (const EProjectError &) {
        return 0;
    }
    TProjectValues values;
    ReadLeniently(root, values);
    Write(root, values);
    const std::string text = ProjectDocumentText(doc);

    pugi::xml_document again;
    TProjectValues reread;
    try {
        ParseProjectDocument(again, text.data(), text.size());
        ReadStrictly(BindProjectRoot(again), reread);
    } catch (const EProjectError &e) {
        Finding("the saved document does not open:", e.what());
    }
    ExpectSame(values, reread);
    return 0;
}
