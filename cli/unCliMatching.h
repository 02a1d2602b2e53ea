#pragma once

#include "model/unVoiceCommandList.h"
#include "recognition/unVoiceMatch.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class TProjectSettings;

// vocora-cli test's matching: recordings heard and matched as the board does after an upload,
// summed up in a report that the text and JSON writers print. No output of its own.
namespace CliTool {

inline constexpr int cRejected = -1;

// What the board would hold after an upload: the commands' names and templates and the
// settings that decide what it hears and accepts.
struct TMatchingProject
{
    QStringList names;
    std::vector<voicematch::TPrepared> templates;
    double threshold = 0;                 // the acceptance threshold
    size_t wordSamples = 0;               // the word length
    std::optional<double> noiseLevel;     // none: measured from each recording

    static TMatchingProject Of(const TProjectSettings &ASettings, const TVoiceCommandList &ACommands);
};

struct TFileResult
{
    QString path;
    QString name;
    QString error;                       // the file could not be read
    int expected = cRejected;            // the command the file is meant to be
    int nearest = -1;                    // the nearest command; -1 when none could match
    double distance = voicematch::NO_MATCH;
    bool heard = false;                  // a word was found in the recording
    bool accepted = false;               // its distance is within the threshold
    int Recognised() const { return accepted ? nearest : cRejected; }
    bool Correct() const { return error.isEmpty() && Recognised() == expected; }
};

// The threshold with the fewest errors on the files, in the middle of the widest range that
// gives them.
struct TBestThreshold
{
    int errors = 0;
    double low = 0;   // the range of thresholds with that many errors: [low, high)
    double high = 0;  // infinite: no file limits it from above
    double Threshold() const;
    double Margin() const;
};

struct TTestReport
{
    QStringList names;                   // the project's commands
    double threshold = 0;
    std::vector<TFileResult> files;
    // Rows: meant (the commands, then names().size() for a word that is none); columns:
    // recognised (the commands, then names().size() for rejected). Only the cells a file falls
    // in, so that memory follows the files, not the square of the commands.
    std::map<std::pair<int, int>, int> cells;
    int read = 0;
    int unreadable = 0;
    int correct = 0;
    int falseAccepts = 0;                // a word that is no command taken for one
    int falseRejects = 0;                // a command's recording rejected
    int confusions = 0;                  // a command's recording taken for another
    int errorsAtThreshold = 0;
    double accuracy = 0;                 // percent of the files read
    TBestThreshold best;
};

// The command a file is meant to be: its name without the extension and a trailing number,
// compared with the command names with case and everything but letters and digits ignored
// ("lights-on-3.wav" is "Lights on"); -1 when it names no command.
int LabelOf(const QString &AFileName, const QStringList &ACommandNames);

// One recording heard and matched: fills nearest, distance, heard and accepted of AResult.
void MatchRecording(const TMatchingProject &AProject, const std::vector<int16_t> &ASamples, TFileResult &AResult);

// The files of APaths (a folder stands for its *.wav, *.pcm and *.raw files) read and matched
// one by one, and the report on them.
TTestReport MatchFiles(const TMatchingProject &AProject, const QStringList &APaths);

// The report on results already matched.
TTestReport Summarise(const TMatchingProject &AProject, std::vector<TFileResult> AResults);

} // namespace CliTool
