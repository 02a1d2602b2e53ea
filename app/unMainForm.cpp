#include "app/unMainForm.h"

#include "app/unAboutForm.h"
#include "app/unMainPanels.h"
#include "app/unVersion.h"
#include "app/unAudioLinks.h"
#include "app/unInstanceLinks.h"
#include "audio/unRecordForm.h"
#include "device/unBrikWaitForm.h"
#include "device/unDllLoader.h"
#include "device/unTestForm.h"
#include "device/unVocoraIntf.h"
#include "export/unExportConstantsForm.h"
#include "model/unConstantsGenerator.h"
#include "ui/unActionList.h"
#include "ui/unArt.h"
#include "ui/unCardForm.h"
#include "ui/unChrome.h"
#include "ui/unDialogForm.h"
#include "ui/unHelp.h"
#include "ui/unHintForm.h"
#include "ui/unLook.h"
#include "views/unImportForm.h"
#include "views/unNewProjectForm.h"
#include "views/unProjectViewForm.h"
#include "views/unVoiceCommandForm.h"
#include "views/unPulseParametersForm.h"
#include "views/unSettingsForm.h"
#include "views/unUndoHistory.h"

#include <QApplication>
#include <QScrollArea>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <exception>
#include <utility>

TdRVocoraMainForm *dRVocoraMainForm = nullptr;

TdRVocoraMainForm::TdRVocoraMainForm(QWidget *AParent, const QStringList &AArguments)
    : QWidget(AParent, Qt::Window | Qt::FramelessWindowHint),
      Document(new TProjectDocument(this)), ProjectState(Document->State()),
      FProjectChanged(ProjectState, &TProjectState::IsChanged, &TProjectState::SetChanged),
      FNeedSaveDialog(ProjectState, &TProjectState::NeedsSaveDialog, &TProjectState::SetNeedsSaveDialog),
      FProjectOpen(ProjectState, &TProjectState::IsOpen, &TProjectState::SetOpen),
      FProjectSerializer(&Document->Serializer()),
    FArguments(AArguments)
{
    dRVocoraMainForm = this;
    // The history lives with the project state and dies with it.
    FHistory = new TUndoHistory(ProjectState);
    setObjectName(QStringLiteral("dRVocoraMainForm"));
    setWindowTitle(QStringLiteral("Vocora"));
    QIcon appIcon;
    for (const int size : {16, 32, 48, 64})
        appIcon.addPixmap(TArt::Pixmap(QStringLiteral(":/icons/vocora.svg"), QSize(size, size)));
    setWindowIcon(appIcon);
    // The window and its bars draw themselves; the cards and pages laid over them carry the
    // dark look's sheet.
    Chrome::SetTextColour(this, Chrome::Text);
    // 1. No platform border; fixed size.
    setFixedSize(FormWidth, FormHeight);

    // The help viewer, before anything that may build a card which offers it.
    FHelp = std::make_unique<THelp>(QStringLiteral("Vocora.chm"));
    FHelp->SetAnchorWindow(this);

    CreateControls();
    CreateActions();
    // 2. The single instances, in their fixed order.
    CreateSingleInstances();
    PutStatusLinksLast();
    CreateFileDialogs();
    CreateLifecycle();
    // 4. The device libraries; without them the editor works without a device.
    FDLLLoaded = LoadDeviceLibraries();
    if (!FDLLLoaded)
        qWarning("Device libraries not loaded: %s", qPrintable(DeviceLibrariesError()));
    // 5. No device seen yet, nothing to save.
    FBrikConnected = false;
    FProjectChanged = false;
    // 8. Centred on the primary screen.
    CenterOnPrimaryScreen();
    // 9. Where the window stood last time, and the project to start with.
    FStatusNoteTimer = new QTimer(this);
    FStatusNoteTimer->setSingleShot(true);
    connect(FStatusNoteTimer, &QTimer::timeout, this, &TdRVocoraMainForm::ShowDeviceStatus);
    connect(ProjectState, &TProjectState::IdentityChanged, this, [this] { UpdateProjectTitle(FProjectChanged); });
    connect(ProjectState, &TProjectState::ChangedChanged, this, [this](bool AChanged) { UpdateProjectTitle(AChanged); });
    connect(ProjectState, &TProjectState::OpenChanged, this, [this] { UpdateProjectTitle(FProjectChanged); });
    if (!LoadAppSettings())
        CreateUntitledProject();
    // On a screen lower than the window the content scrolls; the bars stay in sight.
    FitToScreen();
    // Keys go to the window's commands, not into a field of the settings page waiting unseen
    // beside the window.
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
    // 11. The status line starts without a device (a note on a project that would not open
    // stays for its while).
    if (!FStatusNoteTimer->isActive())
        TStatusLabel::SetText(StatusLabel, QStringLiteral("Device disconnected"), QString(), false);
}

