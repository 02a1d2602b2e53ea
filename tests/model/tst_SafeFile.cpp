// The one writer of every output and the bounded project reader: what stands under the output's
// name (a file, nothing, a folder, a FIFO, a device, a socket, links of the user and of another
// user), a disk that fills up at each step of a write, and inputs that are not files or are too
// large.
#include "model/unMappedFile.h"
#include "model/unSafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using SafeFile::TFailure;
using SafeFile::TResult;

namespace {

constexpr uid_t cOtherUser = 65534;

QByteArray ReadAll(const QString &AFile)
{
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void Put(const QString &AFile, const QByteArray &AText)
{
    QFile file(AFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(AText), AText.size());
}

struct stat LStat(const QString &APath)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(APath).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

// Every name in AFolder: a failed write must leave no temporary file behind.
QStringList Names(const QString &AFolder)
{
    return QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Restores the real file system calls when a test that replaced them ends.
struct THooksGuard {
    ~THooksGuard() { SafeFile::Hooks() = SafeFile::DefaultHooks(); }
};

int gCalls = 0;     // calls of a replaced hook so far
int gFailAt = 0;    // the call that fails
int gErrno = 0;     // and how

ssize_t FailingWrite(int AFd, const void *AData, size_t ASize)
{
    if (++gCalls >= gFailAt) {
        // A disk that fills up part-way: some bytes went, then none.
        if (ASize > 4 && gCalls == gFailAt)
            return ::write(AFd, AData, 4);
        errno = gErrno;
        return -1;
    }
    return ::write(AFd, AData, ASize);
}

int FailingFsync(int AFd)
{
    if (++gCalls >= gFailAt) {
        errno = gErrno;
        return -1;
    }
    return ::fsync(AFd);
}

int FailingRename(const char *AFrom, const char *ATo)
{
    if (++gCalls >= gFailAt) {
        errno = gErrno;
        return -1;
    }
    return ::rename(AFrom, ATo);
}

// A reservation that grows the file before it fails, as a file system may.
int FailingAllocate(int AFd, off_t, off_t ALength)
{
    (void)::ftruncate(AFd, ALength);
    return gErrno;
}

} // namespace

// What stands under the output's name decides: a file or nothing is written, what is not a
// regular file is refused and left as it was, and a link is followed only where the user may
// trust it. Both the safe replacement and the direct write apply the same rules.
TEST(SafeFile, OutputTargets)
{
    struct Case {
        const char *name;
        // Makes what stands at APath; a non-empty return is why the case cannot run here.
        std::function<QString(const QString &APath, const QString &AVictim)> make;
        TFailure failure;
    };
    const Case cases[] = {
        {"regular file", [](const QString &APath, const QString &) { Put(APath, "old"); return QString(); },
         TFailure::None},
        {"missing file", [](const QString &, const QString &) { return QString(); }, TFailure::None},
        {"folder", [](const QString &APath, const QString &) { QDir().mkpath(APath); return QString(); },
         TFailure::NotRegularFile},
        {"FIFO",
         [](const QString &APath, const QString &) {
             return ::mkfifo(QFile::encodeName(APath).constData(), 0600) == 0 ? QString() : QStringLiteral("mkfifo");
         },
         TFailure::NotRegularFile},
        {"character device",
         [](const QString &APath, const QString &) {
             // Our own node of the null device: a fault here cannot touch the system's.
             return ::mknod(QFile::encodeName(APath).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0
                        ? QString()
                        : QStringLiteral("mknod needs the superuser");
         },
         TFailure::NotRegularFile},
        {"socket",
         [](const QString &APath, const QString &) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const QByteArray path = QFile::encodeName(APath);
             if (size_t(path.size()) >= sizeof(address.sun_path))
                 return QStringLiteral("the temporary path is too long for a socket");
             std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
             const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
             ::close(fd);
             return bound ? QString() : QStringLiteral("bind");
         },
         TFailure::NotRegularFile},
        {"own link to a file",
         [](const QString &APath, const QString &AVictim) {
             Put(AVictim, "old");
             return QFile::link(AVictim, APath) ? QString() : QStringLiteral("symlink");
         },
         TFailure::None},
        {"own link to a character device",
         [](const QString &APath, const QString &) {
             return QFile::link(QStringLiteral("/dev/null"), APath) ? QString() : QStringLiteral("symlink");
         },
         TFailure::NotRegularFile},
        {"another user's link in a sticky shared folder",
         [](const QString &APath, const QString &AVictim) {
             Put(AVictim, "old");
             const QByteArray folder = QFile::encodeName(QFileInfo(APath).absolutePath());
             if (!QFile::link(AVictim, APath) || ::chmod(folder.constData(), 01777) != 0
                 || ::lchown(QFile::encodeName(APath).constData(), cOtherUser, cOtherUser) != 0)
                 return QStringLiteral("giving a link to another user needs the superuser");
             return QString();
         },
         TFailure::RefusedLink},
        {"another user's link in a folder only the user writes",
         [](const QString &APath, const QString &AVictim) {
             Put(AVictim, "old");
             if (!QFile::link(AVictim, APath)
                 || ::lchown(QFile::encodeName(APath).constData(), cOtherUser, cOtherUser) != 0)
                 return QStringLiteral("giving a link to another user needs the superuser");
             return QString();
         },
         TFailure::None},
    };
    using TWriter = TResult (*)(const QString &, const QByteArray &);
    const std::pair<const char *, TWriter> writers[] = {{"Write", SafeFile::Write},
                                                        {"WriteDirectly", SafeFile::WriteDirectly}};
    for (const Case &c : cases) {
        for (const auto &[writerName, writer] : writers) {
            SCOPED_TRACE(std::string(c.name) + " / " + writerName);
            QTemporaryDir dir;
            // The output's folder (sticky in one case) and the victim's, apart.
            const QString outFolder = dir.filePath(QStringLiteral("out"));
            const QString victimFolder = dir.filePath(QStringLiteral("victim"));
            ASSERT_TRUE(QDir().mkpath(outFolder) && QDir().mkpath(victimFolder));
            const QString path = QDir(outFolder).filePath(QStringLiteral("lights.c"));
            const QString victim = QDir(victimFolder).filePath(QStringLiteral("notes.txt"));
            if (const QString skip = c.make(path, victim); !skip.isEmpty()) {
                std::printf("[  SKIPPED ] %s: %s\n", c.name, qPrintable(skip));
                continue;
            }
            const struct stat before = LStat(path);
            const QStringList namesBefore = Names(outFolder);

            const TResult result = writer(path, "new content");
            EXPECT_EQ(result.Failure, c.failure) << result.Message.toStdString();
            EXPECT_FALSE(result.CanWriteDirectly());
            EXPECT_EQ(Names(outFolder), c.failure == TFailure::None && !before.st_mode
                                            ? QStringList{QStringLiteral("lights.c")}
                                            : namesBefore);
            const struct stat after = LStat(path);
            if (c.failure != TFailure::None) {
                EXPECT_FALSE(result.Message.isEmpty());
                // Left as it was: the same kind of thing, the same node.
                EXPECT_EQ(after.st_mode, before.st_mode);
                EXPECT_EQ(after.st_ino, before.st_ino);
                if (QFile::exists(victim)) {
                    EXPECT_EQ(ReadAll(victim), "old");
                }
                if (c.failure == TFailure::NotRegularFile) {
                    EXPECT_TRUE(result.Message.contains(QStringLiteral("not a regular file")))
                        << result.Message.toStdString();
                }
            } else if (S_ISLNK(before.st_mode)) {
                // A link that may be followed stays a link; its target gets the content.
                EXPECT_TRUE(S_ISLNK(after.st_mode));
                EXPECT_EQ(ReadAll(victim), "new content");
            } else {
                EXPECT_EQ(ReadAll(path), "new content");
            }
        }
    }
}

// A link planted as a folder on the way is judged as one planted as the file: another user's
// link in a sticky shared folder is not followed, whichever part of the path it is.
TEST(SafeFile, AnotherUsersLinkAsTheFolderIsNotFollowed)
{
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    const QString victim = dir.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(QDir().mkpath(shared) && QDir().mkpath(victim));
    Put(QDir(victim).filePath(QStringLiteral("notes.txt")), "old");
    const QString planted = QDir(shared).filePath(QStringLiteral("out"));
    ASSERT_TRUE(QFile::link(victim, planted));
    if (::chmod(QFile::encodeName(shared).constData(), 01777) != 0
        || ::lchown(QFile::encodeName(planted).constData(), cOtherUser, cOtherUser) != 0)
        GTEST_SKIP() << "giving a link to another user needs the superuser";
    const QString path = QDir(planted).filePath(QStringLiteral("notes.txt"));
    EXPECT_EQ(SafeFile::Write(path, "new").Failure, TFailure::RefusedLink);
    EXPECT_EQ(SafeFile::WriteDirectly(path, "new").Failure, TFailure::RefusedLink);
    EXPECT_EQ(SafeFile::WriteAll({{path, "new"}}).Failure, TFailure::RefusedLink);
    EXPECT_EQ(ReadAll(QDir(victim).filePath(QStringLiteral("notes.txt"))), "old");
    EXPECT_EQ(Names(victim), QStringList{QStringLiteral("notes.txt")});
    // The user's own link there is followed, as before.
    ASSERT_EQ(::lchown(QFile::encodeName(planted).constData(), ::geteuid(), ::getegid()), 0);
    EXPECT_TRUE(SafeFile::Write(path, "new").Ok());
    EXPECT_EQ(ReadAll(QDir(victim).filePath(QStringLiteral("notes.txt"))), "new");
}

// A replaced file keeps its permission bits; a new one gets those the umask leaves.
TEST(SafeFile, PermissionsOfReplacedAndNewFiles)
{
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old.vcp"));
    Put(old, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0640), 0);
    ASSERT_TRUE(SafeFile::Write(old, "new").Ok());
    EXPECT_EQ(LStat(old).st_mode & 07777, 0640u);

    const mode_t mask = ::umask(027);
    const QString fresh = dir.filePath(QStringLiteral("new.vcp"));
    const TResult result = SafeFile::Write(fresh, "new");
    ::umask(mask);
    ASSERT_TRUE(result.Ok());
    EXPECT_EQ(LStat(fresh).st_mode & 07777, 0640u);
}

// A file the user made read-only is not replaced behind its back, although its folder would let
// the rename through; the reason says so. The superuser writes any file, so the writes run as
// another user then.
TEST(SafeFile, ReadOnlyFileIsNotReplaced)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("demo.vcp"));
    const QString other = dir.filePath(QStringLiteral("other.bin"));
    Put(file, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    const auto attempt = [&] {
        // 0: both writers refused the file, naming it read-only.
        const TResult single = SafeFile::Write(file, "new");
        const TResult all = SafeFile::WriteAll({{other, "other"}, {file, "new"}});
        return single.Failure == TFailure::NoPermission && single.Message.contains(QLatin1String("read-only"))
                       && all.Failure == TFailure::NoPermission
                   ? 0
                   : 1;
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(attempt(), 0);
    } else {
        for (const QString &path : {dir.path(), file})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), cOtherUser, cOtherUser), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(cOtherUser) != 0 || ::setuid(cOtherUser) != 0)
                ::_exit(2);
            ::_exit(attempt());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(ReadAll(file), "old");
    EXPECT_EQ(LStat(file).st_mode & 07777, 0444u);
    EXPECT_EQ(Names(dir.path()), QStringList{QStringLiteral("demo.vcp")});
}

