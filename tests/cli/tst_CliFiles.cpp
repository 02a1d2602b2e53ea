// vocora-cli and the things that stand where it reads and writes: outputs that are FIFOs or
// devices are refused and left alone, the memory image is written whole or not at all, and
// inputs that are not files are refused without waiting on them or reading them without end.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

struct TResult {
    int code = -1;
    QByteArray out, err;
};

TResult Cli(const QStringList &AArguments)
{
    QProcess process;
    process.start(QStringLiteral(VOCORA_CLI), AArguments);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        process.kill();
    process.waitForFinished();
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

bool IsFifo(const QString &APath)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(APath).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

} // namespace

// Every command that writes refuses an output that is a FIFO: nothing is renamed over it, the
// exit code says it failed, and the message says why.
TEST(CliFiles, OutputsThatAreNotFilesAreRefused)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("lights.c"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QStringList commands[] = {
        {QStringLiteral("export"), Data("lights.vcp"), QStringLiteral("--lang"), QStringLiteral("c"),
         QStringLiteral("-o"), fifo},
        {QStringLiteral("resave"), Data("small.vcp"), fifo},
        {QStringLiteral("import"), Data("import_target.vcp"), Data("import_source.vcp"), QStringLiteral("--name"),
         QStringLiteral("fan on"), QStringLiteral("-o"), fifo},
    };
    for (const QStringList &args : commands) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const TResult r = Cli(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.startsWith("vocora-cli: " + QFile::encodeName(fifo) + ": ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("it is a FIFO, not a regular file")) << r.err.toStdString();
        EXPECT_TRUE(IsFifo(fifo));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
              QStringList{QStringLiteral("lights.c")});
}

// The image's three files are written all or none: a FIFO where the last one goes leaves
// neither of the others behind.
TEST(CliFiles, ImageWritesAllThreeFilesOrNone)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("image"));
    ASSERT_TRUE(QDir().mkpath(image));
    const QString actions = QDir(image).filePath(QStringLiteral("actions.bin"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(actions).constData(), 0600), 0);
    const TResult r = Cli({QStringLiteral("image"), Data("small.vcp"), QStringLiteral("-o"), image});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("actions.bin: it is a FIFO, not a regular file")) << r.err.toStdString();
    EXPECT_EQ(QDir(image).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
              QStringList{QStringLiteral("actions.bin")});
    EXPECT_TRUE(IsFifo(actions));
}

// A project is read only from a regular file: a FIFO nobody writes to, an endless device and a
// folder are refused at once, with the reason.
TEST(CliFiles, InputsThatAreNotFilesAreRefused)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("project.vcp"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::pair<QString, const char *> inputs[] = {
        {fifo, "a FIFO"},
        {QStringLiteral("/dev/zero"), "a character device"},
        {dir.path(), "a folder"},
    };
    for (const auto &[input, kind] : inputs) {
        for (const char *command : {"info", "export"}) {
            SCOPED_TRACE(std::string(command) + " " + input.toStdString());
            QStringList args{QLatin1String(command), input};
            if (QLatin1String(command) == QLatin1String("export"))
                args << QStringLiteral("--lang") << QStringLiteral("c") << QStringLiteral("-o")
                     << dir.filePath(QStringLiteral("out.c"));
            const TResult r = Cli(args);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, "vocora-cli: " + QFile::encodeName(input) + ": cannot read the file: it is " + kind +
                                 ", not a regular file\n");
        }
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.c"))));
}
