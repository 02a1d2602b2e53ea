// vocora-cli as scripts use it: its output, its exit codes and its one-line refusals.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "VocoraTestBoard.h"
#include "VocoraTestCore.h"

#include <gtest/gtest.h>

namespace {

using VocoraTest::CliData;
using VocoraTest::RunCli;
using VocoraTest::TCliResult;

// An unreadable or missing file yields an empty array, not a failure. Comparisons against an
// output that was never written therefore fail on their contents and do not stop the test.
QByteArray ReadAll(const QString &AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Cli, InfoPrintsTheProjectAsTheEditorOpensIt)
{
    // RunCli runs the command-line program and collects its exit code, standard output and
    // standard error. Info prints the project as JSON on standard output only; on success standard
    // error stays empty.
    const TCliResult r = RunCli({QStringLiteral("info"), CliData("small.vcp")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty());
    QJsonParseError error;
    const QJsonObject info = QJsonDocument::fromJson(r.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    EXPECT_EQ(info[QStringLiteral("version")].toString(), "1.1.0");
    EXPECT_EQ(info[QStringLiteral("name")].toString(), "small");
    const QJsonObject settings = info[QStringLiteral("settings")].toObject();
    // The acceptance threshold comes out as the string "12.5", not as a JSON number, while the
    // timeout, word length and data rate are integers.
    EXPECT_EQ(settings[QStringLiteral("acceptanceThreshold")].toString(), "12.5");
    EXPECT_EQ(settings[QStringLiteral("recordingTimeoutS")].toInt(), 10);
    EXPECT_EQ(settings[QStringLiteral("wordLengthMs")].toInt(), 1500);
    EXPECT_EQ(settings[QStringLiteral("noiseLevel")].toString(), "Auto");
    EXPECT_EQ(settings[QStringLiteral("interface")].toString(), "USB");
    EXPECT_EQ(settings[QStringLiteral("dataRate")].toInt(), 9600);

    // Two pins in the file; the other ten are what a new settings page holds.
    const QJsonArray pins = info[QStringLiteral("pins")].toArray();
    // The pins array always holds twelve entries. Pin 0 and pin 11 are checked, the first set from
    // the file and the last filled with the default alias.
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
    // These figures agree with 16-bit samples at 8000 per second: 32 PCM bytes are 16 samples,
    // which last 2 ms. The template has one frame of length 2.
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
    const TCliResult r = RunCli({QStringLiteral("resave"), CliData("small.vcp"), out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray saved = ReadAll(out);
    // Declaration, comment and the unknown element stay in place; all twelve pins and
    // actions are written.
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- a small project written by hand -->"
                                 "<Project><ProjectVersion>1.1.0</ProjectVersion>"));
    // The element the editor does not know stays after the commands, in its place before the
    // closing Project tag.
    EXPECT_TRUE(saved.endsWith("</VoiceCommands><Vendor>kept</Vendor></Project>")) << saved.toStdString();
    EXPECT_EQ(saved.count("<Pin>"), 12);
    EXPECT_EQ(saved.count("<Action>"), 12);
    // A pin missing from the file is written out in full with its default alias and state 0.
    EXPECT_TRUE(saved.contains("<Pin><PinIndex>11</PinIndex><PinAlias>IO12</PinAlias><PinState>0</PinState></Pin>"));

    // Resaving the result changes nothing: the file is in the editor's form.
    const QString again = dir.filePath(QStringLiteral("again.vcp"));
    // Resaving the output must give the same bytes. Any rule that changed a value on each save
    // would show up here.
    ASSERT_EQ(RunCli({QStringLiteral("resave"), out, again}).code, 0);
    EXPECT_EQ(ReadAll(again), saved);
}

// resave writes what the editor would write after opening the same file: one set of rules.
TEST(Cli, ResaveAppliesTheEditorsRules)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray small = ReadAll(CliData("small.vcp"));
    ASSERT_TRUE(small.contains("<Threshold>Auto</Threshold>"));
    // For each case, from is replaced by to in the small project, and written is what the saved
    // file must contain. An empty to removes the element altogether.
    struct Case { const char *from; const char *to; const char *written; };
    const Case cases[] = {
        {"<Threshold>Auto</Threshold>", "<Threshold>Custom...</Threshold>", "<Threshold>50</Threshold>"},
        {"<Threshold>Auto</Threshold>", "<Threshold>abc</Threshold>", "<Threshold>50</Threshold>"},
        {"<Threshold>Auto</Threshold>", "", "<Threshold>50</Threshold>"},
        {"<Threshold>Auto</Threshold>", "<Threshold/>", "<Threshold>50</Threshold>"},
        {"<Threshold>Auto</Threshold>", "<Threshold>35</Threshold>", "<Threshold>35</Threshold>"},
        {"<Threshold>Auto</Threshold>", "<Threshold>Auto</Threshold>", "<Threshold>Auto</Threshold>"},
        {"<NotifyMaster>USB</NotifyMaster>", "", "<NotifyMaster>UART</NotifyMaster>"},
        {"<NotifyMaster>USB</NotifyMaster>", "<NotifyMaster/>", "<NotifyMaster>UART</NotifyMaster>"},
        {"<AcceptanceThreshold>12.5</AcceptanceThreshold>", "<AcceptanceThreshold>100000</AcceptanceThreshold>",
         "<AcceptanceThreshold>100000</AcceptanceThreshold>"},
        {"<AcceptanceThreshold>12.5</AcceptanceThreshold>", "<AcceptanceThreshold>0.0001</AcceptanceThreshold>",
         "<AcceptanceThreshold>0.0000999999974737875</AcceptanceThreshold>"},
        {"<AcceptanceThreshold>12.5</AcceptanceThreshold>", "<AcceptanceThreshold>1e-4</AcceptanceThreshold>",
         "<AcceptanceThreshold>0.0000999999974737875</AcceptanceThreshold>"},
    };
    for (const Case &c : cases) {
        const QString in = dir.filePath(QStringLiteral("in.vcp"));
        const QString out = dir.filePath(QStringLiteral("out.vcp"));
        QFile file(in);
        // The same file names are reused for every case. Truncate keeps a shorter input from
        // leaving behind the end of the previous, longer one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // replace changes its array in place, so a copy is taken to leave small intact for the
        // next case.
        file.write(QByteArray(small).replace(c.from, c.to));
        file.close();
        const TCliResult r = RunCli({QStringLiteral("resave"), in, out});
        ASSERT_EQ(r.code, 0) << c.to << ": " << r.err.toStdString();
        const QByteArray saved = ReadAll(out);
        EXPECT_TRUE(saved.contains(c.written)) << c.to << ": " << saved.left(400).toStdString();
        // What was written opens and resaves to the same bytes.
        const QString again = dir.filePath(QStringLiteral("again.vcp"));
        ASSERT_EQ(RunCli({QStringLiteral("resave"), out, again}).code, 0) << c.to;
        EXPECT_EQ(ReadAll(again), saved) << c.to;
    }
}

// A refused project gives exit code 1, nothing on standard output and exactly one line on standard
// error. That line starts with the program name and the path as given, and then names the problem.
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
        // Info and resave are run on each file, so both commands must refuse it the same way.
        for (const QStringList &args : {QStringList{QStringLiteral("info"), CliData(c.file)},
                                        QStringList{QStringLiteral("resave"), CliData(c.file), out}}) {
            const TCliResult r = RunCli(args);
            EXPECT_EQ(r.code, 1) << c.file;
            EXPECT_TRUE(r.out.isEmpty()) << c.file;
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
            EXPECT_TRUE(r.err.startsWith("vocora-cli: " + CliData(c.file).toUtf8() + ": ")) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        }
    }
    // No refusal from resave may create the output file.
    EXPECT_FALSE(QFile::exists(out));
}

