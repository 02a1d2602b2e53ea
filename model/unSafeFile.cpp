#include "model/unSafeFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

namespace {

ssize_t DefaultWrite(int AFd, const void *AData, size_t ASize)
{
    return ::write(AFd, AData, ASize);
}

ssize_t DefaultPWrite(int AFd, const void *AData, size_t ASize, off_t AOffset)
{
    return ::pwrite(AFd, AData, ASize, AOffset);
}

int DefaultAllocate(int AFd, off_t AOffset, off_t ALength)
{
    return ::posix_fallocate(AFd, AOffset, ALength);
}

int DefaultRename(const char *AFrom, const char *ATo)
{
    return ::rename(AFrom, ATo);
}

int DefaultFsync(int AFd)
{
    return ::fsync(AFd);
}

constexpr THooks cDefaultHooks{DefaultWrite, DefaultPWrite, DefaultAllocate, DefaultRename, DefaultFsync};
THooks gHooks = cDefaultHooks;

QString Shown(const QByteArray &APath)
{
    return QFile::decodeName(APath);
}

QByteArray FolderOf(const QByteArray &APath)
{
    const qsizetype slash = APath.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return APath.left(slash);
}

QString Strerror(int AErrno)
{
    return QString::fromLocal8Bit(std::strerror(AErrno));
}

TResult Failed(TFailure AFailure, int AErrno, const QString &AMessage)
{
    return TResult{AFailure, AErrno, AMessage};
}

// The cause of a failed call in words. AFolder is named where the folder is the cause.
TResult Classify(int AErrno, const QByteArray &AFolder)
{
    switch (AErrno) {
    case ENOSPC:
        return Failed(TFailure::DiskFull, AErrno, QStringLiteral("the disk is full"));
    case EDQUOT:
        return Failed(TFailure::QuotaExceeded, AErrno, QStringLiteral("the disk quota is exceeded"));
    case EIO:
        return Failed(TFailure::DeviceFailure, AErrno,
                      QStringLiteral("the disk failed (%1)").arg(Strerror(AErrno)));
    case EACCES:
    case EPERM:
        return Failed(TFailure::NoPermission, AErrno,
                      QStringLiteral("no permission to write in %1").arg(Shown(AFolder)));
    case EROFS:
        return Failed(TFailure::NoPermission, AErrno,
                      QStringLiteral("%1 is on a read-only disk").arg(Shown(AFolder)));
    case ENOENT:
    case ENOTDIR:
        return Failed(TFailure::FolderMissing, AErrno,
                      QStringLiteral("the folder %1 does not exist").arg(Shown(AFolder)));
    case ENAMETOOLONG:
        return Failed(TFailure::NameTooLong, AErrno, QStringLiteral("the file name is too long"));
    case EFBIG:
        return Failed(TFailure::Other, AErrno, QStringLiteral("the file is too large for this disk"));
    default:
        return Failed(TFailure::Other, AErrno, Strerror(AErrno));
    }
}

QString KindOf(mode_t AMode)
{
    if (S_ISDIR(AMode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(AMode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(AMode))
        return QStringLiteral("a character device");
    if (S_ISBLK(AMode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(AMode))
        return QStringLiteral("a socket");
    return QStringLiteral("something other than a file");
}

TResult NotRegular(mode_t AMode)
{
    return Failed(TFailure::NotRegularFile, 0,
                  QStringLiteral("it is %1, not a regular file; it was left as it is").arg(KindOf(AMode)));
}

// Where a write to a path really goes.
struct TTarget {
    QByteArray Path; // after the links that may be followed
    bool Exists = false;
    struct stat Stat {};
};

// The kernel's protected_symlinks rule: in a sticky folder that everyone may write, a link is
// followed only when it belongs to the user or to the folder's owner. Anyone can plant a link
// there under a name the user is about to write.
bool MayFollow(const struct stat &ALink, const QByteArray &AFolder)
{
    struct stat folder {};
    if (::stat(AFolder.constData(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || ALink.st_uid == ::geteuid() || ALink.st_uid == folder.st_uid;
}

TResult RefusedLink(const QByteArray &APath)
{
    return Failed(TFailure::RefusedLink, EPERM,
                  QStringLiteral("%1 is a link of another user in a shared folder; it is not followed").arg(Shown(APath)));
}

// The folders on the way to a file are judged like the file: a link planted among them would
// carry the write elsewhere just as well. A folder that is missing is named by the later steps.
TResult CheckFolders(const QByteArray &AFolder)
{
    const QByteArray absolute =
        AFolder.startsWith('/') ? AFolder : QByteArray(QFile::encodeName(QDir::currentPath()) + '/' + AFolder);
    QByteArray prefix;
    for (const QByteArray &part : absolute.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        const QByteArray parent = prefix.isEmpty() ? QByteArrayLiteral("/") : prefix;
        prefix += '/' + part;
        struct stat st {};
        if (::lstat(prefix.constData(), &st) != 0)
            return TResult();
        if (S_ISLNK(st.st_mode) && !MayFollow(st, parent))
            return RefusedLink(prefix);
    }
    return TResult();
}

TResult Resolve(const QString &APath, TTarget &ATarget)
{
    QByteArray path = QFile::encodeName(APath);
    if (path.isEmpty())
        return Failed(TFailure::Other, ENOENT, QStringLiteral("no file name was given"));
    for (int hop = 0; hop < 40; ++hop) {
        if (TResult result = CheckFolders(FolderOf(path)); !result.Ok())
            return result;
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) {
            const int error = errno;
            const QByteArray folder = FolderOf(path);
            if (error != ENOENT)
                return Classify(error, folder);
            // A new file: its folder must be there.
            struct stat folderStat {};
            if (::stat(folder.constData(), &folderStat) != 0)
                return Classify(errno, folder);
            if (!S_ISDIR(folderStat.st_mode))
                return Classify(ENOTDIR, folder);
            ATarget.Path = path;
            ATarget.Exists = false;
            return TResult();
        }
        if (S_ISLNK(st.st_mode)) {
            const QByteArray folder = FolderOf(path);
            if (!MayFollow(st, folder))
                return RefusedLink(path);
            QByteArray link(qsizetype(PATH_MAX), '\0');
            const ssize_t size = ::readlink(path.constData(), link.data(), size_t(link.size()));
            if (size < 0)
                return Classify(errno, folder);
            link.truncate(size);
            path = link.startsWith('/') ? link : QByteArray(folder + '/' + link);
            continue;
        }
        if (!S_ISREG(st.st_mode))
            return NotRegular(st.st_mode);
        ATarget.Path = path;
        ATarget.Exists = true;
        ATarget.Stat = st;
        return TResult();
    }
    return Failed(TFailure::Other, ELOOP, QStringLiteral("too many links lead to the file"));
}

bool WriteFully(int AFd, const QByteArray &AData)
{
    const char *data = AData.constData();
    size_t left = size_t(AData.size());
    while (left > 0) {
        const ssize_t written = gHooks.Write(AFd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        data += written;
        left -= size_t(written);
    }
    return true;
}

// Whether the user may write the file itself: then a folder that refuses the replacement
// leaves the direct write as a way out.
bool FileWritable(const TTarget &ATarget)
{
    return ATarget.Exists && ::faccessat(AT_FDCWD, ATarget.Path.constData(), W_OK, AT_EACCESS) == 0;
}

// A file the user may not write (read-only, as a user protects a project) is not replaced
// behind its back, though its folder would allow the rename.
TResult RefuseUnwritable(const TTarget &ATarget)
{
    if (!ATarget.Exists || ::faccessat(AT_FDCWD, ATarget.Path.constData(), W_OK, AT_EACCESS) == 0)
        return TResult();
    const int error = errno;
    if (error == EACCES || error == EPERM)
        return Failed(TFailure::NoPermission, error,
                      QStringLiteral("%1 is read-only").arg(Shown(ATarget.Path)));
    return Classify(error, FolderOf(ATarget.Path));
}

// A refusal by the folder (the temporary file cannot be made, or cannot take the file's place)
// where nothing ran out: the direct write may still succeed.
TResult FolderRefusal(int AErrno, const TTarget &ATarget, const QString &AWhat)
{
    switch (AErrno) {
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case ENOENT:
    case ENOTDIR:
    case EROFS:
        break;
    default:
        if (FileWritable(ATarget))
            return Failed(TFailure::FolderRefuses, AErrno, AWhat.arg(Strerror(AErrno)));
    }
    TResult result = Classify(AErrno, FolderOf(ATarget.Path));
    if (AErrno == ENAMETOOLONG)
        result.Message = QStringLiteral("the file name is too long for a safe save there");
    return result;
}

// The new content beside the target, whole and on the disk; ATemp names it. Nothing is left
// behind on failure.
TResult WriteTemporary(const TTarget &ATarget, const QByteArray &AData, QByteArray &ATemp)
{
    static const char cLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int fd = -1;
    // A new file is made as any program makes one (0666 less the umask); a replacement starts
    // private and takes the old file's bits once written.
    const mode_t mode = ATarget.Exists ? 0600 : 0666;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        ATemp = ATarget.Path + '.';
        for (int i = 0; i < 6; ++i)
            ATemp += cLetters[QRandomGenerator::global()->bounded(int(sizeof(cLetters) - 1))];
        fd = ::open(ATemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return FolderRefusal(errno, ATarget, QStringLiteral("no temporary copy can be made beside the file (%1)"));
    const auto fail = [&](int AErrno) {
        ::close(fd);
        ::unlink(ATemp.constData());
        return Classify(AErrno, FolderOf(ATarget.Path));
    };
    if (!WriteFully(fd, AData))
        return fail(errno);
    if (ATarget.Exists) {
        if (::fchmod(fd, ATarget.Stat.st_mode & 0777) != 0)
            return fail(errno);
        // The file stays its owner's when another user (root) saves it; where that is not
        // allowed, the saver owns the new file, as with any replacement.
        if (ATarget.Stat.st_uid != ::geteuid() || ATarget.Stat.st_gid != ::getegid())
            (void)::fchown(fd, ATarget.Stat.st_uid, ATarget.Stat.st_gid);
    }
    if (gHooks.Fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(ATemp.constData());
        return Classify(error, FolderOf(ATarget.Path));
    }
    return TResult();
}

// Puts the written temporary file in the target's place, provided that what stands there now
// (a file may have come or gone meanwhile) is still a regular file or nothing.
TResult PutInPlace(const TTarget &ATarget, const QByteArray &ATemp)
{
    struct stat now {};
    if (::lstat(ATarget.Path.constData(), &now) == 0) {
        if (!S_ISREG(now.st_mode)) {
            ::unlink(ATemp.constData());
            return S_ISLNK(now.st_mode)
                       ? Failed(TFailure::RefusedLink, EPERM,
                                QStringLiteral("a link took the file's place while it was written"))
                       : NotRegular(now.st_mode);
        }
    }
    if (gHooks.Rename(ATemp.constData(), ATarget.Path.constData()) != 0) {
        const int error = errno;
        ::unlink(ATemp.constData());
        return FolderRefusal(error, ATarget, QStringLiteral("the folder refuses to let the file be replaced (%1)"));
    }
    return TResult();
}

// The rename itself reaches the disk; a folder that cannot be synced is no reason to fail.
void SyncFolder(const QByteArray &APath)
{
    const int fd = ::open(FolderOf(APath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

} // namespace

THooks &Hooks()
{
    return gHooks;
}

const THooks &DefaultHooks()
{
    return cDefaultHooks;
}

TResult Write(const QString &APath, const QByteArray &AData)
{
    TTarget target;
    if (TResult result = Resolve(APath, target); !result.Ok())
        return result;
    if (TResult result = RefuseUnwritable(target); !result.Ok())
        return result;
    QByteArray temp;
    if (TResult result = WriteTemporary(target, AData, temp); !result.Ok())
        return result;
    if (TResult result = PutInPlace(target, temp); !result.Ok())
        return result;
    SyncFolder(target.Path);
    return TResult();
}

TResult WriteDirectly(const QString &APath, const QByteArray &AData)
{
    TTarget target;
    if (TResult result = Resolve(APath, target); !result.Ok())
        return result;
    const QByteArray folder = FolderOf(target.Path);
    const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (target.Exists ? 0 : O_CREAT | O_EXCL);
    const int fd = ::open(target.Path.constData(), flags, 0666);
    if (fd < 0)
        return Classify(errno, folder);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return NotRegular(st.st_mode);
    }
    const auto fail = [&](int AErrno) {
        ::close(fd);
        if (!target.Exists)
            ::unlink(target.Path.constData());
        return Classify(AErrno, folder);
    };
    const off_t oldSize = st.st_size;
    const off_t newSize = off_t(AData.size());
    // Room for the whole new content first: a disk that cannot hold it refuses here, before a
    // byte of the old file is overwritten. A file system without reservations is written as is.
    if (newSize > 0) {
        const int error = gHooks.Allocate(fd, 0, newSize);
        if (error != 0 && error != EOPNOTSUPP && error != ENOSYS && error != EINVAL) {
            struct stat after {};
            if (::fstat(fd, &after) == 0 && after.st_size != oldSize)
                (void)::ftruncate(fd, oldSize);
            return fail(error);
        }
    }
    const char *data = AData.constData();
    off_t done = 0;
    while (done < newSize) {
        const ssize_t written = gHooks.PWrite(fd, data + done, size_t(newSize - done), done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (written == 0)
            return fail(ENOSPC);
        done += written;
    }
    // Cut only now, when the new content is in place.
    if (::ftruncate(fd, newSize) != 0)
        return fail(errno);
    if (gHooks.Fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0)
        return Classify(errno, folder);
    return TResult();
}

TResult WriteAll(const std::vector<std::pair<QString, QByteArray>> &AFiles, QString *AFailedPath)
{
    struct TItem {
        TTarget Target;
        QByteArray Temp;
        QByteArray Backup; // a second name for the replaced file, to put it back
        bool Placed = false;
    };
    std::vector<TItem> items(AFiles.size());
    const auto failAt = [&](size_t AIndex, TResult AResult) {
        if (AFailedPath)
            *AFailedPath = AFiles[AIndex].first;
        for (TItem &item : items) {
            if (item.Placed) {
                if (!item.Backup.isEmpty())
                    (void)::rename(item.Backup.constData(), item.Target.Path.constData());
                else if (!item.Target.Exists)
                    ::unlink(item.Target.Path.constData());
            } else {
                if (!item.Temp.isEmpty())
                    ::unlink(item.Temp.constData());
                if (!item.Backup.isEmpty())
                    ::unlink(item.Backup.constData());
            }
        }
        return AResult;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        if (TResult result = Resolve(AFiles[i].first, items[i].Target); !result.Ok())
            return failAt(i, result);
        if (TResult result = RefuseUnwritable(items[i].Target); !result.Ok())
            return failAt(i, result);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        QByteArray temp;
        TResult result = WriteTemporary(items[i].Target, AFiles[i].second, temp);
        if (!result.Ok())
            return failAt(i, result);
        items[i].Temp = temp;
    }
    // A hard link keeps each replaced file reachable until all are in place; where the file
    // system has no hard links, that file cannot be put back.
    for (TItem &item : items) {
        if (!item.Target.Exists)
            continue;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray backup = item.Target.Path + ".old" + QByteArray::number(QRandomGenerator::global()->generate() % 1000000);
            if (::link(item.Target.Path.constData(), backup.constData()) == 0) {
                item.Backup = backup;
                break;
            }
            if (errno != EEXIST)
                break;
        }
    }
    for (size_t i = 0; i < items.size(); ++i) {
        TResult result = PutInPlace(items[i].Target, items[i].Temp);
        items[i].Temp.clear(); // gone either way: renamed, or removed by PutInPlace
        if (!result.Ok())
            return failAt(i, result);
        items[i].Placed = true;
    }
    for (TItem &item : items) {
        if (!item.Backup.isEmpty())
            ::unlink(item.Backup.constData());
        SyncFolder(item.Target.Path);
    }
    return TResult();
}

namespace {

QString TooLarge(qint64 ALimit)
{
    const QString limitText = ALimit % (qint64(1) << 30) == 0 ? QStringLiteral("%1 GiB").arg(ALimit >> 30)
                              : ALimit % (qint64(1) << 20) == 0 ? QStringLiteral("%1 MiB").arg(ALimit >> 20)
                                                                : QStringLiteral("%1 bytes").arg(ALimit);
    return QStringLiteral("it is larger than %1, far more than any project").arg(limitText);
}

} // namespace

int OpenRegularFile(const QString &APath, qint64 &ASize, QString *AError, qint64 ALimit)
{
    const auto fail = [&](const QString &AMessage, int AFd = -1) {
        if (AFd >= 0)
            ::close(AFd);
        if (AError)
            *AError = AMessage;
        return -1;
    };
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
    const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail(Strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(Strerror(errno), fd);
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("it is %1, not a regular file").arg(KindOf(st.st_mode)), fd);
    if (st.st_size > ALimit)
        return fail(TooLarge(ALimit), fd);
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ASize = qint64(st.st_size);
    return fd;
}

bool ReadRegularFile(const QString &APath, QByteArray &AData, QString *AError, qint64 ALimit)
{
    const auto fail = [&](const QString &AMessage) {
        if (AError)
            *AError = AMessage;
        return false;
    };
    const QString tooLarge = TooLarge(ALimit);
    qint64 size = 0;
    const int fd = OpenRegularFile(APath, size, AError, ALimit);
    if (fd < 0)
        return false;
    struct Closer {
        int Fd;
        ~Closer() { ::close(Fd); }
    } closer{fd};
    QByteArray data;
    data.resize(qsizetype(size));
    qint64 done = 0;
    // A file that grows while it is read is read on, but never beyond the limit.
    for (;;) {
        if (done == data.size()) {
            if (done > ALimit)
                return fail(tooLarge);
            data.resize(qsizetype(std::min<qint64>(ALimit + 1, done + 65536)));
        }
        const ssize_t got = ::read(fd, data.data() + done, size_t(data.size() - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(Strerror(errno));
        }
        if (got == 0)
            break;
        done += got;
    }
    if (done > ALimit)
        return fail(tooLarge);
    data.truncate(qsizetype(done));
    AData = std::move(data);
    return true;
}

} // namespace SafeFile
