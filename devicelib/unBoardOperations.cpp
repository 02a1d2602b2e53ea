// The protocol operations: each request's answer, and the failures the board is told to show.

#include "devicelib/unBoardAnswer.h"

#include "devicelib/unMicrophone.h"
#include "recognition/unHeardWord.h"

#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vboard;

namespace {

// An answer with data: its header (the size and checksum of the whole), then the data in chunks.
std::vector<TFrame> DataAnswer(uint8_t AOp, uint8_t ASeq, uint8_t AStatus, const std::vector<uint8_t> &AData)
{
    // The header frame carries the size and CRC-32 of the whole data. Each DATA frame then carries
    // its offset and up to CHUNK_DATA bytes, all under the request's seq. Data of 2.5 × CHUNK_DATA
    // gives a header and three chunks; empty data gives the header alone.
    std::vector<TFrame> frames;
    std::vector<uint8_t> header;
    PutU32(header, uint32_t(AData.size()));
    PutU32(header, Crc32(AData.data(), AData.size()));
    frames.push_back(MakeFrame(AOp, ASeq, AStatus, std::move(header)));
    for (size_t offset = 0; offset < AData.size(); offset += CHUNK_DATA) {
        const size_t n = std::min(CHUNK_DATA, AData.size() - offset);
        std::vector<uint8_t> payload;
        PutU32(payload, uint32_t(offset));
        payload.insert(payload.end(), AData.begin() + offset, AData.begin() + offset + n);
        frames.push_back(MakeFrame(OP_DATA | REPLY, ASeq, ST_OK, std::move(payload)));
    }
    return frames;
}

} // namespace

// Returns the first configured fault of this kind and op that applies to every request (occurrence
// 0) or to exactly this one, counting from 1.
const TBoardFault *TVirtualBoard::FindFault(TBoardFault::TKind AKind, uint8_t AOp, int AOccurrence) const
{
    for (const TBoardFault &fault : FConfig.faults)
        if (fault.kind == AKind && fault.op == AOp && (fault.occurrence == 0 || fault.occurrence == AOccurrence))
            return &fault;
    return nullptr;
}

// Acts as an unplug and plug. Links are cut, listening stops, refusing ends, a new boot id is
// drawn and the last recording is forgotten. The scratch pad and memory are not touched here.
void TVirtualBoard::Replug()
{
    FHosts.DropAll();
    StopListening(QStringLiteral("replugged"));
    FReleased = false;
    FHosts.SetRefusing(false);
    FPrepared = false;
    FBootId = QRandomGenerator::global()->generate();
    FPcm.clear();
    FTemplate.clear();
    Log(QStringLiteral("# replugged (boot %1)").arg(Hex(FBootId)));
}

// The going of any host voids a prepared upload, but listening stops only when the listener goes.
void TVirtualBoard::HostGone(const std::shared_ptr<TLink> &ALink)
{
    const bool listener = FListener.lock() == ALink;
    FPrepared = false;
    if (listener)
        StopListening(QStringLiteral("its host went"));
}

// Takes every whole request from FHosts. A DATA frame counts only for a write in progress with the
// same seq, and any other request abandons such a write. Replies and unknown ops get BAD_REQUEST
// uncounted. Every other request is counted per op, then failed by a Fail fault, taken by the
// microphone, or executed and answered.
void TVirtualBoard::Handle(const std::shared_ptr<TLink> &ALink, const TFrame &AFrame)
{
    if (AFrame.op == OP_DATA) {
        if (ALink->receiving && AFrame.seq == ALink->wSeq)
            AcceptData(ALink, AFrame);
        // Data of a write that was refused or abandoned is dropped.
        return;
    }
    if (ALink->receiving) {
        Log(QStringLiteral("%1 addr=%2 size=%3 -> ABANDONED (%4 of %3 bytes came)")
                .arg(QLatin1String(OpName(ALink->wOp)), Hex(ALink->wAddress))
                .arg(ALink->wSize)
                .arg(ALink->wData.size()));
        ALink->receiving = false;
    }

    const uint8_t op = AFrame.op;
    const QString name = QLatin1String(OpName(op));
    if ((op & REPLY) || !OpFromName(OpName(op))) {
        Log(QStringLiteral("%1 op=0x%2 -> BAD_REQUEST").arg(name).arg(op, 2, 16, QLatin1Char('0')));
        FHosts.Send(*ALink, {MakeFrame(op | REPLY, AFrame.seq, ST_BAD_REQUEST)});
        return;
    }
    // The count is taken before faults are looked up, so the first request of an op is occurrence
    // 1.
    const int occurrence = ++FCounts[op];

    if (FindFault(TBoardFault::Fail, op, occurrence)) {
        Log(QStringLiteral("%1 -> FAILED [injected fail, request %2]").arg(name).arg(occurrence));
        FHosts.Send(*ALink, {MakeFrame(op | REPLY, AFrame.seq, ST_FAILED)});
        return;
    }
    // Only a correctly sized RECORD while not listening goes to the microphone. Any other request,
    // including a malformed RECORD, is executed and refused there as for files.
    if (op == OP_RECORD && TMicrophone::Hears(FMicrophone, !FUtterances.Files().isEmpty()) && AFrame.payload.size() == RECORD_REQUEST_SIZE
        && !FListening && RecordFromMicrophone(ALink, AFrame, occurrence))
        return;
    Respond(ALink, AFrame, occurrence, Execute(ALink, AFrame));
}

