/*
 * Turns 16-bit samples at SAMPLE_RATE into what the board hears: a noise level, the span of
 * speech, and the template. FrameRms measures 10 ms frames, and both EstimateNoiseRms and
 * FindSpeech compare frames by it. ComputeTemplate windows 25 ms frames and zero-pads them to the
 * FFT size. It then sums their power into mel-spaced bands and writes the header and the logs of
 * those band sums as little-endian 32-bit values.
 */
#include "recognition/unVoiceFeatures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace voicefeatures {

namespace {

// 400 samples at 8000 Hz; added on each side of the span and clamped to the recording.
constexpr size_t MARGIN_SAMPLES = 400;  // 50 ms
constexpr int FFT_SIZE = 256;
constexpr double LOW_HZ = 100.0;
constexpr double HIGH_HZ = 3800.0;


// In-place radix-2 FFT, so the size must be a power of two (FFT_SIZE is 256): a bit-reversal
// reorder, then butterflies of doubling length.
void Fft(std::vector<std::complex<double>> &AData)
{
    const size_t n = AData.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j moves each pair once; a second swap would undo it.
        if (i < j)
            std::swap(AData[i], AData[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * M_PI / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = AData[i + k];
                const auto v = AData[i + k + len / 2] * w;
                AData[i + k] = u + v;
                AData[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

double Mel(double AHz)
{
    return 2595.0 * std::log10(1.0 + AHz / 700.0);
}

double Hz(double AMel)
{
    return 700.0 * (std::pow(10.0, AMel / 2595.0) - 1.0);
}

void PutU32(std::vector<uint8_t> &AOut, uint32_t AValue)
{
    for (int i = 0; i < 4; ++i)
        AOut.push_back(uint8_t(AValue >> (8 * i)));
}

void PutFloat(std::vector<uint8_t> &AOut, float AValue)
{
    uint32_t bits;
    std::memcpy(&bits, &AValue, 4);
    PutU32(AOut, bits);
}

} // namespace

double FrameRms(const std::vector<int16_t> &ASamples, size_t AStart)
{
    const size_t end = std::min(ASamples.size(), AStart + LEVEL_FRAME);
    double sum = 0;
    for (size_t i = AStart; i < end; ++i)
        sum += double(ASamples[i]) * ASamples[i];
    return end > AStart ? std::sqrt(sum / double(end - AStart)) : 0.0;
}

double EstimateNoiseRms(const std::vector<int16_t> &ASamples)
{
    std::vector<double> levels;
    for (size_t i = 0; i + LEVEL_FRAME <= ASamples.size(); i += LEVEL_FRAME)
        levels.push_back(FrameRms(ASamples, i));
    if (levels.empty())
        return 300.0;
    std::sort(levels.begin(), levels.end());
    // The 10th-percentile frame level, e.g. index 5 of 50 frames; four times it, never below 300,
    // is the noise level, and fewer samples than one frame give 300.
    const double floor = levels[levels.size() / 10];
    return std::max(300.0, floor * 4.0);
}

TSpeechSpan FindSpeech(const std::vector<int16_t> &ASamples, double ANoiseRms)
{
    TSpeechSpan span;
    bool found = false;
    for (size_t i = 0; i < ASamples.size(); i += LEVEL_FRAME) {
        if (FrameRms(ASamples, i) > ANoiseRms) {
            if (!found)
                span.begin = i;
            found = true;
            span.end = std::min(ASamples.size(), i + LEVEL_FRAME);
        }
    }
    if (!found)
        return {};
    span.begin = span.begin > MARGIN_SAMPLES ? span.begin - MARGIN_SAMPLES : 0;
    span.end = std::min(ASamples.size(), span.end + MARGIN_SAMPLES);
    // After the margins, spans under FRAME_SAMPLES (200) count as silence, matching what
    // ComputeTemplate needs for one frame.
    if (span.end - span.begin < size_t(FRAME_SAMPLES))
        return {};
    return span;
}

std::vector<uint8_t> ComputeTemplate(const std::vector<int16_t> &ASamples, size_t AMaxBytes)
{
    const int bands = FEATURE_BANDS;
    const size_t frameBytes = size_t(bands) * 4;
    size_t frames = 0;
    // E.g. 1000 samples: 1 + (1000 - 200) / 80 = 11 frames; under 200 samples, none.
    if (ASamples.size() >= size_t(FRAME_SAMPLES))
        frames = 1 + (ASamples.size() - FRAME_SAMPLES) / HOP_SAMPLES;
    if (AMaxBytes < 8)
        return {};
    // Each frame takes 64 bytes, so AMaxBytes 520 keeps (520 - 8) / 64 = 8 frames; under 8 bytes
    // not even the header fits.
    frames = std::min(frames, (AMaxBytes - 8) / frameBytes);

    // Band edges in FFT bins, evenly spaced on the mel scale.
    std::vector<int> edges(bands + 1);
    for (int b = 0; b <= bands; ++b) {
        const double hz = Hz(Mel(LOW_HZ) + (Mel(HIGH_HZ) - Mel(LOW_HZ)) * b / bands);
        // Mel edge to FFT bin: hz * 256 / 8000, e.g. 100 Hz gives bin 3.
        edges[b] = int(std::lround(hz * FFT_SIZE / SAMPLE_RATE));
    }
    // Low mel edges can round to the same bin; this keeps every band at least one bin wide.
    for (int b = 1; b <= bands; ++b)
        edges[b] = std::max(edges[b], edges[b - 1] + 1);

    std::vector<double> window(FRAME_SAMPLES);
    for (int i = 0; i < FRAME_SAMPLES; ++i)
        window[i] = 0.54 - 0.46 * std::cos(2.0 * M_PI * i / (FRAME_SAMPLES - 1));

    std::vector<uint8_t> out;
    out.reserve(8 + frames * frameBytes);
    PutU32(out, uint32_t(frames));
    PutU32(out, uint32_t(bands));
    std::vector<std::complex<double>> buf(FFT_SIZE);
    for (size_t f = 0; f < frames; ++f) {
        const size_t start = f * HOP_SAMPLES;
        // Clears the 56 bins past the 200 windowed samples, which act as zero padding.
        std::fill(buf.begin(), buf.end(), std::complex<double>());
        for (int i = 0; i < FRAME_SAMPLES; ++i)
            buf[i] = ASamples[start + i] / 32768.0 * window[i];
        Fft(buf);
        for (int b = 0; b < bands; ++b) {
            double energy = 0;
            // Bins above 128 mirror the lower half for real input, so the sum stops there.
            for (int k = edges[b]; k < edges[b + 1] && k <= FFT_SIZE / 2; ++k)
                energy += std::norm(buf[k]);
            // The 1e-10 keeps the logarithm finite when a band has no energy.
            PutFloat(out, float(std::log(energy + 1e-10)));
        }
    }
    return out;
}

} // namespace voicefeatures
