// Listening: the uploaded command set is matched against what the board hears, the pins are
// driven and the result is reported to the host or on the UART.

#include "devicelib/unBoardAnswer.h"

#include "devicelib/unMicrophone.h"
#include "devicelib/unUartPort.h"
#include "recognition/unHeardWord.h"
#include "recognition/unVoiceFeatures.h"

#include <QTimer>

#include <algorithm>
#include <cstring>

using namespace vboard;

namespace {

// The payload of the notification that tells the host what the board heard.
std::vector<uint8_t> HeardNote(uint8_t AResult, uint8_t AIntf, const voicematch::TMatch &AMatch, double AThreshold,
                               uint32_t AFrames, uint32_t ANowUs, const QByteArray &AReport, const QString &ASource)
{
    // Builds the heard notification in a fixed order: result, interface, match index, distance and
    // threshold as raw float bits, frame count and time, then two fixed-width fields. The report
    // and the source name each carry a length byte and are padded with zeros to their maximum, so
    // the payload size never depends on what was heard.
    std::vector<uint8_t> heard;
    heard.push_back(AResult);
    heard.push_back(AIntf);
    // A negative index, meaning no nearest command, is sent as its two's complement: -1 becomes
    // 0xFFFF.
    PutU16(heard, uint16_t(int16_t(AMatch.index)));
    const float distance = float(AMatch.distance);
    const float limit = float(AThreshold);
    uint32_t bits;
    // memcpy moves the float's bytes into an integer without breaking aliasing rules, so the host
    // gets the exact IEEE bits and can copy them back.
    std::memcpy(&bits, &distance, 4);
    PutU32(heard, bits);
    std::memcpy(&bits, &limit, 4);
    PutU32(heard, bits);
    PutU32(heard, AFrames);
    PutU32(heard, ANowUs);
    // The report is cut to HEARD_REPORT_MAX bytes, and the length byte counts only the part that
    // is sent.
    const int reportSize = std::min<int>(int(AReport.size()), int(HEARD_REPORT_MAX));
    heard.push_back(uint8_t(reportSize));
    for (size_t i = 0; i < HEARD_REPORT_MAX; ++i)
        heard.push_back(i < size_t(reportSize) ? uint8_t(AReport[qsizetype(i)]) : 0);
    // The name is cut by UTF-8 bytes, not by characters.
    const QByteArray name = ASource.toUtf8().left(int(HEARD_NAME_MAX));
    heard.push_back(uint8_t(name.size()));
    for (size_t i = 0; i < HEARD_NAME_MAX; ++i)
        heard.push_back(i < size_t(name.size()) ? uint8_t(name[qsizetype(i)]) : 0);
    return heard;
}

} // namespace

uint64_t TVirtualBoard::NowUs() const
{
    // Gives microseconds since listening began, or 0 before the clock was first started. The value
    // is 64-bit here; notifications truncate it to 32 bits.
    return FListenClock.isValid() ? uint64_t(FListenClock.nsecsElapsed() / 1000) : 0;
}

