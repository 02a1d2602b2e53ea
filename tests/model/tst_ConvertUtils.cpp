/*
 * Checks the conversion between buffer sizes in bytes and lengths in milliseconds or seconds at 16
 * bytes per millisecond, as 32000 bytes giving 2000 ms shows. Bytes to time truncates toward zero.
 * Time to bytes rounds to whole milliseconds, half to even.
 */
#include "model/unConvertUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

TEST(ConvertUtils, BytesToTimeTruncates)
{
    struct Case { int32_t bytes; int32_t ms; float s; };
    // 2147484 bytes times 1000 exceeds 2^31 - 1 but must still give 134217 ms. The int32 maximum
    // divided by 16 is 134217727.9 ms, truncated to 134217727.
    const Case cases[] = {
        {32000, 2000, 2.0f}, {15, 0, 0.0f},   {24015, 1500, 1.5f}, {24000, 1500, 1.5f},
        {16, 1, 0.001f},     {-24015, -1500, -1.5f}, // truncation toward zero
        // Beyond 2,147,483 bytes the product overflows 32 bits; the length must not.
        {2147484, 134217, 134.217f}, {std::numeric_limits<int32_t>::max(), 134217727, 134217.727f},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TConvertUtils::BufferSizeToLengthMs(c.bytes), c.ms) << c.bytes;
        EXPECT_EQ(TConvertUtils::BufferSizeToLengthS(c.bytes), c.s) << c.bytes;
    }
}

TEST(ConvertUtils, TimeToBytesRoundsHalfToEven)
{
    EXPECT_EQ(TConvertUtils::LengthMsToBufferSize(1500), 24000);
    EXPECT_EQ(TConvertUtils::LengthMsToBufferSize(-3), -48);
    struct Case { float seconds; int32_t bytes; };
    const Case cases[] = {
        {1.5f, 24000}, {2.0f, 32000}, {1.0f, 16000}, {0.0f, 0},
        // x / 16 s are exact ties in milliseconds: 62.5 ms -> 62, 187.5 ms -> 188.
        {0.0625f, 62 * 16}, {0.1875f, 188 * 16}, {-0.0625f, -62 * 16},
        {0.0015f, 2 * 16}, // 1.50000005 ms, just above the tie
    };
    for (const Case &c : cases)
        EXPECT_EQ(TConvertUtils::LengthSToBufferSize(c.seconds), c.bytes) << c.seconds;
    // Both a NaN and 3e6 s, which would need 48 billion bytes, throw out_of_range instead of
    // returning a wrapped size.
    EXPECT_THROW(TConvertUtils::LengthSToBufferSize(std::nanf("")), std::out_of_range);
    EXPECT_THROW(TConvertUtils::LengthSToBufferSize(3e6f), std::out_of_range);
}
