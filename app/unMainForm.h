#pragma once

#include "app/unLazyCard.h"
#include "app/unMainLayout.h"
#include "app/unStartUp.h"
#include "model/unProjectDocument.h"
#include "model/unProjectState.h"
#include "ui/unObservers.h"
#include "ui/unUtils.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractButton;
class QAction;
class QFrame;
class QLabel;
class QProgressBar;
class QTimer;
class QPushButton;
class QScrollArea;
class QToolButton;
class TActionList;
class TfrmAbout;
class TDialogForm;
class TDialogFormRef;
extern TDialogFormRef DialogForm;
class TNewProjectForm;
class TfrmSettings;
class TfrmExportConstants;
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
class TUndoHistory;
class TImportForm;
class TTestForm;
class TCheckCommandsForm;
class TProjectLifecycle;
class TUploadRun;

// The one main window: fixed size, its own title bar, menu panel, content area with the
// start screen and the settings area beside it, status panel; owner of every page and dialog
// and of the project state.
class TdRVocoraMainForm : public QWidget, public IMObserver, public StartUp::IInstanceReceiver
{
    Q_OBJECT
public:
    static constexpr int FormWidth = MainLayout::FormWidth;
    static constexpr int FormHeight = MainLayout::FormHeight;

    // AArguments: the program's command-line arguments (project files), without the program
    // and the toolkit's options.
    explicit TdRVocoraMainForm(QWidget *AParent = nullptr, const QStringList &AArguments = {});
    ~TdRVocoraMainForm() override;

    // The open project: its identity and flags, settings, commands and document.
    TProjectDocument *const Document;
    // The document's identity and flags; the fields below read and write it.
    TProjectState *const ProjectState;
    TProjectStateFlag FProjectChanged;
    TProjectStateFlag FNeedSaveDialog;
    TProjectStateFlag FProjectOpen;

    // Reads and writes the open project's document (the document's own).
    TProjectSerializer *const FProjectSerializer;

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
    // Save As: the small button on the save button's corner.
    QToolButton *SaveAsButton;
    QToolButton *OpenProjectButton;
    QToolButton *UploadProjectButton;
    QToolButton *UndoButton;
    QToolButton *RedoButton;
    QToolButton *ImportButton;
    QFrame *ProgressPanel;
    QProgressBar *ProgressBar;
    QLabel *UploadingLabel;
    // The upload run's one timer in three roles one after the other: the bar's steps during an
    // upload, hiding the progress panel, restoring the status line.
    QTimer *ProgressTimer;
    QToolButton *OpenSettingsButton;
    QWidget *ContentArea;
    // Holds the content area while the window is lower than its full height; null otherwise.
    QScrollArea *ContentScroll = nullptr;
    QWidget *ContentLayout;
    QWidget *SettingsLayout;
    QPushButton *AddVoiceCmdButton;
    QWidget *ContentHidePanel;
    QWidget *StatusLabel;
    TKeyLabel *F1HelpLabel;
    TKeyLabel *F2AboutLabel;
    TKeyLabel *F3ExpartLabel;
    QToolButton *UsbStatusButton;
    QWidget *USBStatusButtonPanel;
    QWidget *PlayDisableLayout;

    // Command map.
    TActionList *VocoraActionList;
    QAction *actNewProject;
    QAction *actOpenProject;
    QAction *actSaveProject;
    QAction *actSaveProjectAs;
    QAction *actAddNewVoiceCmd;
    QAction *actRemoveVoiceCmd;
    QAction *actEditVoiceCmd;
    QAction *actShowSettings;
    QAction *actExportConstants;
    QAction *actShowHelp;
    QAction *actShowAbout;
    QAction *actUpload;
    QAction *actUndo;
    QAction *actRedo;
    QAction *actImportCommands;
    QAction *actTestProject;
    QAction *actCheckCommands;

