#pragma once

// The project document (".vcp"): one XML document bound through one small handle
// class per element type. Every value is the text of an element without
// children; a getter finds its child by name in any order and appends it, empty,
// at the end of its parent when it is missing, so reading can change the
// document in memory. Numbers are written and read here, never through pugixml's
// own conversions, which follow the C locale that QCoreApplication switches to
// the user's.

#include "model/unDocumentCheck.h"
#include "model/unProjectWriter.h"
#include "model/unValueCodec.h"
#include "model/unVoiceCommand.h"
#include "model/unXmlElement.h"

#include <pugixml.hpp>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Base of the binding classes: a handle on one element, cheap to copy like
// pugi::xml_node. Handles stay valid while their element is in the document.
class TXMLNode {
public:
    TXMLNode() = default;
    explicit TXMLNode(pugi::xml_node ANode) : FNode(ANode) {}

    pugi::xml_node Node() const { return FNode; }
    explicit operator bool() const { return bool(FNode); }
    // "Project/VoiceCommands/VoiceCommand[2]/VoiceIndex": the element's path with
    // a 1-based position where siblings share its name. Used in error messages.
    static std::string ElementPath(pugi::xml_node ANode) { return XmlElementPath(ANode); }

protected:
    // The first child element called AName, appended empty when there is none.
    pugi::xml_node ChildElement(const char *AName) const;
    // Replaces the child's content by AText; an empty text leaves no child node.
    void SetChildText(const char *AName, std::string_view AText) const;

    int32_t GetIntValue(const char *AName) const;
    void SetIntValue(const char *AName, int32_t AValue) const;
    uint32_t GetUIntValue(const char *AName) const;
    void SetUIntValue(const char *AName, uint32_t AValue) const;
    int8_t GetByteValue(const char *AName) const;
    void SetByteValue(const char *AName, int8_t AValue) const;
    float GetFloatValue(const char *AName) const;
    void SetFloatValue(const char *AName, float AValue, const QString &ADecimalSeparator) const;
    QString GetStringValue(const char *AName) const;
    void SetStringValue(const char *AName, const QString &AValue) const;
    QByteArray GetBytesValue(const char *AName) const;
    void SetBytesValue(const char *AName, QByteArrayView AValue) const;

    pugi::xml_node FNode;
};

// A repeated element's parent: Pins, VoiceCommands, Actions. Items are the child
// elements named TItem::cTagName, in document order; other children are left alone.
// Count and Item walk the children; use Items() to visit them all in one pass.
template <class TItem>
class TXMLCollection : public TXMLNode {
public:
    using TXMLNode::TXMLNode;

    int Count() const;
    // Throws std::out_of_range for an index outside 0 .. Count() - 1.
    TItem Item(int AIndex) const;
    std::vector<TItem> Items() const;
    // A new, empty item at the end of the parent.
    TItem Add() const;
    // A new, empty item before item AIndex; AIndex == Count() is Add().
    TItem Insert(int AIndex) const;
    // Removes every item.
    void Clear() const;
};

class TXMLProject_VoiceCommands_VoiceCommand_Actions_Action_ActionTime : public TXMLNode {
public:
    static constexpr const char *cTagName = "ActionTime";
    using TXMLNode::TXMLNode;

    uint32_t GetBase() const { return GetUIntValue("Base"); }
    void SetBase(uint32_t AValue) const { SetUIntValue("Base", AValue); }
    uint32_t GetDuty() const { return GetUIntValue("Duty"); }
    void SetDuty(uint32_t AValue) const { SetUIntValue("Duty", AValue); }
    uint32_t GetNBase() const { return GetUIntValue("nBase"); }
    void SetNBase(uint32_t AValue) const { SetUIntValue("nBase", AValue); }
};

class TXMLProject_VoiceCommands_VoiceCommand_Actions_Action : public TXMLNode {
public:
    static constexpr const char *cTagName = "Action";
    using TXMLNode::TXMLNode;

    int32_t GetPinIndex() const { return GetIntValue("PinIndex"); }
    void SetPinIndex(int32_t AValue) const { SetIntValue("PinIndex", AValue); }
    int32_t GetActionIndex() const { return GetIntValue("ActionIndex"); }
    void SetActionIndex(int32_t AValue) const { SetIntValue("ActionIndex", AValue); }
    TXMLProject_VoiceCommands_VoiceCommand_Actions_Action_ActionTime GetActionTime() const
    {
        return TXMLProject_VoiceCommands_VoiceCommand_Actions_Action_ActionTime(ChildElement("ActionTime"));
    }
};

