#include "device/unDllLoader.h"

#include "device/unHIDIntf.h"
#include "device/unVocoraIntf.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <memory>

// Where an installation keeps the device libraries, relative to the folder of its programs; set
// by the build from the install layout.
#ifndef VOCORA_LIBDIR_FROM_BINDIR
#error "VOCORA_LIBDIR_FROM_BINDIR is not defined"
#endif

IVocoraIntf *VocoraIntf = nullptr;
IHidIntf *HidIntf = nullptr;

namespace {

struct TLoadedLibraries {
    std::unique_ptr<QLibrary> Vocora;
    std::unique_ptr<QLibrary> Hid;
    TVocoraDllEnd VocoraEnd = nullptr;
    THidDllEnd HidEnd = nullptr;
    bool Loaded = false;
    int Users = 0; // successful loads not yet matched by an unload
    QString Error;
};

TLoadedLibraries &Libraries()
{
    static TLoadedLibraries libraries;
    return libraries;
}

QString LibraryFolder(const QString &AFolder)
{
    if (!AFolder.isEmpty())
        return AFolder;
    const QString fromEnv = qEnvironmentVariable("VOCORA_DEVICE_LIB_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return DefaultDeviceLibraryFolder();
}

template <typename T>
T Resolve(QLibrary &ALibrary, const char *AName, QString &AError)
{
    auto fn = reinterpret_cast<T>(ALibrary.resolve(AName));
    if (!fn)
        AError = QStringLiteral("%1: no export %2").arg(ALibrary.fileName(), QLatin1String(AName));
    return fn;
}

// Releases whatever a failed load got hold of, so that nothing half-loaded stays behind.
bool Fail(TLoadedLibraries &L, const QString &AError)
{
    L.Error = AError;
    if (VocoraIntf)
        VocoraIntf->Release();
    if (HidIntf)
        HidIntf->Release();
    VocoraIntf = nullptr;
    HidIntf = nullptr;
    if (L.VocoraEnd)
        L.VocoraEnd();
    if (L.HidEnd)
        L.HidEnd();
    L.VocoraEnd = nullptr;
    L.HidEnd = nullptr;
    return false;
}

} // namespace

bool LoadDeviceLibraries(const QString &AFolder)
{
    auto &L = Libraries();
    if (L.Loaded) {
        ++L.Users;
        return true;
    }
    L.Error.clear();
    const QDir folder(LibraryFolder(AFolder));
    L.Vocora = std::make_unique<QLibrary>(folder.filePath(QStringLiteral("libvocora.so")));
    L.Hid = std::make_unique<QLibrary>(folder.filePath(QStringLiteral("libusb_hid.so")));
    if (!L.Vocora->load())
        return Fail(L, L.Vocora->errorString());
    if (!L.Hid->load())
        return Fail(L, L.Hid->errorString());

    QString error;
    auto vocoraBegin = Resolve<TVocoraDllBegin>(*L.Vocora, VOCORA_EXPORT_BEGIN, error);
    auto getVocora = Resolve<TGetVocoraIntf>(*L.Vocora, VOCORA_EXPORT_GET_INTF, error);
    auto vocoraEnd = Resolve<TVocoraDllEnd>(*L.Vocora, VOCORA_EXPORT_END, error);
    auto hidBegin = Resolve<THidDllBegin>(*L.Hid, HID_EXPORT_BEGIN, error);
    auto getHid = Resolve<TGetHidIntf>(*L.Hid, HID_EXPORT_GET_INTF, error);
    auto hidEnd = Resolve<THidDllEnd>(*L.Hid, HID_EXPORT_END, error);
    if (!error.isEmpty())
        return Fail(L, error);

    vocoraBegin();
    L.VocoraEnd = vocoraEnd;
    hidBegin();
    L.HidEnd = hidEnd;
    IHidIntf *hid = nullptr;
    if (getHid(&hid) != VOCORA_S_OK || !hid)
        return Fail(L, QStringLiteral("no HID interface"));
    HidIntf = hid;
    IVocoraIntf *vocora = nullptr;
    if (getVocora(&vocora) != VOCORA_S_OK || !vocora)
        return Fail(L, QStringLiteral("no device interface"));
    VocoraIntf = vocora;
    VocoraIntf->AttachHidInterface(HidIntf);
    L.Loaded = true;
    L.Users = 1;
    return true;
}

void UnloadDeviceLibraries()
{
    auto &L = Libraries();
    if (!L.Loaded)
        return;
    // Another window of this process still works with the device.
    if (--L.Users > 0)
        return;
    VocoraIntf->Release();
    VocoraIntf = nullptr;
    HidIntf->Release();
    HidIntf = nullptr;
    // The End calls in the order of the Begin calls.
    L.VocoraEnd();
    L.HidEnd();
    L.VocoraEnd = nullptr;
    L.HidEnd = nullptr;
    // The libraries stay mapped: code of theirs may still sit in queued events of this thread.
    L.Loaded = false;
}

QString InstalledDeviceLibraryFolder()
{
    // Relative to the program, so that an installation can be moved to another prefix.
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(VOCORA_LIBDIR_FROM_BINDIR)));
}

QString DefaultDeviceLibraryFolder()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    if (programFolder.exists(QStringLiteral("libvocora.so")))
        return programFolder.path();
    return InstalledDeviceLibraryFolder();
}

bool RunsFromInstallation()
{
    return DefaultDeviceLibraryFolder() != QCoreApplication::applicationDirPath();
}

bool DeviceLibrariesLoaded()
{
    return Libraries().Loaded;
}

QString DeviceLibrariesError()
{
    return Libraries().Error;
}
