#include "audio/unSound.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <new>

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
} // namespace

TSound::TSound(QObject *AParent) : QThread(AParent)
{
    FSoundData.SampleRate = 8000;
    FSoundData.Channels.assign(1, TASWaveformSamples());
    FDevice = QMediaDevices::defaultAudioOutput();
}

TSound::~TSound()
{
    wait();
}

void TSound::SetSoundData(const uint8_t *ABuff, int ASize)
{
    TASWaveformSamples &samples = FSoundData.Channels.at(0);
    samples.clear();
    if (!ABuff || ASize <= 0)
        return;
    const int count = ASize / 2;
    samples.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] = int16_t(uint16_t(ABuff[2 * i] | (uint16_t(ABuff[2 * i + 1]) << 8)));
}

void TSound::SetSoundData(const QByteArray &AData)
{
    SetSoundData(reinterpret_cast<const uint8_t *>(AData.constData()), int(AData.size()));
}

QString TSound::ErrorText(const std::exception &AError)
{
    const char *kind = "Exception";
    if (dynamic_cast<const ESoundError *>(&AError))
        kind = "ESoundError";
    else if (dynamic_cast<const std::bad_alloc *>(&AError))
        kind = "EOutOfMemory";
    return QStringLiteral("%1: %2").arg(QLatin1String(kind), QString::fromLocal8Bit(AError.what()));
}

void TSound::ShowPlaybackError(const QString &AText)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Widgets live on the UI thread only; the box does not hold up the playback thread, whose
    // end is what lets the caller release its button.
    QMetaObject::invokeMethod(
        app,
        [AText] {
            auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Sound Playback Error"), AText, QMessageBox::Ok);
            box->setObjectName(QStringLiteral("SoundPlaybackErrorBox"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            // It belongs to no window: the editor stays usable while it is up.
            box->setWindowModality(Qt::NonModal);
            box->show();
        },
        Qt::QueuedConnection);
}

void TSound::run()
{
    PlaySound();
}

QByteArray TSound::BuildBuffer() const
{
    const size_t channels = FSoundData.Channels.size();
    const size_t frames = channels ? FSoundData.Channels[0].size() : 0;
    QByteArray buffer(qsizetype(frames * channels * 2), Qt::Uninitialized);
    auto *out = reinterpret_cast<uint8_t *>(buffer.data());
    for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < channels; ++c) {
            const auto &channel = FSoundData.Channels[c];
            const uint16_t v = f < channel.size() ? uint16_t(channel[f]) : 0;
            *out++ = uint8_t(v & 0xFF);
            *out++ = uint8_t(v >> 8);
        }
    return buffer;
}

void TSound::PlaySound()
{
    try {
        const int channels = int(FSoundData.Channels.size());
        if (channels < 1 || FSoundData.SampleRate == 0)
            throw ESoundError("TSound.PlaySound: the sound has no channels or no sample rate");
        QAudioFormat format;
        format.setSampleRate(int(FSoundData.SampleRate));
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Int16);
        QByteArray data = BuildBuffer();
        const qint64 frames = data.size() / (2 * channels);
        const qint64 totalUs = frames * 1'000'000 / FSoundData.SampleRate;

        if (FDevice.isNull())
            throw ESoundError("TSound.PlaySound: no sound output device could be opened: there is no audio output");
        QBuffer source(&data);
        source.open(QIODevice::ReadOnly);
        QAudioSink sink(FDevice, format);
        FSoundPlayerActive = true;
        sink.start(&source); // the whole sound at once; the output pulls it at its own pace
        FPositionMs = 0;
        if (sink.error() != QAudio::NoError || sink.state() == QAudio::StoppedState) {
            const QString reason = AudioErrorText(sink.error());
            FSoundPlayerActive = false;
            throw ESoundError(("TSound.PlaySound: no sound output device could be opened: " + reason).toStdString());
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
            FPositionMs = uint32_t(std::max<qint64>(playedUs, 0) / 1000);
            const bool broken = sink.state() == QAudio::StoppedState && sink.error() != QAudio::NoError;
            if (FStopRequested.load() || playedUs >= totalUs || broken
                || wall.nsecsElapsed() / 1000 > totalUs + EndGraceUs)
                loop.quit();
        });
        poll.start();
        loop.exec();
        poll.stop();
        sink.stop();
        FSoundPlayerActive = false;
    } catch (const std::exception &e) {
        FSoundPlayerActive = false;
        ShowPlaybackError(ErrorText(e));
    } catch (...) {
        FSoundPlayerActive = false;
        ShowPlaybackError(QStringLiteral("Exception: unknown error during playback"));
    }
}
