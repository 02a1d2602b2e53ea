// Single instance: the hand-over record, the receiving side's replies, and real second starts
// against a running editor.
#include "app/unStartUp.h"
#include "device/unLocalSocket.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace StartUp;

namespace {

struct TRecordingReceiver : IInstanceReceiver {
    QList<QStringList> Received;
    int Activations = 0;
    bool Accept = true;
    bool CommandLineReceived(const QStringList &AArgs) override
    {
        Received.append(AArgs);
        return Accept;
    }
    void ActivationRequested() override { ++Activations; }
};

// A private runtime folder and home for editor processes, so that they meet only each other.
class TEditorEnvironment
{
public:
    TEditorEnvironment()
    {
        QFile::setPermissions(FRuntime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        FEnv = QProcessEnvironment::systemEnvironment();
        FEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
        FEnv.insert(QStringLiteral("HOME"), FHome.path());
        FEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    QString RuntimePath() const { return FRuntime.path(); }
    QString SocketPath() const
    {
        return QDir(FRuntime.path()).filePath(QStringLiteral("FMTdRVocoraMainForm-%1").arg(::getuid()));
    }
    std::unique_ptr<QProcess> Start(const QStringList &AArgs = {}, const QString &AWorkingFolder = QString(),
                                    QProcess::ProcessChannelMode AChannels = QProcess::ForwardedErrorChannel) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(FEnv);
        // Standard output stays in the process for tests to read; errors show in the test log.
        process->setProcessChannelMode(AChannels);
        if (!AWorkingFolder.isEmpty())
            process->setWorkingDirectory(AWorkingFolder);
        process->start(QStringLiteral(VOCORA_EXE), AArgs);
        process->waitForStarted();
        return process;
    }
    // Waits until the instance answers on its socket.
    bool WaitListening(int ATimeoutMs = 20000) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ATimeoutMs) {
            QLocalSocket probe;
            probe.connectToServer(SocketPath());
            if (probe.waitForConnected(200))
                return true;
            QTest::qWait(50);
        }
        return false;
    }
    qint32 Send(quint32 AMessage, const QByteArray &APayload = QByteArray(), quint32 ATag = 0) const
    {
        TLocalSocket socket;
        if (!socket.ConnectTo(SocketPath(), 2000))
            return -2;
        return SendMessage(socket, AMessage, 0, APayload, ATag);
    }

    // An instance server of this test process standing in for a running editor of this
    // environment: a second start hands its arguments to it.
    std::unique_ptr<TInstanceServer> ListenAsRunningEditor(IInstanceReceiver *AReceiver) const
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", FRuntime.path().toLocal8Bit());
        auto server = std::make_unique<TInstanceServer>(QLatin1String(MainWindowClass));
        server->SetReceiver(AReceiver);
        const bool listening = server->Listen();
        qputenv("XDG_RUNTIME_DIR", saved);
        return listening ? std::move(server) : nullptr;
    }

private:
    QTemporaryDir FRuntime;
    QTemporaryDir FHome;
    QProcessEnvironment FEnv;
};

void Stop(QProcess &AProcess)
{
    if (AProcess.state() != QProcess::NotRunning) {
        AProcess.terminate();
        if (!AProcess.waitForFinished(5000)) {
            AProcess.kill();
            AProcess.waitForFinished(5000);
        }
    }
}

} // namespace

