/*
 * Claims a socket path for one virtual board by taking a lock file beside it, then clearing any
 * socket left behind. The lock file's place is checked first, so a link, another user's file or a
 * non-file there is refused rather than followed or overwritten. Once the lock is held, an empty
 * path succeeds at once. An existing socket of the same user is probed by connecting, and removed
 * only when nothing answers. Each failure leaves ALock empty and gives the reason in AError.
 */
#include "devicelib/unBoardClaim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

bool ClaimBoardPath(const QString &APath, std::unique_ptr<QLockFile> &ALock, QString &AError)
{
    const QString lockPath = APath + QStringLiteral(".lock");
    const QByteArray lockName = QFile::encodeName(lockPath);
    const QByteArray name = QFile::encodeName(APath);
    const uid_t me = ::getuid();
    struct stat st {};
    if (!QFileInfo(APath).dir().exists()) {
        AError = QStringLiteral("the folder of %1 does not exist").arg(APath);
        return false;
    }
    // lstat rather than stat, so a symbolic link is seen as itself and never followed into some
    // other file.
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
    ALock = std::make_unique<QLockFile>(lockPath);
    // A stale time of 0 turns off age-based takeover, so a running board's lock is never taken
    // from it however old it is.
    ALock->setStaleLockTime(0);
    // tryLock(0) does not wait. LockFailedError means a lock file is there; getLockInfo then tells
    // a board's lock, whose pid it can read, from some other file.
    if (!ALock->tryLock(0)) {
        qint64 pid = 0;
        QString host, application;
        if (ALock->error() != QLockFile::LockFailedError)
            AError = QStringLiteral("cannot create the lock file %1 (%2)")
                         .arg(lockPath, ALock->error() == QLockFile::PermissionError ? QStringLiteral("permission denied")
                                                                                     : QStringLiteral("unknown error"));
        else if (ALock->getLockInfo(&pid, &host, &application))
            AError = QStringLiteral("another board is already plugged in on %1 (process %2)").arg(APath).arg(pid);
        else
            AError = QStringLiteral("a stray file is at %1, not a board's lock; remove it if no board is running").arg(lockPath);
        ALock.reset();
        return false;
    }
    // Nothing at the path means nothing to clear, and the held lock is the claim.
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
        // A connect that succeeds means some process still listens there, so the socket is kept; a
        // failed socket() or a path too long for sun_path counts as not live.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (probe >= 0 && size_t(name.size()) < sizeof address.sun_path) {
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            live = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        }
        if (probe >= 0)
            ::close(probe);
        // Nobody answered, so the socket is ours and dead, and it is removed for the new board to
        // bind.
        if (!live) {
            QFile::remove(APath);
            return true;
        }
        AError = QStringLiteral("another program is listening on %1 (not a board: it holds no lock)").arg(APath);
    }
    // Each refusal after the lock was taken gives the lock up again.
    ALock.reset();
    return false;
}