TdRVocoraMainForm::~TdRVocoraMainForm()
{
    // What the teardown asks of a card not built yet must not build it on a window half gone.
    frmSettings.Retire();
    NewProjectForm.Retire();
    frmExportConstants.Retire();
    frmAbout.Retire();
    BrikWaitForm.Retire();
    PulseParamtersForm.Retire();
    RecordForm.Retire();
    ::DialogForm.DropFactoryOf(this);
    // The focus leaves the window's controls while its base class tears them down: the small
    // screen's scrolling must not follow it into a window that is half gone.
    if (ContentScroll)
        qApp->disconnect(ContentScroll);
    // The pages die after this body: their last notifications must not reach this window.
    if (TfrmSettings *page = frmSettings.IfBuilt())
        page->RemoveObserver(this);
    ProjectViewForm->RemoveObserver(this);
    // The view's page may lie in the content area, which dies before the view would.
    delete ProjectViewForm;
    ProjectViewForm = nullptr;
    if (FInstanceServer)
        FInstanceServer->SetReceiver(nullptr);
    if (FDLLLoaded) {
        // No notification may reach a window that is going away (the handlers reach the
        // program's current main window, which may already be another one).
        if (dRVocoraMainForm == this) {
            VocoraIntf->SetOnConnected(nullptr);
            VocoraIntf->SetOnDisconnected(nullptr);
        }
        UnloadDeviceLibraries();
    }
    // The balloon and the cards die with the window; nothing may reach them afterwards.
    if (dRVocoraMainForm == this)
        dRVocoraMainForm = nullptr;
}

void TdRVocoraMainForm::CreateControls()
{
    TitlePanel = new TTitleBar(this);
    TitleIcon = TitlePanel->TitleIcon;
    TitleLabel = TitlePanel->TitleLabel;
    ProjectNameLabel = TitlePanel->ProjectNameLabel;
    HelpButton = TitlePanel->HelpButton;
    MinimizeButton1 = TitlePanel->MinimizeButton1;
    CloseButton = TitlePanel->CloseButton;
    connect(MinimizeButton1, &QToolButton::clicked, this, [this] { showMinimized(); });
    connect(CloseButton, &QToolButton::clicked, this, &TdRVocoraMainForm::CloseButtonClick);

    MenuPanel = new TMenuPanel(this);
    NewProjectButton = MenuPanel->NewProjectButton;
    SaveProjectButton = MenuPanel->SaveProjectButton;
    OpenProjectButton = MenuPanel->OpenProjectButton;
    UploadProjectButton = MenuPanel->UploadProjectButton;
    UndoButton = MenuPanel->UndoButton;
    RedoButton = MenuPanel->RedoButton;
    ImportButton = MenuPanel->ImportButton;
    ProgressPanel = MenuPanel->ProgressPanel;
    ProgressBar = MenuPanel->ProgressBar;
    UploadingLabel = MenuPanel->UploadingLabel;
    OpenSettingsButton = MenuPanel->OpenSettingsButton;

    // Content area: the start screen, with the settings area waiting just outside on the right.
    const QRect content(QPoint(0, 0), MainLayout::ContentArea.size());
    ContentArea = new QWidget(this);
    ContentArea->setObjectName(QStringLiteral("ContentArea"));
    ContentArea->setGeometry(MainLayout::ContentArea);
    ContentLayout = new QWidget(ContentArea);
    ContentLayout->setObjectName(QStringLiteral("ContentLayout"));
    ContentLayout->setGeometry(content);
    SettingsLayout = new QWidget(ContentArea);
    SettingsLayout->setObjectName(QStringLiteral("SettingsLayout"));
    SettingsLayout->setGeometry(content.translated(FormWidth, 0));
    ContentPanel = new TStartPanel(ContentLayout);
    AddVoiceCmdButton = ContentPanel->AddVoiceCmdButton;
    ContentHidePanel = new QWidget(this);
    ContentHidePanel->setObjectName(QStringLiteral("ContentHidePanel"));
    ContentHidePanel->setGeometry(MainLayout::ContentArea);
    ContentHidePanel->lower();

    StatusPanel = new TStatusPanel(this);
    StatusLabel = StatusPanel->StatusLabel;
    F1HelpLabel = StatusPanel->F1HelpLabel;
    F2AboutLabel = StatusPanel->F2AboutLabel;
    F3ExpartLabel = StatusPanel->F3ExpartLabel;
    UsbStatusButton = StatusPanel->UsbStatusButton;
    USBStatusButtonPanel = StatusPanel->USBStatusButtonPanel;
    connect(StatusPanel->USBStatusButtonPanel, &TUsbIndicatorPanel::Entered, this, [this] {
        if (FUsbHintEnabled)
            UsbStatusButtonMouseEnter();
    });
    connect(StatusPanel->USBStatusButtonPanel, &TUsbIndicatorPanel::Left, this, [this] {
        if (FUsbHintEnabled)
            OnButtonMouseLeave();
    });
    connect(StatusPanel->USBStatusButtonPanel, &TUsbIndicatorPanel::DoubleClicked, this,
            &TdRVocoraMainForm::UsbStatusButtonDblClick);

    PlayDisableLayout = new QWidget(this);
    PlayDisableLayout->setObjectName(QStringLiteral("PlayDisableLayout"));
    PlayDisableLayout->setGeometry(rect());
    PlayDisableLayout->hide();
}

