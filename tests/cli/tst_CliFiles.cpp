// vocora-cli and the things that stand where it reads and writes: outputs that are FIFOs or
// devices are refused and left alone, the memory image is written whole or not at all, and
// inputs that are not files are refused without waiting on them or reading them without end.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "VocoraTestCore.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using VocoraTest::CliData;
using VocoraTest::RunCli;
using VocoraTest::TCliResult;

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
        {QStringLiteral("export"), CliData("lights.vcp"), QStringLiteral("--lang"), QStringLiteral("c"),
         QStringLiteral("-o"), fifo},
        {QStringLiteral("resave"), CliData("small.vcp"), fifo},
        {QStringLiteral("import"), CliData("import_target.vcp"), CliData("import_source.vcp"), QStringLiteral("--name"),
         QStringLiteral("fan on"), QStringLiteral("-o"), fifo},
    };
    for (const QStringList &args : commands) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const TCliResult r = RunCli(args);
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
    const TCliResult r = RunCli({QStringLiteral("image"), CliData("small.vcp"), QStringLiteral("-o"), image});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("actions.bin: it is a FIFO, not a regular file")) << r.err.toStdString();
    EXPECT_EQ(QDir(image).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
              QStringList{QStringLiteral("actions.bin")});
    EXPECT_TRUE(IsFifo(actions));
}

// A failed image leaves none of the folders it made, however many were missing: here the path
// of its files grows too long for the system once the folders are made.
TEST(CliFiles, AFailedImageLeavesNoFolderItMade)
{
    QTemporaryDir dir;
    QString image = dir.filePath(QStringLiteral("new"));
    while (QFile::encodeName(image).size() < 4070)
        image += QLatin1Char('/') + QString(qMin(200, 4080 - int(QFile::encodeName(image).size())), QLatin1Char('d'));
    const TCliResult r = RunCli({QStringLiteral("image"), CliData("small.vcp"), QStringLiteral("-o"), image});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("no file of the image was written")) << r.err.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// On a full disk every writing command says so, exits with 1, and leaves the old output as it
// was and nothing beside it.
TEST(CliFiles, AFullDiskIsNamed)
{
    QTemporaryDir point;
    const QByteArray mountPoint = QFile::encodeName(point.path());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "a small disk cannot be mounted here (" << std::strerror(errno)
                     << "); the writer's own tests cover the full disk with an injected failure";
    struct TUnmount {
        QByteArray path;
        ~TUnmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    const QDir disk(point.path());
    const QByteArray old = "old output";
    for (const char *name : {"out.vcp", "out.c", "image/templates.bin"}) {
        QDir().mkpath(QFileInfo(disk.filePath(QLatin1String(name))).path());
        QFile file(disk.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    {
        const int fd = ::open(QFile::encodeName(disk.filePath(QStringLiteral("filler"))).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        for (size_t size = 4096; size > 0; size /= 2)
            while (::write(fd, QByteArray(qsizetype(size), 'f').constData(), size) == ssize_t(size)) {
            }
        ::close(fd);
    }
    const QString vcp = disk.filePath(QStringLiteral("out.vcp"));
    const QString c = disk.filePath(QStringLiteral("out.c"));
    const QString image = disk.filePath(QStringLiteral("image"));
    const std::pair<QStringList, QString> commands[] = {
        {{QStringLiteral("resave"), CliData("small.vcp"), vcp}, vcp},
        {{QStringLiteral("import"), CliData("import_target.vcp"), CliData("import_source.vcp"), QStringLiteral("--name"),
          QStringLiteral("fan on"), QStringLiteral("-o"), vcp},
         vcp},
        {{QStringLiteral("export"), CliData("lights.vcp"), QStringLiteral("--lang"), QStringLiteral("c"),
          QStringLiteral("-o"), c},
         c},
        {{QStringLiteral("image"), CliData("small.vcp"), QStringLiteral("-o"), image},
         QDir(image).filePath(QStringLiteral("templates.bin"))},
    };
    for (const auto &[args, output] : commands) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const TCliResult r = RunCli(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("the disk is full")) << r.err.toStdString();
        QFile file(output);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), old);
    }
    EXPECT_EQ(disk.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("filler"), QStringLiteral("image"), QStringLiteral("out.c"),
                           QStringLiteral("out.vcp")}));
    EXPECT_EQ(QDir(image).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("templates.bin")});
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
            const TCliResult r = RunCli(args);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, "vocora-cli: " + QFile::encodeName(input) + ": cannot read the file: it is " + kind +
                                 ", not a regular file\n");
        }
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.c"))));
}

// Sound files are read like projects: a FIFO nobody writes to, an endless device, and a link to
// one among a folder's files are refused at once as unreadable, not waited on or read without end.
TEST(CliFiles, SoundInputsThatAreNotFilesAreRefused)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("lights-on.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString sounds = dir.filePath(QStringLiteral("sounds"));
    ASSERT_TRUE(QDir().mkpath(sounds));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), QDir(sounds).filePath(QStringLiteral("endless.raw"))));
    const TCliResult r = RunCli({QStringLiteral("test"), CliData("lights.vcp"), fifo, QStringLiteral("/dev/zero"), sounds});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Files: 0 read, 3 unreadable")) << r.out.toStdString();
    EXPECT_EQ(r.out.count("cannot be read: not a regular file"), 3) << r.out.toStdString();
}
