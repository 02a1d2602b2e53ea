#include "app/unProjectLifecycle.h"

#include "model/unProjectDocument.h"
#include "model/unProjectHistory.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A reason from below as a sentence of a message.
QString Sentence(const char *AReason)
{
    QString reason = QString::fromUtf8(AReason);
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    return reason;
}

} // namespace

TProjectLifecycle::TProjectLifecycle(TProjectDocument *ADocument, ILifecycleDialogs *ADialogs, QObject *AParent)
    : QObject(AParent), FDocument(ADocument), FDialogs(ADialogs)
{
    setObjectName(QStringLiteral("ProjectLifecycle"));
}

QString TProjectLifecycle::SaveQuestion(const QString &AName)
{
    // No closing quotation mark: the question reads as the program has always asked it.
    return QStringLiteral("Save project \"%1?").arg(AName);
}

void TProjectLifecycle::StartHistory(bool AChanged)
{
    // Opening, creating or closing a project starts its history afresh; what reading a file
    // did is no edit the user could undo.
    TProjectState *state = FDocument->State();
    IProjectHistory *history = state->History();
    if (!history) {
        state->SetChanged(AChanged);
        return;
    }
    history->Clear();
    // A project not written yet: no undo brings it back to a saved state.
    AChanged ? history->MarkUnsaved() : history->MarkSaved();
}

void TProjectLifecycle::CreateUntitled(const QString &AFolder)
{
    FDocument->CreateNew();
    if (!QDir().mkpath(AFolder))
        qWarning("Cannot create the projects folder %s", qPrintable(AFolder));
    FDocument->State()->SetIdentity(QStringLiteral("Untitled"), QDir::toNativeSeparators(AFolder));
    FDocument->State()->SetNeedsSaveDialog(true);
    if (IProjectHistory *history = FDocument->State()->History())
        history->Clear();
}

void TProjectLifecycle::CreateNew()
{
    FDocument->CreateNew();
    StartHistory(true);
}

void TProjectLifecycle::Close()
{
    FDocument->Close();
    if (IProjectHistory *history = FDocument->State()->History())
        history->Clear();
}

bool TProjectLifecycle::Open(const QString &AFileName, QString *AReason)
{
    if (AFileName.isEmpty() || !QFileInfo(AFileName).isFile())
        return false;
    // The whole file is read and checked before anything of the open project changes.
    TProjectFile read;
    try {
        read = FDocument->Read(AFileName);
    } catch (const std::exception &AError) {
        if (AReason)
            *AReason = QString::fromUtf8(AError.what());
        return false;
    }
    Close();
    FDocument->Adopt(std::move(read));
    StartHistory(false);
    emit Opened(AFileName);
    return true;
}

bool TProjectLifecycle::AskSaveBeforeReplacing(const QString &AQuestion, bool ACancelStops)
{
    FLastSaveFailed = false;
    if (!FDocument->State()->IsChanged())
        return true;
    switch (FDialogs->AskSave(AQuestion)) {
    case ILifecycleDialogs::TAnswer::Yes:
        Save();
        // Going on after a save that could not write would lose the changes for good.
        return !FLastSaveFailed;
    case ILifecycleDialogs::TAnswer::No:
        return true;
    case ILifecycleDialogs::TAnswer::Closed:
        break;
    }
    return !ACancelStops;
}

bool TProjectLifecycle::CloseQuery()
{
    if (!FDocument->State()->IsChanged())
        return true;
    switch (FDialogs->AskSave(SaveQuestion(FDocument->State()->Name()))) {
    case ILifecycleDialogs::TAnswer::Yes:
        return Save();
    case ILifecycleDialogs::TAnswer::No:
        return true;
    case ILifecycleDialogs::TAnswer::Closed:
        break;
    }
    return false;
}