void TdRVocoraMainForm::CreateActions()
{
    VocoraActionList = new TActionList(this);
    auto &list = *VocoraActionList;
    actNewProject = list.AddAction(QStringLiteral("actNewProject"), QStringLiteral("New Project"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] { actNewProjectExecute(); });
    actOpenProject = list.AddAction(QStringLiteral("actOpenProject"), QStringLiteral("Open Project"), QKeySequence(Qt::CTRL | Qt::Key_O), [this] { actOpenProjectExecute(); });
    actSaveProject = list.AddAction(QStringLiteral("actSaveProject"), QStringLiteral("Save Project"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] { actSaveProjectExecute(); });
    actAddNewVoiceCmd = list.AddAction(QStringLiteral("actAddNewVoiceCmd"), QStringLiteral("Add New Voice Command"), QKeySequence(Qt::CTRL | Qt::Key_Insert), [this] { actAddNewVoiceCmdExecute(); });
    actRemoveVoiceCmd = list.AddAction(QStringLiteral("actRemoveVoiceCmd"), QStringLiteral("Remove Voice Commad"), QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { actRemoveVoiceCmdExecute(); });
    actEditVoiceCmd = list.AddAction(QStringLiteral("actEditVoiceCmd"), QStringLiteral("Edit Voice Command"), QKeySequence(Qt::CTRL | Qt::Key_E), [this] { actEditVoiceCmdExecute(); });
    actShowSettings = list.AddAction(QStringLiteral("actShowSettings"), QStringLiteral("Settings."), QKeySequence(Qt::CTRL | Qt::Key_T), [this] { actShowSettingsExecute(); });
    actExportConstants = list.AddAction(QStringLiteral("actExportConstants"), QString(), QKeySequence(Qt::Key_F3), [this] { actExportConstantsExecute(); });
    actShowHelp = list.AddAction(QStringLiteral("actShowHelp"), QString(), QKeySequence(Qt::Key_F1), [this] { actShowHelpExecute(); });
    actShowAbout = list.AddAction(QStringLiteral("actShowAbout"), QString(), QKeySequence(Qt::Key_F2), [this] { actShowAboutExecute(); });
    // The upload button's hint promises Ctrl+U, so the command answers to it.
    actUpload = list.AddAction(QStringLiteral("actUpload"), QString(), QKeySequence(Qt::CTRL | Qt::Key_U), [this] { actUploadExecute(); });
    actUndo = list.AddAction(QStringLiteral("actUndo"), QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { actUndoExecute(); });
    actRedo = list.AddAction(QStringLiteral("actRedo"), QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { actRedoExecute(); });
    // Ctrl+Y too, as most editors on the platform take it for redo.
    actRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    actImportCommands = list.AddAction(QStringLiteral("actImportCommands"), QStringLiteral("Import commands\u2026"), QKeySequence(Qt::CTRL | Qt::Key_I), [this] { actImportCommandsExecute(); });
    actTestProject = list.AddAction(QStringLiteral("actTestProject"), QStringLiteral("Test on the board"), QKeySequence(Qt::Key_F5), [this] { actTestProjectExecute(); });
    actTestProject->setToolTip(QStringLiteral("Try the uploaded project on the board (F5)"));
    CreateCheckAction();
    // The selected command from the keyboard: moved one place (one step each), its neighbours
    // selected, played and stopped. Space belongs to a focused button or text field first.
    const auto viewAction = [&list, this](const char *AName, const char *AText, const char *AHint,
                                          QList<QKeySequence> AKeys, std::function<void(TProjectViewForm &)> ARun) {
        QAction *action = list.AddAction(QString::fromLatin1(AName), QString::fromLatin1(AText), AKeys.value(0),
                                         [this, ARun] {
                                             if (ProjectViewForm)
                                                 ARun(*ProjectViewForm);
                                         });
        action->setShortcuts(AKeys);
        action->setToolTip(QString::fromLatin1(AHint));
        return action;
    };
    const QList<QAction *> viewActions{
        viewAction("actMoveCommandLeft", "Move command left", "Move the command one place left (Ctrl + Shift + PgUp)",
                   {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp)}, [](TProjectViewForm &AView) { AView.MoveSelectedCommand(-1); }),
        viewAction("actMoveCommandRight", "Move command right", "Move the command one place right (Ctrl + Shift + PgDn)",
                   {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown)}, [](TProjectViewForm &AView) { AView.MoveSelectedCommand(1); }),
        viewAction("actNextCommand", "Next command", "Select the next command (Ctrl + PgDn)",
                   {QKeySequence(Qt::CTRL | Qt::Key_PageDown), QKeySequence(Qt::CTRL | Qt::Key_Tab)},
                   [](TProjectViewForm &AView) { AView.SelectNeighbour(1, true); }),
        viewAction("actPreviousCommand", "Previous command", "Select the previous command (Ctrl + PgUp)",
                   {QKeySequence(Qt::CTRL | Qt::Key_PageUp), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)},
                   [](TProjectViewForm &AView) { AView.SelectNeighbour(-1, true); }),
        viewAction("actPlayCommand", "Play command", "Play the command, or stop it (Space, Ctrl + P)",
                   {QKeySequence(Qt::CTRL | Qt::Key_P), QKeySequence(Qt::Key_Space)}, [](TProjectViewForm &AView) { AView.PlayOrStop(); }),
    };
    for (QAction *action : viewActions)
        list.SetUpdateHandler(action, [this] { return IsProjectOpen(); });
    // Always on: a card takes Esc from the suspended list, and nothing else of the window wants it.
    viewAction("actStopPlayback", "Stop playback", "Stop the playback (Esc)", {QKeySequence(Qt::Key_Escape)},
               [](TProjectViewForm &AView) { AView.CancelPlayback(); });
    addActions(list.Actions());

    list.SetUpdateHandler(actSaveProject, [this] { return bool(FProjectChanged); });
    list.SetUpdateHandler(actShowSettings, [this] { return IsProjectOpen(); });
    // A command recorded with no project open could never be saved: after a failed opening
    // the user first creates or opens a project.
    list.SetUpdateHandler(actAddNewVoiceCmd, [this] { return IsProjectOpen(); });
    list.SetUpdateHandler(actExportConstants, [this] { return IsProjectOpen(); });
    list.SetUpdateHandler(actUpload, [this] { return actUploadUpdate(); });
    list.SetUpdateHandler(actUndo, [this] { return IsProjectOpen() && FHistory->CanUndo(); });
    list.SetUpdateHandler(actRedo, [this] { return IsProjectOpen() && FHistory->CanRedo(); });
    list.SetUpdateHandler(actImportCommands, [this] { return IsProjectOpen(); });
    list.SetUpdateHandler(actTestProject, [this] { return IsProjectOpen() && FBrikConnected; });

    BindButton(NewProjectButton, actNewProject);
    BindButton(OpenProjectButton, actOpenProject);
    BindButton(SaveProjectButton, actSaveProject);
    BindButton(UploadProjectButton, actUpload);
    BindButton(UndoButton, actUndo);
    BindButton(RedoButton, actRedo);
    BindButton(ImportButton, actImportCommands);
    BindButton(MenuPanel->TestButton, actTestProject);
    BindButton(OpenSettingsButton, actShowSettings);
    BindButton(AddVoiceCmdButton, actAddNewVoiceCmd);
    BindButton(HelpButton, actShowHelp);
    BindKeyLabel(StatusPanel->F1HelpLabel, actShowHelp);
    BindKeyLabel(StatusPanel->F2AboutLabel, actShowAbout);
    BindKeyLabel(StatusPanel->F3ExpartLabel, actExportConstants);
    // The commands' enabled states follow the project state.
    connect(ProjectState, &TProjectState::StateChanged, VocoraActionList, &TActionList::UpdateActions);
    // Undo and redo follow the history; a step also changes what can be uploaded or removed.
    connect(FHistory, &TUndoHistory::Changed, VocoraActionList, &TActionList::UpdateActions);
    connect(FHistory, &TUndoHistory::Changed, this, &TdRVocoraMainForm::UpdateUndoHints);
    CreateUploadRun();
}