class TXMLProject_VoiceCommands_VoiceCommand_Actions
    : public TXMLCollection<TXMLProject_VoiceCommands_VoiceCommand_Actions_Action> {
public:
    static constexpr const char *cTagName = "Actions";
    using TXMLCollection::TXMLCollection;
};

class TXMLProject_VoiceCommands_VoiceCommand : public TXMLNode {
public:
    static constexpr const char *cTagName = "VoiceCommand";
    using TXMLNode::TXMLNode;

    QString GetVoiceName() const { return GetStringValue("VoiceName"); }
    void SetVoiceName(const QString &AValue) const { SetStringValue("VoiceName", AValue); }
    int32_t GetVoiceLength() const { return GetIntValue("VoiceLength"); }
    void SetVoiceLength(int32_t AValue) const { SetIntValue("VoiceLength", AValue); }
    int32_t GetVoiceIndex() const { return GetIntValue("VoiceIndex"); }
    void SetVoiceIndex(int32_t AValue) const { SetIntValue("VoiceIndex", AValue); }
    QString GetDescription() const { return GetStringValue("Description"); }
    void SetDescription(const QString &AValue) const { SetStringValue("Description", AValue); }
    // The recording and the voice pattern, as hexadecimal text in the document.
    QByteArray GetPCMData() const { return GetBytesValue("PCMData"); }
    void SetPCMData(QByteArrayView AValue) const { SetBytesValue("PCMData", AValue); }
    QByteArray GetTemplate() const { return GetBytesValue("Template"); }
    void SetTemplate(QByteArrayView AValue) const { SetBytesValue("Template", AValue); }
    TXMLProject_VoiceCommands_VoiceCommand_Actions GetActions() const
    {
        return TXMLProject_VoiceCommands_VoiceCommand_Actions(ChildElement("Actions"));
    }
};

class TXMLProject_VoiceCommands : public TXMLCollection<TXMLProject_VoiceCommands_VoiceCommand> {
public:
    static constexpr const char *cTagName = "VoiceCommands";
    using TXMLCollection::TXMLCollection;
};

class TXMLProject_Pins_Pin : public TXMLNode {
public:
    static constexpr const char *cTagName = "Pin";
    using TXMLNode::TXMLNode;

    int32_t GetPinIndex() const { return GetIntValue("PinIndex"); }
    void SetPinIndex(int32_t AValue) const { SetIntValue("PinIndex", AValue); }
    QString GetPinAlias() const { return GetStringValue("PinAlias"); }
    void SetPinAlias(const QString &AValue) const { SetStringValue("PinAlias", AValue); }
    int8_t GetPinState() const { return GetByteValue("PinState"); }
    void SetPinState(int8_t AValue) const { SetByteValue("PinState", AValue); }
};

class TXMLProject_Pins : public TXMLCollection<TXMLProject_Pins_Pin> {
public:
    static constexpr const char *cTagName = "Pins";
    using TXMLCollection::TXMLCollection;

    // The Pin elements that stand for a pin, matched to pin codes by position:
    // the first twelve. Further ones have no pin to go to and are not read; a
    // save clears all items and adds twelve.
    std::vector<TXMLProject_Pins_Pin> PinItems() const
    {
        std::vector<TXMLProject_Pins_Pin> items = Items();
        if (items.size() > size_t(cPinCount))
            items.resize(size_t(cPinCount));
        return items;
    }
};

// The root element, Project.
class TXMLProject : public TXMLNode {
public:
    static constexpr const char *cTagName = "Project";
    static constexpr const char *cProjectVersion = "1.1.0";
    using TXMLNode::TXMLNode;

    QString GetProjectVersion() const { return GetStringValue("ProjectVersion"); }
    void SetProjectVersion(const QString &AValue) const { SetStringValue("ProjectVersion", AValue); }
    float GetAcceptanceThreshold() const { return GetFloatValue("AcceptanceThreshold"); }
    // Written with the decimal separator of the user's locale unless told otherwise.
    void SetAcceptanceThreshold(float AValue,
                                const QString &ADecimalSeparator = TValueCodec::LocaleDecimalSeparator()) const
    {
        SetFloatValue("AcceptanceThreshold", AValue, ADecimalSeparator);
    }
    int32_t GetRecordingTimeout() const { return GetIntValue("RecordingTimeout"); }
    void SetRecordingTimeout(int32_t AValue) const { SetIntValue("RecordingTimeout", AValue); }
    int32_t GetWordLength() const { return GetIntValue("WordLength"); }
    void SetWordLength(int32_t AValue) const { SetIntValue("WordLength", AValue); }
    QString GetThreshold() const { return GetStringValue("Threshold"); }
    void SetThreshold(const QString &AValue) const { SetStringValue("Threshold", AValue); }
    QString GetNotifyMaster() const { return GetStringValue("NotifyMaster"); }
    void SetNotifyMaster(const QString &AValue) const { SetStringValue("NotifyMaster", AValue); }
    int32_t GetDataRate() const { return GetIntValue("DataRate"); }
    void SetDataRate(int32_t AValue) const { SetIntValue("DataRate", AValue); }
    TXMLProject_Pins GetPins() const { return TXMLProject_Pins(ChildElement("Pins")); }
    TXMLProject_VoiceCommands GetVoiceCommands() const
    {
        return TXMLProject_VoiceCommands(ChildElement("VoiceCommands"));
    }
};

