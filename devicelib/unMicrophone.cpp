/*
 * Records a word from the PC's default audio input. Listen opens the input, preferring 8 kHz mono
 * 16-bit, and collects raw bytes from readyRead and from a 100 ms ticker. Each Tick converts
 * everything collected so far to 8 kHz mono and looks for loud 10 ms frames after a 300 ms noise
 * window. It ends on timeout, on enough quiet after the word, or when the word reaches its maximum
 * length. Finish stops the source and hands the samples, or an error, to the callback exactly
 * once.
 */
#include "devicelib/unMicrophone.h"

#include "devicelib/unUtteranceSource.h"
#include "recognition/unVoiceFeatures.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int TICK_MS = 100;
// 2400 samples at 8 kHz are 300 ms, the span used to measure background noise.
constexpr size_t NOISE_SAMPLES = 2400;     // 300 ms
// 80 samples at 8 kHz make one 10 ms loudness frame.
constexpr size_t LEVEL_FRAME = 80;

double Rms(const std::vector<int16_t> &ASamples, size_t ABegin, size_t AEnd)
{
    double sum = 0;
    for (size_t i = ABegin; i < AEnd; ++i)
        sum += double(ASamples[i]) * ASamples[i];
    // An empty range gives 0 rather than dividing by zero.
    return AEnd > ABegin ? std::sqrt(sum / double(AEnd - ABegin)) : 0.0;
}

} // namespace

TMicrophone::TMicrophone(QObject *AParent) : QObject(AParent)
{
    FTicker.setInterval(TICK_MS);
    connect(&FTicker, &QTimer::timeout, this, &TMicrophone::Tick);
}

TMicrophone::~TMicrophone()
{
    if (FSource)
        FSource->stop();
}

bool TMicrophone::HasInput()
{
    return !QMediaDevices::defaultAudioInput().isNull();
}

void TMicrophone::Listen(int ATimeoutMs, size_t AMaxWordSamples, double ANoiseRms, TDone ADone)
{
    FDone = std::move(ADone);
    FTimeoutMs = ATimeoutMs;
    FMaxWordSamples = AMaxWordSamples;
    FNoiseRms = ANoiseRms;
    FRaw.clear();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        Finish(QStringLiteral("no audio input on this PC"));
        return;
    }
    QAudioFormat wanted;
    wanted.setSampleRate(8000);
    wanted.setChannelCount(1);
    wanted.setSampleFormat(QAudioFormat::Int16);
    // Any other format the device prefers is accepted, because ToMono8k converts it later.
    FFormat = device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
    FSource = new QAudioSource(device, FFormat, this);
    FInput = FSource->start();
    if (!FInput || FSource->error() != QAudio::NoError) {
        Finish(QStringLiteral("the audio input cannot be opened"));
        return;
    }
    // Finish clears FInput, so a late readyRead after finishing adds nothing.
    connect(FInput, &QIODevice::readyRead, this, [this] {
        if (FInput)
            FRaw += FInput->readAll();
    });
    FClock.start();
    FTicker.start();
}

void TMicrophone::Tick()
{
    if (!FSource)
        return;
    FRaw += FInput->readAll();
    if (FClock.elapsed() >= FTimeoutMs) {
        Finish(QString());
        return;
    }
    // The whole buffer is converted again on every tick, so frame positions always count from the
    // start of listening.
    const std::vector<int16_t> heard = ToMono8k(FRaw, FFormat);
    if (heard.size() < NOISE_SAMPLES)
        return;
    // With a measured noise RMS of 50, 4 × 50 = 200 is raised to the floor of 300.
    const double noise = FNoiseRms >= 0 ? FNoiseRms : std::max(300.0, 4.0 * Rms(heard, 0, NOISE_SAMPLES));
    size_t first = heard.size(), last = 0;
    // Scanning starts after the noise window, so the measured noise itself never counts as speech.
    for (size_t i = NOISE_SAMPLES; i + LEVEL_FRAME <= heard.size(); i += LEVEL_FRAME) {
        if (Rms(heard, i, i + LEVEL_FRAME) > noise) {
            first = std::min(first, i);
            last = i + LEVEL_FRAME;
        }
    }
    if (first == heard.size())
        return;
    // With the default quiet of 4000 samples, 20000 heard and the last loud frame ending at 15600,
    // 4400 ≥ 4000 ends listening.
    if (heard.size() - last >= FQuietAfterWord || heard.size() - first >= FMaxWordSamples)
        Finish(QString());
}

void TMicrophone::Finish(const QString &AError)
{
    FTicker.stop();
    if (FSource) {
        if (FInput)
            FRaw += FInput->readAll();
        FSource->stop();
        FSource->deleteLater();
        FSource = nullptr;
        FInput = nullptr;
    }
    std::vector<int16_t> heard = AError.isEmpty() ? ToMono8k(FRaw, FFormat) : std::vector<int16_t>();
    FRaw.clear();
    // The callback is moved out before it is called, so a Listen started from inside it installs a
    // new callback that is not then cleared.
    TDone done = std::move(FDone);
    FDone = nullptr;
    if (done)
        done(std::move(heard), AError);
}

std::vector<int16_t> TMicrophone::ToMono8k(const QByteArray &ARaw, const QAudioFormat &AFormat)
{
    const int channels = std::max(1, AFormat.channelCount());
    const int bytes = AFormat.bytesPerSample();
    if (bytes <= 0 || AFormat.sampleRate() <= 0)
        return {};
    const size_t frames = size_t(ARaw.size()) / size_t(bytes * channels);
    std::vector<int16_t> mono(frames);
    const char *p = ARaw.constData();
    for (size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            const char *s = p + (f * channels + c) * bytes;
            switch (AFormat.sampleFormat()) {
            // Unsigned 8-bit is centred on 128 and scaled by 256 into the 16-bit range.
            case QAudioFormat::UInt8: sum += (uint8_t(*s) - 128) * 256.0; break;
            case QAudioFormat::Int16: { int16_t v; std::memcpy(&v, s, 2); sum += v; break; }
            case QAudioFormat::Int32: { int32_t v; std::memcpy(&v, s, 4); sum += v / 65536.0; break; }
            case QAudioFormat::Float: { float v; std::memcpy(&v, s, 4); sum += double(v) * 32767.0; break; }
            default: break;
            }
        }
        mono[f] = int16_t(std::clamp(std::lround(sum / channels), -32768L, 32767L));
    }
    return TUtteranceSource::Resample(std::move(mono), uint32_t(AFormat.sampleRate()));
}
