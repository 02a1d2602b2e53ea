#pragma once

// A project file read through a mapping of it: its bytes are neither copied nor put in fresh
// memory, which for a big project costs more than checking and parsing them. Another program may
// change the file while it is read: a cut short makes the pages past the new end read as zeros
// instead of ending the program, and any change (a cut, growth, a rewrite in place) makes the
// read known to be spoiled, to be done again the usual way.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

class TMappedFile
{
public:
    enum class TMapResult {
        Mapped,
        Refused,   // what SafeFile::ReadRegularFile refuses, with its cause
        Unmappable // to be read the usual way: an empty size (as /proc and some network files
                   // report), or a file system that cannot map files
    };

    TMappedFile() = default;
    ~TMappedFile();
    TMappedFile(const TMappedFile &) = delete;
    TMappedFile &operator=(const TMappedFile &) = delete;

    // Maps APath after the checks of SafeFile::ReadRegularFile; a refusal's cause goes to AError.
    TMapResult Map(const QString &APath, QString *AError = nullptr);

    // Runs AReader on the mapped bytes on this thread. False when the file changed while AReader
    // ran: what it saw may not be the file, and what it threw is dropped. Otherwise what AReader
    // throws passes through.
    bool Read(const std::function<void(std::string_view)> &AReader) const;

private:
    struct TStamp {
        uint64_t Device = 0, Inode = 0;
        int64_t Size = 0, Modified = 0, Changed = 0; // times in nanoseconds
        bool operator==(const TStamp &) const = default;
    };
    static bool StampOf(int AFd, TStamp &AStamp);
    void Unmap();

    void *FMapping = nullptr;
    size_t FSize = 0;
    int FFd = -1; // kept open to see whether the file changed while read
    TStamp FStamp;
};
