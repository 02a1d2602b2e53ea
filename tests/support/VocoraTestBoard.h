#pragma once

// A virtual board process for a test, in a private folder of its own.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "VocoraTestCore.h"

#include <memory>
#include <optional>

namespace VocoraTest {

// A vocora-board process: plugged in by Start, unplugged by Stop or when it goes. It listens on
// a socket in a private folder (owner-only), which is its runtime folder too, and logs there.
class TBoardProcess
{
public:
    // The build's vocora-board unless AExe names another program.
    explicit TBoardProcess(const QString &AExe = QString());
    ~TBoardProcess();
    TBoardProcess(const TBoardProcess &) = delete;
    TBoardProcess &operator=(const TBoardProcess &) = delete;

    // The private folder, and the socket and log in it unless set otherwise (before Start: the
    // socket the device libraries were pointed at, a log a test wants elsewhere). A --socket or
    // --log among Start's options wins over both.
    QString Folder() const { return FFolder.path(); }
    QString Socket() const { return FSocket; }
    QString LogFile() const { return FLog; }
    void SetSocket(const QString &ASocket) { FSocket = ASocket; }
    void SetLogFile(const QString &ALog) { FLog = ALog; }
    // The board runs under this program (valgrind, setpriv), which takes the board's command.
    void SetWrapper(const QStringList &AWrapper) { FWrapper = AWrapper; }
    // The board may open no more than this many files (sockets included).
    void SetFileLimit(int ALimit) { FFileLimit = ALimit; }
    // The board's environment as given, instead of the test's with the private runtime folder.
    void SetEnvironment(const QProcessEnvironment &AEnvironment) { FEnvironment = AEnvironment; }

    // Starts a board with these options, stopping the one before, and waits until it listens.
    // False when it did not start or ended first.
    bool Start(const QStringList &AArgs = {});
    // A clean unplug (the board says goodbye), or with APull the cable pulled (killed). Gives
    // back what was wrong with how the run ended (a crash, an error status, no end when asked),
    // empty when it ended cleanly or was pulled; each run's end is told once.
    QString Stop(bool APull = false);
    bool Running() const;
    qint64 Pid() const { return FProcess ? FProcess->processId() : 0; }
    // Sends a signal to the running board (SIGUSR1 unplugs and plugs it in again).
    void Signal(int ASignal) const;

    // The board's log: one line per request and its "# ..." events.
    QString LogText() const;
    QStringList LogLines() const;
    int LogCount(const QString &AText) const;
    bool LogHas(const QString &AText) const { return LogCount(AText) > 0; }

    // Waits until the loaded device library reports the board (dis)connected. Defined with the
    // device libraries' test main (vocora_test_board_main), as it needs them.
    static bool WaitConnected(bool AConnected, int ATimeoutMs = WAIT_MS);

private:
    QString EndProblem();

    QString FExe;
    QTemporaryDir FFolder;
    QString FSocket;
    QString FLog;
    QStringList FWrapper;
    int FFileLimit = 0;
    std::optional<QProcessEnvironment> FEnvironment;
    std::unique_ptr<QProcess> FProcess;
    bool FEndTold = true;  // nothing to tell before the first start
};

} // namespace VocoraTest
