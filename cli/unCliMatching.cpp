/*
 * Turns a project and a set of recordings into a test report. TMatchingProject::Of takes the
 * settings and prepared templates. MatchFiles expands the paths into sound files, labels each one
 * from its file name with LabelOf, reads it, and matches it with MatchRecording. Summarise then
 * tallies the results into counts, a sparse confusion table and the best threshold, which it finds
 * by scanning the distances as range edges. A file that could not be read stays in the report with
 * its error but is counted only as unreadable.
 */
#include "cli/unCliMatching.h"

#include "model/unProjectSettings.h"
#include "model/unVoiceCommand.h"
#include "recognition/unHeardWord.h"
#include "recognition/unSoundFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace CliTool {

namespace {

// Keeps only letters and digits, case-folded: "Lights-On 2" becomes "lightson2".
QString Normalised(const QString &AText)
{
    QString out;
    for (const QChar c : AText)
        if (c.isLetterOrNumber())
            out += c.toCaseFolded();
    return out;
}

// A path that is not a folder is returned as it is, even when it does not exist, so ReadSound
// reports the problem. A folder gives its matching files, not those of subfolders, sorted by name
// without regard to case.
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
    // Any extension other than "wav", compared without case, is decoded as raw samples; this
    // branch cannot fail once the file has been read.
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

// A file whose nearest command is its own is right below its distance; a word that is none is
// right while the threshold stays below its distance; the others are wrong anyway.
int ErrorsAt(const std::vector<TFileResult> &AResults, double AThreshold)
{
    // Example at threshold 5: a file nearest its own command at distance 4 is right, at 6 it is
    // wrong; a file labelled as no command at distance 4 is wrong, at 6 right. Unreadable files
    // are not counted.
    int errors = 0;
    for (const TFileResult &r : AResults) {
        if (!r.error.isEmpty())
            continue;
        if (r.expected == cRejected)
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
    // The candidate thresholds are 0 and every finite distance, sorted with duplicates removed,
    // and NO_MATCH closes the last range. With distances 3 and 7 the ranges are [0,3), [3,7) and
    // [7,NO_MATCH).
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
        // On equal errors, a range with no finite top beats any bounded best, and a bounded range
        // never replaces an unbounded best. Among bounded ranges the strictly wider one wins, so
        // on an exact tie the earlier one stays. The first range is always taken because
        // best.errors starts at the int maximum.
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

double TBestThreshold::Threshold() const
{
    // The middle of the range: [3,7) gives 5 with a margin of 2. A range without a finite top
    // gives its low end, with NO_MATCH as the margin.
    return std::isfinite(high) ? (low + high) / 2 : low;
}

double TBestThreshold::Margin() const
{
    return std::isfinite(high) ? (high - low) / 2 : voicematch::NO_MATCH;
}

TMatchingProject TMatchingProject::Of(const TProjectSettings &ASettings, const TVoiceCommandList &ACommands)
{
    TMatchingProject project;
    project.threshold = ASettings.GetMaxDistance();
    // The buffer size is halved to give the word length in samples; a negative size is first
    // clamped to 0.
    project.wordSamples = size_t(std::max(0, ASettings.GetBufferSize())) / 2;
    // A negative setting leaves noiseLevel empty.
    if (const int32_t noise = ASettings.GetThreshold(); noise >= 0)
        project.noiseLevel = noise;
    for (const auto &c : ACommands) {
        project.names << c->GetName();
        voicematch::TPrepared prepared;
        const QByteArray &pattern = c->GetVoicePattern();
        // A command without a usable template is never recognised, as on the board.
        voicematch::PrepareTemplate(reinterpret_cast<const uint8_t *>(pattern.constData()), size_t(pattern.size()), prepared);
        project.templates.push_back(std::move(prepared));
    }
    return project;
}

int LabelOf(const QString &AFileName, const QStringList &ACommandNames)
{
    const QString stem = QFileInfo(AFileName).completeBaseName();
    // The lazy group takes the stem before a trailing run of digits and any spaces, dots,
    // underscores or hyphens just before it: "lights-on-3" gives "lights-on". The group is used
    // only when it normalises to something, so "12.wav" falls back to the whole stem "12".
    static const QRegularExpression trailingNumber(QStringLiteral("^(.*?)[\\s._-]*\\d+$"));
    const auto m = trailingNumber.match(stem);
    QStringList candidates;
    if (m.hasMatch() && !Normalised(m.captured(1)).isEmpty())
        candidates << m.captured(1);
    candidates << stem;  // a command whose name ends in a number
    // The stripped candidate is tried before the whole stem. Within a candidate, the first command
    // in list order wins, so two names that normalise alike resolve to the earlier one.
    for (const QString &candidate : candidates) {
        const QString key = Normalised(candidate);
        for (int i = 0; i < ACommandNames.size(); ++i)
            if (!key.isEmpty() && Normalised(ACommandNames[i]) == key)
                return i;
    }
    return cRejected;
}

void MatchRecording(const TMatchingProject &AProject, const std::vector<int16_t> &ASamples, TFileResult &AResult)
{
    const voicefeatures::THeardWord heard = voicefeatures::HearWord(ASamples, AProject.noiseLevel, AProject.wordSamples);
    voicematch::TPrepared utterance;
    // When no word is found or the pattern cannot be prepared, AResult keeps its defaults: heard
    // and accepted false, so the file counts as rejected.
    if (!voicematch::PrepareTemplate(heard.pattern.data(), heard.pattern.size(), utterance) || utterance.frames <= 0)
        return;
    AResult.heard = true;
    const voicematch::TMatch match = voicematch::Recognise(utterance, AProject.templates, AProject.threshold);
    AResult.nearest = match.index;
    AResult.distance = match.distance;
    AResult.accepted = match.accepted;
}

TTestReport MatchFiles(const TMatchingProject &AProject, const QStringList &APaths)
{
    std::vector<TFileResult> results;
    for (const QString &path : APaths) {
        const QStringList files = SoundFiles(path);
        // An empty folder still becomes one entry, with an error, so it shows in the report as
        // unreadable.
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
            r.expected = LabelOf(r.name, AProject.names);
            // One recording in memory at a time: a folder of many long files stays cheap.
            std::vector<int16_t> samples;
            if (ReadSound(file, samples, r.error))
                MatchRecording(AProject, samples, r);
            results.push_back(r);
        }
    }
    return Summarise(AProject, std::move(results));
}

TTestReport Summarise(const TMatchingProject &AProject, std::vector<TFileResult> AResults)
{
    TTestReport report;
    report.names = AProject.names;
    report.threshold = AProject.threshold;
    const int n = int(report.names.size());
    for (const TFileResult &r : AResults) {
        if (!r.error.isEmpty()) {
            ++report.unreadable;
            continue;
        }
        ++report.read;
        report.correct += r.Correct() ? 1 : 0;
        // Example with 3 commands: row 3 means no command and column 3 means rejected, so a file
        // meant for command 0 and recognised as 2 adds to cells[{0,2}].
        const int row = r.expected == cRejected ? n : r.expected;
        const int col = r.Recognised() == cRejected ? n : r.Recognised();
        ++report.cells[{row, col}];
        // Each file adds to at most one of these three counts. A command's recording that is
        // rejected is a false reject, not a confusion, and a word that is no command being
        // rejected counts as correct.
        if (r.expected == cRejected && r.accepted)
            ++report.falseAccepts;
        else if (r.expected != cRejected && !r.accepted)
            ++report.falseRejects;
        else if (r.expected != cRejected && r.Recognised() != r.expected)
            ++report.confusions;
    }
    // With no file read, accuracy is 0 instead of a division by zero.
    report.accuracy = report.read ? 100.0 * report.correct / report.read : 0.0;
    // Both threshold figures are taken from AResults before it is moved into files.
    report.best = BestThreshold(AResults);
    report.errorsAtThreshold = ErrorsAt(AResults, AProject.threshold);
    report.files = std::move(AResults);
    return report;
}

} // namespace CliTool
