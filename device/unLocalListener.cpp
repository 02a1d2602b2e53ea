#include "device/unLocalListener.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Connections taken per wake-up, so that a flood cannot hold the event loop.
constexpr int ACCEPTS_PER_WAKE = 64;

QString ErrorText(int AErrno)
{
    return QString::fromLocal8Bit(std::strerror(AErrno));
}

} // namespace

// Pause and Retry run while no descriptor is free. UndefinedBehaviorSanitizer's check of a call
// on a polymorphic object opens a pipe to look at the object's memory, cannot then, and reports a
// false "invalid vptr" that ends the process: the check is left out of these two.
#define VOCORA_NO_VPTR_CHECK __attribute__((no_sanitize("vptr")))

TLocalListener::TLocalListener(QObject *AParent) : QObject(AParent)
{
    FRetry.setSingleShot(true);
    FRetry.setInterval(RETRY_MS);
    connect(&FRetry, &QTimer::timeout, this, &TLocalListener::Retry);
}

TLocalListener::~TLocalListener()
{
    Close();
}

bool TLocalListener::Listen(const QString &APath, QString &AError)
{
    Close();
    const QByteArray name = QFile::encodeName(APath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path) {
        AError = QStringLiteral("the path is too long for a socket (at most %1 bytes)").arg(sizeof address.sun_path - 1);
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        AError = ErrorText(errno);
        return false;
    }
    // Owner-only from the moment it exists: Linux gives the socket file the socket's own mode
    // (less the umask) when it is bound; the chmod after it covers systems that do not.
    ::fchmod(fd, S_IRWXU);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        AError = errno == EADDRINUSE ? QStringLiteral("something is in the way at %1").arg(APath) : ErrorText(errno);
        ::close(fd);
        return false;
    }
    struct stat st {};
    if (::chmod(name.constData(), S_IRWXU) != 0 || ::lstat(name.constData(), &st) != 0 || ::listen(fd, BACKLOG) != 0) {
        AError = ErrorText(errno);
        ::unlink(name.constData());
        ::close(fd);
        return false;
    }
    FFd = fd;
    FPath = APath;
    FDevice = st.st_dev;
    FInode = st.st_ino;
    FPaused = false;
    FNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TLocalListener::Accept);
    return true;
}

void TLocalListener::Close()
{
    FRetry.stop();
    FPaused = false;
    if (FNotifier) {
        // It may be delivering the very wake-up that led here.
        FNotifier->setEnabled(false);
        FNotifier->deleteLater();
        FNotifier = nullptr;
    }
    if (FFd < 0)
        return;
    const QByteArray name = QFile::encodeName(FPath);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == FDevice && st.st_ino == FInode)
        ::unlink(name.constData());
    ::close(FFd);
    FFd = -1;
}

void TLocalListener::Accept()
{
    // A callback may close or delete this listener.
    QPointer<TLocalListener> self(this);
    for (int i = 0; i < ACCEPTS_PER_WAKE && self && FFd >= 0 && !FRetry.isActive(); ++i) {
        const int client = ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            if (FPaused) {
                FPaused = false;
                if (OnResumed)
                    OnResumed();
            }
            if (OnAccepted)
                OnAccepted(client);
            else
                ::close(client);
            continue;
        }
        const int error = errno;
        switch (error) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            // Nobody waits (whoever waited through a shortage gave up).
            if (FPaused) {
                FPaused = false;
                if (OnResumed)
                    OnResumed();
            }
            return;
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case EPERM:
            continue;  // that one connection, not the socket
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            Pause(error);
            return;
        default: {
            const QString reason = ErrorText(error);
            Close();
            if (OnFailed)
                OnFailed(reason);
            return;
        }
        }
    }
}

VOCORA_NO_VPTR_CHECK void TLocalListener::Retry()
{
    if (FNotifier)
        FNotifier->setEnabled(true);
    Accept();
}

VOCORA_NO_VPTR_CHECK void TLocalListener::Pause(int AErrno)
{
    // The waiting connection keeps the socket readable: without the pause the notifier would
    // wake the loop at once, again and again.
    if (FNotifier)
        FNotifier->setEnabled(false);
    FRetry.start();
    if (!FPaused) {
        FPaused = true;
        if (OnPaused)
            OnPaused(AErrno);
    }
}

bool TLocalListener::PeerUid(int ADescriptor, uid_t &AUid)
{
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (ADescriptor < 0 || ::getsockopt(ADescriptor, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0
        || length != sizeof cred)
        return false;
    AUid = cred.uid;
    return true;
}
