#include "cli/unCliTestCommand.h"

#include "model/unProjectSerializer.h"
#include "model/unProjectSettings.h"
#include "model/unProjectState.h"
#include "model/unVoiceCommand.h"
#include "recognition/unSoundFile.h"
#include "recognition/unVoiceFeatures.h"
#include "recognition/unVoiceMatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace CliTool {

const char *const cTestUsage =
    "Usage: vocora-cli test PROJECT (FILE | DIR)... [--json]\n"
    "\n"
    "Matches recordings against the voice commands of PROJECT as the board does after an\n"
    "upload: the word is found in each recording with the project's noise level, cut to its word\n"
    "length, and compared with every command's template; the nearest command is recognised\n"
    "when its distance is at most the project's acceptance threshold.\n"
    "\n"
    "FILE is a WAV file (16-bit PCM, 4000 to 192000 Hz, 1 to 256 channels; like the board, only\n"
    "its first 60 s are heard) or raw 8 kHz mono 16-bit PCM (.pcm, .raw); a DIR stands for its\n"
    "*.wav, *.pcm and *.raw files. A file is meant to be the command whose name equals the\n"
    "file's name without its extension and a trailing number, case and punctuation ignored:\n"
    "lights-on-3.wav is \"Lights on\". Any other file is a word that must be rejected.\n"
    "\n"
    "Prints each file's result with its distance, the confusion matrix (rows: what the file is\n"
    "meant to be; columns: what was recognised), the accuracy, the false accepts (a word that\n"
    "is no command taken for one), the false rejects (a command's recording rejected), the\n"
    "confusions (taken for another command), and the threshold that would give the fewest\n"
    "errors on these files with its margin. --json prints the same as one JSON object.\n"
    "\n"
    "The matrix is printed whole for a project of up to 32 commands (JSON: \"counts\", one array\n"
    "per row). With more commands only its cells that are not 0 are printed, one line each as\n"
    "\"0 Lights on -> 2 Fan: 1\" (\"(none)\" a word that is no command, \"-\" rejected); JSON:\n"
    "\"cells\", objects of expectedIndex, recognisedIndex (-1: none, rejected) and count.\n"
    "\n"
    "Exit codes: 0 done, 1 a file could not be read (the others are still matched) or the\n"
    "project was refused, 2 usage error.\n";

namespace {

constexpr int REJECTED = -1;
// Up to this many commands the confusion matrix is printed whole; beyond, only its cells
// that are not 0 (a whole one grows with the square of the commands).
constexpr int cDenseMatrixCommands = 32;

struct TFileResult
{
    QString path;
    QString name;
    QString error;   // the file could not be read
    int expected = REJECTED;
    int nearest = -1;
    double distance = voicematch::NO_MATCH;
    bool heard = false;
    bool accepted = false;
    int Recognised() const { return accepted ? nearest : REJECTED; }
    bool Correct() const { return error.isEmpty() && Recognised() == expected; }
};

QString Normalised(const QString &AText)
{
    QString out;
    for (const QChar c : AText)
        if (c.isLetterOrNumber())
            out += c.toCaseFolded();
    return out;
}

void Print(FILE *AStream, const QString &AText)
{
    const QByteArray bytes = AText.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), AStream);
}

QString Number(double AValue)
{
    return std::isfinite(AValue) ? QString::number(AValue, 'f', 2) : QStringLiteral("none");
}

QJsonValue JsonNumber(double AValue)
{
    return std::isfinite(AValue) ? QJsonValue(std::round(AValue * 1000) / 1000) : QJsonValue();
}

QStringList SoundFiles(const QString &APath)
{
    const QFileInfo info(APath);
    if (!info.isDir())
        return {APath};
    const QDir dir(APath);
    QStringList files;
    for (const QString &name : dir.entryList({QStringLiteral("*.wav"), QStringLiteral("*.pcm"), QStringLiteral("*.raw")},
                                             QDir::Files, QDir::Name | QDir::IgnoreCase))
        files << dir.filePath(name);
    return files;
}

