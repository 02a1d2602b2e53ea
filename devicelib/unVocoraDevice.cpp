// The vocora library: the device interface, speaking our command protocol over the report link
// of the usb_hid library. Operations are synchronous; every wait for the board is bounded, so a
// board that stops answering makes the operation fail instead of hanging the caller. A thread of
// the interface greets each new link, so that IsConnected is a plain read of what is known.
//
// Locks, always taken in this order and never again while held:
//   the library instance's lock -> FExchangeMutex -> (usb_hid's locks) -> FStateMutex -> TSinkLink::mutex
// FExchangeMutex: one exchange with the board at a time (callers and the greeter); held across
// the waits. FStateMutex: link state and handlers; never held while waiting, calling the link or
// calling a handler. usb_hid calls HidStateChanged under its own handler lock.

#include "device/unVocoraIntf.h"
#include "devicelib/unComObject.h"
#include "devicelib/unPostedCall.h"
#include "devicelib/unVocoraProtocol.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#define VOCORA_EXPORT extern "C" __attribute__((visibility("default")))

using namespace vocproto;

namespace {

using TClock = std::chrono::steady_clock;

constexpr uint64_t NO_EPOCH = ~uint64_t(0);
constexpr uint32_t BYTES_PER_SECOND = 16000;
constexpr uint32_t MAX_RECORD_SECONDS = 3600;  // bounds the wait, whatever the caller asks
// Waits for a frame are cut into slices this long, so that a link that went or an interface
// being ended stops the wait at once.
constexpr uint32_t WAIT_SLICE_MS = 50;
// Board events kept for a caller that does not read them; the oldest go first.
constexpr size_t MAX_LISTEN_EVENTS = 1024;
constexpr uint32_t MAX_EVENT_WAIT_MS = 60000;

class TVocoraDevice;

// The only way from a notification to its interface: cleared when the interface detaches, so a
// notification that runs late never reaches an interface that is gone.
struct TSinkLink
{
    std::mutex mutex;
    TVocoraDevice *device = nullptr;
};

// Lives on the thread that registered a handler; notifications are queued to it.
class TNotifySink : public TCallTarget
{
public:
    TNotifySink(std::shared_ptr<TSinkLink> ALink, bool AConnected) : FLink(std::move(ALink)), FConnected(AConnected) {}
    void Post();

private:
    static void Fire(const std::shared_ptr<TSinkLink> &ALink, bool AConnected);
    const std::shared_ptr<TSinkLink> FLink;
    const bool FConnected;
};

class TVocoraDevice final : public TComObject<IVocoraIntf, TVocoraDevice, IID_IVocoraIntf>
{
public:
    static TLibraryInstance<TVocoraDevice> &Library();

    TVocoraDevice();
    ~TVocoraDevice();


    uint8_t AttachHidInterface(IHidIntf *AHid) override;
    TVocoraHandler GetOnConnected() override
    {
        std::lock_guard lock(FStateMutex);
        return FOnConnected;
    }
    TVocoraHandler GetOnDisconnected() override
    {
        std::lock_guard lock(FStateMutex);
        return FOnDisconnected;
    }
    void SetOnConnected(TVocoraHandler AHandler) override { SetHandler(true, AHandler); }
    void SetOnDisconnected(TVocoraHandler AHandler) override { SetHandler(false, AHandler); }
    uint8_t ReadDeviceInfo(TDeviceInfo *AInfo) override;
    uint8_t ReadScratchPad(TVocoraScratchPad *AScratchPad) override;
    uint8_t WriteScratchPad(const TVocoraScratchPad *AScratchPad) override;
    uint8_t ReadRecordedPcm(uint8_t *ABuffer) override;
    uint8_t ReadRecordedTemplate(uint8_t *ABuffer) override;
    uint8_t RecordCommand(uint32_t ATimeoutSeconds, uint32_t AMode, uint32_t *APcmSize) override;
    uint8_t PrepareUpload() override;
    uint8_t WriteMemory(uint32_t AAddress, uint32_t ASize, const uint8_t *AData) override;
    uint8_t WriteParams(const TParams *AParams, uint32_t AFlags) override;
    uint8_t WriteOptions(const TOptions *AOptions, uint32_t AFlags) override;
    uint8_t Disconnect() override;
    uint8_t StartListening(uint32_t ATimeoutSeconds, uint32_t ACount) override;
    uint8_t StopListening() override;
    uint8_t ReadListenEvents(TListenEvent *AEvents, uint32_t AMax, uint32_t ATimeoutMs, uint32_t *ACount) override;
    // Called from hover handlers and polls on the UI thread: a read, never an exchange.
    uint8_t IsConnected() override
    {
        std::lock_guard lock(FStateMutex);
        return FHid && FAttached && !FStopping && FReadyEpoch == FEpoch ? 1 : 0;
    }

