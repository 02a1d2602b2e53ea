// The device libraries as the editor uses them: loaded at run time, talking to a real
// vocora-board process on a private socket.

#include "device/unHIDIntf.h"
#include "devicelib/unPostedCall.h"
#include "device/unVocoraIntf.h"
#include "devicelib/unVocoraProtocol.h"
#include "device/unVocoraTypes.h"
#include "tstWavFile.h"

#include "VocoraTestBoard.h"
#include "VocoraTestCore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Upper bound of every wait for an event: generous, as the machine may be loaded (or running
// under a sanitizer). Tests never wait for the clock itself.
using VocoraTest::WAIT_MS;
// The library's waits in these tests: attaching is quick, and a reply never times out by luck.
constexpr const char *ATTACH_RETRY_MS = "20";
constexpr const char *REPLY_TIMEOUT_MS = "20000";
// Where the reply timeout is the point: short, so that the case does not wait long for it.
constexpr const char *SHORT_REPLY_TIMEOUT_MS = "100";

QString BinDir()
{
    return QCoreApplication::applicationDirPath();
}

using VocoraTest::WaitUntil;

// Runs AWork on ATarget's thread and waits until it has run. What the two threads share lives
// on the heap, held by both, so nothing refers to this thread's stack.
void RunOn(vocproto::TCallTarget &ATarget, std::function<void()> AWork)
{
    struct TDone
    {
        std::mutex mutex;
        std::condition_variable cond;
        bool ran = false;
    };
    auto done = std::make_shared<TDone>();
    ATarget.Post([done, work = std::move(AWork)] {
        work();
        std::lock_guard lock(done->mutex);
        done->ran = true;
        done->cond.notify_all();
    });
    std::unique_lock lock(done->mutex);
    done->cond.wait(lock, [&] { return done->ran; });
}

// Delivers what is already queued for this thread (notifications posted before now).
void DeliverQueued()
{
    QCoreApplication::processEvents();
}

// The six exports, resolved once like the editor's loader does.
struct TLibraries
{
    QLibrary vocora{BinDir() + QStringLiteral("/libvocora.so")};
    QLibrary hid{BinDir() + QStringLiteral("/libusb_hid.so")};
    TVocoraDllBegin vocoraBegin = nullptr;
    TGetVocoraIntf getVocora = nullptr;
    TVocoraDllEnd vocoraEnd = nullptr;
    THidDllBegin hidBegin = nullptr;
    TGetHidIntf getHid = nullptr;
    THidDllEnd hidEnd = nullptr;

    bool Load()
    {
        if (!vocora.load() || !hid.load())
            return false;
        vocoraBegin = reinterpret_cast<TVocoraDllBegin>(vocora.resolve(VOCORA_EXPORT_BEGIN));
        getVocora = reinterpret_cast<TGetVocoraIntf>(vocora.resolve(VOCORA_EXPORT_GET_INTF));
        vocoraEnd = reinterpret_cast<TVocoraDllEnd>(vocora.resolve(VOCORA_EXPORT_END));
        hidBegin = reinterpret_cast<THidDllBegin>(hid.resolve(HID_EXPORT_BEGIN));
        getHid = reinterpret_cast<TGetHidIntf>(hid.resolve(HID_EXPORT_GET_INTF));
        hidEnd = reinterpret_cast<THidDllEnd>(hid.resolve(HID_EXPORT_END));
        return vocoraBegin && getVocora && vocoraEnd && hidBegin && getHid && hidEnd;
    }
};

TLibraries *gLibs = nullptr;

// What the handlers saw.
std::atomic<int> gConnected{0};
std::atomic<int> gDisconnected{0};
std::atomic<bool> gWrongThread{false};
QThread *gMainThread = nullptr;

void OnConnected()
{
    if (QThread::currentThread() != gMainThread)
        gWrongThread = true;
    ++gConnected;
}

void OnDisconnected()
{
    if (QThread::currentThread() != gMainThread)
        gWrongThread = true;
    ++gDisconnected;
}

// A board process. Stopping it must end it cleanly: a crash or an error status fails the test.
class TBoard : public VocoraTest::TBoardProcess
{
public:
    TBoard(const QString &ASocket, const QString &ALog)
    {
        SetSocket(ASocket);
        SetLogFile(ALog);
    }
    ~TBoard() { Stop(); }

    bool Start(const QStringList &AArgs = {})
    {
        Stop();
        return TBoardProcess::Start(AArgs);
    }
    void Stop()
    {
        const QString problem = TBoardProcess::Stop();
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    }
    // Pulling the cable: no goodbye.
    void Kill() { TBoardProcess::Stop(true); }
};

// Under a sanitizer the resident size is the sanitizer's (shadow memory, freed blocks held in
// quarantine), not the program's: memory bounds are checked by the plain build only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool MEMORY_MEASURABLE = false;
#else
constexpr bool MEMORY_MEASURABLE = true;
#endif

// VmRSS of a process, in KiB; -1 when it cannot be read.
qint64 ResidentKiB(qint64 APid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(APid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QByteArray Report(uint8_t AOp, uint8_t ASeq, std::vector<uint8_t> APayload = {})
{
    vocproto::TFrame frame;
    frame.op = AOp;
    frame.seq = ASeq;
    frame.payload = std::move(APayload);
    uint8_t report[vocproto::REPORT_SIZE];
    vocproto::Encode(frame, report);
    return QByteArray(reinterpret_cast<const char *>(report), sizeof report);
}

// A host of our own making, speaking raw frames to the board.
class TRawHost
{
public:
    bool Connect(const QString &APath)
    {
        FSocket.connectToServer(APath);
        return FSocket.waitForConnected(WAIT_MS);
    }
    void Send(const QByteArray &ABytes)
    {
        FSocket.write(ABytes);
        FSocket.flush();
    }
    // The next frame from the board that answers ASeq (others are skipped); false when none
    // came or the link went.
    bool Answer(uint8_t ASeq, vocproto::TFrame &AFrame)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < WAIT_MS) {
            while (FSocket.bytesAvailable() >= qint64(vocproto::REPORT_SIZE)) {
                const QByteArray raw = FSocket.read(vocproto::REPORT_SIZE);
                if (vocproto::Decode(reinterpret_cast<const uint8_t *>(raw.constData()), AFrame)
                        == vocproto::TDecodeResult::Ok
                    && AFrame.seq == ASeq)
                    return true;
            }
            if (FSocket.state() != QLocalSocket::ConnectedState || !FSocket.waitForReadyRead(WAIT_MS))
                return false;
        }
        return false;
    }
    bool Greeted(uint8_t ASeq)
    {
        Send(Report(vocproto::OP_HELLO, ASeq));
        vocproto::TFrame reply;
        return Answer(ASeq, reply) && reply.op == (vocproto::OP_HELLO | vocproto::REPLY) && reply.status == vocproto::ST_OK;
    }
    QLocalSocket &Socket() { return FSocket; }

private:
    QLocalSocket FSocket;
};

// A folder the user "nobody" may create its socket in, for a program run as that user; empty
// with the reason why where that cannot be done.
struct TOtherUser
{
    QString folder;
    QString whyNot;
    uid_t uid = 0;
    QStringList wrapper;  // runs a command as that user
};

TOtherUser OtherUser(const QTemporaryDir &ADir)
{
    TOtherUser other;
    const passwd *nobody = ::getpwnam("nobody");
    const group *nogroup = ::getgrnam("nogroup");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (::getuid() != 0)
        other.whyNot = QStringLiteral("only root can run a program as another user here");
    else if (!nobody || !nogroup)
        other.whyNot = QStringLiteral("there is no user nobody or no group nogroup");
    else if (setpriv.isEmpty())
        other.whyNot = QStringLiteral("setpriv is missing");
    if (!other.whyNot.isEmpty())
        return other;
    other.uid = nobody->pw_uid;
    other.folder = ADir.filePath(QStringLiteral("nobody"));
    QDir().mkpath(other.folder);
    // The test's folder is passed through, the other user's one is its own.
    if (::chmod(QFile::encodeName(ADir.path()).constData(), 0711) != 0
        || ::chown(QFile::encodeName(other.folder).constData(), nobody->pw_uid, nogroup->gr_gid) != 0) {
        other.whyNot = QStringLiteral("cannot hand a folder to nobody: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return other;
    }
    other.wrapper = {setpriv, QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                     QStringLiteral("--clear-groups"), QStringLiteral("--")};
    return other;
}

// What the libraries write through Qt's message handler.
std::mutex gMessagesMutex;
QStringList gMessages;

void CollectMessage(QtMsgType, const QMessageLogContext &, const QString &AText)
{
    std::lock_guard lock(gMessagesMutex);
    gMessages << AText;
}

int MessageCount(const QString &AText)
{
    std::lock_guard lock(gMessagesMutex);
    int count = 0;
    for (const QString &message : gMessages)
        count += message.contains(AText) ? 1 : 0;
    return count;
}

// Collects the messages while it lives.
struct TMessageCollector
{
    TMessageCollector()
    {
        std::lock_guard lock(gMessagesMutex);
        gMessages.clear();
        FPrevious = qInstallMessageHandler(&CollectMessage);
    }
    ~TMessageCollector() { qInstallMessageHandler(FPrevious); }
    QtMessageHandler FPrevious = nullptr;
};

class DeviceLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        gConnected = 0;
        gDisconnected = 0;
        gWrongThread = false;
        // Read when the link is created, so that every test has a board of its own.
        qputenv("VOCORA_BOARD_SOCKET", FDir.filePath(QStringLiteral("board.sock")).toLocal8Bit());
        qputenv("VOCORA_ATTACH_RETRY_MS", ATTACH_RETRY_MS);
        qputenv("VOCORA_REPLY_TIMEOUT_MS", REPLY_TIMEOUT_MS);
        FBoard = std::make_unique<TBoard>(FDir.filePath(QStringLiteral("board.sock")),
                                          FDir.filePath(QStringLiteral("board.log")));
        gLibs->vocoraBegin();
        gLibs->hidBegin();
        ASSERT_EQ(gLibs->getHid(&FHid), VOCORA_S_OK);
        ASSERT_EQ(gLibs->getVocora(&FVocora), VOCORA_S_OK);
        ASSERT_TRUE(FHid && FVocora);
        FVocora->AttachHidInterface(FHid);
    }

    void TearDown() override
    {
        if (FVocora)
            FVocora->Release();
        if (FHid)
            FHid->Release();
        gLibs->vocoraEnd();
        gLibs->hidEnd();
        FBoard.reset();
        EXPECT_FALSE(gWrongThread) << "a handler ran on another thread";
    }

    void RegisterHandlers()
    {
        FVocora->SetOnConnected(&OnConnected);
        FVocora->SetOnDisconnected(&OnDisconnected);
    }

    bool StartAndConnect(const QStringList &AArgs = {})
    {
        return FBoard->Start(AArgs) && WaitUntil([this] { return FVocora->IsConnected() != 0; });
    }

    // A fresh device interface on the same link, with the reply timeout it reads when created.
    void ReopenInterface(const char *AReplyTimeoutMs)
    {
        qputenv("VOCORA_REPLY_TIMEOUT_MS", AReplyTimeoutMs);
        FVocora->Release();
        gLibs->vocoraEnd();
        gLibs->vocoraBegin();
        ASSERT_EQ(gLibs->getVocora(&FVocora), VOCORA_S_OK);
        FVocora->AttachHidInterface(FHid);
    }

    // Fresh libraries whose link looks for the board at APath.
    void ReopenLink(const QString &APath)
    {
        FVocora->Release();
        FHid->Release();
        gLibs->vocoraEnd();
        gLibs->hidEnd();
        qputenv("VOCORA_BOARD_SOCKET", APath.toLocal8Bit());
        gLibs->vocoraBegin();
        gLibs->hidBegin();
        ASSERT_EQ(gLibs->getHid(&FHid), VOCORA_S_OK);
        ASSERT_EQ(gLibs->getVocora(&FVocora), VOCORA_S_OK);
        FVocora->AttachHidInterface(FHid);
    }

    QString SocketPath() const { return FDir.filePath(QStringLiteral("board.sock")); }

    QTemporaryDir FDir;
    std::unique_ptr<TBoard> FBoard;
    IHidIntf *FHid = nullptr;
    IVocoraIntf *FVocora = nullptr;
};