    // Single instances. The settings page is built when it is shown or something asks it; the
    // rest of the window reads the document's settings.
    TLazyCard<TfrmSettings> frmSettings;
    // The cards the first frame does not show are built when first used.
    TLazyCard<TNewProjectForm> NewProjectForm;
    // The recording card (built the first time a command is recorded).
    TLazyCard<TRecordForm> RecordForm;
    TProjectViewForm *ProjectViewForm;
    TLazyCard<TfrmExportConstants> frmExportConstants;
    TLazyCard<TfrmAbout> frmAbout;
    TUsbWaitObject *UsbWaitObject;
    TLazyCard<TBrikWaitForm> BrikWaitForm;
    TLazyCard<TPulseParamtersForm> PulseParamtersForm;
    // The program's message card (built at its first use).
    TDialogFormRef &DialogForm = ::DialogForm;
    THintForm *HintForm;
    // The import card, built the first time it is needed.
    TImportForm *ImportForm();

    // The project's undo history, owned with the project state.
    TUndoHistory *History() const { return FHistory; }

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
    // Opens a handed-over project in place of the current one; unsaved changes are asked
    // about first.
    void OpenForwardedProject(const QString &AFileName);
    // A handed-over file waiting for the cards to close; empty when none.
    const QString &PendingForwardedFile() const { return FPendingForwardedFile; }

    // The project lifecycle.
    // Opens a project file into a window without project content; false (with the reason
    // in the status line) when it is missing or not a project.
    bool OpenProject(const QString &AFileName);
    // The untitled project of a start without a project to open, in the Projects folder.
    void CreateUntitledProject();
    // Writes the changed project (asking for a file first when it never had one); false
    // when nothing was written.
    bool SaveProject();
    // The last SaveProject tried to write and could not (the user was told why).
    bool LastSaveFailed() const;
    // Writes the project under a file chosen in the save dialog, and goes on under it; false
    // when nothing was written (the project and its file then stay as they were).
    bool SaveProjectAs();
    // The projects opened or saved lately, newest first, as the start screen lists them.
    const QStringList &RecentProjects() const { return FRecentProjects; }
    // Opens a project of the recent list in place of the open one, asking about unsaved
    // changes first; a file that has gone is shown dimmed instead.
    bool OpenRecentProject(const QString &AFileName);
    void RemoveRecentProject(const QString &AFileName);
    // New, open, save and close with their questions; the methods above forward to it.
    TProjectLifecycle *Lifecycle() const { return FLifecycle; }
    void CloseCurrentProject();
    void CreateProjectFromDialog();
    void UpdateProjectTitle(bool AChanged);
    // The project name label's full text (it is shortened on screen when it does not fit).
    QString ProjectTitle() const;

    // The settings file: window position and last project, read at creation (true when a
    // project was opened) and written when the window has closed.
    QString SettingsFileName() const;
    bool LoadAppSettings();
    void SaveAppSettings();
    // Moves the window onto the primary screen when its title bar lies on no screen.
    void KeepOnScreen();
    // Fits the window to a screen's usable area AAvailable: its full height where that fits,
    // else the area's height with the content scrolling between the menu panel and the status
    // line; then moved up where its bottom would lie below the area.
    void FitToScreen(const QRect &AAvailable);
    // The same for the screen under the window's title bar (the primary one when none is).
    void FitToScreen();

    // The open and save file dialogs; replaceable so that the window can be driven without
    // the platform's dialogs. Given the folder (open) or the proposed file (save), they give
    // the chosen file or an empty text when cancelled.
    std::function<QString(const QString &)> OpenFileFunc;
    std::function<QString(const QString &)> SaveFileFunc;
    // Sets both to the platform's dialogs (done at creation).
    void CreateFileDialogs();

