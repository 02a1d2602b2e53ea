#pragma once

#include <QString>

class IHidIntf;
class IVocoraIntf;

// The device libraries, loaded once while the main window is created. While they are loaded,
// VocoraIntf is the device interface every device operation goes through.
extern IVocoraIntf *VocoraIntf;
extern IHidIntf *HidIntf;

// Loads libvocora.so and libusb_hid.so from AFolder (by default the folder given by
// VOCORA_DEVICE_LIB_DIR, else DefaultDeviceLibraryFolder()), takes one reference to each
// interface and attaches the link to the device interface. False when a library or an
// interface is missing.
// Loads nest: each successful load is matched by one unload.
bool LoadDeviceLibraries(const QString &AFolder = QString());
// Releases both interfaces and finalises both libraries at the last unload; does nothing when
// not loaded.
void UnloadDeviceLibraries();
bool DeviceLibrariesLoaded();

// Where the libraries are looked for: beside the program when they are there (the build tree, a
// copy of the program in a folder of its own), otherwise in the private library folder of an
// installation ("../lib/vocora" from the program's folder).
QString DefaultDeviceLibraryFolder();
QString InstalledDeviceLibraryFolder();
// True for a program installed into a prefix (its libraries in the private library folder): such
// a program's folder belongs to the installation and is never written.
bool RunsFromInstallation();
// What went wrong with the last load, for the log.
QString DeviceLibrariesError();
