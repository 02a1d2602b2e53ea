#include "app/unStartUp.h"

#include "device/unLocalListener.h"
#include "device/unLocalSocket.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QRegion>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <QtEndian>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#if __has_include(<xcb/xcb.h>)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#define VOCORA_HAVE_XCB 1
#endif

namespace StartUp {

namespace {
constexpr int ConnectTimeoutMs = 2000;
// A hand-over runs the whole opening of a project on the other side, questions included.
constexpr int ReplyTimeoutMs = 10 * 60 * 1000;
constexpr int HeaderSize = 16;

void PutU32(QByteArray &AOut, quint32 AValue)
{
    char bytes[4];
    qToLittleEndian(AValue, bytes);
    AOut.append(bytes, 4);
}

quint32 GetU32(const QByteArray &AIn, int AOffset)
{
    return qFromLittleEndian<quint32>(AIn.constData() + AOffset);
}
} // namespace

QByteArray BuildHandOverBuffer(const QStringList &AArgs)
{
    qsizetype units = 0;
    for (const QString &arg : AArgs)
        units += arg.size() + 1;
    units += 1;
    QByteArray buffer;
    buffer.reserve(units * 2);
    const auto putUnit = [&buffer](char16_t AUnit) {
        char bytes[2];
        qToLittleEndian<quint16>(AUnit, bytes);
        buffer.append(bytes, 2);
    };
    for (const QString &arg : AArgs) {
        for (const QChar c : arg)
            putUnit(c.unicode());
        putUnit(0);
    }
    putUnit(0);
    return buffer;
}

bool ParseHandOverBuffer(const QByteArray &ABuffer, QStringList &AArgs)
{
    AArgs.clear();
    if (ABuffer.size() < 2 || ABuffer.size() % 2 != 0)
        return false;
    const qsizetype units = ABuffer.size() / 2;
    const auto unit = [&ABuffer](qsizetype i) { return qFromLittleEndian<quint16>(ABuffer.constData() + 2 * i); };
    if (unit(units - 1) != 0)
        return false;
    QString current;
    for (qsizetype i = 0; i < units - 1; ++i) {
        const quint16 u = unit(i);
        if (u == 0) {
            AArgs.append(current);
            current.clear();
        } else {
            current.append(QChar(u));
        }
    }
    // The last argument's own terminator is the unit before the final 0.
    return current.isEmpty();
}

QString InstanceServerName(const QString &AWindowClass)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        // No private runtime folder: one of our own under the user's data folder, never a
        // predictable name in the shared temporary folder.
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vocora-run");
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The user id keeps users apart even where they share a runtime folder.
    return QDir(folder).filePath(QStringLiteral("%1-%2").arg(AWindowClass).arg(::getuid()));
}

qint32 SendMessage(TLocalSocket &AWindow, quint32 AMessage, quint32 AWParam, const QByteArray &APayload,
                   quint32 ATag)
{
    QByteArray request;
    PutU32(request, AMessage);
    PutU32(request, AWParam);
    PutU32(request, ATag);
    PutU32(request, quint32(APayload.size()));
    request.append(APayload);
    if (!AWindow.Write(request))
        return -1;
    // Each stretch of the request must go within the connect timeout: a peer that stops
    // reading for that long is not serving.
    while (AWindow.BytesToWrite() > 0)
        if (!AWindow.WaitForBytesWritten(ConnectTimeoutMs))
            return -1;
    QElapsedTimer timer;
    timer.start();
    while (AWindow.BytesAvailable() < 4) {
        if (!AWindow.IsConnected())
            return -1;
        if (timer.elapsed() > ReplyTimeoutMs)
            return -1;
        AWindow.WaitForReadyRead(1000);
    }
    const QByteArray reply = AWindow.Read(4);
    return qint32(qFromLittleEndian<quint32>(reply.constData()));
}

std::unique_ptr<TLocalSocket> FindRunningInstance(const QString &AWindowClass)
{
    auto socket = std::make_unique<TLocalSocket>();
    if (!socket->ConnectTo(InstanceServerName(AWindowClass), ConnectTimeoutMs))
        return nullptr;
    return socket;
}

bool SendCommandLine(TLocalSocket &AWindow, const QStringList &AArgs)
{
    const QByteArray buffer = BuildHandOverBuffer(AArgs);
    return SendMessage(AWindow, WM_COPYDATA, 0, buffer, CopyDataTag) == 1;
}

