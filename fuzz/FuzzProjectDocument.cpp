/*
 * A round-trip check of the project serializer. It first compares two parses of the same bytes,
 * one that takes the bytes over and one that leaves them with the caller. It then loads the input,
 * reads the settings and the commands, saves them, and loads the saved text again. Element counts
 * are taken from the tree before the save and again after it, so that a dropped element shows up.
 * Settings and commands are then compared value by value. Any failed check goes through Finding,
 * which aborts so that the input is kept; input the serializer refuses to load returns 0.
 */
#include "FuzzProjectDocument.h"

#include "model/unProjectSerializer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Aborts instead of returning, so that libFuzzer or the replay run stops on this input. With no
// ADetail the message simply ends after a space.
[[noreturn]] void Finding(const char *AWhat, const std::string &ADetail = {})
{
    std::fprintf(stderr, "project document fuzz: %s %s\n", AWhat, ADetail.c_str());
    std::abort();
}

// The element children of AParent by name, counted straight from the tree, apart from
// the binding's collections, so that a dropped element shows whatever the binding believes.
std::map<std::string, int> ElementCounts(pugi::xml_node AParent, const char *AExcept = nullptr)
{
    // Keyed by name, so repeated elements add up, for example two Foo children give Foo → 2. A
    // null AParent, as from FirstElement finding no Pins, has no children and gives an empty map.
    std::map<std::string, int> counts;
    for (pugi::xml_node n = AParent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && (!AExcept || std::strcmp(n.name(), AExcept) != 0))
            ++counts[n.name()];
    return counts;
}

// Each matching element adds the comparison's 1, every other node adds 0. A null parent counts 0.
int CountElements(pugi::xml_node AParent, const char *AName)
{
    int n = 0;
    for (pugi::xml_node c = AParent.first_child(); c; c = c.next_sibling())
        n += c.type() == pugi::node_element && std::strcmp(c.name(), AName) == 0;
    return n;
}

// Returns a null node when nothing matches, and the other helpers read that as an empty parent.
pugi::xml_node FirstElement(pugi::xml_node AParent, const char *AName)
{
    for (pugi::xml_node c = AParent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(c.name(), AName) == 0)
            return c;
    return {};
}

// The elements a save must keep: the root's children, and the children of Pins and
// VoiceCommands that are not their items.
struct TKeptElements {
    // Each map goes from an element name to how many times it occurs.
    std::map<std::string, int> root, pins, commands;

    explicit TKeptElements(pugi::xml_node ARoot)
        : root(ElementCounts(ARoot)), pins(ElementCounts(FirstElement(ARoot, "Pins"), "Pin")),
          commands(ElementCounts(FirstElement(ARoot, "VoiceCommands"), "VoiceCommand"))
    {
    }
};

// Only names present before are checked, and an equal or larger count after passes, so a save may
// add elements but not lose them. For example, before {Foo: 2} and after {Foo: 1} reports
// "Project/Foo".
void ExpectKept(const std::map<std::string, int> &ABefore, const std::map<std::string, int> &AAfter, const char *AWhere)
{
    for (const auto &[name, count] : ABefore) {
        const auto it = AAfter.find(name);
        if (it == AAfter.end() || it->second < count)
            Finding("a save dropped an element:", std::string(AWhere) + "/" + name);
    }
}

// AWritten is the holder the save wrote from, and ARead is the one filled from the saved text.
// Pins are compared index by index, from 0 to cPinCount - 1.
void ExpectSame(const TProjectSettings &AWritten, const TProjectSettings &ARead)
{
    if (ARead.GetMaxDistance() != AWritten.GetMaxDistance() || ARead.GetTTW() != AWritten.GetTTW() ||
        ARead.GetWordLengthMs() != AWritten.GetWordLengthMs() || ARead.GetDataRate() != AWritten.GetDataRate())
        Finding("a number changed on the way through the document");
    if (ARead.GetThresholdString() != AWritten.GetThresholdString() ||
        ARead.GetCommIntfName() != AWritten.GetCommIntfName())
        Finding("a settings text changed on the way through the document");
    for (int i = 0; i < cPinCount; ++i)
        if (ARead.GetPinAlias(i) != AWritten.GetPinAlias(i) || ARead.GetPinOn(i) != AWritten.GetPinOn(i))
            Finding("a pin changed on the way through the document", std::to_string(i));
}