// The microphone answers when the word is over, not at once. False when the request is not the
// microphone's to answer (a timeout out of range is refused as for files).
bool TVirtualBoard::RecordFromMicrophone(const std::shared_ptr<TLink> &ALink, const TFrame &AFrame, int AOccurrence)
{
    const uint32_t timeout = GetU32(AFrame.payload.data());
    if (FMicrophone->Busy()) {
        // Another host is recording: one microphone, one recording at a time.
        TResult busy;
        busy.status = ST_NOT_READY;
        busy.details = QStringLiteral("(the microphone is in use)");
        Respond(ALink, AFrame, AOccurrence, std::move(busy));
        return true;
    }
    // A timeout outside 1..60 returns false, so Execute's OnRecord refuses it with BAD_ARGUMENT.
    if (timeout < 1 || timeout > 60)
        return false;
    // The link stays busy until the callback answers, so the host's later requests wait. Serve
    // then hands them on.
    ALink->busy = true;
    // A weak pointer does not keep a departed host's link alive; the recording is still made and
    // logged.
    std::weak_ptr<TLink> weak = ALink;
    const bool autoLevel = GetOptionField(FScratchPad.options, OPTION_AUTO_THRESHOLD) != 0;
    Log(QStringLiteral("# microphone listening for %1 s").arg(timeout));
    FMicrophone->Listen(int(timeout) * 1000, FScratchPad.params.buffSize / 2,
                        autoLevel ? -1.0 : double(FScratchPad.params.threshold) * 10.0,
                        [this, weak, AFrame, AOccurrence, timeout](std::vector<int16_t> AHeard, QString AError) {
                            auto link = weak.lock();
                            if (!AError.isEmpty())
                                Log(QStringLiteral("# microphone: %1").arg(AError));
                            TResult result;
                            result.args = QStringLiteral("timeout=%1 mode=%2").arg(timeout).arg(GetU32(AFrame.payload.data() + 4));
                            Hear(AHeard, timeout, QStringLiteral("(microphone)"), result);
                            // The recording is kept even when no link awaits it.
                            if (!link || !link->socket)
                                return;
                            link->busy = false;
                            Respond(link, AFrame, AOccurrence, std::move(result));
                            FHosts.Serve(link);
                        });
    return true;
}

