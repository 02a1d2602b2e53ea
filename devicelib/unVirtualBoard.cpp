#include "devicelib/unVirtualBoard.h"

#include "device/unLocalListener.h"
#include "devicelib/unBoardSocket.h"
#include "devicelib/unMicrophone.h"
#include "devicelib/unUartPort.h"
#include "recognition/unVoiceFeatures.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vocproto;

namespace {

constexpr uint32_t NFRAME_ADDRESS = 0x0100;
constexpr uint32_t ACTION_ADDRESS = NFRAME_ADDRESS + 4 * TVirtualBoard::MAX_COMMANDS;      // 0x0200
constexpr uint32_t TEMPLATE_ADDRESS = ACTION_ADDRESS + 192 * TVirtualBoard::MAX_COMMANDS;  // 0x3200
constexpr uint32_t BYTES_PER_SECOND = 16000;
constexpr uint32_t MAX_WORD_BYTES = 32000;
constexpr uint32_t SHORT_WORD_BYTES = 24000;
constexpr size_t MAX_QUEUED_FRAMES = 256;
// A host's requests are read only while less than this waits to be sent to it: a host that
// does not read its answers stops being served instead of filling the board. One answer is at
// most a word's PCM (32000 bytes, 616 frames), so a link holds at most about 104 KiB.
constexpr qint64 MAX_PENDING_OUTPUT = 64 * 1024;
// Pin changes are notified at most this often; changes in between travel in one frame.
constexpr int PIN_NOTE_MS = 10;
// Listening takes one utterance after another; even with no delay it pauses this long between
// them, so that a folder of files never makes the board spin or flood its host.
constexpr int MIN_HEAR_GAP_MS = 20;
constexpr uint32_t ACTION_BYTES = 192;
constexpr uint32_t ACTION_ENTRY_BYTES = 16;

QString Hex(uint32_t AValue)
{
    return QStringLiteral("0x%1").arg(AValue, 8, 16, QLatin1Char('0'));
}

std::vector<uint8_t> Bytes(const void *AData, size_t ASize)
{
    const auto *p = static_cast<const uint8_t *>(AData);
    return std::vector<uint8_t>(p, p + ASize);
}

TFrame MakeFrame(uint8_t AOp, uint8_t ASeq, uint8_t AStatus, std::vector<uint8_t> APayload = {})
{
    TFrame f;
    f.op = AOp;
    f.seq = ASeq;
    f.status = AStatus;
    f.payload = std::move(APayload);
    return f;
}

} // namespace

// ---- board ----

struct TVirtualBoard::TLink
{
    QPointer<QLocalSocket> socket;
    std::deque<TFrame> queue;  // at most MAX_QUEUED_FRAMES
    bool busy = false;
    bool paused = false;   // its answers wait to be read; its requests wait in the socket
    bool closing = false;  // cut: nothing more is read
    // A write whose data is coming in.
    bool receiving = false;
    uint8_t wOp = 0;
    uint8_t wSeq = 0;
    uint32_t wAddress = 0;
    uint32_t wSize = 0;
    uint32_t wCrc = 0;
    bool wVanish = false;
    bool wBad = false;
    std::vector<uint8_t> wData;
};

struct TVirtualBoard::TResult
{
    uint8_t status = ST_OK;
    std::vector<uint8_t> payload;
    bool hasData = false;
    std::vector<uint8_t> data;
    QString args;
    QString details;
    bool startsWrite = false;
    int delayMs = 0;
    bool closeAfter = false;
    QString afterLog;
};

TMemCfg TVirtualBoard::MemoryMap(uint32_t AMemorySize)
{
    return TMemCfg{0, AMemorySize, NFRAME_ADDRESS, ACTION_ADDRESS, TEMPLATE_ADDRESS};
}

TVirtualBoard::TVirtualBoard(const TBoardConfig &AConfig, QObject *AParent) : QObject(AParent), FConfig(AConfig)
{
    FNoiseWindow.setSingleShot(true);
    FNoiseWindow.setInterval(1000);
    connect(&FNoiseWindow, &QTimer::timeout, this, &TVirtualBoard::EndNoiseWindow);
    FBootId = QRandomGenerator::global()->generate();
    FMemory.assign(FConfig.memorySize, 0xFF);
    FScratchPad.rCurr.rCount = 0;
    // The board keeps its record layout revision in the padding; the host writes it back.
    FScratchPad.rCurr.padding[0] = 0x01;
    FScratchPad.rCurr.padding[1] = 0x5A;
    FScratchPad.memcfg = MemoryMap(FConfig.memorySize);
    FScratchPad.rCurr.rBase = FScratchPad.memcfg.rTemplate;
    FScratchPad.params = TParams{FConfig.deviceType == DEVICE_TYPE_SHORT_WORDS ? 24000u : 32000u, 15.0f, 50, 5, 9600};
    // Automatic noise level, UART reports, and a board-owned bit (bit 8, "LED on recognition").
    FScratchPad.options.val = 0x00000100;
    SetOptionField(FScratchPad.options, OPTION_AUTO_THRESHOLD, 1);
    SetOptionField(FScratchPad.options, OPTION_COMM_INTF, COMM_INTF_UART);
    FScratchPad.gpiocfg = TGpioCfg{0, 0};
    FUtterances.SetFolder(FConfig.utterances);
    if (FConfig.microphone)
        FMicrophone = new TMicrophone(this);
    FHearTimer.setSingleShot(true);
    connect(&FHearTimer, &QTimer::timeout, this, &TVirtualBoard::HearNext);
    FPinTimer.setSingleShot(true);
    FPinTimer.setTimerType(Qt::PreciseTimer);
    connect(&FPinTimer, &QTimer::timeout, this, &TVirtualBoard::RunPins);
    FPinNoteHold.setSingleShot(true);
    FPinNoteHold.setInterval(PIN_NOTE_MS);
    connect(&FPinNoteHold, &QTimer::timeout, this, &TVirtualBoard::FlushPinNotes);
}

