// vocora-cli import on hand-written projects: what it writes, and what it refuses to write.
#include "model/unCommandImport.h"
#include "model/unProjectSerializer.h"

#include <QFile>
#include <QTemporaryDir>

#include "VocoraTestCore.h"

#include <gtest/gtest.h>

namespace {

using VocoraTest::CliData;
using VocoraTest::RunCli;
using VocoraTest::TCliResult;

} // namespace

// The two names are given in the order opposite to the source's, once after a space and once after
// "=", yet both the report and the new indices follow the source's order: "fan on" becomes 1 and
// "fan off" 2, after the target's single command at 0.
TEST(CliImport, AppendsTheNamedCommandsWithTheirBytesAndActions)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.vcp"));
    const TCliResult r = RunCli({QStringLiteral("import"), CliData("import_target.vcp"), CliData("import_source.vcp"),
                           QStringLiteral("--name"), QStringLiteral("fan off"), QStringLiteral("--name=fan on"),
                           QStringLiteral("-o"), out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.OutText(), QStringLiteral("imported \"fan on\" as index 1\nimported \"fan off\" as index 2\n"));

    const TImportSource written = ReadImportSource(out);
    const TImportSource target = ReadImportSource(CliData("import_target.vcp"));
    const TImportSource source = ReadImportSource(CliData("import_source.vcp"));
    // One command from the target plus the two imported ones.
    ASSERT_EQ(written.Commands.size(), 3u);
    EXPECT_EQ(*written.Commands[0], *target.Commands[0]);
    // In the source's order, renumbered, everything else as the source holds it.
    for (int i = 1; i <= 2; ++i) {
        // Each expected command is the source's copy with only its index moved to its new place
        // after the target's command.
        TVoiceCommand expected = *source.Commands[size_t(i - 1)];
        expected.SetVIndex(i);
        EXPECT_EQ(*written.Commands[size_t(i)], expected) << i;
    }
    // The written project keeps the target's word length of 1000 ms.
    EXPECT_EQ(written.WordLengthMs, 1000);
}

// import_long.vcp uses 1.5 s words; without --any-word-length the import is refused with both
// lengths named, and no output file is created.
TEST(CliImport, AnotherWordLengthOnlyWhenAllowed)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.vcp"));
    const QStringList args{QStringLiteral("import"), CliData("import_target.vcp"), CliData("import_long.vcp"),
                           QStringLiteral("-o"), out};
    const TCliResult refused = RunCli(args);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.ErrText().contains(QStringLiteral("words of 1.5 s, import_target.vcp uses 1 s"))) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));

    // With the flag, "door" is appended at index 1, after the target's one command.
    const TCliResult allowed = RunCli(args + QStringList{QStringLiteral("--any-word-length")});
    ASSERT_EQ(allowed.code, 0) << allowed.err.toStdString();
    const TImportSource written = ReadImportSource(out);
    ASSERT_EQ(written.Commands.size(), 2u);
    EXPECT_EQ(written.Commands[1]->GetName(), QStringLiteral("door"));
    EXPECT_EQ(written.Commands[1]->GetVIndex(), 1);
    // The project keeps its own word length.
    EXPECT_EQ(written.WordLengthMs, 1000);
}

// Usage errors exit 2 and every other refusal exits 1; in both cases the output path must not
// exist afterwards.
TEST(CliImport, RefusalsWriteNothing)
{
    struct Case {
        QStringList args;
        int code;
        const char *message;
    };
    const std::vector<Case> cases = {
        {{CliData("import_target.vcp"), CliData("import_source.vcp")}, 1, "\"broken\" has no usable template."},
        {{CliData("import_target.vcp"), CliData("import_source.vcp"), QStringLiteral("--name"), QStringLiteral("fan")},
         1, "no command named \"fan\""},
        {{CliData("import_target.vcp"), CliData("not_well_formed.vcp")}, 1, "not_well_formed.vcp: "},
        {{CliData("not_well_formed.vcp"), CliData("import_source.vcp")}, 1, "not_well_formed.vcp: "},
        {{CliData("import_target.vcp")}, 2, "import takes TARGET and SOURCE"},
        {{CliData("import_target.vcp"), CliData("import_source.vcp"), QStringLiteral("--name")}, 2, "--name needs a value"},
        {{CliData("import_target.vcp"), CliData("import_source.vcp"), QStringLiteral("--bogus")}, 2, "unknown option"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.vcp"));
        QStringList args = QStringList{QStringLiteral("import")} + c.args;
        // The -o pair is left off when a usage case holds --name, because a following "-o" would
        // be taken as --name's value (values that look like options are accepted), and the "needs
        // a value" error would never show.
        if (c.code != 2 || !c.args.contains(QStringLiteral("--name")))
            args += QStringList{QStringLiteral("-o"), out};
        const TCliResult r = RunCli(args);
        EXPECT_EQ(r.code, c.code) << c.message;
        EXPECT_TRUE(r.ErrText().contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        // For the cases run without -o, this only checks that nothing was written to the temporary
        // folder's default name.
        EXPECT_FALSE(QFile::exists(out)) << c.message;
    }
}

TEST(CliImport, TemplateFitsTheWordItCameFrom)
{
    TVoiceCommand command;
    command.SetName(QStringLiteral("long"));
    // 2 frames of 2000 values: 16008 bytes, more than a 1 s word (16000 bytes) gives.
    QByteArray pattern("\x02\x00\x00\x00\xD0\x07\x00\x00", 8);
    pattern.append(QByteArray(2 * 2000 * 4, '\x11'));
    command.SetVoicePattern(pattern);
    // The 16008-byte template fits a 1.5 s word but not a 1 s one, so ImportRefusal returns an
    // empty string for 1500 and names the command for 1000.
    EXPECT_TRUE(ImportRefusal(command, 1500).isEmpty());
    EXPECT_EQ(ImportRefusal(command, 1000), QStringLiteral("The template of \"long\" is larger than a word of 1 s can give."));
    // A board that takes words up to 1.5 s limits a 2 s project.
    EXPECT_EQ(ImportWordLimitMs(2000, 1500), 1500);
    EXPECT_EQ(ImportWordLimitMs(1000, 1500), 1000);
    EXPECT_EQ(ImportWordLimitMs(2000, 0), 2000);
}
