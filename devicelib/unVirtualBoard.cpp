
/*
 * Sets up the virtual board and plugs it in. The constructor builds the board's power-on state and
 * routes timers and host callbacks to their handlers. Start must come after it: Start opens the
 * log, claims the socket path under a lock, listens there and then opens the optional UART.
 * ServerPath, UartName and UartLink give empty strings until Start has created what they report
 * on.
 */
#include "devicelib/unBoardAnswer.h"

#include "device/unLocalListener.h"
#include "devicelib/unBoardClaim.h"
#include "devicelib/unBoardSocket.h"
#include "devicelib/unMicrophone.h"
#include "devicelib/unUartPort.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QLockFile>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <cstring>

using namespace vboard;

TMemCfg TVirtualBoard::MemoryMap(uint32_t AMemorySize)
{
    // The map starts at 0 and spans the whole memory; only the size changes between boards, and
    // the three fixed addresses stay the same.
    return TMemCfg{0, AMemorySize, NFRAME_ADDRESS, ACTION_ADDRESS, TEMPLATE_ADDRESS};
}

TVirtualBoard::TVirtualBoard(const TBoardConfig &AConfig, QObject *AParent) : QObject(AParent), FConfig(AConfig)
{
    FBootId = QRandomGenerator::global()->generate();
    // Every byte of memory that was never written reads as 0xFF.
    FMemory.assign(FConfig.memorySize, 0xFF);
    FScratchPad.rCurr.rCount = 0;
    // The board keeps its record layout revision in the padding; the host writes it back.
    FScratchPad.rCurr.padding[0] = 0x01;
    FScratchPad.rCurr.padding[1] = 0x5A;
    FScratchPad.memcfg = MemoryMap(FConfig.memorySize);
    // No records yet, and the record base points at the template address of the map.
    FScratchPad.rCurr.rBase = FScratchPad.memcfg.rTemplate;
    // The short-words device type starts with 24000 in the first parameter and any other type with
    // 32000; the remaining defaults are the same for both.
    FScratchPad.params = TParams{FConfig.deviceType == DEVICE_TYPE_SHORT_WORDS ? 24000u : 32000u, 15.0f, 50, 5, 9600};
    // Automatic noise level, UART reports, and a board-owned bit (bit 8, "LED on recognition").
    FScratchPad.options.val = 0x00000100;
    // The option fields are set on top of the board-owned bit, so bit 8 stays set.
    SetOptionField(FScratchPad.options, OPTION_AUTO_THRESHOLD, 1);
    SetOptionField(FScratchPad.options, OPTION_COMM_INTF, COMM_INTF_UART);
    FScratchPad.gpiocfg = TGpioCfg{0, 0};
    // The folder is scanned once, here; an empty folder name leaves no files, so every utterance
    // comes out as silence.
    FUtterances.SetFolder(FConfig.utterances);
    if (FConfig.microphone) {
        FMicrophone = new TMicrophone(this);
        FMicrophone->SetQuietAfterWordMs(FConfig.quietAfterWordMs);
    }
    FHearTimer.setSingleShot(true);
    connect(&FHearTimer, &QTimer::timeout, this, &TVirtualBoard::HearNext);
    FPinTimer.setSingleShot(true);
    // A precise timer keeps the pin actions close to their scheduled times.
    FPinTimer.setTimerType(Qt::PreciseTimer);
    connect(&FPinTimer, &QTimer::timeout, this, &TVirtualBoard::RunPins);
    FPinNoteHold.setSingleShot(true);
    FPinNoteHold.setInterval(PIN_NOTE_MS);
    connect(&FPinNoteHold, &QTimer::timeout, this, &TVirtualBoard::FlushPinNotes);
    // Requests from any host go to Handle, and a host's departure goes to HostGone.
    FHosts.OnRequest = [this](const std::shared_ptr<TLink> &ALink, const TFrame &AFrame) { Handle(ALink, AFrame); };
    FHosts.OnGone = [this](const std::shared_ptr<TLink> &ALink) { HostGone(ALink); };
}

TVirtualBoard::~TVirtualBoard()
{
    // Hosts are closed first, before the listener and the log they report to are torn down.
    FHosts.Close();
    FLog.EndNoiseWindow();
    // The socket goes before the lock that guards it.
    if (FServer && FServer->IsListening()) {
        FServer->Close();
        Log(QStringLiteral("# unplugged"));
    }
    // Flushing last makes sure the unplugged line reaches the log.
    FLog.Flush();
}

