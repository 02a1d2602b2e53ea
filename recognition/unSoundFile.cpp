/*
 * Turns a sound file into the 8 kHz mono 16-bit samples the board hears. ReadFile loads a regular
 * file whole under a size cap. DecodeRaw takes little-endian sample pairs as they are, while
 * DecodeWav walks the RIFF chunks, checks the fmt header, averages each frame's channels to mono
 * and hands the result to Resample, which interpolates linearly to 8 kHz. The AMaxSamples bound
 * passes from DecodeWav to Resample, so only the frames that reach the kept output are ever mixed.
 */
#include "recognition/unSoundFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace soundfile {

namespace {

// Little-endian reads; the caller must ensure that 2 or 4 bytes are in range at p.
uint16_t U16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

bool ReadFile(const std::string &APath, std::vector<uint8_t> &AData, std::string &AError)
{
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        AError = std::strerror(errno);
        return false;
    }
    struct stat st {};
    const bool stated = ::fstat(fd, &st) == 0;
    // errno is saved at once, before any later call can overwrite it while the message is built.
    const int statError = errno;
    if (!stated || !S_ISREG(st.st_mode) || st.st_size > off_t(MAX_FILE_BYTES)) {
        ::close(fd);
        AError = !stated               ? std::strerror(statError)
                 : !S_ISREG(st.st_mode) ? "not a regular file"
                                        : "larger than " + std::to_string(MAX_FILE_BYTES) + " bytes";
        return false;
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::vector<uint8_t> data(size_t(st.st_size));
    size_t done = 0;
    // A file that grows meanwhile is read to the limit, never beyond.
    for (;;) {
        // A full buffer may mean the file grew since fstat. The buffer then grows in 64 KiB steps
        // but never past MAX_FILE_BYTES + 1, so one extra byte is enough to tell an oversized
        // file, and the next full buffer ends the loop.
        if (done == data.size()) {
            if (done > MAX_FILE_BYTES)
                break;
            data.resize(std::min(MAX_FILE_BYTES + 1, done + 65536));
        }
        const ssize_t got = ::read(fd, data.data() + done, data.size() - done);
        // A read interrupted by a signal is retried rather than reported.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            AError = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        done += size_t(got);
    }
    ::close(fd);
    if (done > MAX_FILE_BYTES) {
        AError = "larger than " + std::to_string(MAX_FILE_BYTES) + " bytes";
        return false;
    }
    data.resize(done);
    AData = std::move(data);
    return true;
}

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
    // Each chunk is an 8-byte header (four-byte id, little-endian size) and its body; the walk
    // ends when fewer than 8 bytes remain.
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
        // A size beyond the whole file could only point past its end; stopping here also keeps the
        // next position from growing without bound.
        if (chunkSize > size)
            break;
        // Bodies are padded to an even length: a 15-byte chunk at 12 puts the next one at 12 + 8 +
        // 15 + 1 = 36.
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
    // Two bytes per channel per frame; this also keeps every frame read below within sampleBytes.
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
    // For a 44100 Hz file and 480000 output samples, step is 5.5125 and needed is 2646002 frames,
    // so a longer data chunk is mixed only that far.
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
        // The sum fits in an int even for 256 full-scale channels; the division truncates toward
        // zero.
        mono[f] = int16_t(sum / int(channels));
    }
    ASamples = Resample(std::move(mono), rate, AMaxSamples);
    return true;
}

std::vector<int16_t> Resample(std::vector<int16_t> AMono, uint32_t ARate, size_t AMaxSamples)
{
    // At 8 kHz only the cut is needed; a zero rate is passed through the same way rather than
    // divided by.
    if (ARate == RATE || ARate == 0) {
        if (AMono.size() > AMaxSamples)
            AMono.resize(AMaxSamples);
        return AMono;
    }
    const size_t frames = AMono.size();
    const double step = double(ARate) / double(RATE);
    // The count of outputs whose position i * step stays within the last frame: at 16000 Hz with 5
    // frames, step 2 gives floor(4 / 2) + 1 = 3 samples, at 0, 2 and 4.
    const double count = frames ? std::floor(double(frames - 1) / step) + 1 : 0;
    const size_t outCount = count < double(AMaxSamples) ? size_t(count) : AMaxSamples;
    std::vector<int16_t> out(outCount);
    for (size_t i = 0; i < outCount; ++i) {
        const double at = double(i) * step;
        // k is clamped to the last frame, which then interpolates with itself.
        const size_t k = std::min(size_t(at), frames - 1);
        const double frac = at - double(k);
        const double next = k + 1 < frames ? AMono[k + 1] : AMono[k];
        out[i] = int16_t(std::lround(AMono[k] * (1.0 - frac) + next * frac));
    }
    return out;
}

} // namespace soundfile
