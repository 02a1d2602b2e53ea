/*
 * Runs a vocora-board child process for one test. The constructor places the socket and log in the
 * object's private temporary folder. Start adds the --socket and --log options unless the caller
 * gave them, applies the wrapper, environment and file limit, then polls the log for a new "#
 * plugged in" line. Stop ends a run by terminate or kill, and EndProblem reports how each run
 * ended once, using FEndTold. The log helpers reread the whole file on every call, so their counts
 * include earlier runs that wrote to the same log.
 */
#include "VocoraTestBoard.h"

#include <QElapsedTimer>
#include <QFile>

#include <signal.h>
#include <sys/resource.h>

namespace VocoraTest {

namespace {

const QString PLUGGED_IN = QStringLiteral("# plugged in");

// The value of --AName in AArgs (as "--name value" or "--name=value"); null when absent.
QString OptionValue(const QStringList &AArgs, const QString &AName)
{
    const QString option = QStringLiteral("--") + AName;
    // Only the first match counts: {"--log", "a", "--log=b"} gives "a". A trailing "--socket" with
    // nothing after it gives a null string, the same as an absent option.
    for (qsizetype i = 0; i < AArgs.size(); ++i) {
        if (AArgs[i] == option)
            return i + 1 < AArgs.size() ? AArgs[i + 1] : QString();
        if (AArgs[i].startsWith(option + QLatin1Char('=')))
            return AArgs[i].mid(option.size() + 1);
    }
    return QString();
}

} // namespace

// An empty AExe selects the program that the build names in VOCORA_BOARD_EXE.
TBoardProcess::TBoardProcess(const QString &AExe)
    : FExe(AExe.isEmpty() ? QStringLiteral(VOCORA_BOARD_EXE) : AExe)
{
    // QTemporaryDir makes its folder owner-only: the board's socket and log are the user's.
    FSocket = FFolder.filePath(QStringLiteral("board.sock"));
    FLog = FFolder.filePath(QStringLiteral("board.log"));
}

TBoardProcess::~TBoardProcess()
{
    // Stop also reports a run that already ended by itself and was not yet told, so a crash nobody
    // looked at still shows up as a warning.
    const QString problem = Stop();
    if (!problem.isEmpty())
        qWarning("%s", qPrintable(problem));
}

bool TBoardProcess::Start(const QStringList &AArgs)
{
    // Each object runs one board at a time. A problem with the previous run's end is only warned
    // about here, never returned.
    const QString before = Stop();
    if (!before.isEmpty())
        qWarning("%s", qPrintable(before));
    QStringList args = AArgs;
    // The caller's own option is adopted into FSocket or FLog, so Socket() and the log helpers
    // follow it. Otherwise the stored paths are prepended: {"-v"} becomes {"--log", FLog,
    // "--socket", FSocket, "-v"}.
    if (const QString socket = OptionValue(AArgs, QStringLiteral("socket")); !socket.isNull())
        FSocket = socket;
    else
        args = QStringList{QStringLiteral("--socket"), FSocket} + args;
    if (const QString log = OptionValue(AArgs, QStringLiteral("log")); !log.isNull())
        FLog = log;
    else
        args = QStringList{QStringLiteral("--log"), FLog} + args;
    QString program = FExe;
    if (!FWrapper.isEmpty()) {
        // A wrapper {"valgrind", "-q"} gives the command valgrind -q <board> <args>.
        args = FWrapper.mid(1) + QStringList{program} + args;
        program = FWrapper.first();
    }

    FProcess = std::make_unique<QProcess>();
    // The board's standard error goes straight to the test's.
    FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (FEnvironment) {
        FProcess->setProcessEnvironment(*FEnvironment);
    } else {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FFolder.path());
        FProcess->setProcessEnvironment(env);
    }
    if (FFileLimit > 0) {
        // The modifier runs in the child after fork and before exec, so the limit binds only the
        // board. It sets both the soft and the hard limit. A limit of 0 or less keeps the
        // inherited one.
        FProcess->setChildProcessModifier([limit = rlim_t(FFileLimit)] {
            const struct rlimit files{limit, limit};
            ::setrlimit(RLIMIT_NOFILE, &files);
        });
    }
    // Cleared so that EndProblem reports this run's end once.
    FEndTold = false;
    // The log may hold earlier runs: this one is up once it adds its own line, written as soon
    // as its socket listens (and its signals are handled, so that a stop ends it cleanly).
    const int plugged = LogCount(PLUGGED_IN);
    FProcess->start(program, args);
    // After a failed start FEndTold stays clear, but EndProblem stays silent because the process
    // error is FailedToStart.
    if (!FProcess->waitForStarted(WAIT_MS))
        return false;
    // Polled through the process's own wait, which needs no event loop (a plain GoogleTest main
    // has none) and notices a board that ends instead.
    QElapsedTimer timer;
    timer.start();
    while (LogCount(PLUGGED_IN) <= plugged) {
        // Each round waits up to 10 ms. It gives false when the board ended, is no longer running,
        // or WAIT_MS passed without a new line. A board that exits leaves its end for Stop to
        // report.
        if (FProcess->waitForFinished(10) || !Running() || timer.elapsed() > WAIT_MS)
            return false;
    }
    return true;
}

QString TBoardProcess::Stop(bool APull)
{
    // Before any Start there is no process and nothing to report.
    if (!FProcess)
        return QString();
    QString problem;
    if (Running()) {
        if (APull) {
            // A pull is a deliberate kill, so its end is marked told and never reported as a
            // crash.
            FEndTold = true;
            FProcess->kill();
            FProcess->waitForFinished(WAIT_MS);
        } else {
            // The board gets WAIT_MS to end after the termination request. After that it is
            // killed, and the refusal becomes the reported problem.
            FProcess->terminate();
            if (!FProcess->waitForFinished(WAIT_MS)) {
                FEndTold = true;
                problem = QStringLiteral("the board did not stop when asked");
                FProcess->kill();
                FProcess->waitForFinished(WAIT_MS);
            }
        }
    }
    // A board that was no longer running, or that ended on request, is judged by its exit here.
    return problem.isEmpty() ? EndProblem() : problem;
}

QString TBoardProcess::EndProblem()
{
    // A run's end is reported at most once, because this sets FEndTold. For example, exit code 3
    // gives "the board ended with exit code 3" on the first call and empty on the next.
    if (FEndTold || FProcess->error() == QProcess::FailedToStart)
        return QString();
    FEndTold = true;
    if (FProcess->exitStatus() != QProcess::NormalExit)
        return QStringLiteral("the board crashed");
    if (FProcess->exitCode() != 0)
        return QStringLiteral("the board ended with exit code %1").arg(FProcess->exitCode());
    return QString();
}

bool TBoardProcess::Running() const
{
    return FProcess && FProcess->state() != QProcess::NotRunning;
}

void TBoardProcess::Signal(int ASignal) const
{
    if (Running())
        ::kill(pid_t(FProcess->processId()), ASignal);
}

QString TBoardProcess::LogText() const
{
    QFile file(FLog);
    // A missing or unreadable log reads as empty, so every count is 0.
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList TBoardProcess::LogLines() const
{
    // Empty lines are dropped, so a trailing newline adds no line.
    return LogText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int TBoardProcess::LogCount(const QString &AText) const
{
    int count = 0;
    // Lines are counted, not occurrences: a line that holds the text twice counts once.
    for (const QString &line : LogLines())
        count += line.contains(AText) ? 1 : 0;
    return count;
}

} // namespace VocoraTest
