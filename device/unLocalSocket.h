#pragma once

// A connected local stream socket on a plain descriptor, so that the editor and its device
// library need no network module for their two local links (the single-instance hand-over and
// the board's report link).
//
// Two ways to use it:
// - driven by the event loop of the thread it lives on: Watch(), then the callbacks;
// - waited on by a caller that has no event loop running (a second start handing its command
//   line over): WaitForBytesWritten / WaitForReadyRead.
//
// The descriptor is non-blocking and close-on-exec; writes never raise SIGPIPE. What the peer
// sends waits here up to the read limit and stays in the socket beyond it; what we send waits
// here while the peer does not read, up to the write limit.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

class TLocalSocket : public QObject
{
public:
    enum class TError {
        None,
        NotFound,    // nothing at the path
        Refused,     // a socket file nobody listens on (left by a crash)
        Access,      // not ours to open
        Timeout,     // the listener's queue stayed full
        PeerClosed,  // the other end went
        WriteLimit,  // the peer stopped reading and the write queue reached its bound
        Other
    };

    static constexpr qsizetype DEFAULT_READ_LIMIT = 1 << 20;
    static constexpr qsizetype DEFAULT_WRITE_LIMIT = 16 << 20;

    explicit TLocalSocket(QObject *AParent = nullptr);
    ~TLocalSocket() override;

    // Connects to the socket at APath. While the listener's queue is full it tries again until
    // ATimeoutMs has passed (0: once), and the calling thread waits meanwhile. False with
    // Error() set otherwise.
    bool ConnectTo(const QString &APath, int ATimeoutMs);
    // Takes a connected descriptor (an accepted one); it is this socket's from now on, even
    // when this fails.
    bool Adopt(int ADescriptor);
    // Starts the callbacks, through the event loop of this object's thread.
    void Watch();
    // Closes at once, dropping what waits to be sent; no callback runs after it. What was read
    // stays readable.
    void Abort();

    bool IsConnected() const { return FFd >= 0; }
    int Descriptor() const { return FFd; }
    TError Error() const { return FError; }
    int SystemError() const { return FErrno; }  // the errno behind Error(), 0 when none

    // Reading: whole-buffer operations on what has arrived.
    void SetReadLimit(qsizetype ABytes);
    qsizetype BytesAvailable() const { return FRead.size() - FReadPos; }
    QByteArray Peek(qsizetype AMax) const;
    qsizetype Peek(char *AData, qsizetype AMax) const;
    QByteArray Read(qsizetype AMax);
    qsizetype Read(char *AData, qsizetype AMax);
    qsizetype Skip(qsizetype AMax);

    // Queues AData and sends what the socket takes now; the rest goes as the peer reads.
    // False when not connected, or when the queue would pass the write limit: then the link
    // is closed (Error() WriteLimit) and OnDisconnected follows from the event loop.
    bool Write(const QByteArray &AData);
    qsizetype BytesToWrite() const { return FWrite.size() - FWritePos; }
    void SetWriteLimit(qsizetype ABytes) { FWriteLimit = ABytes; }

    // For a caller without an event loop. True when some queued bytes went (or none wait);
    // false on a timeout or when the link is lost.
    bool WaitForBytesWritten(int AMs);
    // True when something new arrived; false on a timeout, a full read buffer, or a lost link.
    bool WaitForReadyRead(int AMs);

    // New bytes to read.
    std::function<void()> OnReadyRead;
    // Everything queued has gone to the peer.
    std::function<void()> OnBytesWritten;
    // The peer went or the link failed; the descriptor is closed, what was read stays readable.
    // Called once per link, never from inside Write or a Wait call.
    std::function<void()> OnDisconnected;

private:
    void Readable();
    void Writable();
    // Reads what the socket has, up to the read limit; false once the link is lost.
    bool Fill(bool &AGot);
    // Sends from the queue until the socket is full; false once the link is lost.
    bool Flush();
    void Lose(TError AError, int AErrno);
    void Close();
    void UpdateNotifiers();

    int FFd = -1;
    TError FError = TError::None;
    int FErrno = 0;
    QByteArray FRead;
    qsizetype FReadPos = 0;  // bytes of FRead already taken
    qsizetype FReadLimit = DEFAULT_READ_LIMIT;
    QByteArray FWrite;
    qsizetype FWritePos = 0;  // bytes of FWrite already sent
    qsizetype FWriteLimit = DEFAULT_WRITE_LIMIT;
    bool FPeerGone = false;       // the link was lost and OnDisconnected is still owed
    bool FWatched = false;
    QSocketNotifier *FReadNotifier = nullptr;
    QSocketNotifier *FWriteNotifier = nullptr;
};
