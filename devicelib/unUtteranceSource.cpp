#include "devicelib/unUtteranceSource.h"

#include "recognition/unSoundFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <map>

void TUtteranceSource::SetFolder(const QString &AFolder)
{
    FFolder = AFolder;
    FNext = 0;
    FNextHeard = 0;
    FFiles.clear();
    FRecorded.clear();
    FHeard.clear();
    if (AFolder.isEmpty())
        return;
    const QDir dir(AFolder);
    FFiles = dir.entryList({QStringLiteral("*.wav"), QStringLiteral("*.pcm"), QStringLiteral("*.raw")},
                           QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);

    // The takes of each word, the words in the order their first file comes, the takes by
    // number (take 10 after take 9).
    QStringList words;
    std::map<QString, std::vector<std::pair<int, QString>>> takes;
    for (const QString &file : FFiles) {
        int take = 0;
        const QString word = WordOf(file, &take);
        auto &list = takes[word];
        if (list.empty())
            words << word;
        list.emplace_back(take, file);
    }
    size_t most = 0;
    for (auto &[word, list] : takes) {
        std::stable_sort(list.begin(), list.end(), [](const auto &A, const auto &B) { return A.first < B.first; });
        most = std::max(most, list.size());
    }
    if (most < 2)
        return;
    for (const QString &word : words)
        FRecorded << takes[word].front().second;
    // Round k hears take k of every word that has one; a word of one take has nothing else to
    // be heard by, so it is heard as it is, once a turn.
    for (size_t k = 1; k < most; ++k)
        for (const QString &word : words) {
            const auto &list = takes[word];
            if (k < list.size())
                FHeard << list[k].second;
            else if (k == 1 && list.size() == 1)
                FHeard << list.front().second;
        }
}

QString TUtteranceSource::WordOf(const QString &AFile, int *ATake)
{
    static const QRegularExpression numbered(QStringLiteral("^(.+)-([0-9]{1,6})$"));
    const QString base = QFileInfo(AFile).completeBaseName();
    const QRegularExpressionMatch m = numbered.match(base);
    if (ATake)
        *ATake = m.hasMatch() ? m.captured(2).toInt() : 0;
    return (m.hasMatch() ? m.captured(1) : base).toLower();
}

TUtterance TUtteranceSource::NextRecording(QString *AError)
{
    return Take(HasTakes() ? FRecorded : FFiles, FNext, AError);
}

TUtterance TUtteranceSource::NextHeard(QString *AError)
{
    // Without takes recording and listening take turns on the same files.
    return HasTakes() ? Take(FHeard, FNextHeard, AError) : Take(FFiles, FNext, AError);
}

TUtterance TUtteranceSource::Take(const QStringList &AOrder, int &ANext, QString *AError) const
{
    TUtterance result;
    if (AOrder.isEmpty())
        return result;
    result.name = AOrder[ANext % AOrder.size()];
    ANext = (ANext + 1) % AOrder.size();
    QString error;
    if (!LoadFile(QDir(FFolder).filePath(result.name), result.samples, error)) {
        result.samples.clear();
        if (AError)
            *AError = error;
    }
    return result;
}

bool TUtteranceSource::LoadFile(const QString &APath, std::vector<int16_t> &ASamples, QString &AError)
{
    // A link among the files may lead to a FIFO or an endless device: only regular files, bounded.
    std::vector<uint8_t> bytes;
    std::string error;
    if (!soundfile::ReadFile(QFile::encodeName(APath).toStdString(), bytes, error)) {
        AError = QString::fromStdString(error);
        return false;
    }
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    if (QFileInfo(APath).suffix().compare(QStringLiteral("wav"), Qt::CaseInsensitive) == 0)
        return LoadWav(data, ASamples, AError);
    ASamples = soundfile::DecodeRaw(bytes.data(), bytes.size());
    return true;
}

bool TUtteranceSource::LoadWav(const QByteArray &AData, std::vector<int16_t> &ASamples, QString &AError)
{
    std::string error;
    if (soundfile::DecodeWav(reinterpret_cast<const uint8_t *>(AData.constData()), size_t(AData.size()), ASamples, error))
        return true;
    AError = QString::fromStdString(error);
    return false;
}

std::vector<int16_t> TUtteranceSource::Resample(std::vector<int16_t> AMono, uint32_t ARate)
{
    return soundfile::Resample(std::move(AMono), ARate);
}