// Builds the answer frames and applies this occurrence's Corrupt, Late and Vanish faults. It then
// logs and hands the frames to FHosts.Emit with the delay and closing required.
void TVirtualBoard::Respond(const std::shared_ptr<TLink> &ALink, const TFrame &AFrame, int AOccurrence, TResult AResult)
{
    const uint8_t op = AFrame.op;
    TResult &result = AResult;
    const bool withData = result.hasData && result.status == ST_OK;
    std::vector<TFrame> frames;
    if (withData)
        frames = DataAnswer(op | REPLY, AFrame.seq, ST_OK, result.data);
    else
        frames.push_back(MakeFrame(op | REPLY, AFrame.seq, result.status, result.payload));

    QString injected;
    if (const TBoardFault *corrupt = FindFault(TBoardFault::Corrupt, op, AOccurrence)) {
        injected += QStringLiteral(" [injected corrupt %1]").arg(corrupt->corruption);
        Corrupt(corrupt->corruption, AFrame, result, frames);
    }

    int delay = result.delayMs;
    if (const TBoardFault *late = FindFault(TBoardFault::Late, op, AOccurrence)) {
        delay += late->delayMs;
        injected += QStringLiteral(" [injected late %1 ms]").arg(late->delayMs);
    }

    bool close = result.closeAfter;
    if (FindFault(TBoardFault::Vanish, op, AOccurrence)) {
        injected += QStringLiteral(" [injected vanish]");
        if (result.startsWrite) {
            ALink->wVanish = true;  // goes once half of the data has come
        } else if (withData) {
            // A vanishing data answer keeps the header and half of the chunks, rounded down, then
            // cuts the link; five chunks keep two.
            frames.resize(1 + (frames.size() - 1) / 2);
            close = true;
        } else {
            // An answer without data is not sent at all, and the link is cut.
            frames.clear();
            close = true;
        }
    }

    LogAnswer(op, result, injected);
    // A write of nothing is complete with its request: the final answer follows the first.
    if (result.startsWrite && result.status == ST_OK && ALink->wSize == 0 && !ALink->wVanish && !frames.empty())
        frames.push_back(FinishWrite(ALink));
    FHosts.Emit(ALink, std::move(frames), delay, close, result.afterLog);
    // A vanishing zero-size write is finished after the emission, so FinishWrite logs VANISHED and
    // cuts the link.
    if (result.startsWrite && ALink->wVanish && ALink->wSize == 0)
        FinishWrite(ALink);
}

// Changes the answer as a fault of kind AKind; unknown kinds change nothing. Data answers are
// rebuilt at the end, so their size and CRC match the changed data.
void TVirtualBoard::Corrupt(const QString &AKind, const TFrame &ARequest, TResult &AResult, std::vector<TFrame> &AFrames)
{
    const uint8_t op = ARequest.op;
    const bool withData = AResult.hasData && AResult.status == ST_OK;
    TFrame &first = AFrames.front();
    if (AKind == QLatin1String("checksum")) {
        // Marked here, applied when the report is built.
        first.status |= 0x40;
    } else if (AKind == QLatin1String("seq")) {
        for (TFrame &f : AFrames)
            f.seq = uint8_t(f.seq + 1) ? uint8_t(f.seq + 1) : 1;
    } else if (AKind == QLatin1String("long")) {
        if (withData) {
            AResult.data.insert(AResult.data.end(), 4, 0xEE);
        } else if (op == OP_RECORD && first.payload.size() >= 4) {
            std::vector<uint8_t> payload;
            const uint32_t timeout = GetU32(ARequest.payload.data());
            // The PCM size becomes timeout × BYTES_PER_SECOND + 2. That is two bytes more than
            // Hear can keep for that timeout.
            PutU32(payload, timeout * BYTES_PER_SECOND + 2);
            payload.insert(payload.end(), first.payload.begin() + 4, first.payload.end());
            first.payload = payload;
        } else {
            first.payload.insert(first.payload.end(), 4, 0xEE);
        }
    } else if (AKind == QLatin1String("short")) {
        // Data loses its last byte; an answer without data loses its last four payload bytes.
        if (withData && !AResult.data.empty())
            AResult.data.pop_back();
        else if (first.payload.size() >= 4)
            first.payload.resize(first.payload.size() - 4);
    } else if (AKind == QLatin1String("garbage")) {
        // Line noise instead of an answer: frames that are not frames at all.
        for (TFrame &f : AFrames)
            f.status |= 0x20;
    } else if (AKind == QLatin1String("header") && op == OP_READ_TEMPLATE && withData && AResult.data.size() >= 8) {
        // The first word of the template data is raised by one.
        const uint32_t frameCount = GetU32(AResult.data.data()) + 1;
        std::memcpy(AResult.data.data(), &frameCount, 4);
    }
    if (withData) {
        // The data changed: announce it as it now is, as a faulty board would.
        const TFrame head = AFrames.front();
        AFrames = DataAnswer(op | REPLY, head.seq, head.status, AResult.data);
    }
}

