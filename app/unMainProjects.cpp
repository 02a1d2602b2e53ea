// The main window's side of the project lifecycle: its commands, the cards and file dialogs
// that answer the lifecycle's questions, the title, the start screen's recent projects, and the
// settings file that remembers the window's place, the last project and the recent ones.

#include "app/unMainForm.h"

#include "app/unProjectLifecycle.h"
#include "app/unMainPanels.h"
#include "export/unExportConstantsForm.h"
#include "model/unAppSettingsFile.h"
#include "model/unProjectHistory.h"
#include "model/unProjectPrefetch.h"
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
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace {

const QString FileFilter = QStringLiteral("Vocora (*.vcp *.VCP)");

// A reason from below as a sentence of a message.
QString Sentence(QString AReason)
{
    QString reason = std::move(AReason);
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    return reason;
}

// A file's name as the status line's second part can show it whole: shortened in the middle
// when it is long, so that its end (".vcp", ".c") stays in view.
QString NameForStatusLine(QWidget *AStatusLabel, const QString &AVerb, const QString &AFileName)
{
    const QString name = QFileInfo(AFileName).fileName();
    const auto *text1 = AStatusLabel->findChild<QLabel *>(QStringLiteral("text1"));
    const auto *text2 = AStatusLabel->findChild<QLabel *>(QStringLiteral("text2"));
    if (!text1 || !text2)
        return name;
    // The second part gets what the line's width leaves after the first (the second may be
    // hidden or narrow now, while the line shows another text).
    const int spacing = AStatusLabel->layout() ? AStatusLabel->layout()->spacing() : 0;
    const int room = AStatusLabel->contentsRect().width() - text1->fontMetrics().horizontalAdvance(AVerb) - spacing
                     - 2 * text2->margin() - 4;
    return room > 0 ? text2->fontMetrics().elidedText(name, Qt::ElideMiddle, room) : name;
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

// The lifecycle's questions, answered with the window's cards and its save dialog.
class TdRVocoraMainForm::TLifecycleDialogs : public QObject, public ILifecycleDialogs
{
public:
    explicit TLifecycleDialogs(TdRVocoraMainForm *AForm) : QObject(AForm), FForm(AForm) {}

    TAnswer AskSave(const QString &AQuestion) override
    {
        FForm->DialogForm->SetDialog(QStringLiteral("Save project"), AQuestion, {dbYes, dbNo});
        switch (FForm->DialogForm->exec()) {
        case mrYes:
            return TAnswer::Yes;
        case mrNo:
            return TAnswer::No;
        default:
            return TAnswer::Closed;
        }
    }
    bool AskWriteDirectly(const QString &AShownName) override
    {
        FForm->DialogForm->SetDialog(
            QStringLiteral("Save project"),
            QStringLiteral("This folder does not let \"%1\" be replaced safely. Write over the file directly? "
                           "If that fails part-way, the file may be damaged.")
                .arg(AShownName),
            {dbYes, dbNo});
        return FForm->DialogForm->exec() == mrYes;
    }
    void Tell(const QString &ACaption, const QString &AMessage) override
    {
        FForm->DialogForm->SetDialog(ACaption, AMessage, {dbOK});
        FForm->DialogForm->exec();
    }
    QString ChooseSaveFile(const QString &AProposed) override
    {
        const TActionListSuspension suspended(FForm->VocoraActionList);
        return FForm->SaveFileFunc ? FForm->SaveFileFunc(AProposed) : QString();
    }

private:
    TdRVocoraMainForm *FForm;
};

void TdRVocoraMainForm::ConnectExportCard(TfrmExportConstants *ACard)
{
    connect(ACard, &TfrmExportConstants::Exported, this, [this](const QString &AFileName) {
        ShowStatusNote(QStringLiteral("Exported"),
                       NameForStatusLine(StatusLabel, QStringLiteral("Exported"), AFileName));
    });
}

void TdRVocoraMainForm::CreateLifecycle()
{
    FLifecycle = new TProjectLifecycle(Document, new TLifecycleDialogs(this), this);
    connect(FLifecycle, &TProjectLifecycle::Saved, this, [this](const QString &AFileName) {
        UpdateProjectTitle(false);
        AddRecentProject(AFileName);
        ShowStatusNote(QStringLiteral("Saved"), NameForStatusLine(StatusLabel, QStringLiteral("Saved"), AFileName));
    });
    connect(FLifecycle, &TProjectLifecycle::Opened, this, &TdRVocoraMainForm::AddRecentProject);

    // Save As: Ctrl+Shift+S, and the small button on the save button's corner. Unlike Save it
    // is there whenever a project is open, changed or not.
    actSaveProjectAs = VocoraActionList->AddAction(QStringLiteral("actSaveProjectAs"), QStringLiteral("Save Project As\u2026"),
                                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                                                   [this] { actSaveProjectAsExecute(); });
    addAction(actSaveProjectAs);
    VocoraActionList->SetUpdateHandler(actSaveProjectAs, [this] { return IsProjectOpen(); });
    actSaveProjectAs->setEnabled(IsProjectOpen());
    SaveAsButton = MenuPanel->SaveAsButton;
    BindButton(SaveAsButton, actSaveProjectAs);
    const QString saveAsHint = QStringLiteral("Save project as\u2026 (Ctrl + Shift + S)");
    HintForm->AttachHint(SaveAsButton, saveAsHint);
    SaveAsButton->setAccessibleName(saveAsHint);

    // The start screen's recent projects, shown while the start screen is.
    connect(ContentPanel, &TStartPanel::RecentProjectChosen, this, &TdRVocoraMainForm::OpenRecentProject);
    connect(ContentPanel, &TStartPanel::RecentProjectRemoved, this, &TdRVocoraMainForm::RemoveRecentProject);
    const auto showList = [this] { ContentPanel->ShowRecentList(Document->Commands()->Count() == 0); };
    connect(Document->Commands(), &TCommandList::CountChanged, this, showList);
    connect(Document->Commands(), &TCommandList::WasReset, this, showList);
    connect(ProjectState, &TProjectState::OpenChanged, this, showList);
    showList();
}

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
    FLifecycle->CreateUntitled(TAppSettingsFile::ProjectsFolder());
    UpdateProjectTitle(FProjectChanged);
}

void TdRVocoraMainForm::CreateProjectFromDialog()
{
    FLifecycle->CreateNew();
    UpdateProjectTitle(FProjectChanged);
    if (NewProjectForm->OpenSettingsCheckBox->isChecked()) {
        TButtonUtils::SetButtonPressedState(OpenSettingsButton, true, 1);
        frmSettings->ShowSettingsPage();
    }
}

void TdRVocoraMainForm::CloseCurrentProject()
{
    FLifecycle->Close();
    ContentPanel->raise();
}

bool TdRVocoraMainForm::OpenProject(const QString &AFileName)
{
    QString reason;
    if (FLifecycle->Open(AFileName, &reason)) {
        ContentPanel->raise();
        ProjectNameLabel->setText(QFileInfo(AFileName).fileName());
        ProjectViewForm->ProjectViewLayout->raise();
        StatusLabel->setToolTip(QString());
        return true;
    }
    // A file that is refused leaves the project, its commands and its settings as they were.
    if (!reason.isEmpty()) {
        const QString shown = QFileInfo(AFileName).fileName();
        ShowStatusNote(QStringLiteral("Not opened:"), shown);
        StatusLabel->setToolTip(QStringLiteral("%1 was not opened: %2").arg(QDir::toNativeSeparators(AFileName),
                                                                            reason));
        const QString kept = IsProjectOpen() ? QStringLiteral(" The open project stays as it was.") : QString();
        if (isVisible()) {
            DialogForm->SetDialog(QStringLiteral("Open project"),
                                  QStringLiteral("\"%1\" was not opened. %2.%3").arg(shown, Sentence(reason), kept),
                                  {dbOK});
            DialogForm->exec();
        } else {
            new TMessageWhenShown(this, QStringLiteral("Open project"),
                                  QStringLiteral("\"%1\" was not opened. %2.").arg(shown, Sentence(reason)));
        }
    }
    return false;
}

bool TdRVocoraMainForm::AskSaveBeforeReplacing(const QString &AQuestion, bool ACancelStops)
{
    return FLifecycle->AskSaveBeforeReplacing(AQuestion, ACancelStops);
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
    if (!AskSaveBeforeReplacing(TProjectLifecycle::SaveQuestion(FProjectSerializer->GetProjectName()), false))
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
    if (!AskSaveBeforeReplacing(TProjectLifecycle::SaveQuestion(FProjectSerializer->GetProjectName()), true))
        return;
    OpenProject(AFileName);
}

void TdRVocoraMainForm::actSaveProjectExecute()
{
    HintForm->hide();
    SaveProject();
}

void TdRVocoraMainForm::actSaveProjectAsExecute()
{
    HintForm->hide();
    SaveProjectAs();
}

bool TdRVocoraMainForm::SaveProjectAs()
{
    return FLifecycle->SaveAs();
}

void TdRVocoraMainForm::AddRecentProject(const QString &AFileName)
{
    FRecentProjects = RecentList::Added(FRecentProjects, AFileName);
    UpdateRecentList();
}

void TdRVocoraMainForm::RemoveRecentProject(const QString &AFileName)
{
    FRecentProjects = RecentList::Removed(FRecentProjects, AFileName);
    UpdateRecentList();
}

void TdRVocoraMainForm::UpdateRecentList()
{
    ContentPanel->SetRecentProjects(FRecentProjects);
}

bool TdRVocoraMainForm::OpenRecentProject(const QString &AFileName)
{
    HintForm->hide();
    // Gone since the list was drawn: it shows dimmed now, with its remove button.
    if (!QFileInfo(AFileName).isFile()) {
        UpdateRecentList();
        return false;
    }
    if (!AskSaveBeforeReplacing(TProjectLifecycle::SaveQuestion(FProjectSerializer->GetProjectName()), true))
        return false;
    return OpenProject(AFileName);
}

bool TdRVocoraMainForm::SaveProject()
{
    return FLifecycle->Save();
}

bool TdRVocoraMainForm::LastSaveFailed() const
{
    return FLifecycle->LastSaveFailed();
}


bool TdRVocoraMainForm::FormCloseQuery()
{
    return FLifecycle->CloseQuery();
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
    FRecentProjects = settings.RecentProjects;
    UpdateRecentList();
    if (present) {
        QPoint position = pos();
        if (settings.Left)
            position.setX(*settings.Left);
        if (settings.Top)
            position.setY(*settings.Top);
        move(position);
        KeepOnScreen();
    }
    // The start's read of its project may still run on the other core: the command page,
    // which needs nothing of it, is built meanwhile (in the view, hidden until it shows).
    const auto openAtStart = [this](const QString &AFileName) {
        if (TProjectPrefetch::Reading())
            (void)ProjectViewForm->Page();
        return OpenProject(AFileName);
    };
    // A project file given to the program is opened also on its very first start, when
    // there are no settings yet: that is how a file manager opens a project with the editor.
    if (FArguments.size() == 1)
        return openAtStart(FArguments.first());
    if (present && settings.LastProject)
        return openAtStart(*settings.LastProject);
    return false;
}

void TdRVocoraMainForm::SaveAppSettings()
{
    TAppSettings settings;
    settings.Left = x();
    settings.Top = y();
    if (FProjectSerializer->IsOpen() && !FProjectSerializer->GetProjectName().isEmpty())
        settings.LastProject = FProjectSerializer->GetProjectName();
    settings.RecentProjects = FRecentProjects;
    QString error;
    if (!TAppSettingsFile::Write(SettingsFileName(), settings, &error))
        qWarning("Cannot write the settings file %s: %s", qPrintable(SettingsFileName()), qPrintable(error));
}