// The document as saved, or the reason it was refused.
std::string ParseOutcome(const uint8_t *AData, size_t ASize, bool ATakeBytes)
{
    // A refusal becomes "refused: " plus its message, so the caller can compare the two outcomes
    // as plain strings.
    pugi::xml_document doc;
    try {
        if (ATakeBytes)
            ParseProjectDocument(doc, QByteArray(reinterpret_cast<const char *>(AData), qsizetype(ASize)));
        else
            ParseProjectDocument(doc, AData, ASize);
    } catch (const EProjectError &e) {
        return std::string("refused: ") + e.what();
    }
    return ProjectDocumentText(doc);
}

} // namespace

int FuzzProjectDocument(const uint8_t *AData, size_t ASize)
{
    // A file's bytes taken over by the parse (which may hold long texts decoded meanwhile) give
    // the very document, or the very refusal, that bytes left to the caller give.
    if (ParseOutcome(AData, ASize, true) != ParseOutcome(AData, ASize, false))
        Finding("taking the bytes over changed the document or its refusal");

    TProjectSettings settings;
    TProjectSerializer serializer(settings);
    try {
        // Bytes that do not load as a project are no finding: the harness stops here with 0.
        serializer.LoadFromData(AData, ASize, QStringLiteral("fuzz.vcp"));
    } catch (const EProjectError &) {
        return 0;
    }
    // Counted from the loaded tree before deserializing and saving change it.
    const TKeptElements before(serializer.ProjectXML().Node());

    // The editor stops at the first error; the fuzzer reads on to reach the rest, keeping
    // what was read before it, as the editor does.
    TVoiceCommandList commands;
    try {
        serializer.DeserializeSettings();
    } catch (const EProjectError &) {
        // After a settings error the holder is set to its defaults, which are then what the save
        // writes and what ExpectSame compares against.
        settings.SetDefaults();
    }
    try {
        // An error here is swallowed; commands keeps the ones read before it.
        serializer.DeserializeVoiceCommands(commands);
    } catch (const EProjectError &) {
    }
    // The serializer writes from the settings holder it was built with and from commands;
    // DocumentText gives the bytes that are reopened below.
    serializer.WriteProject(nullptr, commands);
    const std::string text = serializer.DocumentText();

    TProjectSettings reread;
    // A fresh holder and a fresh serializer, so nothing from the first load is carried into the
    // reread.
    TProjectSerializer again(reread);
    TVoiceCommandList rereadCommands;
    try {
        again.LoadFromData(text.data(), text.size(), QStringLiteral("fuzz.vcp"));
        const pugi::xml_node root = again.ProjectXML().Node();
        const TKeptElements after(root);
        ExpectKept(before.root, after.root, "Project");
        ExpectKept(before.pins, after.pins, "Project/Pins");
        ExpectKept(before.commands, after.commands, "Project/VoiceCommands");
        // Whatever the input held, the save must give exactly cPinCount Pin elements; a missing
        // Pins element counts 0 and fails.
        if (CountElements(FirstElement(root, "Pins"), "Pin") != cPinCount)
            Finding("the saved document does not hold twelve Pin elements");
        const pugi::xml_node commandsNode = FirstElement(root, "VoiceCommands");
        // Each command read must come back as one VoiceCommand element.
        if (CountElements(commandsNode, "VoiceCommand") != int(commands.size()))
            Finding("the saved document does not hold every command");
        for (pugi::xml_node c = commandsNode.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && std::strcmp(c.name(), "VoiceCommand") == 0 &&
                CountElements(FirstElement(c, "Actions"), "Action") != cPinCount)
                Finding("a saved command does not hold twelve Action elements");
        // Inside the try, so that an EProjectError from reading the saved document becomes a
        // finding rather than escaping.
        again.ReadProject(nullptr, rereadCommands);
    } catch (const EProjectError &e) {
        Finding("the saved document does not open:", e.what());
    }
    ExpectSame(settings, reread);
    if (rereadCommands.size() != commands.size())
        Finding("the number of commands changed");
    // Compared by index, so the order of the commands must survive the round trip as well.
    for (size_t c = 0; c < commands.size(); ++c)
        if (!(*rereadCommands[c] == *commands[c]))
            Finding("a command changed on the way through the document", std::to_string(c));
    return 0;
}
