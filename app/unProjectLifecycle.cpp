// The main window's handling of projects (new, open, save, close, the hand-over from a second
// start) and of the settings file that remembers the window's place and the last project.

#include "app/unMainForm.h"

#include "app/unMainPanels.h"
#include "model/unAppSettingsFile.h"
#include "model/unProjectHistory.h"
#include "ui/unActionList.h"
#include "ui/unDialogForm.h"
#include "ui/unHintForm.h"
#include "views/unNewProjectForm.h"
#include "views/unProjectViewForm.h"
#include "views/unSettingsForm.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

const QString FileFilter = QStringLiteral("Vocora (*.vcp *.VCP)");

// Opening, creating or closing a project starts its history afresh.
void ClearHistory(TProjectState *AState)
{
    if (IProjectHistory *history = AState->History())
        history->Clear();
}

QString SaveQuestion(const QString &AName)
{
    // No closing quotation mark: the question reads as the program has always asked it.
    return QStringLiteral("Save project \"%1?").arg(AName);
}

} // namespace

void TdRVocoraMainForm::CreateFileDialogs()
{
    // Shown without an owner, so that none of the window's dark style reaches them (their
    // labels would be light on light), but modal and over the window.
    const auto run = [this](QFileDialog &ADialog) {
        ADialog.setWindowModality(Qt::ApplicationModal);
        ADialog.adjustSize();
        ADialog.move(geometry().center() - QPoint(ADialog.width() / 2, ADialog.height() / 2));
        if (ADialog.exec() != QDialog::Accepted || ADialog.selectedFiles().isEmpty())
            return QString();
        return ADialog.selectedFiles().constFirst();
    };
    OpenFileFunc = [run](const QString &AFolder) {
        QFileDialog dialog(nullptr, QStringLiteral("Open Project"), AFolder, FileFilter);
        dialog.setObjectName(QStringLiteral("OpenProjectDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("vcp"));
        return run(dialog);
    };
    SaveFileFunc = [run](const QString &AFile) {
        QFileDialog dialog(nullptr, QStringLiteral("Save Project"), AFile, FileFilter);
        dialog.setObjectName(QStringLiteral("SaveProjectDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("vcp"));
        // Saving over a project is what Save means; the program has never asked about it.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        return run(dialog);
    };
}

void TdRVocoraMainForm::UpdateProjectTitle(bool AChanged)
{
    // No name while no project is open (after a failed opening): the title must not name a
    // project that is not there.
    if (!IsProjectOpen()) {
        ProjectNameLabel->clear();
        return;
    }
    ProjectNameLabel->setText(ProjectState->Name() + QLatin1String(TProjectState::Extension)
                              + (AChanged ? QStringLiteral("*") : QString()));
}

QString TdRVocoraMainForm::ProjectTitle() const
{
    return ProjectNameLabel->text();
}

int TdRVocoraMainForm::StatusNoteMs()
{
    return qEnvironmentVariableIsSet("VOCORA_STATUS_NOTE_MS") ? qEnvironmentVariableIntValue("VOCORA_STATUS_NOTE_MS")
                                                               : 6000;
}

void TdRVocoraMainForm::ShowStatusNote(const QString &AText1, const QString &AText2)
{
    TStatusLabel::SetText(StatusLabel, AText1, AText2, true);
    FStatusNoteTimer->start(StatusNoteMs());
}

void TdRVocoraMainForm::ShowDeviceStatus()
{
    TStatusLabel::SetText(StatusLabel,
                          FBrikConnected ? QStringLiteral("Device connected") : QStringLiteral("Device disconnected"),
                          QString(), true);
}

void TdRVocoraMainForm::CreateUntitledProject()
{
    FProjectSerializer->CreateNewProject();
    FProjectOpen = FProjectSerializer->IsOpen();
    const QString folder = TAppSettingsFile::ProjectsFolder();
    if (!QDir().mkpath(folder))
        qWarning("Cannot create the projects folder %s", qPrintable(folder));
    ProjectState->SetIdentity(QStringLiteral("Untitled"), QDir::toNativeSeparators(folder));
    UpdateProjectTitle(FProjectChanged);
    FNeedSaveDialog = true;
    ClearHistory(ProjectState);
}

void TdRVocoraMainForm::CreateProjectFromDialog()
{
    FProjectSerializer->CreateNewProject();
    FProjectOpen = FProjectSerializer->IsOpen();
    UpdateProjectTitle(FProjectChanged);
    if (NewProjectForm->OpenSettingsCheckBox->isChecked()) {
        TButtonUtils::SetButtonPressedState(OpenSettingsButton, true, 1);
        frmSettings->ShowSettingsPage();
    }
    ClearHistory(ProjectState);
    // Not written yet: no undo brings it back to a saved state.
    FProjectChanged = true;
    if (IProjectHistory *history = ProjectState->History())
        history->MarkUnsaved();
}

void TdRVocoraMainForm::CloseCurrentProject()
{
    FProjectSerializer->CloseProject();
    FProjectOpen = false;
    ProjectViewForm->RemoveAllTabs();
    ContentPanel->raise();
    ClearHistory(ProjectState);
}

bool TdRVocoraMainForm::OpenProject(const QString &AFileName)
{
    if (AFileName.isEmpty() || !QFileInfo(AFileName).isFile())
        return false;
    TVoiceCommandList &list = ProjectViewForm->GetVoiceCommandsList();
    try {
        FProjectSerializer->LoadFromFile(AFileName);
        FProjectOpen = true;
        FProjectSerializer->DeserializeNewProjectFormData(ProjectState);
        FProjectSerializer->DeserializeSettings();
        std::vector<TVoiceCommand> commands;
        FProjectSerializer->DeserializeVoiceCommands(commands);
        for (TVoiceCommand &command : commands)
            ProjectViewForm->AddVoiceCommand(std::make_unique<TVoiceCommand>(std::move(command)));
    } catch (const std::exception &AError) {
        // A half-read project must not stay open: saving it would overwrite the file with
        // what little was read. The commands read so far go with it.
        if (FProjectSerializer->IsOpen()) {
            FProjectSerializer->CloseProject();
            ProjectViewForm->RemoveAllTabs();
        }
        FProjectOpen = false;
        ClearHistory(ProjectState);
        ShowStatusNote(QStringLiteral("Not opened:"), QFileInfo(AFileName).fileName());
        StatusLabel->setToolTip(QStringLiteral("%1 was not opened: %2").arg(QDir::toNativeSeparators(AFileName),
                                                                            QString::fromUtf8(AError.what())));
        return false;
    }
    if (!list.empty())
        ProjectViewForm->PlaceView();
    for (size_t i = 0; i < list.size(); ++i) {
        ProjectViewForm->CreateTab(QString());
        ProjectViewForm->CreateTabListItem(QString());
    }
    if (!list.empty()) {
        ProjectViewForm->SetFocusToTab(int(FProjectSerializer->ProjectXML().GetVoiceCommands().Count()) - 1);
        ProjectViewForm->UpdateVoiceCommandForm();
        frmSettings->ForbidSettingsChange();
    }
    ProjectState->SetFileName(AFileName);
    FProjectChanged = false;
    // What reading the file did to the pages is no edit the user could undo.
    ClearHistory(ProjectState);
    ProjectNameLabel->setText(QFileInfo(AFileName).fileName());
    ProjectViewForm->ProjectViewLayout->raise();
    StatusLabel->setToolTip(QString());
    return true;
}

bool TdRVocoraMainForm::AskSaveBeforeReplacing(const QString &AQuestion, bool ACancelStops)
{
    FLastSaveFailed = false;
    if (!FProjectChanged)
        return true;
    DialogForm->SetDialog(QStringLiteral("Save project"), AQuestion, {dbYes, dbNo});
    const int answer = DialogForm->exec();
    if (answer == mrYes) {
        SaveProject();
        // Going on after a save that could not write would lose the changes for good.
        return !FLastSaveFailed;
    }
    return answer == mrNo || !ACancelStops;
}

void TdRVocoraMainForm::actNewProjectExecute()
{
    HintForm->hide();
    if (!AskSaveBeforeReplacing(QStringLiteral("Save previous project?"), true))
        return;
    if (NewProjectForm->exec() != mrYes)
        return;
    CloseCurrentProject();
    CreateProjectFromDialog();
}

void TdRVocoraMainForm::actOpenProjectExecute()
{
    HintForm->hide();
    if (!AskSaveBeforeReplacing(SaveQuestion(FProjectSerializer->GetProjectName()), false))
        return;
    VocoraActionList->SetState(TActionList::TState::Suspended);
    const QString file = OpenFileFunc(ProjectState->Folder());
    VocoraActionList->SetState(TActionList::TState::Normal);
    if (file.isEmpty())
        return;
    CloseCurrentProject();
    OpenProject(file);
}

void TdRVocoraMainForm::OpenForwardedProject(const QString &AFileName)
{
    if (!QFileInfo(AFileName).isFile())
        return;
    // Unlike the hand-over of old, the user's unsaved changes are asked about first; closing
    // the question keeps the project and drops the hand-over.
    if (!AskSaveBeforeReplacing(SaveQuestion(FProjectSerializer->GetProjectName()), true))
        return;
    CloseCurrentProject();
    OpenProject(AFileName);
}

void TdRVocoraMainForm::actSaveProjectExecute()
{
    HintForm->hide();
    SaveProject();
}

bool TdRVocoraMainForm::SaveProject()
{
    FLastSaveFailed = false;
    if (!FProjectChanged || !FProjectSerializer->IsOpen())
        return false;
    if (FNeedSaveDialog) {
        VocoraActionList->SetState(TActionList::TState::Suspended);
        const QString chosen = SaveFileFunc(QDir(ProjectState->Folder()).filePath(ProjectState->Name()));
        VocoraActionList->SetState(TActionList::TState::Normal);
        if (chosen.isEmpty())
            return false;
        // Whatever extension was typed, the project is a ".vcp" file of that name.
        const QFileInfo file(chosen);
        QString name = file.completeBaseName();
        if (name.isEmpty())
            name = file.fileName();
        ProjectState->SetIdentity(name, QDir::toNativeSeparators(file.absolutePath()) + QDir::separator());
        FNeedSaveDialog = false;
    }
    FProjectSerializer->ProjectXML().SetProjectVersion(QString::fromLatin1(TXMLProject::cProjectVersion));
    FProjectSerializer->SerializeNewProjectFormData(ProjectState);
    FProjectSerializer->SerializeSettingsFormData(frmSettings);
    FProjectSerializer->SerializeVoiceCommands(ProjectViewForm->GetVoiceCommandsList());
    const QString fileName = FProjectSerializer->GetProjectName();
    if (!WriteProjectFile(fileName)) {
        FLastSaveFailed = true;
        // The next save asks for a place again, so that the user can choose one that works.
        FNeedSaveDialog = true;
        return false;
    }
    ProjectState->SetFileName(fileName);
    FProjectChanged = false;
    if (IProjectHistory *history = ProjectState->History())
        history->MarkSaved();
    UpdateProjectTitle(false);
    return true;
}

bool TdRVocoraMainForm::WriteProjectFile(const QString &AFileName)
{
    const QString shown = QFileInfo(AFileName).fileName();
    QString reason;
    try {
        FProjectSerializer->SaveToFile(AFileName);
        return true;
    } catch (const EProjectSaveError &AError) {
        reason = QString::fromUtf8(AError.what());
        if (AError.CanWriteDirectly) {
            DialogForm->SetDialog(
                QStringLiteral("Save project"),
                QStringLiteral("This folder does not let \"%1\" be replaced safely. Write over the file directly? "
                               "If that fails part-way, the file may be damaged.")
                    .arg(shown),
                {dbYes, dbNo});
            if (DialogForm->exec() != mrYes)
                return false;
            try {
                FProjectSerializer->SaveToFileDirectly(AFileName);
                return true;
            } catch (const std::exception &ADirectError) {
                reason = QString::fromUtf8(ADirectError.what());
            }
        }
    } catch (const std::exception &AError) {
        reason = QString::fromUtf8(AError.what());
    }
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    DialogForm->SetDialog(QStringLiteral("Save project"),
                          QStringLiteral("\"%1\" was not saved. %2. The project stays open with its changes; "
                                         "save again to choose another place.")
                              .arg(shown, reason),
                          {dbOK});
    DialogForm->exec();
    return false;
}

bool TdRVocoraMainForm::FormCloseQuery()
{
    if (!FProjectChanged)
        return true;
    DialogForm->SetDialog(QStringLiteral("Save project"), SaveQuestion(ProjectState->Name()), {dbYes, dbNo});
    switch (DialogForm->exec()) {
    case mrYes:
        return SaveProject();
    case mrNo:
        return true;
    default:
        return false;
    }
}

QString TdRVocoraMainForm::SettingsFileName() const
{
    return TAppSettingsFile::DefaultPath();
}

void TdRVocoraMainForm::KeepOnScreen()
{
    // The title bar is what the user drags the window by: some of it must be on a screen.
    const QRect title(pos(), QSize(width(), MainLayout::TitleBar.height()));
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen->geometry().intersects(title))
            return;
    CenterOnPrimaryScreen();
}

bool TdRVocoraMainForm::LoadAppSettings()
{
    TAppSettings settings;
    const bool present = TAppSettingsFile::Read(SettingsFileName(), settings);
    if (present) {
        QPoint position = pos();
        if (settings.Left)
            position.setX(*settings.Left);
        if (settings.Top)
            position.setY(*settings.Top);
        move(position);
        KeepOnScreen();
    }
    // A project file given to the program is opened also on its very first start, when
    // there are no settings yet: that is how a file manager opens a project with the editor.
    if (FArguments.size() == 1)
        return OpenProject(FArguments.first());
    if (present && settings.LastProject)
        return OpenProject(*settings.LastProject);
    return false;
}

void TdRVocoraMainForm::SaveAppSettings()
{
    TAppSettings settings;
    settings.Left = x();
    settings.Top = y();
    if (FProjectSerializer->IsOpen() && !FProjectSerializer->GetProjectName().isEmpty())
        settings.LastProject = FProjectSerializer->GetProjectName();
    QString error;
    if (!TAppSettingsFile::Write(SettingsFileName(), settings, &error))
        qWarning("Cannot write the settings file %s: %s", qPrintable(SettingsFileName()), qPrintable(error));
}
