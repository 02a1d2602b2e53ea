#pragma once

// What the board hears in a recording and the template it computes from it. Shared by the
// virtual board and the command-line tool, so that both hear and match alike.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voicefeatures {

constexpr int SAMPLE_RATE = 8000;
constexpr int FRAME_SAMPLES = 200;  // 25 ms
constexpr int HOP_SAMPLES = 80;     // 10 ms
constexpr int FEATURE_BANDS = 16;   // log band energies per frame

struct TSpeechSpan
{
    size_t begin = 0;  // first sample of the utterance
    size_t end = 0;    // one past its last sample; begin == end: nothing was heard
};

// Frame levels of 10 ms are compared with the noise level (RMS of 16-bit samples); the span
// runs from the first to the last loud frame, with 50 ms of margin on each side. Spans shorter
// than one template frame count as silence.
TSpeechSpan FindSpeech(const std::vector<int16_t> &ASamples, double ANoiseRms);
// The level frames the speech is told by: 10 ms.
constexpr size_t LEVEL_FRAME = 80;
// The RMS of the level frame that starts at AStart (shorter at the end of the samples).
double FrameRms(const std::vector<int16_t> &ASamples, size_t AStart);
// A noise level measured from the recording itself: well above its quietest frames.
double EstimateNoiseRms(const std::vector<int16_t> &ASamples);

// The template: frame count and frame length (32-bit LE), then for every 25 ms frame at a
// 10 ms hop the natural logarithm of 16 band energies (mel-spaced, 100 Hz to 3.8 kHz) as
// 32-bit floats. Frames are dropped from the end so that the whole never exceeds AMaxBytes.
std::vector<uint8_t> ComputeTemplate(const std::vector<int16_t> &ASamples, size_t AMaxBytes);

} // namespace voicefeatures
