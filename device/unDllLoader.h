#pragma once

#include <QString>

class IHidIntf;
class IVocoraIntf;

// The device libraries, loaded once while the main window is created. While they are loaded,
// VocoraIntf is the device interface every device operation goes through.
extern IVocoraIntf *VocoraIntf;
extern IHidIntf *HidIntf;

// Loads libvocora.so and libusb_hid.so from AFolder (by default the folder given by
// VOCORA_DEVICE_LIB_DIR, else the program's own), takes one reference to each interface and
// attaches the link to the device interface. False when a library or an interface is missing.
// Loads nest: each successful load is matched by one unload.
bool LoadDeviceLibraries(const QString &AFolder = QString());
// Releases both interfaces and finalises both libraries at the last unload; does nothing when
// not loaded.
void UnloadDeviceLibraries();
bool DeviceLibrariesLoaded();
// What went wrong with the last load, for the log.
QString DeviceLibrariesError();
