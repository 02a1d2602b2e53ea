// The main window's handling of projects (new, open, save, close, the hand-over from a second
// start) and of the settings file that remembers the window's place and the last project.

#include "app/unMainForm.h"

#include "app/unMainPanels.h"
#include "model/unAppSettingsFile.h"
#include "model/unProjectHistory.h"
#include "ui/unActionList.h"
#include "ui/unCardForm.h"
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

#include <utility>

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

// A reason from below as a sentence of a message.
QString Sentence(const char *AReason)
{
    QString reason = QString::fromUtf8(AReason);
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    return reason;
}

// Shows a message card once the window is on screen: an opening refused at start-up is told
// when the user can read it.
class TMessageWhenShown : public QObject
{
public:
    TMessageWhenShown(TdRVocoraMainForm *AForm, QString ACaption, QString AMessage)
        : QObject(AForm), FForm(AForm), FCaption(std::move(ACaption)), FMessage(std::move(AMessage))
    {
        if (AForm->isVisible())
            QTimer::singleShot(0, this, &TMessageWhenShown::Show);
        else
            AForm->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AWatched == FForm && AEvent->type() == QEvent::Show) {
            FForm->removeEventFilter(this);
            QTimer::singleShot(0, this, &TMessageWhenShown::Show);
        }
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    void Show()
    {
        // Another card first: this one waits its turn.
        if (TCardForm::AnyCardBusy()) {
            QTimer::singleShot(50, this, &TMessageWhenShown::Show);
            return;
        }
        deleteLater();
        FForm->DialogForm->SetDialog(FCaption, FMessage, {dbOK});
        FForm->DialogForm->exec();
    }

    TdRVocoraMainForm *FForm;
    QString FCaption;
    QString FMessage;
};

} // namespace

void TdRVocoraMainForm::CreateFileDialogs()
{
    // Shown without an owner, so that none of the window's dark style reaches them (their
    // labels would be light on light), but modal and over the window.
    const auto run = [this](QFileDialog &ADialog) {
        ADialog.setWindowModality(Qt::ApplicationModal);
        ADialog.adjustSize();
        ADialog.move(geometry().center() - QPoint(ADialog.width() / 2, ADialog.height() / 2));
        const bool accepted = ADialog.exec() == QDialog::Accepted && !ADialog.selectedFiles().isEmpty();
        // A dialog without an owner gives the keyboard back to nobody: the window takes it again.
        activateWindow();
        return accepted ? ADialog.selectedFiles().constFirst() : QString();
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
    // The file's own name: a project opened as "Demo.VCP" keeps its extension's letters.
    QString title = ProjectState->Name() + QLatin1String(TProjectState::Extension);
    const QString current = FProjectSerializer ? FProjectSerializer->GetProjectName() : QString();
    if (!current.isEmpty() && TProjectSerializer::FileNameFor(*ProjectState, current) == current)
        title = QFileInfo(current).fileName();
    ProjectNameLabel->setText(title + (AChanged ? QStringLiteral("*") : QString()));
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
    Document->CreateNew();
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
    Document->CreateNew();
    UpdateProjectTitle(FProjectChanged);
    if (NewProjectForm->OpenSettingsCheckBox->isChecked()) {
        TButtonUtils::SetButtonPressedState(OpenSettingsButton, true, 1);
        frmSettings->ShowSettingsPage();
    }
    ClearHistory(ProjectState);
    // Not written yet: no undo brings it back to a saved state.
    if (IProjectHistory *history = ProjectState->History())
        history->MarkUnsaved();
    else
        FProjectChanged = true;
}

void TdRVocoraMainForm::CloseCurrentProject()
{
    Document->Close();
    ContentPanel->raise();
    ClearHistory(ProjectState);
}

bool TdRVocoraMainForm::OpenProject(const QString &AFileName)
{
    if (AFileName.isEmpty() || !QFileInfo(AFileName).isFile())
        return false;
    // The whole file is read and checked before anything of the open project changes: a file
    // that is refused leaves the project, its commands and its settings as they were.
    TProjectFile read;
    try {
        read = Document->Read(AFileName);
    } catch (const std::exception &AError) {
        const QString shown = QFileInfo(AFileName).fileName();
        ShowStatusNote(QStringLiteral("Not opened:"), shown);
        StatusLabel->setToolTip(QStringLiteral("%1 was not opened: %2").arg(QDir::toNativeSeparators(AFileName),
                                                                            QString::fromUtf8(AError.what())));
        const QString kept = IsProjectOpen() ? QStringLiteral(" The open project stays as it was.") : QString();
        if (isVisible()) {
            DialogForm->SetDialog(QStringLiteral("Open project"),
                                  QStringLiteral("\"%1\" was not opened. %2.%3").arg(shown, Sentence(AError.what()), kept),
                                  {dbOK});
            DialogForm->exec();
        } else {
            new TMessageWhenShown(this, QStringLiteral("Open project"),
                                  QStringLiteral("\"%1\" was not opened. %2.").arg(shown, Sentence(AError.what())));
        }
        return false;
    }
    CloseCurrentProject();
    Document->Adopt(std::move(read));
    // What reading the file did to the pages is no edit the user could undo.
    ClearHistory(ProjectState);
    if (IProjectHistory *history = ProjectState->History())
        history->MarkSaved();
    else
        FProjectChanged = false;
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
    // The open project goes only once the chosen file has been read.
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
    try {
        Document->UpdateDocument();
    } catch (const std::exception &AError) {
        // A value that cannot be written ends the save, not the program: the user is told, and
        // the project stays open with its changes.
        FLastSaveFailed = true;
        DialogForm->SetDialog(QStringLiteral("Save project"),
                              QStringLiteral("\"%1\" was not saved. %2. The project stays open with its changes.")
                                  .arg(QFileInfo(TProjectSerializer::FileNameFor(*ProjectState, FProjectSerializer->GetProjectName()))
                                           .fileName(),
                                       Sentence(AError.what())),
                              {dbOK});
        DialogForm->exec();
        return false;
    }
    const QString fileName = FProjectSerializer->GetProjectName();
    if (!WriteProjectFile(fileName)) {
        FLastSaveFailed = true;
        // The next save asks for a place again, so that the user can choose one that works.
        FNeedSaveDialog = true;
        return false;
    }
    if (IProjectHistory *history = ProjectState->History())
        history->MarkSaved();
    else
        FProjectChanged = false;
    UpdateProjectTitle(false);
    return true;
}

bool TdRVocoraMainForm::WriteProjectFile(const QString &AFileName)
{
    const QString shown = QFileInfo(AFileName).fileName();
    QString reason;
    try {
        Document->WriteTo(AFileName);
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
                Document->WriteDirectlyTo(AFileName);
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
    // The title bar is what the user drags the window by and closes it with: all of it must be
    // on a screen. One that is on none puts the window in the middle of the primary screen.
    const QRect title(pos(), QSize(width(), MainLayout::TitleBar.height()));
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    if (const std::optional<QPoint> at = StartUp::TitleBarOnScreens(title, screens))
        move(*at);
    else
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
