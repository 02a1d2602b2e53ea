#include "app/unApplication.h"

#include "app/unMainForm.h"
#include "app/unStartUp.h"
#include "audio/unSoundOutput.h"
#include "app/unVersion.h"
#include "ui/unHintForm.h"
#include "ui/unLook.h"

#include "device/unDllLoader.h"
#include "model/unAppSettingsFile.h"
#include "model/unProjectPrefetch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <optional>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// Where an installation keeps its shared files, relative to the folder of its programs; set by
// the build from the install layout (the build tree mirrors it).
#ifndef VOCORA_DATADIR_FROM_BINDIR
#error "VOCORA_DATADIR_FROM_BINDIR is not defined"
#endif

// The status line's device texts, for scripts and support: QT_LOGGING_RULES="vocora.status.info=true".
Q_LOGGING_CATEGORY(lcStatus, "vocora.status", QtWarningMsg)

namespace {

const char *const Usage =
    "Usage: vocora [--virtual-board[=microphone]] [FILE.vcp]\n"
    "The Vocora editor. With FILE, opens that project (in the running editor, if there is one).\n"
    "\n"
    "  --virtual-board             start the virtual board beside the editor as its device,\n"
    "                              hearing the sample takes, and stop it when the editor ends\n"
    "  --virtual-board=microphone  the same, the board hearing your voice through the PC's\n"
    "                              microphone (the sample takes when the PC has none)\n"
    "  --help                      show this text\n"
    "  --version                   show the version\n";

// Told when the virtual board is to hear the microphone and the PC has no audio input: short
// on the status line, which is narrow, and whole in its hint and on the terminal.
const char *const NoMicrophone[2] = {"No microphone:", "samples"};
const char *const NoMicrophoneHint =
    "This PC has no audio input: the virtual board hears its sample takes instead of your voice.";
const char *const NoMicrophoneNorSamples[2] = {"No microphone", ""};
const char *const NoMicrophoneNorSamplesHint =
    "This PC has no audio input and no sample takes are installed: the virtual board hears nothing.";

// What the virtual board started beside the editor hears.
enum class TBoardHears { Nothing, Samples, Microphone };

// The editor's own options, taken out of the command line; the rest are project files and the
// toolkit's options (an option of ours with a value it does not take is left there, and is
// then refused as unknown).
struct TOptions {
    TBoardHears VirtualBoard = TBoardHears::Nothing;
    bool Help = false;
    bool Version = false;
};

QStringList RawArguments(int argc, char **argv, TOptions &AOptions)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--virtual-board"))
            AOptions.VirtualBoard = TBoardHears::Samples;
        else if (arg == QLatin1String("--virtual-board=microphone"))
            AOptions.VirtualBoard = TBoardHears::Microphone;
        else if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            AOptions.Help = true;
        else if (arg == QLatin1String("--version"))
            AOptions.Version = true;
        else
            args << arg;
    }
    return args;
}

// The virtual board as the editor's child: on a socket of this editor's own (in the user's
// private runtime folder), so that the editor talks to this board and no other; stopped when
// the editor ends, and by the system should the editor die without stopping it.
class TVirtualBoardChild
{
public:
    bool Start(TBoardHears AHears, QString &AError)
    {
        const QDir programFolder(QCoreApplication::applicationDirPath());
        const QString program = programFolder.filePath(QStringLiteral("vocora-board"));
        if (!QFileInfo(program).isExecutable()) {
            AError = QStringLiteral("%1 is missing").arg(program);
            return false;
        }
        // The device library reads the socket's name from the environment at each connection.
        const QString socket = QStringLiteral("vocora-board-%1-%2").arg(::getuid()).arg(QCoreApplication::applicationPid());
        qputenv("VOCORA_BOARD_SOCKET", socket.toLocal8Bit());
        // A board released by a double click on the USB indicator plugs itself in again, as a
        // real one would be plugged back. Its protocol log (one line per request) would flood
        // the terminal: it goes to $VOCORA_BOARD_LOG, else to a file in the user's cache that
        // holds this session only; real errors still reach the terminal.
        QString log = qEnvironmentVariable("VOCORA_BOARD_LOG");
        if (log.isEmpty()) {
            const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
            QDir().mkpath(cache);
            log = QDir(cache).filePath(QStringLiteral("vocora-board.log"));
            // This session's only: emptied, owner-only. Never through a link or into a file
            // that is not the user's; the board refuses such a log with its reason.
            const int fd = ::open(QFile::encodeName(log).constData(),
                                  O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, S_IRUSR | S_IWUSR);
            struct stat st {};
            if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
                [[maybe_unused]] const int truncated = ::ftruncate(fd, 0);
                ::fchmod(fd, S_IRUSR | S_IWUSR);
            }
            if (fd >= 0)
                ::close(fd);
        }
        QStringList args{QStringLiteral("--socket"), socket, QStringLiteral("--replug-after"), QStringLiteral("5000"),
                         QStringLiteral("--log"), log};
        const QString samples = QDir::cleanPath(
            programFolder.filePath(QLatin1String(VOCORA_DATADIR_FROM_BINDIR "/samples")));
        // With the microphone the samples stay: the board hears them while the PC has no input.
        if (AHears == TBoardHears::Microphone)
            args << QStringLiteral("--microphone");
        FHasSamples = QFileInfo(samples).isDir();
        if (FHasSamples)
            args << QStringLiteral("--utterances") << samples;
        FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
        FProcess.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        FProcess.start(program, args);
        if (!FProcess.waitForStarted()) {
            AError = FProcess.errorString();
            return false;
        }
        return true;
    }

    ~TVirtualBoardChild()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(3000)) {
            FProcess.kill();
            FProcess.waitForFinished(1000);
        }
    }

    // The board was given the sample takes to hear.
    bool HasSamples() const { return FHasSamples; }

