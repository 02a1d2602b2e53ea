#pragma once

#include "device/unProjectUpload.h"
#include "model/unCommandList.h"
#include "model/unVoiceCommand.h"
#include "ui/unObservers.h"
#include "views/unVoiceCommandTabs.h"
#include "ui/unUtils.h"

#include <QByteArray>
#include <QAction>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QPushButton;
class QTimer;
class QUndoCommand;
class THintForm;
class TfrmSettings;
class TProjectSettings;
class TPulseParamtersForm;
class TUndoHistory;
class TVoiceCommandForm;

// What the view needs of the recording card. The audio layer sits above the views, so the
// program hands the view an adapter of its card.
class IRecorder
{
public:
    virtual ~IRecorder() = default;
    virtual void SetTitle(const QString &ATitle) = 0;
    virtual QString CmdName() const = 0;
    // Puts the name into the card's name field with the whole text selected.
    virtual void SetCmdName(const QString &AName) = 0;
    virtual QByteArray PCMData() const = 0;
    virtual void SetPCMData(const QByteArray &AData) = 0;
    virtual QByteArray VoicePattern() const = 0;
    virtual void SetVoicePattern(const QByteArray &AData) = 0;
    virtual bool IsRecorded() const = 0;
    virtual void SetIsRecorded(bool AValue) = 0;
    // The recording's length in milliseconds.
    virtual int GetLength() const = 0;
    // Shows the card modally; its modal result (1 saved, 8 closed).
    virtual int Exec() = 0;
    // The modal result of the last Exec.
    virtual int Result() const = 0;
    // The card was left through its settings link.
    virtual bool OpenSettings() const = 0;
};

// One playback of a recording, polled by the view's timer and dropped once finished.
class IPlayback
{
public:
    virtual ~IPlayback() = default;
    virtual void SetSoundData(const QByteArray &AData) = 0;
    virtual void Start() = 0;
    virtual uint32_t PositionMs() const = 0;
    virtual bool Finished() const = 0;
    // Ends the sound before its end (the user stopped it).
    virtual void Stop() = 0;
};
using TPlaybackFactory = std::function<std::unique_ptr<IPlayback>()>;

// The editor of the open project's voice commands: one tab per command, the one command page
// shown in the selected tab. It shows the project's command list and follows its changes; the
// user's edits go to the list as steps of the project's history. It tells its observers of
// every change of the commands; merely moving the selection is no edit.
class TProjectViewForm : public QWidget, public IMSubject, public IMObserver
{
    Q_OBJECT
public:
    // The window of visible tabs: from the right of the add button to the left of the list.
    static constexpr int TabWindowLeft = 46;
    static constexpr int TabWindowWidth = 320;
    static constexpr int TabWindowRight = TabWindowLeft + TabWindowWidth;
    static constexpr int TabCreateWidth = 80;
    static constexpr int TabTextMargin = 24;

    explicit TProjectViewForm(QWidget *AParent = nullptr);
    ~TProjectViewForm() override;

    void SetMainFormContainters(QWidget *AContnentLayout, QWidget *APlayDisableLayout);
    void SetRecorder(IRecorder *ARecorder) { FRecorder = ARecorder; }
    void SetPlaybackFactory(TPlaybackFactory AFactory) { FPlaybackFactory = std::move(AFactory); }
    // The board readiness test run before re-recording; the device wait by default.
    void SetReadyCheck(std::function<bool()> ACheck) { FReadyCheck = std::move(ACheck); }
    void SetHintForm(THintForm *AHint);
    // The main window's add command, run by the view's add button.
    void BindAddCommand(QAction *AAdd);
    // The settings page whose aliases the page shows and whose settings an upload writes.
    void SetSettingsPage(TfrmSettings *APage);
    // The same from the project's settings themselves, so that no page need exist for them;
    // they take the place of a page's.
    void SetSettings(TProjectSettings *ASettings);
    // The card that edits a row's pulse timing.
    void SetPulseForm(TPulseParamtersForm *ACard);
    // Where the card comes from, asked when a row first opens it (so that it is built then).
    void SetPulseFormSource(std::function<TPulseParamtersForm *()> ASource);
    // The project's history: every edit of the commands becomes one of its steps.
    void SetHistory(TUndoHistory *AHistory);
    // The commands shown (the project document's); the view has a list of its own until then.
    void SetCommandList(TCommandList *AList);
    TCommandList *CommandList() const { return FList; }

    const TVoiceCommandList &GetVoiceCommandsList() const { return FList->Commands(); }
    TVoiceCommand *GetVoiceCommand(int indx) const;
    // Appends a command as it is (no step of the history); its position.
    int AddVoiceCommand(std::unique_ptr<TVoiceCommand> cmd);

    void ShowRecordForm();
    bool EditVoiceCmd();
    int AddNewTab(const QString &ATabName);
    void SetFocusToTab(int index);
    void UpdateVoiceCommandForm();
    void UpdatePinAliases();
    void UpdateListBoxItems(TVoiceCommandForm *AList);
    void RemoveTab(TVoiceCommandTab *ATab);
    void RemoveAllTabs();

    // Appends commands taken from another project (their indexes already set), selects the
    // last and takes the whole as one step named AStepText; observers are told once.
    void ImportCommands(std::vector<TVoiceCommand> ACommands, const QString &AStepText);

