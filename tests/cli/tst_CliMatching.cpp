// vocora-cli test's report from results already matched: the counts, the confusion cells, the
// best threshold, and the two writers.
#include "cli/unCliMatching.h"
#include "cli/unCliTestReport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace CliTool;

TFileResult Result(const char *AName, int AExpected, int ANearest, double ADistance, double AThreshold)
{
    TFileResult r;
    r.path = r.name = QString::fromUtf8(AName);
    r.expected = AExpected;
    r.nearest = ANearest;
    r.distance = ADistance;
    r.heard = ANearest >= 0;
    r.accepted = ANearest >= 0 && ADistance <= AThreshold;
    return r;
}

TMatchingProject Project(int ACommands, double AThreshold)
{
    TMatchingProject project;
    for (int i = 0; i < ACommands; ++i)
        project.names << QStringLiteral("c%1").arg(i);
    project.threshold = AThreshold;
    return project;
}

} // namespace

// Two commands at the threshold 10: a right one, one of its own too far, a word that is none
// taken for a command and one rejected, a confusion, one heard as nothing, one exactly at the
// threshold and an unreadable file.
TEST(CliMatching, TheReportCountsEachKindOfResult)
{
    const double threshold = 10;
    TFileResult unreadable;
    unreadable.name = QStringLiteral("broken.wav");
    unreadable.error = QStringLiteral("not a RIFF WAVE file");
    const TTestReport report = Summarise(Project(2, threshold), {
        Result("c0-1.wav", 0, 0, 5, threshold),
        Result("c0-2.wav", 0, 0, 12, threshold),          // false reject
        Result("weather.wav", cRejected, 1, 9, threshold), // false accept
        Result("banana.wav", cRejected, 0, 15, threshold),
        Result("c1-1.wav", 1, 0, 8, threshold),           // confusion
        Result("c1-2.wav", 1, -1, voicematch::NO_MATCH, threshold),  // false reject, nothing heard
        Result("c1-3.wav", 1, 1, 10, threshold),          // the threshold itself accepts
        unreadable,
    });
    EXPECT_EQ(report.read, 7);
    EXPECT_EQ(report.unreadable, 1);
    EXPECT_EQ(report.correct, 3);
    EXPECT_DOUBLE_EQ(report.accuracy, 100.0 * 3 / 7);
    EXPECT_EQ(report.falseAccepts, 1);
    EXPECT_EQ(report.falseRejects, 2);
    EXPECT_EQ(report.confusions, 1);
    EXPECT_EQ(report.errorsAtThreshold, 4);
    // Rows and columns: c0, c1, then none / rejected.
    const std::map<std::pair<int, int>, int> cells = {{{0, 0}, 1}, {{0, 2}, 1}, {{1, 0}, 1}, {{1, 1}, 1},
                                                      {{1, 2}, 1}, {{2, 1}, 1}, {{2, 2}, 1}};
    EXPECT_EQ(report.cells, cells);
    // The confusion and the silent take are wrong at any threshold; from 12 (c0-2 taken) up to
    // 15 (banana taken) only weather is wrong besides them.
    EXPECT_EQ(report.best.errors, 3);
    EXPECT_DOUBLE_EQ(report.best.low, 12);
    EXPECT_DOUBLE_EQ(report.best.high, 15);
    EXPECT_DOUBLE_EQ(report.best.Threshold(), 13.5);
    EXPECT_DOUBLE_EQ(report.best.Margin(), 1.5);

    const QString text = ReportText(report);
    EXPECT_TRUE(text.contains(QStringLiteral("c1-3.wav: \"c1\" -> \"c1\" (1), distance 10.00\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("weather.wav: (none) -> \"c1\" (1), distance 9.00  WRONG\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("c1-2.wav: \"c1\" -> rejected, nothing heard  WRONG\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("broken.wav: cannot be read: not a RIFF WAVE file\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Accuracy: 42.9% (3 of 7)\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Best threshold: 13.50 with margin 1.50 (3 error(s) from 12.00 to 15.00)\n")));
}

// With nothing to reject above them, the best range is open at the top.
TEST(CliMatching, AllRightGivesAnOpenBestRange)
{
    const TTestReport report = Summarise(Project(1, 5), {Result("c0.wav", 0, 0, 3, 5), Result("c0-2.wav", 0, 0, 4, 5)});
    EXPECT_EQ(report.best.errors, 0);
    EXPECT_DOUBLE_EQ(report.best.low, 4);
    EXPECT_FALSE(std::isfinite(report.best.high));
    EXPECT_TRUE(ReportJson(report, QString())[QStringLiteral("bestThreshold")].toObject()[QStringLiteral("to")].isNull());
    EXPECT_TRUE(ReportText(report).contains(QStringLiteral("Best threshold: 4.00 or more (0 error(s); no file to reject limits it)")));
}

// The matrix is written whole up to 32 commands and as its cells beyond, in both writers.
TEST(CliMatching, TheMatrixFormFollowsTheCommandCount)
{
    for (const int commands : {32, 33}) {
        const TTestReport report = Summarise(Project(commands, 10), {Result("c1.wav", 1, 1, 2, 10)});
        const QJsonObject confusion = ReportJson(report, QStringLiteral("p.vcp"))[QStringLiteral("confusion")].toObject();
        const QString text = ReportText(report);
        if (commands <= cDenseMatrixCommands) {
            const QJsonArray rows = confusion[QStringLiteral("counts")].toArray();
            ASSERT_EQ(rows.size(), commands + 1);
            EXPECT_EQ(rows[1].toArray()[1].toInt(), 1);
            EXPECT_TRUE(text.contains(QStringLiteral("Confusion matrix (rows: meant;")));
        } else {
            const QJsonArray cells = confusion[QStringLiteral("cells")].toArray();
            ASSERT_EQ(cells.size(), 1);
            EXPECT_EQ(cells[0].toObject()[QStringLiteral("recognisedIndex")].toInt(), 1);
            EXPECT_TRUE(text.contains(QStringLiteral("\n1 c1 -> 1 c1: 1\n"))) << text.toStdString();
        }
    }
}
