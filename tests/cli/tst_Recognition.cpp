// Recognition end to end: a project recorded on the virtual board from espeak-ng utterances,
// uploaded, then the board listening to other takes of the same commands and to words that are
// none of them; and vocora-cli test on the same kinds of files.
#include "cli/unCliMatching.h"
#include "device/unDllLoader.h"
#include "device/unProjectUpload.h"
#include "device/unVocoraIntf.h"
#include "model/unProjectSerializer.h"
#include "model/unProjectSettings.h"
#include "recognition/unHeardWord.h"
#include "recognition/unSoundFile.h"
#include "recognition/unVoiceFeatures.h"
#include "recognition/unVoiceMatch.h"

#include "VocoraTestBoard.h"
#include "VocoraTestBoardMain.h"
#include "VocoraTestCore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace {

using VocoraTest::RunCli;
using VocoraTest::TCliResult;
using VocoraTest::WaitUntil;

using VocoraTest::WAIT_MS;
// Points at the temporary directory that main owns for the whole run; every project file and
// per-test utterance folder is created under it, so it must be set before any test runs.
QTemporaryDir *gDir = nullptr;
// The utterance root, fixed at build time, holds a reference folder with one take per command and
// a takes folder with further takes and words that are no command.
const QString gUtterances = QStringLiteral(VOCORA_UTTERANCES);

QStringList Files(const QString &ASub)
{
    // Only .wav files, sorted by name, so the command order in CommandsFromReferences and in
    // Record is the reference folder's name order; a folder that does not exist gives an empty
    // list, which SetUp takes as the reason to skip.
    return QDir(gUtterances + QLatin1Char('/') + ASub).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
}

// Drops the first three characters (the number and its dash) and the four of the extension, then
// turns the remaining dashes into spaces.
QString CommandName(const QString &AReferenceFile)
{
    // "03-open-the-door.wav" -> "open the door"
    return AReferenceFile.mid(3).chopped(4).replace(QLatin1Char('-'), QLatin1Char(' '));
}

void SaveProject(const QString &APath, TProjectSettings &ASettings, const TVoiceCommandList &ACommands)
{
    // The serializer writes through ASettings, so the project saved carries the fixture's
    // threshold and word length: a fresh project first, then the commands written into it, then
    // the file.
    TProjectSerializer serializer(ASettings);
    serializer.CreateNewProject();
    serializer.WriteProject(nullptr, ACommands);
    serializer.SaveToFile(APath);
}

// Without the board: the templates computed from the reference takes as the board computes them.
TVoiceCommandList CommandsFromReferences()
{
    TVoiceCommandList commands;
    for (const QString &name : Files(QStringLiteral("reference"))) {
        QFile f(gUtterances + QStringLiteral("/reference/") + name);
        // EXPECT rather than ASSERT here because gtest's ASSERT macros only compile in functions
        // returning void; a failed open or decode still marks the test failed.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        std::vector<int16_t> samples;
        std::string error;
        EXPECT_TRUE(soundfile::DecodeWav(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()), samples, error));
        // No level, so the noise floor is measured; the most samples allowed is the whole take, so
        // the word is never cut shorter than its span.
        const auto heard = voicefeatures::HearWord(samples, std::nullopt, samples.size());
        const std::vector<int16_t> &word = heard.word;
        const std::vector<uint8_t> &pattern = heard.pattern;
        TVoiceCommand c;
        c.SetName(CommandName(name));
        // The index is the position in the list, so command k is the k-th reference file by name,
        // which is what the labels of the takes are checked against.
        c.SetVIndex(int32_t(commands.size()));
        // The word's 16-bit samples are stored as raw bytes, two per sample.
        c.SetPCMData(QByteArray(reinterpret_cast<const char *>(word.data()), qsizetype(word.size() * 2)));
        c.SetVoicePattern(QByteArray(reinterpret_cast<const char *>(pattern.data()), qsizetype(pattern.size())));
        commands.push_back(std::make_unique<TVoiceCommand>(std::move(c)));
    }
    return commands;
}

// Shared by the CLI and board tests: each starts from default settings and a word length of 2000,
// and is skipped when no reference utterances have been generated.
class Recognition : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip from SetUp skips the body too; the board fixture still checks IsSkipped because
        // its own Start runs from the body.
        if (Files(QStringLiteral("reference")).isEmpty())
            GTEST_SKIP() << "no utterances in " << gUtterances.toStdString() << " (espeak-ng and sox make them)";
        FSettings.SetDefaults();
        FSettings.SetWordLength(2000);
    }
    TProjectSettings FSettings;
};