private:
    QProcess FProcess;
    bool FHasSamples = false;
};

// SIGTERM, SIGINT and SIGHUP close the main window as its close button does (the settings are
// written; a changed project is asked about first), instead of ending the editor on the spot.
int gSignalPipe[2] = {-1, -1};

void OnSignal(int ASignal)
{
    const char c = char(ASignal);
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

std::unique_ptr<QSocketNotifier> CloseOnSignals(QWidget &AWindow)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0)
        return nullptr;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
    auto notifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &AWindow, [&AWindow] {
        char c = 0;
        if (::read(gSignalPipe[0], &c, 1) == 1)
            AWindow.close();
    });
    return notifier;
}

void LogStatusLine(TdRVocoraMainForm &AWindow)
{
    QString text1;
    QString text2;
    TStatusLabel::GetText(AWindow.StatusLabel, text1, text2);
    qCInfo(lcStatus).noquote() << text1 + text2;
}

// Tells the user, once, as the board comes up, that it hears something other than asked: a
// short note on the narrow status line, and the whole sentence in a balloon over it.
void TellOnceWhenConnected(TdRVocoraMainForm &AWindow, const char *const *ANote, const char *AHint)
{
    auto told = std::make_shared<bool>(false);
    const auto tell = [&AWindow, told, ANote, AHint](bool AConnected) {
        if (!AConnected || *told)
            return;
        *told = true;
        // After the device handler's own text, which it sets right after the indicator.
        QTimer::singleShot(0, &AWindow, [&AWindow, ANote, AHint] {
            AWindow.ShowStatusNote(QLatin1String(ANote[0]), QLatin1String(ANote[1]));
            AWindow.StatusLabel->setToolTip(QLatin1String(AHint));
            qCInfo(lcStatus).noquote() << QLatin1String(ANote[0]) + QLatin1Char(' ') + QLatin1String(ANote[1]);
            AWindow.HintForm->PrepareAndShow(AWindow.StatusLabel,
                                             QString::fromLatin1(AHint).replace(QStringLiteral(": "), QStringLiteral(":\n")));
            // The hint goes with the note; a later note may have set its own.
            QTimer::singleShot(TdRVocoraMainForm::StatusNoteMs(), &AWindow, [&AWindow, AHint] {
                if (AWindow.StatusLabel->toolTip() == QLatin1String(AHint))
                    AWindow.StatusLabel->setToolTip(QString());
            });
        });
    };
    QObject::connect(AWindow.UsbStatusButton, &QToolButton::toggled, &AWindow, tell);
    tell(AWindow.UsbStatusButton->isChecked());  // the board may be up already
}

// The start before the toolkit: the options, and a running editor handed the project. The
// instance check runs before the toolkit starts, as nothing of the window system is needed for
// it: a second start with toolkit options it cannot honour (-platform foo, -display :3) still
// reaches the running editor instead of aborting.
struct TBeforeToolkit {
    std::optional<int> ExitCode;  // the start ends here, with this code
    std::unique_ptr<StartUp::TInstanceServer> Server;
    bool Locked = false;
    QStringList Args;
    TOptions Options;
};

