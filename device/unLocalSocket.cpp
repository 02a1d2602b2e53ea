#include "device/unLocalSocket.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Bytes taken from the socket per read call.
constexpr qsizetype READ_CHUNK = 64 * 1024;

// Lets the bytes before APos go from a buffer read from the front: all at once when none are
// left, otherwise once they are half of it, so that a buffer is not moved for every message.
void DropConsumed(QByteArray &ABuffer, qsizetype &APos)
{
    if (APos >= ABuffer.size()) {
        ABuffer.resize(0);
        APos = 0;
    } else if (APos > 0 && APos >= ABuffer.size() / 2) {
        ABuffer.remove(0, APos);
        APos = 0;
    }
}
// How often a connect to a listener with a full queue is tried again.
constexpr int CONNECT_RETRY_MS = 5;

bool WouldBlock(int AErrno)
{
    return AErrno == EAGAIN || AErrno == EWOULDBLOCK;
}

bool PeerWent(int AErrno)
{
    return AErrno == EPIPE || AErrno == ECONNRESET || AErrno == ENOTCONN;
}

// poll() for one descriptor, through signals, for at most AMs in all; its events, 0 on a
// timeout, -1 on a failure.
int PollFor(int AFd, short AEvents, int AMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        pollfd entry{AFd, AEvents, 0};
        const int wait = AMs < 0 ? -1 : int(qMax<qint64>(0, AMs - timer.elapsed()));
        const int ready = ::poll(&entry, 1, wait);
        if (ready > 0)
            return entry.revents;
        if (ready == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

TLocalSocket::TError ConnectError(int AErrno)
{
    switch (AErrno) {
    case ENOENT:
    case ENOTDIR:
        return TLocalSocket::TError::NotFound;
    case ECONNREFUSED:
        return TLocalSocket::TError::Refused;
    case EACCES:
    case EPERM:
        return TLocalSocket::TError::Access;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
    case ETIMEDOUT:
        return TLocalSocket::TError::Timeout;
    default:
        return TLocalSocket::TError::Other;
    }
}

} // namespace

TLocalSocket::TLocalSocket(QObject *AParent) : QObject(AParent) {}

TLocalSocket::~TLocalSocket()
{
    FPeerGone = false;
    Close();
}

bool TLocalSocket::ConnectTo(const QString &APath, int ATimeoutMs)
{
    Abort();
    FRead.clear();
    FReadPos = 0;
    FError = TError::None;
    FErrno = 0;
    const QByteArray name = QFile::encodeName(APath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path) {
        FError = TError::Other;
        FErrno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        FError = TError::Other;
        FErrno = errno;
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    int error = 0;
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            break;
        error = errno;
        if (error == EISCONN) {
            error = 0;
            break;
        }
        if (error == EINTR)
            continue;
        // A connect that an interruption left running goes on in the background.
        if (error == EINPROGRESS || error == EALREADY) {
            // Systems that finish a local connect later: wait for it, then ask how it went.
            const int events = PollFor(fd, POLLOUT, qMax(0, ATimeoutMs - int(timer.elapsed())));
            socklen_t length = sizeof error;
            if (events <= 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = events == 0 ? ETIMEDOUT : errno;
            break;
        }
        // A full queue at the listener: it is alive, only busy.
        if (WouldBlock(error) && timer.elapsed() < ATimeoutMs) {
            ::usleep(CONNECT_RETRY_MS * 1000);
            continue;
        }
        break;
    }
    if (error != 0) {
        ::close(fd);
        FError = ConnectError(error);
        FErrno = error;
        return false;
    }
    FFd = fd;
    if (FWatched)
        Watch();
    return true;
}

bool TLocalSocket::Adopt(int ADescriptor)
{
    Abort();
    FRead.clear();
    FReadPos = 0;
    FError = TError::None;
    FErrno = 0;
    if (ADescriptor < 0) {
        FError = TError::Other;
        FErrno = EBADF;
        return false;
    }
    const int flags = ::fcntl(ADescriptor, F_GETFL);
    const int fdFlags = ::fcntl(ADescriptor, F_GETFD);
    if (flags < 0 || fdFlags < 0 || ::fcntl(ADescriptor, F_SETFL, flags | O_NONBLOCK) != 0
        || ::fcntl(ADescriptor, F_SETFD, fdFlags | FD_CLOEXEC) != 0) {
        FError = TError::Other;
        FErrno = errno;
        ::close(ADescriptor);
        return false;
    }
    FFd = ADescriptor;
    if (FWatched)
        Watch();
    return true;
}

void TLocalSocket::Watch()
{
    FWatched = true;
    if (FFd < 0 || FReadNotifier)
        return;
    FReadNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read, this);
    connect(FReadNotifier, &QSocketNotifier::activated, this, &TLocalSocket::Readable);
    FWriteNotifier = new QSocketNotifier(FFd, QSocketNotifier::Write, this);
    FWriteNotifier->setEnabled(false);
    connect(FWriteNotifier, &QSocketNotifier::activated, this, &TLocalSocket::Writable);
    UpdateNotifiers();
}

void TLocalSocket::Abort()
{
    FPeerGone = false;
    Close();
}

void TLocalSocket::Close()
{
    // Either notifier may be delivering the very wake-up that led here.
    for (QSocketNotifier **notifier : {&FReadNotifier, &FWriteNotifier}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    FWrite.clear();
    FWritePos = 0;
}

void TLocalSocket::Lose(TError AError, int AErrno)
{
    if (FFd < 0)
        return;
    FError = AError;
    FErrno = AErrno;
    Close();
    if (!FWatched)
        return;
    // Told from the event loop, so that no caller of Write or Fill finds itself re-entered
    // (or deleted) by its own call.
    FPeerGone = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!FPeerGone)
                return;
            FPeerGone = false;
            // A copy: the callee may replace the callback while it runs.
            if (const auto callback = OnDisconnected)
                callback();
        },
        Qt::QueuedConnection);
}

