#pragma once

// The sounds the virtual board "hears": the files of a folder taken in name order, cycling.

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
    // The next utterance; a file that cannot be read gives its name and no samples.
    TUtterance Next(QString *AError = nullptr);

    // WAV with 16-bit PCM of any rate and channel count, mixed down to mono and resampled to
    // 8 kHz; false with a reason for anything else.
    static bool LoadWav(const QByteArray &AData, std::vector<int16_t> &ASamples, QString &AError);
    // Linear resampling of mono sound to 8 kHz (enough for what the board does with it).
    static std::vector<int16_t> Resample(std::vector<int16_t> AMono, uint32_t ARate);
    static bool LoadFile(const QString &APath, std::vector<int16_t> &ASamples, QString &AError);

private:
    QString FFolder;
    QStringList FFiles;
    int FNext = 0;
};
