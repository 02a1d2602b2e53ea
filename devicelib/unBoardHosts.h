#pragma once

// The board's hosts at the end of its socket: each one's link, its requests read in whole frames
// and handed on one at a time, and the answers sent back. A host that does not read its answers
// stops being served instead of filling the board.

#include "devicelib/unBoardLog.h"
#include "devicelib/unVocoraProtocol.h"

#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vboard {

inline vocproto::TFrame MakeFrame(uint8_t AOp, uint8_t ASeq, uint8_t AStatus, std::vector<uint8_t> APayload = {})
{
    vocproto::TFrame f;
    f.op = AOp;
    f.seq = ASeq;
    f.status = AStatus;
    f.payload = std::move(APayload);
    return f;
}

} // namespace vboard

// One host's link.
struct TBoardLink
{
    QPointer<QLocalSocket> socket;
    std::deque<vocproto::TFrame> queue;  // at most TBoardHosts::MAX_QUEUED_FRAMES
    bool busy = false;     // an answer is held back: the requests behind it wait
    bool paused = false;   // its answers wait to be read; its requests wait in the socket
    bool closing = false;  // cut: nothing more is read
    // A write whose data is coming in.
    bool receiving = false;
    uint8_t wOp = 0;
    uint8_t wSeq = 0;
    uint32_t wAddress = 0;
    uint32_t wSize = 0;
    uint32_t wCrc = 0;
    bool wVanish = false;
    bool wBad = false;
    std::vector<uint8_t> wData;
};

class TBoardHosts : public QObject
{
public:
    // The board serves one host; a few links allow for a host that reconnects before its old
    // link is seen to go. More are refused at once, so that a flood of connections cannot use
    // up the descriptors (should they run out all the same, hosts wait until one is free).
    static constexpr size_t MAX_HOSTS = 4;
    static constexpr size_t MAX_QUEUED_FRAMES = 256;
    // A host's requests are read only while less than this waits to be sent to it. One answer
    // is at most a word's PCM (32000 bytes, 616 frames), so a link holds at most about 104 KiB.
    static constexpr qint64 MAX_PENDING_OUTPUT = 64 * 1024;

    explicit TBoardHosts(TBoardLog &ALog, QObject *AParent = nullptr);
    ~TBoardHosts() override;

    // Each whole request of a host, in order; the next waits while the link is busy.
    std::function<void(const std::shared_ptr<TBoardLink> &, const vocproto::TFrame &)> OnRequest;
    // A host went (not called for links dropped by Close or DropAll).
    std::function<void(const std::shared_ptr<TBoardLink> &)> OnGone;

    // A connection the listener accepted: taken up, or refused and closed.
    void Take(int ADescriptor);
    // While refusing (a released board), new hosts are closed at once.
    void SetRefusing(bool ARefusing) { FRefusing = ARefusing; }
    // Unplugged: every link is cut at once.
    void DropAll();
    // The board goes: every link is aborted without a word to anyone.
    void Close();
    // Hands on the requests that wait, as long as the link is not busy.
    void Serve(const std::shared_ptr<TBoardLink> &ALink);
    void Send(TBoardLink &ALink, const std::vector<vocproto::TFrame> &AFrames);
    // Sends AFrames after ADelayMs (the link is busy meanwhile), then logs AAfterLog and cuts
    // the link when asked.
    void Emit(const std::shared_ptr<TBoardLink> &ALink, std::vector<vocproto::TFrame> AFrames, int ADelayMs,
              bool ACloseAfter, const QString &AAfterLog = QString());
    // What was sent still reaches the host; then the link is gone.
    void Cut(TBoardLink &ALink);

private:
    void ReadLink(const std::shared_ptr<TBoardLink> &ALink);
    void LinkGone(QLocalSocket *ASocket);
    // True (and the link paused) while more than the board lets wait is unsent to the host.
    bool Backlogged(TBoardLink &ALink);

    TBoardLog &FLog;
    std::map<QLocalSocket *, std::shared_ptr<TBoardLink>> FLinks;
    bool FRefusing = false;
};