TBeforeToolkit StartBeforeToolkit(int argc, char **argv)
{
    TBeforeToolkit start;
    int coreArgc = 1;
    QCoreApplication core(coreArgc, argv);
    const QStringList raw = RawArguments(argc, argv, start.Options);
    // A mistyped option is neither a project to open nor one to hand over.
    const QString unknown = StartUp::UnknownOption(raw, QDir::currentPath());
    if (!unknown.isEmpty()) {
        std::fprintf(stderr, "vocora: unknown option %s\n\n%s", qPrintable(unknown), Usage);
        start.ExitCode = 2;
        return start;
    }
    start.Args = StartUp::HandOverArguments(raw, QDir::currentPath());
    if (start.Options.Help || start.Options.Version) {
        if (start.Options.Help)
            std::fputs(Usage, stdout);
        else
            std::printf("vocora %s\n", VocoraVersion);
        start.ExitCode = 0;
        return start;
    }
    // The project named is read from here on, on another core. A start that hands it to a
    // running editor instead lets the read end and drops it when it ends itself.
    if (start.Args.size() == 1)
        TProjectPrefetch::Start(start.Args.first());
    start.Server = std::make_unique<StartUp::TInstanceServer>(QLatin1String(StartUp::MainWindowClass));
    start.Locked = start.Server->Lock();
    QString error;
    // Once an editor answers, this start will not listen: the lock may go at once, so that a
    // third start need not wait for this one's reply (which may wait on a question to the user).
    const auto found = [&start] { start.Server->Unlock(); };
    switch (StartUp::HandOverToInstance(QLatin1String(StartUp::MainWindowClass), start.Args, error, found)) {
    case StartUp::THandOverResult::HandedOver:
        start.ExitCode = 0;
        break;
    case StartUp::THandOverResult::Failed:
        // An editor runs: a second one would only compete with it for the same projects.
        std::fprintf(stderr, "vocora: %s\n", qPrintable(error));
        start.ExitCode = 1;
        break;
    case StartUp::THandOverResult::NoInstance:
        break;
    }
    return start;
}

} // namespace

int RunVocora(int argc, char **argv)
{
    // The project to open, read on another core while the rest starts and the window is built.
    const TProjectPrefetch::TScope prefetch;
    TBeforeToolkit before = StartBeforeToolkit(argc, argv);
    if (before.ExitCode)
        return *before.ExitCode;
    // The font configuration, read on another core from here on, the moment the start is known
    // to open a window (a start that ends before reads none): the window's first text waits
    // for it.
    TFontListPreload fontList;
    std::unique_ptr<StartUp::TInstanceServer> server = std::move(before.Server);
    const bool locked = before.Locked;
    const QStringList args = before.Args;
    const TOptions options = before.Options;

    QApplication app(argc, argv);
    // The font list is filled by then, whatever way this function is left.
    const auto finishFontList = qScopeGuard([&fontList] { fontList.Finish(); });
    QApplication::setApplicationName(QStringLiteral("Vocora"));
    QApplication::setApplicationVersion(QLatin1String(VocoraVersion));
    QApplication::setOrganizationName(QStringLiteral("Vocora"));
    // Without the lock another instance may be starting this very moment; then it owns the
    // socket and this one runs on its own rather than not at all.
    server->Listen();
    if (locked)
        server->Unlock();

    // The desktop entry's name, so that the desktop shows its icon and name for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("vocora"));
    TAppSettingsFile::SetProgramFolderInstalled(RunsFromInstallation());
    // Without one project named, the window opens the one the last session had open.
    if (args.size() != 1) {
        TAppSettings last;
        if (TAppSettingsFile::Read(TAppSettingsFile::DefaultPath(), last) && last.LastProject)
            TProjectPrefetch::Start(*last.LastProject);
    }

    // Declared before the window, so that it stops after the window has let go of the device.
    TVirtualBoardChild board;
    bool boardStarted = false;
    if (options.VirtualBoard != TBoardHears::Nothing) {
        QString error;
        boardStarted = board.Start(options.VirtualBoard, error);
        if (!boardStarted)
            std::fprintf(stderr, "vocora: cannot start the virtual board: %s\n", qPrintable(error));
    }
    // The board looks for the same default input; without one it hears the samples, and the
    // user is told so once, when it comes up.
    const bool noMicrophone = boardStarted && options.VirtualBoard == TBoardHears::Microphone
                              && !SoundOutput::HasAudioInput();
    const char *const *noMicrophoneNote = board.HasSamples() ? NoMicrophone : NoMicrophoneNorSamples;
    const char *const noMicrophoneHint = board.HasSamples() ? NoMicrophoneHint : NoMicrophoneNorSamplesHint;
    if (noMicrophone)
        std::fprintf(stderr, "vocora: %s\n", noMicrophoneHint);

    ApplyVocoraLook(app);
    // The window is built while the fonts are still read: the start screen measures no text
    // until it is shown, and a project's page waits for the fonts before it measures its own
    // (TFontListPreload::BeforeFirstText).
    TdRVocoraMainForm window(nullptr, args);
    fontList.ApplicationReady();
    window.SetInstanceServer(server.get());
    const auto closeOnSignals = CloseOnSignals(window);
    if (lcStatus().isInfoEnabled()) {
        // The device handlers set the indicator first and the text after it.
        QObject::connect(window.UsbStatusButton, &QToolButton::toggled, &window,
                         [&window] { QTimer::singleShot(0, &window, [&window] { LogStatusLine(window); }); });
        QTimer::singleShot(0, &window, [&window] { LogStatusLine(window); });
    }
    if (noMicrophone)
        TellOnceWhenConnected(window, noMicrophoneNote, noMicrophoneHint);
    window.show();
    window.activateWindow();
    const int result = app.exec();
    server.reset();
    return result;
}
