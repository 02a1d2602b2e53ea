#pragma once

// Private to the virtual board's units: an operation's answer, and the sizes and helpers they
// share.

#include "devicelib/unVirtualBoard.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace vboard {

using namespace vocproto;

inline constexpr uint32_t NFRAME_ADDRESS = 0x0100;
inline constexpr uint32_t ACTION_ADDRESS = NFRAME_ADDRESS + 4 * TVirtualBoard::MAX_COMMANDS;      // 0x0200
inline constexpr uint32_t TEMPLATE_ADDRESS = ACTION_ADDRESS + 192 * TVirtualBoard::MAX_COMMANDS;  // 0x3200
inline constexpr uint32_t BYTES_PER_SECOND = 16000;
inline constexpr uint32_t MAX_WORD_BYTES = 32000;
inline constexpr uint32_t SHORT_WORD_BYTES = 24000;
// Pin changes are notified at most this often; changes in between travel in one frame.
inline constexpr int PIN_NOTE_MS = 10;
// Listening takes one utterance after another; even with no delay it pauses this long between
// them, so that a folder of files never makes the board spin or flood its host.
inline constexpr int MIN_HEAR_GAP_MS = 20;
inline constexpr uint32_t ACTION_BYTES = 192;
inline constexpr uint32_t ACTION_ENTRY_BYTES = 16;

inline QString Hex(uint32_t AValue)
{
    return QStringLiteral("0x%1").arg(AValue, 8, 16, QLatin1Char('0'));
}

inline std::vector<uint8_t> Bytes(const void *AData, size_t ASize)
{
    const auto *p = static_cast<const uint8_t *>(AData);
    return std::vector<uint8_t>(p, p + ASize);
}

} // namespace vboard

// An operation's answer and its log line.
struct TVirtualBoard::TResult
{
    uint8_t status = vocproto::ST_OK;
    std::vector<uint8_t> payload;
    bool hasData = false;        // data follows in chunks, announced by its size and checksum
    std::vector<uint8_t> data;
    QString args;                // the request as the log shows it
    QString details;             // after the status in the log
    bool startsWrite = false;    // the request's data comes next
    int delayMs = 0;             // the answer takes this long
    bool closeAfter = false;     // the link is cut once the answer is sent
    QString afterLog;            // logged once the answer is sent
};