// Help goes to standard output with exit code 0. A usage error goes to standard error with exit
// code 2. The cases cover no command, an unknown command, info without a file, info with two
// files, and resave with only one path.
TEST(Cli, HelpAndUsageErrors)
{
    for (const QStringList &args : {QStringList{QStringLiteral("--help")},
                                    QStringList{QStringLiteral("info"), QStringLiteral("--help")},
                                    QStringList{QStringLiteral("resave"), QStringLiteral("--help")}}) {
        const TCliResult r = RunCli(args);
        EXPECT_EQ(r.code, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.startsWith("Usage: vocora-cli")) << args.join(' ').toStdString();
    }
    for (const QStringList &args : {QStringList{}, QStringList{QStringLiteral("frobnicate")},
                                    QStringList{QStringLiteral("info")},
                                    QStringList{QStringLiteral("info"), QStringLiteral("a"), QStringLiteral("b")},
                                    QStringList{QStringLiteral("resave"), QStringLiteral("a")}}) {
        const TCliResult r = RunCli(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains("Usage: vocora-cli")) << args.join(' ').toStdString();
    }
}

// Every command answers --help with its own usage, and a usage error in the one form: the
// problem, a blank line, the command's usage.
TEST(Cli, EveryCommandHasItsHelpAndOneFormOfUsageError)
{
    // Each of the seven commands is checked. -h is accepted as well as --help.
    for (const char *command : {"info", "resave", "export", "image", "upload", "import", "test"}) {
        const QString name = QString::fromLatin1(command);
        const QByteArray usage = "Usage: vocora-cli " + QByteArray(command) + ' ';
        const TCliResult help = RunCli({name, QStringLiteral("-h")});
        EXPECT_EQ(help.code, 0) << command;
        EXPECT_TRUE(help.out.startsWith(usage)) << help.out.toStdString();
        const TCliResult none = RunCli({name});
        EXPECT_EQ(none.code, 2) << command;
        EXPECT_TRUE(none.out.isEmpty()) << command;
        // A missing argument is reported as the program name, the command, a space and the
        // problem, then a blank line, then that command's own usage.
        EXPECT_TRUE(none.err.startsWith("vocora-cli: " + QByteArray(command) + ' ')) << none.err.toStdString();
        EXPECT_TRUE(none.err.contains("\n\n" + usage)) << none.err.toStdString();
    }
    // The commands with options name an unknown one alike.
    for (const char *command : {"export", "image", "upload", "import", "test"}) {
        // "a.vcp" does not exist, yet the error named is the unknown option, so options are
        // refused before any file is read.
        const TCliResult r = RunCli({QString::fromLatin1(command), QStringLiteral("a.vcp"), QStringLiteral("--bogus=1")});
        EXPECT_EQ(r.code, 2) << command;
        EXPECT_TRUE(r.err.startsWith("vocora-cli: unknown option --bogus\n\nUsage: vocora-cli " + QByteArray(command)))
            << r.err.toStdString();
    }
}

