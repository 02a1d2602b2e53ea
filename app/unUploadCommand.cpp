// The main window's upload command: the run (app/unUploadRun.h) does the work; the window
// gives it its controls and answers its questions through the host below.

#include "app/unMainForm.h"

#include "app/unMainPanels.h"
#include "app/unUploadRun.h"
#include "device/unBrikWaitForm.h"
#include "device/unTestForm.h"
#include "ui/unActionList.h"
#include "ui/unDialogForm.h"
#include "views/unProjectViewForm.h"
#include "views/unSettingsForm.h"

#include <QTimer>
#include <QToolButton>

// The window as the upload run sees it.
class TdRVocoraMainForm::TUploadHost final : public IUploadHost
{
public:
    explicit TUploadHost(TdRVocoraMainForm &AForm) : FForm(AForm) {}

    bool ReadyToUpload() override
    {
        return FForm.ProjectViewForm && FForm.ProjectViewForm->VoiceCommandTabCtrl->TabCount() > 0
               && TUsbWait::UsbWaitReady();
    }
    // The one place that says where the project's commands are written from.
    bool Upload(int32_t &AProgress) override { return FForm.ProjectViewForm->Upload(AProgress); }
    void Uploaded() override
    {
        // The test card warns once the project moves on from this.
        FForm.TestCard()->NoteUpload(FForm.Document->Commands(), FForm.Document->Settings());
    }
    void ReportError(const QString &AMessage) override
    {
        FForm.DialogForm->SetDialog(QStringLiteral("Upload Failed"), AMessage, {dbOK});
        FForm.DialogForm->exec();
    }
    void TakeStatusLine() override { FForm.FStatusNoteTimer->stop(); }
    void GiveBackStatusLine() override
    {
        // A note shown meanwhile gives the line back to the device state itself.
        if (!FForm.FStatusNoteTimer->isActive())
            FForm.ShowDeviceStatus();
    }

private:
    TdRVocoraMainForm &FForm;
};

void TdRVocoraMainForm::CreateUploadRun()
{
    TUploadRun::TControls controls;
    controls.Window = this;
    controls.Cover = ContentHidePanel;
    controls.Button = UploadProjectButton;
    controls.Panel = ProgressPanel;
    controls.Bar = ProgressBar;
    controls.PanelLabel = UploadingLabel;
    controls.StatusLabel = StatusLabel;
    controls.Actions = VocoraActionList;
    controls.LockedButtons = {{NewProjectButton, actNewProject},
                              {SaveProjectButton, actSaveProject},
                              {OpenProjectButton, actOpenProject},
                              {OpenSettingsButton, actShowSettings}};
    FUploadRun = new TUploadRun(std::move(controls), std::make_unique<TUploadHost>(*this), FProgessValue, this);
    ProgressTimer = FUploadRun->Timer();
}

bool TdRVocoraMainForm::actUploadUpdate() const
{
    return IsProjectOpen() && ProjectViewForm && ProjectViewForm->VoiceCommandTabCtrl->TabCount() > 0;
}

int TdRVocoraMainForm::UploadStatusMs()
{
    return TUploadRun::UploadStatusMs();
}

void TdRVocoraMainForm::actUploadExecute()
{
    FUploadRun->Execute();
}

void TdRVocoraMainForm::ShowUploadProgress(int32_t AProgress)
{
    FUploadRun->ShowUploadProgress(AProgress);
}

bool TdRVocoraMainForm::IsUploadRunning() const
{
    return FUploadRun && FUploadRun->IsRunning();
}
