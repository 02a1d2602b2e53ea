// The vocora library's interface object: its life, its handlers, the greeting of each link and
// the exchange of frames with the board; the device operations are in unVocoraOperations.cpp.

#include "devicelib/unVocoraDevice.h"

#define VOCORA_EXPORT extern "C" __attribute__((visibility("default")))

namespace vocoradevice {

namespace {
TLibraryInstance<TVocoraDevice> gLibrary;
} // namespace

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

} // namespace vocoradevice

using vocoradevice::gLibrary;
using vocoradevice::TVocoraDevice;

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
