#pragma once

// What the virtual board is told at its start: where it listens, what it hears, what it reports
// and which failures it shows.

#include <QString>

#include <cstdint>
#include <vector>

// A failure the board is told to show, for one operation.
struct TBoardFault
{
    enum TKind { Fail, Late, Vanish, Corrupt };
    TKind kind = Fail;
    uint8_t op = 0;
    int occurrence = 0;  // 0: every time; n: only the n-th request of this op
    int delayMs = 0;     // Late
    QString corruption;  // Corrupt: short, long, checksum, seq, header, garbage

    // "OP[:once|:always|:N]", with the argument first for Late (OP:MS...) and Corrupt (OP:KIND...).
    static bool Parse(TKind AKind, const QString &AText, TBoardFault &AFault, QString &AError);
};

struct TBoardConfig
{
    QString socketName;  // a name (in the user's private folder) or a path
    QString utterances;
    uint8_t deviceType = 0;
    uint32_t memorySize = 256 * 1024;
    bool silence = false;
    bool microphone = false;  // listen on the PC's default audio input instead of files
    int recordDelayMs = -1;  // -1: as long as the utterance (or the timeout when nothing is heard)
    int replugAfterMs = -1;  // >= 0: plug in again by itself this long after a release
    int logWindowMs = 1000;  // the window over which the lines a peer can cause are rate-limited
    int acceptRetryMs = -1;  // > 0: out of descriptors, accepting is tried again this often
    int quietAfterWordMs = 500;  // the microphone's word ends after this much quiet
    QString logFile;         // empty: standard error
    std::vector<TBoardFault> faults;
};
