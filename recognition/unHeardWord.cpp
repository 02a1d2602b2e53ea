#include "recognition/unHeardWord.h"

#include <algorithm>

namespace voicefeatures {

THeardWord HearWord(const std::vector<int16_t> &ASamples, std::optional<double> ANoiseLevel, size_t AMaxWordSamples)
{
    THeardWord heard;
    heard.noiseRms = ANoiseLevel ? *ANoiseLevel * 10.0 : EstimateNoiseRms(ASamples);
    heard.span = FindSpeech(ASamples, heard.noiseRms);
    if (heard.span.end <= heard.span.begin)
        return heard;
    const size_t end = std::min(heard.span.end, heard.span.begin + AMaxWordSamples);
    heard.word.assign(ASamples.begin() + std::ptrdiff_t(heard.span.begin), ASamples.begin() + std::ptrdiff_t(end));
    // The template never takes more room than the word's PCM, as on the board.
    heard.pattern = ComputeTemplate(heard.word, heard.word.size() * 2);
    return heard;
}

} // namespace voicefeatures
