#pragma once

#include "app/unMainLayout.h"
#include "app/unStartUp.h"
#include "model/unProjectState.h"
#include "ui/unUtils.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QAbstractButton;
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
class TfrmSettings;
class TRecordForm;
class TProjectViewForm;
class TRecordFormLink;
class TPulseParamtersForm;
class TBrikWaitForm;
class TUsbWaitObject;
class THelp;
class THintForm;
class TTitleBar;
class TMenuPanel;
class TStartPanel;
class TStatusPanel;
class TKeyLabel;

// The one main window: fixed size, its own title bar, menu panel, content area with the
// start screen and the settings area beside it, status panel; owner of every page and dialog
// and of the project state.
class TdRVocoraMainForm : public QWidget, public IMObserver, public StartUp::IInstanceReceiver
{
    Q_OBJECT
public:
    static constexpr int FormWidth = MainLayout::FormWidth;
    static constexpr int FormHeight = MainLayout::FormHeight;

    explicit TdRVocoraMainForm(QWidget *AParent = nullptr);
    ~TdRVocoraMainForm() override;

    // The current project's identity and flags; the fields below read and write it.
    TProjectState *const ProjectState;
    TProjectStateFlag FProjectChanged;
    TProjectStateFlag FNeedSaveDialog;
    TProjectStateFlag FProjectOpen;

    // Fields shared with the rest of the program.
    bool FDLLLoaded = false;
    bool FBrikConnected = false;
    qint32 FProgessValue = 0;

    // The panels.
    TTitleBar *TitlePanel;
    TMenuPanel *MenuPanel;
    TStartPanel *ContentPanel;
    TStatusPanel *StatusPanel;

    // Controls, pointing into the panels.
    QLabel *TitleIcon;
    QLabel *TitleLabel;
    QLabel *ProjectNameLabel;
    QToolButton *HelpButton;
    QToolButton *MinimizeButton1;
    QToolButton *CloseButton;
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
    QPushButton *AddVoiceCmdButton;
    QWidget *ContentHidePanel;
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
    TfrmSettings *frmSettings;
    TNewProjectForm *NewProjectForm;
    TRecordForm *RecordForm;
    TProjectViewForm *ProjectViewForm;
    TfrmAbout *frmAbout;
    TUsbWaitObject *UsbWaitObject;
    TBrikWaitForm *BrikWaitForm;
    TPulseParamtersForm *PulseParamtersForm;
    TDialogForm *DialogForm;
    THintForm *HintForm;

    THelp *Help() const { return FHelp.get(); }
    bool IsProjectOpen() const { return ProjectState->IsOpen(); }
    void SetProjectChanged(bool AChanged) { ProjectState->SetChanged(AChanged); }

    // Running operations, marked by their buttons' tags.
    bool IsUploadRunning() const;
    // The settings page is shown (its button pressed).
    bool IsSettingsShown() const;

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
    // A handed-over file waiting for the cards to close; empty when none.
    const QString &PendingForwardedFile() const { return FPendingForwardedFile; }

signals:
    // A handed-over file has reached OpenForwardedFile.
    void ForwardedFileOpened(const QString &AFileName);

public:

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
    void paintEvent(QPaintEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;
    void changeEvent(QEvent *AEvent) override;

private:
    void CreateControls();
    void CreateActions();
    void CreateSingleInstances();
    void AttachHints();
    void BindButton(QAbstractButton *AButton, QAction *AAction);
    void BindKeyLabel(TKeyLabel *ALabel, QAction *AAction);
    void CenterOnPrimaryScreen();
    void actShowHelpExecute();
    void actNewProjectExecute();
    void actShowAboutExecute();
    void actShowSettingsExecute();
    void actAddNewVoiceCmdExecute();
    void actRemoveVoiceCmdExecute();
    void actEditVoiceCmdExecute();
    void ToggleSettingsPage();
    void CloseButtonClick();

    std::unique_ptr<THelp> FHelp;
    std::unique_ptr<TRecordFormLink> FRecorderLink;
    QPointer<StartUp::TInstanceServer> FInstanceServer;
    QObject *FSettingsPage = nullptr;
    QObject *FProjectView = nullptr;
    void OpenPendingForwardedFile();

    QString FPendingForwardedFile;
    bool FShownOnce = false;
    bool FUsbHintEnabled = false;
};

// The main window, reachable program-wide while it exists.
extern TdRVocoraMainForm *dRVocoraMainForm;