    // Makes the interface inert before its library goes away.
    void Detach();

    static void HidStateChanged(void *AContext, uint8_t AAttached);
    void SinkFired(bool AConnected);

private:
    void SetHandler(bool AConnected, TVocoraHandler AHandler);
    void GreeterLoop();
    // Under FStateMutex: a new link waits for its greeting.
    bool GreetingWanted() const
    {
        return FHid && FAttached && FEpoch != FReleasedEpoch && FReadyEpoch != FEpoch;
    }

    // Protocol steps; the exchange mutex is held by the caller.
    bool EnsureReady();
    bool Greet(uint64_t AEpoch);
    // A recording belongs to the board that made it; a restarted board has none.
    bool SameBoardAsRecording()
    {
        std::lock_guard lock(FStateMutex);
        return FBootId == FRecBootId;
    }
    bool LinkChanged()
    {
        std::lock_guard lock(FStateMutex);
        return FStopping || FEpoch != FExchangeEpoch;
    }
    uint8_t NextSeq();
    // A notification of the board becomes events for ReadListenEvents.
    void KeepNotification(const TFrame &AFrame);
    // Reads what the link holds: notifications are kept, anything else is a late answer.
    void DrainInput();
    bool SendFrame(uint8_t AOp, uint8_t ASeq, const std::vector<uint8_t> &APayload);
    bool SendData(uint8_t ASeq, const uint8_t *AData, uint32_t ASize);
    bool AwaitFrame(uint8_t AOp, uint8_t ASeq, TClock::time_point ADeadline, TFrame &AFrame);
    bool Transact(uint8_t AOp, const std::vector<uint8_t> &ARequest, size_t AReplySize,
                  uint32_t ATimeoutMs, TFrame &AReply);
    // The last recording's PCM or template, checked to belong to the board that made it.
    bool ReadRecording(uint8_t AOp, uint32_t ASize, std::vector<uint8_t> &AData);
    bool ReadBlock(uint8_t AOp, const std::vector<uint8_t> &ARequest, uint32_t AExpected,
                   std::vector<uint8_t> &AData);
    bool WriteBlock(uint8_t AOp, const std::vector<uint8_t> &ARequest, const uint8_t *AData,
                    uint32_t ASize);

    const uint32_t FReplyTimeoutMs;
    const uint32_t FRecordMarginMs;
    const uint32_t FGreetRetryMs;  // as often as a missing board is looked for
    const std::shared_ptr<TSinkLink> FSinkLink = std::make_shared<TSinkLink>();

    // Under FStateMutex (FHid is written under both mutexes, so either one is enough to read it).
    std::mutex FStateMutex;
    std::condition_variable FGreetCond;
    IHidIntf *FHid = nullptr;
    bool FAttached = false;
    bool FStopping = false;
    uint64_t FEpoch = 0;              // changes whenever the link comes or goes
    uint64_t FReadyEpoch = NO_EPOCH;  // the link on which the greeting succeeded
    uint64_t FReleasedEpoch = NO_EPOCH;
    uint64_t FReportedEpoch = NO_EPOCH;  // the link reported through the connected handler
    uint64_t FGreetFailedEpoch = NO_EPOCH;
    TClock::time_point FGreetRetryAt;
    TVocoraHandler FOnConnected = nullptr;
    TVocoraHandler FOnDisconnected = nullptr;
    TNotifySink *FConnectedSink = nullptr;
    TNotifySink *FDisconnectedSink = nullptr;
    uint32_t FBootId = 0;

    // Under FExchangeMutex.
    std::mutex FExchangeMutex;
    uint64_t FExchangeEpoch = NO_EPOCH;  // the link the current exchange runs on
    uint8_t FSeq = 0;
    bool FHaveRecording = false;
    uint32_t FRecBootId = 0;
    uint32_t FRecId = 0;
    uint32_t FPcmSize = 0;
    uint32_t FTemplateSize = 0;
    std::deque<TListenEvent> FEvents;