void TdRVocoraMainForm::BindKeyLabel(TKeyLabel *ALabel, QAction *AAction)
{
    connect(ALabel, &TKeyLabel::Clicked, AAction, &QAction::trigger);
    ALabel->setEnabled(AAction->isEnabled());
    connect(AAction, &QAction::enabledChanged, ALabel, &QWidget::setEnabled);
}

void TdRVocoraMainForm::PutStatusLinksLast()
{
    const QList<QWidget *> links{F1HelpLabel, F2AboutLabel, F3ExpartLabel};
    QWidget *last = this;
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (!links.contains(w))
            last = w;
    for (QWidget *link : links) {
        QWidget::setTabOrder(last, link);
        last = link;
    }
}

void TdRVocoraMainForm::BindButton(QAbstractButton *AButton, QAction *AAction)
{
    connect(AButton, &QAbstractButton::clicked, AAction, &QAction::trigger);
    AButton->setEnabled(AAction->isEnabled());
    connect(AAction, &QAction::enabledChanged, AButton, &QWidget::setEnabled);
}

void TdRVocoraMainForm::CreateSingleInstances()
{
    // The page shows and edits the document's settings; it takes the window's state as it then
    // finds it.
    frmSettings.SetFactory([this] { return new TfrmSettings(SettingsLayout, Document->Settings()); }, [this](TfrmSettings *page) {
        page->SetLayouts(ContentLayout, SettingsLayout);
        // The word length stays as it is while the project holds recorded commands.
        page->LockWordLengthWhileCommandsIn(Document->Commands());
        page->SetHintForm(HintForm);
        // Every edit of the settings is a step of the project's history.
        page->SetHistory(FHistory);
        page->RegisterObserver(this);
        page->CheckWordLength();
        FSettingsPage = page;
        // Built after the status line's links, the page's fields come before them all the same.
        PutStatusLinksLast();
    });
    ProjectState->SetIdentity(QStringLiteral("Untitled"), QDir::toNativeSeparators(QStandardPaths::writableLocation(
                                                              QStandardPaths::DocumentsLocation)));
    SetCardFactories();
    CreateRecordForm();
    ProjectViewForm = new TProjectViewForm(this);
    ProjectViewForm->SetCommandList(Document->Commands());
    ProjectViewForm->SetSettings(Document->Settings());
    // The status line's links come last in the Tab order, after the command page the first
    // command brings.
    connect(Document->Commands(), &TCommandList::CountChanged, this, &TdRVocoraMainForm::PutStatusLinksLast);
    ProjectViewForm->SetMainFormContainters(ContentLayout, PlayDisableLayout);
    FRecorderLink = std::make_unique<TRecordFormLink>(RecordForm);
    ProjectViewForm->SetRecorder(FRecorderLink.get());
    ProjectViewForm->SetPlaybackFactory([] { return std::make_unique<TSoundLink>(); });
    ProjectViewForm->BindAddCommand(actAddNewVoiceCmd);
    ProjectViewForm->BindPageCommands(actEditVoiceCmd, actRemoveVoiceCmd);
    UsbWaitObject = new TUsbWaitObject(this);
    RegisterInstance(::UsbWaitObject, UsbWaitObject);
    // Every command that needs the board asks through this card; gone with it, nothing is ready.
    TUsbWait::SetReadyCheck([form = QPointer<TdRVocoraMainForm>(this)] {
        // A ready board needs no card: it is built the first time the user has to wait.
        if (form && form->UsbWaitObject && form->UsbWaitObject->IsReady())
            return true;
        TBrikWaitForm *card = form ? form->BrikWaitForm.Get() : nullptr;
        return card && card->WaitUntilReady();
    });
    ::DialogForm.SetFactory(this, [this] {
        auto *card = new TDialogForm(this);
        card->SetActionList(VocoraActionList);
        return card;
    });
    HintForm = new THintForm(this);
    // Every command takes the balloon away before it runs.
    connect(VocoraActionList, &TActionList::Executing, HintForm, &QWidget::hide);
    ProjectViewForm->SetHintForm(HintForm);
    // A screen reader names the command page's description field by its caption. The page is
    // built when the first command comes, not at start, so it is named then.
    auto named = std::make_shared<QMetaObject::Connection>();
    *named = connect(Document->Commands(), &TCommandList::CountChanged, this, [this, named](int ACount) {
        if (ACount == 0 || !ProjectViewForm)
            return;
        disconnect(*named);
        TVoiceCommandForm *page = ProjectViewForm->Page();
        page->DescriptionLabel->setBuddy(page->DescriptionEdit);
    });
    // The pulse card is built when a row first opens it, not with the page.
    ProjectViewForm->SetPulseFormSource([this] { return PulseParamtersForm.Get(); });
    AttachHints();
    // Every edit of the commands is a step of the project's history.
    ProjectViewForm->SetHistory(FHistory);
    // A change of the settings (the page's steps, an undo) may change what can be uploaded.
    connect(Document->Settings(), &TProjectSettings::Changed, VocoraActionList, &TActionList::UpdateActions);
    // Edits of the voice commands too.
    ProjectViewForm->RegisterObserver(this);
    FProjectView = ProjectViewForm;
}

