#pragma once

#include "model/unCommandList.h"
#include "model/unProjectSerializer.h"
#include "model/unProjectSettings.h"
#include "model/unProjectState.h"

#include <QObject>
#include <QString>

#include <memory>

// The open project: its identity and flags, its settings, its commands and the document they
// are read from and written to. Windows show it and edit it through its parts; the editor and
// vocora-cli read and write projects through it alone, so there is one read path and one write
// path.
class TProjectDocument : public QObject
{
    Q_OBJECT
public:
    explicit TProjectDocument(QObject *AParent = nullptr);
    ~TProjectDocument() override;

    TProjectState *State() const { return FState; }
    TProjectSettings *Settings() const { return FSettings; }
    TCommandList *Commands() const { return FCommands; }
    TProjectSerializer &Serializer() const { return *FSerializer; }

    // The file a save writes (the serializer's project name).
    QString SaveFileName() const { return FSerializer->GetProjectName(); }

    // A new document with no commands; name, folder and settings stay as they are.
    void CreateNew();
    // No project: no document, no commands.
    void Close();
    // Reads and checks the whole file without touching the open project; EProjectError says
    // why it is refused.
    TProjectFile Read(const QString &AFileName) const;
    // Makes a file that Read gave the open project: its identity, settings and commands.
    void Adopt(TProjectFile &&AFile);
    // Read, then Adopt.
    void Open(const QString &AFileName);

    // The first half of a save: identity, settings and commands put into the document
    // (EProjectError when a value cannot be written); nothing is written.
    void UpdateDocument();
    // The second half: the document written to AFileName, which becomes the project's file;
    // EProjectSaveError says why nothing was written, and the old file stays as it was.
    void WriteTo(const QString &AFileName);
    // The same, writing straight over the file (for folders that refuse a replacement).
    void WriteDirectlyTo(const QString &AFileName);
    // Both halves.
    void Save(const QString &AFileName);

private:
    TProjectState *FState;
    TProjectSettings *FSettings;
    TCommandList *FCommands;
    std::unique_ptr<TProjectSerializer> FSerializer;
};
