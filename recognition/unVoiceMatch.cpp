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

double Distance(const TPrepared &A, const TPrepared &B)
{
    const int n = A.frames, m = B.frames;
    if (n <= 0 || m <= 0 || std::max(n, m) > MAX_LENGTH_RATIO * std::min(n, m))
        return NO_MATCH;
    // Two rows of the cost table are enough: each cell needs its left, lower and diagonal one.
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> prev(size_t(m) + 1, inf), cur(size_t(m) + 1, inf);
    prev[0] = 0;
    for (int i = 1; i <= n; ++i) {
        cur[0] = inf;
        const float *a = &A.values[size_t(i - 1) * FEATURE_BANDS];
        for (int j = 1; j <= m; ++j) {
            const float *b = &B.values[size_t(j - 1) * FEATURE_BANDS];
            float sum = 0;
            for (int k = 0; k < FEATURE_BANDS; ++k) {
                const float d = a[k] - b[k];
                sum += d * d;
            }
            const float d = std::sqrt(sum);
            cur[j] = std::min({prev[j - 1] + 2 * d, prev[j] + d, cur[j - 1] + d});
        }
        std::swap(prev, cur);
    }
    return DISTANCE_SCALE * double(prev[size_t(m)]) / double(n + m);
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