bool HandOverToRunningInstance(TLocalSocket &AWindow, const QStringList &AArgs)
{
    const bool result = AArgs.isEmpty() ? true : SendCommandLine(AWindow, AArgs);
    SendMessage(AWindow, WM_ACTIVATE_INSTANCE, 0, QByteArray());
    return result;
}

bool CheckRunningInstance(const QString &AWindowClass, const QStringList &AArgs)
{
    QString error;
    return HandOverToInstance(AWindowClass, AArgs, error) == THandOverResult::HandedOver;
}

THandOverResult HandOverToInstance(const QString &AWindowClass, const QStringList &AArgs, QString &AError,
                                   const std::function<void()> &AFound)
{
    auto window = FindRunningInstance(AWindowClass);
    if (!window)
        return THandOverResult::NoInstance;
    if (AFound)
        AFound();
    const qsizetype size = BuildHandOverBuffer(AArgs).size();
    if (size > qsizetype(MaxCopyDataSize)) {
        AError = QStringLiteral("the command line is too long to hand over (%1 bytes, at most %2)")
                     .arg(size).arg(MaxCopyDataSize);
        SendMessage(*window, WM_ACTIVATE_INSTANCE, 0, QByteArray());
        return THandOverResult::Failed;
    }
    if (HandOverToRunningInstance(*window, AArgs))
        return THandOverResult::HandedOver;
    AError = window->IsConnected()
                 ? QStringLiteral("the running editor refused the files")
                 : QStringLiteral("the running editor did not answer (it may be busy with too many starts)");
    return THandOverResult::Failed;
}

namespace {
// The toolkit's own command-line options, with and without a value; they belong to this
// process and are never project files.
const QStringList &OptionsWithValue()
{
    static const QStringList options{
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"), QStringLiteral("display"), QStringLiteral("geometry"),
        QStringLiteral("name"), QStringLiteral("title"), QStringLiteral("visual"), QStringLiteral("session"),
        QStringLiteral("style"), QStringLiteral("stylesheet"), QStringLiteral("qmljsdebugger"),
        QStringLiteral("ncols"), QStringLiteral("icon")};
    return options;
}
const QStringList &Flags()
{
    static const QStringList flags{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                   QStringLiteral("cmap"), QStringLiteral("nograb"), QStringLiteral("dograb"),
                                   QStringLiteral("sync"), QStringLiteral("testability")};
    return flags;
}

const QLatin1String EndOfOptions("--");

enum class TArgKind { File, ToolkitOption, ToolkitOptionAndValue, Other };

// What a dash argument is: -name and --name alike; "-name=value" carries its value.
TArgKind KindOf(const QString &AArg)
{
    if (!AArg.startsWith(QLatin1Char('-')) || AArg.size() < 2)
        return TArgKind::File;
    QString name = AArg.mid(AArg.startsWith(QLatin1String("--")) ? 2 : 1);
    const bool inlineValue = name.contains(QLatin1Char('='));
    name = name.section(QLatin1Char('='), 0, 0);
    if (OptionsWithValue().contains(name))
        return inlineValue ? TArgKind::ToolkitOption : TArgKind::ToolkitOptionAndValue;
    if (Flags().contains(name))
        return TArgKind::ToolkitOption;
    return TArgKind::Other;
}
} // namespace

QStringList HandOverArguments(const QStringList &AArgs, const QString &AWorkingFolder)
{
    QStringList result;
    const QDir here(AWorkingFolder);
    bool files = false;
    for (qsizetype i = 0; i < AArgs.size(); ++i) {
        const QString &arg = AArgs[i];
        if (!files) {
            if (arg == EndOfOptions) {
                files = true;
                continue;
            }
            const TArgKind kind = KindOf(arg);
            if (kind == TArgKind::ToolkitOptionAndValue)
                ++i;
            if (kind == TArgKind::ToolkitOption || kind == TArgKind::ToolkitOptionAndValue)
                continue;
        }
        result << (arg.isEmpty() || QDir::isAbsolutePath(arg) ? arg : QDir::cleanPath(here.absoluteFilePath(arg)));
    }
    return result;
}

QString UnknownOption(const QStringList &AArgs, const QString &AWorkingFolder)
{
    const QDir here(AWorkingFolder);
    for (qsizetype i = 0; i < AArgs.size(); ++i) {
        const QString &arg = AArgs[i];
        if (arg == EndOfOptions)
            return QString();
        switch (KindOf(arg)) {
        case TArgKind::ToolkitOptionAndValue:
            ++i;
            break;
        case TArgKind::Other:
            // A project whose name starts with a dash is still a project.
            if (!arg.endsWith(QLatin1String(".vcp"), Qt::CaseInsensitive) && !QFileInfo::exists(here.filePath(arg)))
                return arg;
            break;
        default:
            break;
        }
    }
    return QString();
}

