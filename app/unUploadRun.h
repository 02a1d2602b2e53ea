#pragma once

#include "ui/unActionList.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class QAbstractButton;
class QAction;
class QLabel;
class QProgressBar;
class QTimer;
class QWidget;

// What an upload run asks of the window it runs in.
class IUploadHost
{
public:
    virtual ~IUploadHost() = default;
    // A command to upload and a board ready for it (this may ask the user to connect one).
    virtual bool ReadyToUpload() = 0;
    // The work on the board; writes the bar's target percentage into AProgress as it goes.
    // May throw: the run reports the error and unlocks the window.
    virtual bool Upload(int32_t &AProgress) = 0;
    // The project has reached the board.
    virtual void Uploaded() = 0;
    // An error the upload threw, for the user to read.
    virtual void ReportError(const QString &AMessage) = 0;
    // The status line: taken from the window's own notes when the run starts showing its
    // texts, given back once the outcome's while is over.
    virtual void TakeStatusLine() = 0;
    virtual void GiveBackStatusLine() = 0;
};

// The main window's upload: idle; running (the window locked, the bar climbing towards the
// target the board work sets); showing the result (the panel for a moment, then the outcome
// on the status line for a while); idle again. One timer serves the three roles one after the
// other, so a new role always replaces the last.
class TUploadRun : public QObject
{
    Q_OBJECT
public:
    enum class TPhase { Idle, Running, ShowingResult };

    // The window's controls the run drives.
    struct TControls
    {
        // Locked for input while running, and given the focus so that no field takes keys.
        QWidget *Window = nullptr;
        // Brought over the content while running to swallow its clicks.
        QWidget *Cover = nullptr;
        // Shown pressed, with the tag 1 that tells the rest of the window an upload runs.
        QAbstractButton *Button = nullptr;
        QWidget *Panel = nullptr;
        QProgressBar *Bar = nullptr;
        QLabel *PanelLabel = nullptr;
        QWidget *StatusLabel = nullptr;
        // Suspended with every action disabled while running.
        TActionList *Actions = nullptr;
        // Disabled while running; afterwards each follows its command again.
        QList<std::pair<QAbstractButton *, QAction *>> LockedButtons;
    };

    // AProgress: the window's target percentage, which the board work writes.
    TUploadRun(TControls AControls, std::unique_ptr<IUploadHost> AHost, int32_t &AProgress,
               QObject *AParent = nullptr);
    ~TUploadRun() override;

    // Running is the button's tag, which the window's other commands read as well.
    bool IsRunning() const;
    TPhase Phase() const;
    // The one timer of the three roles.
    QTimer *Timer() const { return FTimer; }

    // The upload command. Does nothing while an upload runs, and stops without a word when
    // the host is not ready.
    void Execute();
    // The bar, the panel's label and the status line at percentage AProgress.
    void ShowUploadProgress(int32_t AProgress);
    // How long "Uploaded !" or "Failed !" stays after the panel has gone: 3000 ms, or
    // VOCORA_UPLOAD_STATUS_MS when set (tests shorten it).
    static int UploadStatusMs();

    // The run's steps, in their order.
    void LockMainWindow();
    void UnlockMainWindow();
    void ProgressTimerTimer();
    void HideUploadProgress();
    void RestoreStatusText();

private:
    enum class TTimerRole { None, Steps, HidePanel, RestoreStatus };
    void RestartTimer(int AIntervalMs, TTimerRole ARole);
    void OnTimer();
    void PressButton(bool APressed);

    TControls FControls;
    std::unique_ptr<IUploadHost> FHost;
    int32_t &FProgress;
    QTimer *FTimer;
    TTimerRole FRole = TTimerRole::None;
    std::optional<TActionListSuspension> FSuspension;
};