// Writes one line per answer. An accepted write start is logged later by FinishWrite, unless a
// fault was injected.
void TVirtualBoard::LogAnswer(uint8_t AOp, const TResult &AResult, const QString &AInjected)
{
    QString line = QLatin1String(OpName(AOp));
    if (!AResult.args.isEmpty())
        line += QLatin1Char(' ') + AResult.args;
    if (!AResult.startsWrite || AResult.status != ST_OK) {
        line += QStringLiteral(" -> ") + QLatin1String(StatusName(AResult.status));
        if (!AResult.details.isEmpty())
            line += QLatin1Char(' ') + AResult.details;
        Log(line + AInjected);
    } else if (!AInjected.isEmpty()) {
        // A write is logged when its data has come; the request itself is noted now if faulty.
        Log(line + QStringLiteral(" -> ACCEPTED") + AInjected);
    }
}

// buffSize must be even and within 2 up to the device type's word limit, dstMax finite and
// positive, recTTW within 1..60 and commBaud within 1200..1000000.
bool TVirtualBoard::ParamsValid(const TParams &AParams) const
{
    const uint32_t most = FConfig.deviceType == DEVICE_TYPE_SHORT_WORDS ? SHORT_WORD_BYTES : MAX_WORD_BYTES;
    return AParams.buffSize >= 2 && AParams.buffSize <= most && AParams.buffSize % 2 == 0
           && std::isfinite(AParams.dstMax) && AParams.dstMax > 0 && AParams.recTTW >= 1 && AParams.recTTW <= 60
           && AParams.commBaud >= 1200 && AParams.commBaud <= 1000000;
}

// Dispatches by op through the table. A known op with a wrong payload size gets BAD_REQUEST with
// both sizes in the details; an op not in the table gets it without details.
TVirtualBoard::TResult TVirtualBoard::Execute(const std::shared_ptr<TLink> &ALink, const TFrame &AFrame)
{
    using THandler = TResult (TVirtualBoard::*)(const std::shared_ptr<TLink> &, const TFrame &);
    // Each operation with the payload its request has.
    struct TOperation
    {
        uint8_t op;
        size_t payload;
        THandler handler;
    };
    static const TOperation operations[] = {
        {OP_HELLO, 0, &TVirtualBoard::OnHello},
        {OP_DEVICE_INFO, 0, &TVirtualBoard::OnDeviceInfo},
        {OP_READ_SCRATCHPAD, 0, &TVirtualBoard::OnReadScratchPad},
        {OP_WRITE_SCRATCHPAD, WRITE_BLOCK_REQUEST_SIZE, &TVirtualBoard::OnWriteBlock},
        {OP_WRITE_MEMORY, WRITE_MEMORY_REQUEST_SIZE, &TVirtualBoard::OnWriteBlock},
        {OP_WRITE_PARAMS, sizeof(TParams) + 4, &TVirtualBoard::OnWriteParams},
        {OP_WRITE_OPTIONS, 8, &TVirtualBoard::OnWriteOptions},
        {OP_RECORD, RECORD_REQUEST_SIZE, &TVirtualBoard::OnRecord},
        {OP_LISTEN, LISTEN_REQUEST_SIZE, &TVirtualBoard::OnListen},
        {OP_STOP_LISTEN, 0, &TVirtualBoard::OnStopListen},
        {OP_READ_PCM, READ_REC_REQUEST_SIZE, &TVirtualBoard::OnReadRecording},
        {OP_READ_TEMPLATE, READ_REC_REQUEST_SIZE, &TVirtualBoard::OnReadRecording},
        {OP_PREPARE_UPLOAD, 0, &TVirtualBoard::OnPrepareUpload},
        {OP_RELEASE, 0, &TVirtualBoard::OnRelease},
    };
    TResult r;
    r.status = ST_BAD_REQUEST;
    for (const TOperation &operation : operations) {
        if (operation.op != AFrame.op)
            continue;
        // The size must match exactly, so each handler reads its fields without checking the
        // length.
        if (AFrame.payload.size() == operation.payload)
            return (this->*operation.handler)(ALink, AFrame);
        r.details = QStringLiteral("(payload of %1 bytes, %2 expected)").arg(AFrame.payload.size()).arg(operation.payload);
        break;
    }
    return r;
}