bool ReadSound(const QString &APath, std::vector<int16_t> &ASamples, QString &AError)
{
    std::vector<uint8_t> data;
    std::string error;
    if (!soundfile::ReadFile(QFile::encodeName(APath).toStdString(), data, error)) {
        AError = QString::fromStdString(error);
        return false;
    }
    if (QFileInfo(APath).suffix().compare(QStringLiteral("wav"), Qt::CaseInsensitive) != 0) {
        ASamples = soundfile::DecodeRaw(data.data(), data.size());
        return true;
    }
    if (!soundfile::DecodeWav(data.data(), data.size(), ASamples, error)) {
        AError = QString::fromStdString(error);
        return false;
    }
    return true;
}

// The threshold with the fewest errors on these files, in the middle of the widest range that
// gives them. A file whose nearest command is its own is right below its distance; a word that
// is none is right while the threshold stays below its distance; the others are wrong anyway.
struct TBestThreshold
{
    int errors = 0;
    double low = 0;   // the range of thresholds with that many errors: [low, high)
    double high = 0;  // infinite: no file limits it from above
    double Threshold() const { return std::isfinite(high) ? (low + high) / 2 : low; }
    double Margin() const { return std::isfinite(high) ? (high - low) / 2 : voicematch::NO_MATCH; }
};

int ErrorsAt(const std::vector<TFileResult> &AResults, double AThreshold)
{
    int errors = 0;
    for (const TFileResult &r : AResults) {
        if (!r.error.isEmpty())
            continue;
        if (r.expected == REJECTED)
            errors += r.distance <= AThreshold ? 1 : 0;
        else if (r.nearest != r.expected)
            ++errors;
        else
            errors += r.distance <= AThreshold ? 0 : 1;
    }
    return errors;
}

TBestThreshold BestThreshold(const std::vector<TFileResult> &AResults)
{
    std::vector<double> edges{0.0};
    for (const TFileResult &r : AResults)
        if (r.error.isEmpty() && std::isfinite(r.distance))
            edges.push_back(r.distance);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    edges.push_back(voicematch::NO_MATCH);
    TBestThreshold best;
    best.errors = std::numeric_limits<int>::max();
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const double low = edges[i], high = edges[i + 1];
        // Accepting means distance <= threshold, so the range [low, high) counts as low does.
        const int errors = ErrorsAt(AResults, low);
        const bool wider = !std::isfinite(high) ? std::isfinite(best.high) : std::isfinite(best.high) && high - low > best.high - best.low;
        if (errors < best.errors || (errors == best.errors && wider)) {
            best.errors = errors;
            best.low = low;
            best.high = high;
        }
    }
    return best;
}

} // namespace

int LabelOf(const QString &AFileName, const QStringList &ACommandNames)
{
    const QString stem = QFileInfo(AFileName).completeBaseName();
    static const QRegularExpression trailingNumber(QStringLiteral("^(.*?)[\\s._-]*\\d+$"));
    const auto m = trailingNumber.match(stem);
    QStringList candidates;
    if (m.hasMatch() && !Normalised(m.captured(1)).isEmpty())
        candidates << m.captured(1);
    candidates << stem;  // a command whose name ends in a number
    for (const QString &candidate : candidates) {
        const QString key = Normalised(candidate);
        for (int i = 0; i < ACommandNames.size(); ++i)
            if (!key.isEmpty() && Normalised(ACommandNames[i]) == key)
                return i;
    }
    return REJECTED;
}