// Rebuilds the command set from uploaded memory. For each of the rCount commands it reads a frame
// count from the rNFrame array, takes that many feature frames in order from the template area,
// and reads the command's pin action table from rAction. On failure it returns false with AError
// set.
bool TVirtualBoard::LoadCommandSet(QString &AError)
{
    // Both lists are cleared first, so an earlier set is never mixed with the one being loaded.
    FCommandSet.clear();
    FCommandActions.clear();
    const TVocoraScratchPad &pad = FScratchPad;
    const TMemCfg &map = pad.memcfg;
    const uint32_t n = pad.rCurr.rCount;
    // FPrepared is true from PREPARE_UPLOAD until a scratch pad write is accepted; in between, the
    // memory is erased and describes no set.
    if (n == 0 || FPrepared) {
        AError = QStringLiteral("(no command set uploaded)");
        return false;
    }
    // The scratch pad was checked when it was written; the arrays are checked here, as the
    // memory may hold anything.
    if (uint64_t(map.rNFrame) + 4ull * n > FMemory.size() || uint64_t(map.rAction) + uint64_t(ACTION_BYTES) * n > FMemory.size()
        || pad.rCurr.rBase > FMemory.size() || pad.rCurr.rBase < map.rTemplate) {
        AError = QStringLiteral("(the command set does not fit the memory)");
        return false;
    }
    // `at` walks the template area. Each template takes frames × FEATURE_BANDS × 4 bytes, and the
    // sum is kept in 64 bits so a huge count cannot wrap past the rBase check.
    uint64_t at = map.rTemplate;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t frames = GetU32(FMemory.data() + map.rNFrame + 4 * i);
        const uint64_t bytes = uint64_t(frames) * voicefeatures::FEATURE_BANDS * 4;
        // A count above 0x7FFFFFFF could not be passed on as an int to PrepareBytes.
        if (frames > 0x7FFFFFFF || at + bytes > pad.rCurr.rBase) {
            AError = QStringLiteral("(the frame count of command %1 runs past the templates)").arg(i);
            return false;
        }
        FCommandSet.push_back(voicematch::PrepareBytes(FMemory.data() + at, int(frames)));
        at += bytes;
        std::vector<TPinAction> actions;
        const uint8_t *table = FMemory.data() + map.rAction + ACTION_BYTES * i;
        // Every command has ACTION_BYTES / ACTION_ENTRY_BYTES entries, and all are read whatever
        // they hold. An entry gives bytes 0 and 1 and 32-bit words at offsets 4, 8 and 12; bytes 2
        // and 3 are not read.
        for (uint32_t e = 0; e < ACTION_BYTES / ACTION_ENTRY_BYTES; ++e) {
            const uint8_t *entry = table + e * ACTION_ENTRY_BYTES;
            actions.push_back({entry[0], entry[1], GetU32(entry + 4), GetU32(entry + 8), GetU32(entry + 12)});
        }
        FCommandActions.push_back(std::move(actions));
    }
    // The templates must end exactly at rBase, so counts that describe fewer bytes than were
    // uploaded are refused as well.
    if (at != pad.rCurr.rBase) {
        AError = QStringLiteral("(the frame counts describe %1 template bytes, the set holds %2)")
                     .arg(at - map.rTemplate)
                     .arg(pad.rCurr.rBase - map.rTemplate);
        return false;
    }
    return true;
}

// Starts a listening round for ALink. It refuses a timeout outside 1..60 seconds, another host
// while the pins are active, and a set that does not load. On success it takes over listening and
// resets the pins; nothing is notified until the answer has been handed on.
TVirtualBoard::TResult TVirtualBoard::StartListening(const std::shared_ptr<TLink> &ALink, uint32_t ATimeout, uint32_t ACount)
{
    TResult r;
    r.args = QStringLiteral("timeout=%1 count=%2").arg(ATimeout).arg(ACount);
    if (ATimeout < 1 || ATimeout > 60) {
        r.status = ST_BAD_ARGUMENT;
        return r;
    }
    const auto listener = FListener.lock();
    // A listener whose count ran out keeps FPinsActive, so other hosts stay refused until it
    // stops; the same host may start again.
    if (listener && listener != ALink && FPinsActive) {
        r.status = ST_NOT_READY;
        r.details = QStringLiteral("(another host listens)");
        return r;
    }
    QString error;
    if (!LoadCommandSet(error)) {
        r.status = ST_NOT_READY;
        r.details = error;
        return r;
    }
    FListener = ALink;
    FListening = true;
    FPinsActive = true;
    // Every round gets a new number. Timers and callbacks capture the number they began with and
    // do nothing once it differs, so work left over from a stopped or replaced round is ignored.
    ++FListenRound;
    FListenTimeout = ATimeout;
    // A count of 0 listens until stopped; any other count ends hearing after that many utterances.
    FListenForever = ACount == 0;
    FListenLeft = ACount;
    FListenClock.start();
    FPinNotes.clear();
    FPinNotesDropped = 0;
    // The pins start from their initial states, as after a power-up.
    FPins.Reset(uint16_t(FScratchPad.gpiocfg.val & 0x0FFF));
    FPinTimer.stop();
    r.details = QStringLiteral("commands=%1 threshold=%2 interface=%3 pins=%4")
                    .arg(FCommandSet.size())
                    .arg(double(FScratchPad.params.dstMax))
                    .arg(GetOptionField(FScratchPad.options, OPTION_COMM_INTF) == COMM_INTF_UART ? QStringLiteral("UART")
                                                                                                : QStringLiteral("USB"))
                    .arg(Hex(FPins.Pins()));
    // After the answer: the pins as they start, then the first utterance.
    QTimer::singleShot(0, this, [this, round = FListenRound] {
        if (round != FListenRound || !FPinsActive)
            return;
        // The first pin note reports the starting levels at time 0.
        PinsChanged({{0, FPins.Pins()}});
        FHearTimer.start(0);
    });
    return r;
}