    std::thread FGreeter;  // last: it starts once everything else is there
};

TLibraryInstance<TVocoraDevice> gLibrary;

TLibraryInstance<TVocoraDevice> &TVocoraDevice::Library()
{
    return gLibrary;
}

void TNotifySink::Post()
{
    TCallTarget::Post([link = FLink, connected = FConnected] { Fire(link, connected); });
}

// Runs on the sink's thread. The reference keeps the interface alive while its handler runs,
// whichever thread lets go of it meanwhile; the sink itself is not touched, as the handler may
// end the interface and with it the sink.
void TNotifySink::Fire(const std::shared_ptr<TSinkLink> &ALink, bool AConnected)
{
    TVocoraDevice *device;
    {
        std::lock_guard lock(ALink->mutex);
        device = ALink->device;
        if (device && !device->TryAddRef())
            device = nullptr;
    }
    if (!device)
        return;
    device->SinkFired(AConnected);
    device->Release();
}

TVocoraDevice::TVocoraDevice()
    : FReplyTimeoutMs(TimingMs("VOCORA_REPLY_TIMEOUT_MS", REPLY_TIMEOUT_MS)),
      FRecordMarginMs(TimingMs("VOCORA_RECORD_MARGIN_MS", RECORD_MARGIN_MS)),
      FGreetRetryMs(TimingMs("VOCORA_ATTACH_RETRY_MS", ATTACH_RETRY_MS))
{
    FSinkLink->device = this;
    FGreeter = std::thread([this] { GreeterLoop(); });
}

TVocoraDevice::~TVocoraDevice()
{
    Detach();
    std::lock_guard exchange(FExchangeMutex);
    IHidIntf *hid;
    {
        std::lock_guard lock(FStateMutex);
        hid = FHid;
        FHid = nullptr;
    }
    if (hid)
        hid->Release();
}

void TVocoraDevice::Detach()
{
    IHidIntf *hid;
    {
        std::lock_guard lock(FStateMutex);
        hid = FHid;
        FStopping = true;
        FGreetCond.notify_all();
    }
    // Not under the state mutex: the link's handler takes it.
    if (hid)
        hid->SetStateHandler(nullptr, nullptr);
    if (FGreeter.joinable())
        FGreeter.join();
    {
        std::lock_guard lock(FSinkLink->mutex);
        FSinkLink->device = nullptr;
    }
    std::lock_guard lock(FStateMutex);
    FAttached = false;
    ++FEpoch;
    // Sinks on this thread go at once, with whatever notification is still queued for them;
    // those of other threads are left to their own event loop.
    for (TNotifySink **sink : {&FConnectedSink, &FDisconnectedSink}) {
        if (!*sink)
            continue;
        if ((*sink)->thread() == QThread::currentThread())
            delete *sink;
        else
            (*sink)->deleteLater();
        *sink = nullptr;
    }
    FOnConnected = nullptr;
    FOnDisconnected = nullptr;
}

uint8_t TVocoraDevice::AttachHidInterface(IHidIntf *AHid)
{
    std::lock_guard exchange(FExchangeMutex);
    IHidIntf *old;
    {
        std::lock_guard lock(FStateMutex);
        if (FStopping)
            return 0;
        if (AHid == FHid)
            return AHid ? 1 : 0;
        old = FHid;
    }
    if (old)
        old->SetStateHandler(nullptr, nullptr);
    if (AHid)
        AHid->AddRef();
    {
        std::lock_guard lock(FStateMutex);
        FHid = AHid;
        FAttached = false;
        ++FEpoch;
    }
    FHaveRecording = false;
    if (old)
        old->Release();
    // The link reports its present state at once, then every change.
    if (AHid)
        AHid->SetStateHandler(&TVocoraDevice::HidStateChanged, this);
    return AHid ? 1 : 0;
}

// Called by the link, on its thread or inside SetStateHandler.
void TVocoraDevice::HidStateChanged(void *AContext, uint8_t AAttached)
{
    auto *self = static_cast<TVocoraDevice *>(AContext);
    std::lock_guard lock(self->FStateMutex);
    if (bool(AAttached) == self->FAttached)
        return;
    const bool wasReported = self->FReportedEpoch == self->FEpoch || self->FReadyEpoch == self->FEpoch;
    self->FAttached = AAttached != 0;
    ++self->FEpoch;
    if (AAttached)
        self->FGreetCond.notify_all();  // reported once the board has answered the greeting
    else if (wasReported && self->FOnDisconnected && self->FDisconnectedSink)
        self->FDisconnectedSink->Post();
}

void TVocoraDevice::SetHandler(bool AConnected, TVocoraHandler AHandler)
{
    std::lock_guard lock(FStateMutex);
    if (FStopping)
        return;
    TNotifySink *&sink = AConnected ? FConnectedSink : FDisconnectedSink;
    (AConnected ? FOnConnected : FOnDisconnected) = AHandler;
    // The sink must live on the registering thread: replace it when the thread changed.
    if (sink && (!AHandler || sink->thread() != QThread::currentThread())) {
        sink->deleteLater();
        sink = nullptr;
    }
    if (AHandler && !sink)
        sink = new TNotifySink(FSinkLink, AConnected);
    // A board that is already there is reported to a new connected handler; one still being
    // greeted is reported by its greeting.
    if (AConnected && AHandler && FAttached && FReadyEpoch == FEpoch) {
        FReportedEpoch = NO_EPOCH;
        sink->Post();
    }
}

void TVocoraDevice::SinkFired(bool AConnected)
{
    TVocoraHandler handler = nullptr;
    {
        std::lock_guard lock(FStateMutex);
        if (!AConnected) {
            handler = FOnDisconnected;
        } else if (FAttached && FReadyEpoch == FEpoch && FReportedEpoch != FEpoch) {
            // One report per link, however many events asked for it.
            FReportedEpoch = FEpoch;
            handler = FOnConnected;
        }
    }
    if (handler)
        handler();
}

// Greets every new link. A board that does not answer is greeted again as often as a missing
// board is looked for (callers' operations also greet it first).
void TVocoraDevice::GreeterLoop()
{
    std::unique_lock state(FStateMutex);
    while (!FStopping) {
        if (!GreetingWanted()) {
            FGreetCond.wait(state);
            continue;
        }
        if (FGreetFailedEpoch == FEpoch && TClock::now() < FGreetRetryAt) {
            FGreetCond.wait_until(state, FGreetRetryAt);
            continue;
        }
        const uint64_t epoch = FEpoch;
        state.unlock();
        bool greeted;
        {
            std::lock_guard exchange(FExchangeMutex);
            greeted = EnsureReady();
        }
        state.lock();
        if (!greeted && FEpoch == epoch) {
            FGreetFailedEpoch = epoch;
            FGreetRetryAt = TClock::now() + std::chrono::milliseconds(FGreetRetryMs);
        }
    }
}

bool TVocoraDevice::EnsureReady()
{
    uint64_t epoch;
    {
        std::lock_guard lock(FStateMutex);
        if (!FHid || !FAttached || FStopping || FEpoch == FReleasedEpoch)
            return false;
        epoch = FEpoch;
        if (FReadyEpoch == epoch) {
            FExchangeEpoch = epoch;
            return true;
        }
    }
    return Greet(epoch);
}

bool TVocoraDevice::Greet(uint64_t AEpoch)
{
    FExchangeEpoch = AEpoch;
    TFrame reply;
    if (!Transact(OP_HELLO, {}, HELLO_REPLY_SIZE, FReplyTimeoutMs, reply))
        return false;
    if (GetU16(reply.payload.data()) != VERSION)
        return false;
    std::lock_guard lock(FStateMutex);
    if (FEpoch != AEpoch || !FAttached || FStopping)
        return false;
    FBootId = GetU32(reply.payload.data() + 4);
    FReadyEpoch = AEpoch;
    if (FReportedEpoch != FEpoch && FOnConnected && FConnectedSink)
        FConnectedSink->Post();
    return true;
}

uint8_t TVocoraDevice::NextSeq()
{
    FSeq = uint8_t(FSeq + 1);
    if (FSeq == 0)
        FSeq = 1;
    return FSeq;
}

bool TVocoraDevice::SendFrame(uint8_t AOp, uint8_t ASeq, const std::vector<uint8_t> &APayload)
{
    TFrame frame;
    frame.op = AOp;
    frame.seq = ASeq;
    frame.payload = APayload;
    uint8_t report[REPORT_SIZE];
    Encode(frame, report);
    return FHid->WriteReport(report) != 0;
}

bool TVocoraDevice::SendData(uint8_t ASeq, const uint8_t *AData, uint32_t ASize)
{
    for (uint32_t offset = 0; offset < ASize;) {
        const uint32_t n = std::min<uint32_t>(CHUNK_DATA, ASize - offset);
        std::vector<uint8_t> payload;
        payload.reserve(4 + n);
        PutU32(payload, offset);
        payload.insert(payload.end(), AData + offset, AData + offset + n);
        if (!SendFrame(OP_DATA, ASeq, payload))
            return false;
        offset += n;
    }
    return true;
}

// Waits for the frame of this exchange; replies to earlier exchanges that came too late are
// skipped, a damaged or unexpected frame ends the exchange.
bool TVocoraDevice::AwaitFrame(uint8_t AOp, uint8_t ASeq, TClock::time_point ADeadline, TFrame &AFrame)
{
    uint8_t report[REPORT_SIZE];
    for (;;) {
        const auto now = TClock::now();
        if (now >= ADeadline)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - now).count();
        const uint32_t slice = uint32_t(std::clamp<int64_t>(left, 1, WAIT_SLICE_MS));
        if (!FHid->ReadReport(report, slice)) {
            if (LinkChanged())
                return false;
            continue;
        }
        if (Decode(report, AFrame) != TDecodeResult::Ok)
            return false;
        if (AFrame.seq == NOTE_SEQ) {
            KeepNotification(AFrame);
            continue;
        }
        if (AFrame.seq != ASeq)
            continue;
        return AFrame.op == AOp;
    }
}