void SetWindowClassName(QWidget *AWindow, const QByteArray &AClassName)
{
#ifdef VOCORA_HAVE_XCB
    // Only the xcb platform has windows that carry the hint (offscreen may still offer X11).
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb") || !AWindow)
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    // WM_CLASS holds the instance name and the class name, each zero-terminated.
    const QByteArray value = QByteArray("vocora") + '\0' + AClassName + '\0';
    auto *connection = x11->connection();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(AWindow->winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, quint32(value.size()), value.constData());
    xcb_flush(connection);
#else
    Q_UNUSED(AWindow);
    Q_UNUSED(AClassName);
#endif
}

std::optional<QPoint> TitleBarOnScreens(const QRect &ATitle, const QList<QRect> &AScreens)
{
    QRegion screens;
    for (const QRect &screen : AScreens)
        screens += screen;
    // Side by side screens share a title bar between them.
    if (QRegion(ATitle).subtracted(screens).isEmpty())
        return ATitle.topLeft();
    const QRect *best = nullptr;
    qint64 bestArea = 0;
    for (const QRect &screen : AScreens) {
        const QRect common = screen.intersected(ATitle);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    if (!best)
        return std::nullopt;
    // A screen narrower than the bar keeps its left end, where the title is.
    QPoint at = ATitle.topLeft();
    at.setX(qMax(best->left(), qMin(at.x(), best->right() + 1 - ATitle.width())));
    at.setY(qMax(best->top(), qMin(at.y(), best->bottom() + 1 - ATitle.height())));
    return at;
}

TInstanceServer::TInstanceServer(const QString &AWindowClass, QObject *AParent)
    : QObject(AParent), FWindowClass(AWindowClass), FServer(new TLocalListener(this))
{
    bool ok = false;
    const int deadline = qEnvironmentVariableIntValue("VOCORA_INSTANCE_DEADLINE_MS", &ok);
    FRequestDeadlineMs = ok && deadline > 0 ? deadline : DefaultRequestDeadlineMs;
    FServer->OnAccepted = [this](int ADescriptor) { AcceptClient(ADescriptor); };
    FServer->OnPaused = [](int AErrno) {
        qWarning("vocora: no file descriptor free (%s): later starts wait until one is", std::strerror(AErrno));
    };
    FServer->OnFailed = [](const QString &AReason) {
        qWarning("vocora: the instance socket failed (%s): later starts open an editor of their own",
                 qPrintable(AReason));
    };
}

void TInstanceServer::AcceptClient(int ADescriptor)
{
    // The socket is owner-only already; the peer's user id is checked as well, so that a
    // socket reached some other way never opens files for a stranger.
    uid_t peer = 0;
    if (!TLocalListener::PeerUid(ADescriptor, peer) || peer != ::getuid() || FClientCount >= MaxInstanceClients) {
        ::close(ADescriptor);
        return;
    }
    auto *client = new TLocalSocket(this);
    if (!client->Adopt(ADescriptor)) {
        delete client;
        return;
    }
    ++FClientCount;
    // One whole request at most waits in the buffer; the rest stays with the sender.
    client->SetReadLimit(HeaderSize + MaxCopyDataSize);
    connect(client, &QObject::destroyed, this, [this] { --FClientCount; });
    client->OnReadyRead = [this, client] { ReadClient(client); };
    // A reply the peer had left unread has gone: its next request may be answered.
    client->OnBytesWritten = [this, client] { ReadClient(client); };
    client->OnDisconnected = [client] { client->deleteLater(); };
    auto *deadline = new QTimer(client);
    deadline->setObjectName(QStringLiteral("vcDeadline"));
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, client, [client] {
        // Busy: its request is being answered (a nested question); that is not stalling.
        if (!client->property("vcBusy").toBool()) {
            client->Abort();
            client->deleteLater();
        }
    });
    RestartDeadline(client);
    client->Watch();
    ReadClient(client);
}

void TInstanceServer::RestartDeadline(TLocalSocket *AClient)
{
    if (auto *deadline = AClient->findChild<QTimer *>(QStringLiteral("vcDeadline"), Qt::FindDirectChildrenOnly))
        deadline->start(FRequestDeadlineMs);
}

TInstanceServer::~TInstanceServer()
{
    Close();
    Unlock();
}

