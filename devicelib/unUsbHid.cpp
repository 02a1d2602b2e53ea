// The usb_hid library: moves fixed-size reports between the vocora library and the board.
// Its transport today is a local socket to the virtual board; the link runs on a thread of its
// own so that the board's coming and going is seen whatever the caller's thread is doing.
//
// Locks, always taken in this order and never again while held:
//   the library instance's lock -> THidDevice::FHandlerMutex -> (the state handler's own locks) ; FHandlerMutex -> FMutex.
// FMutex guards the inbox and the link state and is never held while calling out; the state
// handler runs under FHandlerMutex only, so it must not call SetStateHandler.

#include "device/unHIDIntf.h"
#include "device/unLocalSocket.h"
#include "devicelib/unBoardSocket.h"
#include "devicelib/unComObject.h"
#include "devicelib/unPostedCall.h"
#include "devicelib/unVocoraProtocol.h"

#include <QByteArray>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include <unistd.h>

#define HID_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Reports the board may have sent ahead of the reader. When the inbox is full the link stops
// reading the socket (the board's sends then wait in the socket) until the reader catches up.
constexpr size_t MAX_INBOX_REPORTS = 1024;

class THidDevice;

// Lives on the link thread: owns the socket and the reconnect timer.
class THidLinkWorker : public vocproto::TCallTarget
{
public:
    THidLinkWorker(THidDevice *ADevice, const QString &AName, int ARetryMs) : FDevice(ADevice), FName(AName)
    {
        FRetry.setSingleShot(true);
        FRetry.setInterval(ARetryMs);
        connect(&FRetry, &QTimer::timeout, this, &THidLinkWorker::TryConnect);
    }

    void Start() { TryConnect(); }
    // Reports meant for a link that has gone since are dropped, never sent on the next one.
    void Send(const QByteArray &AReport, uint64_t ALink)
    {
        if (FSocket && FUp && ALink == FLinkCount)
            FSocket->Write(AReport);
    }
    void Drop() { LinkLost(); }
    // The reader made room in a full inbox.
    void Resume() { ReadReports(); }
    void Stop()
    {
        FRetry.stop();
        FStopping = true;
        LinkLost();
    }

private:
    void TryConnect();
    void LinkUp();
    void LinkLost();
    void ReadReports();

    THidDevice *FDevice;
    QString FName;
    TLocalSocket *FSocket = nullptr;
    QTimer FRetry;
    bool FUp = false;
    bool FStopping = false;
    uint64_t FLinkCount = 0;  // links opened so far; names the current one
    // The owner of the last socket refused (-1: none could be told), so that a stranger's
    // socket is reported once, not at every look for the board.
    static constexpr int64_t NO_REFUSAL = -2;
    int64_t FRefusedUid = NO_REFUSAL;
};

class THidThread : public QThread
{
public:
    THidThread(THidDevice *ADevice, const QString &AName)
        : FDevice(ADevice), FName(AName),
          FRetryMs(int(vocproto::TimingMs("VOCORA_ATTACH_RETRY_MS", vocproto::ATTACH_RETRY_MS)))
    {
    }

protected:
    void run() override;

private:
    THidDevice *FDevice;
    QString FName;
    int FRetryMs;
};

class THidDevice final : public vocproto::TComObject<IHidIntf, THidDevice, IID_IHidIntf>
{
public:
    static vocproto::TLibraryInstance<THidDevice> &Library();

    explicit THidDevice(const QString &AName) : FThread(this, AName)
    {
        FThread.setObjectName(QStringLiteral("vocora-hid-link"));
        FThread.start();
        std::unique_lock lock(FMutex);
        FCond.wait(lock, [this] { return FWorkerReady; });
    }

    ~THidDevice() { Shutdown(); }

    uint8_t IsAttached() override
    {
        std::lock_guard lock(FMutex);
        return FAttached ? 1 : 0;
    }

    uint8_t WriteReport(const uint8_t *AReport) override
    {
        if (!AReport)
            return 0;
        std::lock_guard lock(FMutex);
        if (!FAttached || !FWorker)
            return 0;
        const QByteArray report(reinterpret_cast<const char *>(AReport), HID_REPORT_SIZE);
        THidLinkWorker *worker = FWorker;
        const uint64_t link = FLink;
        worker->Post([worker, report, link] { worker->Send(report, link); });
        return 1;
    }