bool TVocoraDevice::Transact(uint8_t AOp, const std::vector<uint8_t> &ARequest, size_t AReplySize,
                             uint32_t ATimeoutMs, TFrame &AReply)
{
    DrainInput();
    const uint8_t seq = NextSeq();
    if (!SendFrame(AOp, seq, ARequest))
        return false;
    const auto deadline = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
    if (!AwaitFrame(AOp | REPLY, seq, deadline, AReply))
        return false;
    return AReply.status == ST_OK && AReply.payload.size() == AReplySize;
}

bool TVocoraDevice::ReadBlock(uint8_t AOp, const std::vector<uint8_t> &ARequest, uint32_t AExpected,
                              std::vector<uint8_t> &AData)
{
    TFrame reply;
    if (!Transact(AOp, ARequest, READ_REPLY_SIZE, FReplyTimeoutMs, reply))
        return false;
    const uint32_t total = GetU32(reply.payload.data());
    const uint32_t crc = GetU32(reply.payload.data() + 4);
    if (total != AExpected)
        return false;
    const uint8_t seq = reply.seq;
    const uint32_t chunks = (total + CHUNK_DATA - 1) / CHUNK_DATA;
    const auto deadline = TClock::now() + std::chrono::milliseconds(FReplyTimeoutMs)
                          + std::chrono::milliseconds(uint64_t(PER_CHUNK_MS) * chunks);
    AData.clear();
    AData.reserve(total);
    while (AData.size() < total) {
        const auto frameDeadline =
            std::min(deadline, TClock::now() + std::chrono::milliseconds(FReplyTimeoutMs));
        TFrame frame;
        if (!AwaitFrame(OP_DATA | REPLY, seq, frameDeadline, frame))
            return false;
        if (frame.status != ST_OK || frame.payload.size() <= 4)
            return false;
        const uint32_t offset = GetU32(frame.payload.data());
        const size_t n = frame.payload.size() - 4;
        if (offset != AData.size() || n > total - AData.size())
            return false;
        AData.insert(AData.end(), frame.payload.begin() + 4, frame.payload.end());
    }
    return Crc32(AData.data(), AData.size()) == crc;
}

