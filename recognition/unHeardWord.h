#pragma once

// The board's front end, from a recording to the template it matches or stores: the noise level
// (set, or measured from the recording), the speech span, the word cut to the word length, and
// its template. One function, so that the board's recording and listening and the command-line
// tool hear a recording alike.

#include "recognition/unVoiceFeatures.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace voicefeatures {

struct THeardWord
{
    double noiseRms = 0;             // the level loud frames were told from
    TSpeechSpan span;                // the speech in the recording; empty: nothing heard
    std::vector<int16_t> word;       // the span, at most the word length from its start
    std::vector<uint8_t> pattern;    // the word's template; empty when there is no word
};

// ANoiseLevel: the board's noise level setting (frames louder than ten times it are speech), or
// none for a level measured from the recording itself. AMaxWordSamples: the word length.
THeardWord HearWord(const std::vector<int16_t> &ASamples, std::optional<double> ANoiseLevel, size_t AMaxWordSamples);

} // namespace voicefeatures
