/*
 * Writes the board's log lines to standard error, or to a file opened after checks on links,
 * ownership and blocking; every line is flushed at once. Noise lines are counted in a window that
 * the first of them starts. Up to NOISY_LINES_PER_SECOND are written and the rest are counted per
 * kind. When the single-shot timer ends the window, EndNoiseWindow writes one summary line.
 */
#include "devicelib/unBoardLog.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TBoardLog::TBoardLog()
{
    FNoiseWindow.setSingleShot(true);
    FNoiseWindow.setInterval(1000);
    // The timer itself is the context object, so the connection ends with it.
    QObject::connect(&FNoiseWindow, &QTimer::timeout, &FNoiseWindow, [this] { EndNoiseWindow(); });
}

TBoardLog::~TBoardLog() = default;

void TBoardLog::SetNoiseWindow(int AMs)
{
    FNoiseWindow.setInterval(AMs);
}

void TBoardLog::OpenStandardError()
{
    FStream = std::make_unique<QTextStream>(stderr);
}

bool TBoardLog::Open(const QString &APath, QString &AError)
{
    // A log path in a shared folder may have been prepared by someone else: a link planted
    // there would make the board append to the link's target, a file of another user would
    // take what the board logs. The log is a file of the board's user, or a device (a terminal,
    // /dev/null). Non-blocking, so that a FIFO nobody reads cannot hang the start.
    const QString &path = APath;
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail with ELOOP on a final symbolic link. The lstat below tells
    // that case apart from other ELOOP causes.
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
    FFile = std::make_unique<QFile>();
    // With AutoCloseHandle the QFile owns fd once it opens; if the open fails, fd is closed here.
    if (!FFile->open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        AError = QStringLiteral("cannot write the log %1: %2").arg(path, FFile->errorString());
        return false;
    }
    FStream = std::make_unique<QTextStream>(FFile.get());
    return true;
}

void TBoardLog::Line(const QString &ALine)
{
    if (!FStream)
        return;
    *FStream << ALine << '\n';
    FStream->flush();
}

void TBoardLog::Noise(const QString &AKind, const QString &ALine)
{
    // A new window starts at the first noise after the previous one ended, and its counter
    // restarts. For example, nine lines of one kind within a window write five and later log "4
    // more" of that kind.
    if (!FNoiseWindow.isActive()) {
        FNoiseLines = 0;
        FNoiseWindow.start();
    }
    if (FNoiseLines < NOISY_LINES_PER_SECOND) {
        ++FNoiseLines;
        Line(ALine);
    } else {
        ++FNoiseUnlogged[AKind];
    }
}

void TBoardLog::EndNoiseWindow()
{
    FNoiseWindow.stop();
    if (FNoiseUnlogged.empty())
        return;
    QStringList counts;
    for (const auto &[kind, count] : FNoiseUnlogged)
        counts << QStringLiteral("%1 more %2").arg(count).arg(kind);
    FNoiseUnlogged.clear();
    const int window = FNoiseWindow.interval();
    // The span is called a second only for the default 1000 ms.
    const QString span = window == 1000 ? QStringLiteral("second") : QStringLiteral("%1 ms").arg(window);
    Line(QStringLiteral("# not logged in the last %1: %2").arg(span, counts.join(QStringLiteral(", "))));
}

void TBoardLog::Flush()
{
    if (FStream)
        FStream->flush();
}
