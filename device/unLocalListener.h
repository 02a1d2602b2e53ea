#pragma once

// A listening local socket that keeps listening through a shortage of file descriptors.
//
// QLocalServer (Qt 6.4) closes its socket for good, and removes its file, the first time an
// accept fails, which is what happens when the process has no descriptor left: the program
// then runs on unreachable. This one stops accepting while no descriptor is free (those who
// connect wait in the socket's queue) and tries again every RETRY_MS.
//
// The editor's single instance and the virtual board both listen this way.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <sys/types.h>

class QSocketNotifier;

class TLocalListener : public QObject
{
public:
    explicit TLocalListener(QObject *AParent = nullptr);
    ~TLocalListener() override;

    // Listens at APath, usable by its owner only. Nothing may be there: the caller has told a
    // stale socket from a live one and removed it. False with the reason otherwise.
    bool Listen(const QString &APath, QString &AError);
    // Stops listening; the socket file goes if it is still the one this listener made.
    void Close();
    bool IsListening() const { return FFd >= 0; }
    QString Path() const { return FPath; }
    // True while accepting waits for a free descriptor.
    bool Paused() const { return FPaused; }

    // Each accepted connection (close-on-exec); the callee owns the descriptor.
    std::function<void(int)> OnAccepted;
    // Accepting pauses for want of descriptors (with errno), once per shortage; and resumes.
    std::function<void(int)> OnPaused;
    std::function<void()> OnResumed;
    // The socket failed in a way that retrying cannot mend; it is closed.
    std::function<void(const QString &)> OnFailed;

    // The user id of the process at the other end of a connected local socket; false when the
    // system cannot tell.
    static bool PeerUid(int ADescriptor, uid_t &AUid);

    static constexpr int RETRY_MS = 200;
    // Another interval than RETRY_MS, so that a test of the shortage need not wait for it.
    void SetRetryMs(int AMs) { FRetry.setInterval(AMs); }
    static constexpr int BACKLOG = 64;

private:
    void Accept();
    void Pause(int AErrno);
    void Retry();

    int FFd = -1;
    QString FPath;
    dev_t FDevice = 0;  // the socket file as bound, so that only it is removed
    ino_t FInode = 0;
    QSocketNotifier *FNotifier = nullptr;
    QTimer FRetry;
    bool FPaused = false;
};
