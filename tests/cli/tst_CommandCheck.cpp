// Which commands sound alike: the pairwise check, the nearest command to a new take, and the
// board's distance they rest on, which must stay bit for bit that of a plain dynamic time
// warping however it is sped up.
#include "recognition/unCommandCheck.h"
#include "recognition/unVoiceFeatures.h"
#include "recognition/unVoiceMatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using commandcheck::TTemplateBytes;
using voicefeatures::FEATURE_BANDS;

// The distance as written down: one cost table cell after the other, the bands of a frame pair
// added in order. What the board's distance is held to.
double PlainDistance(const voicematch::TPrepared &A, const voicematch::TPrepared &B)
{
    const int n = A.frames, m = B.frames;
    if (n <= 0 || m <= 0 || std::max(n, m) > voicematch::MAX_LENGTH_RATIO * std::min(n, m))
        return voicematch::NO_MATCH;
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::vector<float>> cost(size_t(n) + 1, std::vector<float>(size_t(m) + 1, inf));
    cost[0][0] = 0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) {
            float sum = 0;
            for (int k = 0; k < FEATURE_BANDS; ++k) {
                const float d = A.values[size_t(i - 1) * FEATURE_BANDS + k] - B.values[size_t(j - 1) * FEATURE_BANDS + k];
                sum += d * d;
            }
            const float d = std::sqrt(sum);
            cost[i][j] = std::min({cost[i - 1][j - 1] + 2 * d, cost[i - 1][j] + d, cost[i][j - 1] + d});
        }
    return voicematch::DISTANCE_SCALE * double(cost[n][m]) / double(n + m);
}

// A template as the project holds it: the header, then AFrames frames of random band energies.
std::vector<uint8_t> RandomTemplate(std::mt19937 &ARandom, int AFrames, int ABands = FEATURE_BANDS)
{
    std::uniform_real_distribution<float> energy(-2, 12);
    std::vector<uint8_t> bytes(8 + size_t(std::max(AFrames, 0)) * size_t(ABands) * 4);
    const int32_t header[2] = {AFrames, ABands};
    std::memcpy(bytes.data(), header, 8);
    for (size_t at = 8; at < bytes.size(); at += 4) {
        const float v = energy(ARandom);
        std::memcpy(&bytes[at], &v, 4);
    }
    return bytes;
}

// A spoken-like word from the front end: a tone gliding from AFrom to ATo Hz over 0.6 s.
std::vector<uint8_t> Glide(double AFrom, double ATo)
{
    std::vector<int16_t> samples(4800);
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / double(samples.size());
        phase += 2 * M_PI * (AFrom + (ATo - AFrom) * t) / 8000.0;
        samples[i] = int16_t(8000 * std::sin(M_PI * t) * std::sin(phase));
    }
    return voicefeatures::ComputeTemplate(samples, 1 << 20);
}

voicematch::TPrepared Prepared(const std::vector<uint8_t> &ABytes)
{
    voicematch::TPrepared p;
    voicematch::PrepareTemplate(ABytes.data(), ABytes.size(), p);
    return p;
}

std::vector<TTemplateBytes> Views(const std::vector<std::vector<uint8_t>> &ATemplates)
{
    std::vector<TTemplateBytes> views;
    for (const auto &t : ATemplates)
        views.push_back({t.data(), t.size()});
    return views;
}

} // namespace

// Lengths odd and even, below and beyond a vector's width, and at the length ratio's edge: the
// fast distance equals the plain one exactly, both ways round.
TEST(VoiceDistance, BitForBitThePlainDynamicTimeWarping)
{
    std::mt19937 random{7};
    std::vector<voicematch::TPrepared> templates;
    for (const int frames : {1, 2, 3, 7, 8, 9, 16, 17, 30, 31, 60, 61, 62, 97})
        templates.push_back(Prepared(RandomTemplate(random, frames)));
    templates.push_back(Prepared(Glide(300, 900)));
    int matched = 0;
    for (const auto &a : templates)
        for (const auto &b : templates) {
            const double plain = PlainDistance(a, b);
            EXPECT_EQ(voicematch::Distance(a, b), plain) << a.frames << " x " << b.frames;
            EXPECT_EQ(voicematch::Distance(b, a), plain) << b.frames << " x " << a.frames;
            matched += std::isfinite(plain) ? 1 : 0;
        }
    EXPECT_GT(matched, 60);  // many pairs are within the length ratio, so the cost tables ran
}

