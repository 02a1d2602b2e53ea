#include "app/unUploadRun.h"

#include "ui/unInputGuard.h"
#include "ui/unUtils.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <exception>

TUploadRun::TUploadRun(TControls AControls, std::unique_ptr<IUploadHost> AHost, int32_t &AProgress,
                       QObject *AParent)
    : QObject(AParent), FControls(std::move(AControls)), FHost(std::move(AHost)), FProgress(AProgress),
      FTimer(new QTimer(this))
{
    FTimer->setObjectName(QStringLiteral("ProgressTimer"));
    connect(FTimer, &QTimer::timeout, this, &TUploadRun::OnTimer);
}

TUploadRun::~TUploadRun() = default;

bool TUploadRun::IsRunning() const
{
    return TControlUtils::GetTag(FControls.Button) == 1;
}

TUploadRun::TPhase TUploadRun::Phase() const
{
    if (IsRunning())
        return TPhase::Running;
    if (FRole == TTimerRole::HidePanel || FRole == TTimerRole::RestoreStatus)
        return TPhase::ShowingResult;
    return TPhase::Idle;
}

int TUploadRun::UploadStatusMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VOCORA_UPLOAD_STATUS_MS", &ok);
    return ok && ms >= 0 ? ms : 3000;
}

void TUploadRun::PressButton(bool APressed)
{
    // Pressed, the button takes no clicks: the upload holds the event loop in its waits, and
    // a second click must not start a second upload inside the first.
    if (APressed) {
        TButtonUtils::SetButtonPressedState(FControls.Button, true, 1);
        FControls.Button->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    } else {
        FControls.Button->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        TButtonUtils::SetButtonPressedState(FControls.Button, false, 0);
    }
}

void TUploadRun::Execute()
{
    if (IsRunning())
        return;
    PressButton(true);
    if (!FHost->ReadyToUpload()) {
        PressButton(false);
        return;
    }
    LockMainWindow();
    // A note waiting to give the status line back to the device state must not overwrite the
    // upload's texts.
    FHost->TakeStatusLine();
    FControls.Panel->show();
    FProgress = 0;
    // The panel must not show the last run's final percentage while this one starts.
    ShowUploadProgress(0);
    RestartTimer(50, TTimerRole::Steps);

    bool uploaded = false;
    try {
        uploaded = FHost->Upload(FProgress);
    } catch (const std::exception &e) {
        // Nothing may escape into the event loop: the window would stay locked for good.
        uploaded = false;
        FHost->ReportError(QString::fromUtf8(e.what()));
    }

    if (uploaded)
        FHost->Uploaded();
    ShowUploadProgress(FProgress);
    TStatusLabel::SetText(FControls.StatusLabel, uploaded ? QStringLiteral("Uploaded !") : QStringLiteral("Failed !"),
                          QString(), false);
    RestartTimer(250, TTimerRole::HidePanel);
    UnlockMainWindow();
    PressButton(false);
}

void TUploadRun::LockMainWindow()
{
    // The cover holds the content only: the board's icon, the title bar and every other
    // control of the window take no keys or clicks either until the upload is done.
    InputGuard::LockWindow(FControls.Window);
    FControls.Cover->raise();
    // Keys must not reach a field under the cover either.
    FControls.Window->setFocus();
    for (const auto &[button, action] : std::as_const(FControls.LockedButtons))
        button->setEnabled(false);
    FSuspension.emplace(FControls.Actions);
    TActionManip::SetActionState(FControls.Actions, false);
}

void TUploadRun::UnlockMainWindow()
{
    TActionManip::SetActionState(FControls.Actions, true);
    FSuspension.reset();
    // Every action enabled is too much: a save with nothing changed, for one.
    FControls.Actions->UpdateActions();
    FControls.Cover->lower();
    InputGuard::UnlockWindow(FControls.Window);
    // The buttons follow their commands again.
    for (const auto &[button, action] : std::as_const(FControls.LockedButtons))
        button->setEnabled(action->isEnabled());
}

void TUploadRun::RestartTimer(int AIntervalMs, TTimerRole ARole)
{
    FTimer->stop();
    FTimer->setInterval(AIntervalMs);
    FRole = ARole;
    FTimer->start();
}

void TUploadRun::OnTimer()
{
    switch (FRole) {
    case TTimerRole::Steps: ProgressTimerTimer(); break;
    case TTimerRole::HidePanel: HideUploadProgress(); break;
    case TTimerRole::RestoreStatus: RestoreStatusText(); break;
    case TTimerRole::None: FTimer->stop(); break;
    }
}

void TUploadRun::ProgressTimerTimer()
{
    const int shown = FControls.Bar->value();
    ShowUploadProgress(FProgress > shown + 1 ? shown + 1 : FProgress);
}

void TUploadRun::ShowUploadProgress(int32_t AProgress)
{
    FControls.Bar->setValue(AProgress);
    const QString percent = QString::number(AProgress);
    FControls.PanelLabel->setText(QStringLiteral("Uploading (") + percent + QStringLiteral(")%"));
    TStatusLabel::SetText(FControls.StatusLabel, QStringLiteral("Uploading "), percent + QStringLiteral("%"), false);
}

void TUploadRun::HideUploadProgress()
{
    FControls.Panel->hide();
    RestartTimer(UploadStatusMs(), TTimerRole::RestoreStatus);
}

void TUploadRun::RestoreStatusText()
{
    FTimer->stop();
    FRole = TTimerRole::None;
    // A note shown since then keeps its while; it gives the line back to the device state.
    FHost->GiveBackStatusLine();
}
