#include "recognition/unTakeQuality.h"

#include "recognition/unHeardWord.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace takequality {

namespace {

using voicefeatures::FrameRms;
using voicefeatures::LEVEL_FRAME;
constexpr double BOARD_NOISE_FLOOR = 300; // the lowest level the board tells speech from
constexpr double NOISE_ABOVE_FLOOR = 4;   // how far above the quiet the board's level sits

} // namespace

double TakeNoiseRms(const std::vector<int16_t> &ASamples)
{
    double quietest = -1;
    for (size_t i = 0; i + LEVEL_FRAME <= ASamples.size(); i += LEVEL_FRAME) {
        const double level = FrameRms(ASamples, i);
        if (quietest < 0 || level < quietest)
            quietest = level;
    }
    return std::max(BOARD_NOISE_FLOOR, std::max(0.0, quietest) * NOISE_ABOVE_FLOOR);
}

TTakeCheck CheckTake(const std::vector<int16_t> &ASamples, std::optional<double> ANoiseLevel, size_t AMaxWordSamples)
{
    TTakeCheck check;
    for (const int16_t s : ASamples) {
        const int magnitude = std::abs(int(s));
        check.peak = std::max(check.peak, magnitude);
        if (magnitude >= FULL_SCALE)
            ++check.fullScaleSamples;
    }
    if (check.peak > 0)
        check.peakDbfs = 20.0 * std::log10(double(check.peak) / 32768.0);
    check.clipped = !ASamples.empty() && double(check.fullScaleSamples) > CLIPPED_SHARE * double(ASamples.size());
    check.quiet = check.peakDbfs < QUIET_PEAK_DBFS;

    // HearWord takes the board's setting, ten times below the level it compares with.
    const double noiseRms = ANoiseLevel ? *ANoiseLevel * 10.0 : TakeNoiseRms(ASamples);
    const voicefeatures::THeardWord heard = voicefeatures::HearWord(ASamples, noiseRms / 10.0, AMaxWordSamples);
    check.noiseRms = heard.noiseRms;
    check.speech = !heard.word.empty();
    if (check.speech) {
        check.word.begin = heard.span.begin;
        check.word.end = heard.span.begin + heard.word.size();
        // Past the speech the board keeps its margin of quiet; speech in that last stretch
        // went on beyond the end of the recording or of the word length.
        const size_t tail = std::min(CUT_OFF_TAIL_SAMPLES, heard.word.size());
        for (size_t i = heard.word.size() - tail; i < heard.word.size() && !check.cutOff; i += LEVEL_FRAME)
            check.cutOff = FrameRms(heard.word, i) > heard.noiseRms;
    }

    if (!check.speech)
        check.issue = TIssue::NoSpeech;
    else if (check.clipped)
        check.issue = TIssue::Clipped;
    else if (check.quiet)
        check.issue = TIssue::Quiet;
    else if (check.cutOff)
        check.issue = TIssue::CutOff;
    return check;
}

} // namespace takequality
