// The main window's upload: the window locked while the project view writes the project into
// the board, the progress panel and the status texts with their timers.

#include "app/unMainForm.h"

#include "app/unMainPanels.h"
#include "device/unTestForm.h"
#include "device/unBrikWaitForm.h"
#include "ui/unActionList.h"
#include "ui/unDialogForm.h"
#include "ui/unHintForm.h"
#include "ui/unInputGuard.h"
#include "ui/unUtils.h"
#include "views/unProjectViewForm.h"
#include "views/unSettingsForm.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

bool TdRVocoraMainForm::actUploadUpdate() const
{
    return IsProjectOpen() && ProjectViewForm && ProjectViewForm->VoiceCommandTabCtrl->TabCount() > 0;
}

int TdRVocoraMainForm::UploadStatusMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VOCORA_UPLOAD_STATUS_MS", &ok);
    return ok && ms >= 0 ? ms : 3000;
}

void TdRVocoraMainForm::actUploadExecute()
{
    if (IsUploadRunning())
        return;
    TButtonUtils::SetButtonPressedState(UploadProjectButton, true, 1);
    UploadProjectButton->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    HintForm->hide();
    if (!ProjectViewForm || ProjectViewForm->VoiceCommandTabCtrl->TabCount() == 0 || !TUsbWait::UsbWaitReady()) {
        ReleaseUploadButton();
        return;
    }
    LockMainWindow();
    // A note waiting to give the status line back to the device state must not overwrite the
    // upload's texts.
    FStatusNoteTimer->stop();
    ProgressPanel->show();
    FProgessValue = 0;
    // The panel must not show the last run's final percentage while this one starts.
    ShowUploadProgress(0);
    RestartProgressTimer(50, &TdRVocoraMainForm::ProgressTimerTimer);

    bool uploaded = false;
    try {
        uploaded = ProjectViewForm->Upload(FProgessValue);
    } catch (const std::exception &e) {
        // Nothing may escape into the event loop: the window would stay locked for good.
        uploaded = false;
        DialogForm->SetDialog(QStringLiteral("Upload Failed"), QString::fromUtf8(e.what()), {dbOK});
        DialogForm->exec();
    }

    if (uploaded)  // the test card warns once the project moves on from this
        TestCard()->NoteUpload(&ProjectViewForm->GetVoiceCommandsList(), frmSettings);
    ShowUploadProgress(FProgessValue);
    TStatusLabel::SetText(StatusLabel, uploaded ? QStringLiteral("Uploaded !") : QStringLiteral("Failed !"), QString(),
                          false);
    RestartProgressTimer(250, &TdRVocoraMainForm::HideUploadProgress);
    UnlockMainWindow();
    ReleaseUploadButton();
}

void TdRVocoraMainForm::ReleaseUploadButton()
{
    UploadProjectButton->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    TButtonUtils::SetButtonPressedState(UploadProjectButton, false, 0);
}

void TdRVocoraMainForm::LockMainWindow()
{
    // The cover holds the content only: the board's icon, the title bar and every other
    // control of the window take no keys or clicks either until the upload is done.
    InputGuard::LockWindow(this);
    ContentHidePanel->raise();
    // Keys must not reach a field under the cover either.
    setFocus();
    for (QToolButton *button : {NewProjectButton, SaveProjectButton, OpenProjectButton, OpenSettingsButton})
        button->setEnabled(false);
    VocoraActionList->SetState(TActionList::TState::Suspended);
    TActionManip::SetActionState(VocoraActionList, false);
}

void TdRVocoraMainForm::UnlockMainWindow()
{
    TActionManip::SetActionState(VocoraActionList, true);
    VocoraActionList->SetState(TActionList::TState::Normal);
    // Every action enabled is too much: a save with nothing changed, for one.
    VocoraActionList->UpdateActions();
    ContentHidePanel->lower();
    InputGuard::UnlockWindow(this);
    // The buttons follow their commands again.
    NewProjectButton->setEnabled(actNewProject->isEnabled());
    SaveProjectButton->setEnabled(actSaveProject->isEnabled());
    OpenProjectButton->setEnabled(actOpenProject->isEnabled());
    OpenSettingsButton->setEnabled(actShowSettings->isEnabled());
}

void TdRVocoraMainForm::RestartProgressTimer(int AIntervalMs, void (TdRVocoraMainForm::*AHandler)())
{
    ProgressTimer->stop();
    ProgressTimer->setInterval(AIntervalMs);
    FProgressTimerHandler = AHandler;
    ProgressTimer->start();
}

void TdRVocoraMainForm::ProgressTimerTimer()
{
    if (FProgessValue > ProgressBar->value() + 1)
        ShowUploadProgress(ProgressBar->value() + 1);
    else
        ShowUploadProgress(FProgessValue);
}

void TdRVocoraMainForm::ShowUploadProgress(int32_t AProgress)
{
    ProgressBar->setValue(AProgress);
    const QString percent = QString::number(AProgress);
    UploadingLabel->setText(QStringLiteral("Uploading (") + percent + QStringLiteral(")%"));
    TStatusLabel::SetText(StatusLabel, QStringLiteral("Uploading "), percent + QStringLiteral("%"), false);
}

void TdRVocoraMainForm::HideUploadProgress()
{
    ProgressPanel->hide();
    RestartProgressTimer(UploadStatusMs(), &TdRVocoraMainForm::RestoreStatusText);
}

void TdRVocoraMainForm::RestoreStatusText()
{
    ProgressTimer->stop();
    FProgressTimerHandler = nullptr;
    // A note shown since then keeps its while; it gives the line back to the device state itself.
    if (FStatusNoteTimer->isActive())
        return;
    ShowDeviceStatus();
}
