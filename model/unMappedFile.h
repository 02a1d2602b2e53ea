#pragma once

// A project file read through a mapping of it: its bytes are neither copied nor put in fresh
// memory, which for a big project costs more than checking and parsing them. Another program may
// cut the file short while it is read; the pages past its new end then read as zeros instead of
// ending the program, and the read is known to be spoiled.

#include <QString>

#include <cstddef>
#include <functional>
#include <string_view>

class TMappedFile
{
public:
    TMappedFile() = default;
    ~TMappedFile();
    TMappedFile(const TMappedFile &) = delete;
    TMappedFile &operator=(const TMappedFile &) = delete;

    // Maps APath after the checks of SafeFile::ReadRegularFile. False, with the cause in AError,
    // for what that would refuse, and for a file that cannot be mapped (which can still be read).
    bool Map(const QString &APath, QString *AError = nullptr);

    // Runs AReader on the mapped bytes on this thread. False when the file was cut short while
    // AReader ran: what it saw is not the file, and what it threw is dropped. Otherwise what
    // AReader throws passes through.
    bool Read(const std::function<void(std::string_view)> &AReader) const;

private:
    void Unmap();

    void *FMapping = nullptr;
    size_t FSize = 0;
};
