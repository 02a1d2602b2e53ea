#pragma once

// The PC's default audio input as the virtual board's microphone.

#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

class QAudioSource;
class QIODevice;

class TMicrophone : public QObject
{
public:
    // AHeard gets the sound (8 kHz mono) and, when there was no sound to take, the reason.
    using TDone = std::function<void(std::vector<int16_t> AHeard, QString AError)>;

    explicit TMicrophone(QObject *AParent = nullptr);
    ~TMicrophone() override;

    // Listens for at most ATimeoutMs. It stops early once a word has been heard and the quiet
    // after a word (500 ms unless set) followed it, or once the word is AMaxWordSamples long. ANoiseRms < 0: the noise level
    // is measured from the first 300 ms.
    void Listen(int ATimeoutMs, size_t AMaxWordSamples, double ANoiseRms, TDone ADone);
    bool Busy() const { return FSource != nullptr; }
    void SetQuietAfterWordMs(int AMs) { FQuietAfterWord = size_t(std::max(1, AMs)) * 8; }
    // The PC has a default audio input to listen on.
    static bool HasInput();
    // What the board hears is AMicrophone (when it has one), unless the PC has no audio input and
    // there are files to hear instead.
    static bool Hears(const TMicrophone *AMicrophone, bool AFilesInstead)
    {
        return AMicrophone && (!AFilesInstead || HasInput());
    }

    // Sound of any of Qt's sample formats, mixed down to mono and resampled to 8 kHz.
    static std::vector<int16_t> ToMono8k(const QByteArray &ARaw, const QAudioFormat &AFormat);

private:
    void Tick();
    void Finish(const QString &AError);

    QAudioSource *FSource = nullptr;
    QIODevice *FInput = nullptr;
    QAudioFormat FFormat;
    QByteArray FRaw;
    QTimer FTicker;
    QElapsedTimer FClock;
    int FTimeoutMs = 0;
    size_t FMaxWordSamples = 0;
    double FNoiseRms = -1;
    size_t FQuietAfterWord = 4000;  // samples at 8 kHz
    TDone FDone;
};