TVirtualBoard::~TVirtualBoard()
{
    // Out of the map first: an aborted socket reports its going, and LinkGone would erase from
    // the map while it is walked.
    const auto links = std::move(FLinks);
    FLinks.clear();
    for (const auto &[socket, link] : links) {
        socket->disconnect(this);
        socket->abort();
    }
    EndNoiseWindow();
    // The socket goes before the lock that guards it.
    if (FServer && FServer->IsListening()) {
        FServer->Close();
        Log(QStringLiteral("# unplugged"));
    }
    if (FLog)
        FLog->flush();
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
    if (!FConfig.logFile.isEmpty()) {
        if (!OpenLog(AError))
            return false;
    } else {
        FLog = std::make_unique<QTextStream>(stderr);
    }

    const QString path = boardsocket::Resolve(FConfig.socketName);
    if (!ClaimPath(path, AError))
        return false;
    FServer = new TLocalListener(this);
    if (!FServer->Listen(path, AError)) {
        AError = QStringLiteral("cannot listen on %1: %2").arg(path, AError);
        return false;
    }
    FServer->OnAccepted = [this](int ADescriptor) { NewConnection(ADescriptor); };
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
        if (!FConfig.logFile.isEmpty())
            std::fprintf(stderr, "vocora-board: %s\n", qPrintable(line.mid(2)));
        QCoreApplication::exit(2);
    };
    Log(QStringLiteral("# plugged in on %1 (boot %2, type %3, memory %4 bytes, %5 utterance file(s)%6)")
            .arg(FServer->Path(), Hex(FBootId))
            .arg(FConfig.deviceType)
            .arg(FConfig.memorySize)
            .arg(FUtterances.Files().size())
            .arg(FConfig.silence ? QStringLiteral(", silent") : QString()));
    // The UART: a board without one still recognises, it just cannot report there.
    FUart = std::make_unique<TUartPort>();
    QString uartError;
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

