#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

// The default sound output, behind Qt Multimedia in a module of its own (libvocora_sound.so)
// that is loaded the first time a sound is played or a device is asked for: the media
// libraries and their codecs would otherwise be loaded by every start of the editor.
class ISoundOutput
{
public:
    virtual ~ISoundOutput() = default;
    // No output device was there when this one was picked.
    virtual bool IsNull() const = 0;
    // Plays AData (16-bit little-endian samples of AChannels channels at ARate) on the calling
    // thread until its end, AStop or a failure of the output. APositionMs follows the output's
    // clock; AActive is true while the output plays. Returns why the output could not be
    // opened, or nothing.
    virtual QString Play(QByteArray &AData, int AChannels, uint32_t ARate, std::atomic<uint32_t> &APositionMs,
                         std::atomic<bool> &AActive, const std::atomic<bool> &AStop) = 0;
};

namespace SoundOutput {
// The system's default output as it is now; null when the module cannot be loaded.
std::unique_ptr<ISoundOutput> DefaultOutput();
// Whether the system has a default audio input (false when the module cannot be loaded).
bool HasAudioInput();
// Why the module could not be loaded; empty while it could.
QString LoadError();
} // namespace SoundOutput

// The module's entry points, by these names.
extern "C" {
using TVocoraSoundDefaultOutput = ISoundOutput *(*)();
using TVocoraSoundHasInput = bool (*)();
}
