#include "recognition/unVoiceMatch.h"

#include "recognition/unVoiceFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace voicematch {

using voicefeatures::FEATURE_BANDS;

TPrepared Prepare(const float *AValues, int AFrames)
{
    TPrepared out;
    if (AFrames <= 0)
        return out;
    out.frames = AFrames;
    const size_t n = size_t(AFrames) * FEATURE_BANDS;
    out.values.assign(AValues, AValues + n);
    float top = -std::numeric_limits<float>::infinity();
    for (float &v : out.values) {
        if (!std::isfinite(v))
            v = -30.0f;  // a damaged value weighs like silence, never as NaN
        top = std::max(top, v);
    }
    const float floor = top - float(FLOOR_RANGE);
    for (float &v : out.values)
        v = std::max(v, floor);
    for (int b = 0; b < FEATURE_BANDS; ++b) {
        double sum = 0;
        for (int f = 0; f < AFrames; ++f)
            sum += out.values[size_t(f) * FEATURE_BANDS + b];
        const float mean = float(sum / AFrames);
        for (int f = 0; f < AFrames; ++f)
            out.values[size_t(f) * FEATURE_BANDS + b] -= mean;
    }
    return out;
}

TPrepared PrepareBytes(const uint8_t *ABytes, int AFrames)
{
    if (AFrames <= 0)
        return {};
    std::vector<float> values(size_t(AFrames) * FEATURE_BANDS);
    for (size_t i = 0; i < values.size(); ++i) {
        const uint8_t *p = ABytes + 4 * i;
        const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        std::memcpy(&values[i], &bits, 4);
    }
    return Prepare(values.data(), AFrames);
}

bool PrepareTemplate(const uint8_t *ABytes, size_t ASize, TPrepared &AOut)
{
    AOut = {};
    if (!ABytes || ASize < 8)
        return false;
    auto get = [&](size_t AAt) {
        return int32_t(uint32_t(ABytes[AAt]) | uint32_t(ABytes[AAt + 1]) << 8 | uint32_t(ABytes[AAt + 2]) << 16
                       | uint32_t(ABytes[AAt + 3]) << 24);
    };
    const int32_t frames = get(0);
    const int32_t length = get(4);
    if (frames < 0 || length != FEATURE_BANDS || 8 + uint64_t(frames) * FEATURE_BANDS * 4 != ASize)
        return false;
    AOut = PrepareBytes(ABytes + 8, frames);
    return true;
}

namespace {

// One thread's working space for matching, kept from call to call so that a match allocates
// nothing once the thread has matched a template as long.
struct TScratch
{
    std::vector<float> bands;  // the second template band by band
    std::vector<float> frame;  // the frame distances of two rows
    std::vector<float> row;    // the last row of the cost table
};

// Frames of the second template taken together by the frame distances; its band-by-band copy
// is padded to a multiple of them.
constexpr size_t BLOCK = 8;

// The frame distances of one frame of the first template against every frame of the second
// (AColumns frames, band by band in ABands), into AOut. BLOCK frames at a time, their sums in
// registers, so that the compiler vectorises the loop over them; each distance still adds its
// bands in order, from the first to the last, so it is bit for bit the plain loop's over one
// pair of frames: the board, the tool and the editor see the same numbers.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__AVX2__) && !defined(__SANITIZE_THREAD__) \
    && !defined(__SANITIZE_ADDRESS__)
// Twice as wide where the processor has it, picked once at load time. Additions, products and
// square roots round alike at any width, and the build allows no fused multiply-adds, so both
// versions give the same bits. Not under the thread or address sanitizers: the picking runs
// while the program is being loaded, before the sanitizer is ready, and instrumented code can
// crash there.
__attribute__((target_clones("avx2", "default")))
#endif
void FrameDistances(const float *AFrame, const float *ABands, size_t AColumns, float *AOut)
{
    for (size_t j0 = 0; j0 < AColumns; j0 += BLOCK) {
        float acc[BLOCK];
        for (size_t l = 0; l < BLOCK; ++l) {
            const float d = AFrame[0] - ABands[j0 + l];
            acc[l] = d * d;
        }
        for (size_t k = 1; k < size_t(FEATURE_BANDS); ++k) {
            const float a = AFrame[k];
            const float *column = ABands + k * AColumns + j0;
            for (size_t l = 0; l < BLOCK; ++l) {
                const float d = a - column[l];
                acc[l] += d * d;
            }
        }
        for (size_t l = 0; l < BLOCK; ++l)
            AOut[j0 + l] = std::sqrt(acc[l]);
    }
}

} // namespace