TImportForm *TdRVocoraMainForm::ImportForm()
{
    if (!FImportForm) {
        FImportForm = new TImportForm(this);
        FImportForm->SetActionList(VocoraActionList);
    }
    return FImportForm;
}

TTestForm *TdRVocoraMainForm::TestCard()
{
    if (!FTestCard) {
        FTestCard = new TTestForm(this);
        RegisterInstance(::TestForm, FTestCard.data());
        FTestCard->SetHelp(FHelp.get());
        FTestCard->SetActionList(VocoraActionList);
    }
    return FTestCard;
}

void TdRVocoraMainForm::AttachHints()
{
    HintForm->AttachHint(NewProjectButton, QStringLiteral("Create new project (Ctrl + N)"));
    HintForm->AttachHint(SaveProjectButton, QStringLiteral("Save project (Ctrl + S)"));
    HintForm->AttachHint(OpenProjectButton, QStringLiteral("Open project (Ctrl + O)"));
    HintForm->AttachHint(UploadProjectButton, QStringLiteral("Upload project (Ctrl + U)"));
    HintForm->AttachHint(OpenSettingsButton, QStringLiteral("Open project settings (Ctrl + T)"));
    HintForm->AttachHint(AddVoiceCmdButton, QStringLiteral("Add voice command (Ctrl + Ins)"));
    HintForm->AttachHint(ImportButton, QStringLiteral("Import commands from another project (Ctrl + I)"));
    HintForm->AttachHint(MenuPanel->TestButton, QStringLiteral("Test the uploaded project on the board (F5)"));
    HintForm->AttachHint(MenuPanel->CheckButton, QStringLiteral("Check which commands sound alike (F6)"));
    UpdateUndoHints();
}

