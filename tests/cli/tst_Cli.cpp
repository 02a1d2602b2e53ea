// vocora-cli as scripts use it: its output, its exit codes and its one-line refusals.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct TResult {
    int code = -1;
    QByteArray out, err;
};

TResult Cli(const QStringList &AArguments)
{
    QProcess process;
    process.start(QStringLiteral(VOCORA_CLI), AArguments);
    process.waitForFinished(30000);
    TResult r;
    r.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

QString Data(const char *AName)
{
    return QStringLiteral(VOCORA_CLI_TEST_DATA "/") + QString::fromLatin1(AName);
}

QByteArray ReadAll(const QString &AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Cli, InfoPrintsTheProjectAsTheEditorOpensIt)
{
    const TResult r = Cli({QStringLiteral("info"), Data("small.vcp")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty());
    QJsonParseError error;
    const QJsonObject info = QJsonDocument::fromJson(r.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    EXPECT_EQ(info[QStringLiteral("version")].toString(), "1.1.0");
    EXPECT_EQ(info[QStringLiteral("name")].toString(), "small");
    const QJsonObject settings = info[QStringLiteral("settings")].toObject();
    EXPECT_EQ(settings[QStringLiteral("acceptanceThreshold")].toString(), "12.5");
    EXPECT_EQ(settings[QStringLiteral("recordingTimeoutS")].toInt(), 10);
    EXPECT_EQ(settings[QStringLiteral("wordLengthMs")].toInt(), 1500);
    EXPECT_EQ(settings[QStringLiteral("noiseLevel")].toString(), "Auto");
    EXPECT_EQ(settings[QStringLiteral("interface")].toString(), "USB");
    EXPECT_EQ(settings[QStringLiteral("dataRate")].toInt(), 9600);

    // Two pins in the file; the other ten are what a new settings page holds.
    const QJsonArray pins = info[QStringLiteral("pins")].toArray();
    ASSERT_EQ(pins.size(), 12);
    EXPECT_EQ(pins[0].toObject()[QStringLiteral("alias")].toString(), "Lamp");
    EXPECT_TRUE(pins[0].toObject()[QStringLiteral("on")].toBool());
    EXPECT_EQ(pins[11].toObject()[QStringLiteral("alias")].toString(), "IO12");

    const QJsonArray commands = info[QStringLiteral("commands")].toArray();
    ASSERT_EQ(commands.size(), 1);
    const QJsonObject command = commands[0].toObject();
    EXPECT_EQ(command[QStringLiteral("name")].toString(), "light on");
    EXPECT_EQ(command[QStringLiteral("description")].toString(), "switches the lamp");
    EXPECT_EQ(command[QStringLiteral("index")].toInt(), 0);
    EXPECT_EQ(command[QStringLiteral("lengthMs")].toInt(), 2);
    EXPECT_EQ(command[QStringLiteral("pcmBytes")].toInt(), 32);
    EXPECT_EQ(command[QStringLiteral("templateFrameCount")].toInt(), 1);
    EXPECT_EQ(command[QStringLiteral("templateFrameLength")].toInt(), 2);
    const QJsonArray actions = command[QStringLiteral("actions")].toArray();
    ASSERT_EQ(actions.size(), 12);
    const QJsonObject pulse = actions[0].toObject();
    EXPECT_EQ(pulse[QStringLiteral("action")].toString(), "PULSE");
    EXPECT_EQ(pulse[QStringLiteral("base")].toInt(), 250);
    EXPECT_EQ(pulse[QStringLiteral("duty")].toInt(), 20);
    EXPECT_EQ(pulse[QStringLiteral("nbase")].toInt(), 3);
    EXPECT_EQ(actions[1].toObject()[QStringLiteral("action")].toString(), "ON");
    // Actions the file does not hold keep their defaults.
    EXPECT_EQ(actions[11].toObject()[QStringLiteral("pin")].toInt(), 11);
    EXPECT_EQ(actions[11].toObject()[QStringLiteral("action")].toString(), "NONE");
    EXPECT_EQ(actions[11].toObject()[QStringLiteral("base")].toInt(), 100);
}

TEST(Cli, ResaveWritesWhatTheEditorsSaveWrites)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("out.vcp"));
    const TResult r = Cli({QStringLiteral("resave"), Data("small.vcp"), out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray saved = ReadAll(out);
    // Declaration, comment and the unknown element stay in place; all twelve pins and
    // actions are written.
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- a small project written by hand -->"
                                 "<Project><ProjectVersion>1.1.0</ProjectVersion>"));
    EXPECT_TRUE(saved.endsWith("</VoiceCommands><Vendor>kept</Vendor></Project>")) << saved.toStdString();
    EXPECT_EQ(saved.count("<Pin>"), 12);
    EXPECT_EQ(saved.count("<Action>"), 12);
    EXPECT_TRUE(saved.contains("<Pin><PinIndex>11</PinIndex><PinAlias>IO12</PinAlias><PinState>0</PinState></Pin>"));

    // Resaving the result changes nothing: the file is in the editor's form.
    const QString again = dir.filePath(QStringLiteral("again.vcp"));
    ASSERT_EQ(Cli({QStringLiteral("resave"), out, again}).code, 0);
    EXPECT_EQ(ReadAll(again), saved);
}

TEST(Cli, RefusedProjectsExitWithOneLineNamingTheElement)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.vcp"));
    struct Case { const char *file; const char *message; };
    const Case cases[] = {
        {"refused_timeout.vcp", "Project/RecordingTimeout: 7 is not one of the allowed values (5, 10, 15)"},
        {"not_well_formed.vcp", "the document is not well-formed XML: Start-end tags mismatch"},
        {"missing.vcp", "cannot read the file"},
    };
    for (const Case &c : cases) {
        for (const QStringList &args : {QStringList{QStringLiteral("info"), Data(c.file)},
                                        QStringList{QStringLiteral("resave"), Data(c.file), out}}) {
            const TResult r = Cli(args);
            EXPECT_EQ(r.code, 1) << c.file;
            EXPECT_TRUE(r.out.isEmpty()) << c.file;
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
            EXPECT_TRUE(r.err.startsWith("vocora-cli: " + Data(c.file).toUtf8() + ": ")) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(out));
}

TEST(Cli, HelpAndUsageErrors)
{
    for (const QStringList &args : {QStringList{QStringLiteral("--help")},
                                    QStringList{QStringLiteral("info"), QStringLiteral("--help")},
                                    QStringList{QStringLiteral("resave"), QStringLiteral("--help")}}) {
        const TResult r = Cli(args);
        EXPECT_EQ(r.code, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.startsWith("Usage: vocora-cli")) << args.join(' ').toStdString();
    }
    for (const QStringList &args : {QStringList{}, QStringList{QStringLiteral("frobnicate")},
                                    QStringList{QStringLiteral("info")},
                                    QStringList{QStringLiteral("info"), QStringLiteral("a"), QStringLiteral("b")},
                                    QStringList{QStringLiteral("resave"), QStringLiteral("a")}}) {
        const TResult r = Cli(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains("Usage: vocora-cli")) << args.join(' ').toStdString();
    }
}
