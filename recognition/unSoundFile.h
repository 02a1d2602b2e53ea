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

// False with a reason for anything but 16-bit PCM WAVE.
bool DecodeWav(const uint8_t *AData, size_t ASize, std::vector<int16_t> &ASamples, std::string &AError);
// Raw 8 kHz mono 16-bit LE (an odd last byte is dropped).
std::vector<int16_t> DecodeRaw(const uint8_t *AData, size_t ASize);
// Linear resampling of mono sound to 8 kHz (enough for what the board does with it).
std::vector<int16_t> Resample(std::vector<int16_t> AMono, uint32_t ARate);

} // namespace soundfile
