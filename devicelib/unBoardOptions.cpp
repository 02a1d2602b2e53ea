/*
 * Turns the virtual board's command line into a TBoardConfig. The constructor declares every
 * option with its help text and registers them with FParser. Parse runs the parser and then Read.
 * Read checks each value against its range and turns the fault options into TBoardFault entries.
 * It gives the caller the finished configuration only when every check passes.
 */
#include "devicelib/unBoardOptions.h"

#include "devicelib/unBoardSocket.h"
#include "devicelib/unVirtualBoard.h"

#include <QFileInfo>

#include <utility>

namespace {

// Base 0 lets the text carry a C-style prefix, so "0x28" reads as 40 and "010" as 8. The result is
// refused when the text does not convert or when it exceeds AMax. AValue is written even on
// failure, so callers must not use it after a false return.
bool ParseNumber(const QString &AText, qulonglong AMax, qulonglong &AValue)
{
    bool ok = false;
    AValue = AText.toULongLong(&ok, 0);
    return ok && AValue <= AMax;
}

} // namespace

// Options given a default (device-type, memory-size, log-window, quiet-after) always yield a
// value, so Read checks them unconditionally. Those without one (record-delay, replug-after,
// accept-retry) are checked only when set, leaving TBoardConfig's own values otherwise.
TBoardOptions::TBoardOptions()
    : FSocket(QStringLiteral("socket"),
              QStringLiteral("Socket path, or a name in the user's runtime folder (default: $VOCORA_BOARD_SOCKET, "
                             "else vocora-board-<uid>)."),
              QStringLiteral("NAME")),
      FUtterances(QStringLiteral("utterances"),
                  QStringLiteral("Folder of *.wav / *.pcm / *.raw utterances, heard in name order, cycling."),
                  QStringLiteral("DIR")),
      FType(QStringLiteral("device-type"),
            QStringLiteral("Device type reported (0 default; 40: words of 1 s and 1.5 s only)."), QStringLiteral("N"),
            QStringLiteral("0")),
      FMemory(QStringLiteral("memory-size"),
              QStringLiteral("Bytes of command memory (16384 to 16777216, default 262144)."), QStringLiteral("BYTES"),
              QStringLiteral("262144")),
      FMicrophone(QStringLiteral("microphone"),
                  QStringLiteral("Listen on the PC's default audio input. With --utterances, their files are heard "
                                 "instead while the PC has no audio input.")),
      FSilence(QStringLiteral("silence"), QStringLiteral("Hear nothing: every recording gives size 0.")),
      FDelay(QStringLiteral("record-delay"),
             QStringLiteral("Answer a recording after MS (at most its timeout) instead of after the utterance's length."),
             QStringLiteral("MS")),
      FReplug(QStringLiteral("replug-after"),
              QStringLiteral("After the host released the board, plug it in again by itself after MS."),
              QStringLiteral("MS")),
      FFail(QStringLiteral("fail"), QStringLiteral("Answer OP with a failure."), QStringLiteral("OP[:WHEN]")),
      FLate(QStringLiteral("late"), QStringLiteral("Answer OP only after MS milliseconds."),
            QStringLiteral("OP:MS[:WHEN]")),
      FVanish(QStringLiteral("vanish"),
              QStringLiteral("Drop the link in the middle of OP (the board stays plugged in)."), QStringLiteral("OP[:WHEN]")),
      FCorrupt(QStringLiteral("corrupt"),
               QStringLiteral("Damage the answer to OP: short, long, checksum, seq, garbage, or header (READ_TEMPLATE)."),
               QStringLiteral("OP:KIND[:WHEN]")),
      FLog(QStringLiteral("log"),
           QStringLiteral("Append the log (one line per request) to FILE instead of standard error. FILE is created "
                          "readable by you only; a symbolic link or another user's file there is refused."),
           QStringLiteral("FILE")),
      FLogWindow(QStringLiteral("log-window"),
                 QStringLiteral("Log at most 5 lines a host can cause (bad frames, comings and goings) per MS, and "
                                "count the rest in one line (10 to 60000, default 1000)."),
                 QStringLiteral("MS"), QStringLiteral("1000")),
      FAcceptRetry(QStringLiteral("accept-retry"),
                   QStringLiteral("While no file descriptor is free for a new host, try again every MS (1 to 60000, "
                                  "default 200)."),
                   QStringLiteral("MS")),
      FQuietAfter(QStringLiteral("quiet-after"),
                  QStringLiteral("With --microphone, a word ends after MS of quiet (50 to 5000, default 500)."),
                  QStringLiteral("MS"), QStringLiteral("500"))
{
    FParser.setApplicationDescription(QStringLiteral(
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
    FParser.addHelpOption();
    // Read queries only these members, so an option must be listed here as well as declared.
    FParser.addOptions({FSocket, FUtterances, FType, FMemory, FMicrophone, FSilence, FDelay, FReplug, FFail, FLate,
                        FVanish, FCorrupt, FLog, FLogWindow, FAcceptRetry, FQuietAfter});
}

// Unlike QCommandLineParser::process, parse neither prints nor exits. An unknown option or a
// missing value comes back as errorText, and a given --help is not acted on here.
bool TBoardOptions::Parse(const QStringList &AArguments, TBoardConfig &AConfig, QString &AError)
{
    if (!FParser.parse(AArguments)) {
        AError = FParser.errorText();
        return false;
    }
    return Read(AConfig, AError);
}

// Everything goes into a local config that is moved into AConfig only at the end, so AConfig is
// left untouched on any failure. Checks run in a fixed order, and the first bad option supplies
// the message.
bool TBoardOptions::Read(TBoardConfig &AConfig, QString &AError) const
{
    TBoardConfig config;
    // The default is looked up at each Read, so VOCORA_BOARD_SOCKET is honoured as it stands then.
    // A value given on the command line is stored as typed, not resolved.
    config.socketName = FParser.isSet(FSocket) ? FParser.value(FSocket) : boardsocket::Path();
    config.utterances = FParser.value(FUtterances);
    config.silence = FParser.isSet(FSilence);
    // --silence overrides --microphone when both are given.
    config.microphone = FParser.isSet(FMicrophone) && !config.silence;
    config.logFile = FParser.value(FLog);
    qulonglong number = 0;
    // "0x28" passes as 40; "256" fails the 255 cap.
    if (!ParseNumber(FParser.value(FType), 255, number)) {
        AError = QStringLiteral("--device-type takes 0 to 255");
        return false;
    }
    config.deviceType = uint8_t(number);
    // The upper bound is enforced by ParseNumber and the lower one separately. The default
    // "262144" runs through the same check.
    if (!ParseNumber(FParser.value(FMemory), TVirtualBoard::MAX_MEMORY, number) || number < TVirtualBoard::MIN_MEMORY) {
        AError = QStringLiteral("--memory-size takes %1 to %2").arg(TVirtualBoard::MIN_MEMORY).arg(TVirtualBoard::MAX_MEMORY);
        return false;
    }
    config.memorySize = uint32_t(number);
    if (FParser.isSet(FDelay)) {
        // The 600000 cap keeps the later int conversion in range.
        if (!ParseNumber(FParser.value(FDelay), 600000, number)) {
            AError = QStringLiteral("--record-delay takes milliseconds");
            return false;
        }
        config.recordDelayMs = int(number);
    }
    if (FParser.isSet(FReplug)) {
        // Capped at 3600000 for the same reason.
        if (!ParseNumber(FParser.value(FReplug), 3600000, number)) {
            AError = QStringLiteral("--replug-after takes milliseconds");
            return false;
        }
        config.replugAfterMs = int(number);
    }
    // Checked even when unset, since the default "1000" is always present.
    if (!ParseNumber(FParser.value(FLogWindow), 60000, number) || number < 10) {
        AError = QStringLiteral("--log-window takes 10 to 60000 milliseconds");
        return false;
    }
    config.logWindowMs = int(number);
    if (FParser.isSet(FAcceptRetry)) {
        // The lower bound of 1 excludes 0, which ParseNumber alone would accept.
        if (!ParseNumber(FParser.value(FAcceptRetry), 60000, number) || number < 1) {
            AError = QStringLiteral("--accept-retry takes 1 to 60000 milliseconds");
            return false;
        }
        config.acceptRetryMs = int(number);
    }
    if (!ParseNumber(FParser.value(FQuietAfter), 5000, number) || number < 50) {
        AError = QStringLiteral("--quiet-after takes 50 to 5000 milliseconds");
        return false;
    }
    config.quietAfterWordMs = int(number);
    // Each fault option may be repeated, and values() returns every occurrence. Faults are
    // appended group by group in this table's order (all --fail, then --late, --vanish,
    // --corrupt), not in command-line order. "--late A --fail B" therefore puts B's fault first.
    const std::pair<const QCommandLineOption *, TBoardFault::TKind> faultOptions[] = {
        {&FFail, TBoardFault::Fail}, {&FLate, TBoardFault::Late}, {&FVanish, TBoardFault::Vanish}, {&FCorrupt, TBoardFault::Corrupt}};
    for (const auto &[option, kind] : faultOptions) {
        for (const QString &text : FParser.values(*option)) {
            TBoardFault fault;
            QString error;
            if (!TBoardFault::Parse(kind, text, fault, error)) {
                // The prefix is the option's first name, giving messages like "--corrupt: ..." in
                // front of TBoardFault's own text.
                AError = QStringLiteral("--%1: %2").arg(option->names().constFirst(), error);
                return false;
            }
            config.faults.push_back(fault);
        }
    }
    // Empty means no utterance folder. A path that does not exist also fails isDir and is refused
    // here. This check comes after the fault options, so a bad fault is reported first.
    if (!config.utterances.isEmpty() && !QFileInfo(config.utterances).isDir()) {
        AError = QStringLiteral("--utterances: %1 is not a folder").arg(config.utterances);
        return false;
    }
    AConfig = std::move(config);
    return true;
}