QByteArray SampleData(const QString &AName)
{
    QFile file(QStringLiteral(VOCORA_SAMPLES_DIR "/") + AName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    const qsizetype at = all.indexOf("data");
    return at < 0 ? QByteArray() : all.mid(at + 8);
}

void WriteSilentWav(const QString &APath, int ASamples)
{
    QByteArray samples;
    for (int i = 0; i < ASamples; ++i)
        samples.append(Pcm16({int16_t((i % 7) - 3)}));  // a faint hiss, far below any voice
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(MakeWav(1, 1, 8000, 16, samples));
}

// ---- presence ----

TEST_F(DeviceLink, PlugAndUnplugReachTheHandlersOnTheRegisteringThread)
{
    RegisterHandlers();
    EXPECT_EQ(FVocora->GetOnConnected(), &OnConnected);
    EXPECT_EQ(FVocora->GetOnDisconnected(), &OnDisconnected);
    EXPECT_FALSE(FVocora->IsConnected());

    ASSERT_TRUE(FBoard->Start());
    ASSERT_TRUE(WaitUntil([] { return gConnected == 1; }));
    EXPECT_TRUE(FVocora->IsConnected());
    EXPECT_EQ(gDisconnected, 0);

    FBoard->Kill();
    ASSERT_TRUE(WaitUntil([] { return gDisconnected == 1; }));
    EXPECT_FALSE(FVocora->IsConnected());

    // Plugging it in again is noticed without anything asked of the library. Each report is
    // checked to be the only one once the next has come, which would follow a second one.
    ASSERT_TRUE(FBoard->Start());
    ASSERT_TRUE(WaitUntil([] { return gConnected == 2; }));
    EXPECT_EQ(gDisconnected, 1);
    FBoard->Stop();
    ASSERT_TRUE(WaitUntil([] { return gDisconnected == 2; }));
    EXPECT_EQ(gConnected, 2);
}

std::atomic<QThread *> gHandlerThread{nullptr};

void OnConnectedAnywhere()
{
    gHandlerThread = QThread::currentThread();
}

// Handlers run on the thread that set them, whichever that is, as long as it runs an event loop.
TEST_F(DeviceLink, HandlersRunOnTheThreadThatRegisteredThem)
{
    QThread worker;
    worker.start();
    vocproto::TCallTarget onWorker;
    onWorker.moveToThread(&worker);
    RunOn(onWorker, [this] { FVocora->SetOnConnected(&OnConnectedAnywhere); });
    ASSERT_TRUE(FBoard->Start());
    EXPECT_TRUE(WaitUntil([] { return gHandlerThread != nullptr; }));
    EXPECT_EQ(gHandlerThread.load(), &worker);
    // Taken back on this thread: the handler is now this thread's.
    gHandlerThread = nullptr;
    FVocora->SetOnConnected(&OnConnectedAnywhere);
    EXPECT_TRUE(WaitUntil([] { return gHandlerThread != nullptr; }));
    EXPECT_EQ(gHandlerThread.load(), QThread::currentThread());
    FVocora->SetOnConnected(nullptr);
    worker.quit();
    worker.wait();
}

TEST_F(DeviceLink, ABoardAlreadyAttachedIsReportedAtRegistrationOnce)
{
    ASSERT_TRUE(StartAndConnect());
    RegisterHandlers();
    EXPECT_EQ(gConnected, 0) << "reported later, not from inside the registration";
    ASSERT_TRUE(WaitUntil([] { return gConnected == 1; }));
    // A second report would have come before the board's going is reported.
    FBoard->Stop();
    ASSERT_TRUE(WaitUntil([] { return gDisconnected == 1; }));
    EXPECT_EQ(gConnected, 1);
}

TEST_F(DeviceLink, NoBoardMeansNoDeviceAndNoWaiting)
{
    // With a reply timeout of ten minutes, any wait for the missing board would show.
    ReopenInterface("600000");
    QElapsedTimer timer;
    timer.start();
    TVocoraScratchPad pad{};
    uint32_t size = 7;
    EXPECT_FALSE(FVocora->IsConnected());
    EXPECT_FALSE(FVocora->ReadScratchPad(&pad));
    EXPECT_FALSE(FVocora->RecordCommand(5, 0, &size));
    EXPECT_EQ(size, 0u);
    EXPECT_LT(timer.elapsed(), 300000) << "nothing should wait for a board that is not there";
}

// IsConnected is a read of the known state: it is asked from the UI thread while the greeting
// may still be waiting for a slow board.
TEST_F(DeviceLink, IsConnectedNeverWaitsForTheGreeting)
{
    ReopenInterface("600000");
    RegisterHandlers();
    ASSERT_TRUE(FBoard->Start({QStringLiteral("--late"), QStringLiteral("HELLO:600000")}));
    ASSERT_TRUE(WaitUntil([this] { return FBoard->LogHas(QStringLiteral("HELLO -> OK")); }));
    // The greeting now waits for its answer; asking must not join that wait.
    EXPECT_FALSE(FVocora->IsConnected());
    DeliverQueued();
    EXPECT_EQ(gConnected, 0);
    // Unplugging ends the wait at once; the next board is greeted as usual.
    FBoard->Stop();
    ASSERT_TRUE(FBoard->Start());
    ASSERT_TRUE(WaitUntil([] { return gConnected == 1; }));
    EXPECT_TRUE(FVocora->IsConnected());
    EXPECT_EQ(gDisconnected, 0) << "a board that never answered was never connected";
}

TEST_F(DeviceLink, OnlyABoardThatAnsweredTheGreetingIsConnected)
{
    RegisterHandlers();
    ASSERT_TRUE(FBoard->Start({QStringLiteral("--fail"), QStringLiteral("HELLO")}));
    // Greeted again and again; by the second refusal the first has had all its effects.
    ASSERT_TRUE(WaitUntil([this] { return FBoard->LogCount(QStringLiteral("HELLO -> FAILED")) >= 2; }));
    DeliverQueued();
    EXPECT_FALSE(FVocora->IsConnected());
    EXPECT_EQ(gConnected, 0);
    TVocoraScratchPad pad;
    EXPECT_FALSE(FVocora->ReadScratchPad(&pad));

    FBoard->Stop();
    ASSERT_TRUE(FBoard->Start({QStringLiteral("--fail"), QStringLiteral("HELLO:once")}));
    ASSERT_TRUE(WaitUntil([] { return gConnected == 1; }));
    EXPECT_TRUE(FVocora->IsConnected());
    EXPECT_TRUE(FBoard->LogHas(QStringLiteral("HELLO -> FAILED")));
    EXPECT_EQ(gDisconnected, 0);
}

TEST_F(DeviceLink, DisconnectReleasesTheBoardUntilItIsPluggedInAgain)
{
    RegisterHandlers();
    ASSERT_TRUE(FBoard->Start());
    ASSERT_TRUE(WaitUntil([] { return gConnected == 1; }));

    EXPECT_TRUE(FVocora->Disconnect());
    EXPECT_FALSE(FVocora->IsConnected());
    EXPECT_TRUE(FBoard->LogHas(QStringLiteral("RELEASE -> OK")));
    ASSERT_TRUE(WaitUntil([this] { return FBoard->LogHas(QStringLiteral("# host detached")); }));
    EXPECT_FALSE(FVocora->IsConnected());

    FBoard->Signal(SIGUSR1);  // unplug and plug in again
    ASSERT_TRUE(WaitUntil([] { return gConnected == 2; }));
    EXPECT_TRUE(FVocora->IsConnected());
    // The caller has shown the disconnection itself: none was reported before the board came back.
    EXPECT_EQ(gDisconnected, 0);
}

TEST_F(DeviceLink, AReleasedBoardCanPlugItselfInAgain)
{
    RegisterHandlers();
    ASSERT_TRUE(FBoard->Start({QStringLiteral("--replug-after"), QStringLiteral("50")}));
    ASSERT_TRUE(WaitUntil([] { return gConnected == 1; }));
    EXPECT_TRUE(FVocora->Disconnect());
    ASSERT_TRUE(WaitUntil([] { return gConnected == 2; }));
    EXPECT_EQ(gDisconnected, 0);
    EXPECT_TRUE(FVocora->IsConnected());
}

TEST_F(DeviceLink, ASecondBoardLeavesTheSocketInUseAlone)
{
    ASSERT_TRUE(StartAndConnect());
    QProcess second;
    second.start(BinDir() + QStringLiteral("/vocora-board"),
                 {QStringLiteral("--socket"), FDir.filePath(QStringLiteral("board.sock"))});
    ASSERT_TRUE(second.waitForFinished(WAIT_MS));
    EXPECT_EQ(second.exitCode(), 2);
    EXPECT_TRUE(QString::fromLocal8Bit(second.readAllStandardError()).contains(QStringLiteral("already plugged in")));
    TVocoraScratchPad pad;
    EXPECT_TRUE(FVocora->ReadScratchPad(&pad));

    // A board that died leaves its socket behind; the next one takes its place. The link must
    // have seen the old one go first, or "connected" would still speak of it.
    FBoard->Kill();
    ASSERT_TRUE(WaitUntil([this] { return !FVocora->IsConnected(); }));
    ASSERT_TRUE(StartAndConnect());
    EXPECT_TRUE(FVocora->ReadScratchPad(&pad));
}

// ---- records ----

TEST_F(DeviceLink, DeviceInfoTellsTheBoardType)
{
    for (const int type : {0, 40}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(StartAndConnect({QStringLiteral("--device-type"), QString::number(type)}));
        TDeviceInfo info;
        std::memset(&info, 0xCC, sizeof info);
        info.infoVersion = 0;
        ASSERT_TRUE(FVocora->ReadDeviceInfo(&info));
        EXPECT_EQ(info.deviceType, type);
        EXPECT_EQ(reinterpret_cast<const uint8_t *>(&info)[16], type);
        EXPECT_EQ(info.infoVersion, 1);
        EXPECT_EQ(info.maxWordBytes, type == 40 ? 24000u : 32000u);
        EXPECT_STREQ(info.manufacturer, "Vocora");
        FBoard->Stop();
        ASSERT_TRUE(WaitUntil([this] { return !FVocora->IsConnected(); }));
    }
}

TEST_F(DeviceLink, ScratchPadRoundTripKeepsTheBoardsOwnFields)
{
    ASSERT_TRUE(StartAndConnect({QStringLiteral("--memory-size"), QStringLiteral("65536")}));
    TVocoraScratchPad pad;
    ASSERT_TRUE(FVocora->ReadScratchPad(&pad));
    const TMemCfg map = pad.memcfg;
    EXPECT_EQ(map.rStart, 0u);
    EXPECT_EQ(map.rEnd, 65536u);
    EXPECT_LT(map.rStart, map.rNFrame);
    EXPECT_LT(map.rNFrame, map.rAction);
    EXPECT_LT(map.rAction, map.rTemplate);
    EXPECT_LT(map.rTemplate, map.rEnd);
    const uint8_t padding[2] = {pad.rCurr.padding[0], pad.rCurr.padding[1]};

    pad.rCurr.rCount = 2;
    pad.rCurr.rBase = map.rTemplate + 920;
    pad.params = TParams{24000, 12.5f, 35, 10, 115200};
    SetOptionField(pad.options, OPTION_AUTO_THRESHOLD, 0);
    SetOptionField(pad.options, OPTION_BIT1, 1);
    SetOptionField(pad.options, OPTION_BIT2, 1);
    SetOptionField(pad.options, OPTION_COMM_INTF, COMM_INTF_USB);
    pad.gpiocfg = TGpioCfg{0, 0x0805};
    ASSERT_TRUE(FVocora->PrepareUpload());
    ASSERT_TRUE(FVocora->WriteScratchPad(&pad));

    TVocoraScratchPad back;
    ASSERT_TRUE(FVocora->ReadScratchPad(&back));
    EXPECT_EQ(std::memcmp(&back, &pad, sizeof pad), 0);
    EXPECT_EQ(back.rCurr.padding[0], padding[0]);
    EXPECT_EQ(back.rCurr.padding[1], padding[1]);

    // The parameters and options alone, as before a recording.
    TParams params{16000, 20.0f, 70, 5, 9600};
    TOptions options = back.options;
    SetOptionField(options, OPTION_AUTO_THRESHOLD, 1);
    EXPECT_TRUE(FVocora->WriteParams(&params, 0));
    EXPECT_TRUE(FVocora->WriteOptions(&options, 0));
    ASSERT_TRUE(FVocora->ReadScratchPad(&back));
    EXPECT_EQ(std::memcmp(&back.params, &params, sizeof params), 0);
    EXPECT_EQ(back.options.val, options.val);

    // The memory map is the board's: a record that changes it is refused and nothing changes.
    TVocoraScratchPad bad = back;
    bad.memcfg.rTemplate += 4;
    EXPECT_FALSE(FVocora->WriteScratchPad(&bad));
    TVocoraScratchPad after;
    ASSERT_TRUE(FVocora->ReadScratchPad(&after));
    EXPECT_EQ(std::memcmp(&after, &back, sizeof back), 0);
}

// ---- recording ----

TEST_F(DeviceLink, RecordingGivesTheUtterancePcmAndAConsistentTemplate)
{
    ASSERT_TRUE(StartAndConnect({QStringLiteral("--utterances"), QStringLiteral(VOCORA_SAMPLES_DIR),
                                 QStringLiteral("--record-delay"), QStringLiteral("0")}));
    // The samples hold several takes of each word: recordings hear the first take, word by word.
    const QStringList files = {QStringLiteral("lights-off-1.wav"), QStringLiteral("lights-on-1.wav")};

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[i].toStdString());
        uint32_t size = 0;
        ASSERT_TRUE(FVocora->RecordCommand(5, 0, &size));
        ASSERT_GT(size, 0u);
        EXPECT_LE(size, 5u * 16000u);
        EXPECT_EQ(size % 2, 0u);

        std::vector<uint8_t> pcm(size);
        ASSERT_TRUE(FVocora->ReadRecordedPcm(pcm.data()));
        // The PCM is a stretch of the file the board heard, unchanged through the transfer.
        const QByteArray heard(reinterpret_cast<const char *>(pcm.data()), qsizetype(size));
        EXPECT_TRUE(SampleData(files[i]).contains(heard));

        // The template goes into a buffer of the PCM's size and never beyond it.
        std::vector<uint8_t> buffer(size + 64, 0xAB);
        ASSERT_TRUE(FVocora->ReadRecordedTemplate(buffer.data()));
        int32_t frames, frameLength;
        std::memcpy(&frames, buffer.data(), 4);
        std::memcpy(&frameLength, buffer.data() + 4, 4);
        EXPECT_GT(frames, 0);
        EXPECT_EQ(frameLength, 16);
        const uint64_t templateSize = 8 + uint64_t(frames) * uint64_t(frameLength) * 4;
        EXPECT_LE(templateSize, size);
        // 25 ms frames at a 10 ms hop over the recording.
        EXPECT_EQ(frames, int32_t((size / 2 - 200) / 80 + 1));
        for (size_t k = size; k < buffer.size(); ++k)
            ASSERT_EQ(buffer[k], 0xAB) << "written past the PCM size";
        for (int32_t v = 0; v < frames * frameLength; ++v) {
            float value;
            std::memcpy(&value, buffer.data() + 8 + 4 * v, 4);
            ASSERT_TRUE(std::isfinite(value));
        }
        EXPECT_TRUE(FBoard->LogHas(QStringLiteral("RECORD timeout=5 mode=0 -> OK pcmSize=%1").arg(size)));
        EXPECT_TRUE(FBoard->LogHas(QStringLiteral("source=%1").arg(files[i])));
    }
}

