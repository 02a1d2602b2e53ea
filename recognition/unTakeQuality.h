#pragma once

// Whether a take is fit to become a command's recording, in terms the user can act on: too
// quiet, clipped, or a word cut off at its end. The speech span comes from the board's own front
// end (HearWord), so that "cut off" means what the board keeps, not what some other measure
// hears. A take is never refused here; the caller says what it found.

#include "recognition/unVoiceFeatures.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace takequality {

// The thresholds, in one place.
// A peak below this level: the speaker is too far from the board.
constexpr double QUIET_PEAK_DBFS = -30.0;
// A sample at or beyond this magnitude sits at full scale (either rail).
constexpr int FULL_SCALE = 32767;
// More than this share of the samples at full scale: the take is clipped.
constexpr double CLIPPED_SHARE = 0.005;
// Speech still going in this last stretch of the word the board keeps: the word is cut off.
constexpr size_t CUT_OFF_TAIL_SAMPLES = size_t(voicefeatures::SAMPLE_RATE) * 50 / 1000;

// What to tell the user first, most pressing first.
enum class TIssue
{
    None,
    NoSpeech,
    Clipped,
    Quiet,
    CutOff,
};

struct TTakeCheck
{
    TIssue issue = TIssue::None;  // the first of the findings below, in the order of TIssue
    bool speech = false;
    bool clipped = false;
    bool quiet = false;
    bool cutOff = false;
    int peak = 0;                 // largest magnitude, 0 to 32768
    double peakDbfs = -1e9;       // 20 log10(peak / 32768); very low for silence
    size_t fullScaleSamples = 0;
    double noiseRms = 0;          // the level loud frames were told from
    // The word the board keeps: the speech span, cut to the word length. Empty: no speech.
    voicefeatures::TSpeechSpan word;
};

// The level a take's loud frames are told from when the board measures it itself ("Auto"): the
// board measured it on the whole recording, whose quiet stretches a take it has already cut to
// its word no longer holds, so the take's quietest 10 ms stand in for them, with the board's
// floor.
double TakeNoiseRms(const std::vector<int16_t> &ASamples);

// ANoiseLevel: the board's noise level setting (as HearWord takes it), or none for "Auto".
// AMaxWordSamples: the word length.
TTakeCheck CheckTake(const std::vector<int16_t> &ASamples, std::optional<double> ANoiseLevel, size_t AMaxWordSamples);

} // namespace takequality
