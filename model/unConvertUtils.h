#pragma once

// Conversions between a raw PCM byte count and a length in time. The device
// records 8000 samples per second of 16-bit mono PCM: 16,000 bytes per second,
// 16 bytes per millisecond. Bytes to time truncates to whole milliseconds,
// seconds to bytes rounds (ties to even); the two are deliberately not symmetric.

#include <cstdint>

class TConvertUtils {
public:
    TConvertUtils() = delete;

    static constexpr int32_t cBytesPerSecond = 16000;

    // buffSize x 1000 div 16000, truncated toward zero.
    static int32_t BufferSizeToLengthMs(int32_t buffSize);
    // BufferSizeToLengthMs(buffSize) / 1000: whole milliseconds only.
    static float BufferSizeToLengthS(int32_t buffSize);
    // length x 16: a left shift by 4 in 32 bits.
    static int32_t LengthMsToBufferSize(int32_t length);
    // LengthMsToBufferSize(length x 1000 rounded to nearest, ties to even).
    // Throws std::out_of_range for a length that is not finite or whose
    // millisecond count does not fit 32 bits.
    static int32_t LengthSToBufferSize(float length);
};
