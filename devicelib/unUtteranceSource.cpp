#include "devicelib/unUtteranceSource.h"

#include "recognition/unSoundFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


namespace {

constexpr qint64 MAX_FILE_BYTES = qint64(soundfile::MAX_FILE_BYTES);

} // namespace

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
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) {
        AError = file.errorString();
        return false;
    }
    if (file.size() > MAX_FILE_BYTES) {
        AError = QStringLiteral("file too large");
        return false;
    }
    const QByteArray data = file.readAll();
    if (QFileInfo(APath).suffix().compare(QStringLiteral("wav"), Qt::CaseInsensitive) == 0)
        return LoadWav(data, ASamples, AError);
    ASamples = soundfile::DecodeRaw(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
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
