// vocora-board: the virtual board. See PROTOCOL.md for what it speaks and its options.

#include "devicelib/unBoardSocket.h"
#include "devicelib/unVirtualBoard.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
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

bool ParseNumber(const QString &AText, qulonglong AMax, qulonglong &AValue)
{
    bool ok = false;
    AValue = AText.toULongLong(&ok, 0);
    return ok && AValue <= AMax;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vocora-board"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The Vocora virtual board: a board at the end of a local socket. Starting it plugs the "
        "board in, stopping it unplugs it; SIGUSR1 unplugs and plugs it in again.\n"
        "OP is a protocol operation (HELLO, DEVICE_INFO, READ_SCRATCHPAD, WRITE_SCRATCHPAD, "
        "WRITE_PARAMS, WRITE_OPTIONS, RECORD, READ_PCM, READ_TEMPLATE, PREPARE_UPLOAD, "
        "WRITE_MEMORY, RELEASE, LISTEN, STOP_LISTEN) or the device operation's name (ReadDeviceInfo, "
        "WriteMemory, StartListening, ...). "
        "WHEN is once, always (the default) or N (only the N-th request of that operation).\n"
        "After an upload the board recognises what it hears while a host has it listening, drives its "
        "12 pins with the recognised command's actions and reports the command's index over the "
        "uploaded interface: USB as a notification to the host, UART as the index in decimal and "
        "CR LF on a pseudo-terminal at the uploaded data rate. The pseudo-terminal's name is in the "
        "log (\"# UART on /dev/pts/N\"), and a link to it lies beside the socket, at "
        "<socket>.uart: open either with a serial terminal program (for example "
        "\"picocom <socket>.uart\") to watch the reports."));
    parser.addHelpOption();
    const QCommandLineOption socketOpt(QStringLiteral("socket"),
        QStringLiteral("Socket path, or a name in the user's runtime folder (default: $VOCORA_BOARD_SOCKET, "
                       "else vocora-board-<uid>)."),
        QStringLiteral("NAME"));
    const QCommandLineOption utterancesOpt(QStringLiteral("utterances"),
        QStringLiteral("Folder of *.wav / *.pcm / *.raw utterances, heard in name order, cycling."),
        QStringLiteral("DIR"));
    const QCommandLineOption typeOpt(QStringLiteral("device-type"),
        QStringLiteral("Device type reported (0 default; 40: words of 1 s and 1.5 s only)."), QStringLiteral("N"),
        QStringLiteral("0"));
    const QCommandLineOption memoryOpt(QStringLiteral("memory-size"),
        QStringLiteral("Bytes of command memory (16384 to 16777216, default 262144)."), QStringLiteral("BYTES"),
        QStringLiteral("262144"));
    const QCommandLineOption microphoneOpt(QStringLiteral("microphone"),
        QStringLiteral("Listen on the PC's default audio input (instead of --utterances)."));
    const QCommandLineOption silenceOpt(QStringLiteral("silence"), QStringLiteral("Hear nothing: every recording gives size 0."));
    const QCommandLineOption delayOpt(QStringLiteral("record-delay"),
        QStringLiteral("Answer a recording after MS (at most its timeout) instead of after the utterance's length."),
        QStringLiteral("MS"));
    const QCommandLineOption replugOpt(QStringLiteral("replug-after"),
        QStringLiteral("After the host released the board, plug it in again by itself after MS."),
        QStringLiteral("MS"));
    const QCommandLineOption failOpt(QStringLiteral("fail"), QStringLiteral("Answer OP with a failure."),
                                     QStringLiteral("OP[:WHEN]"));
    const QCommandLineOption lateOpt(QStringLiteral("late"), QStringLiteral("Answer OP only after MS milliseconds."),
                                     QStringLiteral("OP:MS[:WHEN]"));
    const QCommandLineOption vanishOpt(QStringLiteral("vanish"),
        QStringLiteral("Drop the link in the middle of OP (the board stays plugged in)."), QStringLiteral("OP[:WHEN]"));
    const QCommandLineOption corruptOpt(QStringLiteral("corrupt"),
        QStringLiteral("Damage the answer to OP: short, long, checksum, seq, garbage, or header (READ_TEMPLATE)."),
        QStringLiteral("OP:KIND[:WHEN]"));
    const QCommandLineOption logOpt(QStringLiteral("log"),
        QStringLiteral("Append the log (one line per request) to FILE instead of standard error. FILE is created "
                       "readable by you only; a symbolic link or another user's file there is refused."),
        QStringLiteral("FILE"));
    parser.addOptions({socketOpt, utterancesOpt, typeOpt, memoryOpt, microphoneOpt, silenceOpt, delayOpt, replugOpt, failOpt, lateOpt,
                       vanishOpt, corruptOpt, logOpt});
    parser.process(app);

    auto fail = [](const QString &AMessage) {
        std::fprintf(stderr, "vocora-board: %s\n", qPrintable(AMessage));
        return 2;
    };

    TBoardConfig config;
    config.socketName = parser.isSet(socketOpt) ? parser.value(socketOpt) : boardsocket::Path();
    config.utterances = parser.value(utterancesOpt);
    config.silence = parser.isSet(silenceOpt);
    config.microphone = parser.isSet(microphoneOpt) && !config.silence;
    if (config.microphone && !config.utterances.isEmpty())
        return fail(QStringLiteral("--microphone and --utterances exclude each other"));
    config.logFile = parser.value(logOpt);
    qulonglong number = 0;
    if (!ParseNumber(parser.value(typeOpt), 255, number))
        return fail(QStringLiteral("--device-type takes 0 to 255"));
    config.deviceType = uint8_t(number);
    if (!ParseNumber(parser.value(memoryOpt), TVirtualBoard::MAX_MEMORY, number) || number < TVirtualBoard::MIN_MEMORY)
        return fail(QStringLiteral("--memory-size takes %1 to %2").arg(TVirtualBoard::MIN_MEMORY).arg(TVirtualBoard::MAX_MEMORY));
    config.memorySize = uint32_t(number);
    if (parser.isSet(delayOpt)) {
        if (!ParseNumber(parser.value(delayOpt), 600000, number))
            return fail(QStringLiteral("--record-delay takes milliseconds"));
        config.recordDelayMs = int(number);
    }
    if (parser.isSet(replugOpt)) {
        if (!ParseNumber(parser.value(replugOpt), 3600000, number))
            return fail(QStringLiteral("--replug-after takes milliseconds"));
        config.replugAfterMs = int(number);
    }
    const std::pair<const QCommandLineOption *, TBoardFault::TKind> faultOptions[] = {
        {&failOpt, TBoardFault::Fail},
        {&lateOpt, TBoardFault::Late},
        {&vanishOpt, TBoardFault::Vanish},
        {&corruptOpt, TBoardFault::Corrupt}};
    for (const auto &[option, kind] : faultOptions) {
        for (const QString &text : parser.values(*option)) {
            TBoardFault fault;
            QString error;
            if (!TBoardFault::Parse(kind, text, fault, error))
                return fail(QStringLiteral("--%1: %2").arg(option->names().constFirst(), error));
            config.faults.push_back(fault);
        }
    }
    if (!config.utterances.isEmpty() && !QFileInfo(config.utterances).isDir())
        return fail(QStringLiteral("--utterances: %1 is not a folder").arg(config.utterances));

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
    QString error;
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