// The constants files are the editor's, byte for byte: the same hand-written files the
// generator's own tests compare against, with the date and time given.
TEST(Cli, ExportWritesTheConstantsFileOfEachLanguage)
{
    QTemporaryDir dir;
    const std::pair<const char *, const char *> languages[] = {
        {"c", "Lights.c"}, {"basic", "Lights.tbsc"}, {"pascal", "Lights.tpsc"}};
    for (const auto &[lang, file] : languages) {
        const QString out = dir.filePath(QLatin1String(file));
        // The date and time are given so that the output can be compared byte for byte. The option
        // value is passed once as a separate argument and once after "=", and both forms must be
        // accepted.
        const TCliResult r = RunCli({QStringLiteral("export"), CliData("lights.vcp"), QStringLiteral("--lang"),
                               QLatin1String(lang), QStringLiteral("-o"), out, QStringLiteral("--date"),
                               QStringLiteral("24.12.2025"), QStringLiteral("--time=09:05:07")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(ReadAll(out), ReadAll(QStringLiteral(VOCORA_CONSTANTS_DATA "/") + QLatin1String(file))) << file;
    }

    // An unknown language, a missing -o and a --lang with no value are usage errors with exit code
    // 2. The last check shows that the unknown language wrote nothing to its output path.
    const QStringList bad[] = {
        {QStringLiteral("export"), CliData("lights.vcp"), QStringLiteral("--lang"), QStringLiteral("java"),
         QStringLiteral("-o"), dir.filePath(QStringLiteral("x"))},
        {QStringLiteral("export"), CliData("lights.vcp"), QStringLiteral("--lang"), QStringLiteral("c")},
        {QStringLiteral("export"), CliData("lights.vcp"), QStringLiteral("--lang")},
    };
    for (const QStringList &args : bad) {
        const TCliResult r = RunCli(args);
        EXPECT_EQ(r.code, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("vocora-cli: ")) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));
}

TEST(Cli, ImageWritesTheThreeBlocks)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("image"));
    const TCliResult r = RunCli({QStringLiteral("image"), CliData("small.vcp"), QStringLiteral("-o"), out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The image is a directory holding three files: the template bytes as stored, the frame count
    // and the actions.
    EXPECT_EQ(ReadAll(out + QStringLiteral("/templates.bin")), QByteArray::fromHex("0a0b0c0d0e0f1011"));
    // The frame count is written as a 32-bit little-endian integer: 01000000 is 1.
    EXPECT_EQ(ReadAll(out + QStringLiteral("/nframes.bin")), QByteArray::fromHex("01000000"));
    // IO1 PULSE 250/20/3, IO2 ON with the default timing, IO3 to IO12 NONE with the default.
    QByteArray actions = QByteArray::fromHex("00040000fa0000001400000003000000"
                                             "01010000640000003200000000000000");
    // Pins 2 to 11, that is IO3 to IO12, each get a NONE record with the default timing. Twelve
    // records in all, 192 bytes.
    for (int pin = 2; pin < 12; ++pin)
        actions += QByteArray(1, char(pin)) + QByteArray::fromHex("000000640000003200000000000000");
    EXPECT_EQ(ReadAll(out + QStringLiteral("/actions.bin")), actions);

    // A template shorter than its header refuses the image before anything is written.
    const QString refused = dir.filePath(QStringLiteral("refused"));
    const TCliResult s = RunCli({QStringLiteral("image"), CliData("short_template.vcp"), QStringLiteral("-o"), refused});
    EXPECT_EQ(s.code, 1);
    EXPECT_TRUE(s.err.contains("\"no template\" (index 1)")) << s.err.toStdString();
    // The refusal is found before the output directory is created.
    EXPECT_FALSE(QFile::exists(refused));
}

// Uploads into a virtual board as the editor would, printing each step; a failing step ends
// it with exit 1 and the step's name.
TEST(Cli, UploadIntoTheVirtualBoard)
{
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("board.sock"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable tells the program which socket to reach the virtual board on. The short retry
    // interval keeps the failed wait below from slowing the test.
    env.insert(QStringLiteral("VOCORA_BOARD_SOCKET"), socket);
    env.insert(QStringLiteral("VOCORA_ATTACH_RETRY_MS"), QStringLiteral("20"));

    // No board: the wait runs out.
    const TCliResult none = RunCli({QStringLiteral("upload"), CliData("lights.vcp"), QStringLiteral("--wait"), QStringLiteral("0")}, env);
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.err.contains("upload failed at UsbWaitReady")) << none.err.toStdString();

    // Each call starts a fresh board on the socket, runs the upload against it and stops the board
    // afterwards. The test expects Stop to return an empty string. The board's log is returned
    // with the result so the calls it received can be checked.
    const auto withBoard = [&](const QStringList &ABoardArgs, const QString &AProject) {
        VocoraTest::TBoardProcess board;
        board.SetSocket(socket);
        EXPECT_TRUE(board.Start(ABoardArgs));
        const TCliResult r = RunCli({QStringLiteral("upload"), AProject, QStringLiteral("--wait"), QStringLiteral("30")}, env);
        EXPECT_EQ(board.Stop(), QString());
        return std::make_pair(r, board.LogText());
    };

    const auto [ok, okLog] = withBoard({}, CliData("lights.vcp"));
    ASSERT_EQ(ok.code, 0) << ok.err.toStdString();
    // Steps are printed in this order, and progress lines come between them. "Uploading 95%" is
    // printed before the memory image is built, and the final "Uploaded !" comes last.
    EXPECT_EQ(ok.out, "LoadDeviceLibraries\nUsbWaitReady\nUploading 95%\nBuildMemoryImage\nValidateWordLength\n"
                      "ReadDeviceScratchPad\nPrepareUpload\nUploading 100%\nWriteMemoryImage\n"
                      "WriteDeviceScratchPad\nUploaded !\n");
    EXPECT_TRUE(okLog.contains(QStringLiteral("WRITE_SCRATCHPAD rCount=3 rBase=0x0000320c"))) << okLog.toStdString();

    // The board is told to fail the first memory write. The program then prints "Failed !" after
    // the step name and exits with code 1.
    const auto [failed, failedLog] = withBoard({QStringLiteral("--fail"), QStringLiteral("WRITE_MEMORY:1")}, CliData("lights.vcp"));
    EXPECT_EQ(failed.code, 1);
    EXPECT_TRUE(failed.out.endsWith("WriteMemoryImage\nFailed !\n")) << failed.out.toStdString();
    EXPECT_TRUE(failed.err.contains("upload failed at WriteMemoryImage")) << failed.err.toStdString();
    // The scratchpad is written only after the memory image, so a failed memory write means the
    // board never receives a scratchpad write.
    EXPECT_FALSE(failedLog.contains(QStringLiteral("WRITE_SCRATCHPAD")));
}