// A disk that fills up, a quota, a failing device, at each step of the safe replacement: the
// old file stays byte for byte, nothing is left beside it, the cause is named, and the direct
// write is offered only when the folder itself refuses.
TEST(SafeFile, FailuresKeepTheOldFileAndNameTheirCause)
{
    struct Case {
        const char *name;
        void (*inject)();
        int error;
        TFailure failure;
        const char *message;
    };
    const Case cases[] = {
        {"write: disk full", [] { SafeFile::Hooks().Write = FailingWrite; }, ENOSPC, TFailure::DiskFull,
         "the disk is full"},
        {"write: quota", [] { SafeFile::Hooks().Write = FailingWrite; }, EDQUOT, TFailure::QuotaExceeded,
         "the disk quota is exceeded"},
        {"write: device", [] { SafeFile::Hooks().Write = FailingWrite; }, EIO, TFailure::DeviceFailure,
         "the disk failed"},
        {"fsync: disk full (found late, as on a network disk)", [] { SafeFile::Hooks().Fsync = FailingFsync; }, ENOSPC,
         TFailure::DiskFull, "the disk is full"},
        {"rename: disk full", [] { SafeFile::Hooks().Rename = FailingRename; }, ENOSPC, TFailure::DiskFull,
         "the disk is full"},
        {"rename: another file system", [] { SafeFile::Hooks().Rename = FailingRename; }, EXDEV,
         TFailure::FolderRefuses, "the folder refuses"},
        {"rename: refused by the folder", [] { SafeFile::Hooks().Rename = FailingRename; }, EACCES,
         TFailure::FolderRefuses, "the folder refuses"},
    };
    const QByteArray old = "<Project>the old project, byte for byte</Project>";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("demo.vcp"));
        Put(file, old);
        THooksGuard guard;
        gCalls = 0;
        gFailAt = 1;
        gErrno = c.error;
        c.inject();
        const TResult result = SafeFile::Write(file, QByteArray(100000, 'x'));
        EXPECT_EQ(result.Failure, c.failure);
        EXPECT_EQ(result.CanWriteDirectly(), c.failure == TFailure::FolderRefuses);
        EXPECT_TRUE(result.Message.contains(QLatin1String(c.message))) << result.Message.toStdString();
        EXPECT_EQ(ReadAll(file), old);
        EXPECT_EQ(Names(dir.path()), QStringList{QStringLiteral("demo.vcp")});
    }
}