bool TVirtualBoard::OpenLog(QString &AError)
{
    // A log path in a shared folder may have been prepared by someone else: a link planted
    // there would make the board append to the link's target, a file of another user would
    // take what the board logs. The log is a file of the board's user, or a device (a terminal,
    // /dev/null). Non-blocking, so that a FIFO nobody reads cannot hang the start.
    const QString &path = FConfig.logFile;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (error == ELOOP && ::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            AError = QStringLiteral("the log %1 is a symbolic link; the board does not write through one (name the file itself)").arg(path);
        else
            AError = QStringLiteral("cannot write the log %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    struct stat st {};
    QString refusal;
    if (::fstat(fd, &st) != 0)
        refusal = QStringLiteral("cannot write the log %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    else if (st.st_uid != ::geteuid() && !S_ISCHR(st.st_mode))
        refusal = QStringLiteral("the log %1 belongs to another user (uid %2); the board writes only to a file of its own user")
                      .arg(path)
                      .arg(st.st_uid);
    if (!refusal.isEmpty()) {
        ::close(fd);
        AError = refusal;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FLogFile = std::make_unique<QFile>();
    if (!FLogFile->open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        AError = QStringLiteral("cannot write the log %1: %2").arg(path, FLogFile->errorString());
        return false;
    }
    FLog = std::make_unique<QTextStream>(FLogFile.get());
    return true;
}

bool TVirtualBoard::ClaimPath(const QString &APath, QString &AError)
{
    // One board per socket: the lock tells a running board (which is left alone) from a socket
    // left by one that crashed (which is removed). Nothing that is not ours is ever removed or
    // written through.
    const QString lockPath = APath + QStringLiteral(".lock");
    const QByteArray lockName = QFile::encodeName(lockPath);
    const QByteArray name = QFile::encodeName(APath);
    const uid_t me = ::getuid();
    struct stat st {};
    if (!QFileInfo(APath).dir().exists()) {
        AError = QStringLiteral("the folder of %1 does not exist").arg(APath);
        return false;
    }
    if (::lstat(lockName.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            AError = QStringLiteral("a symbolic link is in the place of the board's lock file %1; remove it if it is stray").arg(lockPath);
            return false;
        }
        if (st.st_uid != me) {
            AError = QStringLiteral("the lock file %1 belongs to another user (uid %2)").arg(lockPath).arg(st.st_uid);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            AError = QStringLiteral("%1 is in the place of the board's lock file but is not a file; remove it if it is stray").arg(lockPath);
            return false;
        }
    }
    FLock = std::make_unique<QLockFile>(lockPath);
    FLock->setStaleLockTime(0);
    if (!FLock->tryLock(0)) {
        qint64 pid = 0;
        QString host, application;
        if (FLock->error() != QLockFile::LockFailedError)
            AError = QStringLiteral("cannot create the lock file %1 (%2)")
                         .arg(lockPath, FLock->error() == QLockFile::PermissionError ? QStringLiteral("permission denied")
                                                                                     : QStringLiteral("unknown error"));
        else if (FLock->getLockInfo(&pid, &host, &application))
            AError = QStringLiteral("another board is already plugged in on %1 (process %2)").arg(APath).arg(pid);
        else
            AError = QStringLiteral("a stray file is at %1, not a board's lock; remove it if no board is running").arg(lockPath);
        FLock.reset();
        return false;
    }
    if (::lstat(name.constData(), &st) != 0)
        return true;
    if (S_ISLNK(st.st_mode)) {
        AError = QStringLiteral("a symbolic link is at %1, not a board's socket; remove it if it is stray").arg(APath);
    } else if (!S_ISSOCK(st.st_mode)) {
        AError = QStringLiteral("a file that is not a socket is at %1; remove it if it is stray").arg(APath);
    } else if (st.st_uid != me) {
        AError = QStringLiteral("the socket %1 belongs to another user (uid %2), whose program may pose as the board")
                     .arg(APath)
                     .arg(st.st_uid);
    } else {
        // Ours, with no board holding the lock: left by a crashed board, unless some other
        // program listens there.
        bool live = false;
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (probe >= 0 && size_t(name.size()) < sizeof address.sun_path) {
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            live = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        }
        if (probe >= 0)
            ::close(probe);
        if (!live) {
            QFile::remove(APath);
            return true;
        }
        AError = QStringLiteral("another program is listening on %1 (not a board: it holds no lock)").arg(APath);
    }
    FLock.reset();
    return false;
}

void TVirtualBoard::Replug()
{
    const auto links = std::move(FLinks);
    FLinks.clear();
    for (auto &[socket, link] : links) {
        socket->abort();
        socket->deleteLater();
    }
    StopListening(QStringLiteral("replugged"));
    FReleased = false;
    FPrepared = false;
    FBootId = QRandomGenerator::global()->generate();
    FPcm.clear();
    FTemplate.clear();
    Log(QStringLiteral("# replugged (boot %1)").arg(Hex(FBootId)));
}

void TVirtualBoard::Log(const QString &ALine)
{
    if (!FLog)
        return;
    *FLog << ALine << '\n';
    FLog->flush();
}

void TVirtualBoard::LogNoise(const QString &AKind, const QString &ALine)
{
    if (!FNoiseWindow.isActive()) {
        FNoiseLines = 0;
        FNoiseWindow.start();
    }
    if (FNoiseLines < NOISY_LINES_PER_SECOND) {
        ++FNoiseLines;
        Log(ALine);
    } else {
        ++FNoiseUnlogged[AKind];
    }
}

void TVirtualBoard::EndNoiseWindow()
{
    FNoiseWindow.stop();
    if (FNoiseUnlogged.empty())
        return;
    QStringList counts;
    for (const auto &[kind, count] : FNoiseUnlogged)
        counts << QStringLiteral("%1 more %2").arg(count).arg(kind);
    FNoiseUnlogged.clear();
    Log(QStringLiteral("# not logged in the last second: %1").arg(counts.join(QStringLiteral(", "))));
}

void TVirtualBoard::NewConnection(int ADescriptor)
{
    if (FReleased) {
        // A released board does not take the host up again until it is re-plugged.
        ::close(ADescriptor);
        return;
    }
    // Only a host of this board's user: the socket is owner-only, but a path given on the
    // command line may lie in a shared folder.
    uid_t peer = 0;
    const bool known = boardsocket::PeerUid(ADescriptor, peer);
    if (!known || peer != ::getuid() || FLinks.size() >= MAX_HOSTS) {
        if (!known || peer != ::getuid())
            LogNoise(QStringLiteral("refused host(s)"),
                     known ? QStringLiteral("# host of another user (uid %1) refused").arg(peer)
                           : QStringLiteral("# host refused: its user cannot be told"));
        else
            LogNoise(QStringLiteral("refused host(s)"),
                     QStringLiteral("# host refused: %1 hosts are attached already").arg(MAX_HOSTS));
        ::close(ADescriptor);
        return;
    }
    auto *socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(ADescriptor)) {
        ::close(ADescriptor);
        delete socket;
        return;
    }
    auto link = std::make_shared<TLink>();
    link->socket = socket;
    socket->setReadBufferSize(qint64(MAX_QUEUED_FRAMES * REPORT_SIZE));
    FLinks[socket] = link;
    std::weak_ptr<TLink> weak = link;
    connect(socket, &QLocalSocket::readyRead, this, [this, weak] {
        if (auto l = weak.lock())
            ReadLink(l);
    });
    // A paused host is served again once it has read enough of its answers.
    connect(socket, &QLocalSocket::bytesWritten, this, [this, weak] {
        auto l = weak.lock();
        if (l && l->paused && l->socket && l->socket->bytesToWrite() < MAX_PENDING_OUTPUT) {
            l->paused = false;
            ReadLink(l);
        }
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { LinkGone(socket); });
    // A host in a reconnect loop comes and goes at will.
    LogNoise(QStringLiteral("attached host(s)"), QStringLiteral("# host attached"));
}

void TVirtualBoard::LinkGone(QLocalSocket *ASocket)
{
    auto it = FLinks.find(ASocket);
    if (it == FLinks.end())
        return;
    const bool listener = FListener.lock() == it->second;
    FLinks.erase(it);
    ASocket->deleteLater();
    FPrepared = false;
    LogNoise(QStringLiteral("detached host(s)"), QStringLiteral("# host detached"));
    if (listener)
        StopListening(QStringLiteral("its host went"));
}

void TVirtualBoard::Cut(TLink &ALink)
{
    if (!ALink.socket)
        return;
    QLocalSocket *socket = ALink.socket;
    ALink.queue.clear();
    ALink.receiving = false;
    ALink.closing = true;
    ALink.paused = false;
    // What was already sent still reaches the host; then the link is gone.
    socket->flush();
    socket->disconnectFromServer();
}

void TVirtualBoard::ReadLink(const std::shared_ptr<TLink> &ALink)
{
    uint8_t raw[REPORT_SIZE];
    for (;;) {
        ProcessQueue(ALink);
        // While an answer is held back the requests behind it wait, at most MAX_QUEUED_FRAMES of
        // them here and the rest in the socket: a host that floods the board cannot fill it.
        if (!ALink->socket || ALink->closing || ALink->paused)
            return;
        if (ALink->queue.size() >= MAX_QUEUED_FRAMES) {
            LogNoise(QStringLiteral("full queue(s)"),
                     QStringLiteral("# %1 requests wait behind a held-back answer: the rest wait in the socket").arg(MAX_QUEUED_FRAMES));
            return;
        }
        if (Backlogged(*ALink))
            return;
        if (ALink->socket->bytesAvailable() < qint64(REPORT_SIZE)
            || ALink->socket->peek(reinterpret_cast<char *>(raw), REPORT_SIZE) != qint64(REPORT_SIZE))
            return;
        TFrame frame;
        const auto result = Decode(raw, frame);
        if (result == TDecodeResult::BadMagic || result == TDecodeResult::BadChecksum) {
            // Bytes lost or added on the way: the next frame starts at the next magic byte, so a
            // host that sent part of a frame carries on with its next whole one.
            const void *next = std::memchr(raw + 1, MAGIC, REPORT_SIZE - 1);
            const qint64 skip = next ? static_cast<const uint8_t *>(next) - raw : qint64(REPORT_SIZE);
            ALink->socket->skip(skip);
            LogNoise(QStringLiteral("bad frame(s)"),
                     QStringLiteral("# bad frame dropped (%1): %2 byte(s) skipped to the next magic byte")
                         .arg(result == TDecodeResult::BadMagic ? QStringLiteral("magic") : QStringLiteral("checksum"))
                         .arg(skip));
            continue;
        }
        ALink->socket->skip(REPORT_SIZE);
        if (result == TDecodeResult::BadVersion) {
            // Sound frame of another version: say which version this board speaks.
            LogNoise(QStringLiteral("bad frame(s)"), QStringLiteral("# frame of protocol version %1 refused").arg(raw[1]));
            SendNow(*ALink, {MakeFrame(uint8_t(raw[2] | REPLY), raw[3], ST_VERSION)});
            continue;
        }
        if (result != TDecodeResult::Ok) {
            LogNoise(QStringLiteral("bad frame(s)"), QStringLiteral("# bad frame dropped (length)"));
            continue;
        }
        ALink->queue.push_back(std::move(frame));
    }
}

bool TVirtualBoard::Backlogged(TLink &ALink)
{
    const qint64 waiting = ALink.socket->bytesToWrite();
    if (waiting < MAX_PENDING_OUTPUT)
        return false;
    if (!ALink.paused)
        LogNoise(QStringLiteral("pause(s)"),
                 QStringLiteral("# the host does not read its answers (%1 bytes wait): its requests wait too").arg(waiting));
    ALink.paused = true;
    return true;
}

void TVirtualBoard::ProcessQueue(const std::shared_ptr<TLink> &ALink)
{
    while (!ALink->busy && !ALink->queue.empty() && ALink->socket && !ALink->closing) {
        if (Backlogged(*ALink))
            return;
        TFrame frame = std::move(ALink->queue.front());
        ALink->queue.pop_front();
        Handle(ALink, frame);
    }
}

const TBoardFault *TVirtualBoard::FindFault(TBoardFault::TKind AKind, uint8_t AOp, int AOccurrence) const
{
    for (const TBoardFault &fault : FConfig.faults)
        if (fault.kind == AKind && fault.op == AOp && (fault.occurrence == 0 || fault.occurrence == AOccurrence))
            return &fault;
    return nullptr;
}

std::vector<TFrame> TVirtualBoard::DataFrames(uint8_t ASeq, const std::vector<uint8_t> &AData) const
{
    std::vector<TFrame> frames;
    for (size_t offset = 0; offset < AData.size(); offset += CHUNK_DATA) {
        const size_t n = std::min(CHUNK_DATA, AData.size() - offset);
        std::vector<uint8_t> payload;
        PutU32(payload, uint32_t(offset));
        payload.insert(payload.end(), AData.begin() + offset, AData.begin() + offset + n);
        frames.push_back(MakeFrame(OP_DATA | REPLY, ASeq, ST_OK, std::move(payload)));
    }
    return frames;
}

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
        SendNow(*ALink, {MakeFrame(op | REPLY, AFrame.seq, ST_BAD_REQUEST)});
        return;
    }
    const int occurrence = ++FCounts[op];

    if (FindFault(TBoardFault::Fail, op, occurrence)) {
        Log(QStringLiteral("%1 -> FAILED [injected fail, request %2]").arg(name).arg(occurrence));
        SendNow(*ALink, {MakeFrame(op | REPLY, AFrame.seq, ST_FAILED)});
        return;
    }

    // The microphone answers when the word is over, not at once.
    if (op == OP_RECORD && FConfig.microphone && AFrame.payload.size() == RECORD_REQUEST_SIZE && !FListening) {
        const uint32_t timeout = GetU32(AFrame.payload.data());
        if (FMicrophone->Busy()) {
            // Another host is recording: one microphone, one recording at a time.
            TResult busy;
            busy.status = ST_NOT_READY;
            busy.details = QStringLiteral("(the microphone is in use)");
            Respond(ALink, AFrame, occurrence, std::move(busy));
            return;
        }
        if (timeout >= 1 && timeout <= 60) {
            ALink->busy = true;
            std::weak_ptr<TLink> weak = ALink;
            const bool autoLevel = GetOptionField(FScratchPad.options, OPTION_AUTO_THRESHOLD) != 0;
            Log(QStringLiteral("# microphone listening for %1 s").arg(timeout));
            FMicrophone->Listen(int(timeout) * 1000, FScratchPad.params.buffSize / 2,
                                autoLevel ? -1.0 : double(FScratchPad.params.threshold) * 10.0,
                                [this, weak, AFrame, occurrence, timeout](std::vector<int16_t> AHeard, QString AError) {
                                    auto link = weak.lock();
                                    if (!AError.isEmpty())
                                        Log(QStringLiteral("# microphone: %1").arg(AError));
                                    TResult result;
                                    result.args = QStringLiteral("timeout=%1 mode=%2").arg(timeout).arg(GetU32(AFrame.payload.data() + 4));
                                    Hear(AHeard, timeout, QStringLiteral("(microphone)"), result);
                                    if (!link || !link->socket)
                                        return;
                                    link->busy = false;
                                    Respond(link, AFrame, occurrence, std::move(result));
                                    ProcessQueue(link);
                                });
            return;
        }
    }
    Respond(ALink, AFrame, occurrence, Execute(ALink, AFrame));
}

void TVirtualBoard::Respond(const std::shared_ptr<TLink> &ALink, const TFrame &AFrame, int AOccurrence, TResult AResult)
{
    const uint8_t op = AFrame.op;
    const int occurrence = AOccurrence;
    const QString name = QLatin1String(OpName(op));
    TResult &result = AResult;
    std::vector<TFrame> frames;
    if (result.hasData && result.status == ST_OK) {
        std::vector<uint8_t> payload;
        PutU32(payload, uint32_t(result.data.size()));
        PutU32(payload, Crc32(result.data.data(), result.data.size()));
        frames.push_back(MakeFrame(op | REPLY, AFrame.seq, ST_OK, std::move(payload)));
        auto data = DataFrames(AFrame.seq, result.data);
        frames.insert(frames.end(), data.begin(), data.end());
    } else {
        frames.push_back(MakeFrame(op | REPLY, AFrame.seq, result.status, result.payload));
    }

    QString injected;
    if (const TBoardFault *corrupt = FindFault(TBoardFault::Corrupt, op, occurrence)) {
        injected += QStringLiteral(" [injected corrupt %1]").arg(corrupt->corruption);
        TFrame &first = frames.front();
        if (corrupt->corruption == QLatin1String("checksum")) {
            // Marked here, applied when the report is built.
            first.status |= 0x40;
        } else if (corrupt->corruption == QLatin1String("seq")) {
            for (TFrame &f : frames)
                f.seq = uint8_t(f.seq + 1) ? uint8_t(f.seq + 1) : 1;
        } else if (corrupt->corruption == QLatin1String("long")) {
            if (result.hasData && result.status == ST_OK) {
                result.data.insert(result.data.end(), 4, 0xEE);
            } else if (op == OP_RECORD && first.payload.size() >= 4) {
                std::vector<uint8_t> payload;
                const uint32_t timeout = GetU32(AFrame.payload.data());
                PutU32(payload, timeout * BYTES_PER_SECOND + 2);
                payload.insert(payload.end(), first.payload.begin() + 4, first.payload.end());
                first.payload = payload;
            } else {
                first.payload.insert(first.payload.end(), 4, 0xEE);
            }
        } else if (corrupt->corruption == QLatin1String("short")) {
            if (result.hasData && result.status == ST_OK && !result.data.empty())
                result.data.pop_back();
            else if (first.payload.size() >= 4)
                first.payload.resize(first.payload.size() - 4);
        } else if (corrupt->corruption == QLatin1String("garbage")) {
            // Line noise instead of an answer: frames that are not frames at all.
            for (TFrame &f : frames)
                f.status |= 0x20;
        } else if (corrupt->corruption == QLatin1String("header") && op == OP_READ_TEMPLATE
                   && result.hasData && result.data.size() >= 8) {
            const uint32_t frameCount = GetU32(result.data.data()) + 1;
            std::memcpy(result.data.data(), &frameCount, 4);
        }
        if (result.hasData && result.status == ST_OK) {
            // The data changed: announce it as it now is, as a faulty board would.
            std::vector<TFrame> rebuilt;
            std::vector<uint8_t> payload;
            PutU32(payload, uint32_t(result.data.size()));
            PutU32(payload, Crc32(result.data.data(), result.data.size()));
            rebuilt.push_back(MakeFrame(op | REPLY, frames.front().seq, frames.front().status, std::move(payload)));
            auto data = DataFrames(frames.front().seq, result.data);
            rebuilt.insert(rebuilt.end(), data.begin(), data.end());
            frames = std::move(rebuilt);
        }
    }

    int delay = result.delayMs;
    if (const TBoardFault *late = FindFault(TBoardFault::Late, op, occurrence)) {
        delay += late->delayMs;
        injected += QStringLiteral(" [injected late %1 ms]").arg(late->delayMs);
    }

    bool close = result.closeAfter;
    if (FindFault(TBoardFault::Vanish, op, occurrence)) {
        injected += QStringLiteral(" [injected vanish]");
        if (result.startsWrite) {
            ALink->wVanish = true;  // goes once half of the data has come
        } else if (result.hasData && result.status == ST_OK) {
            frames.resize(1 + (frames.size() - 1) / 2);
            close = true;
        } else {
            frames.clear();
            close = true;
        }
    }

    QString line = name;
    if (!result.args.isEmpty())
        line += QLatin1Char(' ') + result.args;
    if (!result.startsWrite || result.status != ST_OK) {
        line += QStringLiteral(" -> ") + QLatin1String(StatusName(result.status));
        if (!result.details.isEmpty())
            line += QLatin1Char(' ') + result.details;
        Log(line + injected);
    } else {
        // A write is logged when its data has come; the request itself is noted now if faulty.
        if (!injected.isEmpty())
            Log(line + QStringLiteral(" -> ACCEPTED") + injected);
    }
    // A write of nothing is complete with its request: the final answer follows the first.
    if (result.startsWrite && result.status == ST_OK && ALink->wSize == 0 && !ALink->wVanish && !frames.empty())
        frames.push_back(FinishWrite(ALink));
    Emit(ALink, std::move(frames), delay, close, result.afterLog);
    if (result.startsWrite && ALink->wVanish && ALink->wSize == 0)
        FinishWrite(ALink);
}

void TVirtualBoard::Emit(const std::shared_ptr<TLink> &ALink, std::vector<TFrame> AFrames, int ADelayMs,
                         bool ACloseAfter, const QString &AAfterLog)
{
    if (ADelayMs <= 0) {
        SendNow(*ALink, AFrames);
        if (!AAfterLog.isEmpty())
            Log(AAfterLog);
        if (ACloseAfter)
            Cut(*ALink);
        return;
    }
    ALink->busy = true;
    std::weak_ptr<TLink> weak = ALink;
    QTimer::singleShot(ADelayMs, this, [this, weak, frames = std::move(AFrames), ACloseAfter, AAfterLog] {
        auto link = weak.lock();
        if (!link || !link->socket)
            return;
        link->busy = false;
        SendNow(*link, frames);
        if (!AAfterLog.isEmpty())
            Log(AAfterLog);
        if (ACloseAfter)
            Cut(*link);
        else
            ReadLink(link);  // the requests that waited, and those still in the socket
    });
}

void TVirtualBoard::SendNow(TLink &ALink, const std::vector<TFrame> &AFrames)
{
    if (!ALink.socket || AFrames.empty())
        return;
    QByteArray out;
    out.reserve(qsizetype(AFrames.size() * REPORT_SIZE));
    uint8_t report[REPORT_SIZE];
    for (TFrame frame : AFrames) {
        if (frame.op == 0)
            continue;  // no answer (a write whose board went away)
        // Injected damage is marked in the status bits the protocol does not use.
        const bool breakChecksum = frame.status & 0x40;
        const bool garbage = frame.status & 0x20;
        frame.status &= uint8_t(~0x60);
        Encode(frame, report);
        if (breakChecksum)
            report[62] ^= 0x5A;
        if (garbage)
            for (uint8_t &byte : report)
                byte = uint8_t(QRandomGenerator::global()->generate());
        out.append(reinterpret_cast<const char *>(report), REPORT_SIZE);
    }
    ALink.socket->write(out);
}

bool TVirtualBoard::ParamsValid(const TParams &AParams) const
{
    const uint32_t most = FConfig.deviceType == DEVICE_TYPE_SHORT_WORDS ? SHORT_WORD_BYTES : MAX_WORD_BYTES;
    return AParams.buffSize >= 2 && AParams.buffSize <= most && AParams.buffSize % 2 == 0
           && std::isfinite(AParams.dstMax) && AParams.dstMax > 0 && AParams.recTTW >= 1 && AParams.recTTW <= 60
           && AParams.commBaud >= 1200 && AParams.commBaud <= 1000000;
}

TVirtualBoard::TResult TVirtualBoard::Execute(const std::shared_ptr<TLink> &ALink, const TFrame &AFrame)
{
    TResult r;
    const auto &p = AFrame.payload;
    auto need = [&](size_t ASize) {
        if (p.size() == ASize)
            return true;
        r.status = ST_BAD_REQUEST;
        r.details = QStringLiteral("(payload of %1 bytes, %2 expected)").arg(p.size()).arg(ASize);
        return false;
    };

    switch (AFrame.op) {
    case OP_HELLO: {
        if (!need(0))
            break;
        PutU16(r.payload, VERSION);
        r.payload.push_back(FConfig.deviceType);
        r.payload.push_back(0);
        PutU32(r.payload, FBootId);
        PutU32(r.payload, FConfig.memorySize);
        r.details = QStringLiteral("boot=%1").arg(Hex(FBootId));
        break;
    }
    case OP_DEVICE_INFO: {
        if (!need(0))
            break;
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
        const QByteArray serial = QStringLiteral("VB-%1").arg(FBootId, 8, 16, QLatin1Char('0')).toUpper().toLatin1();
        std::strncpy(info.serialNumber, serial.constData(), sizeof info.serialNumber - 1);
        std::strncpy(info.productName, "Vocora virtual board", sizeof info.productName - 1);
        std::strncpy(info.manufacturer, "Vocora", sizeof info.manufacturer - 1);
        r.hasData = true;
        r.data = Bytes(&info, sizeof info);
        r.details = QStringLiteral("type=%1").arg(FConfig.deviceType);
        break;
    }
    case OP_READ_SCRATCHPAD:
        if (!need(0))
            break;
        r.hasData = true;
        r.data = Bytes(&FScratchPad, sizeof FScratchPad);
        break;
    case OP_WRITE_SCRATCHPAD:
    case OP_WRITE_MEMORY: {
        const bool memory = AFrame.op == OP_WRITE_MEMORY;
        if (!need(memory ? WRITE_MEMORY_REQUEST_SIZE : WRITE_BLOCK_REQUEST_SIZE))
            break;
        const uint32_t address = memory ? GetU32(p.data()) : 0;
        const uint32_t size = GetU32(p.data() + (memory ? 4 : 0));
        const uint32_t crc = GetU32(p.data() + (memory ? 8 : 4));
        r.args = memory ? QStringLiteral("addr=%1 size=%2").arg(Hex(address)).arg(size)
                        : QStringLiteral("size=%1").arg(size);
        if (memory) {
            const TMemCfg &map = FScratchPad.memcfg;
            if (!FPrepared) {
                r.status = ST_NOT_READY;
                r.details = QStringLiteral("(no upload prepared)");
                break;
            }
            if (address < map.rStart || uint64_t(address) + size > map.rEnd) {
                r.status = ST_OUT_OF_RANGE;
                r.details = QStringLiteral("(outside %1..%2)").arg(Hex(map.rStart), Hex(map.rEnd));
                break;
            }
        } else if (size != sizeof(TVocoraScratchPad)) {
            r.status = ST_BAD_ARGUMENT;
            break;
        }
        r.startsWrite = true;
        ALink->receiving = true;
        ALink->wOp = AFrame.op;
        ALink->wSeq = AFrame.seq;
        ALink->wAddress = address;
        ALink->wSize = size;
        ALink->wCrc = crc;
        ALink->wVanish = false;
        ALink->wBad = false;
        ALink->wData.clear();
        ALink->wData.reserve(size);
        break;
    }
    case OP_WRITE_PARAMS: {
        if (!need(sizeof(TParams) + 4))
            break;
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
            break;
        }
        FScratchPad.params = params;
        break;
    }
    case OP_WRITE_OPTIONS: {
        if (!need(8))
            break;
        FScratchPad.options.val = GetU32(p.data());
        r.args = QStringLiteral("val=%1 flags=%2").arg(Hex(FScratchPad.options.val)).arg(GetU32(p.data() + 4));
        break;
    }
    case OP_RECORD: {
        if (!need(RECORD_REQUEST_SIZE))
            break;
        const uint32_t timeout = GetU32(p.data());
        r.args = QStringLiteral("timeout=%1 mode=%2").arg(timeout).arg(GetU32(p.data() + 4));
        if (timeout < 1 || timeout > 60) {
            r.status = ST_BAD_ARGUMENT;
            break;
        }
        if (FListening) {
            // One ear: what it hears goes to the recognition, not to a recording.
            r.status = ST_NOT_READY;
            r.details = QStringLiteral("(listening)");
            break;
        }
        Record(timeout, r);
        break;
    }
    case OP_LISTEN: {
        if (!need(LISTEN_REQUEST_SIZE))
            break;
        const uint32_t timeout = GetU32(p.data());
        const uint32_t count = GetU32(p.data() + 4);
        r = StartListening(ALink, timeout, count);
        break;
    }
    case OP_STOP_LISTEN:
        if (!need(0))
            break;
        StopListening(QStringLiteral("asked by the host"));
        break;
    case OP_READ_PCM:
    case OP_READ_TEMPLATE: {
        if (!need(READ_REC_REQUEST_SIZE))
            break;
        const uint32_t recId = GetU32(p.data());
        const uint32_t offset = GetU32(p.data() + 4);
        const uint32_t length = GetU32(p.data() + 8);
        r.args = QStringLiteral("rec=%1 offset=%2 size=%3").arg(Hex(recId)).arg(offset).arg(length);
        const std::vector<uint8_t> &source = AFrame.op == OP_READ_PCM ? FPcm : FTemplate;
        if (FPcm.empty() || recId != FRecId) {
            r.status = ST_NOT_READY;
            r.details = QStringLiteral("(no such recording)");
            break;
        }
        if (uint64_t(offset) + length > source.size()) {
            r.status = ST_OUT_OF_RANGE;
            break;
        }
        r.hasData = true;
        r.data.assign(source.begin() + offset, source.begin() + offset + length);
        break;
    }
    case OP_PREPARE_UPLOAD:
        if (!need(0))
            break;
        // Like flash: the command memory is erased, and the uploaded set is void until the
        // scratch pad that describes the new one is written.
        StopListening(QStringLiteral("an upload began"));
        std::fill(FMemory.begin(), FMemory.end(), 0xFF);
        FScratchPad.rCurr.rCount = 0;
        FScratchPad.rCurr.rBase = FScratchPad.memcfg.rTemplate;
        FPrepared = true;
        break;
    case OP_RELEASE:
        if (!need(0))
            break;
        FReleased = true;
        FPrepared = false;
        r.closeAfter = true;
        r.afterLog = QStringLiteral("# released: the host is refused until the board is re-plugged");
        if (FConfig.replugAfterMs >= 0)
            QTimer::singleShot(FConfig.replugAfterMs, this, [this] {
                if (FReleased)
                    Replug();
            });
        break;
    default:
        r.status = ST_BAD_REQUEST;
        break;
    }
    return r;
}

void TVirtualBoard::Record(uint32_t ATimeout, TResult &AResult)
{
    TUtterance utterance;
    QString error;
    if (!FConfig.silence)
        utterance = FUtterances.Next(&error);
    if (!error.isEmpty())
        Log(QStringLiteral("# %1: %2").arg(utterance.name, error));
    // The board hears no more than the timeout.
    std::vector<int16_t> heard = std::move(utterance.samples);
    heard.resize(std::min<size_t>(heard.size(), size_t(ATimeout) * BYTES_PER_SECOND / 2));
    const int heardMs = int(heard.size() * 1000 / 8000);
    Hear(heard, ATimeout, utterance.name.isEmpty() ? QStringLiteral("(silence)") : utterance.name, AResult);
    const int timeoutMs = int(ATimeout) * 1000;
    if (FConfig.recordDelayMs >= 0)
        AResult.delayMs = std::min(FConfig.recordDelayMs, timeoutMs);
    else
        AResult.delayMs = FPcm.empty() ? timeoutMs : std::min(heardMs, timeoutMs);
}

void TVirtualBoard::Hear(const std::vector<int16_t> &AHeard, uint32_t ATimeout, const QString &ASource, TResult &AResult)
{
    FPcm.clear();
    FTemplate.clear();
    FRecId = FBootId ^ (++FRecordings * 0x9E3779B9u);
    const std::vector<int16_t> heard(AHeard.begin(),
                                     AHeard.begin() + std::min<size_t>(AHeard.size(), size_t(ATimeout) * BYTES_PER_SECOND / 2));
    const bool autoLevel = GetOptionField(FScratchPad.options, OPTION_AUTO_THRESHOLD) != 0;
    const double noise = autoLevel ? voicefeatures::EstimateNoiseRms(heard)
                                   : double(FScratchPad.params.threshold) * 10.0;
    const auto span = voicefeatures::FindSpeech(heard, noise);
    if (span.end > span.begin) {
        // A word is at most the configured word length.
        const size_t most = FScratchPad.params.buffSize / 2;
        const size_t end = std::min(span.end, span.begin + most);
        const std::vector<int16_t> word(heard.begin() + span.begin, heard.begin() + end);
        FPcm = Bytes(word.data(), word.size() * 2);
        FTemplate = voicefeatures::ComputeTemplate(word, FPcm.size());
        if (FTemplate.empty())
            FPcm.clear();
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
                          .arg(qRound(noise));
}

void TVirtualBoard::AcceptData(const std::shared_ptr<TLink> &ALink, const TFrame &AFrame)
{
    TLink &link = *ALink;
    if (AFrame.payload.size() <= 4 || GetU32(AFrame.payload.data()) != link.wData.size()
        || AFrame.payload.size() - 4 > link.wSize - link.wData.size()) {
        link.wBad = true;
    } else {
        link.wData.insert(link.wData.end(), AFrame.payload.begin() + 4, AFrame.payload.end());
    }
    if (link.wVanish && link.wData.size() * 2 >= link.wSize) {
        Log(QStringLiteral("%1 addr=%2 size=%3 -> VANISHED [injected vanish after %4 bytes]")
                .arg(QLatin1String(OpName(link.wOp)), Hex(link.wAddress))
                .arg(link.wSize)
                .arg(link.wData.size()));
        Cut(link);
        return;
    }
    if (link.wBad || link.wData.size() == link.wSize)
        SendNow(link, {FinishWrite(ALink)});
}

TFrame TVirtualBoard::FinishWrite(const std::shared_ptr<TLink> &ALink)
{
    TLink &link = *ALink;
    link.receiving = false;
    if (link.wVanish) {
        Log(QStringLiteral("%1 size=0 -> VANISHED [injected vanish]").arg(QLatin1String(OpName(link.wOp))));
        Cut(link);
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
        const TMemCfg &map = FScratchPad.memcfg;
        // The memory map is the board's own; the set must lie inside it.
        if (std::memcmp(&pad.memcfg, &map, sizeof map) != 0 || pad.rCurr.rCount > MAX_COMMANDS
            || pad.rCurr.rBase < map.rTemplate || pad.rCurr.rBase > map.rEnd || !ParamsValid(pad.params)
            || pad.gpiocfg.val > 0xFFF) {
            status = ST_BAD_ARGUMENT;
        } else {
            FScratchPad = pad;
            FPrepared = false;
        }
    }
    if (what.isEmpty())
        what = QStringLiteral("%1 addr=%2 size=%3").arg(QLatin1String(OpName(link.wOp)), Hex(link.wAddress)).arg(link.wSize);
    Log(what + QStringLiteral(" -> ") + QLatin1String(StatusName(status)));
    return MakeFrame(link.wOp | REPLY, link.wSeq, status);
}

// ---- listening ----

uint64_t TVirtualBoard::NowUs() const
{
    return FListenClock.isValid() ? uint64_t(FListenClock.nsecsElapsed() / 1000) : 0;
}

bool TVirtualBoard::LoadCommandSet(QString &AError)
{
    FCommandSet.clear();
    FCommandActions.clear();
    const TVocoraScratchPad &pad = FScratchPad;
    const TMemCfg &map = pad.memcfg;
    const uint32_t n = pad.rCurr.rCount;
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
    uint64_t at = map.rTemplate;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t frames = GetU32(FMemory.data() + map.rNFrame + 4 * i);
        const uint64_t bytes = uint64_t(frames) * voicefeatures::FEATURE_BANDS * 4;
        if (frames > 0x7FFFFFFF || at + bytes > pad.rCurr.rBase) {
            AError = QStringLiteral("(the frame count of command %1 runs past the templates)").arg(i);
            return false;
        }
        FCommandSet.push_back(voicematch::PrepareBytes(FMemory.data() + at, int(frames)));
        at += bytes;
        std::vector<TPinAction> actions;
        const uint8_t *table = FMemory.data() + map.rAction + ACTION_BYTES * i;
        for (uint32_t e = 0; e < ACTION_BYTES / ACTION_ENTRY_BYTES; ++e) {
            const uint8_t *entry = table + e * ACTION_ENTRY_BYTES;
            actions.push_back({entry[0], entry[1], GetU32(entry + 4), GetU32(entry + 8), GetU32(entry + 12)});
        }
        FCommandActions.push_back(std::move(actions));
    }
    if (at != pad.rCurr.rBase) {
        AError = QStringLiteral("(the frame counts describe %1 template bytes, the set holds %2)")
                     .arg(at - map.rTemplate)
                     .arg(pad.rCurr.rBase - map.rTemplate);
        return false;
    }
    return true;
}

TVirtualBoard::TResult TVirtualBoard::StartListening(const std::shared_ptr<TLink> &ALink, uint32_t ATimeout, uint32_t ACount)
{
    TResult r;
    r.args = QStringLiteral("timeout=%1 count=%2").arg(ATimeout).arg(ACount);
    if (ATimeout < 1 || ATimeout > 60) {
        r.status = ST_BAD_ARGUMENT;
        return r;
    }
    const auto listener = FListener.lock();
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
    ++FListenRound;
    FListenTimeout = ATimeout;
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
        PinsChanged({{0, FPins.Pins()}});
        FHearTimer.start(0);
    });
    return r;
}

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

