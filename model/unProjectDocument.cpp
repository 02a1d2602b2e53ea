/*
 * Ties the open project's parts together: the serializer holds the XML document, the state holds
 * identity and the open flag, and settings and the command list hold the values. Opening goes
 * through Read, which builds a TProjectFile without touching the open project (taking a prefetched
 * read when one fits), then Adopt, which hands it to the serializer. Saving is UpdateDocument,
 * then WriteTo.
 */
#include "model/unProjectDocument.h"

#include "model/unProjectPrefetch.h"

TProjectDocument::TProjectDocument(QObject *AParent)
    : QObject(AParent), FState(new TProjectState(this)), FSettings(new TProjectSettings(this)),
      FCommands(new TCommandList(this)), FSerializer(std::make_unique<TProjectSerializer>(*FSettings))
{
    setObjectName(QStringLiteral("ProjectDocument"));
}

TProjectDocument::~TProjectDocument() = default;

void TProjectDocument::CreateNew()
{
    FSerializer->CreateNewProject();
    FCommands->Clear();
    FState->SetOpen(FSerializer->IsOpen());
}

void TProjectDocument::Close()
{
    FSerializer->CloseProject();
    FState->SetOpen(false);
    FCommands->Clear();
}

TProjectFile TProjectDocument::Read(const QString &AFileName) const
{
    // A start may have read it already, while the window was built.
    if (std::optional<TProjectFile> read = TProjectPrefetch::Take(AFileName, *FSettings))
        return std::move(*read);
    return FSerializer->ReadFile(AFileName);
}

void TProjectDocument::Adopt(TProjectFile &&AFile)
{
    // Copied first, because TakeOver consumes AFile.
    const QString fileName = AFile.FileName;
    TVoiceCommandList commands;
    FSerializer->TakeOver(std::move(AFile), FState, commands);
    FCommands->Reset(std::move(commands));
    FState->SetOpen(true);
    FState->SetFileName(fileName);
}

void TProjectDocument::Open(const QString &AFileName)
{
    Adopt(Read(AFileName));
}

void TProjectDocument::UpdateDocument()
{
    // Every save stamps the current format version.
    FSerializer->ProjectXML().SetProjectVersion(QString::fromLatin1(TXMLProject::cProjectVersion));
    FSerializer->SerializeNewProjectFormData(FState);
    FSerializer->SerializeSettings(*FSettings);
    FSerializer->SerializeVoiceCommands(FCommands->Commands());
}

void TProjectDocument::WriteTo(const QString &AFileName)
{
    FSerializer->SaveToFile(AFileName);
    FState->SetFileName(AFileName);
}

void TProjectDocument::WriteDirectlyTo(const QString &AFileName)
{
    FSerializer->SaveToFileDirectly(AFileName);
    FState->SetFileName(AFileName);
}

void TProjectDocument::Save(const QString &AFileName)
{
    UpdateDocument();
    // Replaces the name that UpdateDocument derived from the state's identity with the name being
    // saved to.
    FSerializer->SetProjectName(AFileName);
    WriteTo(AFileName);
}
