/*
 * Binds a parsed document's root to the Project wrapper, gives TXMLNode typed getters and setters
 * over child-element text, and reads and writes voice commands. Every getter first finds or
 * appends the child, so reading also shapes the document. It then parses the text with TValueCodec
 * and puts the element's path before any parse error. Setters replace the child's text and reuse a
 * lone text node in place. ReadVoiceCommand takes the recordings out of the document, so PCMData
 * and Template hold no text until WriteVoiceCommand sets them again.
 */
#include "model/unProject.h"

#include "model/unDecodedTexts.h"

#include <cstring>

TXMLProject BindProjectRoot(pugi::xml_document &ADocument)
{
    pugi::xml_node root;
    // Comments, processing instructions and the declaration are skipped. A second element is
    // refused, and a document without an element gets a fresh <Project> appended.
    for (pugi::xml_node n = ADocument.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (root)
            throw EProjectError("the document has more than one root element");
        root = n;
    }
    if (!root)
        return TXMLProject(ADocument.append_child(TXMLProject::cTagName));
    if (std::strcmp(root.name(), TXMLProject::cTagName) != 0)
        throw EProjectError("the root element is <" + std::string(root.name()) + ">, not <Project>");
    return TXMLProject(root);
}

// --- TXMLNode ----------------------------------------------------------------

pugi::xml_node TXMLNode::ChildElement(const char *AName) const
{
    pugi::xml_node node = FNode;
    pugi::xml_node child = FirstChildElement(node, AName);
    // Even on a const wrapper this may append the element, so a getter can add a missing child
    // with no text.
    return child ? child : node.append_child(AName);
}

void TXMLNode::SetChildText(const char *AName, std::string_view AText) const
{
    pugi::xml_node child = ChildElement(AName);
    pugi::xml_node first = child.first_child();
    // Fast path: a single text child is overwritten in place. Empty text always takes the slow
    // path and leaves the element with no children at all. Any other shape, such as comments,
    // CDATA or several text nodes, is removed whole first.
    if (!AText.empty() && first && first.type() == pugi::node_pcdata && !first.next_sibling()) {
        first.set_value(AText.data(), AText.size());
        return;
    }
    while (pugi::xml_node c = child.first_child())
        RemoveElementTree(c);
    if (!AText.empty())
        child.append_child(pugi::node_pcdata).set_value(AText.data(), AText.size());
}

namespace {

bool IsText(pugi::xml_node ANode)
{
    return ANode.type() == pugi::node_pcdata || ANode.type() == pugi::node_cdata;
}

// The element's text: its text children joined, since a comment or a CDATA
// section may split it. Written documents have one text child at most, which is
// returned without a copy.
std::string_view TextOf(pugi::xml_node AElement, std::string &AJoined)
{
    pugi::xml_node first = AElement.first_child();
    while (first && !IsText(first))
        first = first.next_sibling();
    if (!first)
        return {};
    pugi::xml_node second = first.next_sibling();
    while (second && !IsText(second))
        second = second.next_sibling();
    // With a single text child, the result views the node's own value and stays valid only until
    // that node is changed or removed.
    if (!second)
        return first.value();
    // "AB<!--x-->CD" gives "ABCD". Children that are not text are skipped.
    AJoined = first.value();
    for (pugi::xml_node n = second; n; n = n.next_sibling())
        if (IsText(n))
            AJoined += n.value();
    return AJoined;
}

template <class TParse>
auto ReadChildValue(pugi::xml_node AChild, TParse AParse)
{
    std::string joined;
    try {
        // The result type follows AParse. A parse error is thrown again with the element's path
        // and ": " before its message.
        return AParse(TextOf(AChild, joined));
    } catch (const EProjectError &e) {
        throw EProjectError(TXMLNode::ElementPath(AChild) + ": " + e.what());
    }
}

} // namespace

int32_t TXMLNode::GetIntValue(const char *AName) const
{
    return ReadChildValue(ChildElement(AName), TValueCodec::TextToInt);
}

void TXMLNode::SetIntValue(const char *AName, int32_t AValue) const
{
    SetChildText(AName, TValueCodec::IntToText(AValue));
}

uint32_t TXMLNode::GetUIntValue(const char *AName) const
{
    return ReadChildValue(ChildElement(AName), TValueCodec::TextToUInt);
}

void TXMLNode::SetUIntValue(const char *AName, uint32_t AValue) const
{
    SetChildText(AName, TValueCodec::UIntToText(AValue));
}

int8_t TXMLNode::GetByteValue(const char *AName) const
{
    return ReadChildValue(ChildElement(AName), TValueCodec::TextToByte);
}

void TXMLNode::SetByteValue(const char *AName, int8_t AValue) const
{
    SetChildText(AName, TValueCodec::ByteToText(AValue));
}

float TXMLNode::GetFloatValue(const char *AName) const
{
    // The separator is read once per call and captured by reference for the parse.
    const QString separator = TValueCodec::LocaleDecimalSeparator();
    return ReadChildValue(ChildElement(AName),
                          [&](std::string_view AText) { return TValueCodec::TextToFloat(AText, separator); });
}

void TXMLNode::SetFloatValue(const char *AName, float AValue, const QString &ADecimalSeparator) const
{
    std::string text;
    try {
        text = TValueCodec::FloatToText(AValue, ADecimalSeparator);
    } catch (const EProjectError &e) {
        // The path is built from the parent plus AName, because the child may not exist yet when
        // FloatToText throws.
        throw EProjectError(ElementPath(FNode) + "/" + AName + ": " + e.what());
    }
    SetChildText(AName, text);
}

