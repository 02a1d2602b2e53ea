#include "devicelib/unUtteranceSource.h"

#include "recognition/unSoundFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void TUtteranceSource::SetFolder(const QString &AFolder)
{
    FFolder = AFolder;
    FNext = 0;
    FFiles.clear();
    if (AFolder.isEmpty())
        return;
    const QDir dir(AFolder);
    FFiles = dir.entryList({QStringLiteral("*.wav"), QStringLiteral("*.pcm"), QStringLiteral("*.raw")},
                           QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
}

TUtterance TUtteranceSource::Next(QString *AError)
{
    TUtterance result;
    if (FFiles.isEmpty())
        return result;
    result.name = FFiles[FNext % FFiles.size()];
    FNext = (FNext + 1) % FFiles.size();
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
