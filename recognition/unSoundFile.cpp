#include "recognition/unSoundFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace soundfile {

namespace {

uint16_t U16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

std::vector<int16_t> DecodeRaw(const uint8_t *AData, size_t ASize)
{
    std::vector<int16_t> samples(ASize / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(U16(AData + 2 * i));
    return samples;
}

bool DecodeWav(const uint8_t *p, size_t size, std::vector<int16_t> &ASamples, std::string &AError, size_t AMaxSamples)
{
    if (!p || size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
        AError = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0;
    const uint8_t *samples = nullptr;
    size_t sampleBytes = 0;
    for (size_t pos = 12; pos + 8 <= size;) {
        const uint32_t chunkSize = U32(p + pos + 4);
        const size_t body = pos + 8;
        // A chunk that claims more than the file holds gives what is there.
        const size_t avail = std::min<size_t>(chunkSize, size - body);
        if (std::memcmp(p + pos, "fmt ", 4) == 0 && avail >= 16) {
            haveFormat = true;
            format = U16(p + body);
            channels = U16(p + body + 2);
            rate = U32(p + body + 4);
            blockAlign = U16(p + body + 12);
            bits = U16(p + body + 14);
            // WAVE_FORMAT_EXTENSIBLE carries the real format in its sub-format GUID.
            if (format == 0xFFFE && avail >= 26)
                format = U16(p + body + 24);
        } else if (std::memcmp(p + pos, "data", 4) == 0) {
            samples = p + body;
            sampleBytes = avail;
        }
        if (chunkSize > size)
            break;
        pos = body + size_t(chunkSize) + (chunkSize & 1);
    }
    if (!haveFormat) {
        AError = "no format (\"fmt \") chunk";
        return false;
    }
    if (format != 1 || bits != 16) {
        AError = "only 16-bit PCM WAVE files are taken";
        return false;
    }
    if (channels == 0 || channels > MAX_CHANNELS) {
        AError = "the header claims " + std::to_string(channels) + " channels (1 to " + std::to_string(MAX_CHANNELS) +
                 " are taken)";
        return false;
    }
    if (blockAlign != 2u * channels) {
        AError = "the header's block size of " + std::to_string(blockAlign) + " bytes does not fit " +
                 std::to_string(channels) + " channel(s) of 16 bits";
        return false;
    }
    if (rate < MIN_RATE || rate > MAX_RATE) {
        AError = "the header claims a rate of " + std::to_string(rate) + " Hz (" + std::to_string(MIN_RATE) + " to " +
                 std::to_string(MAX_RATE) + " Hz are taken)";
        return false;
    }
    if (!samples) {
        AError = "no data chunk";
        return false;
    }
    size_t frames = sampleBytes / blockAlign;
    // Only the frames that reach the first AMaxSamples output samples are mixed: the output
    // sample i reads the input frames at i * step and the one after it.
    const double step = double(rate) / double(RATE);
    const double needed = std::ceil(double(AMaxSamples) * step) + 2;
    if (needed < double(frames))
        frames = size_t(needed);
    std::vector<int16_t> mono(frames);
    for (size_t f = 0; f < frames; ++f) {
        int sum = 0;
        for (unsigned c = 0; c < channels; ++c)
            sum += int16_t(U16(samples + 2 * (f * channels + c)));
        mono[f] = int16_t(sum / int(channels));
    }
    ASamples = Resample(std::move(mono), rate, AMaxSamples);
    return true;
}

std::vector<int16_t> Resample(std::vector<int16_t> AMono, uint32_t ARate, size_t AMaxSamples)
{
    if (ARate == RATE || ARate == 0) {
        if (AMono.size() > AMaxSamples)
            AMono.resize(AMaxSamples);
        return AMono;
    }
    const size_t frames = AMono.size();
    const double step = double(ARate) / double(RATE);
    const double count = frames ? std::floor(double(frames - 1) / step) + 1 : 0;
    const size_t outCount = count < double(AMaxSamples) ? size_t(count) : AMaxSamples;
    std::vector<int16_t> out(outCount);
    for (size_t i = 0; i < outCount; ++i) {
        const double at = double(i) * step;
        const size_t k = std::min(size_t(at), frames - 1);
        const double frac = at - double(k);
        const double next = k + 1 < frames ? AMono[k + 1] : AMono[k];
        out[i] = int16_t(std::lround(AMono[k] * (1.0 - frac) + next * frac));
    }
    return out;
}

} // namespace soundfile