// The payload holds a 16-bit version, the device type, a zero byte, the boot id and the memory
// size.
TVirtualBoard::TResult TVirtualBoard::OnHello(const std::shared_ptr<TLink> &, const TFrame &)
{
    TResult r;
    PutU16(r.payload, VERSION);
    r.payload.push_back(FConfig.deviceType);
    r.payload.push_back(0);
    PutU32(r.payload, FBootId);
    PutU32(r.payload, FConfig.memorySize);
    r.details = QStringLiteral("boot=%1").arg(Hex(FBootId));
    return r;
}

TVirtualBoard::TResult TVirtualBoard::OnDeviceInfo(const std::shared_ptr<TLink> &, const TFrame &)
{
    TResult r;
    TDeviceInfo info{};
    info.infoVersion = 1;
    info.protocolVersion = VERSION;
    info.vendorId = 0x1209;
    info.productId = 0x7643;
    info.firmwareVersion = 0x010100;
    info.hardwareRevision = 2;
    info.deviceType = FConfig.deviceType;
    info.memorySize = FConfig.memorySize;
    info.maxCommands = MAX_COMMANDS;
    info.maxWordBytes = FConfig.deviceType == DEVICE_TYPE_SHORT_WORDS ? SHORT_WORD_BYTES : MAX_WORD_BYTES;
    // The serial is the boot id as eight upper-case hex digits. strncpy with size − 1 leaves the
    // last byte as the zero from info{}.
    const QByteArray serial = QStringLiteral("VB-%1").arg(FBootId, 8, 16, QLatin1Char('0')).toUpper().toLatin1();
    std::strncpy(info.serialNumber, serial.constData(), sizeof info.serialNumber - 1);
    std::strncpy(info.productName, "Vocora virtual board", sizeof info.productName - 1);
    std::strncpy(info.manufacturer, "Vocora", sizeof info.manufacturer - 1);
    r.hasData = true;
    r.data = Bytes(&info, sizeof info);
    r.details = QStringLiteral("type=%1").arg(FConfig.deviceType);
    return r;
}

TVirtualBoard::TResult TVirtualBoard::OnReadScratchPad(const std::shared_ptr<TLink> &, const TFrame &)
{
    TResult r;
    r.hasData = true;
    r.data = Bytes(&FScratchPad, sizeof FScratchPad);
    return r;
}

// WRITE_SCRATCHPAD and WRITE_MEMORY: the request is checked now, the data taken as it comes.
TVirtualBoard::TResult TVirtualBoard::OnWriteBlock(const std::shared_ptr<TLink> &ALink, const TFrame &AFrame)
{
    TResult r;
    const auto &p = AFrame.payload;
    const bool memory = AFrame.op == OP_WRITE_MEMORY;
    const uint32_t address = memory ? GetU32(p.data()) : 0;
    const uint32_t size = GetU32(p.data() + (memory ? 4 : 0));
    const uint32_t crc = GetU32(p.data() + (memory ? 8 : 4));
    r.args = memory ? QStringLiteral("addr=%1 size=%2").arg(Hex(address)).arg(size) : QStringLiteral("size=%1").arg(size);
    if (memory) {
        const TMemCfg &map = FScratchPad.memcfg;
        if (!FPrepared) {
            r.status = ST_NOT_READY;
            r.details = QStringLiteral("(no upload prepared)");
            return r;
        }
        // The 64-bit sum keeps address + size from wrapping past the check.
        if (address < map.rStart || uint64_t(address) + size > map.rEnd) {
            r.status = ST_OUT_OF_RANGE;
            r.details = QStringLiteral("(outside %1..%2)").arg(Hex(map.rStart), Hex(map.rEnd));
            return r;
        }
    } else if (size != sizeof(TVocoraScratchPad)) {
        r.status = ST_BAD_ARGUMENT;
        return r;
    }
    r.startsWrite = true;
    TLink &link = *ALink;
    link.receiving = true;
    link.wOp = AFrame.op;
    link.wSeq = AFrame.seq;
    link.wAddress = address;
    link.wSize = size;
    link.wCrc = crc;
    link.wVanish = false;
    link.wBad = false;
    link.wData.clear();
    link.wData.reserve(size);
    return r;
}

