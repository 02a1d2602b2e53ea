/*
 * Names pins and actions for display, reads the size fields of a voice pattern, and builds
 * commands with one action per pin. The pattern helpers never read past the bytes given: short
 * input gives 0 or an empty view. A command stores copies of its byte arrays, except an rvalue
 * array that owns its bytes alone, which it takes over.
 */
#include "model/unVoiceCommand.h"

#include <stdexcept>
#include <string>

QString PinName(int APinCode)
{
    if (APinCode < 0 || APinCode >= cPinCount)
        return {};
    // Pin code 0 shows as "IO1" and 11 as "IO12".
    return QStringLiteral("IO%1").arg(APinCode + 1);
}

QString ActionName(int AActCode)
{
    if (AActCode < 0 || AActCode >= cActionCodeCount)
        return {};
    return QString::fromLatin1(cActionNames[static_cast<size_t>(AActCode)]);
}

namespace VoicePattern {

int64_t SizeFor(int32_t AFrameCount, int32_t AFrameLength)
{
    int64_t size = 0;
    // Negative values are refused before multiplying, and each step is checked for overflow: F =
    // 100, L = 13 gives 100 x 13 x 4 + 8 = 5208.
    if (AFrameCount < 0 || AFrameLength < 0 ||
        __builtin_mul_overflow(int64_t(AFrameCount), int64_t(AFrameLength), &size) ||
        __builtin_mul_overflow(size, int64_t(4), &size) || __builtin_add_overflow(size, cHeaderSize, &size))
        return -1;
    return size;
}

static int32_t ReadLE32(QByteArrayView APattern, qsizetype AOffset)
{
    // Bytes are joined least significant first, so 01 00 00 00 reads as 1.
    if (APattern.size() < AOffset + 4)
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(APattern.data()) + AOffset;
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return static_cast<int32_t>(v);
}

int32_t FrameCount(QByteArrayView APattern) { return ReadLE32(APattern, 0); }
int32_t FrameLength(QByteArrayView APattern) { return ReadLE32(APattern, 4); }

QByteArrayView FrameData(QByteArrayView APattern)
{
    // An 8-byte pattern has no frame data; the frame bytes are not checked against SizeFor.
    if (APattern.size() <= cHeaderSize)
        return {};
    return APattern.sliced(cHeaderSize);
}

} // namespace VoicePattern

TVoiceCommand::TVoiceCommand()
{
    FActions.reserve(cPinCount);
    // One action per pin in pin order, so an action's index equals its pin code until SetGpioCode
    // changes it.
    for (int32_t pin = 0; pin < cPinCount; ++pin)
        FActions.emplace_back(pin);
}

void TVoiceCommand::SetPCMData(QByteArrayView AValue)
{
    // Copies the bytes, so later changes to the caller's buffer do not reach the command.
    FPCMData = QByteArray(AValue.data(), AValue.size());
}

void TVoiceCommand::SetVoicePattern(QByteArrayView AValue)
{
    FVoiceData = QByteArray(AValue.data(), AValue.size());
}

// isDetached() is false for an array over raw data and for one shared with others.
void TVoiceCommand::SetPCMData(QByteArray &&AValue)
{
    if (AValue.isDetached())
        FPCMData = std::move(AValue);
    else
        SetPCMData(QByteArrayView(AValue));
}

void TVoiceCommand::SetVoicePattern(QByteArray &&AValue)
{
    if (AValue.isDetached())
        FVoiceData = std::move(AValue);
    else
        SetVoicePattern(QByteArrayView(AValue));
}

TVoiceAction &TVoiceCommand::GetAction(int AIdx)
{
    if (AIdx < 0 || AIdx >= GetNumOfActions())
        throw std::out_of_range("voice command has no action " + std::to_string(AIdx));
    return FActions[static_cast<size_t>(AIdx)];
}

const TVoiceAction &TVoiceCommand::GetAction(int AIdx) const
{
    // Shares the range check of the non-const overload, which changes nothing.
    return const_cast<TVoiceCommand *>(this)->GetAction(AIdx);
}
