#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

class ISoundOutput;

// A failure of the playback itself (no output device, the output refused to open).
class ESoundError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One playback of a recorded command on a thread of its own, through the default sound
// output. The caller sets the data, starts the thread, polls PositionMs() and isFinished()
// from a timer and deletes the object once it has finished; it plays once and is never
// restarted. Destroying it while it plays waits for the end of the sound, or for Stop.
class TSound : public QThread
{
    Q_OBJECT
public:
    using TASWaveformSamples = std::vector<int16_t>;
    struct TASSound
    {
        std::vector<TASWaveformSamples> Channels;
        uint32_t SampleRate = 8000;
    };

    explicit TSound(QObject *AParent = nullptr);
    ~TSound() override;

    // Channel 0 becomes ASize div 2 little-endian signed samples; an odd last byte is dropped.
    void SetSoundData(const uint8_t *ABuff, int ASize);
    void SetSoundData(const QByteArray &AData);
    const TASSound &SoundData() const { return FSoundData; }

    // Milliseconds played since the start of the sound.
    uint32_t PositionMs() const { return FPositionMs.load(std::memory_order_relaxed); }
    bool SoundPlayerActive() const { return FSoundPlayerActive.load(); }
    // Ends the sound early (the user stopped it); the thread finishes shortly after.
    void Stop() { FStopRequested.store(true); }

    // The text the error box shows for AError ("ESoundError: ...").
    static QString ErrorText(const std::exception &AError);
    // The box of a failed playback; shown on the UI thread whatever thread reports it.
    static void ShowPlaybackError(const QString &AText);

protected:
    void run() override;

private:
    void PlaySound();
    QByteArray BuildBuffer() const;

    TASSound FSoundData;
    // The default output, picked on the creating (UI) thread.
    std::unique_ptr<ISoundOutput> FOutput;
    std::atomic<uint32_t> FPositionMs{0};
    std::atomic<bool> FSoundPlayerActive{false};
    std::atomic<bool> FStopRequested{false};
};