// The payload is a TParams followed by a flags word that is only logged.
TVirtualBoard::TResult TVirtualBoard::OnWriteParams(const std::shared_ptr<TLink> &, const TFrame &AFrame)
{
    TResult r;
    const auto &p = AFrame.payload;
    TParams params;
    std::memcpy(&params, p.data(), sizeof params);
    r.args = QStringLiteral("buffSize=%1 dstMax=%2 threshold=%3 recTTW=%4 commBaud=%5 flags=%6")
                 .arg(params.buffSize)
                 .arg(double(params.dstMax))
                 .arg(params.threshold)
                 .arg(params.recTTW)
                 .arg(params.commBaud)
                 .arg(GetU32(p.data() + sizeof(TParams)));
    if (!ParamsValid(params)) {
        r.status = ST_BAD_ARGUMENT;
        return r;
    }
    // The params apply from the next recording or utterance heard, since each reads them from the
    // scratch pad.
    FScratchPad.params = params;
    return r;
}

TVirtualBoard::TResult TVirtualBoard::OnWriteOptions(const std::shared_ptr<TLink> &, const TFrame &AFrame)
{
    TResult r;
    // The options are taken without a check, and the flags word is only logged.
    FScratchPad.options.val = GetU32(AFrame.payload.data());
    r.args = QStringLiteral("val=%1 flags=%2").arg(Hex(FScratchPad.options.val)).arg(GetU32(AFrame.payload.data() + 4));
    return r;
}

TVirtualBoard::TResult TVirtualBoard::OnRecord(const std::shared_ptr<TLink> &, const TFrame &AFrame)
{
    TResult r;
    const uint32_t timeout = GetU32(AFrame.payload.data());
    r.args = QStringLiteral("timeout=%1 mode=%2").arg(timeout).arg(GetU32(AFrame.payload.data() + 4));
    if (timeout < 1 || timeout > 60) {
        r.status = ST_BAD_ARGUMENT;
        return r;
    }
    if (FListening) {
        // One ear: what it hears goes to the recognition, not to a recording.
        r.status = ST_NOT_READY;
        r.details = QStringLiteral("(listening)");
        return r;
    }
    Record(timeout, r);
    return r;
}

TVirtualBoard::TResult TVirtualBoard::OnListen(const std::shared_ptr<TLink> &ALink, const TFrame &AFrame)
{
    return StartListening(ALink, GetU32(AFrame.payload.data()), GetU32(AFrame.payload.data() + 4));
}

TVirtualBoard::TResult TVirtualBoard::OnStopListen(const std::shared_ptr<TLink> &, const TFrame &)
{
    StopListening(QStringLiteral("asked by the host"));
    return TResult();
}

// READ_PCM and READ_TEMPLATE: a part of the last recording.
TVirtualBoard::TResult TVirtualBoard::OnReadRecording(const std::shared_ptr<TLink> &, const TFrame &AFrame)
{
    TResult r;
    const auto &p = AFrame.payload;
    const uint32_t recId = GetU32(p.data());
    const uint32_t offset = GetU32(p.data() + 4);
    const uint32_t length = GetU32(p.data() + 8);
    r.args = QStringLiteral("rec=%1 offset=%2 size=%3").arg(Hex(recId)).arg(offset).arg(length);
    const std::vector<uint8_t> &source = AFrame.op == OP_READ_PCM ? FPcm : FTemplate;
    // The id must be that of the latest recording; every recording gets a new one. FPcm and
    // FTemplate are filled together, so FPcm tells for both whether a word was kept.
    if (FPcm.empty() || recId != FRecId) {
        r.status = ST_NOT_READY;
        r.details = QStringLiteral("(no such recording)");
        return r;
    }
    // The 64-bit sum keeps offset + length from wrapping. A zero length is accepted and returns
    // empty data.
    if (uint64_t(offset) + length > source.size()) {
        r.status = ST_OUT_OF_RANGE;
        return r;
    }
    r.hasData = true;
    r.data.assign(source.begin() + offset, source.begin() + offset + length);
    return r;
}