class TStartUpTest : public QObject
{
    Q_OBJECT
public:
    // An activation request to an in-process server is answered with 1 (served by this
    // thread's event loop while the test waits).
    static void ExpectActivationAnswered(const QString &AName)
    {
        QLocalSocket client;
        client.connectToServer(InstanceServerName(AName));
        QVERIFY(client.waitForConnected(2000));
        QByteArray request(16, '\0');
        qToLittleEndian<quint32>(WM_ACTIVATE_INSTANCE, request.data());
        client.write(request);
        QTRY_VERIFY(client.bytesAvailable() >= 4);
        QCOMPARE(qFromLittleEndian<qint32>(client.read(4).constData()), 1);
    }

private slots:
    void handOverBuffer()
    {
        const QByteArray buffer = BuildHandOverBuffer({QStringLiteral("ab"), QStringLiteral("c")});
        QCOMPARE(buffer.size(), 12);
        QList<quint16> units;
        for (int i = 0; i < buffer.size(); i += 2)
            units.append(qFromLittleEndian<quint16>(buffer.constData() + i));
        QCOMPARE(units, QList<quint16>({'a', 'b', 0, 'c', 0, 0}));
        QCOMPARE(BuildHandOverBuffer({}).size(), 2);

        QStringList args;
        const QStringList sent{QStringLiteral("/home/m\u00FCller/a b.vcp"), QString(), QStringLiteral("\U0001F3A4.vcp")};
        QVERIFY(ParseHandOverBuffer(BuildHandOverBuffer(sent), args));
        QCOMPARE(args, sent);
    }