// The direct write reserves the room for the new content before it touches the old: a full disk
// leaves the old file byte for byte, even when the reservation grew the file before it failed.
// Once written, the file holds exactly the new content, longer or shorter than the old.
TEST(SafeFile, DirectWriteCutsTheOldFileOnlyWhenTheNewFits)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("demo.vcp"));
    const QByteArray old = "<Project>the old project, byte for byte</Project>";
    Put(file, old);
    {
        THooksGuard guard;
        gErrno = ENOSPC;
        SafeFile::Hooks().Allocate = FailingAllocate;
        const TResult result = SafeFile::WriteDirectly(file, QByteArray(100000, 'x'));
        EXPECT_EQ(result.Failure, TFailure::DiskFull);
        EXPECT_EQ(ReadAll(file), old);
    }
    for (const QByteArray &text : {QByteArray(5000, 'l'), QByteArray("short")}) {
        const TResult result = SafeFile::WriteDirectly(file, text);
        ASSERT_TRUE(result.Ok()) << result.Message.toStdString();
        EXPECT_EQ(ReadAll(file), text);
    }
    EXPECT_EQ(Names(dir.path()), QStringList{QStringLiteral("demo.vcp")});
}

// Several files are written all or none: a failure while writing the third, or while putting it
// in place, leaves no new file behind and puts back the file that was replaced.
TEST(SafeFile, WriteAllWritesEveryFileOrNone)
{
    struct Case {
        const char *name;
        void (*inject)();
        int failAt;
    };
    const Case cases[] = {
        {"third write", [] { SafeFile::Hooks().Write = FailingWrite; }, 3},
        {"third rename", [] { SafeFile::Hooks().Rename = FailingRename; }, 3},
        {"a folder in the third file's place", nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("templates.bin"));
        const QString b = dir.filePath(QStringLiteral("nframes.bin"));
        const QString third = dir.filePath(QStringLiteral("actions.bin"));
        Put(b, "old frames");
        if (!c.inject) {
            ASSERT_TRUE(QDir().mkpath(third));
        }
        const QStringList before = Names(dir.path());
        THooksGuard guard;
        gCalls = 0;
        gFailAt = c.failAt;
        gErrno = ENOSPC;
        if (c.inject)
            c.inject();
        QString failed;
        const TResult result = SafeFile::WriteAll({{a, "templates"}, {b, "frames"}, {third, "actions"}}, &failed);
        EXPECT_FALSE(result.Ok());
        EXPECT_EQ(failed, third);
        EXPECT_EQ(Names(dir.path()), before);
        EXPECT_EQ(ReadAll(b), "old frames");
    }
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.bin"));
    const QString b = dir.filePath(QStringLiteral("b.bin"));
    Put(b, "old");
    ASSERT_TRUE(SafeFile::WriteAll({{a, "A"}, {b, "B"}}).Ok());
    EXPECT_EQ(ReadAll(a), "A");
    EXPECT_EQ(ReadAll(b), "B");
    EXPECT_EQ(Names(dir.path()), (QStringList{QStringLiteral("a.bin"), QStringLiteral("b.bin")}));
}

