#include "unMainForm.h"

#include "unAboutForm.h"
#include "unCardForm.h"
#include "unBrikWaitForm.h"
#include "unDllLoader.h"
#include "unVocoraIntf.h"
#include "unActionList.h"
#include "unDialogForm.h"
#include "unNewProjectForm.h"
#include "unHelp.h"
#include "unHintForm.h"
#include "unVersion.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

TdRVocoraMainForm *dRVocoraMainForm = nullptr;

namespace {

// An icon whose disabled look is the same drawing, faded, so that unavailable commands read as such.
QIcon MakeIcon(const QString &APath, QSize ASize)
{
    QIcon icon(APath);
    if (APath.isEmpty())
        return icon;
    for (const int scale : {1, 2}) {
        const QPixmap normal = icon.pixmap(ASize * scale);
        QPixmap faded(normal.size());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.3);
        painter.drawPixmap(0, 0, normal);
        painter.end();
        icon.addPixmap(faded, QIcon::Disabled);
    }
    return icon;
}

QToolButton *MakeToolButton(QWidget *AParent, const QString &AName, const QString &AIcon, QSize AIconSize)
{
    auto *button = new QToolButton(AParent);
    button->setObjectName(AName);
    button->setIcon(MakeIcon(AIcon, AIconSize));
    button->setIconSize(AIconSize);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    return button;
}

