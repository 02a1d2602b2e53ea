#include "model/unMappedFile.h"

#include "model/unSafeFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mapping a thread is reading, for the bus error handler. A bus error is raised on the
// thread whose read faulted, so each thread needs only its own. Initial-exec: the handler's
// read of it must not allocate (the model is linked into programs only, never loaded later).
struct TGuardedRead {
    uintptr_t From = 0;
    size_t Size = 0;
    volatile sig_atomic_t Spoiled = 0;
};
__attribute__((tls_model("initial-exec"))) thread_local TGuardedRead *tReading = nullptr;

std::mutex GInstallLock;
std::atomic<bool> GInstalled{false};
struct sigaction GPrevious;
size_t GPageSize = 4096;

void OnBusError(int ASignal, siginfo_t *AInfo, void *)
{
    const int savedErrno = errno;
    TGuardedRead *reading = tReading;
    const auto at = reinterpret_cast<uintptr_t>(AInfo->si_addr);
    // Only the kernel's fault for a page past a mapped file's end, in the mapping being read.
    if (AInfo->si_code == BUS_ADRERR && reading && at - reading->From < reading->Size) {
        void *page = reinterpret_cast<void *>(at & ~uintptr_t(GPageSize - 1));
        if (::mmap(page, GPageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            // Zeros from now on, and the read is spoiled.
            reading->Spoiled = 1;
            errno = savedErrno;
            return;
        }
    }
    // Not ours: it goes as it would have gone without this handler. A fault runs again under the
    // action there was before; a bus error sent by another process is raised again under it.
    ::sigaction(ASignal, &GPrevious, nullptr);
    GInstalled.store(false);
    if (AInfo->si_code <= 0)
        ::raise(ASignal);
    errno = savedErrno;
}

void InstallHandler()
{
    if (GInstalled.load())
        return;
    const std::lock_guard<std::mutex> lock(GInstallLock);
    if (GInstalled.load())
        return;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0)
        GPageSize = size_t(page);
    // The action there was, read before this one takes its place: a fault meanwhile finds it.
    struct sigaction previous {};
    ::sigaction(SIGBUS, nullptr, &previous);
    GPrevious = previous;
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, nullptr) == 0)
        GInstalled.store(true);
}

} // namespace

TMappedFile::~TMappedFile()
{
    Unmap();
}

void TMappedFile::Unmap()
{
    if (FMapping)
        ::munmap(FMapping, FSize);
    if (FFd >= 0)
        ::close(FFd);
    FMapping = nullptr;
    FSize = 0;
    FFd = -1;
}

bool TMappedFile::StampOf(int AFd, TStamp &AStamp)
{
    struct stat st {};
    if (::fstat(AFd, &st) != 0)
        return false;
    AStamp.Device = uint64_t(st.st_dev);
    AStamp.Inode = uint64_t(st.st_ino);
    AStamp.Size = int64_t(st.st_size);
    AStamp.Modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    AStamp.Changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

TMappedFile::TMapResult TMappedFile::Map(const QString &APath, QString *AError)
{
    Unmap();
    qint64 size = 0;
    const int fd = SafeFile::OpenRegularFile(APath, size, AError);
    if (fd < 0)
        return TMapResult::Refused;
    TStamp stamp;
    // A size of nothing may hide content (/proc, some network files): read() finds it.
    void *mapping = size > 0 && StampOf(fd, stamp) ? ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0)
                                                   : MAP_FAILED;
    if (mapping == MAP_FAILED) {
        ::close(fd);
        return TMapResult::Unmappable;
    }
    FMapping = mapping;
    FSize = size_t(size);
    FFd = fd;
    FStamp = stamp;
    return TMapResult::Mapped;
}

bool TMappedFile::Read(const std::function<void(std::string_view)> &AReader) const
{
    if (!FMapping)
        return false;
    InstallHandler();
    TGuardedRead reading;
    reading.From = reinterpret_cast<uintptr_t>(FMapping);
    reading.Size = FSize;
    struct TScope {
        TGuardedRead *Previous;
        explicit TScope(TGuardedRead *ACurrent) : Previous(tReading) { tReading = ACurrent; }
        ~TScope() { tReading = Previous; }
    } scope(&reading);
    // A change that faults no page (a cut within the last page, growth, a rewrite in place)
    // shows in the file's stamp.
    const auto unchanged = [&] {
        TStamp now;
        return !reading.Spoiled && StampOf(FFd, now) && now == FStamp;
    };
    try {
        AReader(std::string_view(static_cast<const char *>(FMapping), FSize));
    } catch (...) {
        if (!unchanged())
            return false;
        throw;
    }
    return unchanged();
}
