// The device operations of the vocora library's interface object, each one exchange with the
// board (or a read of what it sent on its own), under the exchange lock.

#include "devicelib/unVocoraDevice.h"

namespace vocoradevice {

// Each public operation takes the exchange lock, checks its pointer arguments, lets EnsureReady
// bring the link to a greeted state, and then runs one exchange through Transact, ReadBlock or
// WriteBlock, answering 1 or 0. RecordCommand is the only place that fills the recording state
// (sizes, recording id, boot id of the board), and ReadRecordedPcm and ReadRecordedTemplate read
// it back through ReadRecording, which refuses once the board has restarted. StartListening
// empties the event queue, and ReadListenEvents hands out queued notifications, waiting for new
// ones in short slices. Disconnect marks the link as released before it asks the board to let go.
uint8_t TVocoraDevice::ReadDeviceInfo(TDeviceInfo *AInfo)
{
    std::lock_guard exchange(FExchangeMutex);
    // The pointer is tested before EnsureReady, and || stops at the first true test, so a null
    // argument leads to no exchange with the board.
    if (!AInfo || !EnsureReady())
        return 0;
    std::vector<uint8_t> data;
    // The copy below takes sizeof(TDeviceInfo) bytes from data, so it relies on ReadBlock having
    // filled exactly the size asked for here.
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
    // The request holds the size and then the CRC-32 of the raw struct bytes, so the board can
    // check the data phase that follows.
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
    // The recording is forgotten before anything that can fail, so a refused or failed recording
    // leaves nothing for the read operations to fetch.
    FHaveRecording = false;
    if (!EnsureReady())
        return 0;
    std::vector<uint8_t> request;
    PutU32(request, ATimeoutSeconds);
    PutU32(request, AMode);
    // Only the host's wait is capped; the board still receives the requested timeout. For example,
    // 5 s with a 3000 ms margin waits 8000 ms for the reply, and the cap keeps seconds times 1000
    // well inside 32 bits.
    const uint32_t waitSeconds = std::min(ATimeoutSeconds, MAX_RECORD_SECONDS);
    TFrame reply;
    if (!Transact(OP_RECORD, request, RECORD_REPLY_SIZE, waitSeconds * 1000 + FRecordMarginMs, reply))
        return 0;
    const uint32_t pcmSize = GetU32(reply.payload.data());
    const uint32_t templateSize = GetU32(reply.payload.data() + 4);
    // The board cannot have heard more than the timeout, and the template must fit the
    // caller's buffer, which is sized for the PCM.
    const uint64_t most = uint64_t(waitSeconds) * BYTES_PER_SECOND;
    // For example, 5 s allows at most 80000 PCM bytes. An odd size is refused because the PCM must
    // come in two-byte units.
    if (pcmSize > most || pcmSize % 2 != 0 || templateSize > pcmSize)
        return 0;
    // PCM and template are either both empty or both present, and a template needs at least its
    // 8-byte header of frame count and frame length.
    if ((pcmSize == 0) != (templateSize == 0) || (pcmSize > 0 && templateSize < 8))
        return 0;
    FHaveRecording = pcmSize > 0;
    FPcmSize = pcmSize;
    FTemplateSize = templateSize;
    // The third u32 of the reply is the recording id, which each later read request sends back.
    FRecId = GetU32(reply.payload.data() + 8);
    {
        std::lock_guard lock(FStateMutex);
        // This is taken under FStateMutex because FBootId belongs to the link state;
        // SameBoardAsRecording compares against it later.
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
    // The request asks for the whole recording at once: recording id, offset 0 and the full
    // length.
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
    // The caller's buffer must hold FPcmSize bytes, the size RecordCommand returned through
    // APcmSize.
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
    // For example, 10 frames of length 13 must come to 8 + 10*13*4 = 528 bytes. The 64-bit product
    // cannot overflow for any two values that passed the sign test.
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
    // An empty write still carries a CRC, of zero bytes, so the request layout stays fixed.
    PutU32(request, ASize ? Crc32(AData, ASize) : Crc32(nullptr, 0));
    return WriteBlock(OP_WRITE_MEMORY, request, AData, ASize) ? 1 : 0;
}

uint8_t TVocoraDevice::WriteParams(const TParams *AParams, uint32_t AFlags)
{
    std::lock_guard exchange(FExchangeMutex);
    if (!AParams || !EnsureReady())
        return 0;
    const auto *bytes = reinterpret_cast<const uint8_t *>(AParams);
    // The request is the raw bytes of TParams followed by the flags as a u32.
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
    // The result is kept, but the marking and the DropLink below happen even when the link is not
    // ready.
    const bool ready = EnsureReady();
    IHidIntf *hid;
    {
        // Marked before asking: the board drops the link right after its answer, and that is
        // no disconnection to report.
        std::lock_guard lock(FStateMutex);
        // With the epoch released, GreetingWanted never greets this link again, and IsConnected
        // reads 0 because FReadyEpoch no longer matches.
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
    // The link is dropped whether or not RELEASE succeeded; the return value reports only the
    // board's acknowledgement.
    if (hid)
        hid->DropLink();
    return released ? 1 : 0;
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
    // The count is zeroed first, so the caller sees 0 on every failure; AMax 0 with null AEvents
    // is allowed.
    if (ACount)
        *ACount = 0;
    if (!ACount || (AMax > 0 && !AEvents))
        return 0;
    // The arguments are checked before the lock, so a bad call never waits behind another
    // exchange.
    std::lock_guard exchange(FExchangeMutex);
    if (!EnsureReady())
        return 0;
    // Notifications already waiting are kept first; if any exist, the loop is skipped and the call
    // returns at once.
    DrainInput();
    // The wait is capped at 60000 ms; a timeout of 0 puts the deadline at now, so only what is
    // already queued is returned.
    const auto deadline = TClock::now() + std::chrono::milliseconds(std::min(ATimeoutMs, MAX_EVENT_WAIT_MS));
    uint8_t report[REPORT_SIZE];
    while (FEvents.empty() && AMax > 0) {
        const auto now = TClock::now();
        if (now >= deadline)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // Each read waits one slice of 1 to 50 ms; for example, 120 ms left is read as 50, 50 and
        // then 20.
        if (!FHid->ReadReport(report, uint32_t(std::clamp<int64_t>(left, 1, WAIT_SLICE_MS)))) {
            // A failed read ends the call only if the link changed or the interface is stopping;
            // otherwise it was an empty slice.
            if (LinkChanged())
                return 0;
            continue;
        }
        TFrame frame;
        // Only intact frames carrying NOTE_SEQ are kept; late answers and damaged reports are
        // dropped.
        if (Decode(report, frame) == TDecodeResult::Ok && frame.seq == NOTE_SEQ)
            KeepNotification(frame);
    }
    // At most AMax events are handed out, oldest first; the rest stay queued for the next call.
    const uint32_t n = uint32_t(std::min<size_t>(AMax, FEvents.size()));
    for (uint32_t i = 0; i < n; ++i) {
        AEvents[i] = FEvents.front();
        FEvents.pop_front();
    }
    *ACount = n;
    return 1;
}

} // namespace vocoradevice
