#pragma once

#include "unStartUp.h"
#include "unUtils.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class TActionList;
class TfrmAbout;
class TDialogForm;
class TNewProjectForm;
class TBrikWaitForm;
class TUsbWaitObject;
class THelp;
class THintForm;

// The one main window: fixed size, its own title bar, menu panel, content area with the
// start screen and the settings area beside it, status panel; owner of every page and dialog.
class TdRVocoraMainForm : public QWidget, public IMObserver, public StartUp::IInstanceReceiver
{
    Q_OBJECT
public:
    static constexpr int FormWidth = 404;
    static constexpr int FormHeight = 720;

    explicit TdRVocoraMainForm(QWidget *AParent = nullptr);
    ~TdRVocoraMainForm() override;

    // Fields shared with the rest of the program.
    bool FProjectChanged = false;
    bool FDLLLoaded = false;
    bool FBrikConnected = false;
    bool FNeedSaveDialog = false;
    bool FProjectOpen = false;
    qint32 FProgessValue = 0;

    // Controls.
    QFrame *TitlePanel;
    QLabel *TitleIcon;
    QLabel *TitleLabel;
    QLabel *ProjectNameLabel;
    QToolButton *HelpButton;
    QToolButton *MinimizeButton1;
    QToolButton *CloseButton;
    QFrame *MenuPanel;
    QToolButton *NewProjectButton;
    QToolButton *SaveProjectButton;
    QToolButton *OpenProjectButton;
    QToolButton *UploadProjectButton;
    QFrame *ProgressPanel;
    QProgressBar *ProgressBar;
    QToolButton *OpenSettingsButton;
    QWidget *ContentArea;
    QWidget *ContentLayout;
    QWidget *SettingsLayout;
    QFrame *ContentPanel;
    QPushButton *AddVoiceCmdButton;
    QWidget *ContentHidePanel;
    QFrame *StatusPanel;
    QWidget *StatusLabel;
    QLabel *F1HelpLabel;
    QLabel *F2AboutLabel;
    QLabel *F3ExpartLabel;
    QToolButton *UsbStatusButton;
    QWidget *USBStatusButtonPanel;
    QWidget *PlayDisableLayout;

    // Command map.
    TActionList *VocoraActionList;
    QAction *actNewProject;
    QAction *actOpenProject;
    QAction *actSaveProject;
    QAction *actAddNewVoiceCmd;
    QAction *actRemoveVoiceCmd;
    QAction *actEditVoiceCmd;
    QAction *actShowSettings;
    QAction *actExportConstants;
    QAction *actShowHelp;
    QAction *actShowAbout;
    QAction *actUpload;

    // Single instances.
    TNewProjectForm *NewProjectForm;
    TfrmAbout *frmAbout;
    TUsbWaitObject *UsbWaitObject;
    TBrikWaitForm *BrikWaitForm;
    TDialogForm *DialogForm;
    THintForm *HintForm;

    THelp *Help() const { return FHelp.get(); }
    bool IsProjectOpen() const { return FProjectOpen; }
    void SetProjectChanged(bool AChanged);

    // IMObserver: an edit on the settings page or in the project view marks the project changed.
    void Notify(QObject *Sender) override;
    // The pages whose edits mark the project changed (set as they are created).
    void SetObservedSubjects(QObject *ASettingsPage, QObject *AProjectView);

    // Single instance: the receiving side of a second start.
    void SetInstanceServer(StartUp::TInstanceServer *AServer) { FInstanceServer = AServer; }
    bool CommandLineReceived(const QStringList &AArgs) override;
    void ActivationRequested() override;
    // The one entry point for a project file handed over by a second instance.
    bool OpenForwardedFile(const QString &AFileName);

    // Device presence: registration on activation, the library's two notifications, and the
    // indicator's hint and double click.
    void FormActivate();
    void DeviceConnectedHandler();
    void DeviceDisconnectedHandler();
    void UsbStatusButtonMouseEnter();
    void UsbStatusButtonDblClick();

    // Hides the hint balloon; shared by every control with a hint.
    void OnButtonMouseLeave();
    // The fixed hint of a control, or an empty text.
    QString HintFor(const QWidget *AControl) const;

    // Top-left that centres a window on a screen (integer halves, negative values clamped to 0).
    static QPoint CenteredPosition(QSize AScreen, QSize AWindow);

protected:
    // Asked before the window closes; false keeps it open.
    virtual bool FormCloseQuery();
    void showEvent(QShowEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;
    void changeEvent(QEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void CreateControls();
    void CreateActions();
    void CreateSingleInstances();
    void BindButton(QAbstractButton *AButton, QAction *AAction);
    void CenterOnPrimaryScreen();
    void actShowHelpExecute();
    void actNewProjectExecute();
    void actShowAboutExecute();
    void CloseButtonClick();

    std::unique_ptr<THelp> FHelp;
    QPointer<StartUp::TInstanceServer> FInstanceServer;
    QObject *FSettingsPage = nullptr;
    QObject *FProjectView = nullptr;
    bool FShownOnce = false;
    QPoint FDragOffset;
    bool FManualDrag = false;
    bool FUsbHintEnabled = false;
};

// The main window, reachable program-wide while it exists.
extern TdRVocoraMainForm *dRVocoraMainForm;