// The names under which the rest of the editor knows the binding.
using IXMLProject = TXMLProject;
using IXMLProject_Pins = TXMLProject_Pins;
using IXMLProject_Pins_Pin = TXMLProject_Pins_Pin;
using IXMLProject_VoiceCommands = TXMLProject_VoiceCommands;
using IXMLProject_VoiceCommands_VoiceCommand = TXMLProject_VoiceCommands_VoiceCommand;
using IXMLProject_VoiceCommands_VoiceCommand_Actions = TXMLProject_VoiceCommands_VoiceCommand_Actions;
using IXMLProject_VoiceCommands_VoiceCommand_Actions_Action = TXMLProject_VoiceCommands_VoiceCommand_Actions_Action;
using IXMLProject_VoiceCommands_VoiceCommand_Actions_Action_ActionTime =
    TXMLProject_VoiceCommands_VoiceCommand_Actions_Action_ActionTime;

// Binds the document's root element. A document without one gets an empty
// Project root; a root with another name (or a second root) is an EProjectError.
TXMLProject BindProjectRoot(pugi::xml_document &ADocument);

// A command to and from its VoiceCommand element, value by value in the order in
// which the project's reader and writer take them (so that elements missing from
// a read document are appended in that order). Reading takes Action elements by
// position, at most the command's 12, and sets the pin code of the action at that
// position from PinIndex; actions beyond those read keep their defaults. Writing
// appends the 12 Action elements to Actions, which the caller has emptied.
// Reading takes the PCMData and Template texts out of the document (the command holds
// the bytes; every save writes the command's elements again), so a document's commands
// are read once.
void ReadVoiceCommand(const TXMLProject_VoiceCommands_VoiceCommand &AElement, TVoiceCommand &ACommand,
                      TDecodedTexts *ADecoded = nullptr);
void WriteVoiceCommand(const TVoiceCommand &ACommand, const TXMLProject_VoiceCommands_VoiceCommand &AElement);

// ---------------------------------------------------------------------------

template <class TItem>
int TXMLCollection<TItem>::Count() const
{
    int n = 0;
    for (pugi::xml_node c = FirstChildElement(FNode, TItem::cTagName); c; c = NextSiblingElement(c, TItem::cTagName))
        ++n;
    return n;
}

template <class TItem>
TItem TXMLCollection<TItem>::Item(int AIndex) const
{
    if (AIndex >= 0) {
        int n = 0;
        for (pugi::xml_node c = FirstChildElement(FNode, TItem::cTagName); c; c = NextSiblingElement(c, TItem::cTagName))
            if (n++ == AIndex)
                return TItem(c);
    }
    throw std::out_of_range(ElementPath(FNode) + " has no item " + std::to_string(AIndex));
}

template <class TItem>
std::vector<TItem> TXMLCollection<TItem>::Items() const
{
    std::vector<TItem> items;
    for (pugi::xml_node c = FirstChildElement(FNode, TItem::cTagName); c; c = NextSiblingElement(c, TItem::cTagName))
        items.emplace_back(c);
    return items;
}

template <class TItem>
TItem TXMLCollection<TItem>::Add() const
{
    pugi::xml_node node = FNode;
    return TItem(node.append_child(TItem::cTagName));
}

template <class TItem>
TItem TXMLCollection<TItem>::Insert(int AIndex) const
{
    if (AIndex == Count())
        return Add();
    pugi::xml_node node = FNode;
    return TItem(node.insert_child_before(TItem::cTagName, Item(AIndex).Node()));
}

template <class TItem>
void TXMLCollection<TItem>::Clear() const
{
    for (pugi::xml_node c = FirstChildElement(FNode, TItem::cTagName); c;) {
        pugi::xml_node next = NextSiblingElement(c, TItem::cTagName);
        RemoveElementTree(c);
        c = next;
    }
}
