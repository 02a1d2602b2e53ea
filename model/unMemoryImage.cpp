/*
 * Builds the board's memory image of a command list in two passes. The first pass checks each
 * template's length and the total block sizes, and throws EMemoryImageError before any image
 * memory is reserved. The second pass appends each command's frame data, frame count and 192-byte
 * action entry in list order. Every 32-bit field is written little-endian through AppendLE32.
 */
#include "model/unMemoryImage.h"

#include <limits>

namespace {

// The low byte is written first whatever the host's byte order, so 0x01020304 appends 04 03 02 01.
void AppendLE32(QByteArray &ABytes, uint32_t AValue)
{
    const char bytes[4] = {char(AValue & 0xFF), char((AValue >> 8) & 0xFF), char((AValue >> 16) & 0xFF),
                           char((AValue >> 24) & 0xFF)};
    ABytes.append(bytes, 4);
}

} // namespace

EMemoryImageError::EMemoryImageError(const QString &AMessage, int ACommandIndex, const QString &ACommandName)
    : std::runtime_error(AMessage.toStdString()), FCommandIndex(ACommandIndex), FCommandName(ACommandName)
{
}

QByteArray TMemoryImage::NFramesBytes() const
{
    QByteArray bytes;
    bytes.reserve(qsizetype(NFrames.size()) * 4);
    for (uint32_t n : NFrames)
        AppendLE32(bytes, n);
    return bytes;
}

QByteArray ActionTableEntry(const TVoiceCommand &ACommand)
{
    QByteArray entry;
    entry.reserve(cActionTableEntrySize);
    for (int pin = 0; pin < cPinCount; ++pin) {
        const TVoiceAction &action = ACommand.GetAction(pin);
        entry.append(char(action.fGpioCode & 0xFF));
        entry.append(char(action.fActCode & 0xFF));
        // The two zero bytes bring each pin's entry to 16 bytes: 1 + 1 + 2 + 3 × 4.
        entry.append(2, '\0');
        AppendLE32(entry, action.fActTime.base);
        AppendLE32(entry, action.fActTime.duty);
        AppendLE32(entry, action.fActTime.nbase);
    }
    return entry;
}

TMemoryImage BuildMemoryImage(const TVoiceCommandList &ACommands)
{
    // Everything is checked first: an upload must be refused before the board is touched.
    uint64_t templatesSize = 0;
    for (size_t i = 0; i < ACommands.size(); ++i) {
        const TVoiceCommand &command = *ACommands[i];
        const qsizetype size = command.GetVoicePattern().size();
        // The same index i goes into the message and into CommandIndex, so the caller can point at
        // the command.
        if (size < VoicePattern::cHeaderSize)
            throw EMemoryImageError(
                QStringLiteral("The voice command \"%1\" (index %2) has no voice template (%3 bytes, at least 8 "
                               "needed), so the project cannot be uploaded. Record the command again.")
                    .arg(command.GetName())
                    .arg(i)
                    .arg(size),
                int(i), command.GetName());
        // The sum is kept in 64 bits so that many large templates cannot wrap around before the
        // limit test below.
        templatesSize += uint64_t(size - VoicePattern::cHeaderSize);
    }
    // The device takes 32-bit sizes and a 16-bit command count.
    const uint64_t actionsSize = uint64_t(ACommands.size()) * cActionTableEntrySize;
    // The qsizetype test keeps the qsizetype(templatesSize) cast for reserve in range on platforms
    // where qsizetype is narrower.
    if (templatesSize > std::numeric_limits<uint32_t>::max() || actionsSize > std::numeric_limits<uint32_t>::max()
        || templatesSize > uint64_t(std::numeric_limits<qsizetype>::max()))
        throw EMemoryImageError(QStringLiteral("The project's voice templates are too large for the device."), -1,
                                QString());

    TMemoryImage image;
    image.Templates.reserve(qsizetype(templatesSize));
    image.NFrames.reserve(ACommands.size());
    image.Actions.reserve(qsizetype(actionsSize));
    // The three blocks grow in step, so the nth frame count and the nth action entry belong to the
    // nth template appended.
    for (const auto &command : ACommands) {
        const QByteArray &pattern = command->GetVoicePattern();
        image.Templates.append(VoicePattern::FrameData(pattern));
        image.NFrames.push_back(uint32_t(VoicePattern::FrameCount(pattern)));
        image.Actions.append(ActionTableEntry(*command));
    }
    return image;
}