    uint8_t ReadReport(uint8_t *AReport, uint32_t ATimeoutMs) override
    {
        if (!AReport)
            return 0;
        std::unique_lock lock(FMutex);
        FCond.wait_for(lock, std::chrono::milliseconds(ATimeoutMs),
                       [this] { return !FInbox.empty() || !FAttached; });
        if (FInbox.empty())
            return 0;
        std::memcpy(AReport, FInbox.front().data(), HID_REPORT_SIZE);
        FInbox.pop_front();
        ResumeIfStalled();
        return 1;
    }

    void FlushInput() override
    {
        std::lock_guard lock(FMutex);
        FInbox.clear();
        ResumeIfStalled();
    }

    void SetStateHandler(THidStateHandler AHandler, void *AContext) override
    {
        // The handler mutex is held while a handler runs, so after this no old call is running.
        std::lock_guard handlerLock(FHandlerMutex);
        FHandler = AHandler;
        FContext = AContext;
        if (FHandler)
            FHandler(FContext, IsAttached());
    }

    void DropLink() override
    {
        std::lock_guard lock(FMutex);
        if (FWorker) {
            THidLinkWorker *worker = FWorker;
            worker->Post([worker] { worker->Drop(); });
        }
    }

    // Stops the link thread; the object stays usable but never sees a board again.
    void Shutdown()
    {
        if (FThread.isRunning()) {
            FThread.quit();
            FThread.wait();
        }
        // The link thread last touched the shared state under FMutex; taking it once orders
        // that before what follows (the destructor) where the thread sanitizer can see it,
        // since it cannot see inside QThread::wait.
        std::lock_guard lock(FMutex);
    }

    // Called on the link thread.
    void WorkerStarted(THidLinkWorker *AWorker)
    {
        std::lock_guard lock(FMutex);
        FWorker = AWorker;
        FWorkerReady = true;
        FCond.notify_all();
    }
    void WorkerStopped()
    {
        std::lock_guard lock(FMutex);
        FWorker = nullptr;
    }
    void LinkState(bool AUp, uint64_t ALink)
    {
        {
            std::lock_guard lock(FMutex);
            if (FAttached == AUp)
                return;
            FAttached = AUp;
            FLink = ALink;
            // Reports of an earlier link are stale; those of the link that just went are kept
            // so that a reply sent right before the board left can still be read.
            if (AUp) {
                FInbox.clear();
                FStalled = false;
            }
            FCond.notify_all();
        }
        std::lock_guard handlerLock(FHandlerMutex);
        if (FHandler)
            FHandler(FContext, AUp ? 1 : 0);
    }
    // Takes a report unless the inbox is full; then the link waits for Resume.
    bool Deliver(const char *AReport)
    {
        std::lock_guard lock(FMutex);
        if (FInbox.size() >= MAX_INBOX_REPORTS) {
            FStalled = true;
            return false;
        }
        auto &report = FInbox.emplace_back();
        std::memcpy(report.data(), AReport, HID_REPORT_SIZE);
        FCond.notify_all();
        return true;
    }

private:
    // Under FMutex.
    void ResumeIfStalled()
    {
        if (!FStalled || FInbox.size() >= MAX_INBOX_REPORTS || !FWorker)
            return;
        FStalled = false;
        THidLinkWorker *worker = FWorker;
        worker->Post([worker] { worker->Resume(); });
    }

    THidThread FThread;
    std::mutex FMutex;
    std::condition_variable FCond;
    bool FWorkerReady = false;
    THidLinkWorker *FWorker = nullptr;
    bool FAttached = false;
    uint64_t FLink = 0;
    std::deque<std::array<uint8_t, HID_REPORT_SIZE>> FInbox;  // at most MAX_INBOX_REPORTS
    bool FStalled = false;                                    // the link waits for room
    std::mutex FHandlerMutex;
    THidStateHandler FHandler = nullptr;
    void *FContext = nullptr;
};

