#pragma once

// The one project document in memory, and the moves of a project between it and the
// places it lives while edited: the project state (name and folder), the settings
// holder (settings, pin aliases, initial pin states) and the list of voice commands.

#include "model/unProject.h"
#include "model/unProjectSettings.h"
#include "model/unProjectState.h"
#include "model/unVoiceCommandList.h"

#include <QString>

#include <memory>
#include <vector>

class QObject;

// A save that did not happen; the file on disk is as it was. CanWriteDirectly: the new
// document could be written completely but could not take the old file's place (a network
// or synced folder that refuses the final rename, a folder without write permission for a
// file that has it); writing straight over the old file may then still work.
class EProjectSaveError : public EProjectError
{
public:
    EProjectSaveError(const std::string &AMessage, bool ACanWriteDirectly)
        : EProjectError(AMessage), CanWriteDirectly(ACanWriteDirectly) {}
    bool CanWriteDirectly;
};

// A project file read and checked whole, not yet the open project: its document, the settings
// it gives (the settings holder's own where the file leaves them open) and its commands.
struct TProjectFile
{
    QString FileName;
    std::unique_ptr<pugi::xml_document> Document;
    TXMLProject Root;
    std::unique_ptr<TProjectSettings> Settings;
    TVoiceCommandList Commands;
};

class TProjectSerializer
{
public:
    // ASettings is the program's one settings holder: DeserializeSettings writes into it.
    // It must outlive the serializer.
    explicit TProjectSerializer(ISettingsValues &ASettings);
    ~TProjectSerializer();
    TProjectSerializer(const TProjectSerializer &) = delete;
    TProjectSerializer &operator=(const TProjectSerializer &) = delete;

    // The bound root of the open project's document; an empty handle when no project is
    // open. Take it afresh after every load, new project or close: a handle kept from
    // before points into a document that no longer exists.
    TXMLProject ProjectXML() const { return FProjectXML; }
    bool IsOpen() const { return bool(FProjectXML); }
    const pugi::xml_document &SerializerXMLDoc() const { return *FXMLDoc; }

    // A new document holding an empty Project root. The project name is kept.
    void CreateNewProject();
    // Reads and binds the file; the project name becomes AFileName. On any error
    // (unreadable file, not well-formed, wrong root) the open project, its binding and the
    // project name stay as they were, and EProjectError says why.
    void LoadFromFile(const QString &AFileName);
    // The same from bytes already in memory, for callers that read the file themselves.
    void LoadFromData(const void *AData, size_t ASize, const QString &AFileName);
    // Writes the document to AFileName, replacing it only once everything is written, so a
    // failed save leaves the old file whole; EProjectSaveError says why it failed. A project
    // must be open (std::logic_error otherwise).
    void SaveToFile(const QString &AFileName) const;
    // Writes straight over AFileName, for folders where SaveToFile cannot replace a file: a
    // failure part-way can leave the file damaged, so only on the user's say-so.
    void SaveToFileDirectly(const QString &AFileName) const;
    // The document as SaveToFile writes it.
    std::string DocumentText() const;
    // Releases the document and empties the binding; the project name is kept.
    void CloseProject();

    const QString &GetProjectName() const { return FProjectName; }
    void SetProjectName(const QString &AValue) { FProjectName = AValue; }

    // Reads AFileName (or bytes already in memory) and every value in it, with the settings'
    // rules, into a TProjectFile; the open project and the settings holder are not touched.
    // EProjectError says why a file is refused. Values the file leaves open (pins it lacks, a
    // missing or empty NotifyMaster) are the holder's. Reading a command takes its recording
    // and template texts out of the file's document (the command holds the bytes; every save
    // writes the command's elements again).
    TProjectFile ReadFile(const QString &AFileName) const;
    TProjectFile ReadData(const void *AData, size_t ASize, const QString &AFileName) const;
    // Makes a file that ReadFile gave the open project: its document bound, its path the project
    // name, its name and folder in AState (may be null), its settings in the holder, its
    // commands appended to AVoiceList. Refuses nothing.
    void TakeOver(TProjectFile &&AFile, TProjectState *AState, TVoiceCommandList &AVoiceList);

    // The file a save writes for the identity in AState: its folder, name and ".vcp", or
    // ACurrent when that names the same file with the extension in other letters (a project
    // opened as "Demo.VCP" is saved back to it on a case-sensitive disk).
    static QString FileNameFor(const TProjectState &AState, const QString &ACurrent);

    // The project file's path from and to the project's name and folder; nothing happens
    // when AForm is null.
    void SerializeNewProjectFormData(const TProjectState *AForm);
    void DeserializeNewProjectFormData(TProjectState *AForm) const;

    // Settings and pins into the document from AForm when it holds settings values (the
    // settings page, or a TProjectSettings); nothing happens when it is null or holds none.
    void SerializeSettingsFormData(QObject *AForm) const;
    // The same from any holder of settings values.
    void SerializeSettings(const ISettingsValues &AValues) const;
    // Settings and pins from the document into the settings holder, in the editor's order.
    // Refused with EProjectError at the first value that cannot be read, or that the lists do
    // not offer (a recording timeout, word length, interface or data rate that is none of
    // their items); the holder then keeps every value it had.
    void DeserializeSettings() const;

    // Every command into the document, in list order, replacing those there.
    void SerializeVoiceCommands(const TVoiceCommandList &AVoiceCommands) const;
    // Appends the document's commands to AVoiceList. On an error the commands read
    // before the failing one stay appended and the failing one is dropped. Reading a
    // command takes its recording and template texts out of the document (the command holds
    // the bytes; every save writes the command's elements again), so a document's commands
    // are read once. With ADecoded (what the load handed out decoded), a command takes its bytes
    // from there.
    void DeserializeVoiceCommands(TVoiceCommandList &AVoiceList, TDecodedTexts *ADecoded = nullptr) const;

    // The editor's whole open and save, in its order (after LoadFromFile, before
    // SaveToFile): name and folder, settings, commands. AState may be null (the path is
    // then neither set nor taken). ReadProject reads everything before it sets anything:
    // a refused document leaves AState, the holder and AVoiceList as they were.
    void ReadProject(TProjectState *AState, TVoiceCommandList &AVoiceList) const;
    void WriteProject(const TProjectState *AState, const TVoiceCommandList &AVoiceCommands);

private:
    void RequireOpen() const;
    void SerializePins(const ISettingsValues &AForm) const;
    // The bound document's settings and pins into ASettings, with the rules of the lists.
    void ReadSettings(TProjectSettings &ASettings) const;
    void DeserializePins(TProjectSettings &ASettings) const;
    // LoadFromFile, handing the recordings and patterns it can out decoded to ADecoded.
    void LoadFile(const QString &AFileName, TDecodedTexts *ADecoded);
    // Takes the bound document of AReader, read whole, into a TProjectFile; ADecoded, what its
    // load handed out decoded, if anything.
    TProjectFile ReadLoaded(TProjectSerializer &AReader, TDecodedTexts *ADecoded = nullptr) const;
    void Adopt(std::unique_ptr<pugi::xml_document> ADocument);

    TXMLProject FProjectXML;
    std::unique_ptr<pugi::xml_document> FXMLDoc;
    QString FProjectName;
    ISettingsValues &FSettings;
};
