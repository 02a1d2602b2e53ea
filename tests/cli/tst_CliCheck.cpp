// vocora-cli check as a firmware build runs it: the exit code says whether some commands sound
// alike, the JSON names them, and a bad margin or an unreadable project is a usage error, never
// taken for a risky project.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "VocoraTestCore.h"

#include <gtest/gtest.h>

namespace {

using VocoraTest::CliData;
using VocoraTest::RunCli;
using VocoraTest::TCliResult;

const QString Check = QStringLiteral("check");

QJsonObject Json(const TCliResult &AResult)
{
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(AResult.out, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << AResult.out.toStdString();
    return object;
}

} // namespace

// sounds_alike.vcp: "Lights on" and "Lights off" share one template (distance 0), "Fan" is far
// from both, "Door" has a template of another frame length. Threshold 15.
TEST(CliCheck, IdenticalTemplatesAreARiskyPair)
{
    const TCliResult r = RunCli({Check, CliData("sounds_alike.vcp"), QStringLiteral("--json")});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QJsonObject report = Json(r);
    EXPECT_EQ(report[QStringLiteral("commands")].toArray().size(), 4);
    EXPECT_EQ(report[QStringLiteral("threshold")].toDouble(), 15.0);
    EXPECT_EQ(report[QStringLiteral("margin")].toDouble(), 3.0);
    EXPECT_EQ(report[QStringLiteral("limit")].toDouble(), 18.0);
    EXPECT_TRUE(report[QStringLiteral("risky")].toBool());

    const QJsonArray pairs = report[QStringLiteral("pairs")].toArray();
    ASSERT_EQ(pairs.size(), 1);
    const QJsonObject pair = pairs[0].toObject();
    EXPECT_EQ(pair[QStringLiteral("first")].toString(), "Lights on");
    EXPECT_EQ(pair[QStringLiteral("firstIndex")].toInt(), 0);
    EXPECT_EQ(pair[QStringLiteral("second")].toString(), "Lights off");
    EXPECT_EQ(pair[QStringLiteral("secondIndex")].toInt(), 2);
    EXPECT_EQ(pair[QStringLiteral("distance")].toDouble(), 0.0);

    // The matrix: symmetric, the shared template at 0, Fan far, Door matched with nothing.
    const QJsonArray rows = report[QStringLiteral("distances")].toArray();
    ASSERT_EQ(rows.size(), 4);
    const auto at = [&](int ARow, int ACol) -> QJsonValue { return rows[ARow].toArray().at(ACol); };
    EXPECT_EQ(at(0, 2).toDouble(-1), 0.0);
    EXPECT_GT(at(0, 1).toDouble(), 18.0);
    EXPECT_EQ(at(0, 1), at(1, 0));
    EXPECT_TRUE(at(3, 0).isNull());
    EXPECT_TRUE(at(1, 3).isNull());
    EXPECT_FALSE(report[QStringLiteral("usable")].toArray()[3].toBool());

    // The text names the pair with its distance and the limit, and the command left out.
    const TCliResult text = RunCli({Check, CliData("sounds_alike.vcp")});
    EXPECT_EQ(text.code, 1);
    EXPECT_TRUE(text.OutText().contains(QStringLiteral("\"Lights on\" (0) and \"Lights off\" (2): distance 0.0, the limit 18")))
        << text.out.toStdString();
    EXPECT_TRUE(text.OutText().contains(QStringLiteral("no usable template: \"Door\" (3)"))) << text.out.toStdString();
    // In the matrix the pair within the limit is starred, twice (both halves), and nothing else.
    EXPECT_EQ(text.OutText().count(QStringLiteral("0.0*")), 2) << text.out.toStdString();
    EXPECT_EQ(text.OutText().count(QLatin1Char('*')), 3) << text.out.toStdString();  // and the legend
}

// The margin decides: 0 keeps only the identical pair, a wide one takes in Fan too; a project
// with nothing alike exits 0.
TEST(CliCheck, MarginWidensTheLimit)
{
    const TCliResult none = RunCli({Check, CliData("sounds_alike.vcp"), QStringLiteral("--margin=0"), QStringLiteral("--json")});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(Json(none)[QStringLiteral("pairs")].toArray().size(), 1);

    const TCliResult wide = RunCli({Check, CliData("sounds_alike.vcp"), QStringLiteral("--margin"), QStringLiteral("500"), QStringLiteral("--json")});
    EXPECT_EQ(wide.code, 1);
    const QJsonObject report = Json(wide);
    EXPECT_EQ(report[QStringLiteral("limit")].toDouble(), 515.0);
    EXPECT_EQ(report[QStringLiteral("pairs")].toArray().size(), 3);  // Door still with none

    const TCliResult alone = RunCli({Check, CliData("small.vcp"), QStringLiteral("--margin"), QStringLiteral("2.5")});
    EXPECT_EQ(alone.code, 0) << alone.err.toStdString();
    EXPECT_TRUE(alone.OutText().contains(QStringLiteral("Risky pairs: none"))) << alone.out.toStdString();
    EXPECT_TRUE(alone.OutText().contains(QStringLiteral("at most 15 apart (threshold 12.5 + margin 2.5)")))
        << alone.out.toStdString();
}

// Usage errors exit 2 with a message on standard error and nothing on standard output, so that a
// build never reads them as "some commands sound alike" (1).
TEST(CliCheck, UsageErrorsExitTwo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString project = CliData("sounds_alike.vcp");
    const QString missing = dir.filePath(QStringLiteral("missing.vcp"));
    struct Case
    {
        QStringList arguments;
        const char *message;
    };
    const Case cases[] = {
        {{project, QStringLiteral("--margin"), QStringLiteral("-1")}, "--margin takes a number of 0 or more, not \"-1\""},
        {{project, QStringLiteral("--margin"), QStringLiteral("abc")}, "not \"abc\""},
        {{project, QStringLiteral("--margin=")}, "not \"\""},
        {{project, QStringLiteral("--margin"), QStringLiteral("1e3")}, "not \"1e3\""},
        {{project, QStringLiteral("--margin"), QStringLiteral("inf")}, "not \"inf\""},
        {{project, QStringLiteral("--margin")}, "--margin needs a value"},
        {{project, QStringLiteral("--wide")}, "unknown option --wide"},
        {{}, "check takes one PROJECT"},
        {{project, project}, "check takes one PROJECT"},
        {{missing}, "missing.vcp: "},
        {{CliData("not_well_formed.vcp")}, "not_well_formed.vcp: "},
        {{CliData("refused_timeout.vcp"), QStringLiteral("--json")}, "refused_timeout.vcp: "},
    };
    for (const Case &c : cases) {
        const TCliResult r = RunCli(QStringList{Check} + c.arguments);
        EXPECT_EQ(r.code, 2) << c.arguments.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.ErrText().contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }

    const TCliResult help = RunCli({Check, QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.OutText().startsWith(QStringLiteral("Usage: vocora-cli check PROJECT [--margin M] [--json]")));
    const TCliResult tool = RunCli({QStringLiteral("--help")});
    EXPECT_TRUE(tool.OutText().contains(QStringLiteral("check PROJECT [--margin M] [--json]"))) << tool.out.toStdString();
}