TVirtualBoard::TResult TVirtualBoard::OnPrepareUpload(const std::shared_ptr<TLink> &, const TFrame &)
{
    // Like flash: the command memory is erased, and the uploaded set is void until the
    // scratch pad that describes the new one is written.
    StopListening(QStringLiteral("an upload began"));
    // With FPrepared set, WRITE_MEMORY is allowed and LoadCommandSet refuses the erased set.
    std::fill(FMemory.begin(), FMemory.end(), 0xFF);
    FScratchPad.rCurr.rCount = 0;
    FScratchPad.rCurr.rBase = FScratchPad.memcfg.rTemplate;
    FPrepared = true;
    return TResult();
}

// The answer is sent and then the link is closed. New hosts are refused until Replug, which
// follows after replugAfterMs when that is not negative.
TVirtualBoard::TResult TVirtualBoard::OnRelease(const std::shared_ptr<TLink> &, const TFrame &)
{
    TResult r;
    FReleased = true;
    FHosts.SetRefusing(true);
    FPrepared = false;
    r.closeAfter = true;
    r.afterLog = QStringLiteral("# released: the host is refused until the board is re-plugged");
    if (FConfig.replugAfterMs >= 0)
        QTimer::singleShot(FConfig.replugAfterMs, this, [this] {
            // The check skips the replug when one already happened meanwhile, since Replug clears
            // FReleased.
            if (FReleased)
                Replug();
        });
    return r;
}

void TVirtualBoard::Record(uint32_t ATimeout, TResult &AResult)
{
    const TUtterance utterance = NextUtterance(ATimeout);
    Hear(utterance.samples, ATimeout, utterance.name, AResult);
    // FPcm.empty() is read after Hear, so a recording in which no word was found waits the whole
    // timeout.
    AResult.delayMs = HeardDelayMs(utterance.samples.size(), FPcm.empty(), ATimeout);
}

// Replaces the last recording. It draws a new id, caps the samples to the timeout and keeps the
// PCM and template only when HearWord found a pattern. The answer gives both sizes and the id,
// with zero sizes when nothing was heard.
void TVirtualBoard::Hear(const std::vector<int16_t> &AHeard, uint32_t ATimeout, const QString &ASource, TResult &AResult)
{
    FPcm.clear();
    FTemplate.clear();
    // The id mixes the boot id with a running count, so it changes with every recording and every
    // boot.
    FRecId = FBootId ^ (++FRecordings * 0x9E3779B9u);
    const std::vector<int16_t> heard(AHeard.begin(),
                                     AHeard.begin() + std::min<size_t>(AHeard.size(), size_t(ATimeout) * BYTES_PER_SECOND / 2));
    const bool autoLevel = GetOptionField(FScratchPad.options, OPTION_AUTO_THRESHOLD) != 0;
    // A word is at most the configured word length.
    const voicefeatures::THeardWord word = voicefeatures::HearWord(
        heard, autoLevel ? std::nullopt : std::optional<double>(double(FScratchPad.params.threshold)),
        FScratchPad.params.buffSize / 2);
    if (!word.pattern.empty()) {
        // The PCM is kept as the raw bytes of the 16-bit samples, two bytes per sample.
        FPcm = Bytes(word.word.data(), word.word.size() * 2);
        FTemplate = word.pattern;
    }
    AResult.payload.clear();
    PutU32(AResult.payload, uint32_t(FPcm.size()));
    PutU32(AResult.payload, uint32_t(FTemplate.size()));
    PutU32(AResult.payload, FRecId);
    AResult.details = QStringLiteral("pcmSize=%1 templateSize=%2 rec=%3 source=%4 noise=%5")
                          .arg(FPcm.size())
                          .arg(FTemplate.size())
                          .arg(Hex(FRecId))
                          .arg(ASource)
                          .arg(qRound(word.noiseRms));
}