void TdRVocoraMainForm::SetObservedSubjects(QObject *ASettingsPage, QObject *AProjectView)
{
    FSettingsPage = ASettingsPage;
    FProjectView = AProjectView;
}

QPoint TdRVocoraMainForm::CenteredPosition(QSize AScreen, QSize AWindow)
{
    const int left = AScreen.width() / 2 - AWindow.width() / 2;
    const int top = AScreen.height() / 2 - AWindow.height() / 2;
    return QPoint(qMax(0, left), qMax(0, top));
}

void TdRVocoraMainForm::CenterOnPrimaryScreen()
{
    if (auto *screen = QGuiApplication::primaryScreen())
        move(CenteredPosition(screen->geometry().size(), size()));
}

bool TdRVocoraMainForm::IsSettingsShown() const
{
    return TControlUtils::GetTag(OpenSettingsButton) == 1;
}

void TdRVocoraMainForm::Notify(QObject *Sender)
{
    if (Sender && (Sender == FSettingsPage || Sender == FProjectView)) {
        // The program's own pages take every edit as a step of the history, which marks the
        // project changed (and unchanged again when undone); a report without a step changed
        // nothing, and what an undo or redo reports is no new edit.
        const bool stepsMarkChanges = Sender == frmSettings.IfBuilt() || Sender == ProjectViewForm;
        if (!stepsMarkChanges)
            SetProjectChanged(true);
        // A command added: the upload may have become possible.
        VocoraActionList->UpdateActions();
    }
}