// Two-phase write: the board accepts or refuses the request first, then takes the data and
// answers again once it has checked and stored it.
bool TVocoraDevice::WriteBlock(uint8_t AOp, const std::vector<uint8_t> &ARequest, const uint8_t *AData,
                               uint32_t ASize)
{
    TFrame reply;
    if (!Transact(AOp, ARequest, 0, FReplyTimeoutMs, reply))
        return false;
    const uint8_t seq = reply.seq;
    if (!SendData(seq, AData, ASize))
        return false;
    const uint32_t chunks = (ASize + CHUNK_DATA - 1) / CHUNK_DATA;
    const auto deadline = TClock::now() + std::chrono::milliseconds(FReplyTimeoutMs)
                          + std::chrono::milliseconds(uint64_t(PER_CHUNK_MS) * chunks);
    TFrame done;
    if (!AwaitFrame(AOp | REPLY, seq, deadline, done))
        return false;
    return done.status == ST_OK && done.payload.empty();
}

uint8_t TVocoraDevice::ReadDeviceInfo(TDeviceInfo *AInfo)
{
    std::lock_guard exchange(FExchangeMutex);
    if (!AInfo || !EnsureReady())
        return 0;
    std::vector<uint8_t> data;
    if (!ReadBlock(OP_DEVICE_INFO, {}, sizeof(TDeviceInfo), data))
        return 0;
    std::memcpy(AInfo, data.data(), sizeof(TDeviceInfo));
    return 1;
}

