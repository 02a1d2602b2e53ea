#pragma once

// The one way every output of the program reaches the disk (project saves, the constants
// export, the memory image, the settings file), and the one bounded way a project file is
// read. A write either replaces the file whole or leaves it byte for byte as it was, never
// replaces what is not a regular file (a FIFO, a device, a folder), and never follows a link
// that another user planted in a shared sticky folder. A failure is named by its real cause,
// so that only a folder that refuses the replacement itself leads to the offer of writing
// over the file directly.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <utility>
#include <vector>

namespace SafeFile {

enum class TFailure {
    None,
    DiskFull,         // ENOSPC
    QuotaExceeded,    // EDQUOT
    DeviceFailure,    // EIO and kin: the medium itself failed
    NoPermission,     // the file or its folder may not be written (read-only, not ours)
    FolderMissing,    // the folder to write into is not there
    NameTooLong,      // the name asked for is longer than the file system allows
    NotRegularFile,   // a FIFO, a device, a folder, a socket stands under the name
    RefusedLink,      // another user's link in a sticky, world-writable folder
    FolderRefuses,    // the new copy was written or could be, but the folder refuses the
                      // temporary file or the rename: writing over the file directly may work
    Other,
};

struct TResult {
    TFailure Failure = TFailure::None;
    int Errno = 0;
    // The cause in words, starting in lower case ("the disk is full"); empty on success.
    QString Message;

    bool Ok() const { return Failure == TFailure::None; }
    // Only a folder that refuses the replacement lets the user choose the direct write: on a
    // full disk, a failed device or an exceeded quota it would cut the file for nothing.
    bool CanWriteDirectly() const { return Failure == TFailure::FolderRefuses; }
};

// Writes AData under APath, replacing a file there only once the new content is whole and on
// the disk. The new file keeps the old one's permission bits; a new file gets 0666 less the
// umask. Links of the user (or of the folder's owner) are followed and stay links. On any
// failure the old file is as it was and no temporary file is left.
TResult Write(const QString &APath, const QByteArray &AData);

// Writes AData straight into the file at APath, for folders that refuse the replacement. The
// space is reserved before a byte of the old file is touched, so a full disk leaves the old
// file as it was; a failure in the middle of the write itself can still leave it damaged.
TResult WriteDirectly(const QString &APath, const QByteArray &AData);

// Writes every file or none: all are written to temporary files first, and only then put in
// place. On a failure nothing this call created is left behind and files it replaced are put
// back. The failing file's path is given in AFailedPath.
TResult WriteAll(const std::vector<std::pair<QString, QByteArray>> &AFiles, QString *AFailedPath = nullptr);

// The largest project file read: far beyond any real project (a hundred commands are a few
// megabytes), small enough that an endless or lying input cannot exhaust memory.
constexpr qint64 cReadLimit = qint64(1) << 30;

// Reads the regular file APath whole into AData. Refuses (false, with the cause in AError)
// anything that is not a regular file, without waiting on a FIFO, and a file larger than
// ALimit, without reading it.
bool ReadRegularFile(const QString &APath, QByteArray &AData, QString *AError = nullptr,
                     qint64 ALimit = cReadLimit);
// Opens APath for reading with the same checks, without reading it: the descriptor, which the
// caller closes, and the file's size in ASize; -1 with the cause in AError.
int OpenRegularFile(const QString &APath, qint64 &ASize, QString *AError = nullptr, qint64 ALimit = cReadLimit);

// The file system calls the writers make, replaceable so that tests can make a disk full or a
// folder refuse a rename on demand. Each follows its system call's convention (-1 and errno);
// Allocate returns an error number, as posix_fallocate does.
struct THooks {
    ssize_t (*Write)(int AFd, const void *AData, size_t ASize);
    ssize_t (*PWrite)(int AFd, const void *AData, size_t ASize, off_t AOffset);
    int (*Allocate)(int AFd, off_t AOffset, off_t ALength);
    int (*Rename)(const char *AFrom, const char *ATo);
    int (*Fsync)(int AFd);
};
// The calls in use; a test sets members and restores the defaults afterwards.
THooks &Hooks();
const THooks &DefaultHooks();

} // namespace SafeFile