// The front end alone, on a tone of 0.5 s between two seconds of digital silence.
TEST(HeardWord, FindsCutsAndDescribesTheWord)
{
    // Two seconds of zeros with the 0.5 s tone from sample 8000 to 12000, so any span found must
    // cover those 4000 samples.
    std::vector<int16_t> samples(20000, 0);
    for (size_t i = 8000; i < 12000; ++i)
        samples[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / voicefeatures::SAMPLE_RATE));
    // Frames of 200 samples stepped by 80: none below 200, else 1 + (N - 200) / 80; for a word of
    // 1000 samples that is 1 + 800 / 80 = 11 frames.
    const auto frames = [](size_t ASamples) { return ASamples < 200 ? 0 : 1 + (ASamples - 200) / 80; };
    // level is the given noise level or none to measure it, most the longest word taken, noise the
    // noiseRms expected, heard whether a span is found, word an explicit word size or 0 to derive
    // it from the span.
    struct Case { std::optional<double> level; size_t most; double noise; bool heard; size_t word; };
    // The expected noise is ten times the level given: 50 gives 500 and 600 gives 6000, which lies
    // above the tone's RMS, so nothing is heard.
    const Case cases[] = {
        {std::nullopt, 20000, 300, true, 0},  // measured: the floor of 300 over silence; the whole span
        {50, 20000, 500, true, 0},
        {50, 1000, 500, true, 1000},          // cut to the word length
        {50, 0, 500, true, 0},                // a span, but no word to take from it
        {600, 20000, 6000, false, 0},         // the tone (RMS about 5660) is below the level
    };
    for (const Case &c : cases) {
        const auto heard = voicefeatures::HearWord(samples, c.level, c.most);
        EXPECT_DOUBLE_EQ(heard.noiseRms, c.noise) << c.noise;
        // An empty span, end not beyond begin, is how no word is reported.
        ASSERT_EQ(heard.span.end > heard.span.begin, c.heard) << c.noise;
        if (!c.heard) {
            EXPECT_TRUE(heard.word.empty());
            EXPECT_TRUE(heard.pattern.empty());
            continue;
        }
        // The span must reach from at or before the tone's start to at or after its end, with at
        // most 400 samples of margin on each side.
        EXPECT_LE(heard.span.begin, 8000u);
        EXPECT_GE(heard.span.end, 12000u);
        EXPECT_LE(heard.span.end - heard.span.begin, 4000u + 2 * 400);  // 50 ms of margin each side
        // With no explicit size the word is the span clipped to most; a most of 0 gives an empty
        // word although a span was found.
        const size_t word = c.word ? c.word : std::min(c.most, heard.span.end - heard.span.begin);
        ASSERT_EQ(heard.word.size(), word) << c.most;
        if (word) {
            // The word is taken from the start of the span, not from its middle.
            EXPECT_EQ(heard.word.front(), samples[heard.span.begin]);
        }
        // The pattern is an 8-byte header and one 4-byte float per band per frame, and it is empty
        // whenever the word is.
        EXPECT_EQ(heard.pattern.size(), word ? 8 + frames(word) * voicefeatures::FEATURE_BANDS * 4 : 0u) << c.most;
    }
    // All-zero input with a measured floor finds no word and so no pattern.
    const auto silence = voicefeatures::HearWord(std::vector<int16_t>(8000, 0), std::nullopt, 8000);
    EXPECT_TRUE(silence.word.empty());
    EXPECT_TRUE(silence.pattern.empty());
}

// The matching alone, on made-up templates: what the threshold and the length limit rest on.
voicematch::TPrepared MadeTemplate(int AFrames, double APhase, float ALouder = 0)
{
    // Frame-major layout, bands contiguous; APhase shifts the pattern so another phase is another
    // word, and ALouder adds the same constant to every value.
    std::vector<float> values(size_t(AFrames) * voicefeatures::FEATURE_BANDS);
    for (int f = 0; f < AFrames; ++f)
        for (int b = 0; b < voicefeatures::FEATURE_BANDS; ++b)
            values[size_t(f) * voicefeatures::FEATURE_BANDS + b] =
                float(4 * std::sin(0.3 * f + 0.7 * b + APhase) + 0.2 * b) + ALouder;
    return voicematch::Prepare(values.data(), AFrames);
}