void TVirtualBoard::HearNext()
{
    if (!FListening)
        return;
    if (FMicrophone) {
        if (FMicrophone->Busy()) {
            FHearTimer.start(100);
            return;
        }
        const bool autoLevel = GetOptionField(FScratchPad.options, OPTION_AUTO_THRESHOLD) != 0;
        FMicrophone->Listen(int(FListenTimeout) * 1000, FScratchPad.params.buffSize / 2,
                            autoLevel ? -1.0 : double(FScratchPad.params.threshold) * 10.0,
                            [this, round = FListenRound](std::vector<int16_t> AHeard, QString AError) {
                                if (!AError.isEmpty())
                                    Log(QStringLiteral("# microphone: %1").arg(AError));
                                if (round == FListenRound && FListening)
                                    Recognise(AHeard, QStringLiteral("(microphone)"));
                            });
        return;
    }
    TUtterance utterance;
    QString error;
    if (!FConfig.silence)
        utterance = FUtterances.Next(&error);
    if (!error.isEmpty())
        Log(QStringLiteral("# %1: %2").arg(utterance.name, error));
    std::vector<int16_t> heard = std::move(utterance.samples);
    heard.resize(std::min<size_t>(heard.size(), size_t(FListenTimeout) * BYTES_PER_SECOND / 2));
    const int timeoutMs = int(FListenTimeout) * 1000;
    int delay = heard.empty() ? timeoutMs : int(heard.size() * 1000 / 8000);
    if (FConfig.recordDelayMs >= 0)
        delay = std::min(FConfig.recordDelayMs, timeoutMs);
    // The word is matched once it has been heard to its end.
    const QString name = utterance.name.isEmpty() ? QStringLiteral("(silence)") : utterance.name;
    QTimer::singleShot(delay, this, [this, round = FListenRound, heard = std::move(heard), name] {
        if (round == FListenRound && FListening)
            Recognise(heard, name);
    });
}