QLabel *MakeKeyLabel(QWidget *AParent, const QString &AName, const QString &AKey, const QString &AText)
{
    auto *label = new QLabel(QStringLiteral("<b>%1</b> %2").arg(AKey, AText), AParent);
    label->setObjectName(AName);
    label->setProperty("keyLabel", true);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

TdRVocoraMainForm::TdRVocoraMainForm(QWidget *AParent) : QWidget(AParent, Qt::Window | Qt::FramelessWindowHint)
{
    dRVocoraMainForm = this;
    setObjectName(QStringLiteral("dRVocoraMainForm"));
    setWindowTitle(QStringLiteral("Vocora"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/vocora.svg")));
    setAttribute(Qt::WA_StyledBackground, true);
    // 1. No platform border; fixed size.
    setFixedSize(FormWidth, FormHeight);

    CreateControls();
    CreateActions();
    // 2. The single instances, in their fixed order.
    CreateSingleInstances();
    // 4. The device libraries; without them the editor works without a device.
    FDLLLoaded = LoadDeviceLibraries();
    if (!FDLLLoaded)
        qWarning("Device libraries not loaded: %s", qPrintable(DeviceLibrariesError()));
    // 5. No device seen yet, nothing to save.
    FBrikConnected = false;
    FProjectChanged = false;
    // 8. Centred on the primary screen.
    CenterOnPrimaryScreen();
    // 10. The help viewer.
    FHelp = std::make_unique<THelp>(QStringLiteral("Vocora.chm"));
    // 11. The status line starts without a device.
    TStatusLabel::SetText(StatusLabel, QStringLiteral("Device disconnected"), QString(), false);
    VocoraActionList->UpdateActions();
}

TdRVocoraMainForm::~TdRVocoraMainForm()
{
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
    if (::UsbWaitObject == UsbWaitObject)
        ::UsbWaitObject = nullptr;
    // The balloon and the cards die with the window; nothing may reach them afterwards.
    if (dRVocoraMainForm == this)
        dRVocoraMainForm = nullptr;
}

void TdRVocoraMainForm::CreateControls()
{
    // Title bar.
    TitlePanel = new QFrame(this);
    TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
    TitlePanel->setGeometry(0, 0, FormWidth, 24);
    TitlePanel->installEventFilter(this);
    auto *title = new QHBoxLayout(TitlePanel);
    title->setContentsMargins(6, 0, 2, 0);
    title->setSpacing(6);
    TitleIcon = new QLabel(TitlePanel);
    TitleIcon->setObjectName(QStringLiteral("TitleIcon"));
    TitleIcon->setPixmap(QIcon(QStringLiteral(":/icons/vocora.svg")).pixmap(16, 16));
    TitleIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    TitleLabel = new QLabel(QStringLiteral("Vocora"), TitlePanel);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    ProjectNameLabel = new QLabel(TitlePanel);
    ProjectNameLabel->setObjectName(QStringLiteral("ProjectNameLabel"));
    ProjectNameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    HelpButton = MakeToolButton(TitlePanel, QStringLiteral("HelpButton"), QStringLiteral(":/icons/help.svg"), QSize(14, 14));
    MinimizeButton1 = MakeToolButton(TitlePanel, QStringLiteral("MinimizeButton1"), QStringLiteral(":/icons/minimize.svg"), QSize(14, 14));
    CloseButton = MakeToolButton(TitlePanel, QStringLiteral("CloseButton"), QStringLiteral(":/icons/close.svg"), QSize(14, 14));
    for (auto *b : {HelpButton, MinimizeButton1, CloseButton})
        b->setFixedSize(30, 22);
    title->addWidget(TitleIcon);
    title->addWidget(TitleLabel);
    title->addWidget(ProjectNameLabel, 1);
    title->addWidget(HelpButton);
    title->addWidget(MinimizeButton1);
    title->addWidget(CloseButton);
    connect(MinimizeButton1, &QToolButton::clicked, this, [this] { showMinimized(); });
    connect(CloseButton, &QToolButton::clicked, this, &TdRVocoraMainForm::CloseButtonClick);

    // Menu panel.
    MenuPanel = new QFrame(this);
    MenuPanel->setObjectName(QStringLiteral("MenuPanel"));
    MenuPanel->setGeometry(0, 24, FormWidth, 60);
    auto *menu = new QHBoxLayout(MenuPanel);
    menu->setContentsMargins(8, 6, 8, 6);
    menu->setSpacing(4);
    const QSize menuIcon(28, 28);
    NewProjectButton = MakeToolButton(MenuPanel, QStringLiteral("NewProjectButton"), QStringLiteral(":/icons/new.svg"), menuIcon);
    SaveProjectButton = MakeToolButton(MenuPanel, QStringLiteral("SaveProjectButton"), QStringLiteral(":/icons/save.svg"), menuIcon);
    OpenProjectButton = MakeToolButton(MenuPanel, QStringLiteral("OpenProjectButton"), QStringLiteral(":/icons/open.svg"), menuIcon);
    UploadProjectButton = MakeToolButton(MenuPanel, QStringLiteral("UploadProjectButton"), QStringLiteral(":/icons/upload.svg"), menuIcon);
    OpenSettingsButton = MakeToolButton(MenuPanel, QStringLiteral("OpenSettingsButton"), QStringLiteral(":/icons/settings.svg"), menuIcon);
    for (auto *b : {NewProjectButton, SaveProjectButton, OpenProjectButton, UploadProjectButton, OpenSettingsButton}) {
        b->setFixedSize(48, 48);
        b->setProperty("menuButton", true);
    }
    ProgressPanel = new QFrame(MenuPanel);
    ProgressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    auto *progress = new QHBoxLayout(ProgressPanel);
    progress->setContentsMargins(6, 0, 6, 0);
    ProgressBar = new QProgressBar(ProgressPanel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(8);
    progress->addWidget(ProgressBar);
    ProgressPanel->hide();
    menu->addWidget(NewProjectButton);
    menu->addWidget(SaveProjectButton);
    menu->addWidget(OpenProjectButton);
    menu->addWidget(UploadProjectButton);
    menu->addWidget(ProgressPanel, 1);
    menu->addStretch(0);
    menu->addWidget(OpenSettingsButton);

    // Content area: the start screen, with the settings area waiting just outside on the right.
    ContentArea = new QWidget(this);
    ContentArea->setObjectName(QStringLiteral("ContentArea"));
    ContentArea->setGeometry(0, 84, FormWidth, 613);
    ContentLayout = new QWidget(ContentArea);
    ContentLayout->setObjectName(QStringLiteral("ContentLayout"));
    ContentLayout->setGeometry(0, 0, FormWidth, 613);
    SettingsLayout = new QWidget(ContentArea);
    SettingsLayout->setObjectName(QStringLiteral("SettingsLayout"));
    SettingsLayout->setGeometry(FormWidth, 0, FormWidth, 613);

    ContentPanel = new QFrame(ContentLayout);
    ContentPanel->setObjectName(QStringLiteral("ContentPanel"));
    ContentPanel->setGeometry(0, 0, FormWidth, 613);
    auto *start = new QVBoxLayout(ContentPanel);
    start->setContentsMargins(30, 40, 30, 40);
    start->setSpacing(14);
    auto *board = new QLabel(ContentPanel);
    board->setObjectName(QStringLiteral("StartBoardImage"));
    board->setPixmap(QIcon(QStringLiteral(":/pictures/start-board.svg")).pixmap(QSize(260, 150)));
    board->setAlignment(Qt::AlignCenter);
    auto *voice = new QLabel(ContentPanel);
    voice->setObjectName(QStringLiteral("StartVoiceImage"));
    voice->setPixmap(QIcon(QStringLiteral(":/pictures/start-voice.svg")).pixmap(QSize(200, 90)));
    voice->setAlignment(Qt::AlignCenter);
    auto *heading = new QLabel(QStringLiteral("No voice commands yet"), ContentPanel);
    heading->setObjectName(QStringLiteral("StartHeading"));
    heading->setAlignment(Qt::AlignCenter);
    auto *explain = new QLabel(QStringLiteral("Record the first command through the board's microphone.\n"
                                              "Each command can switch, toggle or pulse the board's 12 pins."),
                               ContentPanel);
    explain->setObjectName(QStringLiteral("StartText"));
    explain->setAlignment(Qt::AlignCenter);
    explain->setWordWrap(true);
    AddVoiceCmdButton = new QPushButton(QStringLiteral("Add Voice Command"), ContentPanel);
    AddVoiceCmdButton->setObjectName(QStringLiteral("AddVoiceCmdButton"));
    AddVoiceCmdButton->setIcon(QIcon(QStringLiteral(":/icons/add.svg")));
    AddVoiceCmdButton->setIconSize(QSize(20, 20));
    AddVoiceCmdButton->setFixedSize(220, 44);
    AddVoiceCmdButton->setFocusPolicy(Qt::NoFocus);
    start->addStretch(1);
    start->addWidget(board);
    start->addWidget(voice);
    start->addSpacing(6);
    start->addWidget(heading);
    start->addWidget(explain);
    start->addSpacing(10);
    start->addWidget(AddVoiceCmdButton, 0, Qt::AlignHCenter);
    start->addStretch(2);

    ContentHidePanel = new QWidget(this);
    ContentHidePanel->setObjectName(QStringLiteral("ContentHidePanel"));
    ContentHidePanel->setGeometry(ContentArea->geometry());
    ContentHidePanel->lower();

    // Status panel.
    StatusPanel = new QFrame(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setGeometry(0, FormHeight - 23, FormWidth, 23);
    auto *status = new QHBoxLayout(StatusPanel);
    status->setContentsMargins(8, 0, 4, 0);
    status->setSpacing(10);
    StatusLabel = new QWidget(StatusPanel);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    auto *parts = new QHBoxLayout(StatusLabel);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(6);
    auto *text1 = new QLabel(StatusLabel);
    text1->setObjectName(QStringLiteral("text1"));
    auto *text2 = new QLabel(StatusLabel);
    text2->setObjectName(QStringLiteral("text2"));
    parts->addWidget(text1);
    parts->addWidget(text2, 1);
    F1HelpLabel = MakeKeyLabel(StatusPanel, QStringLiteral("F1HelpLabel"), QStringLiteral("F1"), QStringLiteral("Help"));
    F2AboutLabel = MakeKeyLabel(StatusPanel, QStringLiteral("F2AboutLabel"), QStringLiteral("F2"), QStringLiteral("About"));
    F3ExpartLabel = MakeKeyLabel(StatusPanel, QStringLiteral("F3ExpartLabel"), QStringLiteral("F3"), QStringLiteral("Export"));
    for (auto *label : {F1HelpLabel, F2AboutLabel, F3ExpartLabel})
        label->installEventFilter(this);
    UsbStatusButton = MakeToolButton(StatusPanel, QStringLiteral("UsbStatusButton"), QString(), QSize(18, 18));
    QIcon usb;
    usb.addFile(QStringLiteral(":/icons/usb-off.svg"), QSize(), QIcon::Normal, QIcon::Off);
    usb.addFile(QStringLiteral(":/icons/usb-on.svg"), QSize(), QIcon::Normal, QIcon::On);
    UsbStatusButton->setIcon(usb);
    UsbStatusButton->setCheckable(true);
    UsbStatusButton->setFixedSize(26, 21);
    // The indicator only shows the state; the panel laid over it takes the mouse.
    UsbStatusButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    status->addWidget(StatusLabel, 1);
    status->addWidget(F1HelpLabel);
    status->addWidget(F2AboutLabel);
    status->addWidget(F3ExpartLabel);
    status->addWidget(UsbStatusButton);
    USBStatusButtonPanel = new QWidget(StatusPanel);
    USBStatusButtonPanel->setObjectName(QStringLiteral("USBStatusButtonPanel"));
    USBStatusButtonPanel->setAttribute(Qt::WA_TranslucentBackground);
    USBStatusButtonPanel->installEventFilter(this);
    StatusPanel->layout()->activate();
    USBStatusButtonPanel->setGeometry(UsbStatusButton->geometry());
    USBStatusButtonPanel->raise();

    PlayDisableLayout = new QWidget(this);
    PlayDisableLayout->setObjectName(QStringLiteral("PlayDisableLayout"));
    PlayDisableLayout->setGeometry(rect());
    PlayDisableLayout->hide();

    for (auto *b : {static_cast<QWidget *>(NewProjectButton), static_cast<QWidget *>(SaveProjectButton),
                    static_cast<QWidget *>(OpenProjectButton), static_cast<QWidget *>(UploadProjectButton),
                    static_cast<QWidget *>(OpenSettingsButton), static_cast<QWidget *>(AddVoiceCmdButton)})
        b->installEventFilter(this);
}

void TdRVocoraMainForm::CreateActions()
{
    VocoraActionList = new TActionList(this);
    auto &list = *VocoraActionList;
    // Project, voice command, settings, export and upload commands are carried out by the
    // project lifecycle, the project view and the export; here they exist with their keys.
    actNewProject = list.AddAction(QStringLiteral("actNewProject"), QStringLiteral("New Project"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] { actNewProjectExecute(); });
    actOpenProject = list.AddAction(QStringLiteral("actOpenProject"), QStringLiteral("Open Project"), QKeySequence(Qt::CTRL | Qt::Key_O), {});
    actSaveProject = list.AddAction(QStringLiteral("actSaveProject"), QStringLiteral("Save Project"), QKeySequence(Qt::CTRL | Qt::Key_S), {});
    actAddNewVoiceCmd = list.AddAction(QStringLiteral("actAddNewVoiceCmd"), QStringLiteral("Add New Voice Command"), QKeySequence(Qt::CTRL | Qt::Key_Insert), {});
    actRemoveVoiceCmd = list.AddAction(QStringLiteral("actRemoveVoiceCmd"), QStringLiteral("Remove Voice Commad"), QKeySequence(Qt::CTRL | Qt::Key_Delete), {});
    actEditVoiceCmd = list.AddAction(QStringLiteral("actEditVoiceCmd"), QStringLiteral("Edit Voice Command"), QKeySequence(Qt::CTRL | Qt::Key_E), {});
    actShowSettings = list.AddAction(QStringLiteral("actShowSettings"), QStringLiteral("Settings."), QKeySequence(Qt::CTRL | Qt::Key_T), {});
    actExportConstants = list.AddAction(QStringLiteral("actExportConstants"), QString(), QKeySequence(Qt::Key_F3), {});
    actShowHelp = list.AddAction(QStringLiteral("actShowHelp"), QString(), QKeySequence(Qt::Key_F1), [this] { actShowHelpExecute(); });
    actShowAbout = list.AddAction(QStringLiteral("actShowAbout"), QString(), QKeySequence(Qt::Key_F2), [this] { actShowAboutExecute(); });
    // The upload button's hint promises Ctrl+U, so the command answers to it.
    actUpload = list.AddAction(QStringLiteral("actUpload"), QString(), QKeySequence(Qt::CTRL | Qt::Key_U), {});
    addActions(list.Actions());

    list.SetUpdateHandler(actSaveProject, [this] { return FProjectChanged; });
    list.SetUpdateHandler(actShowSettings, [this] { return IsProjectOpen(); });
    list.SetUpdateHandler(actExportConstants, [this] { return IsProjectOpen(); });
    list.SetUpdateHandler(actUpload, [this] { return IsProjectOpen(); });

    BindButton(NewProjectButton, actNewProject);
    BindButton(OpenProjectButton, actOpenProject);
    BindButton(SaveProjectButton, actSaveProject);
    BindButton(UploadProjectButton, actUpload);
    BindButton(OpenSettingsButton, actShowSettings);
    BindButton(AddVoiceCmdButton, actAddNewVoiceCmd);
    BindButton(HelpButton, actShowHelp);
}

void TdRVocoraMainForm::BindButton(QAbstractButton *AButton, QAction *AAction)
{
    connect(AButton, &QAbstractButton::clicked, AAction, &QAction::trigger);
    AButton->setEnabled(AAction->isEnabled());
    connect(AAction, &QAction::enabledChanged, AButton, &QWidget::setEnabled);
}

void TdRVocoraMainForm::CreateSingleInstances()
{
    NewProjectForm = new TNewProjectForm(this);
    NewProjectForm->SetActionList(VocoraActionList);
    NewProjectForm->NameEdit->setText(QStringLiteral("Untitled"));
    NewProjectForm->DestinationEdit->setText(
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    frmAbout = new TfrmAbout(this);
    UsbWaitObject = new TUsbWaitObject(this);
    ::UsbWaitObject = UsbWaitObject;
    BrikWaitForm = new TBrikWaitForm(this, UsbWaitObject);
    BrikWaitForm->SetActionList(VocoraActionList);
    BrikWaitForm->SetMessages(QStringLiteral("Connect Your Vocora"),
                              QStringLiteral("Please connect the Vocora device to your PC."), 0);
    DialogForm = new TDialogForm(this);
    DialogForm->SetActionList(VocoraActionList);
    HintForm = new THintForm(this);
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

void TdRVocoraMainForm::SetProjectChanged(bool AChanged)
{
    FProjectChanged = AChanged;
    VocoraActionList->UpdateActions();
}

void TdRVocoraMainForm::Notify(QObject *Sender)
{
    if (Sender && (Sender == FSettingsPage || Sender == FProjectView))
        SetProjectChanged(true);
}

bool TdRVocoraMainForm::CommandLineReceived(const QStringList &AArgs)
{
    // Only the first forwarded file is opened; the other instance waits for the reply.
    if (!AArgs.isEmpty())
        OpenForwardedFile(AArgs.first());
    return true;
}

bool TdRVocoraMainForm::OpenForwardedFile(const QString &AFileName)
{
    Q_UNUSED(AFileName);
    ActivationRequested();
    return true;
}

void TdRVocoraMainForm::ActivationRequested()
{
    // A minimised window stays minimised; it is only made the active, foremost window.
    raise();
    activateWindow();
    if (auto *handle = windowHandle())
        handle->requestActivate();
}

QString TdRVocoraMainForm::HintFor(const QWidget *AControl) const
{
    if (AControl == NewProjectButton)
        return QStringLiteral("Create new project (Ctrl + N)");
    if (AControl == SaveProjectButton)
        return QStringLiteral("Save project (Ctrl + S)");
    if (AControl == OpenProjectButton)
        return QStringLiteral("Open project (Ctrl + O)");
    if (AControl == UploadProjectButton)
        return QStringLiteral("Upload project (Ctrl + U)");
    if (AControl == OpenSettingsButton)
        return QStringLiteral("Open project settings (Ctrl + T)");
    if (AControl == AddVoiceCmdButton)
        return QStringLiteral("Add voice command (Ctrl + Ins)");
    return QString();
}

namespace {
// The library calls plain procedures; they reach the window program-wide.
void OnDeviceConnected()
{
    if (dRVocoraMainForm)
        dRVocoraMainForm->DeviceConnectedHandler();
}

void OnDeviceDisconnected()
{
    if (dRVocoraMainForm)
        dRVocoraMainForm->DeviceDisconnectedHandler();
}
} // namespace

void TdRVocoraMainForm::FormActivate()
{
    if (!FDLLLoaded) {
        TStatusLabel::SetText(StatusLabel, QStringLiteral("DLL loading failed"), QString(), false);
        return;
    }
    if (!VocoraIntf->GetOnConnected())
        VocoraIntf->SetOnConnected(&OnDeviceConnected);
    if (!VocoraIntf->GetOnDisconnected())
        VocoraIntf->SetOnDisconnected(&OnDeviceDisconnected);
}

void TdRVocoraMainForm::DeviceConnectedHandler()
{
    FBrikConnected = true;
    UsbStatusButton->setChecked(true);
    TStatusLabel::SetText(StatusLabel, QStringLiteral("Device connected"), QString(), true);
    FUsbHintEnabled = true;
    if (BrikWaitForm)
        BrikWaitForm->SetMessages(QStringLiteral("Detecting ambient noise"),
                                  QStringLiteral("Please keep silent while Vocora device detects\r\nambient noise levels."),
                                  1);
}

void TdRVocoraMainForm::DeviceDisconnectedHandler()
{
    FBrikConnected = false;
    UsbStatusButton->setChecked(false);
    FUsbHintEnabled = false;
    if (HintForm->Control() == USBStatusButtonPanel)
        HintForm->hide();
    if (BrikWaitForm)
        BrikWaitForm->SetMessages(QStringLiteral("Connect Your Vocora"),
                                  QStringLiteral("Please connect the Vocora device to your PC."), 0);
    TStatusLabel::SetText(StatusLabel, QStringLiteral("Device disconnected"), QString(), true);
}

void TdRVocoraMainForm::UsbStatusButtonMouseEnter()
{
    if (FDLLLoaded && VocoraIntf->IsConnected())
        HintForm->PrepareAndShow(USBStatusButtonPanel, QStringLiteral("Double click to disconnect"));
}

void TdRVocoraMainForm::UsbStatusButtonDblClick()
{
    if (!FDLLLoaded || !VocoraIntf->IsConnected())
        return;
    HintForm->hide();
    DialogForm->SetDialog(QStringLiteral("Disconnect Device"), QStringLiteral("Do you want to disconnect device?"),
                          {dbYes, dbNo});
    if (DialogForm->exec() != mrYes)
        return;
    DeviceDisconnectedHandler();
    // The library may have gone away while the question was up.
    if (FDLLLoaded && VocoraIntf)
        VocoraIntf->Disconnect();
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
    FHelp->ShowHelp(TControlUtils::GetTag(OpenSettingsButton) == 1 ? QStringLiteral("project_settings.htm") : QString());
}

void TdRVocoraMainForm::actNewProjectExecute()
{
    HintForm->hide();
    NewProjectForm->exec();
}

void TdRVocoraMainForm::actShowAboutExecute()
{
    HintForm->hide();
    VocoraActionList->SetState(TActionList::TState::Suspended);
    frmAbout->SetActionList(nullptr);
    frmAbout->exec();
    VocoraActionList->SetState(TActionList::TState::Normal);
}

void TdRVocoraMainForm::CloseButtonClick()
{
    if (TControlUtils::GetTag(UploadProjectButton) == 1)
        return;
    close();
}

bool TdRVocoraMainForm::FormCloseQuery()
{
    return true;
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
    if (FInstanceServer) {
        FInstanceServer->SetReceiver(this);
        FInstanceServer->SetDeferWhile([] { return TCardForm::AnyCardBusy(); });
    }
}

void TdRVocoraMainForm::closeEvent(QCloseEvent *AEvent)
{
    // A card is modal over the window (or still closing): its caller must get its answer
    // first, as with a modal dialog that disables its owner.
    if (TCardForm::AnyCardBusy() || !FormCloseQuery()) {
        AEvent->ignore();
        return;
    }
    FHelp->CloseHelp();
    if (FInstanceServer)
        FInstanceServer->SetReceiver(nullptr);
    AEvent->accept();
}

bool TdRVocoraMainForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    const auto type = AEvent->type();
    if (AWatched == TitlePanel) {
        auto *mouse = static_cast<QMouseEvent *>(AEvent);
        if (type == QEvent::MouseButtonPress) {
            if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
                return false;
            // The window manager moves the window where it can; otherwise we follow the mouse.
            FManualDrag = !(windowHandle() && windowHandle()->startSystemMove());
            FDragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
        if (type == QEvent::MouseMove && FManualDrag && (mouse->buttons() & Qt::LeftButton)) {
            move(mouse->globalPosition().toPoint() - FDragOffset);
            return true;
        }
        if (type == QEvent::MouseButtonRelease)
            FManualDrag = false;
        return false;
    }
    if (AWatched == USBStatusButtonPanel) {
        if (type == QEvent::Enter && FUsbHintEnabled)
            UsbStatusButtonMouseEnter();
        else if (type == QEvent::Leave && FUsbHintEnabled)
            OnButtonMouseLeave();
        else if (type == QEvent::MouseButtonDblClick)
            UsbStatusButtonDblClick();
        return false;
    }
    if (type == QEvent::MouseButtonRelease) {
        if (AWatched == F1HelpLabel)
            actShowHelp->trigger();
        else if (AWatched == F2AboutLabel)
            actShowAbout->trigger();
        else if (AWatched == F3ExpartLabel)
            actExportConstants->trigger();
    }
    if (type == QEvent::Enter) {
        auto *widget = qobject_cast<QWidget *>(AWatched);
        const QString hint = HintFor(widget);
        if (!hint.isEmpty())
            HintForm->PrepareAndShow(widget, hint);
    } else if (type == QEvent::Leave && !HintFor(qobject_cast<QWidget *>(AWatched)).isEmpty()) {
        OnButtonMouseLeave();
    }
    return QWidget::eventFilter(AWatched, AEvent);
}