void TLocalSocket::UpdateNotifiers()
{
    if (FReadNotifier)
        FReadNotifier->setEnabled(FFd >= 0 && BytesAvailable() < FReadLimit);
    if (FWriteNotifier)
        FWriteNotifier->setEnabled(FFd >= 0 && BytesToWrite() > 0);
}

bool TLocalSocket::Fill(bool &AGot)
{
    while (FFd >= 0) {
        const qsizetype room = FReadLimit - BytesAvailable();
        if (room <= 0)
            break;  // the rest stays in the socket until the reader makes room
        DropConsumed(FRead, FReadPos);
        const qsizetype chunk = qMin(room, READ_CHUNK);
        const qsizetype old = FRead.size();
        FRead.resize(old + chunk);
        const ssize_t got = ::read(FFd, FRead.data() + old, size_t(chunk));
        FRead.resize(old + qMax<qsizetype>(0, got));
        if (got > 0) {
            AGot = true;
            continue;
        }
        if (got == 0) {
            Lose(TError::PeerClosed, 0);
            return false;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (WouldBlock(error))
            break;
        Lose(PeerWent(error) ? TError::PeerClosed : TError::Other, error);
        return false;
    }
    UpdateNotifiers();
    return FFd >= 0;
}

bool TLocalSocket::Flush()
{
    while (FFd >= 0 && BytesToWrite() > 0) {
        const ssize_t sent = ::send(FFd, FWrite.constData() + FWritePos, size_t(BytesToWrite()), MSG_NOSIGNAL);
        if (sent > 0) {
            FWritePos += sent;
            continue;
        }
        const int error = sent == 0 ? EAGAIN : errno;
        if (error == EINTR)
            continue;
        if (WouldBlock(error))
            break;
        Lose(PeerWent(error) ? TError::PeerClosed : TError::Other, error);
        return false;
    }
    DropConsumed(FWrite, FWritePos);
    UpdateNotifiers();
    return FFd >= 0;
}

void TLocalSocket::Readable()
{
    bool got = false;
    Fill(got);
    // Last: the callee may close or schedule the deletion of this socket.
    if (!got)
        return;
    if (const auto callback = OnReadyRead)
        callback();
}

void TLocalSocket::Writable()
{
    if (!Flush() || BytesToWrite() > 0)
        return;
    if (const auto callback = OnBytesWritten)
        callback();
}

void TLocalSocket::SetReadLimit(qsizetype ABytes)
{
    FReadLimit = qMax<qsizetype>(1, ABytes);
    UpdateNotifiers();
}

qsizetype TLocalSocket::Peek(char *AData, qsizetype AMax) const
{
    const qsizetype count = qMin(qMax<qsizetype>(0, AMax), BytesAvailable());
    if (count > 0)
        std::memcpy(AData, FRead.constData() + FReadPos, size_t(count));
    return count;
}

QByteArray TLocalSocket::Peek(qsizetype AMax) const
{
    return FRead.mid(FReadPos, qMin(qMax<qsizetype>(0, AMax), BytesAvailable()));
}

qsizetype TLocalSocket::Skip(qsizetype AMax)
{
    const qsizetype count = qMin(qMax<qsizetype>(0, AMax), BytesAvailable());
    FReadPos += count;
    if (FReadPos >= FRead.size()) {
        FRead.resize(0);
        FReadPos = 0;
    }
    // A full buffer had stopped reading the socket.
    UpdateNotifiers();
    return count;
}

qsizetype TLocalSocket::Read(char *AData, qsizetype AMax)
{
    return Skip(Peek(AData, AMax));
}

QByteArray TLocalSocket::Read(qsizetype AMax)
{
    const QByteArray data = Peek(AMax);
    Skip(data.size());
    return data;
}

bool TLocalSocket::Write(const QByteArray &AData)
{
    if (FFd < 0)
        return false;
    if (FWriteLimit > 0 && BytesToWrite() + AData.size() > FWriteLimit) {
        Lose(TError::WriteLimit, 0);
        return false;
    }
    FWrite.append(AData);
    return Flush();
}

bool TLocalSocket::WaitForBytesWritten(int AMs)
{
    if (BytesToWrite() == 0)
        return true;
    if (FFd < 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    const qsizetype before = BytesToWrite();
    // A wake-up that finds no room after all waits on, to the deadline.
    for (;;) {
        const int left = qMax(0, AMs - int(timer.elapsed()));
        if (PollFor(FFd, POLLOUT, left) == 0)
            return false;
        // Errors and hang-ups show in what send says.
        if (!Flush())
            return false;
        if (BytesToWrite() < before)
            return true;
        if (left == 0)
            return false;
    }
}

bool TLocalSocket::WaitForReadyRead(int AMs)
{
    if (FFd < 0 || BytesAvailable() >= FReadLimit)
        return false;
    const int events = PollFor(FFd, POLLIN, AMs);
    if (events == 0)
        return false;
    bool got = false;
    Fill(got);
    return got;
}
