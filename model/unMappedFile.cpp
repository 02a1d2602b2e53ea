#include "model/unMappedFile.h"

#include "model/unSafeFile.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <sys/mman.h>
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

struct sigaction GPrevious;
size_t GPageSize = 4096;

void OnBusError(int ASignal, siginfo_t *AInfo, void *AContext)
{
    TGuardedRead *reading = tReading;
    const auto at = reinterpret_cast<uintptr_t>(AInfo->si_addr);
    if (reading && at - reading->From < reading->Size) {
        // A page past the file's new end: zeros from now on, and the read is spoiled.
        void *page = reinterpret_cast<void *>(at & ~uintptr_t(GPageSize - 1));
        if (::mmap(page, GPageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            reading->Spoiled = 1;
            return;
        }
    }
    // Not a read of ours: what would have happened without this handler.
    if (GPrevious.sa_flags & SA_SIGINFO) {
        if (GPrevious.sa_sigaction) {
            GPrevious.sa_sigaction(ASignal, AInfo, AContext);
            return;
        }
    } else if (GPrevious.sa_handler != SIG_DFL && GPrevious.sa_handler != SIG_IGN) {
        GPrevious.sa_handler(ASignal);
        return;
    }
    // The faulting access runs again, now to the default end.
    ::signal(ASignal, SIG_DFL);
}

void InstallHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0)
            GPageSize = size_t(page);
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &GPrevious);
    });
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
    FMapping = nullptr;
    FSize = 0;
}

bool TMappedFile::Map(const QString &APath, QString *AError)
{
    Unmap();
    qint64 size = 0;
    const int fd = SafeFile::OpenRegularFile(APath, size, AError);
    if (fd < 0)
        return false;
    // An empty file has nothing to map.
    void *mapping = size > 0 ? ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    const int error = errno;
    ::close(fd);
    if (mapping == MAP_FAILED) {
        if (AError)
            *AError = QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    FMapping = mapping;
    FSize = size_t(size);
    return true;
}

bool TMappedFile::Read(const std::function<void(std::string_view)> &AReader) const
{
    if (!FMapping) {
        AReader(std::string_view());
        return true;
    }
    InstallHandler();
    TGuardedRead reading;
    reading.From = reinterpret_cast<uintptr_t>(FMapping);
    reading.Size = FSize;
    struct TScope {
        TGuardedRead *Previous;
        explicit TScope(TGuardedRead *ACurrent) : Previous(tReading) { tReading = ACurrent; }
        ~TScope() { tReading = Previous; }
    } scope(&reading);
    try {
        AReader(std::string_view(static_cast<const char *>(FMapping), FSize));
    } catch (...) {
        if (reading.Spoiled)
            return false;
        throw;
    }
    return !reading.Spoiled;
}
