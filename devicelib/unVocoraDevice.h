#pragma once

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
//
// Private to the library: the interface object, shared by the unit that keeps the link and
// the unit of the device operations.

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

namespace vocoradevice {

using namespace vocproto;

using TClock = std::chrono::steady_clock;

inline constexpr uint64_t NO_EPOCH = ~uint64_t(0);
inline constexpr uint32_t BYTES_PER_SECOND = 16000;
inline constexpr uint32_t MAX_RECORD_SECONDS = 3600;  // bounds the wait, whatever the caller asks
// Waits for a frame are cut into slices this long, so that a link that went or an interface
// being ended stops the wait at once.
inline constexpr uint32_t WAIT_SLICE_MS = 50;
// Board events kept for a caller that does not read them; the oldest go first.
inline constexpr size_t MAX_LISTEN_EVENTS = 1024;
inline constexpr uint32_t MAX_EVENT_WAIT_MS = 60000;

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

} // namespace vocoradevice
