#pragma once

// Sound files as the board hears them: WAV (16-bit PCM, any rate and channel count) mixed down
// to mono and resampled to 8 kHz, or raw 8 kHz mono 16-bit LE. Shared by the virtual board and
// the command-line tool, so that both hear a file alike.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace soundfile {

// Larger files are refused rather than read into memory.
constexpr size_t MAX_FILE_BYTES = 64 * 1024 * 1024;

// The rate everything is heard at.
constexpr uint32_t RATE = 8000;
// The rates a recording really has; a header claiming another one lies.
constexpr uint32_t MIN_RATE = 4000;
constexpr uint32_t MAX_RATE = 192000;
// More channels than any recording device writes.
constexpr uint16_t MAX_CHANNELS = 256;
// The board records and listens for at most 60 s: nothing later in a file is ever heard, so a
// WAV is cut there before it is mixed and resampled.
constexpr size_t MAX_SECONDS = 60;
constexpr size_t MAX_SAMPLES = MAX_SECONDS * RATE;

// Reads the sound file APath whole into AData: only a regular file of at most MAX_FILE_BYTES.
// A FIFO would hold the reader and a device such as /dev/zero would never end; both are refused
// with the reason, as is a larger file, without reading them.
bool ReadFile(const std::string &APath, std::vector<uint8_t> &AData, std::string &AError);

// False with a reason for anything but 16-bit PCM WAVE, and for a header that lies about its
// rate, channels or block size. A data chunk that claims more than the file holds gives what is
// there. At most AMaxSamples samples (at 8 kHz) come out; the work is bounded by them.
bool DecodeWav(const uint8_t *AData, size_t ASize, std::vector<int16_t> &ASamples, std::string &AError,
               size_t AMaxSamples = MAX_SAMPLES);
// Raw 8 kHz mono 16-bit LE (an odd last byte is dropped).
std::vector<int16_t> DecodeRaw(const uint8_t *AData, size_t ASize);
// Linear resampling of mono sound to 8 kHz (enough for what the board does with it), giving
// at most AMaxSamples samples.
std::vector<int16_t> Resample(std::vector<int16_t> AMono, uint32_t ARate, size_t AMaxSamples = SIZE_MAX);

} // namespace soundfile