TEST(VoiceMatch, DistanceIsZeroForTheSameWordSymmetricAndNoneBeyondTheLengthRatio)
{
    // Zero means distance within 1e-4 of 0, Some a finite distance above 0.1, None the no-match
    // value.
    enum TExpect { Zero, Some, None };
    struct Case { const char *name; voicematch::TPrepared a, b; TExpect expect; };
    // The louder case expects 0, so the distance ignores a constant added to every band; the
    // length cases put the limit at exactly twice: 20 against 40 is compared, 20 against 41 is
    // not.
    const Case cases[] = {
        {"identical", MadeTemplate(30, 0), MadeTemplate(30, 0), Zero},
        {"the same, louder", MadeTemplate(30, 0), MadeTemplate(30, 0, 6), Zero},
        {"another word", MadeTemplate(30, 0), MadeTemplate(30, 2), Some},
        {"another length", MadeTemplate(30, 0), MadeTemplate(41, 1), Some},
        {"twice as long: still compared", MadeTemplate(20, 0), MadeTemplate(40, 0), Some},
        {"one frame beyond twice", MadeTemplate(20, 0), MadeTemplate(41, 0), None},
        {"far beyond", MadeTemplate(3, 0), MadeTemplate(30, 0), None},
        {"empty", MadeTemplate(0, 0), MadeTemplate(30, 0), None},
    };
    for (const Case &c : cases) {
        const double ab = voicematch::Distance(c.a, c.b);
        const double ba = voicematch::Distance(c.b, c.a);
        // Both orders must give the very same value, not merely a close one.
        EXPECT_EQ(ab, ba) << c.name;
        switch (c.expect) {
        // NEAR rather than EQ because the louder case may leave a rounding residue.
        case Zero: EXPECT_NEAR(ab, 0.0, 1e-4) << c.name; break;
        case Some: EXPECT_TRUE(std::isfinite(ab) && ab > 0.1) << c.name << ": " << ab; break;
        case None: EXPECT_EQ(ab, voicematch::NO_MATCH) << c.name; break;
        }
    }
}

TEST(VoiceMatch, NearestTemplateIsAcceptedAtTheThresholdInclusive)
{
    const voicematch::TPrepared heard = MadeTemplate(30, 0.4);
    // set[1] is nearest by construction (32 frames, phase close to 0.4); set[2] has 80 frames,
    // beyond twice the 30 heard, so it can never match.
    const std::vector<voicematch::TPrepared> set = {MadeTemplate(30, 2.5), MadeTemplate(32, 0.3), MadeTemplate(80, 0.4)};
    const double nearest = voicematch::Distance(heard, set[1]);
    // Only set[0] is compared with, since set[2] gives the no-match value and any finite distance
    // is below it.
    ASSERT_LT(nearest, voicematch::Distance(heard, set[0]));
    struct Case { const char *name; std::vector<voicematch::TPrepared> templates; double threshold; int index; bool accepted; };
    const Case cases[] = {
        {"at the threshold", set, nearest, 1, true},
        {"just above it", set, std::nextafter(nearest, 0.0), 1, false},
        {"well within", set, nearest * 2, 1, true},
        {"only a template too long", {set[2]}, 1e9, -1, false},
        {"no templates", {}, 1e9, -1, false},
    };
    for (const Case &c : cases) {
        const voicematch::TMatch m = voicematch::Recognise(heard, c.templates, c.threshold);
        EXPECT_EQ(m.index, c.index) << c.name;
        EXPECT_EQ(m.accepted, c.accepted) << c.name;
        if (c.index >= 0) {
            EXPECT_EQ(m.distance, nearest) << c.name;
        }
    }
}

// ---- vocora-cli test ----

TEST(CliTestLabels, FileNamesNameTheirCommand)
{
    // Command names of mixed case, a digit and non-ASCII letters, against which file names are
    // labelled.
    const QStringList names = {QStringLiteral("Lights on"), QStringLiteral("lights off"), QStringLiteral("Channel 2"),
                               QStringLiteral("Ünïcode-Tür")};
    // Case, dashes, underscores, spaces or none, a trailing take number and the extension do not
    // stop a match; a name that is only part of a command, more than one, only a number or another
    // word gets -1.
    const std::pair<const char *, int> cases[] = {
        {"lights-on-3.wav", 0},  {"LIGHTS_ON.wav", 0},     {"lights on 12.wav", 0}, {"lightsoff.pcm", 1},
        {"channel-2-1.wav", 2},  {"channel 2.wav", 2},     {"ünïcode tür 4.wav", 3}, {"lights.wav", -1},
        {"lights-on-off.wav", -1}, {"17.wav", -1},         {"weather.wav", -1},
    };
    for (const auto &[file, expected] : cases)
        EXPECT_EQ(CliTool::LabelOf(QString::fromUtf8(file), names), expected) << file;
}