// Ends listening; it does nothing when the pins are not active. Otherwise it invalidates the
// round, stops both timers, brings the pulse trains up to now and sends the changes in one last
// note. It then keeps the current levels as the new starting state.
void TVirtualBoard::StopListening(const QString &AWhy)
{
    if (!FPinsActive)
        return;
    ++FListenRound;
    FListening = false;
    FPinsActive = false;
    FHearTimer.stop();
    FPinTimer.stop();
    // The pulse trains stop where they are; the levels stay.
    std::vector<TPinChange> changes;
    FPins.Advance(NowUs(), changes);
    PinsChanged(changes);
    FlushPinNotes();
    FPinNoteHold.stop();
    FPins.Reset(FPins.Pins());
    FListener.reset();
    Log(QStringLiteral("# listening stopped (%1)").arg(AWhy));
}

TUtterance TVirtualBoard::NextUtterance(uint32_t ATimeout)
{
    TUtterance utterance;
    QString error;
    // A recording is never asked for while the board listens (it answers NOT_READY then), so
    // listening is what tells the two apart: with several takes of a word they hear different ones.
    if (!FConfig.silence)
        utterance = FListening ? FUtterances.NextHeard(&error) : FUtterances.NextRecording(&error);
    if (!error.isEmpty())
        Log(QStringLiteral("# %1: %2").arg(utterance.name, error));
    // The board hears no more than the timeout.
    utterance.samples.resize(std::min<size_t>(utterance.samples.size(), size_t(ATimeout) * BYTES_PER_SECOND / 2));
    // An utterance without a name is logged as silence. The cut above halves the byte budget
    // ATimeout × BYTES_PER_SECOND, because samples are 16-bit.
    if (utterance.name.isEmpty())
        utterance.name = QStringLiteral("(silence)");
    return utterance;
}

// Gives the milliseconds before a heard word is acted on. A recordDelayMs of 0 or more overrides
// the default, capped at the timeout. Otherwise the delay is the sample length at 8000 per second,
// or the whole timeout when nothing was heard. For example, 12000 samples give 1500 ms, which a 1
// s timeout caps at 1000.
int TVirtualBoard::HeardDelayMs(size_t ASamples, bool ANothing, uint32_t ATimeout) const
{
    const int timeoutMs = int(ATimeout) * 1000;
    if (FConfig.recordDelayMs >= 0)
        return std::min(FConfig.recordDelayMs, timeoutMs);
    return ANothing ? timeoutMs : std::min(int(ASamples * 1000 / 8000), timeoutMs);
}

// Performs one listening step. With a microphone, the utterance is recognised when the
// microphone's callback comes. Otherwise the next utterance is recognised after HeardDelayMs.
// Recognise then schedules the next step.
void TVirtualBoard::HearNext()
{
    if (!FListening)
        return;
    if (TMicrophone::Hears(FMicrophone, !FUtterances.Files().isEmpty())) {
        // While the microphone is busy, the step is retried every 100 ms.
        if (FMicrophone->Busy()) {
            FHearTimer.start(100);
            return;
        }
        const bool autoLevel = GetOptionField(FScratchPad.options, OPTION_AUTO_THRESHOLD) != 0;
        // buffSize is in bytes and is halved to samples. -1 is passed for the automatic level,
        // otherwise threshold × 10.
        FMicrophone->Listen(int(FListenTimeout) * 1000, FScratchPad.params.buffSize / 2,
                            autoLevel ? -1.0 : double(FScratchPad.params.threshold) * 10.0,
                            [this, round = FListenRound](std::vector<int16_t> AHeard, QString AError) {
                                if (!AError.isEmpty())
                                    Log(QStringLiteral("# microphone: %1").arg(AError));
                                // The error is logged in any case, but a result for a round that
                                // was stopped or replaced meanwhile is dropped.
                                if (round == FListenRound && FListening)
                                    Recognise(AHeard, QStringLiteral("(microphone)"));
                            });
        return;
    }
    TUtterance utterance = NextUtterance(FListenTimeout);
    const int delay = HeardDelayMs(utterance.samples.size(), utterance.samples.empty(), FListenTimeout);
    // The word is matched once it has been heard to its end.
    QTimer::singleShot(delay, this, [this, round = FListenRound, utterance = std::move(utterance)] {
        if (round == FListenRound && FListening)
            Recognise(utterance.samples, utterance.name);
    });
}

