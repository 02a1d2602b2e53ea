#include "model/unProjectPrefetch.h"

#include "model/unProjectSettings.h"
#include "model/unSettingsSnapshot.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <system_error>

#include <sys/stat.h>

namespace {

// The file as it stood: a change between the read and its use sends it to be read again. The
// inode and the status change time catch a same-size rewrite that a coarse modification time
// would not show.
struct TStamp {
    QString Path;
    bool Valid = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
    timespec Modified{};
    timespec Changed{};

    bool operator==(const TStamp &AOther) const
    {
        const auto same = [](const timespec &A, const timespec &B) { return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec; };
        return Valid && AOther.Valid && Path == AOther.Path && Device == AOther.Device && Inode == AOther.Inode
               && Size == AOther.Size && same(Modified, AOther.Modified) && same(Changed, AOther.Changed);
    }
};

TStamp StampOf(const QString &AFileName)
{
    TStamp stamp;
    const QFileInfo info(AFileName);
    struct stat st {};
    if (!info.isFile() || ::stat(QFile::encodeName(AFileName).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return stamp;
    stamp.Path = info.canonicalFilePath();
    stamp.Valid = !stamp.Path.isEmpty();
    stamp.Device = st.st_dev;
    stamp.Inode = st.st_ino;
    stamp.Size = st.st_size;
    stamp.Modified = st.st_mtim;
    stamp.Changed = st.st_ctim;
    return stamp;
}

struct TRead {
    TStamp Stamp;
    std::optional<TProjectFile> File;  // empty when the file was refused
};

std::mutex GLock;
std::future<TRead> GRead;
std::atomic<int> GTaken{0};

TRead ReadAhead(const QString &AFileName, QThread *AHome)
{
    TRead read;
    // Stamped before reading and again after it: a file that changed while it was read is
    // read again where it is opened.
    read.Stamp = StampOf(AFileName);
    if (!read.Stamp.Valid)
        return read;
    try {
        TProjectSettings defaults;
        TProjectSerializer reader(defaults);
        TProjectFile file = reader.ReadFile(AFileName);
        if (file.Settings)
            file.Settings->moveToThread(AHome);
        if (StampOf(AFileName) == read.Stamp)
            read.File = std::move(file);
    } catch (...) {
        // Read again where it is opened, which says why it is refused.
    }
    return read;
}

std::future<TRead> TakeRead()
{
    const std::lock_guard<std::mutex> lock(GLock);
    return std::move(GRead);
}

} // namespace

void TProjectPrefetch::Start(const QString &AFileName)
{
    Finish();
    QThread *home = QThread::currentThread();
    try {
        auto read = std::async(std::launch::async, ReadAhead, AFileName, home);
        const std::lock_guard<std::mutex> lock(GLock);
        GRead = std::move(read);
    } catch (const std::system_error &) {
        // No thread to be had: the file is read where it is opened.
    }
}

std::optional<TProjectFile> TProjectPrefetch::Take(const QString &AFileName, const TProjectSettings &ACurrent)
{
    std::future<TRead> pending = TakeRead();
    if (!pending.valid())
        return std::nullopt;
    TRead read = pending.get();
    if (!read.File || !(StampOf(AFileName) == read.Stamp))
        return std::nullopt;
    const TProjectSettings defaults;
    if (!(TSettingsSnapshot::Of(ACurrent) == TSettingsSnapshot::Of(defaults)))
        return std::nullopt;
    // The name the caller opens it by, as the read where it is opened would have it.
    read.File->FileName = AFileName;
    ++GTaken;
    return std::move(read.File);
}

void TProjectPrefetch::Finish()
{
    std::future<TRead> pending = TakeRead();
    if (pending.valid())
        pending.wait();
}

bool TProjectPrefetch::Reading()
{
    const std::lock_guard<std::mutex> lock(GLock);
    return GRead.valid() && GRead.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void TProjectPrefetch::WaitForRead()
{
    const std::lock_guard<std::mutex> lock(GLock);
    if (GRead.valid())
        GRead.wait();
}

int TProjectPrefetch::TakenCount()
{
    return GTaken.load();
}
