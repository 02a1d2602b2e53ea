/*
 * Loads the sound module at most once per process, on the first call of any SoundOutput function,
 * and keeps its two entry points or the reason it failed in one shared record. The record's mutex
 * makes concurrent first calls wait for a single attempt; later calls return the record as it was
 * left.
 */
#include "audio/unSoundOutput.h"

#include "device/unDllLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>

namespace {
struct TModule {
    QMutex Lock;
    // Set before the attempt, so a failed load is not retried and LoadError keeps reporting it.
    bool Tried = false;
    TVocoraSoundDefaultOutput DefaultOutput = nullptr;
    TVocoraSoundHasInput HasInput = nullptr;
    QString Error;
};

TModule &Module()
{
    static TModule module;
    return module;
}

// Loads the module once, from the program's folder or else the installed library folder. It
// stays loaded: outputs and the media backend's threads live on in it.
TModule &Loaded()
{
    TModule &m = Module();
    const QMutexLocker locked(&m.Lock);
    if (m.Tried)
        return m;
    m.Tried = true;
    const QString name = QStringLiteral("libvocora_sound.so");
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    const QString installed = QDir(InstalledDeviceLibraryFolder()).filePath(name);
    // The copy beside the program wins; the installed path is used only when that one is absent.
    const QString file = QFileInfo::exists(beside) ? beside : installed;
    // A broken installation is said as such, not as a missing sound device.
    if (!QFileInfo::exists(file)) {
        m.Error = QStringLiteral("the sound output is not installed: %1 is neither in %2 nor in %3")
                      .arg(name, QDir::toNativeSeparators(QFileInfo(beside).absolutePath()),
                           QDir::toNativeSeparators(QFileInfo(installed).absolutePath()));
        return m;
    }
    // QLibrary's destructor does not unload, so the module stays loaded after library goes out of
    // scope.
    QLibrary library(file);
    if (!library.load()) {
        m.Error = QStringLiteral("the sound output %1 cannot be loaded: %2").arg(QDir::toNativeSeparators(file), library.errorString());
        return m;
    }
    m.DefaultOutput = reinterpret_cast<TVocoraSoundDefaultOutput>(library.resolve("VocoraSoundDefaultOutput"));
    m.HasInput = reinterpret_cast<TVocoraSoundHasInput>(library.resolve("VocoraSoundHasInput"));
    // Both entry points or neither: a module with only one is treated as not loaded.
    if (!m.DefaultOutput || !m.HasInput) {
        m.DefaultOutput = nullptr;
        m.HasInput = nullptr;
        m.Error = QStringLiteral("%1 lacks its entry points").arg(file);
    }
    return m;
}
} // namespace

namespace SoundOutput {
std::unique_ptr<ISoundOutput> DefaultOutput()
{
    TModule &m = Loaded();
    // The caller owns the new output; with no module the result is null.
    return std::unique_ptr<ISoundOutput>(m.DefaultOutput ? m.DefaultOutput() : nullptr);
}

bool HasAudioInput()
{
    TModule &m = Loaded();
    return m.HasInput && m.HasInput();
}

QString LoadError()
{
    return Loaded().Error;
}
} // namespace SoundOutput
