#pragma once

// The word lengths a connected board takes. One type of board (DEVICE_TYPE_SHORT_WORDS) holds
// words of 1 s and 1.5 s only; every other board takes every word length the project offers.
// The upload and the settings page both ask here, so that they refuse the same lengths.

#include <cstdint>

class IVocoraIntf;

constexpr int32_t SHORT_WORD_LIMIT_MS = 1500;

// True when a board is connected and reports itself as the type limited to short words.
bool IsShortWordBoard(IVocoraIntf &ADevice);

// The longest word the connected board takes: SHORT_WORD_LIMIT_MS on the board limited to short
// words, 0 (no limit) for any other board or none.
int32_t BoardWordLengthLimitMs(IVocoraIntf &ADevice);

// False only when a board is connected, is the type limited to short words, and the word
// length is beyond its limit (the 2 s word).
bool WordLengthFitsBoard(IVocoraIntf &ADevice, int32_t AWordLengthMs);