int Test(const QStringList &AArguments, FILE *AOut, FILE *AErr)
{
    auto usage = [&](const QString &AMessage) {
        Print(AErr, QStringLiteral("vocora-cli: %1\n\n").arg(AMessage));
        Print(AErr, QString::fromLatin1(cTestUsage));
        return 2;
    };
    if (AArguments.size() == 1 && (AArguments[0] == QLatin1String("--help") || AArguments[0] == QLatin1String("-h"))) {
        Print(AOut, QString::fromLatin1(cTestUsage));
        return 0;
    }
    bool json = false;
    QStringList positional;
    for (const QString &a : AArguments) {
        if (a == QLatin1String("--json"))
            json = true;
        else if (a.startsWith(QLatin1Char('-')) && a.size() > 1)
            return usage(QStringLiteral("unknown option \"%1\"").arg(a));
        else
            positional << a;
    }
    if (positional.size() < 2)
        return usage(QStringLiteral("test takes a PROJECT and at least one FILE or DIR"));

    const QString projectFile = positional.takeFirst();
    TProjectSettings settings;
    TProjectState state;
    std::vector<TVoiceCommand> commands;
    TProjectSerializer serializer(settings);
    serializer.LoadFromFile(projectFile);
    serializer.ReadProject(&state, commands);

    const double threshold = settings.GetMaxDistance();
    const size_t wordSamples = size_t(std::max(0, settings.GetBufferSize())) / 2;
    const int32_t noiseSetting = settings.GetThreshold();
    QStringList names;
    std::vector<voicematch::TPrepared> templates;
    for (const TVoiceCommand &c : commands) {
        names << c.GetName();
        voicematch::TPrepared prepared;
        const QByteArray &pattern = c.GetVoicePattern();
        // A command without a usable template is never recognised, as on the board.
        voicematch::PrepareTemplate(reinterpret_cast<const uint8_t *>(pattern.constData()), size_t(pattern.size()), prepared);
        templates.push_back(std::move(prepared));
    }

    std::vector<TFileResult> results;
    for (const QString &path : positional) {
        const QStringList files = SoundFiles(path);
        if (files.isEmpty()) {
            TFileResult r;
            r.path = r.name = path;
            r.error = QStringLiteral("no *.wav, *.pcm or *.raw file in the folder");
            results.push_back(r);
        }
        for (const QString &file : files) {
            TFileResult r;
            r.path = file;
            r.name = QFileInfo(file).fileName();
            r.expected = LabelOf(r.name, names);
            std::vector<int16_t> samples;
            if (!ReadSound(file, samples, r.error)) {
                results.push_back(r);
                continue;
            }
            const double noise = noiseSetting < 0 ? voicefeatures::EstimateNoiseRms(samples) : noiseSetting * 10.0;
            const auto span = voicefeatures::FindSpeech(samples, noise);
            if (span.end > span.begin) {
                const size_t end = std::min(span.end, span.begin + wordSamples);
                const std::vector<int16_t> word(samples.begin() + qsizetype(span.begin), samples.begin() + qsizetype(end));
                const auto bytes = voicefeatures::ComputeTemplate(word, word.size() * 2);
                voicematch::TPrepared utterance;
                if (voicematch::PrepareTemplate(bytes.data(), bytes.size(), utterance) && utterance.frames > 0) {
                    r.heard = true;
                    const auto match = voicematch::Recognise(utterance, templates, threshold);
                    r.nearest = match.index;
                    r.distance = match.distance;
                    r.accepted = match.accepted;
                }
            }
            results.push_back(r);
        }
    }

    int read = 0, correct = 0, falseAccepts = 0, falseRejects = 0, confusions = 0, failed = 0;
    const int n = int(names.size());
    // Rows: the commands, then the words that are none; columns: the commands, then rejected.
    // Only the cells a file falls in are kept, so that memory follows the files, not the
    // square of the commands.
    std::map<std::pair<int, int>, int> cells;
    const bool dense = n <= cDenseMatrixCommands;
    for (const TFileResult &r : results) {
        if (!r.error.isEmpty()) {
            ++failed;
            continue;
        }
        ++read;
        correct += r.Correct() ? 1 : 0;
        const int row = r.expected == REJECTED ? n : r.expected;
        const int col = r.Recognised() == REJECTED ? n : r.Recognised();
        ++cells[{row, col}];
        if (r.expected == REJECTED && r.accepted)
            ++falseAccepts;
        else if (r.expected != REJECTED && !r.accepted)
            ++falseRejects;
        else if (r.expected != REJECTED && r.Recognised() != r.expected)
            ++confusions;
    }
    const double accuracy = read ? 100.0 * correct / read : 0.0;
    const TBestThreshold best = BestThreshold(results);
    const int errorsNow = ErrorsAt(results, threshold);
    auto label = [&](int AIndex) { return AIndex == REJECTED ? QString() : names[AIndex]; };

    if (json) {
        QJsonArray files;
        for (const TFileResult &r : results) {
            QJsonObject o{{QStringLiteral("file"), r.path}};
            if (!r.error.isEmpty()) {
                o[QStringLiteral("error")] = r.error;
                files.append(o);
                continue;
            }
            o[QStringLiteral("expected")] = r.expected == REJECTED ? QJsonValue() : QJsonValue(label(r.expected));
            o[QStringLiteral("expectedIndex")] = r.expected;
            o[QStringLiteral("recognised")] = r.accepted ? QJsonValue(label(r.nearest)) : QJsonValue();
            o[QStringLiteral("recognisedIndex")] = r.Recognised();
            o[QStringLiteral("nearestIndex")] = r.nearest;
            o[QStringLiteral("distance")] = JsonNumber(r.distance);
            o[QStringLiteral("heard")] = r.heard;
            o[QStringLiteral("correct")] = r.Correct();
            files.append(o);
        }
        QJsonObject confusion;
        if (dense) {
            confusion[QStringLiteral("rows")] = QStringLiteral("expected: the commands, then none");
            confusion[QStringLiteral("columns")] = QStringLiteral("recognised: the commands, then rejected");
            QJsonArray rows;
            for (int row = 0; row <= n; ++row) {
                QJsonArray counts;
                for (int col = 0; col <= n; ++col) {
                    const auto it = cells.find({row, col});
                    counts.append(it == cells.end() ? 0 : it->second);
                }
                rows.append(counts);
            }
            confusion[QStringLiteral("counts")] = rows;
        } else {
            confusion[QStringLiteral("rows")] = QStringLiteral("expectedIndex: a command, or -1 for none");
            confusion[QStringLiteral("columns")] = QStringLiteral("recognisedIndex: a command, or -1 for rejected");
            QJsonArray list;
            for (const auto &[cell, count] : cells)
                list.append(QJsonObject{{QStringLiteral("expectedIndex"), cell.first == n ? REJECTED : cell.first},
                                        {QStringLiteral("recognisedIndex"), cell.second == n ? REJECTED : cell.second},
                                        {QStringLiteral("count"), count}});
            confusion[QStringLiteral("cells")] = list;
        }
        const QJsonObject report{
            {QStringLiteral("project"), projectFile},
            {QStringLiteral("commands"), QJsonArray::fromStringList(names)},
            {QStringLiteral("threshold"), threshold},
            {QStringLiteral("files"), files},
            {QStringLiteral("confusion"), confusion},
            {QStringLiteral("read"), read},
            {QStringLiteral("unreadable"), failed},
            {QStringLiteral("correct"), correct},
            {QStringLiteral("accuracy"), std::round(accuracy * 10) / 10},
            {QStringLiteral("falseAccepts"), falseAccepts},
            {QStringLiteral("falseRejects"), falseRejects},
            {QStringLiteral("confusions"), confusions},
            {QStringLiteral("errorsAtThreshold"), errorsNow},
            {QStringLiteral("bestThreshold"), QJsonObject{{QStringLiteral("threshold"), JsonNumber(best.Threshold())},
                                                          {QStringLiteral("margin"), JsonNumber(best.Margin())},
                                                          {QStringLiteral("from"), JsonNumber(best.low)},
                                                          {QStringLiteral("to"), JsonNumber(best.high)},
                                                          {QStringLiteral("errors"), best.errors}}},
        };
        Print(AOut, QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Indented)));
    } else {
        QString out;
        for (const TFileResult &r : results) {
            if (!r.error.isEmpty()) {
                out += QStringLiteral("%1: cannot be read: %2\n").arg(r.name, r.error);
                continue;
            }
            const QString meant = r.expected == REJECTED ? QStringLiteral("(none)") : QStringLiteral("\"%1\"").arg(label(r.expected));
            QString got;
            if (!r.heard)
                got = QStringLiteral("rejected, nothing heard");
            else if (r.accepted)
                got = QStringLiteral("\"%1\" (%2), distance %3").arg(label(r.nearest)).arg(r.nearest).arg(Number(r.distance));
            else if (r.nearest >= 0)
                got = QStringLiteral("rejected, nearest \"%1\" (%2) at %3").arg(label(r.nearest)).arg(r.nearest).arg(Number(r.distance));
            else
                got = QStringLiteral("rejected, no command near");
            out += QStringLiteral("%1: %2 -> %3%4\n").arg(r.name, meant, got, r.Correct() ? QString() : QStringLiteral("  WRONG"));
        }
        const auto rowName = [&](int ARow) {
            return ARow < n ? QStringLiteral("%1 %2").arg(ARow).arg(names[ARow]) : QStringLiteral("(none)");
        };
        if (dense) {
            out += QStringLiteral("\nConfusion matrix (rows: meant; columns: recognised; - rejected):\n");
            int width = 6;
            for (int row = 0; row < n; ++row)
                width = std::max(width, int(rowName(row).size()));
            out += QString().leftJustified(width);
            for (int c = 0; c < n; ++c)
                out += QStringLiteral(" %1").arg(c, 4);
            out += QStringLiteral("    -\n");
            for (int row = 0; row <= n; ++row) {
                out += rowName(row).leftJustified(width);
                for (int col = 0; col <= n; ++col) {
                    const auto it = cells.find({row, col});
                    out += QStringLiteral(" %1").arg(it == cells.end() ? 0 : it->second, 4);
                }
                out += QLatin1Char('\n');
            }
        } else {
            out += QStringLiteral("\nConfusion matrix of %1 commands, the cells that are not 0 (meant -> recognised: files; - rejected):\n")
                       .arg(n);
            for (const auto &[cell, count] : cells)
                out += QStringLiteral("%1 -> %2: %3\n")
                           .arg(rowName(cell.first), cell.second < n ? rowName(cell.second) : QStringLiteral("-"),
                                QString::number(count));
        }
        out += QStringLiteral("\nFiles: %1 read, %2 unreadable\n").arg(read).arg(failed);
        out += QStringLiteral("Accuracy: %1% (%2 of %3)\n").arg(QString::number(accuracy, 'f', 1)).arg(correct).arg(read);
        out += QStringLiteral("At the threshold %1: %2 false accept(s), %3 false reject(s), %4 confusion(s)\n")
                   .arg(QString::number(threshold, 'g', 6))
                   .arg(falseAccepts)
                   .arg(falseRejects)
                   .arg(confusions);
        if (std::isfinite(best.high))
            out += QStringLiteral("Best threshold: %1 with margin %2 (%3 error(s) from %4 to %5)\n")
                       .arg(Number(best.Threshold()), Number(best.Margin()))
                       .arg(best.errors)
                       .arg(Number(best.low), Number(best.high));
        else
            out += QStringLiteral("Best threshold: %1 or more (%2 error(s); no file to reject limits it)\n")
                       .arg(Number(best.low))
                       .arg(best.errors);
        Print(AOut, out);
    }
    return failed ? 1 : 0;
}

} // namespace CliTool
