#include "devicelib/unUartPort.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

speed_t SpeedFor(uint32_t ABaud)
{
    switch (ABaud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;  // no such setting: the terminal keeps its rate
    }
}

} // namespace

TUartPort::TUartPort(QObject *AParent) : QObject(AParent) {}

TUartPort::~TUartPort()
{
    if (!FLink.isEmpty()) {
        // Only our own link to our own terminal goes.
        const QByteArray link = QFile::encodeName(FLink);
        char target[256];
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n > 0 && QString::fromLocal8Bit(target, int(n)) == FName)
            ::unlink(link.constData());
    }
    if (FSlave >= 0)
        ::close(FSlave);
    if (FMaster >= 0)
        ::close(FMaster);
}

bool TUartPort::Open(const QString &ALinkPath, QString &AError)
{
    FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0) {
        AError = QStringLiteral("no pseudo-terminal for the UART: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    char name[128];
    if (::ptsname_r(FMaster, name, sizeof name) != 0) {
        AError = QStringLiteral("the UART's pseudo-terminal has no name");
        return false;
    }
    FName = QString::fromLocal8Bit(name);
    // The terminal belongs to its user; grantpt leaves it writable by the tty group.
    ::chmod(name, S_IRUSR | S_IWUSR);
    FSlave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Raw bytes both ways: no echo, no line editing, no CR/LF translation.
    struct termios tio {};
    if (FSlave >= 0 && ::tcgetattr(FSlave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(FSlave, TCSANOW, &tio);
    }
    // What a terminal program types is read and dropped, so it never fills up.
    FReadable = new QSocketNotifier(FMaster, QSocketNotifier::Read, this);
    connect(FReadable, &QSocketNotifier::activated, this, &TUartPort::Drain);
    if (!ALinkPath.isEmpty()) {
        const QByteArray link = QFile::encodeName(ALinkPath);
        struct stat st {};
        // A link of our own is one left by a board that crashed, and is replaced. Anything else
        // there is not ours to remove (it may be another user's, in a shared folder) and is
        // left alone, with the reason told: a terminal program opened on that path would not
        // reach this board.
        if (::lstat(link.constData(), &st) == 0) {
            if (S_ISLNK(st.st_mode) && st.st_uid == ::geteuid())
                ::unlink(link.constData());
            else if (S_ISLNK(st.st_mode))
                FLinkProblem = QStringLiteral("a link of another user (uid %1) is at %2; it is not this board's, and is left "
                                              "alone: remove it if it is stray")
                                   .arg(st.st_uid)
                                   .arg(ALinkPath);
            else
                FLinkProblem = QStringLiteral("something that is not a link is at %1, and is left alone: remove it if it is stray")
                                   .arg(ALinkPath);
        }
        if (FLinkProblem.isEmpty()) {
            if (::symlink(name, link.constData()) == 0)
                FLink = ALinkPath;
            else
                FLinkProblem = QStringLiteral("cannot make %1: %2").arg(ALinkPath, QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    return true;
}

void TUartPort::SetRate(uint32_t ABaud)
{
    const speed_t speed = SpeedFor(ABaud);
    struct termios tio {};
    if (FSlave < 0 || speed == B0 || ::tcgetattr(FSlave, &tio) != 0)
        return;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    ::tcsetattr(FSlave, TCSANOW, &tio);
}

size_t TUartPort::Write(const QByteArray &ABytes)
{
    if (FMaster < 0)
        return 0;
    const ssize_t n = ::write(FMaster, ABytes.constData(), size_t(ABytes.size()));
    return n > 0 ? size_t(n) : 0;
}

void TUartPort::Drain()
{
    char buffer[256];
    while (::read(FMaster, buffer, sizeof buffer) > 0) {
    }
}