// Each chunk must start at the byte count already received, carry at least one byte and fit in the
// rest. Otherwise the write is marked bad and the chunk dropped. The answer comes when the data is
// complete or at the first bad chunk.
void TVirtualBoard::AcceptData(const std::shared_ptr<TLink> &ALink, const TFrame &AFrame)
{
    TLink &link = *ALink;
    if (AFrame.payload.size() <= 4 || GetU32(AFrame.payload.data()) != link.wData.size()
        || AFrame.payload.size() - 4 > link.wSize - link.wData.size()) {
        link.wBad = true;
    } else {
        link.wData.insert(link.wData.end(), AFrame.payload.begin() + 4, AFrame.payload.end());
    }
    // With Vanish the link is cut without an answer once half the size has come; a 100-byte write
    // is cut at 50.
    if (link.wVanish && link.wData.size() * 2 >= link.wSize) {
        Log(QStringLiteral("%1 addr=%2 size=%3 -> VANISHED [injected vanish after %4 bytes]")
                .arg(QLatin1String(OpName(link.wOp)), Hex(link.wAddress))
                .arg(link.wSize)
                .arg(link.wData.size()));
        FHosts.Cut(link);
        return;
    }
    // FinishWrite clears receiving, so chunks after a bad one are dropped by Handle.
    if (link.wBad || link.wData.size() == link.wSize)
        FHosts.Send(link, {FinishWrite(ALink)});
}

// Ends the write and returns its answer. A bad chunk, short data or a CRC mismatch gives BAD_DATA.
// Otherwise the memory is copied, or the scratch pad is checked and adopted. With Vanish the link
// is cut and an empty frame returned.
TFrame TVirtualBoard::FinishWrite(const std::shared_ptr<TLink> &ALink)
{
    TLink &link = *ALink;
    link.receiving = false;
    if (link.wVanish) {
        Log(QStringLiteral("%1 size=0 -> VANISHED [injected vanish]").arg(QLatin1String(OpName(link.wOp))));
        FHosts.Cut(link);
        return TFrame();
    }
    uint8_t status = ST_OK;
    QString what;
    const uint32_t crc = Crc32(link.wData.data(), link.wData.size());
    if (link.wBad || link.wData.size() != link.wSize || crc != link.wCrc) {
        status = ST_BAD_DATA;
    } else if (link.wOp == OP_WRITE_MEMORY) {
        if (link.wSize)
            std::memcpy(FMemory.data() + link.wAddress, link.wData.data(), link.wSize);
        what = QStringLiteral("WRITE_MEMORY addr=%1 size=%2 crc32=%3").arg(Hex(link.wAddress)).arg(link.wSize).arg(Hex(crc));
    } else {
        TVocoraScratchPad pad;
        std::memcpy(&pad, link.wData.data(), sizeof pad);
        what = QStringLiteral("WRITE_SCRATCHPAD rCount=%1 rBase=%2 buffSize=%3 dstMax=%4 threshold=%5 recTTW=%6 "
                              "commBaud=%7 options=%8 gpioDir=%9")
                   .arg(pad.rCurr.rCount)
                   .arg(Hex(pad.rCurr.rBase))
                   .arg(pad.params.buffSize)
                   .arg(double(pad.params.dstMax))
                   .arg(pad.params.threshold)
                   .arg(pad.params.recTTW)
                   .arg(pad.params.commBaud)
                   .arg(Hex(pad.options.val))
                   .arg(Hex(pad.gpiocfg.dir));
        what += QStringLiteral(" gpioVal=%1").arg(Hex(pad.gpiocfg.val));
        // The new pad must keep the board's memory map byte for byte. Its count must not exceed
        // MAX_COMMANDS, rBase must lie within rTemplate..rEnd, its params must be valid and its
        // pin levels must fit in 12 bits.
        const TMemCfg &map = FScratchPad.memcfg;
        // The memory map is the board's own; the set must lie inside it.
        if (std::memcmp(&pad.memcfg, &map, sizeof map) != 0 || pad.rCurr.rCount > MAX_COMMANDS
            || pad.rCurr.rBase < map.rTemplate || pad.rCurr.rBase > map.rEnd || !ParamsValid(pad.params)
            || pad.gpiocfg.val > 0xFFF) {
            status = ST_BAD_ARGUMENT;
        } else {
            FScratchPad = pad;
            // Adopting the pad ends the prepared upload, so LoadCommandSet may then use the set.
            FPrepared = false;
        }
    }
    // Writes that failed are logged with their address and size.
    if (what.isEmpty())
        what = QStringLiteral("%1 addr=%2 size=%3").arg(QLatin1String(OpName(link.wOp)), Hex(link.wAddress)).arg(link.wSize);
    Log(what + QStringLiteral(" -> ") + QLatin1String(StatusName(status)));
    return MakeFrame(link.wOp | REPLY, link.wSeq, status);
}
