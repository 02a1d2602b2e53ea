#include "model/unConvertUtils.h"

#include <cmath>
#include <limits>
#include <stdexcept>

int32_t TConvertUtils::BufferSizeToLengthMs(int32_t buffSize)
{
    // The product is taken in 64 bits: in 32 bits it overflows above 2,147,483
    // bytes and would give a negative length. The result always fits 32 bits.
    return static_cast<int32_t>(int64_t(buffSize) * 1000 / cBytesPerSecond);
}

float TConvertUtils::BufferSizeToLengthS(int32_t buffSize)
{
    return static_cast<float>(static_cast<double>(BufferSizeToLengthMs(buffSize)) / 1000.0);
}

int32_t TConvertUtils::LengthMsToBufferSize(int32_t length)
{
    return static_cast<int32_t>(static_cast<uint32_t>(length) << 4);
}

int32_t TConvertUtils::LengthSToBufferSize(float length)
{
    // float x 1000 is exact in double (24 + 10 bits), so the tie test below is exact.
    const double ms = static_cast<double>(length) * 1000.0;
    if (!std::isfinite(ms))
        throw std::out_of_range("length in seconds is not a finite number");
    double rounded = std::floor(ms);
    const double fraction = ms - rounded;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0))
        rounded += 1.0;
    if (rounded < double(std::numeric_limits<int32_t>::min()) ||
        rounded > double(std::numeric_limits<int32_t>::max()))
        throw std::out_of_range("length in seconds is out of range");
    return LengthMsToBufferSize(static_cast<int32_t>(rounded));
}