uint8_t TVocoraDevice::ReadScratchPad(TVocoraScratchPad *AScratchPad)
{
    std::lock_guard exchange(FExchangeMutex);
    if (!AScratchPad || !EnsureReady())
        return 0;
    std::vector<uint8_t> data;
    if (!ReadBlock(OP_READ_SCRATCHPAD, {}, sizeof(TVocoraScratchPad), data))
        return 0;
    std::memcpy(AScratchPad, data.data(), sizeof(TVocoraScratchPad));
    return 1;
}

uint8_t TVocoraDevice::WriteScratchPad(const TVocoraScratchPad *AScratchPad)
{
    std::lock_guard exchange(FExchangeMutex);
    if (!AScratchPad || !EnsureReady())
        return 0;
    const auto *bytes = reinterpret_cast<const uint8_t *>(AScratchPad);
    std::vector<uint8_t> request;
    PutU32(request, sizeof(TVocoraScratchPad));
    PutU32(request, Crc32(bytes, sizeof(TVocoraScratchPad)));
    return WriteBlock(OP_WRITE_SCRATCHPAD, request, bytes, sizeof(TVocoraScratchPad)) ? 1 : 0;
}

uint8_t TVocoraDevice::RecordCommand(uint32_t ATimeoutSeconds, uint32_t AMode, uint32_t *APcmSize)
{
    std::lock_guard exchange(FExchangeMutex);
    if (!APcmSize)
        return 0;
    *APcmSize = 0;
    FHaveRecording = false;
    if (!EnsureReady())
        return 0;
    std::vector<uint8_t> request;
    PutU32(request, ATimeoutSeconds);
    PutU32(request, AMode);
    const uint32_t waitSeconds = std::min(ATimeoutSeconds, MAX_RECORD_SECONDS);
    TFrame reply;
    if (!Transact(OP_RECORD, request, RECORD_REPLY_SIZE, waitSeconds * 1000 + FRecordMarginMs, reply))
        return 0;
    const uint32_t pcmSize = GetU32(reply.payload.data());
    const uint32_t templateSize = GetU32(reply.payload.data() + 4);
    // The board cannot have heard more than the timeout, and the template must fit the
    // caller's buffer, which is sized for the PCM.
    const uint64_t most = uint64_t(waitSeconds) * BYTES_PER_SECOND;
    if (pcmSize > most || pcmSize % 2 != 0 || templateSize > pcmSize)
        return 0;
    if ((pcmSize == 0) != (templateSize == 0) || (pcmSize > 0 && templateSize < 8))
        return 0;
    FHaveRecording = pcmSize > 0;
    FPcmSize = pcmSize;
    FTemplateSize = templateSize;
    FRecId = GetU32(reply.payload.data() + 8);
    {
        std::lock_guard lock(FStateMutex);
        FRecBootId = FBootId;
    }
    *APcmSize = pcmSize;
    return 1;
}

bool TVocoraDevice::ReadRecording(uint8_t AOp, uint32_t ASize, std::vector<uint8_t> &AData)
{
    if (!FHaveRecording || !EnsureReady() || !SameBoardAsRecording())
        return false;
    std::vector<uint8_t> request;
    PutU32(request, FRecId);
    PutU32(request, 0);
    PutU32(request, ASize);
    return ReadBlock(AOp, request, ASize, AData);
}

uint8_t TVocoraDevice::ReadRecordedPcm(uint8_t *ABuffer)
{
    std::lock_guard exchange(FExchangeMutex);
    std::vector<uint8_t> data;
    if (!ABuffer || !ReadRecording(OP_READ_PCM, FPcmSize, data))
        return 0;
    std::memcpy(ABuffer, data.data(), data.size());
    return 1;
}

uint8_t TVocoraDevice::ReadRecordedTemplate(uint8_t *ABuffer)
{
    std::lock_guard exchange(FExchangeMutex);
    std::vector<uint8_t> data;
    if (!ABuffer || !ReadRecording(OP_READ_TEMPLATE, FTemplateSize, data))
        return 0;
    // The header must describe exactly the frames that came.
    const int32_t frames = int32_t(GetU32(data.data()));
    const int32_t frameLength = int32_t(GetU32(data.data() + 4));
    if (frames < 0 || frameLength < 0)
        return 0;
    if (8 + uint64_t(frames) * uint64_t(frameLength) * 4 != data.size())
        return 0;
    std::memcpy(ABuffer, data.data(), data.size());
    return 1;
}

