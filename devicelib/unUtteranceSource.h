#pragma once

// The sounds the virtual board "hears": the files of a folder taken in name order, cycling.
//
// A folder may hold several takes of a word, named <word>-<N> (lights-on-1.wav,
// lights-on-2.wav, ...). Then a recording hears one take of each word (the first, cycling the
// words) and listening hears the other takes (cycling the words, then the takes), never the
// take that was recorded, so that a test on the board gives distances as a real board does. A
// folder where no word has a second take is heard as it always was: every file in name order,
// recording and listening sharing one turn.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct TUtterance
{
    QString name;                  // file name, empty when there is nothing to hear
    std::vector<int16_t> samples;  // 8 kHz mono
};

class TUtteranceSource
{
public:
    // Takes the folder's *.wav, *.pcm and *.raw files (raw: 8 kHz mono 16-bit LE, no header).
    void SetFolder(const QString &AFolder);
    QStringList Files() const { return FFiles; }
    // Some word has more than one take: recording and listening hear different files.
    bool HasTakes() const { return !FHeard.isEmpty(); }
    // The files in the order recordings hear them, and in the order listening hears them.
    QStringList RecordingOrder() const { return HasTakes() ? FRecorded : FFiles; }
    QStringList ListeningOrder() const { return HasTakes() ? FHeard : FFiles; }

    // The next utterance for a recording, or for listening; a file that cannot be read gives its
    // name and no samples.
    TUtterance NextRecording(QString *AError = nullptr);
    TUtterance NextHeard(QString *AError = nullptr);

    // The word a file is a take of and the take's number: "lights-on-2.wav" is take 2 of
    // "lights-on"; a name without a number is the only take (0) of a word of its own.
    static QString WordOf(const QString &AFile, int *ATake = nullptr);

    // WAV with 16-bit PCM of any rate and channel count, mixed down to mono and resampled to
    // 8 kHz; false with a reason for anything else.
    static bool LoadWav(const QByteArray &AData, std::vector<int16_t> &ASamples, QString &AError);
    // Linear resampling of mono sound to 8 kHz (enough for what the board does with it).
    static std::vector<int16_t> Resample(std::vector<int16_t> AMono, uint32_t ARate);
    static bool LoadFile(const QString &APath, std::vector<int16_t> &ASamples, QString &AError);

private:
    TUtterance Take(const QStringList &AOrder, int &ANext, QString *AError) const;

    QString FFolder;
    QStringList FFiles;
    QStringList FRecorded;  // with takes: the first take of each word
    QStringList FHeard;     // with takes: the other takes; empty without takes
    int FNext = 0;          // without takes the one turn; with takes the recordings' turn
    int FNextHeard = 0;
};