// A project is read only from a regular file of bounded size: a FIFO is refused without waiting
// for a writer, an endless device without reading it, a huge file without reading it.
TEST(SafeFile, ReadsOnlyBoundedRegularFiles)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.vcp"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath(QStringLiteral("huge.vcp"));
    {
        // Sparse: no disk space is used for it.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(SafeFile::cReadLimit + 1));
    }
    const QString small = dir.filePath(QStringLiteral("small.vcp"));
    Put(small, "<Project/>");

    struct Case {
        QString path;
        const char *error; // empty: read
    };
    const Case cases[] = {
        {small, ""},
        {fifo, "it is a FIFO, not a regular file"},
        {QStringLiteral("/dev/zero"), "it is a character device, not a regular file"},
        {dir.path(), "it is a folder, not a regular file"},
        {huge, "it is larger than 1 GiB"},
        {dir.filePath(QStringLiteral("missing.vcp")), "No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QByteArray data;
        QString error;
        const bool read = SafeFile::ReadRegularFile(c.path, data, &error);
        EXPECT_EQ(read, !*c.error);
        if (read) {
            EXPECT_EQ(data, "<Project/>");
        } else {
            EXPECT_TRUE(error.startsWith(QLatin1String(c.error))) << error.toStdString();
        }
        // A mapping is made after the same checks.
        TMappedFile mapped;
        QString mapError;
        EXPECT_EQ(mapped.Map(c.path, &mapError),
                  read ? TMappedFile::TMapResult::Mapped : TMappedFile::TMapResult::Refused);
        EXPECT_EQ(mapError, error);
        if (read)
            EXPECT_TRUE(mapped.Read([&](std::string_view ABytes) { EXPECT_EQ(ABytes, "<Project/>"); }));
    }
    // A caller may set a smaller limit; its text names it.
    QByteArray data;
    QString error;
    EXPECT_FALSE(SafeFile::ReadRegularFile(small, data, &error, 4));
    EXPECT_TRUE(error.startsWith(QStringLiteral("it is larger than 4 bytes"))) << error.toStdString();
}

