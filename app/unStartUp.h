#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;
class TLocalListener;
class TLocalSocket;

// Single instance: the running editor listens on a per-user local socket named after its main
// window's class; a second start hands its arguments over and asks it to come to the front.
//
// Wire format (all integers 32-bit little-endian), one request at a time per connection:
//   request: message number, wParam, then
//            for 74 (hand-over): tag 0xDE1F1DAB, byte size, the UTF-16LE argument buffer
//            for 1025 (activate): lParam 0, 0
//   reply:   the message result, signed 32-bit
namespace StartUp {

inline constexpr quint32 WM_COPYDATA = 74;
inline constexpr quint32 WM_ACTIVATE_INSTANCE = 1025;
inline constexpr quint32 CopyDataTag = 0xDE1F1DAB;
inline constexpr const char *MainWindowClass = "FMTdRVocoraMainForm";
// A hand-over larger than this is refused: no command line comes near it.
inline constexpr quint32 MaxCopyDataSize = 1 << 20;
// At most this many second starts are served at once; more connections are closed at once, so
// that a flood can neither exhaust the editor's file descriptors nor its memory.
inline constexpr int MaxInstanceClients = 8;
// A connection that has not sent a whole request this long after connecting (or after its
// last reply) is dropped. VOCORA_INSTANCE_DEADLINE_MS overrides it (tests).
inline constexpr int DefaultRequestDeadlineMs = 5000;

// Every argument as UTF-16 code units followed by a 0, then one more 0 (little-endian bytes).
QByteArray BuildHandOverBuffer(const QStringList &AArgs);
// The arguments of a hand-over buffer; false when it is not one (odd size, no final 0).
bool ParseHandOverBuffer(const QByteArray &ABuffer, QStringList &AArgs);

// Full path of the per-user socket for AWindowClass.
QString InstanceServerName(const QString &AWindowClass);

// Connection to the running instance, or none.
std::unique_ptr<TLocalSocket> FindRunningInstance(const QString &AWindowClass);
bool SendCommandLine(TLocalSocket &AWindow, const QStringList &AArgs);
bool HandOverToRunningInstance(TLocalSocket &AWindow, const QStringList &AArgs);
bool CheckRunningInstance(const QString &AWindowClass, const QStringList &AArgs);

// What a start made of a running instance.
enum class THandOverResult { NoInstance, HandedOver, Failed };
// CheckRunningInstance with the reason of a failure: a running instance that refused or lost
// the hand-over. Such a start must not open a second editor. AFound runs as soon as a running
// instance answers, before the hand-over, whose reply may wait on a question to the user.
THandOverResult HandOverToInstance(const QString &AWindowClass, const QStringList &AArgs, QString &AError,
                                   const std::function<void()> &AFound = {});

// The arguments of a command line as the running instance needs them: the toolkit's own
// options (-platform xcb, -display :1, ...) dropped, and relative paths made absolute against
// AWorkingFolder, which the other instance does not share.
QStringList HandOverArguments(const QStringList &AArgs, const QString &AWorkingFolder);
// The first argument that looks like an option but is none of the toolkit's ("--bogus"), or an
// empty text. A dash argument that ends in ".vcp" or names an existing file is a project file;
// "--" ends the options (and is not handed over).
QString UnknownOption(const QStringList &AArgs, const QString &AWorkingFolder);

// Sends one message and waits for its reply (no event loop needed); -1 when the peer is gone.
qint32 SendMessage(TLocalSocket &AWindow, quint32 AMessage, quint32 AWParam, const QByteArray &APayload,
                   quint32 ATag = 0);

// Gives a top-level window the X11 class hint AClassName (no effect off X11).
void SetWindowClassName(QWidget *AWindow, const QByteArray &AClassName);

// Where a window's title bar ATitle (screen coordinates) goes so that all of it lies on the
// screens' usable areas AScreens, where the user can drag it and reach its buttons: its own
// top-left when it does already; else moved the least onto the screen it overlaps most; none
// when it overlaps no screen at all.
std::optional<QPoint> TitleBarOnScreens(const QRect &ATitle, const QList<QRect> &AScreens);

// What the running instance does with the two messages.
class IInstanceReceiver
{
public:
    virtual ~IInstanceReceiver() = default;
    // The forwarded command line; the reply is 1 when it was taken.
    virtual bool CommandLineReceived(const QStringList &AArgs) = 0;
    virtual void ActivationRequested() = 0;
};

// The receiving side: listens for second instances and answers their messages. Only processes
// of the editor's own user are served (the socket is owner-only, and the peer's user id is
// checked as well); while the process has no file descriptor free, second starts wait in the
// socket's queue rather than finding no editor.
class TInstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit TInstanceServer(const QString &AWindowClass, QObject *AParent = nullptr);
    ~TInstanceServer() override;

    // Takes the start-up lock, so that two instances started together cannot both miss each
    // other: an advisory lock on a file of the runtime folder, waited for up to ten seconds.
    // The system lets go of it when the process ends however it ends, so no lock is ever stale;
    // and nothing is written or synced to take it.
    bool Lock(int AWaitMs = 10000);
    void Unlock();
    // Starts listening; a socket left by a crashed instance is removed first.
    bool Listen();
    void Close();
    bool IsListening() const;
    void SetReceiver(IInstanceReceiver *AReceiver) { FReceiver = AReceiver; }

    // The window procedure of the main window: the reply to one message.
    qint32 MainWindowProc(quint32 AMessage, quint32 AWParam, quint32 ATag, const QByteArray &APayload);

    int ClientCount() const { return FClientCount; }
    // True while second starts wait for a free file descriptor (they stay queued meanwhile).
    bool AcceptPaused() const;
    void SetRequestDeadlineMs(int AMs) { FRequestDeadlineMs = AMs; }

private:
    void AcceptClient(int ADescriptor);
    void ReadClient(TLocalSocket *AClient);
    void RestartDeadline(TLocalSocket *AClient);

    QString FWindowClass;
    TLocalListener *FServer;
    int FLockFile = -1;
    IInstanceReceiver *FReceiver = nullptr;
    int FClientCount = 0;
    int FRequestDeadlineMs;
};

} // namespace StartUp