uint8_t TVocoraDevice::PrepareUpload()
{
    std::lock_guard exchange(FExchangeMutex);
    if (!EnsureReady())
        return 0;
    TFrame reply;
    return Transact(OP_PREPARE_UPLOAD, {}, 0, FReplyTimeoutMs, reply) ? 1 : 0;
}

uint8_t TVocoraDevice::WriteMemory(uint32_t AAddress, uint32_t ASize, const uint8_t *AData)
{
    std::lock_guard exchange(FExchangeMutex);
    if ((ASize > 0 && !AData) || !EnsureReady())
        return 0;
    std::vector<uint8_t> request;
    PutU32(request, AAddress);
    PutU32(request, ASize);
    PutU32(request, ASize ? Crc32(AData, ASize) : Crc32(nullptr, 0));
    return WriteBlock(OP_WRITE_MEMORY, request, AData, ASize) ? 1 : 0;
}

uint8_t TVocoraDevice::WriteParams(const TParams *AParams, uint32_t AFlags)
{
    std::lock_guard exchange(FExchangeMutex);
    if (!AParams || !EnsureReady())
        return 0;
    const auto *bytes = reinterpret_cast<const uint8_t *>(AParams);
    std::vector<uint8_t> request(bytes, bytes + sizeof(TParams));
    PutU32(request, AFlags);
    TFrame reply;
    return Transact(OP_WRITE_PARAMS, request, 0, FReplyTimeoutMs, reply) ? 1 : 0;
}

uint8_t TVocoraDevice::WriteOptions(const TOptions *AOptions, uint32_t AFlags)
{
    std::lock_guard exchange(FExchangeMutex);
    if (!AOptions || !EnsureReady())
        return 0;
    std::vector<uint8_t> request;
    PutU32(request, AOptions->val);
    PutU32(request, AFlags);
    TFrame reply;
    return Transact(OP_WRITE_OPTIONS, request, 0, FReplyTimeoutMs, reply) ? 1 : 0;
}

// The board lets go of the host and is not taken up again on this link; the link is dropped
// and the board is reported again only once it comes back (re-plugged or restarted).
uint8_t TVocoraDevice::Disconnect()
{
    std::lock_guard exchange(FExchangeMutex);
    const bool ready = EnsureReady();
    IHidIntf *hid;
    {
        // Marked before asking: the board drops the link right after its answer, and that is
        // no disconnection to report.
        std::lock_guard lock(FStateMutex);
        FReleasedEpoch = FEpoch;
        FReadyEpoch = NO_EPOCH;
        FReportedEpoch = NO_EPOCH;
        hid = FHid;
    }
    bool released = false;
    if (ready) {
        TFrame reply;
        released = Transact(OP_RELEASE, {}, 0, FReplyTimeoutMs, reply);
    }
    FHaveRecording = false;
    if (hid)
        hid->DropLink();
    return released ? 1 : 0;
}

void TVocoraDevice::KeepNotification(const TFrame &AFrame)
{
    TListenEvent event{};
    const auto &p = AFrame.payload;
    switch (AFrame.op & ~REPLY) {
    case OP_NOTE_RECOGNISED:
        if (p.size() != NOTE_RECOGNISED_SIZE)
            return;
        event.kind = LISTEN_EVENT_RECOGNISED;
        event.index = GetU16(p.data());
        event.distance = NAN;
        event.threshold = NAN;
        break;
    case OP_NOTE_HEARD: {
        if (p.size() != NOTE_HEARD_SIZE || p[0] > LISTEN_NOTHING_HEARD || p[20] > HEARD_REPORT_MAX
            || p[29] > HEARD_NAME_MAX)
            return;
        event.kind = LISTEN_EVENT_HEARD;
        event.result = p[0];
        event.intf = p[1];
        event.index = int16_t(GetU16(p.data() + 2));
        std::memcpy(&event.distance, p.data() + 4, 4);
        std::memcpy(&event.threshold, p.data() + 8, 4);
        event.frames = GetU32(p.data() + 12);
        event.timeUs = GetU32(p.data() + 16);
        event.reportSize = p[20];
        std::memcpy(event.report, p.data() + 21, event.reportSize);
        event.nameSize = std::min<uint8_t>(p[29], sizeof event.name);
        std::memcpy(event.name, p.data() + 30, event.nameSize);
        break;
    }
    case OP_NOTE_PINS: {
        if (p.size() < 2 || p[0] == 0 || p[0] > NOTE_PINS_MAX_CHANGES || p.size() != 2 + size_t(p[0]) * 6)
            return;
        // One event per change, so that a caller sees every edge the board told.
        for (size_t i = 0; i < p[0]; ++i) {
            TListenEvent pins{};
            pins.kind = LISTEN_EVENT_PINS;
            pins.timeUs = GetU32(p.data() + 2 + 6 * i);
            pins.pins = GetU16(p.data() + 6 + 6 * i) & 0x0FFFu;
            pins.dropped = i == 0 ? p[1] : 0;
            pins.index = -1;
            if (FEvents.size() >= MAX_LISTEN_EVENTS)
                FEvents.pop_front();
            FEvents.push_back(pins);
        }
        return;
    }
    default:
        return;
    }
    if (FEvents.size() >= MAX_LISTEN_EVENTS)
        FEvents.pop_front();
    FEvents.push_back(event);
}