// Matches one utterance and notifies the host of the result. When a command is recognised it also
// drives the pins and reports the command; then it counts down and schedules the next step after
// MIN_HEAR_GAP_MS.
void TVirtualBoard::Recognise(const std::vector<int16_t> &AHeard, const QString &ASource)
{
    const double threshold = FScratchPad.params.dstMax;
    voicematch::TMatch match;
    uint32_t frames = 0;
    const uint8_t result = MatchHeard(AHeard, threshold, match, frames);
    const uint64_t now = NowUs();
    // 0xFF stays in the note when nothing was reported, that is, for a rejection or for silence.
    uint8_t intf = 0xFF;
    QByteArray report;
    if (result == 0)
        intf = ReportRecognised(match.index, now, report);
    Notify(OP_NOTE_HEARD, HeardNote(result, intf, match, threshold, frames, uint32_t(now), report, ASource));

    // result indexes this table with MatchHeard's codes: 0 recognised, 1 rejected, 2 nothing
    // heard.
    static const char *const results[] = {"recognised", "rejected", "nothing heard"};
    QString line = QStringLiteral("# heard %1: %2").arg(ASource, QLatin1String(results[result]));
    if (match.index >= 0)
        line += QStringLiteral(" nearest=%1 distance=%2 threshold=%3 frames=%4")
                    .arg(match.index)
                    .arg(match.distance, 0, 'f', 2)
                    .arg(threshold)
                    .arg(frames);
    if (intf == 1)
        line += QStringLiteral(" -> UART %1").arg(QString::fromLatin1(report.toHex(' ')));
    else if (intf == 0)
        line += QStringLiteral(" -> USB %1").arg(QString::fromLatin1(report.toHex(' ')));
    Log(line);

    // Only a finite count is counted down. For example, with count 2 the first word leaves 1 and
    // schedules another step; the second reaches 0 and returns, scheduling nothing.
    if (!FListenForever && FListenLeft > 0 && --FListenLeft == 0) {
        FListening = false;  // the pins run on until the host stops them
        return;
    }
    FHearTimer.start(MIN_HEAR_GAP_MS);
}

// Returns 0 when accepted, 1 when rejected by the threshold, or 2 when the utterance gives no
// frames; for 2, AMatch and AFrames are not touched.
uint8_t TVirtualBoard::MatchHeard(const std::vector<int16_t> &AHeard, double AThreshold, voicematch::TMatch &AMatch,
                                  uint32_t &AFrames) const
{
    const bool autoLevel = GetOptionField(FScratchPad.options, OPTION_AUTO_THRESHOLD) != 0;
    // Heard as a recording hears it, so that a word matches the way it was recorded.
    const voicefeatures::THeardWord heard = voicefeatures::HearWord(
        AHeard, autoLevel ? std::nullopt : std::optional<double>(double(FScratchPad.params.threshold)),
        FScratchPad.params.buffSize / 2);
    voicematch::TPrepared utterance;
    if (!voicematch::PrepareTemplate(heard.pattern.data(), heard.pattern.size(), utterance) || utterance.frames <= 0)
        return 2;
    AFrames = uint32_t(utterance.frames);
    AMatch = voicematch::Recognise(utterance, FCommandSet, AThreshold);
    return AMatch.accepted ? 0 : 1;
}