TEST_F(DeviceLink, HearingNothingGivesSizeZero)
{
    const QString quiet = FDir.filePath(QStringLiteral("quiet"));
    ASSERT_TRUE(QDir().mkpath(quiet));
    WriteSilentWav(quiet + QStringLiteral("/hiss.wav"), 12000);
    const QList<QStringList> boards = {
        {QStringLiteral("--silence")},
        {QStringLiteral("--utterances"), quiet},
        {QStringLiteral("--utterances"), FDir.filePath(QStringLiteral("empty"))},
    };
    QDir().mkpath(FDir.filePath(QStringLiteral("empty")));
    for (const QStringList &args : boards) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        ASSERT_TRUE(StartAndConnect(args + QStringList{QStringLiteral("--record-delay"), QStringLiteral("0")}));
        uint32_t size = 99;
        ASSERT_TRUE(FVocora->RecordCommand(1, 0, &size));
        EXPECT_EQ(size, 0u);
        uint8_t buffer[16];
        EXPECT_FALSE(FVocora->ReadRecordedPcm(buffer));
        EXPECT_FALSE(FVocora->ReadRecordedTemplate(buffer));
        FBoard->Stop();
        ASSERT_TRUE(WaitUntil([this] { return !FVocora->IsConnected(); }));
    }
}