void TVocoraDevice::DrainInput()
{
    uint8_t report[REPORT_SIZE];
    // Bounded by what the link holds (it reads at most 1024 reports ahead).
    for (int i = 0; i < 2048 && FHid->ReadReport(report, 0); ++i) {
        TFrame frame;
        if (Decode(report, frame) == TDecodeResult::Ok && frame.seq == NOTE_SEQ)
            KeepNotification(frame);
    }
}

uint8_t TVocoraDevice::StartListening(uint32_t ATimeoutSeconds, uint32_t ACount)
{
    std::lock_guard exchange(FExchangeMutex);
    if (!EnsureReady())
        return 0;
    FEvents.clear();
    std::vector<uint8_t> request;
    PutU32(request, ATimeoutSeconds);
    PutU32(request, ACount);
    TFrame reply;
    if (!Transact(OP_LISTEN, request, 0, FReplyTimeoutMs, reply))
        return 0;
    // Nothing of an earlier listening is handed out as this one's.
    FEvents.clear();
    return 1;
}

uint8_t TVocoraDevice::StopListening()
{
    std::lock_guard exchange(FExchangeMutex);
    if (!EnsureReady())
        return 0;
    TFrame reply;
    return Transact(OP_STOP_LISTEN, {}, 0, FReplyTimeoutMs, reply) ? 1 : 0;
}

uint8_t TVocoraDevice::ReadListenEvents(TListenEvent *AEvents, uint32_t AMax, uint32_t ATimeoutMs, uint32_t *ACount)
{
    if (ACount)
        *ACount = 0;
    if (!ACount || (AMax > 0 && !AEvents))
        return 0;
    std::lock_guard exchange(FExchangeMutex);
    if (!EnsureReady())
        return 0;
    DrainInput();
    const auto deadline = TClock::now() + std::chrono::milliseconds(std::min(ATimeoutMs, MAX_EVENT_WAIT_MS));
    uint8_t report[REPORT_SIZE];
    while (FEvents.empty() && AMax > 0) {
        const auto now = TClock::now();
        if (now >= deadline)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (!FHid->ReadReport(report, uint32_t(std::clamp<int64_t>(left, 1, WAIT_SLICE_MS)))) {
            if (LinkChanged())
                return 0;
            continue;
        }
        TFrame frame;
        if (Decode(report, frame) == TDecodeResult::Ok && frame.seq == NOTE_SEQ)
            KeepNotification(frame);
    }
    const uint32_t n = uint32_t(std::min<size_t>(AMax, FEvents.size()));
    for (uint32_t i = 0; i < n; ++i) {
        AEvents[i] = FEvents.front();
        FEvents.pop_front();
    }
    *ACount = n;
    return 1;
}

} // namespace

VOCORA_EXPORT int32_t VocoraDllBegin()
{
    return 0;
}

// One interface per library: a second caller gets another reference to the same object.
VOCORA_EXPORT int32_t GetVocoraIntf(IVocoraIntf **AIntf)
{
    if (!AIntf)
        return VOCORA_E_POINTER;
    *AIntf = gLibrary.Get([] { return new TVocoraDevice(); });
    return VOCORA_S_OK;
}

// The library may be unloaded after this: an interface that is still referenced stops
// notifying (nothing of this library stays queued on the caller's threads).
VOCORA_EXPORT int32_t VocoraDllEnd()
{
    gLibrary.End([](TVocoraDevice &ADevice) { ADevice.Detach(); });
    return 0;
}