    // Moves the command at AFrom to ATo as one step; the indexes follow the positions.
    void MoveCommand(int AFrom, int ATo);
    // The keyboard's commands on the selected command, while the view is shown: move it one
    // place (ADelta -1 or 1), select a neighbour (AWrap: from the last on to the first), play
    // it or stop its playback. Selecting is no edit.
    void MoveSelectedCommand(int ADelta);
    void SelectNeighbour(int ADelta, bool AWrap);
    void PlayOrStop();
    // Stops a running playback; the page shows the command's length again.
    void CancelPlayback();

    // Writes the project into the board: the memory image of the commands in list order, then
    // the configuration record. AProgress takes the target percentage (95, then 100 once the
    // board has prepared the upload). False when a step failed; a project that cannot be
    // uploaded at all (a command without a template) is explained in a message card first.
    bool Upload(int32_t &AProgress);
    // The last upload's driver: where it stopped and why, the image and scratch pad written.
    const TProjectUpload &LastUpload() const { return FUpload; }

    void RegisterObserver(IMObserver *AnObserver) override { FObserverList.Register(AnObserver); }
    void RemoveObserver(IMObserver *AnObserver) override { FObserverList.Remove(AnObserver); }
    void NotifyObservers() override;
    void Notify(QObject *Sender) override;

    // The voice command page, built the first time it is needed (a start without commands
    // never shows it).
    TVoiceCommandForm *Page() const;
    // The page's edit and delete buttons trigger these (now, or once the page is built).
    void BindPageCommands(QAction *AEdit, QAction *ARemove);
    TVoiceCommand *SelectedCommand() const;
    // ProjectViewLayout sits in the main window's content area.
    bool IsViewPlaced() const;
    // Puts ProjectViewLayout into the main window's content area (an opened project with
    // commands), or takes it out again.
    void PlaceView();
    void DetachView();
    bool IsPlaying() const { return bool(FSoundThread); }
    bool EditVoice() const { return FEditVoice; }

    // Event handlers.
    void TabMouseDown(TVoiceCommandTab *ATab);
    void TabListComboChange(int AIndex);
    void VoiceCommandTabCtrlMouseWheel(int AWheelDelta);
    void TabListButtonClick();
    void TabListComboClosePopup();
    void PagePlayButtonClick();
    void Timer1Timer();
    void DescriptionEditChangeTracking(const QString &AText);
    void ActionComboChange(int ARow);
    void ActionComboMouseEnter(int ARow);
    void ActionComboMouseLeave(int ARow);

    QWidget *ProjectViewLayout;
    QWidget *ContentPanel;
    TVoiceCommandTabCtrl *VoiceCommandTabCtrl;
    QPushButton *AddVoiceCmdButton;
    QComboBox *TabListCombo;
    QTimer *Timer1;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void ChangeSelection(int ANewIndex);
    // Selects tab AIndex and lays the whole strip out again around it.
    void ScrollToTab(int AIndex);
    // Makes the edit as a step of the history (or at once, without one).
    void PushStep(QUndoCommand *AStep);
    // The list's changes, shown.
    void CommandInserted(int APos);
    void CommandRemoved(int APos);
    void CommandMoved(int AFrom, int ATo);
    void CommandChanged(int APos);
    void CommandsReset();
    // Takes the page out of the tab that shows it, so that the tab can go. AClear: show no
    // command; otherwise the page keeps its look until the next command fills it.
    void ReleasePage(bool AClear = true);
    void ActionEdited(int ARow, int ABefore, int AAfter);
    void DescriptionEditedFrom(const QString &ABefore, const QString &AAfter);
    void TimingSaved(int ARow, const TVoiceActionTime &ABefore, const TVoiceActionTime &AAfter);
    // The width of a tab captioned ACaption.
    int FittedTabWidth(const QString &ACaption) const;
    // Shows hidden tabs beside the visible ones while they fit the window.
    void FillTabWindow();
    void HideHint();
    void StopPlayback();
    bool IsViewShown() const;
    // The Tab key's order through the view, as it is seen: add, the strip's selected tab, the
    // list, then the page from play to the last row.
    void UpdateTabOrder();
    // Space goes to a focused button or list as its own key; the play button is clickable
    // through the layer that blocks the window during playback.
    friend class TProjectViewKeys;
    void InitKeys();
    QObject *FKeys = nullptr;

    TCommandList *FList = nullptr;
    TMObserverList FObserverList;
    TProjectUpload FUpload;
    std::unique_ptr<IPlayback> FSoundThread;
    bool FEditVoice = false;
    QPointer<QWidget> FMainFormContainer;
    // The view's widgets, which may lie in (and go with) the window's content area.
    QPointer<QWidget> FLayoutAlive;
    QPointer<QWidget> FPlayDisableLayout;
    void CreatePage();
    // Sets the sheet on the view the first time a command needs it.
    void EnsureLook();
    bool FLookSet = false;
    TVoiceCommandForm *FPage = nullptr;
    QPointer<QAction> FEditAction;
    QPointer<QAction> FRemoveAction;
    IRecorder *FRecorder = nullptr;
    TPlaybackFactory FPlaybackFactory;
    std::function<bool()> FReadyCheck;
    QPointer<THintForm> FHint;
    QPointer<TUndoHistory> FHistory;
    QPointer<TfrmSettings> FSettingsPage;
    QPointer<TProjectSettings> FSettings;
    QPointer<TPulseParamtersForm> FPulseForm;
    std::function<TPulseParamtersForm *()> FPulseSource;
};
