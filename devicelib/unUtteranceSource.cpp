#include "devicelib/unUtteranceSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstring>

namespace {

constexpr qint64 MAX_FILE_BYTES = 64 * 1024 * 1024;

uint16_t U16(const char *p)
{
    return uint16_t(uint8_t(p[0]) | (uint8_t(p[1]) << 8));
}

uint32_t U32(const char *p)
{
    return uint32_t(uint8_t(p[0])) | (uint32_t(uint8_t(p[1])) << 8) | (uint32_t(uint8_t(p[2])) << 16)
           | (uint32_t(uint8_t(p[3])) << 24);
}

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
    ASamples.resize(size_t(data.size()) / 2);
    for (size_t i = 0; i < ASamples.size(); ++i)
        ASamples[i] = int16_t(U16(data.constData() + 2 * i));
    return true;
}

bool TUtteranceSource::LoadWav(const QByteArray &AData, std::vector<int16_t> &ASamples, QString &AError)
{
    const char *p = AData.constData();
    const qsizetype size = AData.size();
    if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
        AError = QStringLiteral("not a RIFF WAVE file");
        return false;
    }
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    const char *samples = nullptr;
    qsizetype sampleBytes = 0;
    for (qsizetype pos = 12; pos + 8 <= size;) {
        const uint32_t chunkSize = U32(p + pos + 4);
        const qsizetype body = pos + 8;
        const qsizetype avail = std::min<qsizetype>(chunkSize, size - body);
        if (std::memcmp(p + pos, "fmt ", 4) == 0 && avail >= 16) {
            format = U16(p + body);
            channels = U16(p + body + 2);
            rate = U32(p + body + 4);
            bits = U16(p + body + 14);
            // WAVE_FORMAT_EXTENSIBLE carries the real format in its sub-format GUID.
            if (format == 0xFFFE && avail >= 26)
                format = U16(p + body + 24);
        } else if (std::memcmp(p + pos, "data", 4) == 0) {
            samples = p + body;
            sampleBytes = avail;
        }
        pos = body + qsizetype(chunkSize) + (chunkSize & 1);
        if (chunkSize > uint32_t(size))
            break;
    }
    if (format != 1 || bits != 16 || channels == 0 || rate == 0 || rate > 192000) {
        AError = QStringLiteral("only 16-bit PCM WAVE files are taken");
        return false;
    }
    if (!samples) {
        AError = QStringLiteral("no data chunk");
        return false;
    }
    const size_t frames = size_t(sampleBytes) / (2u * channels);
    std::vector<int16_t> mono(frames);
    for (size_t f = 0; f < frames; ++f) {
        int sum = 0;
        for (unsigned c = 0; c < channels; ++c)
            sum += int16_t(U16(samples + 2 * (f * channels + c)));
        mono[f] = int16_t(sum / int(channels));
    }
    ASamples = Resample(std::move(mono), rate);
    return true;
}

std::vector<int16_t> TUtteranceSource::Resample(std::vector<int16_t> AMono, uint32_t ARate)
{
    if (ARate == 8000 || ARate == 0)
        return AMono;
    const size_t frames = AMono.size();
    const double step = double(ARate) / 8000.0;
    const size_t outCount = frames ? size_t(double(frames - 1) / step) + 1 : 0;
    std::vector<int16_t> out(outCount);
    for (size_t i = 0; i < outCount; ++i) {
        const double at = double(i) * step;
        const size_t k = size_t(at);
        const double frac = at - double(k);
        const double next = k + 1 < frames ? AMono[k + 1] : AMono[k];
        out[i] = int16_t(std::lround(AMono[k] * (1.0 - frac) + next * frac));
    }
    return out;
}