bool TdRVocoraMainForm::CommandLineReceived(const QStringList &AArgs)
{
    // The other start gets its answer at once; the first file is opened from the event loop,
    // and only once no card is up: a project must not open behind a question the user has
    // not answered yet. The window comes forward now, so the user sees the question.
    ActivationRequested();
    if (AArgs.isEmpty())
        return true;
    FPendingForwardedFile = AArgs.first();
    if (!TCardForm::AnyCardBusy())
        QTimer::singleShot(0, this, &TdRVocoraMainForm::OpenPendingForwardedFile);
    return true;
}

void TdRVocoraMainForm::OpenPendingForwardedFile()
{
    if (FPendingForwardedFile.isEmpty() || TCardForm::AnyCardBusy())
        return;
    OpenForwardedFile(std::exchange(FPendingForwardedFile, QString()));
}

bool TdRVocoraMainForm::OpenForwardedFile(const QString &AFileName)
{
    ActivationRequested();
    emit ForwardedFileOpened(AFileName);
    OpenForwardedProject(AFileName);
    return true;
}

void TdRVocoraMainForm::ActivationRequested()
{
    // A minimised editor is restored: a user who starts it again wants to see it.
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    if (auto *handle = windowHandle())
        handle->requestActivate();
}

QString TdRVocoraMainForm::HintFor(const QWidget *AControl) const
{
    return THintForm::HintOf(AControl);
}

void TdRVocoraMainForm::changeEvent(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    QWidget::changeEvent(AEvent);
}

void TdRVocoraMainForm::OnButtonMouseLeave()
{
    HintForm->hide();
}

void TdRVocoraMainForm::actShowHelpExecute()
{
    FHelp->ShowHelp(IsSettingsShown() ? QStringLiteral("project_settings.htm") : QString());
}

void TdRVocoraMainForm::actShowAboutExecute()
{
    const TActionListSuspension suspended(VocoraActionList);
    frmAbout->SetActionList(nullptr);
    frmAbout->exec();
}

namespace {
// The recording card's "Settings." link asks for the page: it comes in, or stays when it is
// shown already (the card has closed by now, so the settings command's toggle would hide it).
void ShowSettingsFromRecording(TdRVocoraMainForm &AForm)
{
    if (!AForm.actShowSettings->isEnabled() || AForm.VocoraActionList->IsSuspended())
        return;
    TButtonUtils::SetButtonPressedState(AForm.OpenSettingsButton, true, 1);
    AForm.HintForm->hide();
    AForm.frmSettings->ShowSettingsPage();
}
} // namespace

void TdRVocoraMainForm::actAddNewVoiceCmdExecute()
{
    if (!TUsbWait::UsbWaitReady())
        return;
    if (!TfrmSettings::ValidateWordLength(*Document->Settings())) {
        actShowSettingsExecute();
        return;
    }
    TRecordForm *card = RecordForm.Get();
    if (!card)
        return;
    card->TitleLabel->setText(QStringLiteral("New Voice Command"));
    card->CmdNameEdit->clear();
    card->SetIsRecorded(false);
    {
        const TActionListSuspension suspended(VocoraActionList);
        RecordForm->RecordButton->setFocus();
        ProjectViewForm->ShowRecordForm();
    }
    if (RecordForm->ModalResult() == mrClose && RecordForm->OpenSettings())
        ShowSettingsFromRecording(*this);
}

void TdRVocoraMainForm::actRemoveVoiceCmdExecute()
{
    TVoiceCommandTab *tab = ProjectViewForm->VoiceCommandTabCtrl->ActiveTab();
    if (!tab)
        return;
    DialogForm->SetDialog(QStringLiteral("Delete voice command"),
                          QStringLiteral("Delete \"%1\" voice command?").arg(tab->text()), {dbYes, dbNo});
    if (DialogForm->exec() != mrYes)
        return;
    ProjectViewForm->RemoveTab(tab);
    // The last command gone leaves nothing to upload.
    VocoraActionList->UpdateActions();
}

void TdRVocoraMainForm::actEditVoiceCmdExecute()
{
    if (!ProjectViewForm->VoiceCommandTabCtrl->ActiveTab())
        return;
    if (ProjectViewForm->EditVoiceCmd())
        ShowSettingsFromRecording(*this);
}

void TdRVocoraMainForm::actShowSettingsExecute()
{
    const bool show = !IsSettingsShown();
    TButtonUtils::SetButtonPressedState(OpenSettingsButton, show, show ? 1 : 0);
    ToggleSettingsPage();
}

void TdRVocoraMainForm::ToggleSettingsPage()
{
    if (IsSettingsShown())
        frmSettings->ShowSettingsPage();
    else if (TfrmSettings *page = frmSettings.IfBuilt())
        page->HideSettingsPage();
}