// The PC's microphone, fed from a private PulseAudio whose null sink plays a sample.
TEST_F(DeviceLink, MicrophoneHearsWhatIsPlayed)
{
    const QString pulse = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    const QString paplay = QStandardPaths::findExecutable(QStringLiteral("paplay"));
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (pulse.isEmpty() || paplay.isEmpty() || pactl.isEmpty())
        GTEST_SKIP() << "PulseAudio is not installed";
    QTemporaryDir runtime(QStringLiteral("/tmp/vpa-XXXXXX"));
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("HOME"), runtime.path());
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + runtime.filePath(QStringLiteral("pulse/native")));

    QProcess server;
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(pulse, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("--load=module-native-protocol-unix"),
                         QStringLiteral("--load=module-null-sink sink_name=vsink rate=8000 format=s16le channels=1 norewinds=1"),
                         QStringLiteral("--load=module-remap-source master=vsink.monitor source_name=vmic")});
    ASSERT_TRUE(server.waitForStarted(WAIT_MS));
    auto runCtl = [&](const QStringList &AArgs) {
        QProcess ctl;
        ctl.setProcessEnvironment(env);
        ctl.start(pactl, AArgs);
        return ctl.waitForFinished(WAIT_MS) && ctl.exitCode() == 0;
    };
    // Qt lists no monitor sources as inputs: the microphone is a plain source over the monitor.
    const bool ready = WaitUntil([&] { return runCtl({QStringLiteral("set-default-source"), QStringLiteral("vmic")}); });
    if (!ready) {
        server.kill();
        server.waitForFinished();
        GTEST_SKIP() << "PulseAudio does not start here: " << server.readAll().toStdString();
    }
    runCtl({QStringLiteral("set-default-sink"), QStringLiteral("vsink")});

    FBoard->SetEnvironment(env);
    // The files are for a PC without audio input: this one has one, and the board hears it.
    // The word ends after 250 ms of quiet rather than half a second: still longer than the
    // 180 ms pause between the sample's two words, so that the whole command is heard.
    ASSERT_TRUE(StartAndConnect({QStringLiteral("--microphone"), QStringLiteral("--utterances"), QStringLiteral(VOCORA_SAMPLES_DIR),
                                 QStringLiteral("--quiet-after"), QStringLiteral("250")}));
    EXPECT_TRUE(FBoard->LogHas(QStringLiteral("# listening on the PC's audio input")));
    // The word comes after half a second of silence, more than the board takes for the noise.
    QFile sample(QStringLiteral(VOCORA_SAMPLES_DIR "/lights-on-1.wav"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray wav = sample.readAll();
    uint16_t channels;
    uint32_t rate;
    std::memcpy(&channels, wav.constData() + 22, 2);
    std::memcpy(&rate, wav.constData() + 24, 4);
    const QString played = FDir.filePath(QStringLiteral("played.wav"));
    {
        QFile out(played);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(MakeWav(1, channels, rate, 16,
                          QByteArray(qsizetype(rate / 2) * channels * 2, '\0') + SampleData(QStringLiteral("lights-on-1.wav"))));
    }
    uint32_t size = 0;
    std::atomic<bool> recorded{false};
    std::atomic<bool> recordedOk{false};
    std::thread recorder([&] {
        recordedOk = FVocora->RecordCommand(5, 0, &size) != 0;
        recorded = true;
    });
    // Played once the board listens.
    const bool listening = WaitUntil([this] { return FBoard->LogHas(QStringLiteral("# microphone listening")); });
    QProcess player;
    player.setProcessEnvironment(env);
    if (listening)
        player.start(paplay, {played});
    WaitUntil([&] { return recorded.load(); });
    recorder.join();
    EXPECT_TRUE(listening);
    EXPECT_TRUE(recordedOk);
    player.waitForFinished(WAIT_MS);
    server.terminate();
    server.waitForFinished(WAIT_MS);

    // The word was heard whole ("lights" alone is some 5000 bytes) and cut out of the silence
    // around it.
    EXPECT_GT(size, 10000u);
    EXPECT_LT(size, 40000u);
    if (size > 0) {
        std::vector<uint8_t> pcm(size);
        ASSERT_TRUE(FVocora->ReadRecordedPcm(pcm.data()));
        double sum = 0;
        for (uint32_t i = 0; i + 1 < size; i += 2) {
            int16_t v;
            std::memcpy(&v, pcm.data() + i, 2);
            sum += double(v) * v;
        }
        EXPECT_GT(std::sqrt(sum / (size / 2)), 300.0);
        std::vector<uint8_t> buffer(size);
        EXPECT_TRUE(FVocora->ReadRecordedTemplate(buffer.data()));
    }
    EXPECT_TRUE(FBoard->LogHas(QStringLiteral("source=(microphone)")));
}

// A PC without audio input: the board told to hear the microphone hears the files instead,
// and says why.
TEST_F(DeviceLink, MicrophoneWithoutAudioInputHearsTheFiles)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No sound server to be found, and none started for the board.
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + FDir.filePath(QStringLiteral("no-pulse")));
    FBoard->SetEnvironment(env);
    ASSERT_TRUE(StartAndConnect({QStringLiteral("--microphone"), QStringLiteral("--utterances"),
                                 QStringLiteral(VOCORA_SAMPLES_DIR), QStringLiteral("--record-delay"), QStringLiteral("0")}));
    if (FBoard->LogHas(QStringLiteral("# listening on the PC's audio input")))
        GTEST_SKIP() << "this PC has an audio input without a sound server";
    EXPECT_TRUE(FBoard->LogHas(QStringLiteral("# no audio input on this PC: hearing the utterance files instead")));
    uint32_t size = 0;
    ASSERT_TRUE(FVocora->RecordCommand(5, 0, &size));
    EXPECT_GT(size, 0u);
    EXPECT_TRUE(FBoard->LogHas(QStringLiteral("source=lights-off-1.wav")));
    EXPECT_FALSE(FBoard->LogHas(QStringLiteral("# microphone listening")));
}

// ---- upload ----

TEST_F(DeviceLink, MemoryWritesAreTakenInsideTheMapOnly)
{
    ASSERT_TRUE(StartAndConnect({QStringLiteral("--memory-size"), QStringLiteral("65536")}));
    TVocoraScratchPad pad;
    ASSERT_TRUE(FVocora->ReadScratchPad(&pad));
    const TMemCfg map = pad.memcfg;
    std::vector<uint8_t> data(920);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + 3);

    // The board takes writes only after an upload was prepared.
    EXPECT_FALSE(FVocora->WriteMemory(map.rTemplate, uint32_t(data.size()), data.data()));
    ASSERT_TRUE(FVocora->PrepareUpload());

    struct TCase { uint32_t address; uint32_t size; bool taken; };
    const TCase cases[] = {
        {map.rTemplate, 920, true},
        {map.rNFrame, 8, true},
        {map.rEnd - 920, 920, true},    // ends exactly at the end
        {map.rEnd - 919, 920, false},   // one byte past it
        {map.rEnd, 1, false},
        {0xFFFFFFF0u, 32, false},       // wraps around the address space
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(FVocora->WriteMemory(c.address, c.size, data.data()) != 0, c.taken);
    }
    // The log tells what the upload wrote, with a checksum of the bytes that arrived.
    char crcText[16];
    std::snprintf(crcText, sizeof crcText, "0x%08x", vocproto::Crc32(data.data(), data.size()));
    EXPECT_TRUE(FBoard->LogHas(QStringLiteral("WRITE_MEMORY addr=0x%1 size=920 crc32=%2 -> OK")
                                   .arg(map.rTemplate, 8, 16, QLatin1Char('0'))
                                   .arg(QLatin1String(crcText))));
    EXPECT_TRUE(FBoard->LogHas(QStringLiteral("-> OUT_OF_RANGE")));
}

