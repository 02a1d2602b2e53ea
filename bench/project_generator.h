#pragma once

// A large project for the benchmarks: 100 commands, each with 32,000 bytes of
// random PCM (2 s at 8 kHz) and a 60 x 13 template of random frame data. The
// numbers come from a fixed seed, so every run and every benchmark sees the same
// bytes; random data keeps the hexadecimal text free of long runs, as real
// recordings are.

#include "model/unProjectSettings.h"
#include "model/unVoiceCommandList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace benchproject {

inline constexpr int cCommandCount = 100;
inline constexpr int cRecordingBytes = 32000;
inline constexpr int cFrameCount = 60;
inline constexpr int cFrameLength = 13;

// What the editor holds while a project is open.
struct TProject {
    TProjectSettings settings;
    TVoiceCommandList commands;
};

// Fills AProject with ACommandCount commands (its settings: a 2 s word length).
void MakeProject(TProject &AProject, int ACommandCount = cCommandCount, uint32_t ASeed = 1);

// The project document as the editor saves it.
std::string ProjectText(const TProject &AProject);

} // namespace benchproject