    // The upload: its run holds the states, the timer and the button's tag; the window's
    // names below forward to it.
    TUploadRun *UploadRun() const { return FUploadRun; }
    // The upload command. Does nothing while an upload runs, and stops without a word when the
    // project has no command or no board is ready.
    void actUploadExecute();
    // The bar, the panel's label and the status line at percentage AProgress.
    void ShowUploadProgress(int32_t AProgress);
    // How long "Uploaded !" or "Failed !" stays after the panel has gone: 3000 ms, or
    // VOCORA_UPLOAD_STATUS_MS when set (tests shorten it).
    static int UploadStatusMs();

    // A short note in the status line, replaced by the device state again after a while.
    void ShowStatusNote(const QString &AText1, const QString &AText2);
    static int StatusNoteMs();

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
    // The cards built the first time they are used: what each is given when it is made.
    void SetCardFactories();
    void CreateRecordForm();
    void SetUpRecordForm(TRecordForm *ACard);
    // Moves the status line's key links to the end of the Tab order.
    void PutStatusLinksLast();
    // The project lifecycle, its questions answered by this window's cards.
    class TLifecycleDialogs;
    void CreateLifecycle();
    // The status line tells of each file the export card writes.
    void ConnectExportCard(TfrmExportConstants *ACard);
    TProjectLifecycle *FLifecycle = nullptr;
    void AttachHints();
    void BindButton(QAbstractButton *AButton, QAction *AAction);
    void BindKeyLabel(TKeyLabel *ALabel, QAction *AAction);
    void CenterOnPrimaryScreen();
    void actShowHelpExecute();
    void actNewProjectExecute();
    void actOpenProjectExecute();
    void actSaveProjectExecute();
    void actSaveProjectAsExecute();
    void AddRecentProject(const QString &AFileName);
    // The start screen's list, shown while the start screen is (no commands to show).
    void UpdateRecentList();
    QStringList FRecentProjects;
    // Asks whether to save before another project replaces this one; false when the
    // replacement must not go on (the question was closed, or the save failed).
    bool AskSaveBeforeReplacing(const QString &AQuestion, bool ACancelStops);
    void ShowDeviceStatus();
    void actShowAboutExecute();
    void actShowSettingsExecute();
    void actAddNewVoiceCmdExecute();
    void actRemoveVoiceCmdExecute();
    void actEditVoiceCmdExecute();
    void ToggleSettingsPage();
    void CloseButtonClick();
    bool actUploadUpdate() const;
    // The window as the upload run sees it (app/unUploadCommand.cpp).
    class TUploadHost;
    void CreateUploadRun();
    TUploadRun *FUploadRun = nullptr;
    void actExportConstantsExecute();
    void actUndoExecute();
    void actRedoExecute();
    void actImportCommandsExecute();
    void actTestProjectExecute();
    // "Check commands" (app/unMainCheck.cpp): its command, its card made on first use, and the
    // card's re-recording of a command through the project view.
    void CreateCheckAction();
    void actCheckCommandsExecute();
    TCheckCommandsForm *CheckCommandsCard();
    void RerecordFromCheck(int APos);
    QPointer<TCheckCommandsForm> FCheckCard;
    bool FCheckWantsSettings = false;
    // The undo and redo buttons' hints name the step they would undo or redo.
    void UpdateUndoHints();

    std::unique_ptr<THelp> FHelp;
    TUndoHistory *FHistory = nullptr;
    std::unique_ptr<TRecordFormLink> FRecorderLink;
    QPointer<StartUp::TInstanceServer> FInstanceServer;
    // The import and test cards, built the first time they are needed: the start never
    // shows them.
    TImportForm *FImportForm = nullptr;
    QPointer<TTestForm> FTestCard;
    TTestForm *TestCard();
    QPointer<QObject> FSettingsPage;
    QObject *FProjectView = nullptr;
    void OpenPendingForwardedFile();

    QString FPendingForwardedFile;
    QStringList FArguments;
    QTimer *FStatusNoteTimer = nullptr;
    bool FShownOnce = false;
    bool FUsbHintEnabled = false;
};

// The main window, reachable program-wide while it exists.
extern TdRVocoraMainForm *dRVocoraMainForm;