TEST_F(Recognition, CliReportsEveryFileTheMatrixAndTheBestThreshold)
{
    // A project whose templates come straight from the reference files, so this test needs no
    // board.
    const QString project = gDir->filePath(QStringLiteral("cli.vcp"));
    SaveProject(project, FSettings, CommandsFromReferences());
    const TCliResult r = RunCli({QStringLiteral("test"), project, gUtterances + QStringLiteral("/takes"), QStringLiteral("--json")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject report = QJsonDocument::fromJson(r.out).object();
    const QJsonArray files = report[QStringLiteral("files")].toArray();
    // One report entry per file in the takes folder, none dropped.
    ASSERT_EQ(files.size(), Files(QStringLiteral("takes")).size());
    int foreign = 0;
    for (const QJsonValue &v : files) {
        const QJsonObject f = v.toObject();
        const QString file = f[QStringLiteral("file")].toString();
        // Takes of a command are that command; the other words are rejected.
        EXPECT_TRUE(f[QStringLiteral("correct")].toBool()) << file.toStdString() << " distance "
                                                           << f[QStringLiteral("distance")].toDouble();
        // An expected index below 0 marks a file whose name labels no command.
        if (f[QStringLiteral("expectedIndex")].toInt() < 0)
            ++foreign;
    }
    EXPECT_GE(foreign, 3);
    EXPECT_EQ(report[QStringLiteral("accuracy")].toDouble(), 100.0);
    EXPECT_EQ(report[QStringLiteral("falseAccepts")].toInt(), 0);
    EXPECT_EQ(report[QStringLiteral("falseRejects")].toInt(), 0);
    const QJsonArray counts = report[QStringLiteral("confusion")].toObject()[QStringLiteral("counts")].toArray();
    // Six rows: the five recorded commands and a last row and column for none.
    ASSERT_EQ(counts.size(), 6);  // five commands and the words that are none
    // Every foreign word lands in the none-to-none cell, i.e. is rejected.
    EXPECT_EQ(counts[5].toArray()[5].toInt(), foreign);
    // The best range holds the default threshold: 15 is a sensible one on this speech.
    const QJsonObject best = report[QStringLiteral("bestThreshold")].toObject();
    EXPECT_EQ(best[QStringLiteral("errors")].toInt(), 0);
    EXPECT_LT(best[QStringLiteral("from")].toDouble(), 15.0);
    EXPECT_GT(best[QStringLiteral("to")].toDouble(), 15.0);
    // The suggested threshold lies one margin above the start of the error-free range, to within
    // 0.01.
    EXPECT_NEAR(best[QStringLiteral("threshold")].toDouble() - best[QStringLiteral("from")].toDouble(),
                best[QStringLiteral("margin")].toDouble(), 0.01);

    // The same as text: one line per file, then the summary.
    const TCliResult text = RunCli({QStringLiteral("test"), project, gUtterances + QStringLiteral("/takes/lights-on-1.wav"),
                                 gUtterances + QStringLiteral("/takes/weather.wav")});
    ASSERT_EQ(text.code, 0);
    // Text form: file, expected command, recognised command with its index, then the distance.
    EXPECT_TRUE(text.OutText().contains(QStringLiteral("lights-on-1.wav: \"lights on\" -> \"lights on\" (0), distance ")))
        << text.out.toStdString();
    EXPECT_TRUE(text.OutText().contains(QStringLiteral("weather.wav: (none) -> rejected"))) << text.out.toStdString();
    EXPECT_TRUE(text.OutText().contains(QStringLiteral("Accuracy: 100.0% (2 of 2)")));
    EXPECT_TRUE(text.OutText().contains(QStringLiteral("0 false accept(s), 0 false reject(s)")));
    EXPECT_TRUE(text.OutText().contains(QStringLiteral("Best threshold: ")));
}

// Beyond 32 commands the matrix comes as its cells that are not 0, and they are the cells of
// the whole matrix: commands without a template are never recognised, so 40 of them after the
// five recorded ones change nothing but the form.
TEST_F(Recognition, CliPrintsTheMatrixOfManyCommandsSparse)
{
    const QString few = gDir->filePath(QStringLiteral("few.vcp"));
    const QString many = gDir->filePath(QStringLiteral("many.vcp"));
    TVoiceCommandList commands = CommandsFromReferences();
    SaveProject(few, FSettings, commands);
    // Forty commands with a name and index but no PCM or template, appended after the five, so the
    // indices of the recorded ones are unchanged.
    for (int i = 0; i < 40; ++i) {
        TVoiceCommand unused;
        unused.SetName(QStringLiteral("unused %1").arg(i));
        unused.SetVIndex(int32_t(commands.size()));
        commands.push_back(std::make_unique<TVoiceCommand>(std::move(unused)));
    }
    SaveProject(many, FSettings, commands);
    const QString takes = gUtterances + QStringLiteral("/takes");

    const TCliResult dense = RunCli({QStringLiteral("test"), few, takes, QStringLiteral("--json")});
    const TCliResult sparse = RunCli({QStringLiteral("test"), many, takes, QStringLiteral("--json")});
    ASSERT_EQ(dense.code, 0) << dense.err.toStdString();
    ASSERT_EQ(sparse.code, 0) << sparse.err.toStdString();
    const QJsonObject denseMatrix = QJsonDocument::fromJson(dense.out).object()[QStringLiteral("confusion")].toObject();
    const QJsonObject sparseMatrix = QJsonDocument::fromJson(sparse.out).object()[QStringLiteral("confusion")].toObject();
    // With more than 32 commands the JSON drops the full counts array for a list of cells.
    EXPECT_FALSE(sparseMatrix.contains(QStringLiteral("counts")));
    std::map<std::pair<int, int>, int> expected;
    const QJsonArray rows = denseMatrix[QStringLiteral("counts")].toArray();
    ASSERT_EQ(rows.size(), 6);
    // Each non-zero dense cell is mapped to the sparse form's keys, where row or column 5 (none)
    // becomes -1; both maps then must hold the same cells and counts.
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 6; ++col)
            if (const int count = rows[row].toArray()[col].toInt())
                expected[{row == 5 ? -1 : row, col == 5 ? -1 : col}] = count;
    std::map<std::pair<int, int>, int> got;
    for (const QJsonValue &v : sparseMatrix[QStringLiteral("cells")].toArray()) {
        const QJsonObject cell = v.toObject();
        got[{cell[QStringLiteral("expectedIndex")].toInt(), cell[QStringLiteral("recognisedIndex")].toInt()}] =
            cell[QStringLiteral("count")].toInt();
    }
    EXPECT_EQ(got, expected);
    const int foreign = got[{-1, -1}];
    EXPECT_GE(foreign, 3);  // the words that are none, rejected

    // As text: one line per cell that is not 0, named as the rows of the whole matrix.
    const TCliResult text = RunCli({QStringLiteral("test"), many, takes});
    ASSERT_EQ(text.code, 0);
    // 45 is the five recorded commands plus the forty unused.
    EXPECT_TRUE(text.OutText().contains(QStringLiteral("Confusion matrix of 45 commands, the cells that are not 0"))) << text.out.toStdString();
    // The four takes of lights on all recognised as lights on, named with the index and command
    // name.
    EXPECT_TRUE(text.OutText().contains(QStringLiteral("\n0 lights on -> 0 lights on: 4\n"))) << text.out.toStdString();
    EXPECT_TRUE(text.OutText().contains(QStringLiteral("\n(none) -> -: %1\n").arg(foreign))) << text.out.toStdString();
    // Unused commands have no template, so no cell, and hence no line, names them.
    EXPECT_FALSE(text.OutText().contains(QStringLiteral("unused"))) << text.out.toStdString();
}

TEST_F(Recognition, CliExitCodes)
{
    const QString project = gDir->filePath(QStringLiteral("codes.vcp"));
    SaveProject(project, FSettings, CommandsFromReferences());
    // Named like a take of lights on so it would be labelled as a command, but its contents are
    // not a valid WAVE file.
    const QString broken = gDir->filePath(QStringLiteral("lights-on-9.wav"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF not really");
    f.close();
    // An unreadable file is named and the others are still matched.
    const TCliResult r = RunCli({QStringLiteral("test"), project, broken, gUtterances + QStringLiteral("/takes/lights-off-1.wav"),
                              gDir->filePath(QStringLiteral("missing.wav"))});
    // Exit code 1 when any file cannot be read, while the readable ones are still reported.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.OutText().contains(QStringLiteral("lights-on-9.wav: cannot be read: not a RIFF WAVE file"))) << r.out.toStdString();
    EXPECT_TRUE(r.OutText().contains(QStringLiteral("missing.wav: cannot be read")));
    EXPECT_TRUE(r.OutText().contains(QStringLiteral("lights-off-1.wav: \"lights off\" -> \"lights off\" (1)")));
    // The summary counts the one file read and both unreadable ones, the one not in WAVE form and
    // the one that does not exist.
    EXPECT_TRUE(r.OutText().contains(QStringLiteral("Files: 1 read, 2 unreadable")));

    // Exit code 2 for usage errors: no project, no files, or an unknown option.
    const QStringList usage[] = {{QStringLiteral("test")},
                                 {QStringLiteral("test"), project},
                                 {QStringLiteral("test"), project, broken, QStringLiteral("--csv")}};
    for (const QStringList &args : usage)
        EXPECT_EQ(RunCli(args).code, 2) << args.join(QLatin1Char(' ')).toStdString();
    // A project file that does not exist is exit code 1, not a usage error.
    EXPECT_EQ(RunCli({QStringLiteral("test"), gDir->filePath(QStringLiteral("nope.vcp")), broken}).code, 1);
    EXPECT_EQ(RunCli({QStringLiteral("test"), QStringLiteral("--help")}).code, 0);
}

// ---- the virtual board ----

class BoardRecognition : public Recognition
{
protected:
    // The board process, the uploader and the commands recorded from it, which Upload sends and
    // the tests later save.
    VocoraTest::TBoardProcess FBoard;
    TProjectUpload FUpload;
    TVoiceCommandList FCommands;

    // The board hears the reference takes first (to record the commands), then ALater in order.
    void Start(const QStringList &ALater)
    {
        // SetUp may have skipped; then no board is started and the caller also returns.
        if (IsSkipped())
            return;
        // One folder per test, named by the test, so the tests' utterance sets never mix.
        const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        const QString folder = gDir->filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        // The a and b prefixes with two-digit counters make name order put every reference before
        // every later take and keep each list in its given order.
        int n = 0;
        for (const QString &file : Files(QStringLiteral("reference")))
            ASSERT_TRUE(QFile::copy(gUtterances + QStringLiteral("/reference/") + file,
                                    QStringLiteral("%1/a%2-%3").arg(folder).arg(n++, 2, 10, QLatin1Char('0')).arg(file)));
        n = 0;
        for (const QString &file : ALater)
            ASSERT_TRUE(QFile::copy(gUtterances + QStringLiteral("/takes/") + file,
                                    QStringLiteral("%1/b%2-%3").arg(folder).arg(n++, 2, 10, QLatin1Char('0')).arg(file)));
        FBoard.SetSocket(VocoraTest::BoardSocket());
        // The board plays the folder's utterances as its microphone input, with no delay before a
        // recording.
        ASSERT_TRUE(FBoard.Start({QStringLiteral("--utterances"), folder, QStringLiteral("--record-delay"), QStringLiteral("0")}));
        ASSERT_TRUE(VocoraTest::TBoardProcess::WaitConnected(true));
    }
    // Records every reference take on the board as the editor does.
    void Record()
    {
        for (const QString &file : Files(QStringLiteral("reference"))) {
            uint32_t pcmSize = 0;
            // One recording per reference file, in the same name order, so command k holds the
            // k-th reference's take.
            ASSERT_TRUE(VocoraIntf->RecordCommand(5, 0, &pcmSize));
            ASSERT_GT(pcmSize, 0u);
            // Both buffers get the PCM size; the template is then cut to the length its own header
            // gives.
            QByteArray pcm(qsizetype(pcmSize), '\0'), pattern(qsizetype(pcmSize), '\0');
            ASSERT_TRUE(VocoraIntf->ReadRecordedPcm(reinterpret_cast<uint8_t *>(pcm.data())));
            ASSERT_TRUE(VocoraIntf->ReadRecordedTemplate(reinterpret_cast<uint8_t *>(pattern.data())));
            int32_t frames = 0;
            // The first four header bytes hold the frame count.
            std::memcpy(&frames, pattern.constData(), 4);
            // 8 header bytes plus 16 bands of 4-byte floats per frame; 50 frames keep 8 + 50 * 64
            // = 3208 bytes.
            pattern.truncate(8 + frames * 16 * 4);
            TVoiceCommand c;
            c.SetName(CommandName(file));
            c.SetVIndex(int32_t(FCommands.size()));
            c.SetPCMData(pcm);
            c.SetVoicePattern(pattern);
            FCommands.push_back(std::make_unique<TVoiceCommand>(std::move(c)));
        }
    }
    void Upload()
    {
        int32_t progress = 0;
        // Upload reports its progress through this value; a failure shows the uploader's error
        // text.
        ASSERT_TRUE(FUpload.Upload(*VocoraIntf, FCommands, FSettings, progress)) << FUpload.Error().toStdString();
    }
    // Events until ADone says enough.
    std::vector<TListenEvent> Events(const std::function<bool(const std::vector<TListenEvent> &)> &ADone)
    {
        std::vector<TListenEvent> events;
        QElapsedTimer timer;
        timer.start();
        // Reads in batches of up to 16, waiting up to 200 for each, until ADone is satisfied or
        // WAIT_MS runs out; on time out it returns what arrived, and the callers' size checks then
        // fail.
        while (!ADone(events) && timer.elapsed() < WAIT_MS) {
            TListenEvent batch[16];
            uint32_t n = 0;
            EXPECT_TRUE(VocoraIntf->ReadListenEvents(batch, 16, 200, &n));
            events.insert(events.end(), batch, batch + n);
        }
        return events;
    }
    static std::vector<TListenEvent> OfKind(const std::vector<TListenEvent> &AEvents, uint32_t AKind)
    {
        std::vector<TListenEvent> out;
        for (const TListenEvent &e : AEvents)
            if (e.kind == AKind)
                out.push_back(e);
        return out;
    }
    void TearDown() override
    {
        // Stop returns an empty string when the board stopped cleanly, any text otherwise.
        EXPECT_EQ(FBoard.Stop(), QString());
        // The fixture waits for the disconnect so the next test's board can connect.
        EXPECT_TRUE(VocoraTest::TBoardProcess::WaitConnected(false));
    }
};

TEST_F(BoardRecognition, RecordedProjectRecognisesItsTakesOverUsbAndRejectsOtherWords)
{
    const QStringList takes = Files(QStringLiteral("takes"));
    Start(takes);
    if (IsSkipped())
        return;
    // Nothing uploaded yet: the board has nothing to match against.
    EXPECT_FALSE(VocoraIntf->StartListening(5, 1));
    Record();
    FSettings.SetCommIntf(QStringLiteral("USB"));
    Upload();
    ASSERT_TRUE(VocoraIntf->StartListening(5, uint32_t(takes.size())));
    const auto events = Events([&](const std::vector<TListenEvent> &AEvents) {
        // Waits for one heard event per take played after the references.
        return OfKind(AEvents, LISTEN_EVENT_HEARD).size() >= size_t(takes.size());
    });
    const auto heard = OfKind(events, LISTEN_EVENT_HEARD);
    ASSERT_EQ(heard.size(), size_t(takes.size()));
    QStringList names;
    for (const auto &c : FCommands)
        names << c->GetName();
    size_t recognised = 0;
    // Heard events come in the order the takes were played, so event i belongs to takes[i].
    for (size_t i = 0; i < heard.size(); ++i) {
        const TListenEvent &e = heard[i];
        const QString source = QString::fromUtf8(e.name, e.nameSize);
        // The label from the file name, -1 for a word that is no command.
        const int expected = CliTool::LabelOf(takes[int(i)], names);
        EXPECT_TRUE(source.endsWith(takes[int(i)])) << source.toStdString();
        // The default threshold of 15 is reported with every event.
        EXPECT_FLOAT_EQ(e.threshold, 15.0f);
        if (expected >= 0) {
            EXPECT_EQ(e.result, LISTEN_RECOGNISED) << source.toStdString() << " distance " << e.distance;
            EXPECT_EQ(e.index, expected) << source.toStdString();
            EXPECT_LE(e.distance, 15.0f);
            // USB: the index went to the host as a notification of two bytes.
            EXPECT_EQ(e.intf, 0);
            ASSERT_EQ(e.reportSize, 2);
            // Two little-endian bytes holding the command index.
            EXPECT_EQ(e.report[0] | e.report[1] << 8, expected);
            ++recognised;
        } else {
            EXPECT_EQ(e.result, LISTEN_REJECTED) << source.toStdString() << " distance " << e.distance;
            EXPECT_GT(e.distance, 15.0f);
            // 0xFF as interface: nothing was sent for a rejected word.
            EXPECT_EQ(e.intf, 0xFF);
        }
    }
    const auto reports = OfKind(events, LISTEN_EVENT_RECOGNISED);
    // One recognised event per heard event that was recognised.
    EXPECT_EQ(reports.size(), recognised);
    EXPECT_TRUE(VocoraIntf->StopListening());

    // vocora-cli test agrees with the board on the saved project.
    const QString project = gDir->filePath(QStringLiteral("recorded.vcp"));
    SaveProject(project, FSettings, FCommands);
    const TCliResult r = RunCli({QStringLiteral("test"), project, gUtterances + QStringLiteral("/takes"), QStringLiteral("--json")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject report = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(report[QStringLiteral("accuracy")].toDouble(), 100.0) << r.out.toStdString();
    const QJsonArray files = report[QStringLiteral("files")].toArray();
    ASSERT_EQ(size_t(files.size()), heard.size());
    for (size_t i = 0; i < heard.size(); ++i)
        EXPECT_NEAR(files[qsizetype(i)].toObject()[QStringLiteral("distance")].toDouble(15000), heard[i].distance, 0.01);
}

TEST_F(BoardRecognition, ToggleTwiceReturnsThePinAndAPulseTrainKeepsItsTiming)
{
    // lights on: TOGGLE IO1; lights off: PULSE on IO3 with T 100 ms, D 50 %, N 3.
    Start({QStringLiteral("lights-on-1.wav"), QStringLiteral("lights-on-3.wav"), QStringLiteral("lights-off-1.wav")});
    if (IsSkipped())
        return;
    Record();
    // Action index is the pin: action 0 is IO1, action 2 is IO3; the pulse gets period 100, duty
    // 50 and count 3.
    FCommands[0]->GetAction(0).fActCode = acToggle;
    FCommands[1]->GetAction(2).fActCode = acPulse;
    FCommands[1]->GetAction(2).fActTime = {100, 50, 3};
    // Pin index 11 is IO12, bit 0x800 in the pin masks below.
    FSettings.SetPinOn(11, true);  // IO12 starts on and no command touches it
    Upload();
    ASSERT_TRUE(VocoraIntf->StartListening(5, 3));
    const auto events = Events([](const std::vector<TListenEvent> &AEvents) {
        int edges = 0;
        for (const TListenEvent &e : AEvents)
            edges += e.kind == LISTEN_EVENT_PINS ? 1 : 0;
        return edges >= 9;  // the start, two toggles and six edges of the train
    });
    const auto pins = OfKind(events, LISTEN_EVENT_PINS);
    ASSERT_GE(pins.size(), 9u);
    // IOn is bit n - 1 of the pin mask.
    const uint32_t io1 = 0x001, io3 = 0x004, io12 = 0x800;
    EXPECT_EQ(pins[0].pins, io12);  // the initial states
    EXPECT_EQ(pins[1].pins, io12 | io1);
    EXPECT_EQ(pins[2].pins, io12);  // toggled back
    // Three pulses of 50 ms, 100 ms apart, on the board's clock; then the pin rests off.
    for (int k = 0; k < 6; ++k) {
        const TListenEvent &e = pins[size_t(3 + k)];
        EXPECT_EQ(e.pins, k % 2 == 0 ? io12 | io3 : io12) << k;
        EXPECT_EQ(e.timeUs - pins[3].timeUs, uint32_t(k) * 50000u) << k;
        // No pin events were lost between edges, so the timing holds.
        EXPECT_EQ(e.dropped, 0u);
    }
    EXPECT_TRUE(VocoraIntf->StopListening());
}

TEST_F(BoardRecognition, UartReportsGoToThePseudoTerminal)
{
    Start({QStringLiteral("play-music-1.wav"), QStringLiteral("banana.wav"), QStringLiteral("call-home-2.wav")});
    if (IsSkipped())
        return;
    // The board names its UART in the log and links it beside its socket.
    const QString link = FBoard.Socket() + QStringLiteral(".uart");
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(link); }));
    // Non-blocking, so each read returns at once when nothing has come and the waiting loop can
    // poll.
    const int fd = ::open(QFile::encodeName(link).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(FBoard.LogHas(QStringLiteral("# UART on /dev/pts/")));
    Record();
    FSettings.SetCommIntf(QStringLiteral("UART"));
    // UART reporting at 19200, chosen through the project settings that Upload sends.
    FSettings.SetDataRate(19200);
    Upload();
    ASSERT_TRUE(VocoraIntf->StartListening(5, 3));
    QByteArray bytes;
    ASSERT_TRUE(WaitUntil([&] {
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, int(n));
        // Waits for two complete lines, one per recognised command.
        return bytes.count('\n') >= 2;
    }));
    // The index in decimal and CR LF per recognised command; the word in between sends nothing.
    EXPECT_EQ(bytes, QByteArray("3\r\n4\r\n"));
    ::close(fd);
    const auto heard = OfKind(Events([](const std::vector<TListenEvent> &AEvents) {
        return OfKind(AEvents, LISTEN_EVENT_HEARD).size() >= 3;
    }), LISTEN_EVENT_HEARD);
    ASSERT_EQ(heard.size(), 3u);
    // Interface 1 is the UART, and the report is the bytes sent on it.
    EXPECT_EQ(heard[0].intf, 1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(heard[0].report), heard[0].reportSize), QByteArray("3\r\n"));
    // The word between them is rejected, so the pseudo terminal got nothing for it.
    EXPECT_EQ(heard[1].result, LISTEN_REJECTED);
    EXPECT_TRUE(VocoraIntf->StopListening());
}

} // namespace

int main(int argc, char **argv)
{
    // Lives for the whole run in main's frame and is removed when main returns, taking every
    // project and folder the tests made.
    QTemporaryDir dir;
    gDir = &dir;
    return VocoraTest::RunBoardTests(argc, argv);
}
