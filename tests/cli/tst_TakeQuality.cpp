// The quality of a take from generated signals: too quiet, clipped, cut off, clean and silent,
// at the edges of each threshold; and the word it finds is the word the board's front end keeps.
#include "recognition/unHeardWord.h"
#include "recognition/unTakeQuality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace takequality;

namespace {

constexpr size_t Ms(int AMs) { return size_t(AMs) * 8; }

// ASilenceMs of silence, ATone ms of a 440 Hz tone at APeak (clamped to the rails), then
// ATrailMs of silence.
std::vector<int16_t> Take(int ASilenceMs, int AToneMs, double APeak, int ATrailMs)
{
    std::vector<int16_t> s(Ms(ASilenceMs), 0);
    for (size_t i = 0; i < Ms(AToneMs); ++i) {
        const double v = std::round(APeak * std::sin(2.0 * M_PI * 440.0 * double(i) / 8000.0));
        s.push_back(int16_t(std::clamp(v, -32768.0, 32767.0)));
    }
    s.insert(s.end(), Ms(ATrailMs), 0);
    return s;
}

constexpr size_t LongWord = Ms(2000);

} // namespace

TEST(TakeQuality, EachFindingFromAGeneratedTake)
{
    const struct
    {
        const char *name;
        std::vector<int16_t> take;
        size_t wordSamples;
        TIssue issue;
        bool speech, clipped, quiet, cutOff;
    } cases[] = {
        {"clean", Take(300, 600, 8000, 300), LongWord, TIssue::None, true, false, false, false},
        {"quiet", Take(300, 600, 700, 300), LongWord, TIssue::Quiet, true, false, true, false},
        {"clipped", Take(300, 600, 60000, 300), LongWord, TIssue::Clipped, true, true, false, false},
        {"speech up to the end", Take(300, 600, 8000, 0), LongWord, TIssue::CutOff, true, false, false, true},
        {"longer than the word length", Take(300, 1600, 8000, 300), Ms(1000), TIssue::CutOff, true, false, false, true},
        {"silent", std::vector<int16_t>(Ms(1000), 0), LongWord, TIssue::NoSpeech, false, false, true, false},
        {"empty", {}, LongWord, TIssue::NoSpeech, false, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TTakeCheck check = CheckTake(c.take, std::nullopt, c.wordSamples);
        EXPECT_EQ(check.issue, c.issue);
        EXPECT_EQ(check.speech, c.speech);
        EXPECT_EQ(check.clipped, c.clipped);
        EXPECT_EQ(check.quiet, c.quiet);
        EXPECT_EQ(check.cutOff, c.cutOff);
        EXPECT_EQ(check.word.end > check.word.begin, c.speech);
    }
}

// -30 dBFS is a peak of 1036.2: 1036 is quieter, 1037 is not.
TEST(TakeQuality, QuietBelowThirtyDecibelsUnderFullScale)
{
    for (const auto &[peak, quiet] : {std::pair{1036, true}, std::pair{1037, false}}) {
        std::vector<int16_t> take = Take(300, 600, 900, 300);
        take[Ms(500)] = int16_t(peak);
        const TTakeCheck check = CheckTake(take, std::nullopt, LongWord);
        EXPECT_EQ(check.peak, peak);
        EXPECT_EQ(check.quiet, quiet) << peak;
    }
}

// Clipped is more than 0.5 % of the samples at full scale, either rail: exactly 0.5 % is not.
TEST(TakeQuality, ClippedAboveHalfAPercentAtFullScale)
{
    const std::vector<int16_t> clean = Take(300, 600, 8000, 300);  // 9600 samples: 48 is 0.5 %
    for (const auto &[atFullScale, clipped] : {std::pair{48, false}, std::pair{49, true}}) {
        std::vector<int16_t> take = clean;
        for (int i = 0; i < atFullScale; ++i)
            take[Ms(400) + size_t(i) * 7] = i % 2 ? int16_t(32767) : int16_t(-32768);
        const TTakeCheck check = CheckTake(take, std::nullopt, LongWord);
        EXPECT_EQ(check.fullScaleSamples, size_t(atFullScale));
        EXPECT_EQ(check.clipped, clipped) << atFullScale;
        EXPECT_EQ(check.issue, clipped ? TIssue::Clipped : TIssue::None);
    }
}

// The board cuts a word short at the end of its 50 ms margin; a take that ends there is whole,
// one with the tone 10 ms into that last stretch is cut off.
TEST(TakeQuality, CutOffIsSpeechInTheLastFiftyMilliseconds)
{
    EXPECT_FALSE(CheckTake(Take(300, 600, 8000, 50), std::nullopt, LongWord).cutOff);
    EXPECT_TRUE(CheckTake(Take(300, 600, 8000, 40), std::nullopt, LongWord).cutOff);
}

// The word found is the one the board's front end keeps, with the level set or measured.
TEST(TakeQuality, TheWordIsTheBoardsWord)
{
    const std::vector<int16_t> take = Take(300, 1600, 8000, 300);
    for (const std::optional<double> level : {std::optional<double>(), std::optional<double>(50.0)}) {
        const TTakeCheck check = CheckTake(take, level, Ms(1000));
        const voicefeatures::THeardWord heard = voicefeatures::HearWord(take, level ? level : std::optional<double>(30.0), Ms(1000));
        EXPECT_EQ(check.word.begin, heard.span.begin);
        EXPECT_EQ(check.word.end - check.word.begin, heard.word.size());
        EXPECT_EQ(check.word.end - check.word.begin, Ms(1000));
    }
    // A level the tone never reaches: nothing heard, as on the board.
    const TTakeCheck deaf = CheckTake(take, 10000.0, Ms(1000));
    EXPECT_FALSE(deaf.speech);
    EXPECT_EQ(deaf.issue, TIssue::NoSpeech);
}