bool TInstanceServer::Lock(int AWaitMs)
{
    Unlock();
    // A name of its own: an earlier editor's lock of that name was a file whose presence held
    // it, and would take this one, which stays, for a lock still held.
    const QByteArray path = QFile::encodeName(InstanceServerName(FWindowClass) + QStringLiteral(".start-lock"));
    // Read-only is enough to lock; O_NONBLOCK keeps a FIFO in its place from blocking the open.
    const int file = ::open(path.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                            S_IRUSR | S_IWUSR);
    if (file < 0)
        return false;
    // Only a file of our own: another user's file in its place is no lock of ours; and no one
    // else may open it to hold it.
    struct stat info {};
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(file, S_IRUSR | S_IWUSR) != 0)) {
        ::close(file);
        return false;
    }
    // Held only between looking for an instance and listening: a few milliseconds normally.
    QElapsedTimer waited;
    waited.start();
    while (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // A file system without locks: the start goes on unlocked, as it would without
            // the folder.
            qWarning("vocora: no start-up lock (%s): %s", path.constData(), std::strerror(errno));
            ::close(file);
            return false;
        }
        if (waited.hasExpired(AWaitMs)) {
            ::close(file);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FLockFile = file;
    return true;
}

void TInstanceServer::Unlock()
{
    // Closing lets go of the lock. The file stays: removing it would let a start waiting on
    // the old file and one creating a new file both hold "the" lock.
    if (FLockFile >= 0)
        ::close(FLockFile);
    FLockFile = -1;
}

bool TInstanceServer::Listen()
{
    const QString name = InstanceServerName(FWindowClass);
    // Listening replaces whatever socket file is there, so first make sure nobody answers on
    // it: an instance that is alive keeps its socket. Only a socket that refuses connections
    // is stale (left by a crash) and may go; one we may not open belongs to someone else.
    TLocalSocket probe;
    if (probe.ConnectTo(name, ConnectTimeoutMs))
        return false;
    switch (probe.Error()) {
    case TLocalSocket::TError::NotFound:
        break;
    case TLocalSocket::TError::Refused:
        QFile::remove(name);
        break;
    default:
        return false;
    }
    QString error;
    return FServer->Listen(name, error);
}

void TInstanceServer::Close()
{
    FServer->Close();
}

bool TInstanceServer::IsListening() const
{
    return FServer->IsListening();
}

bool TInstanceServer::AcceptPaused() const
{
    return FServer->Paused();
}

qint32 TInstanceServer::MainWindowProc(quint32 AMessage, quint32 AWParam, quint32 ATag, const QByteArray &APayload)
{
    Q_UNUSED(AWParam);
    switch (AMessage) {
    case WM_COPYDATA: {
        QStringList args;
        if (ATag != CopyDataTag || !ParseHandOverBuffer(APayload, args))
            return 0;
        return FReceiver && FReceiver->CommandLineReceived(args) ? 1 : 0;
    }
    case WM_ACTIVATE_INSTANCE:
        if (FReceiver)
            FReceiver->ActivationRequested();
        return 1;
    default:
        return 0;
    }
}

void TInstanceServer::ReadClient(TLocalSocket *AClient)
{
    // Requests are answered strictly in order. Handling one may run a nested event loop (a
    // question while a project opens); the busy mark keeps new data from starting the next
    // request meanwhile. A malformed request ends the connection. While the peer leaves a
    // reply unread, its next requests wait in its socket, so that replies never pile up here.
    QPointer<TLocalSocket> client(AClient);
    if (client->property("vcBusy").toBool())
        return;
    while (client && client->BytesToWrite() == 0 && client->BytesAvailable() >= HeaderSize) {
        const QByteArray header = client->Peek(HeaderSize);
        const quint32 size = GetU32(header, 12);
        if (size > MaxCopyDataSize) {
            client->Abort();
            client->deleteLater();
            return;
        }
        if (client->BytesAvailable() < HeaderSize + qint64(size))
            return;
        client->Skip(HeaderSize);
        const QByteArray payload = client->Read(size);
        client->setProperty("vcBusy", true);
        const qint32 result = MainWindowProc(GetU32(header, 0), GetU32(header, 4), GetU32(header, 8), payload);
        if (!client)
            return;
        client->setProperty("vcBusy", false);
        QByteArray reply;
        PutU32(reply, quint32(result));
        if (client->IsConnected())
            client->Write(reply);
        RestartDeadline(client);
    }
}

} // namespace StartUp
