/*
 * Ready only when the device libraries are loaded and a board is connected.
 */
#include "device/unUsbWait.h"

#include "device/unDllLoader.h"
#include "device/unVocoraIntf.h"

TUsbWaitObject *UsbWaitObject = nullptr;

bool TUsbWaitObject::IsReady()
{
    return DeviceLibrariesLoaded() && VocoraIntf && VocoraIntf->IsConnected() != 0;
}
