#pragma once

#include "model/unProjectSerializer.h"

#include <QString>

#include <memory>
#include <optional>

class TProjectSettings;

// Reads the project a start is going to open on another core, while the window is built:
// reading a big project is mostly reading, parsing and decoding its file, and none of that
// needs the window. There is one per process, started before the window and joined when the
// file is taken or the program ends.
//
// The read is the ordinary one (TProjectSerializer::ReadFile) with the settings' own
// defaults beneath the file's values. Its result is handed over only for the same file,
// unchanged since it was read (the same inode, size and change times), and only when the open
// project's settings still hold those defaults: anything else is read again, as without this,
// which also gives a refused file its usual message.
class TProjectPrefetch
{
public:
    // Starts reading AFileName (a regular file) on its own thread; ends a read still running.
    static void Start(const QString &AFileName);
    // The file as read, if every condition above holds; empty otherwise. Waits for the read.
    static std::optional<TProjectFile> Take(const QString &AFileName, const TProjectSettings &ACurrent);
    // Waits for a read still running and drops it.
    static void Finish();
    // Whether a read is still running: what the opening does not need from it can be done
    // meanwhile.
    static bool Reading();
    // How many reads were handed over, and waiting for a read to end without taking it (for
    // tests).
    static int TakenCount();
    static void WaitForRead();

    // Ends the read when the program does.
    struct TScope {
        TScope() = default;
        TScope(const TScope &) = delete;
        TScope &operator=(const TScope &) = delete;
        ~TScope() { Finish(); }
    };
};