    void malformedHandOverRefused_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("odd size") << QByteArray("a\0\0", 3);
        QTest::newRow("no final zero") << QByteArray("a\0b\0", 4);
        QTest::newRow("last argument unterminated") << QByteArray("a\0\0\0b\0\0\0", 8);
    }
    void malformedHandOverRefused()
    {
        QFETCH(QByteArray, buffer);
        QStringList args;
        QVERIFY(!ParseHandOverBuffer(buffer, args));
    }

    void windowProcedureReplies()
    {
        TInstanceServer server(QStringLiteral("unused"));
        TRecordingReceiver receiver;
        const QByteArray buffer = BuildHandOverBuffer({QStringLiteral("a.vcp"), QStringLiteral("b.vcp")});
        // Before the window is shown nothing takes the hand-over.
        QCOMPARE(server.MainWindowProc(WM_COPYDATA, 0, CopyDataTag, buffer), 0);
        server.SetReceiver(&receiver);
        QCOMPARE(server.MainWindowProc(WM_COPYDATA, 0, CopyDataTag, buffer), 1);
        QCOMPARE(receiver.Received, QList<QStringList>({{QStringLiteral("a.vcp"), QStringLiteral("b.vcp")}}));
        QCOMPARE(server.MainWindowProc(WM_COPYDATA, 0, 0x12345678, buffer), 0);
        QCOMPARE(server.MainWindowProc(WM_ACTIVATE_INSTANCE, 0, 0, {}), 1);
        QCOMPARE(receiver.Activations, 1);
        QCOMPARE(server.MainWindowProc(999, 0, 0, {}), 0);
        QCOMPARE(receiver.Received.size(), 1);
    }

    void liveSocketIsNeverTakenOver()
    {
        const QString name = QStringLiteral("VocoraListenTest%1").arg(QCoreApplication::applicationPid());
        TInstanceServer first(name), second(name);
        TRecordingReceiver receiver;
        first.SetReceiver(&receiver);
        QVERIFY(first.Listen());
        QVERIFY(!second.Listen());
        QVERIFY(first.IsListening());
        // The first still answers.
        ExpectActivationAnswered(name);
        QCOMPARE(receiver.Activations, 1);
    }

    // The start-up lock: a second start does not get it while the first holds it, and gets it
    // once let go; a start that died holding it leaves nothing to wait for; the lock's file is
    // the user's alone, and nothing else found in its place is taken for it or changed.
    void startLockIsExclusiveNeverStaleAndOnlyAFileOfOurs()
    {
        const QString name = QStringLiteral("VocoraLockTest%1").arg(QCoreApplication::applicationPid());
        const QByteArray file = QFile::encodeName(InstanceServerName(name) + QStringLiteral(".start-lock"));
        ::unlink(file.constData());
        // A file left behind that others could open.
        const int left = ::open(file.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(left >= 0);
        QCOMPARE(::fchmod(left, 0644), 0);
        ::close(left);
        TInstanceServer first(name), second(name);
        QVERIFY(first.Lock(0));
        struct stat info {};
        QCOMPARE(::stat(file.constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0600);
        QVERIFY(!second.Lock(0));
        first.Unlock();
        QVERIFY(second.Lock(0));
        second.Unlock();

        // A process killed while it holds the lock.
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const int fd = ::open(file.constData(), O_RDONLY);
            const bool held = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
            [[maybe_unused]] const ssize_t told = ::write(ready[1], held ? "1" : "0", 1);
            ::pause();
            ::_exit(0);
        }
        char held = 0;
        QCOMPARE(::read(ready[0], &held, 1), ssize_t(1));
        ::close(ready[0]);
        ::close(ready[1]);
        QCOMPARE(held, '1');
        QVERIFY(!second.Lock(0));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        QVERIFY(second.Lock(0));
        second.Unlock();
        QCOMPARE(::unlink(file.constData()), 0);

        // Something else in the lock's place.
        QTemporaryDir elsewhere;
        const QByteArray target = QFile::encodeName(elsewhere.filePath(QStringLiteral("target")));
        const std::vector<std::pair<const char *, std::function<int()>>> others{
            {"link", [&] { return ::symlink(target.constData(), file.constData()); }},
            {"fifo", [&] { return ::mkfifo(file.constData(), 0600); }},
            {"folder", [&] { return ::mkdir(file.constData(), 0700); }},
        };
        for (const auto &[what, make] : others) {
            QCOMPARE(make(), 0);
            QVERIFY2(!second.Lock(0), what);
            QVERIFY2(::lstat(file.constData(), &info) == 0, what);
            QVERIFY2(!S_ISREG(info.st_mode), what);
            QVERIFY2(!QFileInfo::exists(QFile::decodeName(target)), what);
            QVERIFY2(::remove(file.constData()) == 0, what);
        }
    }

    // A flood of connections that never finish their request: the instance holds only a few at
    // a time, drops each after its deadline, and still answers a real second start.
    void floodOfHalfSentHandOversStaysBounded()
    {
        const QString name = QStringLiteral("VocoraFloodTest%1").arg(QCoreApplication::applicationPid());
        TInstanceServer server(name);
        server.SetRequestDeadlineMs(200);
        TRecordingReceiver receiver;
        server.SetReceiver(&receiver);
        QVERIFY(server.Listen());
        std::vector<std::unique_ptr<QLocalSocket>> flood;
        QByteArray half(16, '\0');
        qToLittleEndian<quint32>(WM_COPYDATA, half.data());
        qToLittleEndian<quint32>(CopyDataTag, half.data() + 8);
        qToLittleEndian<quint32>(MaxCopyDataSize, half.data() + 12);
        for (int i = 0; i < 200; ++i) {
            auto socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(InstanceServerName(name));
            if (socket->waitForConnected(1000))
                socket->write(half + QByteArray(1000, 'x'));
            flood.push_back(std::move(socket));
            QCoreApplication::processEvents();
            QVERIFY(server.ClientCount() <= MaxInstanceClients);
        }
        // Every flooding connection goes: refused at once or dropped at its deadline.
        QTRY_COMPARE_WITH_TIMEOUT(server.ClientCount(), 0, 10000);
        QVERIFY(server.IsListening());
        ExpectActivationAnswered(name);
        QCOMPARE(receiver.Received.size(), 0);
    }

    // A peer that sends requests and never reads the replies is not answered without end (the
    // replies would pile up in the editor): its requests wait in its own socket until it is
    // dropped at its deadline.
    void peerThatNeverReadsIsNotAnsweredWithoutEnd()
    {
        const QString name = QStringLiteral("VocoraUnreadTest%1").arg(QCoreApplication::applicationPid());
        TInstanceServer server(name);
        server.SetRequestDeadlineMs(200);
        TRecordingReceiver receiver;
        server.SetReceiver(&receiver);
        QVERIFY(server.Listen());
        const QByteArray path = QFile::encodeName(InstanceServerName(name));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(path.size()) < sizeof address.sun_path);
        memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        QVERIFY(client >= 0);
        QCOMPARE(::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        QTRY_COMPARE(server.ClientCount(), 1);
        constexpr int requests = 20000;
        QByteArray activate(16, '\0');
        qToLittleEndian<quint32>(WM_ACTIVATE_INSTANCE, activate.data());
        const QByteArray all = activate.repeated(requests);
        qsizetype sent = 0;
        const auto sendMore = [&] {
            for (ssize_t n; sent < all.size()
                            && (n = ::send(client, all.constData() + sent, size_t(all.size() - sent), MSG_NOSIGNAL)) > 0;)
                sent += n;
        };
        QTRY_VERIFY_WITH_TIMEOUT((sendMore(), server.ClientCount() == 0), 20000);
        ::close(client);
        QVERIFY2(receiver.Activations < requests / 2, qPrintable(QString::number(receiver.Activations)));
        QVERIFY(server.IsListening());
        ExpectActivationAnswered(name);
    }

    // With no file descriptor free, a second start waits in the socket's queue: the instance
    // keeps its socket, and answers once a descriptor is free again.
    void descriptorShortageKeepsTheInstanceReachable()
    {
        const QString name = QStringLiteral("VocoraShortageTest%1").arg(QCoreApplication::applicationPid());
        TInstanceServer server(name);
        TRecordingReceiver receiver;
        server.SetReceiver(&receiver);
        QVERIFY(server.Listen());
        const QByteArray path = QFile::encodeName(InstanceServerName(name));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(path.size()) < sizeof address.sun_path);
        memcpy(address.sun_path, path.constData(), size_t(path.size()));
        // The second start's socket is made before the shortage: connecting takes no descriptor.
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(client >= 0);
        struct rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &old), 0);
        const int lowest = ::dup(client);
        ::close(lowest);
        const struct rlimit low{rlim_t(lowest + 16), old.rlim_max};
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        std::vector<int> taken;
        for (int fd; (fd = ::dup(client)) >= 0;)
            taken.push_back(fd);
        const auto release = [&] {
            for (const int fd : taken)
                ::close(fd);
            taken.clear();
            ::setrlimit(RLIMIT_NOFILE, &old);
        };
        QCOMPARE(::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        QByteArray request(16, '\0');
        qToLittleEndian<quint32>(WM_ACTIVATE_INSTANCE, request.data());
        QCOMPARE(::write(client, request.constData(), size_t(request.size())), ssize_t(request.size()));
        QTRY_VERIFY_WITH_TIMEOUT(server.AcceptPaused(), 10000);
        const bool listening = server.IsListening();
        struct stat st {};
        const bool socketThere = ::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode);
        release();
        QVERIFY(listening);
        QVERIFY2(socketThere, "the socket file went");

        QLocalSocket second;
        QVERIFY(second.setSocketDescriptor(client));
        QTRY_VERIFY_WITH_TIMEOUT(second.bytesAvailable() >= 4, 10000);
        QCOMPARE(qFromLittleEndian<qint32>(second.read(4).constData()), 1);
        QCOMPARE(receiver.Activations, 1);
        QVERIFY(!server.AcceptPaused());
        ExpectActivationAnswered(name);
    }

    // A process of another user that reaches the socket (here it is opened up on purpose) gets
    // no answer: its hand-over is never taken, the editor does not come forward.
    void peerOfAnotherUserIsRefused()
    {
        const passwd *nobody = ::getpwnam("nobody");
        if (::getuid() != 0 || !nobody)
            QSKIP("only root can make a peer of another user here");
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        QTemporaryDir runtime;
        QVERIFY(::chmod(QFile::encodeName(runtime.path()).constData(), 0700) == 0);
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString name = QLatin1String(MainWindowClass);
        const QByteArray path = QFile::encodeName(InstanceServerName(name));
        TInstanceServer server(name);
        TRecordingReceiver receiver;
        server.SetReceiver(&receiver);
        const bool listening = server.Listen();
        qputenv("XDG_RUNTIME_DIR", saved);
        QVERIFY(listening);
        QVERIFY(::chmod(QFile::encodeName(runtime.path()).constData(), 0711) == 0);
        QVERIFY(::chmod(path.constData(), 0777) == 0);

        // Everything the child needs is made before it forks: it only makes system calls.
        const QByteArray args = BuildHandOverBuffer({QStringLiteral("/tmp/planted.vcp")});
        QByteArray request(16, '\0');
        qToLittleEndian<quint32>(WM_COPYDATA, request.data());
        qToLittleEndian<quint32>(CopyDataTag, request.data() + 8);
        qToLittleEndian<quint32>(quint32(args.size()), request.data() + 12);
        request += args;
        QByteArray activate(16, '\0');
        qToLittleEndian<quint32>(WM_ACTIVATE_INSTANCE, activate.data());
        request += activate;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path, path.constData(), size_t(std::min<qsizetype>(path.size(), sizeof address.sun_path - 1)));
        const pid_t child = ::fork();
        if (child == 0) {
            // 0: closed without an answer; 1: answered; others: the test could not run.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(3);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
                ::_exit(4);
            if (::write(fd, request.constData(), size_t(request.size())) != ssize_t(request.size()))
                ::_exit(0);  // already closed
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 20000) <= 0)
                ::_exit(2);
            char reply[4];
            ::_exit(::read(fd, reply, sizeof reply) > 0 ? 1 : 0);
        }
        QVERIFY(child > 0);
        int status = 0;
        bool ended = false;  // reaped once: the macro looks again after it holds
        QTRY_VERIFY_WITH_TIMEOUT(ended || (ended = ::waitpid(child, &status, WNOHANG) == child), 30000);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(receiver.Received.isEmpty());
        QCOMPARE(receiver.Activations, 0);
        QVERIFY(server.IsListening());
    }

    void secondStartHandsOverAndEnds()
    {
        TEditorEnvironment env;
        auto first = env.Start();
        QVERIFY(env.WaitListening());
        QFileInfo socket(env.SocketPath());
        QCOMPARE(socket.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                 QFile::Permissions());

        // Without arguments: ends at once, the running one stays.
        auto second = env.Start();
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitCode(), 0);
        // With arguments (one naming no file): handed over, acknowledged, ends.
        auto third = env.Start({QStringLiteral("a.vcp"), QStringLiteral("/no/such/b.vcp")});
        QVERIFY(third->waitForFinished(20000));
        QCOMPARE(third->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);

        // The running instance answers the activation request and a hand-over directly.
        QCOMPARE(env.Send(WM_ACTIVATE_INSTANCE), 1);
        QCOMPARE(env.Send(WM_COPYDATA, BuildHandOverBuffer({QStringLiteral("x.vcp")}), CopyDataTag), 1);
        QCOMPARE(env.Send(WM_COPYDATA, BuildHandOverBuffer({QStringLiteral("x.vcp")}), 1), 0);

        // A peer announcing an absurd size is dropped without harming the instance.
        QLocalSocket rogue;
        rogue.connectToServer(env.SocketPath());
        QVERIFY(rogue.waitForConnected(2000));
        QByteArray header(16, '\0');
        qToLittleEndian<quint32>(WM_COPYDATA, header.data());
        qToLittleEndian<quint32>(0x7FFFFFFF, header.data() + 12);
        rogue.write(header);
        rogue.flush();
        QTRY_COMPARE_WITH_TIMEOUT(rogue.state(), QLocalSocket::UnconnectedState, 5000);
        QCOMPARE(env.Send(WM_ACTIVATE_INSTANCE), 1);
        Stop(*first);
    }

    // A start that hands its files over lets go of the start-up lock as soon as the editor
    // answers: the reply may wait on a question to the user, and a third start must not wait.
    void handOverLetsGoOfTheLockBeforeTheReply()
    {
        TEditorEnvironment env;
        struct TLockProbe : TRecordingReceiver {
            QString Runtime;
            int FreeDuringHandOver = -1;
            bool CommandLineReceived(const QStringList &AArgs) override
            {
                const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
                qputenv("XDG_RUNTIME_DIR", Runtime.toLocal8Bit());
                TInstanceServer probe{QLatin1String(MainWindowClass)};
                FreeDuringHandOver = probe.Lock(0) ? 1 : 0;
                probe.Unlock();
                qputenv("XDG_RUNTIME_DIR", saved);
                return TRecordingReceiver::CommandLineReceived(AArgs);
            }
        } receiver;
        receiver.Runtime = env.RuntimePath();
        auto server = env.ListenAsRunningEditor(&receiver);
        QVERIFY(server);
        auto second = env.Start({QStringLiteral("a.vcp")});
        QTRY_COMPARE_WITH_TIMEOUT(receiver.Received.size(), 1, 20000);
        QCOMPARE(receiver.FreeDuringHandOver, 1);
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 20000);
        QCOMPARE(second->exitCode(), 0);
    }

    void handOverArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("handed");
        QTest::newRow("absolute kept") << QStringList{"/p/a.vcp"} << QStringList{"/p/a.vcp"};
        QTest::newRow("relative made absolute") << QStringList{"a.vcp", "../b.vcp", "sub/c.vcp"}
                                                << QStringList{"/work/here/a.vcp", "/work/b.vcp", "/work/here/sub/c.vcp"};
        QTest::newRow("toolkit options dropped") << QStringList{"-platform", "foo", "a.vcp", "-display", ":3", "-reverse"}
                                                 << QStringList{"/work/here/a.vcp"};
        QTest::newRow("option with its value inline") << QStringList{"--platform=offscreen", "/x.vcp"} << QStringList{"/x.vcp"};
        QTest::newRow("unknown dash argument is a file") << QStringList{"-odd.vcp"} << QStringList{"/work/here/-odd.vcp"};
        QTest::newRow("empty argument stays") << QStringList{""} << QStringList{""};
        QTest::newRow("files after --") << QStringList{"--", "-platform", "--x"}
                                        << QStringList{"/work/here/-platform", "/work/here/--x"};
    }

    void titleBarOnScreens_data()
    {
        QTest::addColumn<QRect>("title");
        QTest::addColumn<QPoint>("expected"); // (-9999, -9999): on no screen
        // Two screens side by side, the left one at negative coordinates and taller.
        QTest::newRow("inside") << QRect(30, 40, 404, 24) << QPoint(30, 40);
        QTest::newRow("on the left screen") << QRect(-1000, 10, 404, 24) << QPoint(-1000, 10);
        QTest::newRow("across both screens") << QRect(-200, 100, 404, 24) << QPoint(-200, 100);
        QTest::newRow("mostly above") << QRect(30, -21, 404, 24) << QPoint(30, 0);
        QTest::newRow("past the right edge") << QRect(1100, 300, 404, 24) << QPoint(876, 300);
        QTest::newRow("above the left screen") << QRect(-1000, -10, 404, 24) << QPoint(-1000, 0);
        QTest::newRow("on none") << QRect(3000, 3000, 404, 24) << QPoint(-9999, -9999);
    }
    void titleBarOnScreens()
    {
        QFETCH(QRect, title);
        QFETCH(QPoint, expected);
        const QList<QRect> screens{QRect(0, 0, 1280, 800), QRect(-1280, 0, 1280, 1024)};
        const std::optional<QPoint> at = TitleBarOnScreens(title, screens);
        QCOMPARE(at.value_or(QPoint(-9999, -9999)), expected);
    }

    void unknownOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("unknown");
        QTest::newRow("double dash") << QStringList{"--bogus"} << "--bogus";
        QTest::newRow("single dash after a file") << QStringList{"a.vcp", "-x"} << "-x";
        QTest::newRow("with a value") << QStringList{"--bogus=1", "a.vcp"} << "--bogus=1";
        QTest::newRow("toolkit options") << QStringList{"-platform", "offscreen", "--style=fusion", "-reverse", "a.vcp"}
                                         << QString();
        QTest::newRow("a toolkit option's value") << QStringList{"-display", "--odd"} << QString();
        QTest::newRow("a project named with a dash") << QStringList{"-odd.VCP"} << QString();
        QTest::newRow("files after --") << QStringList{"--", "--bogus"} << QString();
        QTest::newRow("an existing file") << QStringList{"-existing"} << QString();
    }
    void unknownOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, unknown);
        QTemporaryDir here;
        QFile existing(QDir(here.path()).filePath(QStringLiteral("-existing")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        QCOMPARE(UnknownOption(args, here.path()), unknown);
    }

    // "vocora --bogus" says what is wrong and ends with 2, as the command-line tool does; it
    // hands nothing over to the running editor.
    void unknownOptionEndsTheStart()
    {
        TEditorEnvironment env;
        TRecordingReceiver receiver;
        auto server = env.ListenAsRunningEditor(&receiver);
        QVERIFY(server);
        auto second = env.Start({QStringLiteral("--bogus"), QStringLiteral("a.vcp")}, QString(),
                                QProcess::SeparateChannels);
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 20000);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 2);
        const QString errors = QString::fromLocal8Bit(second->readAllStandardError());
        QVERIFY2(errors.startsWith(QStringLiteral("vocora: unknown option --bogus\n")), qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("Usage: vocora")), qPrintable(errors));
        QVERIFY(receiver.Received.isEmpty());
        QCOMPARE(receiver.Activations, 0);
    }
    void handOverArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, handed);
        QCOMPARE(HandOverArguments(args, QStringLiteral("/work/here")), handed);
    }

    // A second start resolves its relative paths against its own folder and keeps the
    // toolkit's options to itself: with "-platform foo" it still reaches the running editor
    // (the toolkit never starts) and ends with 0.
    void secondStartFromAnotherFolder()
    {
        TEditorEnvironment env;
        TRecordingReceiver receiver;
        auto server = env.ListenAsRunningEditor(&receiver);
        QVERIFY(server);
        QTemporaryDir elsewhere;
        auto second = env.Start({QStringLiteral("-platform"), QStringLiteral("foo"), QStringLiteral("rel/a.vcp")},
                                elsewhere.path());
        QTRY_COMPARE_WITH_TIMEOUT(receiver.Received.size(), 1, 20000);
        QCOMPARE(receiver.Received.first(), QStringList{QDir(elsewhere.path()).filePath(QStringLiteral("rel/a.vcp"))});
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 20000);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(receiver.Activations, 1);
    }

    // A hand-over the running editor refuses (here: past the size limit) ends the second
    // start with a reason and a non-zero code; it never opens a second editor.
    void refusedHandOverOpensNoSecondEditor_data()
    {
        QTest::addColumn<bool>("oversized");
        QTest::newRow("six arguments of 100,000 characters") << true;
        QTest::newRow("editor answers 0") << false;
    }
    void refusedHandOverOpensNoSecondEditor()
    {
        QFETCH(bool, oversized);
        TEditorEnvironment env;
        TRecordingReceiver receiver;
        receiver.Accept = false;
        auto server = env.ListenAsRunningEditor(&receiver);
        QVERIFY(server);
        QStringList args{QStringLiteral("/a.vcp")};
        if (oversized)
            args = QStringList(6, QStringLiteral("/") + QString(100000, QLatin1Char('x')));
        auto second = env.Start(args);
        second->setReadChannel(QProcess::StandardError);
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 20000);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QVERIFY(second->exitCode() != 0);
        QVERIFY(server->IsListening()); // still the one editor
        QCOMPARE(receiver.Activations, 1);
    }

    void staleSocketAfterCrashIsRecovered()
    {
        TEditorEnvironment env;
        auto first = env.Start();
        QVERIFY(env.WaitListening());
        ::kill(pid_t(first->processId()), SIGKILL);
        first->waitForFinished(5000);
        QVERIFY(QFileInfo::exists(env.SocketPath())); // left behind by the crash

        auto next = env.Start({QStringLiteral("a.vcp")});
        QVERIFY(env.WaitListening());
        // An answer from the socket proves the new instance took it over and is serving.
        QCOMPARE(env.Send(WM_ACTIVATE_INSTANCE), 1);
        QCOMPARE(next->state(), QProcess::Running);
        Stop(*next);
    }
};

QTEST_GUILESS_MAIN(TStartUpTest)
#include "tst_startup.moc"