bool TProjectLifecycle::Save()
{
    FLastSaveFailed = false;
    TProjectState *state = FDocument->State();
    if (!state->IsChanged() || !FDocument->Serializer().IsOpen())
        return false;
    if (state->NeedsSaveDialog()) {
        const QString chosen = FDialogs->ChooseSaveFile(ProposedFile());
        if (chosen.isEmpty())
            return false;
        TakeFileName(chosen);
    }
    const TWriteResult result = WriteProject();
    // The next save asks for a place again, so that the user can choose one that works.
    if (result == TWriteResult::NotWritten)
        state->SetNeedsSaveDialog(true);
    return result == TWriteResult::Written;
}

bool TProjectLifecycle::SaveAs()
{
    FLastSaveFailed = false;
    TProjectState *state = FDocument->State();
    if (!FDocument->Serializer().IsOpen())
        return false;
    const QString chosen = FDialogs->ChooseSaveFile(ProposedFile());
    if (chosen.isEmpty())
        return false;
    // What a failed attempt gives back: the project goes on under its old file as if nothing
    // had been tried (its changed flag is only touched by a write that succeeded).
    const QString name = state->Name();
    const QString folder = state->Folder();
    const QString fileName = state->FileName();
    const QString projectName = FDocument->SaveFileName();
    const bool needsSaveDialog = state->NeedsSaveDialog();
    TakeFileName(chosen);
    if (WriteProject() == TWriteResult::Written)
        return true;
    FDocument->Serializer().SetProjectName(projectName);
    state->SetFileName(fileName);
    state->SetIdentity(name, folder);
    state->SetNeedsSaveDialog(needsSaveDialog);
    return false;
}

QString TProjectLifecycle::ProposedFile() const
{
    const TProjectState *state = FDocument->State();
    return QDir(state->Folder()).filePath(state->Name());
}

void TProjectLifecycle::TakeFileName(const QString &AChosen)
{
    // Whatever extension was typed, the project is a ".vcp" file of that name.
    const QFileInfo file(AChosen);
    QString name = file.completeBaseName();
    if (name.isEmpty())
        name = file.fileName();
    FDocument->State()->SetIdentity(name, QDir::toNativeSeparators(file.absolutePath()) + QDir::separator());
    FDocument->State()->SetNeedsSaveDialog(false);
}

TProjectLifecycle::TWriteResult TProjectLifecycle::WriteProject()
{
    TProjectState *state = FDocument->State();
    try {
        FDocument->UpdateDocument();
    } catch (const std::exception &AError) {
        // A value that cannot be written ends the save, not the program: the user is told, and
        // the project stays open with its changes.
        FLastSaveFailed = true;
        const QString shown =
            QFileInfo(TProjectSerializer::FileNameFor(*state, FDocument->SaveFileName())).fileName();
        FDialogs->Tell(QStringLiteral("Save project"),
                       QStringLiteral("\"%1\" was not saved. %2. The project stays open with its changes.")
                           .arg(shown, Sentence(AError.what())));
        return TWriteResult::NotSerialized;
    }
    const QString fileName = FDocument->SaveFileName();
    if (!Write(fileName)) {
        FLastSaveFailed = true;
        return TWriteResult::NotWritten;
    }
    if (IProjectHistory *history = state->History())
        history->MarkSaved();
    else
        state->SetChanged(false);
    emit Saved(fileName);
    return TWriteResult::Written;
}

bool TProjectLifecycle::Write(const QString &AFileName)
{
    const QString shown = QFileInfo(AFileName).fileName();
    QString reason;
    try {
        FDocument->WriteTo(AFileName);
        return true;
    } catch (const EProjectSaveError &AError) {
        reason = QString::fromUtf8(AError.what());
        if (AError.CanWriteDirectly) {
            if (!FDialogs->AskWriteDirectly(shown))
                return false;
            try {
                FDocument->WriteDirectlyTo(AFileName);
                return true;
            } catch (const std::exception &ADirectError) {
                reason = QString::fromUtf8(ADirectError.what());
            }
        }
    } catch (const std::exception &AError) {
        reason = QString::fromUtf8(AError.what());
    }
    FDialogs->Tell(QStringLiteral("Save project"),
                   QStringLiteral("\"%1\" was not saved. %2. The project stays open with its changes; "
                                  "save again to choose another place.")
                       .arg(shown, Sentence(reason.toUtf8().constData())));
    return false;
}