double Distance(const TPrepared &A, const TPrepared &B)
{
    const int n = A.frames, m = B.frames;
    if (n <= 0 || m <= 0 || std::max(n, m) > MAX_LENGTH_RATIO * std::min(n, m))
        return NO_MATCH;
    thread_local TScratch scratch;
    const size_t columns = size_t(m);
    const size_t padded = (columns + BLOCK - 1) / BLOCK * BLOCK;
    scratch.bands.assign(padded * FEATURE_BANDS, 0.0f);
    float *const bands = scratch.bands.data();
    for (size_t j = 0; j < columns; ++j)
        for (size_t k = 0; k < size_t(FEATURE_BANDS); ++k)
            bands[k * padded + j] = B.values[j * FEATURE_BANDS + k];
    scratch.frame.resize(2 * padded);
    float *const upper = scratch.frame.data(), *const lower = upper + padded;

    // The cost table row by row: a cell is its frame distance plus the least of the cell below
    // it, the one to its left and the diagonal one, the diagonal step counting twice. Only the
    // last row is kept. The chain from each cell to the next bounds the loop, so rows go two at
    // a time: the upper row's cells go straight (in registers) to the lower one, and the two
    // chains overlap. The least of three sums is the same whichever two are compared first.
    const float inf = std::numeric_limits<float>::infinity();
    scratch.row.assign(columns + 1, inf);
    float *const row = scratch.row.data();
    row[0] = 0;
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        FrameDistances(&A.values[size_t(i) * FEATURE_BANDS], bands, padded, upper);
        FrameDistances(&A.values[size_t(i + 1) * FEATURE_BANDS], bands, padded, lower);
        float left0 = inf, left1 = inf;  // the cells left of the two rows' current ones
        float diagonal = row[0];         // the cell diagonally below the upper row's current one
        row[0] = inf;
        for (size_t j = 1; j <= columns; ++j) {
            const float d0 = upper[j - 1], d1 = lower[j - 1];
            const float under = row[j];
            const float c0 = std::min(std::min(diagonal + 2 * d0, under + d0), left0 + d0);
            const float c1 = std::min(std::min(left0 + 2 * d1, c0 + d1), left1 + d1);
            diagonal = under;
            left0 = c0;
            left1 = c1;
            row[j] = c1;
        }
    }
    if (i < n) {
        FrameDistances(&A.values[size_t(i) * FEATURE_BANDS], bands, padded, upper);
        float left = inf, diagonal = row[0];
        row[0] = inf;
        for (size_t j = 1; j <= columns; ++j) {
            const float d = upper[j - 1];
            const float under = row[j];
            left = std::min(std::min(diagonal + 2 * d, under + d), left + d);
            diagonal = under;
            row[j] = left;
        }
    }
    return DISTANCE_SCALE * double(row[columns]) / double(n + m);
}

TMatch Recognise(const TPrepared &AUtterance, const std::vector<TPrepared> &ATemplates, double AThreshold)
{
    TMatch best;
    for (size_t i = 0; i < ATemplates.size(); ++i) {
        const double d = Distance(AUtterance, ATemplates[i]);
        if (d < best.distance) {
            best.distance = d;
            best.index = int(i);
        }
    }
    best.accepted = best.index >= 0 && best.distance <= AThreshold;
    return best;
}

} // namespace voicematch