// Whatever another program sends, the board neither crashes nor lets its host down.
TEST_F(DeviceLink, TheBoardSurvivesGarbageFromAHost)
{
    ASSERT_TRUE(StartAndConnect());
    QLocalSocket rogue;
    rogue.connectToServer(FDir.filePath(QStringLiteral("board.sock")));
    ASSERT_TRUE(rogue.waitForConnected(WAIT_MS));

    QByteArray junk;
    QRandomGenerator random(42);
    for (int i = 0; i < 64 * 40; ++i)
        junk.append(char(random.generate()));
    uint8_t report[vocproto::REPORT_SIZE];
    auto add = [&](uint8_t AOp, std::vector<uint8_t> APayload) {
        vocproto::TFrame frame;
        frame.op = AOp;
        frame.seq = 7;
        frame.payload = std::move(APayload);
        vocproto::Encode(frame, report);
        junk.append(reinterpret_cast<const char *>(report), sizeof report);
    };
    // Every op, and some that are none, with payloads of the wrong size.
    for (int op = 0; op < 0x100; op += 1)
        add(uint8_t(op), std::vector<uint8_t>(op % 3 == 0 ? 3 : 56, 0xFF));
    // A write of everything, then data out of order and past the end.
    std::vector<uint8_t> request;
    vocproto::PutU32(request, 0);
    vocproto::PutU32(request, 0xFFFFFFFFu);
    vocproto::PutU32(request, 0);
    add(vocproto::OP_PREPARE_UPLOAD, {});
    add(vocproto::OP_WRITE_MEMORY, request);
    request = {};
    vocproto::PutU32(request, 0x3200);
    vocproto::PutU32(request, 10);
    vocproto::PutU32(request, 0);
    add(vocproto::OP_WRITE_MEMORY, request);
    add(vocproto::OP_DATA, {0x10, 0, 0, 0, 1, 2, 3});
    add(vocproto::OP_DATA, {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    junk.append("tail");
    rogue.write(junk);
    rogue.flush();
    // It read all of it (the bad write is the last request) and refused what was wrong.
    EXPECT_TRUE(WaitUntil([&] { return FBoard->LogHas(QStringLiteral("WRITE_MEMORY addr=0x00003200 size=10 -> BAD_DATA")); }));
    rogue.abort();
    EXPECT_TRUE(FBoard->Running());
    EXPECT_TRUE(FBoard->LogHas(QStringLiteral("WRITE_MEMORY addr=0x00000000 size=4294967295 -> OUT_OF_RANGE")));
    TVocoraScratchPad pad;
    EXPECT_TRUE(FVocora->ReadScratchPad(&pad));
    TDeviceInfo info{};
    EXPECT_TRUE(FVocora->ReadDeviceInfo(&info));
}

// ---- other users, floods and broken frames ----

// The socket's name was taken by another user's program: the library sends it nothing.
TEST_F(DeviceLink, TheLibraryRefusesABoardSocketOfAnotherUser)
{
    const TOtherUser other = OtherUser(FDir);
    if (!other.whyNot.isEmpty())
        GTEST_SKIP() << qPrintable(other.whyNot);
    const QString path = other.folder + QStringLiteral("/board.sock");
    ReopenLink(path);
    TMessageCollector messages;
    QProcess impostor;
    impostor.start(other.wrapper.first(), other.wrapper.mid(1) + QStringList{QCoreApplication::applicationFilePath(),
                                                                             QStringLiteral("--impostor"), path});
    QByteArray said;
    const bool listening = WaitUntil([&] {
        said += impostor.readAllStandardOutput();
        return said.contains("listening") || impostor.state() == QProcess::NotRunning;
    });
    if (!listening || !said.contains("listening"))
        GTEST_SKIP() << "the impostor could not run as nobody: " << impostor.readAllStandardError().toStdString();

    const QString why = QStringLiteral("held by a program of another user (uid %1)").arg(other.uid);
    EXPECT_TRUE(WaitUntil([&] { return MessageCount(why) > 0; }));
    // It keeps looking for its board, and keeps refusing the impostor, saying so once.
    EXPECT_TRUE(WaitUntil([&] {
        said += impostor.readAllStandardOutput();
        return said.count("accepted") >= 3;
    }));
    EXPECT_EQ(MessageCount(why), 1);
    EXPECT_FALSE(said.contains("received")) << said.toStdString();
    EXPECT_FALSE(FHid->IsAttached());
    EXPECT_FALSE(FVocora->IsConnected());
    impostor.kill();
    impostor.waitForFinished(WAIT_MS);
}

// A board of another user (here: nobody) takes no host of ours.
TEST_F(DeviceLink, TheBoardRefusesAHostOfAnotherUser)
{
    const TOtherUser other = OtherUser(FDir);
    if (!other.whyNot.isEmpty())
        GTEST_SKIP() << qPrintable(other.whyNot);
    const QString path = other.folder + QStringLiteral("/board.sock");
    TBoard board(path, other.folder + QStringLiteral("/board.log"));
    board.SetWrapper(other.wrapper);
    if (!board.Start())
        GTEST_SKIP() << "the board could not run as nobody";
    TRawHost host;
    ASSERT_TRUE(host.Connect(path));
    EXPECT_FALSE(host.Greeted(1));
    EXPECT_TRUE(WaitUntil([&] { return board.LogHas(QStringLiteral("# host of another user (uid 0) refused")); }));
    EXPECT_FALSE(board.LogHas(QStringLiteral("HELLO")));
}

// Each thing that can stand at the socket's path before the board starts: the board leaves it
// alone and says what it is.
TEST_F(DeviceLink, ABoardSaysWhyItsSocketPathIsUnusable)
{
    struct TCase
    {
        const char *name;
        std::function<bool(const QString &)> prepare;  // on the socket path; false: skip the case
        const char *message;
        const char *remains;  // the path that must still be there afterwards
    };
    const auto writeFile = [](const QString &APath) {
        QFile file(APath);
        return file.open(QIODevice::WriteOnly) && file.write("not ours\n") > 0;
    };
    QLocalServer live;
    const TCase cases[] = {
        {"file", writeFile, "a file that is not a socket is at", ""},
        {"symlink", [](const QString &APath) { return QFile::link(QStringLiteral("/nonexistent"), APath); },
         "a symbolic link is at", ""},
        {"stray lock", [&](const QString &APath) { return writeFile(APath + QStringLiteral(".lock")); },
         "a stray file is at", ".lock"},
        {"symlink lock", [](const QString &APath) { return QFile::link(QStringLiteral("/nonexistent"), APath + QStringLiteral(".lock")); },
         "a symbolic link is in the place of the board's lock file", ".lock"},
        {"listener", [&](const QString &APath) { return live.listen(APath); }, "another program is listening on", ""},
        {"socket of another user",
         [](const QString &APath) {
             const passwd *nobody = ::getpwnam("nobody");
             if (::getuid() != 0 || !nobody)
                 return false;
             // A socket left behind: bound, never listened on.
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, qPrintable(APath), sizeof address.sun_path - 1);
             const bool made = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
             ::close(fd);
             return made && ::chown(qPrintable(APath), nobody->pw_uid, nobody->pw_gid) == 0;
         },
         "belongs to another user", ""},
        {"missing folder", [](const QString &) { return true; }, "does not exist", nullptr},
        {"name too long for a socket", [](const QString &) { return true; }, "cannot listen on", nullptr},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        QString path = FDir.filePath(QStringLiteral("case-%1.sock").arg(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'))));
        if (std::strcmp(c.name, "missing folder") == 0)
            path = FDir.filePath(QStringLiteral("missing/board.sock"));
        if (std::strcmp(c.name, "name too long for a socket") == 0)
            path = FDir.filePath(QString(120, QLatin1Char('x')));
        if (!c.prepare(path)) {
            std::printf("[ SKIPPED  ] %s: cannot be set up here\n", c.name);
            continue;
        }
        QProcess board;
        board.start(BinDir() + QStringLiteral("/vocora-board"), {QStringLiteral("--socket"), path});
        ASSERT_TRUE(board.waitForFinished(WAIT_MS));
        EXPECT_EQ(board.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(board.exitCode(), 2);
        const QString said = QString::fromLocal8Bit(board.readAllStandardError());
        EXPECT_TRUE(said.contains(QLatin1String(c.message))) << said.toStdString();
        if (c.remains) {
            struct stat st {};
            EXPECT_EQ(::lstat(qPrintable(path + QLatin1String(c.remains)), &st), 0) << "what was there is gone";
        }
    }
    // With the path cleared the board starts.
    ASSERT_TRUE(StartAndConnect());
}

// Stopping the board while hosts are attached unplugs it cleanly (TBoard checks the exit).
TEST_F(DeviceLink, TheBoardStoppedWithHostsAttachedExitsCleanly)
{
    ASSERT_TRUE(StartAndConnect());
    TRawHost second;
    ASSERT_TRUE(second.Connect(SocketPath()));
    ASSERT_TRUE(second.Greeted(3));
    FBoard->Stop();
    EXPECT_TRUE(FBoard->LogHas(QStringLiteral("# unplugged")));
}

// Memory errors inside the standard library that the address sanitizer cannot see.
TEST_F(DeviceLink, TheBoardRunsCleanUnderValgrind)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "valgrind does not run sanitized programs; the plain build runs this";
#endif
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty())
        GTEST_SKIP() << "valgrind is missing (scripts/install-deps.sh installs it)";
    FBoard->SetWrapper({valgrind, QStringLiteral("--quiet"), QStringLiteral("--error-exitcode=99")});
    ASSERT_TRUE(StartAndConnect({QStringLiteral("--utterances"), QStringLiteral(VOCORA_SAMPLES_DIR),
                                 QStringLiteral("--record-delay"), QStringLiteral("0")}));
    TDeviceInfo info{};
    EXPECT_TRUE(FVocora->ReadDeviceInfo(&info));
    TVocoraScratchPad pad;
    ASSERT_TRUE(FVocora->ReadScratchPad(&pad));
    uint32_t size = 0;
    ASSERT_TRUE(FVocora->RecordCommand(5, 0, &size));
    std::vector<uint8_t> pcm(size);
    EXPECT_TRUE(FVocora->ReadRecordedPcm(pcm.data()));
    EXPECT_TRUE(FVocora->ReadRecordedTemplate(pcm.data()));
    ASSERT_TRUE(FVocora->PrepareUpload());
    const std::vector<uint8_t> data(920, 0x5A);
    EXPECT_TRUE(FVocora->WriteMemory(pad.memcfg.rTemplate, uint32_t(data.size()), data.data()));
    EXPECT_TRUE(FVocora->WriteScratchPad(&pad));
    // A broken frame, then stopped with both hosts attached.
    TRawHost rogue;
    ASSERT_TRUE(rogue.Connect(SocketPath()));
    rogue.Send(Report(vocproto::OP_HELLO, 4).left(40));
    ASSERT_TRUE(rogue.Greeted(5));
    FBoard->Stop();  // exit status 99 on any error valgrind found
}

// Connections beyond the few the board serves are refused at once, so that even a board short
// of descriptors keeps its socket.
TEST_F(DeviceLink, MoreHostsThanAllowedAreRefusedAndTheSocketStillServes)
{
    constexpr int MAX_HOSTS = 4;  // the board's
    constexpr int HOSTS = 100;
    FBoard->SetFileLimit(48);
    ASSERT_TRUE(StartAndConnect());
    std::vector<std::unique_ptr<QLocalSocket>> hosts;
    int refused = 0;
    for (int i = 0; i < HOSTS; ++i) {
        hosts.push_back(std::make_unique<QLocalSocket>());
        QObject::connect(hosts.back().get(), &QLocalSocket::disconnected, [&refused] { ++refused; });
        hosts.back()->connectToServer(SocketPath());
    }
    // The library holds one of the links.
    ASSERT_TRUE(WaitUntil([&] { return refused >= HOSTS - (MAX_HOSTS - 1); })) << refused << " refused";
    EXPECT_TRUE(FBoard->LogHas(QStringLiteral("hosts are attached already")));
    TVocoraScratchPad pad;
    EXPECT_TRUE(FVocora->ReadScratchPad(&pad));
    // Once the hosts it kept have gone, a new one is served (their going is logged at a
    // bounded rate, so it is the greeting that tells).
    hosts.clear();
    EXPECT_TRUE(WaitUntil([&] {
        TRawHost late;
        return late.Connect(SocketPath()) && late.Greeted(9);
    }));
}

// The lowest descriptor number a process has free (the next one it would get).
int LowestFreeDescriptor(qint64 APid)
{
    const QStringList names = QDir(QStringLiteral("/proc/%1/fd").arg(APid)).entryList(QDir::Files | QDir::System);
    std::vector<bool> used(size_t(names.size()) + 1, false);
    for (const QString &name : names) {
        const int fd = name.toInt();
        if (fd >= 0 && size_t(fd) < used.size())
            used[size_t(fd)] = true;
    }
    return int(std::find(used.begin(), used.end(), false) - used.begin());
}

// The descriptors of process APid and what each is, a line each.
QString DescriptorsOf(qint64 APid)
{
    QString text;
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/%1/fd").arg(APid)).entryInfoList(QDir::Files | QDir::System))
        text += fd.fileName() + QLatin1String(" -> ") + fd.symLinkTarget() + QLatin1Char('\n');
    return text;
}

// A board out of file descriptors keeps its socket: the host that comes meanwhile waits, and is
// served once a descriptor is free.
TEST_F(DeviceLink, TheBoardKeepsItsSocketThroughADescriptorShortage)
{
    // It tries again often, so that the host that waits is taken soon after a descriptor is free.
    ASSERT_TRUE(FBoard->Start({QStringLiteral("--accept-retry"), QStringLiteral("10")}));
    TRawHost first;
    ASSERT_TRUE(first.Connect(SocketPath()));
    ASSERT_TRUE(first.Greeted(1));
    // No descriptor left: the limit is the lowest free number.
    const pid_t pid = pid_t(FBoard->Pid());
    struct rlimit old {};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &old), 0);
    const struct rlimit low{rlim_t(LowestFreeDescriptor(pid)), old.rlim_max};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &low, nullptr), 0) << std::strerror(errno);

    TRawHost waiting;
    ASSERT_TRUE(waiting.Connect(SocketPath()));  // queued by the system
    waiting.Send(Report(vocproto::OP_HELLO, 2));
    ASSERT_TRUE(WaitUntil([this] { return FBoard->LogHas(QStringLiteral("# no file descriptor free for a new host")); }));
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(SocketPath()).constData(), &st), 0) << "the socket file is gone";
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_TRUE(FBoard->Running());
    EXPECT_TRUE(first.Greeted(3)) << "the host it has is still served";

    // A descriptor comes free: the waiting host is taken. (Freeing one by letting the first host
    // go is not enough when the board has a free number below that host's: the system hands out
    // the lowest, which is still beyond the limit.)
    const struct rlimit oneMore{low.rlim_cur + 1, old.rlim_max};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &oneMore, nullptr), 0) << std::strerror(errno);
    vocproto::TFrame reply;
    // On a failure, what the board holds says who took the descriptor.
    ASSERT_TRUE(waiting.Answer(2, reply)) << "limit " << low.rlim_cur + 1 << "; descriptors:\n"
                                          << DescriptorsOf(pid).toStdString() << "log:\n"
                                          << FBoard->LogLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(reply.op, vocproto::OP_HELLO | vocproto::REPLY);
    EXPECT_TRUE(FBoard->LogHas(QStringLiteral("# taking hosts again")));

    // With descriptors to spare again, anyone who comes is served.
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &old, nullptr), 0);
    first.Socket().abort();
    waiting.Socket().abort();
    EXPECT_TRUE(WaitUntil([&] {
        TRawHost next;
        return next.Connect(SocketPath()) && next.Greeted(4);
    }));
}

