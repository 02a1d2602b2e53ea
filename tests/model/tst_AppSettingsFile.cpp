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

TEST(AppSettingsFile, RecentProjectsFollowTheKnownElementsAndOlderFilesStillRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.xml"));
    TAppSettings settings;
    settings.Left = 1;
    settings.Top = 2;
    settings.LastProject = QStringLiteral("/p/b.vcp");
    settings.RecentProjects = {QStringLiteral("/p/b.vcp"), QStringLiteral("/p/a & c.vcp")};
    ASSERT_TRUE(TAppSettingsFile::Write(path, settings));
    // After LastProject, so that a reader of the older form finds everything it knows as before.
    EXPECT_EQ(ReadAll(path), QByteArray("<ProjectSettings>\n"
                                        "  <Position>\n"
                                        "    <Left>1</Left>\n"
                                        "    <Top>2</Top>\n"
                                        "  </Position>\n"
                                        "  <LastProject>/p/b.vcp</LastProject>\n"
                                        "  <RecentProjects>\n"
                                        "    <Project>/p/b.vcp</Project>\n"
                                        "    <Project>/p/a &amp; c.vcp</Project>\n"
                                        "  </RecentProjects>\n"
                                        "</ProjectSettings>\n"));
    TAppSettings read;
    ASSERT_TRUE(TAppSettingsFile::Read(path, read));
    EXPECT_EQ(read.RecentProjects, settings.RecentProjects);
    EXPECT_EQ(read.LastProject, settings.LastProject);

    // A file of the older form: everything as before, no list.
    WriteAll(path, "<ProjectSettings><Position><Left>5</Left><Top>6</Top></Position>"
                   "<LastProject>/p/a.vcp</LastProject></ProjectSettings>");
    ASSERT_TRUE(TAppSettingsFile::Read(path, read));
    EXPECT_EQ(read.Left, 5);
    EXPECT_EQ(read.LastProject, QStringLiteral("/p/a.vcp"));
    EXPECT_TRUE(read.RecentProjects.isEmpty());

    // A list edited by hand: empty entries skipped, a file named twice kept once where it
    // stands first, ten entries cut to the newest eight.
    QByteArray text = "<ProjectSettings><RecentProjects><Project>/p/1.vcp</Project><Project/>"
                      "<Other>/p/x.vcp</Other><Project>/p/./1.vcp</Project>";
    for (int i = 2; i <= 10; ++i)
        text += "<Project>/p/" + QByteArray::number(i) + ".vcp</Project>";
    WriteAll(path, text + "</RecentProjects></ProjectSettings>");
    ASSERT_TRUE(TAppSettingsFile::Read(path, read));
    QStringList expected;
    for (int i = 1; i <= 8; ++i)
        expected << QStringLiteral("/p/%1.vcp").arg(i);
    EXPECT_EQ(read.RecentProjects, expected);
}

TEST(AppSettingsFile, RecentListRules)
{
    const QStringList full{"/p/1.vcp", "/p/2.vcp", "/p/3.vcp", "/p/4.vcp",
                           "/p/5.vcp", "/p/6.vcp", "/p/7.vcp", "/p/8.vcp"};
    struct TCase {
        QStringList list;
        QString file;
        QStringList added;
    };
    const TCase cases[] = {
        {{}, "/p/a.vcp", {"/p/a.vcp"}},
        // Opened again: to the front, not twice (also when named another way).
        {{"/p/a.vcp", "/p/b.vcp"}, "/p/b.vcp", {"/p/b.vcp", "/p/a.vcp"}},
        {{"/p/a.vcp", "/p/b.vcp"}, "/p/x/../b.vcp", {"/p/x/../b.vcp", "/p/a.vcp"}},
        // A ninth file pushes the oldest out.
        {full, "/p/9.vcp", QStringList{"/p/9.vcp"} + full.mid(0, 7)},
        {full, "/p/8.vcp", QStringList{"/p/8.vcp"} + full.mid(0, 7)},
        {{"/p/a.vcp"}, "", {"/p/a.vcp"}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(RecentList::Added(c.list, c.file), c.added) << c.file.toStdString();
    EXPECT_EQ(RecentList::Removed({"/p/a.vcp", "/p/b.vcp"}, "/p/./a.vcp"), QStringList{"/p/b.vcp"});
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
