// The connected local socket: what it does that the links built on it count on when the other
// end misbehaves (reads slowly, floods, goes away mid-message, is not there at all).
#include "device/unLocalSocket.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// A connected pair: one end for the socket under test, the other a raw descriptor the test
// drives by hand (non-blocking).
struct TPair {
    int Ours = -1;
    int Peer = -1;
    TPair()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            Ours = fds[0];
            Peer = fds[1];
            ::fcntl(Peer, F_SETFL, ::fcntl(Peer, F_GETFL) | O_NONBLOCK);
        }
    }
    ~TPair()
    {
        if (Peer >= 0)
            ::close(Peer);
    }
    void ClosePeer()
    {
        ::close(Peer);
        Peer = -1;
    }
    // What the peer can read now.
    QByteArray PeerRead()
    {
        QByteArray all;
        char buffer[65536];
        for (ssize_t got; (got = ::read(Peer, buffer, sizeof buffer)) > 0;)
            all.append(buffer, got);
        return all;
    }
    // Writes as much of AData as the socket takes now; the count.
    qsizetype PeerWrite(const QByteArray &AData)
    {
        qsizetype done = 0;
        while (done < AData.size()) {
            const ssize_t sent = ::send(Peer, AData.constData() + done, size_t(AData.size() - done), MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            done += sent;
        }
        return done;
    }
};

QByteArray Pattern(qsizetype ASize)
{
    QByteArray data(ASize, Qt::Uninitialized);
    for (qsizetype i = 0; i < ASize; ++i)
        data[i] = char((i * 7 + i / 251) & 0xFF);
    return data;
}

sockaddr_un Address(const QByteArray &APath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, APath.constData(), size_t(qMin<qsizetype>(APath.size(), sizeof address.sun_path - 1)));
    return address;
}

// A listening socket at APath that never accepts; -1 when it cannot be made.
int ListenAt(const QByteArray &APath, int ABacklog)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(APath);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd, ABacklog) != 0)
        return -1;
    return fd;
}

} // namespace

class TLocalSocketTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A write to a peer that went must not end the process, whose SIGPIPE keeps its default.
        ::signal(SIGPIPE, SIG_DFL);
    }

    // How a connect fails tells a stale socket (refused: may be removed) from a missing one,
    // and a busy listener (its queue full) from both.
    void connectOutcomes_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("error");
        QTest::newRow("nothing there") << "missing" << int(TLocalSocket::TError::NotFound);
        QTest::newRow("left by a crash") << "stale" << int(TLocalSocket::TError::Refused);
        QTest::newRow("queue full") << "busy" << int(TLocalSocket::TError::Timeout);
        QTest::newRow("path too long") << "long" << int(TLocalSocket::TError::Other);
        QTest::newRow("listening") << "live" << int(TLocalSocket::TError::None);
    }
    void connectOutcomes()
    {
        QFETCH(QString, situation);
        QFETCH(int, error);
        QTemporaryDir folder;
        QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("s")));
        int listener = -1;
        std::vector<int> queued;
        if (situation == QLatin1String("stale")) {
            ::close(ListenAt(path, 1));  // the file stays, nobody listens
        } else if (situation == QLatin1String("live")) {
            listener = ListenAt(path, 4);
        } else if (situation == QLatin1String("busy")) {
            listener = ListenAt(path, 0);
            const sockaddr_un address = Address(path);
            for (int i = 0; i < 64; ++i) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                queued.push_back(fd);
                if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
                    break;
            }
            QCOMPARE(errno, EAGAIN);
        } else if (situation == QLatin1String("long")) {
            path = QByteArray("/tmp/") + QByteArray(200, 'x');
        }
        TLocalSocket socket;
        QCOMPARE(socket.ConnectTo(QFile::decodeName(path), 50), error == int(TLocalSocket::TError::None));
        QCOMPARE(int(socket.Error()), error);
        QCOMPARE(socket.IsConnected(), error == int(TLocalSocket::TError::None));
        if (socket.IsConnected()) {
            QVERIFY(::fcntl(socket.Descriptor(), F_GETFD) & FD_CLOEXEC);
            QVERIFY(::fcntl(socket.Descriptor(), F_GETFL) & O_NONBLOCK);
        }
        for (const int fd : queued)
            ::close(fd);
        if (listener >= 0)
            ::close(listener);
    }

    // Far more than the socket takes at once: queued, sent as the peer reads, whole and in order.
    void partialWritesArriveWhole()
    {
        TPair pair;
        TLocalSocket socket;
        QVERIFY(socket.Adopt(pair.Ours));
        socket.Watch();
        int written = 0;
        socket.OnBytesWritten = [&written] { ++written; };
        const QByteArray data = Pattern(4 << 20);
        QVERIFY(socket.Write(data.left(100)));
        QVERIFY(socket.Write(data.mid(100)));
        QVERIFY(socket.BytesToWrite() > 0);
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((received += pair.PeerRead()).size() == data.size(), 20000);
        QVERIFY(received == data);
        QTRY_COMPARE(written, 1);
        QCOMPARE(socket.BytesToWrite(), qsizetype(0));
    }

    // The peer goes while a long write is under way and while half a message of its own waits:
    // no signal ends the process, the half message stays readable, the loss is told once.
    void peerGoneMidMessage()
    {
        TPair pair;
        TLocalSocket socket;
        QVERIFY(socket.Adopt(pair.Ours));
        socket.Watch();
        int lost = 0, readyReads = 0;
        socket.OnDisconnected = [&lost] { ++lost; };
        socket.OnReadyRead = [&readyReads] { ++readyReads; };
        QCOMPARE(pair.PeerWrite("half a mess"), qsizetype(11));
        QVERIFY(socket.Write(Pattern(4 << 20)));
        QVERIFY(socket.BytesToWrite() > 0);
        QTRY_VERIFY(readyReads > 0);
        pair.ClosePeer();
        QTRY_COMPARE(lost, 1);
        QVERIFY(!socket.IsConnected());
        QCOMPARE(int(socket.Error()), int(TLocalSocket::TError::PeerClosed));
        QCOMPARE(socket.Read(100), QByteArray("half a mess"));
        QVERIFY(!socket.Write("more"));
        QTest::qWait(0);
        QCOMPARE(lost, 1);
    }

    // A flooding peer fills its own socket: no more than the bound waits here, and every byte
    // still arrives, in order, as the reader takes what it has.
    void readsStayWithinTheBound()
    {
        TPair pair;
        TLocalSocket socket;
        QVERIFY(socket.Adopt(pair.Ours));
        constexpr qsizetype limit = 1000;
        socket.SetReadLimit(limit);
        socket.Watch();
        qsizetype most = 0;
        socket.OnReadyRead = [&] { most = qMax(most, socket.BytesAvailable()); };
        const QByteArray data = Pattern(64 * 1024);
        const qsizetype sent = pair.PeerWrite(data);
        QVERIFY(sent > 2 * limit);
        QByteArray received;
        while (received.size() < sent) {
            QTRY_VERIFY(socket.BytesAvailable() >= qMin(limit, sent - received.size()));
            QVERIFY(socket.BytesAvailable() <= limit);
            // Taken in parts, so that the buffer also refills from a partly read state.
            received += socket.Read(600);
            received += socket.Read(limit);
        }
        QCOMPARE(most, limit);
        QVERIFY(received == data.left(sent));
    }

    // A peer that stops reading cannot make the queue of what waits for it grow without end.
    void writeQueueBound()
    {
        TPair pair;
        TLocalSocket socket;
        QVERIFY(socket.Adopt(pair.Ours));
        socket.SetWriteLimit(1 << 20);
        socket.Watch();
        int lost = 0;
        socket.OnDisconnected = [&lost] { ++lost; };
        const QByteArray piece = Pattern(256 * 1024);
        int taken = 0;
        while (socket.Write(piece))
            QVERIFY(++taken < 100);
        QCOMPARE(int(socket.Error()), int(TLocalSocket::TError::WriteLimit));
        QVERIFY(!socket.IsConnected());
        QTRY_COMPARE(lost, 1);
    }

    // Without an event loop: the waits report arrival, a timeout, and a peer that went.
    void waitingWithoutEventLoop()
    {
        TPair pair;
        TLocalSocket socket;
        QVERIFY(socket.Adopt(pair.Ours));
        QVERIFY(!socket.WaitForReadyRead(10));
        QCOMPARE(pair.PeerWrite("abcd"), qsizetype(4));
        QVERIFY(socket.WaitForReadyRead(5000));
        QCOMPARE(socket.Read(4), QByteArray("abcd"));
        QVERIFY(socket.Write(Pattern(4 << 20)));
        QVERIFY(!socket.WaitForBytesWritten(10));  // the peer reads nothing
        pair.PeerRead();
        QVERIFY(socket.WaitForBytesWritten(5000));
        pair.ClosePeer();
        while (socket.IsConnected() && socket.BytesToWrite() > 0)
            socket.WaitForBytesWritten(5000);
        QVERIFY(!socket.WaitForReadyRead(5000));
        QVERIFY(!socket.IsConnected());
        QCOMPARE(int(socket.Error()), int(TLocalSocket::TError::PeerClosed));
    }
};

QTEST_GUILESS_MAIN(TLocalSocketTest)
#include "tst_LocalSocket.moc"
