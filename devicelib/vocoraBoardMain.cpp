// vocora-board: the virtual board. See PROTOCOL.md for what it speaks and its options.

#include "devicelib/unBoardOptions.h"
#include "devicelib/unVirtualBoard.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int ASignal)
{
    const char c = char(ASignal);
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vocora-board"));

    TBoardOptions options;
    options.Parser().process(app);

    auto fail = [](const QString &AMessage) {
        std::fprintf(stderr, "vocora-board: %s\n", qPrintable(AMessage));
        return 2;
    };

    TBoardConfig config;
    QString error;
    if (!options.Read(config, error))
        return fail(error);

    // Signals come through a pipe so that they are handled in the event loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return fail(QStringLiteral("cannot set up signal handling"));
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGUSR1, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    TVirtualBoard board(config);
    if (!board.Start(error))
        return fail(error);

    QSocketNotifier notifier(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&board] {
        char c = 0;
        if (::read(gSignalPipe[0], &c, 1) != 1)
            return;
        if (c == SIGUSR1)
            board.Replug();
        else
            QCoreApplication::quit();
    });
    return app.exec();
}