// Applies the command's pin actions at ANow, re-arms the pin timer and reports AIndex. On the UART
// it sends decimal text with CRLF and returns 1; otherwise it sends a 16-bit notification and
// returns 0. AIndex indexes FCommandActions without a check.
uint8_t TVirtualBoard::ReportRecognised(int AIndex, uint64_t ANow, QByteArray &AReport)
{
    std::vector<TPinChange> changes;
    FPins.Apply(FCommandActions[size_t(AIndex)], ANow, changes);
    PinsChanged(changes);
    RunPins();
    if (GetOptionField(FScratchPad.options, OPTION_COMM_INTF) == COMM_INTF_UART) {
        AReport = QByteArray::number(AIndex) + "\r\n";
        if (FUart) {
            // The rate is set for every report, so a changed commBaud applies to the next word.
            FUart->SetRate(FScratchPad.params.commBaud);
            FUart->Write(AReport);
        }
        return 1;
    }
    std::vector<uint8_t> payload;
    PutU16(payload, uint16_t(AIndex));
    AReport = QByteArray(reinterpret_cast<const char *>(payload.data()), int(payload.size()));
    Notify(OP_NOTE_RECOGNISED, payload);
    return 0;
}

// Brings the pin driver up to now, notifies the changes and arms FPinTimer for the next change.
// The timer is set to 0 if the change is already due and is stopped when nothing is pending.
void TVirtualBoard::RunPins()
{
    if (!FPinsActive)
        return;
    std::vector<TPinChange> changes;
    FPins.Advance(NowUs(), changes);
    PinsChanged(changes);
    const uint64_t next = FPins.NextChangeUs();
    if (next == TPinDriver::NEVER) {
        FPinTimer.stop();
        return;
    }
    const uint64_t now = NowUs();
    // The wait is rounded up to whole milliseconds so the timer never fires early, and capped at
    // an hour. For example, a change 2500 µs ahead gives (2500+999)/1000 = 3 ms.
    FPinTimer.start(next > now ? int(std::min<uint64_t>((next - now + 999) / 1000, 3600000)) : 0);
}

// Collects pin changes and sends them at once unless FPinNoteHold is running. Every flush starts
// that hold, so changes made during it are batched into the next note.
void TVirtualBoard::PinsChanged(const std::vector<TPinChange> &AChanges)
{
    if (AChanges.empty())
        return;
    FPinNotes.insert(FPinNotes.end(), AChanges.begin(), AChanges.end());
    // Only the latest changes are kept for the next frame: a pulse too fast to notify loses
    // edges, never the current levels.
    if (FPinNotes.size() > NOTE_PINS_MAX_CHANGES) {
        FPinNotesDropped += uint32_t(FPinNotes.size() - NOTE_PINS_MAX_CHANGES);
        FPinNotes.erase(FPinNotes.begin(), FPinNotes.end() - qsizetype(NOTE_PINS_MAX_CHANGES));
    }
    if (!FPinNoteHold.isActive())
        FlushPinNotes();
}

// The payload is a count byte, a dropped-edge byte saturating at 255, then a 32-bit time and 16
// pin bits per change. The count fits in its byte only while NOTE_PINS_MAX_CHANGES is at most 255.
void TVirtualBoard::FlushPinNotes()
{
    if (FPinNotes.empty())
        return;
    std::vector<uint8_t> payload;
    payload.push_back(uint8_t(FPinNotes.size()));
    payload.push_back(uint8_t(std::min<uint32_t>(FPinNotesDropped, 255)));
    for (const TPinChange &c : FPinNotes) {
        PutU32(payload, uint32_t(c.timeUs));
        PutU16(payload, c.pins);
    }
    FPinNotes.clear();
    FPinNotesDropped = 0;
    Notify(OP_NOTE_PINS, payload);
    FPinNoteHold.start();
}

// Notifications go only to the current listener, with NOTE_SEQ and OK status. Nothing is sent when
// no one listens or its link is closing.
void TVirtualBoard::Notify(uint8_t AOp, std::vector<uint8_t> APayload)
{
    const auto link = FListener.lock();
    if (!link || !link->socket || link->closing)
        return;
    // A host that does not read loses notifications; the board never holds more for it.
    if (link->socket->bytesToWrite() >= TBoardHosts::MAX_PENDING_OUTPUT) {
        LogNoise(QStringLiteral("notification(s) dropped"),
                 QStringLiteral("# the host does not read: a %1 notification is dropped").arg(QLatin1String(OpName(AOp))));
        return;
    }
    FHosts.Send(*link, {MakeFrame(uint8_t(AOp | REPLY), NOTE_SEQ, ST_OK, std::move(APayload))});
}