QString TVirtualBoard::ServerPath() const
{
    return FServer ? FServer->Path() : QString();
}

QString TVirtualBoard::UartName() const
{
    return FUart ? FUart->Name() : QString();
}

QString TVirtualBoard::UartLink() const
{
    return FUart ? FUart->LinkPath() : QString();
}

bool TVirtualBoard::Start(QString &AError)
{
    // The log opens before anything else, so every later line goes to the file or to standard
    // error.
    FLog.SetNoiseWindow(FConfig.logWindowMs);
    if (!FConfig.logFile.isEmpty()) {
        if (!FLog.Open(FConfig.logFile, AError))
            return false;
    } else {
        FLog.OpenStandardError();
    }

    const QString path = boardsocket::Resolve(FConfig.socketName);
    // On failure FServer stays null and the board never listens.
    if (!ClaimBoardPath(path, FLock, AError))
        return false;
    FServer = new TLocalListener(this);
    if (FConfig.acceptRetryMs > 0)
        FServer->SetRetryMs(FConfig.acceptRetryMs);
    if (!FServer->Listen(path, AError)) {
        AError = QStringLiteral("cannot listen on %1: %2").arg(path, AError);
        return false;
    }
    // The listener's callbacks are only wired once Listen has succeeded.
    FServer->OnAccepted = [this](int ADescriptor) { FHosts.Take(ADescriptor); };
    // Out of descriptors, hosts wait in the socket's queue; the board stays reachable.
    FServer->OnPaused = [this](int AErrno) {
        LogNoise(QStringLiteral("descriptor shortage(s)"),
                 QStringLiteral("# no file descriptor free for a new host (%1): hosts wait until one is")
                     .arg(QString::fromLocal8Bit(std::strerror(AErrno))));
    };
    FServer->OnResumed = [this] { LogNoise(QStringLiteral("descriptor shortage(s)"), QStringLiteral("# taking hosts again")); };
    // A board nobody can reach any more must not hold its place: it ends, and says why.
    FServer->OnFailed = [this](const QString &AReason) {
        const QString line = QStringLiteral("# the socket failed (%1): unplugged").arg(AReason);
        Log(line);
        // When the log goes to a file, the failure is also printed on standard error, without the
        // "# " prefix.
        if (!FConfig.logFile.isEmpty())
            std::fprintf(stderr, "vocora-board: %s\n", qPrintable(line.mid(2)));
        // The event loop ends with exit code 2.
        QCoreApplication::exit(2);
    };
    Log(QStringLiteral("# plugged in on %1 (boot %2, type %3, memory %4 bytes, %5 utterance file(s)%6)")
            .arg(FServer->Path(), Hex(FBootId))
            .arg(FConfig.deviceType)
            .arg(FConfig.memorySize)
            .arg(FUtterances.Files().size())
            .arg(FConfig.silence ? QStringLiteral(", silent") : QString()));
    // The fallback line is logged only when there are utterance files to hear instead.
    if (FMicrophone && !FUtterances.Files().isEmpty() && !TMicrophone::HasInput())
        Log(QStringLiteral("# no audio input on this PC: hearing the utterance files instead of the microphone"));
    else if (FMicrophone)
        Log(QStringLiteral("# listening on the PC's audio input"));
    if (FUtterances.HasTakes() && !FConfig.silence)
        Log(QStringLiteral("# several takes of a word: recordings hear %1, listening the other takes")
                .arg(FUtterances.RecordingOrder().join(QStringLiteral(", "))));
    // The UART: a board without one still recognises, it just cannot report there.
    FUart = std::make_unique<TUartPort>();
    QString uartError;
    // The UART's name is the socket path plus ".uart". If it cannot be opened, Start still
    // succeeds; the port is dropped and UartName returns empty.
    if (FUart->Open(FServer->Path() + QStringLiteral(".uart"), uartError)) {
        Log(QStringLiteral("# UART on %1%2").arg(FUart->Name(),
            !FUart->LinkPath().isEmpty()       ? QStringLiteral(" (linked at %1)").arg(FUart->LinkPath())
            : !FUart->LinkProblem().isEmpty() ? QStringLiteral(" (not linked: %1)").arg(FUart->LinkProblem())
                                              : QString()));
    } else {
        Log(QStringLiteral("# no UART: %1").arg(uartError));
        FUart.reset();
    }
    return true;
}
