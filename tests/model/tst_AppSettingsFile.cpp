// The editor's own settings file: its exact written form, tolerant reading, and a failed write
// that leaves the old file.
#include "model/unAppSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
QByteArray ReadAll(const QString &APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
void WriteAll(const QString &APath, const QByteArray &ABytes)
{
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ABytes);
}
} // namespace

TEST(AppSettingsFile, WrittenIndentedWithoutDeclarationAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.xml"));
    TAppSettings settings;
    settings.Left = -1280; // a screen left of the primary one
    settings.Top = 40;
    settings.LastProject = QStringLiteral("/home/m\u00fcller/Projects/Lights & Fans.vcp");
    ASSERT_TRUE(TAppSettingsFile::Write(path, settings));
    EXPECT_EQ(ReadAll(path), QByteArray("<ProjectSettings>\n"
                                        "  <Position>\n"
                                        "    <Left>-1280</Left>\n"
                                        "    <Top>40</Top>\n"
                                        "  </Position>\n"
                                        "  <LastProject>/home/m\xc3\xbcller/Projects/Lights &amp; Fans.vcp</LastProject>\n"
                                        "</ProjectSettings>\n"));
    TAppSettings read;
    ASSERT_TRUE(TAppSettingsFile::Read(path, read));
    EXPECT_EQ(read.Left, -1280);
    EXPECT_EQ(read.Top, 40);
    EXPECT_EQ(read.LastProject, settings.LastProject);

    // No project: no LastProject element at all.
    settings.LastProject.reset();
    ASSERT_TRUE(TAppSettingsFile::Write(path, settings));
    EXPECT_FALSE(ReadAll(path).contains("LastProject"));
}

TEST(AppSettingsFile, ReadingToleratesWhatItDoesNotKnow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.xml"));
    struct TCase {
        const char *text;
        bool settings;
        std::optional<int> left, top;
        bool lastProject;
    };
    const TCase cases[] = {
        {"<ProjectSettings><LastProject>/p/a.vcp</LastProject><Other/><Position><Top>7</Top><Left> 5 </Left></Position></ProjectSettings>",
         true, 5, 7, true},
        {"<ProjectSettings><Position><Left>x</Left><Top>12.5</Top></Position></ProjectSettings>", true, {}, {}, false},
        {"<ProjectSettings/>", true, {}, {}, false},
        {"<Anything><Position><Left>3</Left></Position></Anything>", true, 3, {}, false},
        {"<ProjectSettings><Position>", false, {}, {}, false}, // not well-formed: no settings
        {"", false, {}, {}, false},
    };
    for (const TCase &c : cases) {
        WriteAll(path, QByteArray(c.text));
        TAppSettings read;
        EXPECT_EQ(TAppSettingsFile::Read(path, read), c.settings) << c.text;
        EXPECT_EQ(read.Left, c.left) << c.text;
        EXPECT_EQ(read.Top, c.top) << c.text;
        EXPECT_EQ(read.LastProject.has_value(), c.lastProject) << c.text;
    }
    TAppSettings read;
    EXPECT_FALSE(TAppSettingsFile::Read(dir.filePath(QStringLiteral("missing.xml")), read));
}

TEST(AppSettingsFile, AFailedWriteSaysWhyAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    QString error;
    TAppSettings settings;
    EXPECT_FALSE(TAppSettingsFile::Write(dir.filePath(QStringLiteral("no/such/folder/settings.xml")), settings, &error));
    EXPECT_FALSE(error.isEmpty());
    // A folder standing where the file should be: the write fails, the folder stays.
    const QString blocked = dir.filePath(QStringLiteral("settings.xml"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    EXPECT_FALSE(TAppSettingsFile::Write(blocked, settings, &error));
    EXPECT_TRUE(QFileInfo(blocked).isDir());

    // A FIFO in the file's place: read as no settings at once (a start-up never waits on it),
    // and not replaced by a write.
    const QString fifo = dir.filePath(QStringLiteral("fifo.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TAppSettings read;
    EXPECT_FALSE(TAppSettingsFile::Read(fifo, read));
    EXPECT_FALSE(TAppSettingsFile::Write(fifo, settings, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not a regular file"))) << error.toStdString();
    EXPECT_EQ(QFileInfo(fifo).isFile(), false);
    EXPECT_TRUE(QFileInfo::exists(fifo));
}

TEST(AppSettingsFile, AnInstalledProgramNeverWritesItsOwnFolder)
{
    QTemporaryDir program;
    const QDir folder(program.path());
    TAppSettingsFile::SetProgramFolder(folder.path());
    // A writable folder of a program that is not installed (the build tree, a portable copy).
    EXPECT_EQ(TAppSettingsFile::DefaultPath(), folder.filePath(QStringLiteral("settings.xml")));
    EXPECT_EQ(TAppSettingsFile::ProjectsFolder(), folder.filePath(QStringLiteral("Projects")));
    // Installed: the user's folders, although the program's folder is still writable.
    TAppSettingsFile::SetProgramFolderInstalled(true);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(TAppSettingsFile::DefaultPath(), QDir(config).filePath(QStringLiteral("settings.xml")));
    EXPECT_EQ(TAppSettingsFile::ProjectsFolder(), QDir(documents).filePath(QStringLiteral("Projects")));
    TAppSettingsFile::SetProgramFolderInstalled(false);
    TAppSettingsFile::SetProgramFolder(QString());
}
