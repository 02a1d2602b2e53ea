#pragma once

// The virtual board: the device's side of our protocol at the end of a local socket. Starting
// it plugs the board in, stopping it unplugs it.

#include "devicelib/unBoardConfig.h"
#include "devicelib/unBoardHosts.h"
#include "devicelib/unBoardLog.h"
#include "devicelib/unPinDriver.h"
#include "devicelib/unUtteranceSource.h"
#include "devicelib/unVocoraProtocol.h"
#include "device/unVocoraTypes.h"
#include "recognition/unVoiceMatch.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QLockFile;
class TLocalListener;
class TMicrophone;
class TUartPort;

class TVirtualBoard : public QObject
{
public:
    explicit TVirtualBoard(const TBoardConfig &AConfig, QObject *AParent = nullptr);
    ~TVirtualBoard() override;

    bool Start(QString &AError);
    // Unplug and plug in again: the host link is cut and a released board is taken up again.
    void Replug();
    QString ServerPath() const;
    // The pseudo-terminal of the board's UART, and the link to it beside the socket.
    QString UartName() const;
    QString UartLink() const;

    // Memory map of a board with this much memory.
    static TMemCfg MemoryMap(uint32_t AMemorySize);
    static constexpr uint32_t MAX_COMMANDS = 64;
    static constexpr uint32_t MIN_MEMORY = 0x4000;
    static constexpr uint32_t MAX_MEMORY = 16 * 1024 * 1024;
    // Hosts attached at once; more are refused.
    static constexpr size_t MAX_HOSTS = TBoardHosts::MAX_HOSTS;
    // Lines of noise (bad frames, hosts coming, going or refused) logged per second; the rest
    // are counted in one line at the end of that second.
    static constexpr int NOISY_LINES_PER_SECOND = TBoardLog::NOISY_LINES_PER_SECOND;

private:
    using TLink = TBoardLink;
    struct TResult;

    // A host went: what it prepared is void, and listening for it stops.
    void HostGone(const std::shared_ptr<TLink> &ALink);
    void Handle(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame);
    TResult Execute(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame);
    // One handler per operation, called with a payload of the operation's size.
    TResult OnHello(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame);
    TResult OnDeviceInfo(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame);
    TResult OnReadScratchPad(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame);
    TResult OnWriteBlock(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame);
    TResult OnWriteParams(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame);
    TResult OnWriteOptions(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame);
    TResult OnRecord(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame);
    TResult OnListen(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame);
    TResult OnStopListen(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame);
    TResult OnReadRecording(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame);
    TResult OnPrepareUpload(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame);
    TResult OnRelease(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame);
    void AcceptData(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame);
    // Checks and stores the write; returns its final answer.
    vocproto::TFrame FinishWrite(const std::shared_ptr<TLink> &ALink);
    const TBoardFault *FindFault(TBoardFault::TKind AKind, uint8_t AOp, int AOccurrence) const;
    void Log(const QString &ALine) { FLog.Line(ALine); }
    // A line that a peer can make the board write at will: rate-limited.
    void LogNoise(const QString &AKind, const QString &ALine) { FLog.Noise(AKind, ALine); }
    void Respond(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame, int AOccurrence, TResult AResult);
    // Damages the answer to ARequest as the fault AKind says.
    static void Corrupt(const QString &AKind, const vocproto::TFrame &ARequest, TResult &AResult,
                        std::vector<vocproto::TFrame> &AFrames);
    void LogAnswer(uint8_t AOp, const TResult &AResult, const QString &AInjected);
    // True when the microphone takes the recording request (and answers it later).
    bool RecordFromMicrophone(const std::shared_ptr<TLink> &ALink, const vocproto::TFrame &AFrame, int AOccurrence);
    // The next utterance, heard for at most ATimeout seconds: a file's sound, or nothing when the
    // board is silent or the file cannot be read; named "(silence)" when no file was taken.
    TUtterance NextUtterance(uint32_t ATimeout);
    // How long the board takes to answer what it heard: the utterance's length, the whole
    // timeout when it heard nothing, or the delay it was told.
    int HeardDelayMs(size_t ASamples, bool ANothing, uint32_t ATimeout) const;
    // The next utterance (or nothing), and the time the answer takes.
    void Record(uint32_t ATimeout, TResult &AResult);
    // Finds the word in what was heard and keeps it with its template as the last recording.
    void Hear(const std::vector<int16_t> &AHeard, uint32_t ATimeout, const QString &ASource, TResult &AResult);
    bool ParamsValid(const TParams &AParams) const;

    // Listening: the uploaded command set is matched against what the board hears.
    TResult StartListening(const std::shared_ptr<TLink> &ALink, uint32_t ATimeout, uint32_t ACount);
    void StopListening(const QString &AWhy);
    bool LoadCommandSet(QString &AError);
    void HearNext();
    void Recognise(const std::vector<int16_t> &AHeard, const QString &ASource);
    // 0 recognised, 1 rejected, 2 nothing heard; the nearest command and the word's frames.
    uint8_t MatchHeard(const std::vector<int16_t> &AHeard, double AThreshold, voicematch::TMatch &AMatch,
                       uint32_t &AFrames) const;
    // Drives the pins with the command's actions and reports it over the uploaded interface;
    // returns the interface (0 USB, 1 UART) and what went over it.
    uint8_t ReportRecognised(int AIndex, uint64_t ANow, QByteArray &AReport);
    uint64_t NowUs() const;
    void RunPins();
    void PinsChanged(const std::vector<TPinChange> &AChanges);
    void FlushPinNotes();
    void Notify(uint8_t AOp, std::vector<uint8_t> APayload);

    TBoardConfig FConfig;
    std::unique_ptr<QLockFile> FLock;
    TLocalListener *FServer = nullptr;
    TBoardLog FLog;
    TBoardHosts FHosts{FLog};
    std::map<uint8_t, int> FCounts;
    uint32_t FBootId = 0;
    bool FReleased = false;
    bool FPrepared = false;

    TVocoraScratchPad FScratchPad{};
    std::vector<uint8_t> FMemory;
    TUtteranceSource FUtterances;
    TMicrophone *FMicrophone = nullptr;
    uint32_t FRecordings = 0;
    uint32_t FRecId = 0;
    std::vector<uint8_t> FPcm;
    std::vector<uint8_t> FTemplate;

    std::unique_ptr<TUartPort> FUart;
    std::weak_ptr<TLink> FListener;  // the host that asked to listen gets the notifications
    bool FListening = false;         // hearing utterances (the pins may run on after it)
    bool FPinsActive = false;        // between LISTEN and STOP_LISTEN
    uint32_t FListenTimeout = 5;
    uint32_t FListenLeft = 0;        // utterances still to hear; 0 with FListenForever
    bool FListenForever = false;
    uint32_t FListenRound = 0;       // tells a late microphone answer from the current listening
    QTimer FHearTimer;
    QTimer FPinTimer;
    QTimer FPinNoteHold;             // pin notifications go at most this often
    QElapsedTimer FListenClock;
    std::vector<voicematch::TPrepared> FCommandSet;
    std::vector<std::vector<TPinAction>> FCommandActions;
    TPinDriver FPins;
    std::vector<TPinChange> FPinNotes;  // changes not yet notified
    uint32_t FPinNotesDropped = 0;
};