// A host that sends requests and never reads the answers: the board stops reading its
// requests instead of keeping the answers, and serves it again once it reads.
TEST_F(DeviceLink, AHostThatNeverReadsCannotFillTheBoard)
{
    struct TCase
    {
        const char *name;
        QStringList board;
        QByteArray first;  // sent before the flood
        uint8_t floodOp;
        const char *event;  // the board's line when it holds back
        int framesPerAnswer;
    };
    std::vector<uint8_t> record;
    vocproto::PutU32(record, 5);
    vocproto::PutU32(record, 0);
    const TCase cases[] = {
        {"unread answers", {}, {}, vocproto::OP_DEVICE_INFO, "does not read its answers", 7},
        {"requests behind a held answer", {QStringLiteral("--silence"), QStringLiteral("--record-delay"), QStringLiteral("0"),
                                           QStringLiteral("--late"), QStringLiteral("RECORD:600000")},
         Report(vocproto::OP_RECORD, 2, record), vocproto::OP_HELLO, "wait behind a held-back answer", 0},
    };
    constexpr int REQUESTS = 30000;  // 1.9 MB of requests; 13 MB of answers for DEVICE_INFO
    constexpr qint64 MOST_GROWTH_KIB = 6 * 1024;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(FBoard->Start(c.board));
        TRawHost host;
        ASSERT_TRUE(host.Connect(SocketPath()));
        ASSERT_TRUE(host.Greeted(1));
        const qint64 before = ResidentKiB(FBoard->Pid());
        ASSERT_GT(before, 0);
        QByteArray flood = c.first;
        for (int i = 0; i < REQUESTS; ++i)
            flood += Report(c.floodOp, uint8_t(3 + i % 250));
        host.Socket().write(flood);
        ASSERT_TRUE(WaitUntil([&] { return FBoard->LogHas(QLatin1String(c.event)); }));
        const qint64 after = ResidentKiB(FBoard->Pid());
        if (MEMORY_MEASURABLE) {
            EXPECT_LT(after - before, MOST_GROWTH_KIB) << before << " KiB before, " << after << " KiB after";
        }
        if (c.framesPerAnswer) {
            // Read now: every request is answered.
            const qint64 expected = qint64(REQUESTS) * c.framesPerAnswer * qint64(vocproto::REPORT_SIZE);
            qint64 received = 0;
            EXPECT_TRUE(WaitUntil([&] {
                received += host.Socket().readAll().size();
                return received >= expected;
            })) << received << " of " << expected << " bytes";
        }
        host.Socket().abort();
        FBoard->Stop();
    }
}

// A board that sends reports faster than they are read: the link reads ahead a bounded
// amount and leaves the rest in the socket; nothing is lost.
TEST_F(DeviceLink, AStreamingBoardCannotFillTheEditor)
{
    // Reports go straight to the link: no greeting takes them.
    FVocora->Release();
    FVocora = nullptr;
    constexpr uint32_t REPORTS = 262144;  // 16 MiB
    constexpr uint32_t BATCH = 1024;
    constexpr qint64 MOST_GROWTH_KIB = 6 * 1024;
    const QByteArray path = QFile::encodeName(SocketPath());
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    std::atomic<int> client{-1};
    // Numbered reports, written as fast as the link takes them.
    std::thread streamer([server, &client] {
        const int fd = ::accept(server, nullptr, nullptr);
        client = fd;
        std::vector<char> batch(BATCH * HID_REPORT_SIZE);
        for (uint32_t sent = 0; fd >= 0 && sent < REPORTS; sent += BATCH) {
            for (uint32_t i = 0; i < BATCH; ++i) {
                const uint32_t n = sent + i;
                std::memcpy(batch.data() + i * HID_REPORT_SIZE, &n, 4);
            }
            for (size_t done = 0; done < batch.size();) {
                const ssize_t n = ::send(fd, batch.data() + done, batch.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                done += size_t(n);
            }
        }
    });
    struct TStop
    {
        int server;
        std::atomic<int> &client;
        std::thread &streamer;
        ~TStop()
        {
            ::shutdown(server, SHUT_RDWR);
            if (client >= 0)
                ::shutdown(client, SHUT_RDWR);
            streamer.join();
            if (client >= 0)
                ::close(client);
            ::close(server);
        }
    } stop{server, client, streamer};

    ASSERT_TRUE(WaitUntil([this] { return FHid->IsAttached() != 0; }));
    const qint64 before = ResidentKiB(::getpid());
    qint64 most = before;
    uint8_t report[HID_REPORT_SIZE];
    for (uint32_t i = 0; i < REPORTS; ++i) {
        ASSERT_TRUE(FHid->ReadReport(report, WAIT_MS)) << "report " << i;
        uint32_t n;
        std::memcpy(&n, report, 4);
        ASSERT_EQ(n, i) << "a report was lost or came out of order";
        if (i % 4096 == 0)
            most = std::max(most, ResidentKiB(::getpid()));
    }
    if (MEMORY_MEASURABLE) {
        EXPECT_LT(most - before, MOST_GROWTH_KIB) << before << " KiB before, at most " << most << " KiB while streaming";
    }
}

// After a broken frame the board finds the next whole one on the same link.
TEST_F(DeviceLink, TheBoardResynchronisesAfterABrokenFrame)
{
    QByteArray broken = Report(vocproto::OP_READ_SCRATCHPAD, 2);
    broken[20] = char(broken[20] ^ 0x10);
    const struct
    {
        const char *name;
        QByteArray before;
    } cases[] = {
        {"truncated frame", Report(vocproto::OP_DEVICE_INFO, 2).left(40)},
        {"a stray byte", QByteArray(1, '\0')},
        {"a stray magic byte", QByteArray(1, char(vocproto::MAGIC))},
        {"a broken checksum", broken},
        {"garbage with magic bytes", QByteArray("V\x01V\x01\x02VVV", 8) + QByteArray(50, 'V')},
    };
    ASSERT_TRUE(FBoard->Start());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TRawHost host;
        ASSERT_TRUE(host.Connect(SocketPath()));
        host.Send(c.before);
        EXPECT_TRUE(host.Greeted(9));
        EXPECT_TRUE(host.Greeted(10));
    }
    EXPECT_TRUE(FBoard->LogHas(QStringLiteral("# bad frame dropped (checksum)")));
}

// The span over which the board rate-limits the lines a peer can cause: short, so that a test
// sees several spans and their counts without waiting whole seconds.
constexpr int LOG_WINDOW_MS = 100;

QStringList ShortLogWindow()
{
    return {QStringLiteral("--log-window"), QString::number(LOG_WINDOW_MS)};
}

// The most noise lines the board may have written in AElapsedMs: five and a count per span, for
// the spans begun so far (each lasts at least the window, so the test's clock bounds them).
int MostNoiseLines(qint64 AElapsedMs)
{
    return 6 * int(AElapsedMs / LOG_WINDOW_MS + 2);
}

// A megabyte of garbage writes a few lines a second, not one per bad frame.
TEST_F(DeviceLink, BadFramesAreLoggedAtABoundedRate)
{
    ASSERT_TRUE(FBoard->Start(ShortLogWindow()));
    TRawHost host;
    ASSERT_TRUE(host.Connect(SocketPath()));
    QRandomGenerator random(7);
    QByteArray garbage(1024 * 1024, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);
    QElapsedTimer clock;
    clock.start();
    host.Send(garbage);
    ASSERT_TRUE(host.Greeted(9));  // all of it was read
    ASSERT_TRUE(WaitUntil([this] { return FBoard->LogHas(QStringLiteral("# not logged in the last %1 ms").arg(LOG_WINDOW_MS)); }));
    const qint64 elapsed = clock.elapsed();
    int noise = 0;
    for (const QString &line : FBoard->LogLines())
        noise += line.startsWith(QLatin1String("# bad frame")) || line.startsWith(QLatin1String("# not logged"));
    // Tens of thousands of bad frames without the limit.
    EXPECT_LE(noise, MostNoiseLines(elapsed)) << "in " << elapsed << " ms";
    EXPECT_TRUE(FBoard->LogHas(QStringLiteral("more bad frame(s)")));
}

