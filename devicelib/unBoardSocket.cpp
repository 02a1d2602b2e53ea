/*
 * Works out the board's socket path from an explicit name or path, the VOCORA_BOARD_SOCKET
 * variable or a per-user default, placed in a private folder, and reads the user id behind a
 * connected local socket.
 */
#include "devicelib/unBoardSocket.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

namespace boardsocket {

QString PrivateFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        // The fallback folder gets owner-only permissions on every call, including when it already
        // existed.
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vocora-run");
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return folder;
}

QString Resolve(const QString &ANameOrPath)
{
    // A relative path such as "./board" therefore resolves against the working directory.
    if (ANameOrPath.contains(QLatin1Char('/')))
        return ANameOrPath;
    return QDir(PrivateFolder()).filePath(ANameOrPath);
}

QString Path()
{
    const QString fromEnv = qEnvironmentVariable("VOCORA_BOARD_SOCKET");
    // The user id keeps users apart even where they share a folder.
    return Resolve(fromEnv.isEmpty() ? QStringLiteral("vocora-board-%1").arg(::getuid()) : fromEnv);
}

bool PeerUid(qintptr ADescriptor, uid_t &AUid)
{
    struct ucred cred {};
    socklen_t length = sizeof cred;
    // A negative descriptor is refused before any system call. A returned length other than sizeof
    // cred also counts as unknown.
    if (ADescriptor < 0 || ::getsockopt(int(ADescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0
        || length != sizeof cred)
        return false;
    AUid = cred.uid;
    return true;
}

} // namespace boardsocket