void TVirtualBoard::Recognise(const std::vector<int16_t> &AHeard, const QString &ASource)
{
    const bool autoLevel = GetOptionField(FScratchPad.options, OPTION_AUTO_THRESHOLD) != 0;
    const double noise = autoLevel ? voicefeatures::EstimateNoiseRms(AHeard) : double(FScratchPad.params.threshold) * 10.0;
    const auto span = voicefeatures::FindSpeech(AHeard, noise);
    const double threshold = FScratchPad.params.dstMax;
    voicematch::TMatch match;
    uint32_t frames = 0;
    uint8_t result = 2;  // nothing heard
    if (span.end > span.begin) {
        const size_t end = std::min(span.end, span.begin + FScratchPad.params.buffSize / 2);
        const std::vector<int16_t> word(AHeard.begin() + span.begin, AHeard.begin() + end);
        const auto bytes = voicefeatures::ComputeTemplate(word, ~size_t(0) >> 1);
        voicematch::TPrepared utterance;
        if (voicematch::PrepareTemplate(bytes.data(), bytes.size(), utterance) && utterance.frames > 0) {
            frames = uint32_t(utterance.frames);
            match = voicematch::Recognise(utterance, FCommandSet, threshold);
            result = match.accepted ? 0 : 1;
        }
    }
    const uint64_t now = NowUs();
    uint8_t intf = 0xFF;
    QByteArray report;
    if (result == 0) {
        std::vector<TPinChange> changes;
        FPins.Apply(FCommandActions[size_t(match.index)], now, changes);
        PinsChanged(changes);
        RunPins();
        if (GetOptionField(FScratchPad.options, OPTION_COMM_INTF) == COMM_INTF_UART) {
            intf = 1;
            report = QByteArray::number(match.index) + "\r\n";
            if (FUart) {
                FUart->SetRate(FScratchPad.params.commBaud);
                FUart->Write(report);
            }
        } else {
            intf = 0;
            std::vector<uint8_t> payload;
            PutU16(payload, uint16_t(match.index));
            report = QByteArray(reinterpret_cast<const char *>(payload.data()), int(payload.size()));
            Notify(OP_NOTE_RECOGNISED, payload);
        }
    }
    std::vector<uint8_t> heard;
    heard.push_back(result);
    heard.push_back(intf);
    PutU16(heard, uint16_t(int16_t(match.index)));
    const float distance = float(match.distance);
    const float limit = float(threshold);
    uint32_t bits;
    std::memcpy(&bits, &distance, 4);
    PutU32(heard, bits);
    std::memcpy(&bits, &limit, 4);
    PutU32(heard, bits);
    PutU32(heard, frames);
    PutU32(heard, uint32_t(now));
    const int reportSize = std::min<int>(int(report.size()), int(HEARD_REPORT_MAX));
    heard.push_back(uint8_t(reportSize));
    for (size_t i = 0; i < HEARD_REPORT_MAX; ++i)
        heard.push_back(i < size_t(reportSize) ? uint8_t(report[qsizetype(i)]) : 0);
    const QByteArray name = ASource.toUtf8().left(int(HEARD_NAME_MAX));
    heard.push_back(uint8_t(name.size()));
    for (size_t i = 0; i < HEARD_NAME_MAX; ++i)
        heard.push_back(i < size_t(name.size()) ? uint8_t(name[qsizetype(i)]) : 0);
    Notify(OP_NOTE_HEARD, heard);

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

    if (!FListenForever && FListenLeft > 0 && --FListenLeft == 0) {
        FListening = false;  // the pins run on until the host stops them
        return;
    }
    FHearTimer.start(MIN_HEAR_GAP_MS);
}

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
    FPinTimer.start(next > now ? int(std::min<uint64_t>((next - now + 999) / 1000, 3600000)) : 0);
}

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

void TVirtualBoard::Notify(uint8_t AOp, std::vector<uint8_t> APayload)
{
    const auto link = FListener.lock();
    if (!link || !link->socket || link->closing)
        return;
    // A host that does not read loses notifications; the board never holds more for it.
    if (link->socket->bytesToWrite() >= MAX_PENDING_OUTPUT) {
        LogNoise(QStringLiteral("notification(s) dropped"),
                 QStringLiteral("# the host does not read: a %1 notification is dropped").arg(QLatin1String(OpName(AOp))));
        return;
    }
    SendNow(*link, {MakeFrame(uint8_t(AOp | REPLY), NOTE_SEQ, ST_OK, std::move(APayload))});
}
