// The main window and the board: the library's two notifications, and the USB indicator's
// hint and double click.
#include "app/unMainForm.h"

#include "app/unMainPanels.h"
#include "device/unBrikWaitForm.h"
#include "device/unDllLoader.h"
#include "device/unVocoraIntf.h"
#include "ui/unActionList.h"
#include "ui/unDialogForm.h"
#include "ui/unHintForm.h"

#include <QTimer>
#include <QToolButton>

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
    VocoraActionList->UpdateActions();
    FStatusNoteTimer->stop();
    UsbStatusButton->setChecked(true);
    // As when it goes: an upload's outcome first.
    if (!ProgressTimer->isActive())
        TStatusLabel::SetText(StatusLabel, QStringLiteral("Device connected"), QString(), true);
    FUsbHintEnabled = true;
    if (TBrikWaitForm *card = BrikWaitForm.IfBuilt())
        card->SetMessages(QStringLiteral("Detecting ambient noise"),
                          QStringLiteral("Please keep silent while Vocora device detects\r\nambient noise levels."),
                          1);
}

void TdRVocoraMainForm::DeviceDisconnectedHandler()
{
    FBrikConnected = false;
    VocoraActionList->UpdateActions();
    FStatusNoteTimer->stop();
    UsbStatusButton->setChecked(false);
    FUsbHintEnabled = false;
    if (HintForm->Control() == USBStatusButtonPanel)
        HintForm->hide();
    if (TBrikWaitForm *card = BrikWaitForm.IfBuilt())
        card->SetMessages(QStringLiteral("Connect Your Vocora"),
                          QStringLiteral("Please connect the Vocora device to your PC."), 0);
    // An upload's outcome keeps the line for its while (a pulled cable is why it failed); the
    // line then returns to the device state by itself.
    if (!ProgressTimer->isActive())
        TStatusLabel::SetText(StatusLabel, QStringLiteral("Device disconnected"), QString(), true);
}

void TdRVocoraMainForm::UsbStatusButtonMouseEnter()
{
    if (FDLLLoaded && VocoraIntf->IsConnected())
        HintForm->PrepareAndShow(USBStatusButtonPanel, QStringLiteral("Double click to disconnect"));
}

void TdRVocoraMainForm::UsbStatusButtonDblClick()
{
    // Releasing the board between an upload's writes would leave it half written.
    if (IsUploadRunning() || !FDLLLoaded || !VocoraIntf->IsConnected())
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
