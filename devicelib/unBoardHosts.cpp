// The board's hosts: taking them, reading their requests, sending the answers, letting them go.

#include "devicelib/unBoardHosts.h"

#include "devicelib/unBoardSocket.h"

#include <QLocalSocket>
#include <QRandomGenerator>
#include <QTimer>

#include <cstring>

#include <unistd.h>

using namespace vocproto;
using namespace vboard;

TBoardHosts::TBoardHosts(TBoardLog &ALog, QObject *AParent) : QObject(AParent), FLog(ALog)
{
}

TBoardHosts::~TBoardHosts()
{
    Close();
}

void TBoardHosts::Close()
{
    // Out of the map first: an aborted socket reports its going, and LinkGone would erase from
    // the map while it is walked.
    const auto links = std::move(FLinks);
    FLinks.clear();
    for (const auto &[socket, link] : links) {
        socket->disconnect(this);
        socket->abort();
    }
}

void TBoardHosts::DropAll()
{
    const auto links = std::move(FLinks);
    FLinks.clear();
    for (auto &[socket, link] : links) {
        socket->abort();
        socket->deleteLater();
    }
}

void TBoardHosts::Take(int ADescriptor)
{
    if (FRefusing) {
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
            FLog.Noise(QStringLiteral("refused host(s)"),
                     known ? QStringLiteral("# host of another user (uid %1) refused").arg(peer)
                           : QStringLiteral("# host refused: its user cannot be told"));
        else
            FLog.Noise(QStringLiteral("refused host(s)"),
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
    auto link = std::make_shared<TBoardLink>();
    link->socket = socket;
    socket->setReadBufferSize(qint64(MAX_QUEUED_FRAMES * REPORT_SIZE));
    FLinks[socket] = link;
    std::weak_ptr<TBoardLink> weak = link;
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
    FLog.Noise(QStringLiteral("attached host(s)"), QStringLiteral("# host attached"));
}

void TBoardHosts::LinkGone(QLocalSocket *ASocket)
{
    auto it = FLinks.find(ASocket);
    if (it == FLinks.end())
        return;
    const std::shared_ptr<TBoardLink> link = it->second;
    FLinks.erase(it);
    ASocket->deleteLater();
    FLog.Noise(QStringLiteral("detached host(s)"), QStringLiteral("# host detached"));
    if (OnGone)
        OnGone(link);
}

void TBoardHosts::Cut(TBoardLink &ALink)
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

void TBoardHosts::ReadLink(const std::shared_ptr<TBoardLink> &ALink)
{
    uint8_t raw[REPORT_SIZE];
    for (;;) {
        Serve(ALink);
        // While an answer is held back the requests behind it wait, at most MAX_QUEUED_FRAMES of
        // them here and the rest in the socket: a host that floods the board cannot fill it.
        if (!ALink->socket || ALink->closing || ALink->paused)
            return;
        if (ALink->queue.size() >= MAX_QUEUED_FRAMES) {
            FLog.Noise(QStringLiteral("full queue(s)"),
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
            FLog.Noise(QStringLiteral("bad frame(s)"),
                     QStringLiteral("# bad frame dropped (%1): %2 byte(s) skipped to the next magic byte")
                         .arg(result == TDecodeResult::BadMagic ? QStringLiteral("magic") : QStringLiteral("checksum"))
                         .arg(skip));
            continue;
        }
        ALink->socket->skip(REPORT_SIZE);
        if (result == TDecodeResult::BadVersion) {
            // Sound frame of another version: say which version this board speaks.
            FLog.Noise(QStringLiteral("bad frame(s)"), QStringLiteral("# frame of protocol version %1 refused").arg(raw[1]));
            Send(*ALink, {MakeFrame(uint8_t(raw[2] | REPLY), raw[3], ST_VERSION)});
            continue;
        }
        if (result != TDecodeResult::Ok) {
            FLog.Noise(QStringLiteral("bad frame(s)"), QStringLiteral("# bad frame dropped (length)"));
            continue;
        }
        ALink->queue.push_back(std::move(frame));
    }
}

bool TBoardHosts::Backlogged(TBoardLink &ALink)
{
    const qint64 waiting = ALink.socket->bytesToWrite();
    if (waiting < MAX_PENDING_OUTPUT)
        return false;
    if (!ALink.paused)
        FLog.Noise(QStringLiteral("pause(s)"),
                 QStringLiteral("# the host does not read its answers (%1 bytes wait): its requests wait too").arg(waiting));
    ALink.paused = true;
    return true;
}

void TBoardHosts::Serve(const std::shared_ptr<TBoardLink> &ALink)
{
    while (!ALink->busy && !ALink->queue.empty() && ALink->socket && !ALink->closing) {
        if (Backlogged(*ALink))
            return;
        TFrame frame = std::move(ALink->queue.front());
        ALink->queue.pop_front();
        OnRequest(ALink, frame);
    }
}

void TBoardHosts::Emit(const std::shared_ptr<TBoardLink> &ALink, std::vector<TFrame> AFrames, int ADelayMs,
                         bool ACloseAfter, const QString &AAfterLog)
{
    if (ADelayMs <= 0) {
        Send(*ALink, AFrames);
        if (!AAfterLog.isEmpty())
            FLog.Line(AAfterLog);
        if (ACloseAfter)
            Cut(*ALink);
        return;
    }
    ALink->busy = true;
    std::weak_ptr<TBoardLink> weak = ALink;
    QTimer::singleShot(ADelayMs, this, [this, weak, frames = std::move(AFrames), ACloseAfter, AAfterLog] {
        auto link = weak.lock();
        if (!link || !link->socket)
            return;
        link->busy = false;
        Send(*link, frames);
        if (!AAfterLog.isEmpty())
            FLog.Line(AAfterLog);
        if (ACloseAfter)
            Cut(*link);
        else
            ReadLink(link);  // the requests that waited, and those still in the socket
    });
}

void TBoardHosts::Send(TBoardLink &ALink, const std::vector<TFrame> &AFrames)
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