QString TXMLNode::GetStringValue(const char *AName) const
{
    std::string joined;
    const std::string_view text = TextOf(ChildElement(AName), joined);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void TXMLNode::SetStringValue(const char *AName, const QString &AValue) const
{
    const QByteArray utf8 = AValue.toUtf8();
    SetChildText(AName, std::string_view(utf8.constData(), size_t(utf8.size())));
}

QByteArray TXMLNode::GetBytesValue(const char *AName) const
{
    std::string joined;
    return TValueCodec::HexToBytes(TextOf(ChildElement(AName), joined));
}

void TXMLNode::SetBytesValue(const char *AName, QByteArrayView AValue) const
{
    // One buffer reused for every recording of a save: no allocation per command.
    thread_local std::string text;
    // Two hexadecimal digits per byte. The thread_local buffer keeps the largest capacity it has
    // reached, so later, shorter recordings do not allocate.
    text.resize(size_t(AValue.size()) * 2);
    TValueCodec::EncodeHex(reinterpret_cast<const uint8_t *>(AValue.data()), size_t(AValue.size()), text.data());
    SetChildText(AName, text);
}

// --- commands ----------------------------------------------------------------

namespace {

// The bytes of AParent's child AName (appended when missing, as every getter does), and
// then its text dropped: the command holds the bytes, and a save writes every command's
// elements anew, so the document need not hold the recording a second time, as text twice
// its size. A long text is a string of its own in the document (see ParseProjectDocument),
// which this frees.
QByteArray TakeBytesValue(pugi::xml_node AParent, const char *AName, TDecodedTexts *ADecoded)
{
    // A missing child is appended empty, as ChildElement would do, so the document keeps the same
    // shape as after a getter.
    pugi::xml_node child = FirstChildElement(AParent, AName);
    if (!child) {
        AParent.append_child(AName);
        return {};
    }
    QByteArray bytes;
    // Handed out decoded by the load, the element holds no text.
    if (ADecoded && ADecoded->Take(child, bytes))
        return bytes;
    std::string joined;
    bytes = TValueCodec::HexToBytes(TextOf(child, joined));
    // The next sibling is taken before removing n, which would otherwise lose the link to it.
    // Comments and child elements stay. Only the text goes.
    for (pugi::xml_node n = child.first_child(); n;) {
        const pugi::xml_node next = n.next_sibling();
        if (IsText(n))
            child.remove_child(n);
        n = next;
    }
    return bytes;
}

} // namespace

void ReadVoiceCommand(const TXMLProject_VoiceCommands_VoiceCommand &AElement, TVoiceCommand &ACommand,
                      TDecodedTexts *ADecoded)
{
    ACommand.SetName(AElement.GetVoiceName());
    ACommand.SetVIndex(AElement.GetVoiceIndex());
    ACommand.SetDescription(AElement.GetDescription());
    ACommand.SetPCMData(TakeBytesValue(AElement.Node(), "PCMData", ADecoded));
    ACommand.SetVoicePattern(TakeBytesValue(AElement.Node(), "Template", ADecoded));
    ACommand.SetLength(AElement.GetVoiceLength());
    const auto actions = AElement.GetActions();
    int j = 0;
    constexpr const char *cAction = TXMLProject_VoiceCommands_VoiceCommand_Actions_Action::cTagName;
    // At most GetNumOfActions Action elements are read, and any extra ones are ignored. When there
    // are fewer, the command's remaining actions keep the values they had.
    for (pugi::xml_node node = FirstChildElement(actions.Node(), cAction); node && j < ACommand.GetNumOfActions();
         node = NextSiblingElement(node, cAction), ++j) {
        const TXMLProject_VoiceCommands_VoiceCommand_Actions_Action element(node);
        TVoiceAction &action = ACommand.GetAction(j);
        action.fGpioCode = element.GetPinIndex();
        action.fActCode = element.GetActionIndex();
        const auto time = element.GetActionTime();
        action.fActTime.base = time.GetBase();
        action.fActTime.duty = time.GetDuty();
        action.fActTime.nbase = time.GetNBase();
    }
}

void WriteVoiceCommand(const TVoiceCommand &ACommand, const TXMLProject_VoiceCommands_VoiceCommand &AElement)
{
    // Each setter finds or appends its child, so any element that was missing is appended in this
    // order.
    AElement.SetVoiceName(ACommand.GetName());
    AElement.SetVoiceLength(ACommand.GetLength());
    AElement.SetVoiceIndex(ACommand.GetVIndex());
    AElement.SetDescription(ACommand.GetDescription());
    AElement.SetPCMData(ACommand.GetPCMData());
    AElement.SetTemplate(ACommand.GetVoicePattern());
    const auto actions = AElement.GetActions();
    for (int i = 0; i < ACommand.GetNumOfActions(); ++i) {
        const TVoiceAction &action = ACommand.GetAction(i);
        const auto element = actions.Add();
        element.SetPinIndex(action.fGpioCode);
        element.SetActionIndex(action.fActCode);
        const auto time = element.GetActionTime();
        time.SetBase(action.fActTime.base);
        time.SetDuty(action.fActTime.duty);
        time.SetNBase(action.fActTime.nbase);
    }
}