// A mapped file that another program changes while it is read: a cut past a page makes the
// pages past the new end read as zeros instead of ending the program, and every change spoils
// the read, whatever the reader made of the bytes. An intact read passes the reader's own errors
// on. Files that report no size are left to read().
TEST(MappedFile, AFileChangedWhileReadSpoilsTheReadNotTheProgram)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("changed.vcp"));
    const QByteArray name = QFile::encodeName(path);
    const long page = ::sysconf(_SC_PAGESIZE);
    std::string bytes(size_t(page) * 3, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char('A' + i % 26);
    // Written long ago: a change now gets another time even within the clock's tick.
    const auto writeOld = [&] {
        Put(path, QByteArray::fromStdString(bytes));
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), old, 0), 0);
    };
    const auto byteAt = [](std::string_view ABytes, size_t AAt) {
        return static_cast<const volatile char *>(static_cast<const void *>(ABytes.data()))[AAt];
    };

    TMappedFile mapped;
    writeOld();
    ASSERT_EQ(mapped.Map(path), TMappedFile::TMapResult::Mapped);
    EXPECT_TRUE(mapped.Read([&](std::string_view ABytes) { EXPECT_EQ(ABytes, bytes); }));
    EXPECT_THROW(mapped.Read([](std::string_view) { throw std::runtime_error("not a project"); }), std::runtime_error);

    struct Case {
        const char *change;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"cut past a page", [&] { ASSERT_EQ(::truncate(name.constData(), page), 0); }},
        {"cut within the last page", [&] { ASSERT_EQ(::truncate(name.constData(), off_t(bytes.size()) - 10), 0); }},
        {"grown", [&] { ASSERT_EQ(::truncate(name.constData(), off_t(bytes.size()) + 10), 0); }},
        {"rewritten in place", [&] {
             const int fd = ::open(name.constData(), O_WRONLY);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(::pwrite(fd, "<Project/>", 10, 0), 10);
             ::close(fd);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        writeOld();
        ASSERT_EQ(mapped.Map(path), TMappedFile::TMapResult::Mapped);
        char last = 'x';
        EXPECT_FALSE(mapped.Read([&](std::string_view ABytes) {
            c.make();
            last = byteAt(ABytes, ABytes.size() - 1);
        }));
        // The reader's error on what it saw goes with the spoiled read.
        writeOld();
        ASSERT_EQ(mapped.Map(path), TMappedFile::TMapResult::Mapped);
        EXPECT_FALSE(mapped.Read([&](std::string_view ABytes) {
            c.make();
            (void)byteAt(ABytes, ABytes.size() - 1);
            throw std::runtime_error("not well-formed");
        }));
        if (std::string_view(c.change) == "cut past a page")
            EXPECT_EQ(last, '\0');
    }

    Put(path, "");
    EXPECT_EQ(mapped.Map(path), TMappedFile::TMapResult::Unmappable);
    EXPECT_EQ(mapped.Map(QStringLiteral("/proc/version")), TMappedFile::TMapResult::Unmappable);
}
