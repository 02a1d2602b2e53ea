#pragma once

// The memory image an upload writes into the board: the commands' templates without their
// headers back to back, the frame-count array and the pin-action table. Pure data, so that it
// can be checked byte for byte and written by the command-line tool as well as the editor.

#include "model/unVoiceCommandList.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

// Bytes of the action table per command: 12 entries of 16 bytes, one per pin in pin order.
inline constexpr int cActionEntrySize = 16;
inline constexpr int cActionTableEntrySize = cPinCount * cActionEntrySize;

// A command whose template cannot go into the image (shorter than its 8-byte header), or an
// image that would not fit the device's 32-bit sizes. Names the command so the user can
// record it again.
class EMemoryImageError : public std::runtime_error
{
public:
    EMemoryImageError(const QString &AMessage, int ACommandIndex, const QString &ACommandName);
    QString Message() const { return QString::fromUtf8(what()); }
    int CommandIndex() const { return FCommandIndex; }
    const QString &CommandName() const { return FCommandName; }

private:
    int FCommandIndex;
    QString FCommandName;
};

struct TMemoryImage
{
    QByteArray Templates;          // each template from byte 8 on, in list order
    std::vector<uint32_t> NFrames; // each template's frame count (its first 32-bit field)
    QByteArray Actions;            // 192 bytes per command

    int CommandCount() const { return int(NFrames.size()); }
    // The frame-count array as the device stores it: 4 bytes little-endian per command.
    QByteArray NFramesBytes() const;
};

// The image of ACommands in list order (index 0 first). Throws EMemoryImageError, before
// anything is built, when a command's template is shorter than 8 bytes or a block would not
// fit 32 bits.
TMemoryImage BuildMemoryImage(const TVoiceCommandList &ACommands);

// The 192 bytes of one command's actions: per pin the pin code and action code (low bytes),
// two zero bytes, then base, duty and nbase as 32-bit little-endian, whatever the action code.
QByteArray ActionTableEntry(const TVoiceCommand &ACommand);