// Two identical templates are at 0 and flagged; words far apart are not; a template missing,
// empty, of another frame length or with a header that does not fit its bytes is never flagged,
// not even against its own copy and with no limit at all; a pair whose lengths the board cannot
// match is not flagged either.
TEST(CommandCheck, IdenticalFlaggedDistantAndUnusableNot)
{
    std::mt19937 random{3};
    std::vector<uint8_t> badHeader = RandomTemplate(random, 20);
    badHeader.pop_back();
    const std::vector<uint8_t> low = Glide(250, 400), lowAgain = low, high = Glide(2500, 3400);
    const std::vector<std::vector<uint8_t>> templates{
        low, high, lowAgain, {}, RandomTemplate(random, 40, 13), badHeader, RandomTemplate(random, 0),
        RandomTemplate(random, 200), RandomTemplate(random, 200)};
    std::vector<TTemplateBytes> views = Views(templates);
    views.push_back({});  // no bytes at all
    const commandcheck::TMatrix matrix = commandcheck::Check(views);

    ASSERT_EQ(matrix.Count(), 10);
    for (int i = 0; i < matrix.Count(); ++i)
        EXPECT_EQ(matrix.Usable(i), i <= 2 || i == 7 || i == 8) << i;
    EXPECT_EQ(matrix.At(0, 2), 0.0);
    EXPECT_GT(matrix.At(0, 1), 15.0 + commandcheck::DEFAULT_MARGIN);  // far apart, so not flagged below
    EXPECT_EQ(matrix.At(1, 0), matrix.At(0, 1));
    EXPECT_EQ(matrix.At(0, 7), voicematch::NO_MATCH);  // 200 frames against about 58: too long
    EXPECT_EQ(matrix.At(3, 3), 0.0);                   // the diagonal, even of an unusable one

    const auto pairs = matrix.Within(commandcheck::RiskLimit(15.0, commandcheck::DEFAULT_MARGIN));
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, 0);
    EXPECT_EQ(pairs[0].second, 2);
    EXPECT_EQ(pairs[0].distance, 0.0);

    // An infinite limit lists every pair the board could confuse, and nothing it cannot match.
    for (const commandcheck::TPair &pair : matrix.Within(voicematch::NO_MATCH)) {
        EXPECT_TRUE(matrix.Usable(pair.first) && matrix.Usable(pair.second));
        EXPECT_TRUE(std::isfinite(pair.distance));
    }
    EXPECT_EQ(matrix.Within(voicematch::NO_MATCH).size(), 4u);  // 0-1, 0-2, 1-2, 7-8

    const commandcheck::TMatrix none = commandcheck::Check({});
    EXPECT_EQ(none.Count(), 0);
    EXPECT_TRUE(none.Within(voicematch::NO_MATCH).empty());
}

// The board accepts up to the threshold inclusive, so a pair exactly at the threshold plus the
// margin is risky and one a hair beyond is not: in the pairs listed and in the nearest command.
TEST(CommandCheck, LimitInclusiveAsTheBoards)
{
    const std::vector<std::vector<uint8_t>> templates{Glide(400, 800), Glide(450, 820)};
    const auto views = Views(templates);
    const commandcheck::TMatrix matrix = commandcheck::Check(views);
    const double d = matrix.At(0, 1);
    ASSERT_TRUE(std::isfinite(d) && d > 0);

    const double threshold = d - 2.0;  // the margin 2 reaches it exactly
    ASSERT_EQ(commandcheck::RiskLimit(threshold, 2.0), d);
    EXPECT_EQ(matrix.Within(commandcheck::RiskLimit(threshold, 2.0)).size(), 1u);
    EXPECT_TRUE(matrix.Within(std::nextafter(d, 0.0)).empty());

    const commandcheck::TPair at = commandcheck::Nearest(views[0], views, 0, d);
    EXPECT_EQ(at.first, 1);
    EXPECT_EQ(at.distance, d);
    EXPECT_EQ(commandcheck::Nearest(views[0], views, 0, std::nextafter(d, 0.0)).first, -1);
}

// The nearest of the others, the skipped one (the command being recorded again) left out, an
// unusable take matched with nothing.
TEST(CommandCheck, NearestSkipsTheCommandRecordedAgain)
{
    const std::vector<std::vector<uint8_t>> templates{Glide(400, 800), Glide(2500, 3400), Glide(420, 810), {}};
    const auto views = Views(templates);
    const double limit = voicematch::NO_MATCH;

    const commandcheck::TPair nearest = commandcheck::Nearest(views[0], views, -1, limit);
    EXPECT_EQ(nearest.first, 0);  // its own copy, when nothing is skipped
    EXPECT_EQ(nearest.distance, 0.0);
    const commandcheck::TPair other = commandcheck::Nearest(views[0], views, 0, limit);
    EXPECT_EQ(other.first, 2);
    EXPECT_EQ(other.second, -1);
    EXPECT_EQ(other.distance, voicematch::Distance(Prepared(templates[0]), Prepared(templates[2])));
    EXPECT_EQ(commandcheck::Nearest(views[3], views, -1, limit).first, -1);
    EXPECT_EQ(commandcheck::Nearest(views[0], {}, -1, limit).first, -1);
}

// Enough templates for the check to share its rows over threads: every cell is the board's own
// distance of that pair, and the cross distances of new takes agree with it.
TEST(CommandCheck, ManyTemplatesEveryCellTheBoardsDistance)
{
    std::mt19937 random{11};
    std::uniform_int_distribution<int> frames(30, 70);
    std::vector<std::vector<uint8_t>> templates;
    for (int i = 0; i < 40; ++i)
        templates.push_back(i == 13 ? std::vector<uint8_t>() : RandomTemplate(random, frames(random)));
    const auto views = Views(templates);
    const commandcheck::TMatrix matrix = commandcheck::Check(views);
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j) {
            const double expected = i == j ? 0.0
                                    : i == 13 || j == 13
                                        ? voicematch::NO_MATCH
                                        : voicematch::Distance(Prepared(templates[size_t(i)]), Prepared(templates[size_t(j)]));
            ASSERT_EQ(matrix.At(i, j), expected) << i << ", " << j;
        }

    const std::vector<TTemplateBytes> rows(views.begin(), views.begin() + 15), columns(views.begin() + 10, views.end());
    const std::vector<double> cross = commandcheck::Distances(rows, columns);
    ASSERT_EQ(cross.size(), rows.size() * columns.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < columns.size(); ++c) {
            const int i = int(r), j = int(c) + 10;
            const double expected = i == 13 || j == 13 ? voicematch::NO_MATCH : i == j ? 0.0 : matrix.At(i, j);
            ASSERT_EQ(cross[r * columns.size() + c], expected) << i << ", " << j;
        }
}