void THidLinkWorker::TryConnect()
{
    if (FSocket || FStopping)
        return;
    auto *socket = new TLocalSocket(this);
    // Bounded, so that a board that floods the link fills its own socket, not this process.
    socket->SetReadLimit(qsizetype(MAX_INBOX_REPORTS * HID_REPORT_SIZE));
    // What waits for a board that does not read is what the caller wrote: room for a whole
    // data phase into the largest memory a board has (16 MiB in 52-byte pieces).
    socket->SetWriteLimit(qsizetype(64) << 20);
    // One attempt: no board, or one too busy to take us now, is looked for again later.
    if (!socket->ConnectTo(FName, 0)) {
        delete socket;
        FRetry.start();
        return;
    }
    FSocket = socket;
    socket->OnReadyRead = [this] { ReadReports(); };
    socket->OnDisconnected = [this] { LinkLost(); };
    socket->Watch();
    LinkUp();
}

void THidLinkWorker::LinkUp()
{
    // Only a board of this user gets our reports: another user may have taken the socket's
    // name to catch what an upload writes.
    uid_t peer = 0;
    const bool known = boardsocket::PeerUid(FSocket->Descriptor(), peer);
    if (!known || peer != ::getuid()) {
        const int64_t who = known ? int64_t(peer) : -1;
        if (who != FRefusedUid) {
            FRefusedUid = who;
            if (known)
                qWarning("usb_hid: the board socket %s is held by a program of another user (uid %u), "
                         "not by a board of this user; not connecting to it",
                         qPrintable(FName), unsigned(peer));
            else
                qWarning("usb_hid: cannot tell who holds the board socket %s; not connecting to it",
                         qPrintable(FName));
        }
        LinkLost();
        return;
    }
    FRefusedUid = NO_REFUSAL;
    FUp = true;
    FDevice->LinkState(true, ++FLinkCount);
    // Reports the board sent together with its greeting may already be waiting.
    ReadReports();
}

void THidLinkWorker::LinkLost()
{
    if (!FSocket)
        return;
    TLocalSocket *socket = FSocket;
    FSocket = nullptr;
    socket->OnReadyRead = nullptr;
    socket->OnDisconnected = nullptr;
    // What arrived before the board went is still delivered (a last reply), as far as it fits.
    char report[HID_REPORT_SIZE];
    while (FUp && socket->BytesAvailable() >= qsizetype(HID_REPORT_SIZE)) {
        if (socket->Read(report, HID_REPORT_SIZE) != qsizetype(HID_REPORT_SIZE) || !FDevice->Deliver(report))
            break;
    }
    socket->Abort();
    // Later: this may run inside one of the socket's own callbacks.
    socket->deleteLater();
    const bool wasUp = FUp;
    FUp = false;
    if (wasUp)
        FDevice->LinkState(false, FLinkCount);
    if (!FStopping)
        FRetry.start();
}

void THidLinkWorker::ReadReports()
{
    if (!FSocket || !FUp)
        return;
    // Whole reports only; a part stays in the socket until the rest has come.
    char report[HID_REPORT_SIZE];
    while (FSocket->BytesAvailable() >= qsizetype(HID_REPORT_SIZE)) {
        if (FSocket->Peek(report, HID_REPORT_SIZE) != qsizetype(HID_REPORT_SIZE) || !FDevice->Deliver(report))
            return;
        FSocket->Skip(HID_REPORT_SIZE);
    }
}

void THidThread::run()
{
    THidLinkWorker worker(FDevice, FName, FRetryMs);
    FDevice->WorkerStarted(&worker);
    worker.Start();
    exec();
    FDevice->WorkerStopped();
    worker.Stop();
}

vocproto::TLibraryInstance<THidDevice> gLibrary;  // the live device, if any

vocproto::TLibraryInstance<THidDevice> &THidDevice::Library()
{
    return gLibrary;
}

} // namespace

HID_EXPORT int32_t HidDllBegin()
{
    return 0;
}

// One device per library: a second caller gets another reference to the same link. The board's
// socket name is read here, when the device is created, so that it can be chosen at run time.
HID_EXPORT int32_t GetHidIntf(IHidIntf **AIntf)
{
    if (!AIntf)
        return VOCORA_E_POINTER;
    *AIntf = gLibrary.Get([] { return new THidDevice(boardsocket::Path()); });
    return VOCORA_S_OK;
}

// The library may be unloaded after this: a device that is still referenced loses its link
// thread (it then never sees a board) and is freed by its last release.
HID_EXPORT int32_t HidDllEnd()
{
    gLibrary.End([](THidDevice &ADevice) { ADevice.Shutdown(); });
    return 0;
}
