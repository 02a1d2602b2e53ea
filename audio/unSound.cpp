/*
 * Plays one sound on its own thread: run() interleaves the channels into 16-bit little-endian
 * bytes and hands them to the output picked at construction, which blocks until the sound ends or
 * Stop is set. Position and the active flag travel through atomics that Play updates while the
 * caller polls. A failure is caught on the playback thread, clears the active flag and becomes a
 * non-modal box queued to the UI thread.
 */
#include "audio/unSound.h"

#include "audio/unSoundOutput.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>

#include <new>

TSound::TSound(QObject *AParent) : QThread(AParent)
{
    FSoundData.SampleRate = 8000;
    // Exactly one channel exists from the start, so SetSoundData's at(0) always finds channel 0.
    FSoundData.Channels.assign(1, TASWaveformSamples());
    // Picked on the creating (UI) thread, so that the media backend starts there.
    FOutput = SoundOutput::DefaultOutput();
}

TSound::~TSound()
{
    wait();
}

void TSound::SetSoundData(const uint8_t *ABuff, int ASize)
{
    TASWaveformSamples &samples = FSoundData.Channels.at(0);
    samples.clear();
    // A null or empty buffer leaves channel 0 empty rather than keeping the previous sound.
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
    // ESoundError is tested first; std::bad_alloc is named EOutOfMemory and anything else is plain
    // Exception.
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
            // The box has no parent, so closing it is what frees it.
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
    // Frames are counted from channel 0 and each frame takes two bytes per channel: 2 channels of
    // 3 samples give 12 bytes, ordered c0 c1 c0 c1 c0 c1.
    QByteArray buffer(qsizetype(frames * channels * 2), Qt::Uninitialized);
    auto *out = reinterpret_cast<uint8_t *>(buffer.data());
    for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < channels; ++c) {
            const auto &channel = FSoundData.Channels[c];
            // A channel shorter than channel 0 is padded with silence; a longer one is cut to
            // channel 0's length.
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
        // Play divides by both the channel count and the rate, so neither may be zero.
        if (channels < 1 || FSoundData.SampleRate == 0)
            throw ESoundError("TSound.PlaySound: the sound has no channels or no sample rate");
        QByteArray data = BuildBuffer();
        if (!FOutput)
            throw ESoundError(("TSound.PlaySound: " + SoundOutput::LoadError()).toStdString());
        if (FOutput->IsNull())
            throw ESoundError("TSound.PlaySound: no sound output device could be opened: there is no audio output");
        const QString reason = FOutput->Play(data, channels, FSoundData.SampleRate, FPositionMs, FSoundPlayerActive, FStopRequested);
        if (!reason.isEmpty())
            throw ESoundError(("TSound.PlaySound: no sound output device could be opened: " + reason).toStdString());
    } catch (const std::exception &e) {
        // Cleared on every failure so a caller polling SoundPlayerActive sees playback as over,
        // whichever step failed.
        FSoundPlayerActive = false;
        ShowPlaybackError(ErrorText(e));
    } catch (...) {
        FSoundPlayerActive = false;
        ShowPlaybackError(QStringLiteral("Exception: unknown error during playback"));
    }
}
