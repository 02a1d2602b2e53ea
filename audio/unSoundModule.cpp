// The sound output module (libvocora_sound.so): the editor's only user of Qt Multimedia.

#include "audio/unSoundOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// How often the playback thread looks at the output's progress: often enough for a smooth
// position, rare enough to leave the core idle while the sound plays.
constexpr int PollIntervalMs = 5;
// The output's clock may stop short when the server stalls; the sound is over by then anyway.
constexpr qint64 EndGraceUs = 2'000'000;

QString AudioErrorText(QAudio::Error AError)
{
    switch (AError) {
    case QAudio::OpenError: return QStringLiteral("the output device could not be opened");
    case QAudio::IOError: return QStringLiteral("the output device failed while writing");
    case QAudio::FatalError: return QStringLiteral("the output device is not usable");
    default: return QStringLiteral("unknown output error");
    }
}

// The sound, then silence for as long as the output asks. Qt's PulseAudio output starts a
// "drain" when its source runs dry, and that drain's answer may come after the output is gone
// (a use after free inside Qt). A source that never runs dry never starts one: playback ends
// by the output's clock, and stop() then lets go of the stream without calling back.
class TEndlessSource final : public QIODevice
{
public:
    explicit TEndlessSource(const QByteArray &AData) : FData(AData) {}

    bool isSequential() const override { return true; }
    bool atEnd() const override { return false; }
    qint64 bytesAvailable() const override { return std::numeric_limits<int>::max(); }

protected:
    qint64 readData(char *ATo, qint64 AMax) override
    {
        const qint64 left = std::max<qint64>(FData.size() - FAt, 0);
        const qint64 sound = std::min(left, AMax);
        std::memcpy(ATo, FData.constData() + FAt, size_t(sound));
        std::memset(ATo + sound, 0, size_t(AMax - sound));
        FAt += sound;
        return AMax;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray &FData;
    qint64 FAt = 0;
};

class TSoundOutput final : public ISoundOutput
{
public:
    // Picked on the creating (UI) thread, so that the media backend starts there.
    TSoundOutput() : FDevice(QMediaDevices::defaultAudioOutput()) {}

    bool IsNull() const override { return FDevice.isNull(); }

    QString Play(QByteArray &AData, int AChannels, uint32_t ARate, std::atomic<uint32_t> &APositionMs,
                 std::atomic<bool> &AActive, const std::atomic<bool> &AStop) override
    {
        QAudioFormat format;
        format.setSampleRate(int(ARate));
        format.setChannelCount(AChannels);
        format.setSampleFormat(QAudioFormat::Int16);
        const qint64 frames = AData.size() / (2 * AChannels);
        const qint64 totalUs = frames * 1'000'000 / ARate;

        TEndlessSource source(AData);
        source.open(QIODevice::ReadOnly);
        QAudioSink sink(FDevice, format);
        AActive = true;
        sink.start(&source); // the whole sound at once; the output pulls it at its own pace
        APositionMs = 0;
        if (sink.error() != QAudio::NoError || sink.state() == QAudio::StoppedState) {
            AActive = false;
            return AudioErrorText(sink.error());
        }

        // The end is judged by the output's clock: the buffer runs dry before the last samples
        // have been heard, so "idle" comes too early.
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(PollIntervalMs);
        QElapsedTimer wall;
        wall.start();
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            const qint64 playedUs = std::min(sink.processedUSecs(), totalUs);
            APositionMs = uint32_t(std::max<qint64>(playedUs, 0) / 1000);
            const bool broken = sink.state() == QAudio::StoppedState && sink.error() != QAudio::NoError;
            if (AStop.load() || playedUs >= totalUs || broken || wall.nsecsElapsed() / 1000 > totalUs + EndGraceUs)
                loop.quit();
        });
        poll.start();
        loop.exec();
        poll.stop();
        sink.stop();
        AActive = false;
        return {};
    }

private:
    QAudioDevice FDevice;
};
} // namespace

extern "C" __attribute__((visibility("default"))) ISoundOutput *VocoraSoundDefaultOutput()
{
    return new TSoundOutput;
}

extern "C" __attribute__((visibility("default"))) bool VocoraSoundHasInput()
{
    return !QMediaDevices::defaultAudioInput().isNull();
}