// A host in a reconnect loop: its comings and goings are logged a few a second, with the
// rest counted, not one line each.
TEST_F(DeviceLink, AttachAndDetachAreLoggedAtABoundedRate)
{
    ASSERT_TRUE(FBoard->Start(ShortLogWindow()));
    constexpr int CONNECTS = 3000;
    const QByteArray path = QFile::encodeName(SocketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < CONNECTS; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0) << std::strerror(errno);
        ::close(fd);
    }
    // The board has taken them all once a later host is greeted (it may find the board full
    // until the board has seen the others go); then the counts are written.
    ASSERT_TRUE(WaitUntil([&] {
        TRawHost last;
        return last.Connect(SocketPath()) && last.Greeted(1);
    }));
    ASSERT_TRUE(WaitUntil([this] { return FBoard->LogHas(QStringLiteral("more attached host(s)")); }));
    const qint64 elapsed = clock.elapsed();
    int comings = 0;
    for (const QString &line : FBoard->LogLines())
        comings += line.startsWith(QLatin1String("# host")) || line.startsWith(QLatin1String("# not logged"));
    // 6000 lines without the limit.
    EXPECT_LE(comings, MostNoiseLines(elapsed)) << "in " << elapsed << " ms";
}

// The log (--log) is a file of the board's user: made owner-only, and never reached through a
// link or written into a file of someone else. What is refused is named, and left as it was.
TEST_F(DeviceLink, TheBoardsLogIsAFileOfItsOwnUser)
{
    ASSERT_TRUE(FBoard->Start());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(FDir.filePath(QStringLiteral("board.log"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
    FBoard->Stop();

    const QString target = FDir.filePath(QStringLiteral("notes.txt"));
    struct TCase
    {
        const char *name;
        std::function<bool(const QString &)> prepare;  // the log path; false: cannot be set up here
        const char *message;
        bool notesRemain;  // the file behind the path is still there, unchanged (else: nothing is)
    };
    const auto writeNotes = [&target] {
        QFile file(target);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("private\n") == 8;
    };
    const TCase cases[] = {
        {"link to a file", [&](const QString &APath) { return writeNotes() && QFile::link(target, APath); },
         "is a symbolic link", true},
        {"link to nothing", [&](const QString &APath) {
             QFile::remove(target);
             return QFile::link(target, APath);
         },
         "is a symbolic link", false},
        {"file of another user", [&](const QString &APath) {
             const passwd *nobody = ::getpwnam("nobody");
             QFile file(APath);
             return ::getuid() == 0 && nobody && file.open(QIODevice::WriteOnly) && file.write("private\n") == 8
                    && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther)
                    && ::chown(QFile::encodeName(APath).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
         },
         "belongs to another user", true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString log = FDir.filePath(QStringLiteral("case-%1.log").arg(&c - cases));
        if (!c.prepare(log)) {
            std::printf("[ SKIPPED  ] %s: cannot be set up here\n", c.name);
            continue;
        }
        QProcess board;
        board.start(BinDir() + QStringLiteral("/vocora-board"),
                    {QStringLiteral("--socket"), FDir.filePath(QStringLiteral("refused.sock")), QStringLiteral("--log"), log});
        ASSERT_TRUE(board.waitForFinished(WAIT_MS));
        EXPECT_EQ(board.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(board.exitCode(), 2);
        const QString said = QString::fromLocal8Bit(board.readAllStandardError());
        EXPECT_TRUE(said.contains(QLatin1String(c.message)) && said.contains(log)) << said.toStdString();
        QFile behind(QFileInfo(log).isSymLink() ? target : log);
        if (c.notesRemain) {
            ASSERT_TRUE(behind.open(QIODevice::ReadOnly));
            EXPECT_EQ(behind.readAll(), QByteArray("private\n"));
        } else {
            EXPECT_FALSE(behind.exists()) << "made through the link";
        }
        EXPECT_FALSE(QFileInfo::exists(FDir.filePath(QStringLiteral("refused.sock")))) << "it plugged in all the same";
    }
}

// A link at <socket>.uart that another user planted is not this board's to remove: it stays,
// and the board says why it made none.
TEST_F(DeviceLink, APlantedUartLinkOfAnotherUserIsLeftWithItsReason)
{
    const passwd *nobody = ::getpwnam("nobody");
    if (::getuid() != 0 || !nobody)
        GTEST_SKIP() << "only root can give a link to another user here";
    const QByteArray link = QFile::encodeName(SocketPath() + QStringLiteral(".uart"));
    ASSERT_EQ(::symlink("/dev/null", link.constData()), 0);
    ASSERT_EQ(::lchown(link.constData(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_TRUE(FBoard->Start());
    const QString why = QStringLiteral("(not linked: a link of another user (uid %1) is at %2")
                            .arg(nobody->pw_uid)
                            .arg(SocketPath() + QStringLiteral(".uart"));
    EXPECT_TRUE(WaitUntil([&] { return FBoard->LogHas(why); }));
    char target[64] = {};
    EXPECT_EQ(::readlink(link.constData(), target, sizeof target - 1), 9);
    EXPECT_STREQ(target, "/dev/null");
    FBoard->Stop();
    // Its own link, left by a board that crashed, is replaced.
    ASSERT_EQ(::unlink(link.constData()), 0);
    ASSERT_EQ(::symlink("/dev/pts/999", link.constData()), 0);
    ASSERT_TRUE(FBoard->Start());
    const QString linked = QStringLiteral("(linked at %1)").arg(SocketPath() + QStringLiteral(".uart"));
    EXPECT_TRUE(WaitUntil([&] { return FBoard->LogHas(linked); }));
}

// ---- failures ----

struct TFaultCase
{
    const char *name;
    QStringList board;
    std::function<bool(IVocoraIntf *)> operation;  // the call that must fail
    bool vanishes;                                 // the link drops during it
    const char *replyTimeoutMs = nullptr;          // short where the timeout is the point
};

bool RecordOnce(IVocoraIntf *AIntf, uint32_t &ASize)
{
    return AIntf->RecordCommand(5, 0, &ASize) && ASize > 0;
}

class DeviceLinkFault : public DeviceLink, public ::testing::WithParamInterface<TFaultCase> {};

TEST_P(DeviceLinkFault, FailsAndTheLinkStaysUsable)
{
    const TFaultCase &c = GetParam();
    if (c.replyTimeoutMs)
        ReopenInterface(c.replyTimeoutMs);
    RegisterHandlers();
    ASSERT_TRUE(StartAndConnect(c.board + QStringList{QStringLiteral("--utterances"), QStringLiteral(VOCORA_SAMPLES_DIR),
                                                      QStringLiteral("--record-delay"), QStringLiteral("0")}));
    ASSERT_TRUE(WaitUntil([] { return gConnected == 1; }));

    EXPECT_FALSE(c.operation(FVocora));

    if (c.vanishes) {
        EXPECT_TRUE(WaitUntil([] { return gDisconnected >= 1; }));
    }
    // The rest runs with the generous timeout: what is checked now is that the link survived
    // (an answer that comes late is skipped by its sequence number), not how fast it answers.
    if (c.replyTimeoutMs)
        ReopenInterface(REPLY_TIMEOUT_MS);
    // The library is still usable (after the board came back, where it went).
    ASSERT_TRUE(WaitUntil([this] { return FVocora->IsConnected() != 0; }));
    TDeviceInfo info{};
    EXPECT_TRUE(FVocora->ReadDeviceInfo(&info) || c.board.join(QString()).contains(QStringLiteral("--failDEVICE_INFO")));
    TVocoraScratchPad pad;
    EXPECT_TRUE(FVocora->ReadScratchPad(&pad) || c.board.join(QString()).contains(QStringLiteral("--failREAD_SCRATCHPAD")));
}

const auto Record = [](IVocoraIntf *AIntf) {
    uint32_t size = 0;
    return AIntf->RecordCommand(5, 0, &size) != 0;
};
const auto ReadPcm = [](IVocoraIntf *AIntf) {
    uint32_t size = 0;
    if (!RecordOnce(AIntf, size))
        return true;  // not the failure under test: make the case fail
    std::vector<uint8_t> pcm(size);
    return AIntf->ReadRecordedPcm(pcm.data()) != 0;
};
const auto ReadTemplate = [](IVocoraIntf *AIntf) {
    uint32_t size = 0;
    if (!RecordOnce(AIntf, size))
        return true;
    std::vector<uint8_t> buffer(size, 0x5C);
    const bool ok = AIntf->ReadRecordedTemplate(buffer.data()) != 0;
    // A refused template leaves the caller's buffer alone.
    for (uint8_t b : buffer)
        if (b != 0x5C)
            return true;
    return ok;
};
const auto ReadInfo = [](IVocoraIntf *AIntf) {
    TDeviceInfo info{};
    return AIntf->ReadDeviceInfo(&info) != 0;
};
const auto ReadPad = [](IVocoraIntf *AIntf) {
    TVocoraScratchPad pad;
    return AIntf->ReadScratchPad(&pad) != 0;
};
const auto WriteMem = [](IVocoraIntf *AIntf) {
    TVocoraScratchPad pad;
    if (!AIntf->ReadScratchPad(&pad) || !AIntf->PrepareUpload())
        return true;
    std::vector<uint8_t> data(3000, 0x42);
    return AIntf->WriteMemory(pad.memcfg.rTemplate, uint32_t(data.size()), data.data()) != 0;
};
const auto WriteParamsOp = [](IVocoraIntf *AIntf) {
    TParams params{24000, 15.0f, 50, 5, 9600};
    return AIntf->WriteParams(&params, 0) != 0;
};

QStringList Args(const char *AOption, const char *AValue)
{
    return {QLatin1String(AOption), QLatin1String(AValue)};
}

INSTANTIATE_TEST_SUITE_P(
    Injected, DeviceLinkFault,
    ::testing::Values(
        TFaultCase{"FailOnce", Args("--fail", "RECORD:once"), Record, false},
        TFaultCase{"FailAlways", Args("--fail", "READ_SCRATCHPAD:always"), ReadPad, false},
        TFaultCase{"FailUploadWrite", Args("--fail", "WriteMemory"), WriteMem, false},
        // Late by well beyond the timeout, so that it always comes after the library gave up; the
        // requests after it wait behind it on the board, so the case lasts as long as it is late.
        TFaultCase{"LateAnswer", Args("--late", "DEVICE_INFO:500:once"), ReadInfo, false, SHORT_REPLY_TIMEOUT_MS},
        TFaultCase{"VanishDuringPcm", Args("--vanish", "READ_PCM:once"), ReadPcm, true},
        TFaultCase{"VanishDuringWrite", Args("--vanish", "WRITE_MEMORY:once"), WriteMem, true},
        TFaultCase{"VanishDuringRecord", Args("--vanish", "RECORD:once"), Record, true},
        TFaultCase{"ShortPcm", Args("--corrupt", "READ_PCM:short"), ReadPcm, false},
        TFaultCase{"OversizedPcm", Args("--corrupt", "READ_PCM:long"), ReadPcm, false},
        TFaultCase{"OversizedRecordSize", Args("--corrupt", "RECORD:long:once"), Record, false},
        TFaultCase{"ShortRecordReply", Args("--corrupt", "RECORD:short:once"), Record, false},
        TFaultCase{"OversizedAck", Args("--corrupt", "WRITE_PARAMS:long"), WriteParamsOp, false},
        TFaultCase{"BadChecksum", Args("--corrupt", "DEVICE_INFO:checksum:once"), ReadInfo, false},
        TFaultCase{"WrongSequence", Args("--corrupt", "READ_SCRATCHPAD:seq:once"), ReadPad, false, SHORT_REPLY_TIMEOUT_MS},
        TFaultCase{"BadTemplateHeader", Args("--corrupt", "READ_TEMPLATE:header"), ReadTemplate, false},
        TFaultCase{"ShortTemplate", Args("--corrupt", "READ_TEMPLATE:short"), ReadTemplate, false},
        TFaultCase{"GarbageAnswer", Args("--corrupt", "READ_SCRATCHPAD:garbage:once"), ReadPad, false},
        TFaultCase{"GarbageRecordAnswer", Args("--corrupt", "RECORD:garbage:once"), Record, false}),
    [](const ::testing::TestParamInfo<TFaultCase> &AInfo) { return std::string(AInfo.param.name); });

TEST_F(DeviceLink, FailOnceFailsOnlyTheFirstRequest)
{
    ASSERT_TRUE(StartAndConnect({QStringLiteral("--fail"), QStringLiteral("PREPARE_UPLOAD:once"),
                                 QStringLiteral("--fail"), QStringLiteral("WRITE_OPTIONS:2")}));
    EXPECT_FALSE(FVocora->PrepareUpload());
    EXPECT_TRUE(FVocora->PrepareUpload());
    TOptions options{0x11};
    EXPECT_TRUE(FVocora->WriteOptions(&options, 0));
    EXPECT_FALSE(FVocora->WriteOptions(&options, 0));
    EXPECT_TRUE(FVocora->WriteOptions(&options, 0));
}

// ---- reference counting ----

TEST_F(DeviceLink, ReferencesAreCountedAndTheLastReleaseFreesTheInterface)
{
    // This test holds one reference to the link, the device interface holds another.
    EXPECT_EQ(FHid->AddRef(), 3u);
    EXPECT_EQ(FHid->Release(), 2u);

    void *same = nullptr;
    ASSERT_EQ(FVocora->QueryInterface(&IID_IVocoraIntf, &same), VOCORA_S_OK);
    EXPECT_EQ(same, FVocora);
    void *unknown = nullptr;
    ASSERT_EQ(FVocora->QueryInterface(&IID_IVocoraUnknown, &unknown), VOCORA_S_OK);
    EXPECT_EQ(unknown, FVocora);
    void *other = reinterpret_cast<void *>(1);
    EXPECT_EQ(FVocora->QueryInterface(&IID_IHidIntf, &other), VOCORA_E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(FVocora->Release(), 2u);  // the two from QueryInterface
    EXPECT_EQ(FVocora->Release(), 1u);

    // A second GetVocoraIntf is another reference to the same interface.
    IVocoraIntf *second = nullptr;
    ASSERT_EQ(gLibs->getVocora(&second), VOCORA_S_OK);
    EXPECT_EQ(second, FVocora);
    EXPECT_EQ(second->Release(), 1u);

    FVocora->SetOnConnected(&OnConnected);
    EXPECT_EQ(FVocora->Release(), 0u);
    FVocora = nullptr;
    // The interface died and let go of its link.
    EXPECT_EQ(FHid->AddRef(), 2u);
    EXPECT_EQ(FHid->Release(), 1u);

    // A fresh interface starts with no handlers.
    ASSERT_EQ(gLibs->getVocora(&FVocora), VOCORA_S_OK);
    EXPECT_EQ(FVocora->GetOnConnected(), nullptr);
    FVocora->AttachHidInterface(FHid);
    ASSERT_TRUE(StartAndConnect());
}

TEST_F(DeviceLink, EndingTheLibrariesWithReferencesHeldIsSafe)
{
    RegisterHandlers();
    ASSERT_TRUE(StartAndConnect());
    ASSERT_TRUE(WaitUntil([] { return gConnected == 1; }));
    gLibs->vocoraEnd();
    gLibs->hidEnd();
    // Inert, not broken: nothing is notified and nothing is reached.
    FBoard->Kill();
    EXPECT_FALSE(FVocora->IsConnected());
    TVocoraScratchPad pad;
    EXPECT_FALSE(FVocora->ReadScratchPad(&pad));
    FVocora->SetOnConnected(&OnConnected);
    EXPECT_EQ(FVocora->GetOnConnected(), nullptr);

    // Libraries begun again bring a link of their own to the next board. The old link would
    // have seen the first board go long before the new one greets the next.
    gLibs->vocoraBegin();
    gLibs->hidBegin();
    IHidIntf *hid = nullptr;
    IVocoraIntf *vocora = nullptr;
    ASSERT_EQ(gLibs->getHid(&hid), VOCORA_S_OK);
    ASSERT_EQ(gLibs->getVocora(&vocora), VOCORA_S_OK);
    EXPECT_NE(hid, FHid);
    EXPECT_NE(vocora, FVocora);
    vocora->AttachHidInterface(hid);
    vocora->SetOnConnected(&OnConnected);
    ASSERT_TRUE(FBoard->Start());
    ASSERT_TRUE(WaitUntil([] { return gConnected == 2; }));
    EXPECT_EQ(gDisconnected, 0);
    EXPECT_FALSE(FVocora->IsConnected());
    vocora->Release();
    hid->Release();
}

std::atomic<int> gRaceReports{0};
std::atomic<QThread *> gRaceThread{nullptr};

void OnRaceReport()
{
    if (QThread::currentThread() != gRaceThread)
        gWrongThread = true;
    ++gRaceReports;
}

// Handlers registered on a worker thread while the interface is ended on this one: whichever
// thread lets go last, a notification that runs late never reaches an interface that is gone.
// (Run under ThreadSanitizer to see the races, not only the crashes.)
TEST_F(DeviceLink, InterfacesEndedWhileTheirHandlersFireOnAnotherThread)
{
    QThread worker;
    worker.start();
    gRaceThread = &worker;
    vocproto::TCallTarget onWorker;
    onWorker.moveToThread(&worker);
    ASSERT_TRUE(FBoard->Start());
    ASSERT_TRUE(WaitUntil([this] { return FHid->IsAttached() != 0; }));
    FVocora->Release();
    FVocora = nullptr;

    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        IVocoraIntf *device = nullptr;
        ASSERT_EQ(gLibs->getVocora(&device), VOCORA_S_OK);
        device->AttachHidInterface(FHid);
        // Half the rounds register before the greeting is done (the greeting reports the
        // board), half after (the registration reports it).
        if (round % 2 == 0) {
            ASSERT_TRUE(WaitUntil([device] { return device->IsConnected() != 0; }));
        }
        device->AddRef();  // the worker's
        onWorker.Post([device, round] {
            device->SetOnConnected(&OnRaceReport);
            device->SetOnDisconnected(&OnRaceReport);
            if (round % 4 < 2)
                device->SetOnConnected(&OnRaceReport);  // replaces nothing, reports again
            device->Release();
        });
        device->Release();
        // Everything queued for the worker so far has run: the interface is gone.
        RunOn(onWorker, [] {});
    }
    // The last interface is gone too: a fresh one starts clean and reports on the worker.
    IVocoraIntf *device = nullptr;
    ASSERT_EQ(gLibs->getVocora(&device), VOCORA_S_OK);
    EXPECT_EQ(device->GetOnConnected(), nullptr);
    device->AttachHidInterface(FHid);
    const int before = gRaceReports;
    RunOn(onWorker, [device] { device->SetOnConnected(&OnRaceReport); });
    EXPECT_TRUE(WaitUntil([before] { return gRaceReports > before; }));
    RunOn(onWorker, [device] { device->SetOnConnected(nullptr); });
    device->Release();
    worker.quit();
    worker.wait();
}

} // namespace

// Poses as a board at a socket path (run as another user): takes every connection, answers
// nothing, and says what came.
int RunImpostor(const char *APath)
{
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, APath, sizeof address.sun_path - 1);
    ::unlink(APath);
    if (server < 0 || ::bind(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(server, 8) != 0) {
        std::fprintf(stderr, "impostor: cannot listen on %s: %s\n", APath, std::strerror(errno));
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    for (;;) {
        const int fd = ::accept(server, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::printf("accepted\n");
        std::fflush(stdout);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
            std::printf("received %zd\n", n);
            std::fflush(stdout);
        }
        ::close(fd);
    }
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--impostor") == 0)
        return RunImpostor(argv[2]);
    QCoreApplication app(argc, argv);
    gMainThread = QThread::currentThread();
    ::testing::InitGoogleTest(&argc, argv);
    TLibraries libs;
    if (!libs.Load()) {
        std::fprintf(stderr, "cannot load the device libraries: %s %s\n", qPrintable(libs.vocora.errorString()),
                     qPrintable(libs.hid.errorString()));
        return 1;
    }
    gLibs = &libs;
    return RUN_ALL_TESTS();
}