void TdRVocoraMainForm::CloseButtonClick()
{
    if (IsUploadRunning())
        return;
    close();
}

void TdRVocoraMainForm::paintEvent(QPaintEvent *AEvent)
{
    QWidget::paintEvent(AEvent);
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(Chrome::WindowBackground));
        painter.setPen(QColor(Chrome::WindowEdge));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    // The start-up benchmark measures up to the first painted frame.
    static const bool quitAfterFirstFrame = qEnvironmentVariableIntValue("VOCORA_QUIT_AFTER_FIRST_FRAME") == 1;
    if (quitAfterFirstFrame)
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void TdRVocoraMainForm::showEvent(QShowEvent *AEvent)
{
    QWidget::showEvent(AEvent);
    if (FShownOnce)
        return;
    FShownOnce = true;
    TitleLabel->setText(TitleLabel->text() + QStringLiteral(" ") + QLatin1String(VocoraVersion));
    HintForm->hide();
    StartUp::SetWindowClassName(this, StartUp::MainWindowClass);
    // Dragged onto a screen of another height, the window fits that one.
    if (QWindow *handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, [this](QScreen *AScreen) {
            if (AScreen)
                FitToScreen(AScreen->availableGeometry());
        });
    if (FInstanceServer)
        FInstanceServer->SetReceiver(this);
    connect(TCardForm::Events(), &TCardEvents::AllCardsClosed, this, &TdRVocoraMainForm::OpenPendingForwardedFile,
            Qt::QueuedConnection);
}

void TdRVocoraMainForm::closeEvent(QCloseEvent *AEvent)
{
    // A card is modal over the window (or still closing): its caller must get its answer
    // first, as with a modal dialog that disables its owner. An upload must not lose its
    // window half-way either.
    if (TCardForm::AnyCardBusy() || IsUploadRunning() || !FormCloseQuery()) {
        AEvent->ignore();
        return;
    }
    SaveAppSettings();
    FHelp->CloseHelp();
    if (FInstanceServer)
        FInstanceServer->SetReceiver(nullptr);
    AEvent->accept();
}

// ---------------------------------------------------------------------------------------------
// Export

void TdRVocoraMainForm::actExportConstantsExecute()
{
    const TActionListSuspension suspended(VocoraActionList);
    frmExportConstants->exec();
}

// ---------------------------------------------------------------------------------------------
// Undo, redo and import

void TdRVocoraMainForm::actUndoExecute()
{
    if (IsProjectOpen())
        FHistory->Undo();
}

void TdRVocoraMainForm::actRedoExecute()
{
    if (IsProjectOpen())
        FHistory->Redo();
}

void TdRVocoraMainForm::UpdateUndoHints()
{
    const auto hint = [](const QString &AVerb, const QString &AStep, const QString &AKeys) {
        return (AStep.isEmpty() ? AVerb : AVerb + QStringLiteral(": ") + AStep) + QStringLiteral(" (") + AKeys
               + QStringLiteral(")");
    };
    HintForm->AttachHint(UndoButton, hint(QStringLiteral("Undo"), FHistory->UndoText(), QStringLiteral("Ctrl + Z")));
    HintForm->AttachHint(RedoButton,
                         hint(QStringLiteral("Redo"), FHistory->RedoText(), QStringLiteral("Ctrl + Shift + Z")));
    // A balloon up over one of them shows the new text at once.
    if (HintForm->isVisible() && (HintForm->Control() == UndoButton || HintForm->Control() == RedoButton))
        HintForm->PrepareAndShow(HintForm->Control(), THintForm::HintOf(HintForm->Control()));
}

void TdRVocoraMainForm::actTestProjectExecute()
{
    if (!IsProjectOpen() || !ProjectViewForm || !TUsbWait::UsbWaitReady())
        return;
    TTestForm *card = TestCard();
    card->SetProject(Document->Commands(), Document->Settings());
    card->exec();
}

void TdRVocoraMainForm::actImportCommandsExecute()
{
    if (!IsProjectOpen())
        return;
    QString file;
    {
        const TActionListSuspension suspended(VocoraActionList);
        file = OpenFileFunc(ProjectState->Folder());
    }
    if (file.isEmpty())
        return;
    if (ProjectViewForm) {
        TImportLink target(*ProjectViewForm, *Document->Settings());
        ImportForm()->ImportFrom(file, target);
    }
    VocoraActionList->UpdateActions();
}
