/*
 * Locates, reads and writes the editor's settings file, and applies the recent-list rules. A
 * program-folder override and an "installed" flag live in function-local statics, and
 * ProgramFolder, DefaultPath and ProjectsFolder all read them, so set both before asking for any
 * path. Read parses with pugixml and rebuilds the recent list through RecentList::Added. Write
 * builds a fresh tree and hands its text to SafeFile::Write. The RecentList functions return new
 * lists and never change their input.
 */
#include "model/unAppSettingsFile.h"

#include "model/unSafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <pugixml.hpp>

#include <charconv>
#include <sstream>

namespace {

// A function-local static, built on first use; empty means the executable's folder.
QString &ProgramFolderOverride()
{
    static QString folder;
    return folder;
}

bool &ProgramFolderInstalled()
{
    static bool installed = false;
    return installed;
}

// False when the installed flag is set, whatever the file system allows, and also when the folder
// is missing or not a directory.
bool ProgramFolderWritable()
{
    if (ProgramFolderInstalled())
        return false;
    const QFileInfo folder(TAppSettingsFile::ProgramFolder());
    return folder.isDir() && folder.isWritable();
}

// For example, "  -40\n" gives -40. "12px" gives none, because from_chars stops at 'p'. "+5", a
// text of only white space, and a number outside int's range also give none.
std::optional<int> IntegerText(pugi::xml_node AElement)
{
    // The element's text, allowing surrounding white space; a text that is no integer is none.
    std::string text = AElement.child_value();
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::nullopt;
    // The last non-blank character exists here, since first found one.
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    int value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

bool RecentList::SameFile(const QString &A, const QString &B)
{
    // Relative paths are resolved against the current directory and ".." is folded away, so
    // "x/../a.vcp" matches "a.vcp". Symbolic links are not followed, and the comparison is
    // case-sensitive.
    return QDir::cleanPath(QFileInfo(A).absoluteFilePath()) == QDir::cleanPath(QFileInfo(B).absoluteFilePath());
}

QStringList RecentList::Added(const QStringList &AList, const QString &AFile)
{
    if (AFile.trimmed().isEmpty())
        return AList;
    QStringList list = Removed(AList, AFile);
    list.prepend(AFile);
    // For example, a full list of 8 plus a new file makes 9, and the oldest (last) entry is
    // dropped.
    while (list.size() > MaxCount)
        list.removeLast();
    return list;
}

QStringList RecentList::Removed(const QStringList &AList, const QString &AFile)
{
    QStringList list;
    // Drops every matching entry, not only the first.
    for (const QString &entry : AList)
        if (!SameFile(entry, AFile))
            list << entry;
    return list;
}

QString TAppSettingsFile::ProgramFolder()
{
    const QString &folder = ProgramFolderOverride();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void TAppSettingsFile::SetProgramFolder(const QString &AFolder)
{
    ProgramFolderOverride() = AFolder;
}

void TAppSettingsFile::SetProgramFolderInstalled(bool AInstalled)
{
    ProgramFolderInstalled() = AInstalled;
}

QString TAppSettingsFile::DefaultPath()
{
    if (ProgramFolderWritable())
        return QDir(ProgramFolder()).filePath(QStringLiteral("settings.xml"));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // Makes the folder and its parents, so that a later write can create the file inside it.
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("settings.xml"));
}

QString TAppSettingsFile::ProjectsFolder()
{
    const QString base = ProgramFolderWritable()
                             ? ProgramFolder()
                             : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir::toNativeSeparators(QDir(base).filePath(QStringLiteral("Projects")));
}

bool TAppSettingsFile::Read(const QString &AFile, TAppSettings &ASettings)
{
    // Reset first, so every false return leaves empty settings behind.
    ASettings = TAppSettings();
    // A FIFO or a device in the file's place would hold the start-up: only a regular file.
    QByteArray bytes;
    if (!SafeFile::ReadRegularFile(AFile, bytes))
        return false;
    pugi::xml_document document;
    if (!document.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default))
        return false;
    const pugi::xml_node root = document.document_element();
    if (!root)
        return false;
    if (const pugi::xml_node position = root.child("Position")) {
        if (const pugi::xml_node left = position.child("Left"))
            ASettings.Left = IntegerText(left);
        if (const pugi::xml_node top = position.child("Top"))
            ASettings.Top = IntegerText(top);
    }
    if (const pugi::xml_node last = root.child("LastProject"))
        ASettings.LastProject = QString::fromUtf8(last.child_value());
    // Read oldest first through Added, so that duplicates and an overlong list written by hand
    // end up as the list would have been kept.
    QStringList recent;
    for (const pugi::xml_node project : root.child("RecentProjects").children("Project"))
        recent << QString::fromUtf8(project.child_value());
    // Walking from the oldest entry, the newest occurrence wins. For example, a file listing A, B,
    // A is added as A, then B, then A, which gives [A], then [B, A], then [A, B].
    for (auto it = recent.crbegin(); it != recent.crend(); ++it)
        ASettings.RecentProjects = RecentList::Added(ASettings.RecentProjects, *it);
    return true;
}

bool TAppSettingsFile::Write(const QString &AFile, const TAppSettings &ASettings, QString *AError)
{
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("ProjectSettings");
    pugi::xml_node position = root.append_child("Position");
    // Integers and paths are written as text of our own: pugixml's number writing follows
    // the C locale the toolkit may have changed.
    position.append_child("Left").text().set(std::to_string(ASettings.Left.value_or(0)).c_str());
    position.append_child("Top").text().set(std::to_string(ASettings.Top.value_or(0)).c_str());
    if (ASettings.LastProject && !ASettings.LastProject->isEmpty())
        root.append_child("LastProject").text().set(ASettings.LastProject->toUtf8().constData());
    if (!ASettings.RecentProjects.isEmpty()) {
        pugi::xml_node recent = root.append_child("RecentProjects");
        // Capped again here, in case the list was not built through Added.
        for (const QString &file : ASettings.RecentProjects.mid(0, RecentList::MaxCount))
            recent.append_child("Project").text().set(file.toUtf8().constData());
    }
    std::ostringstream text;
    document.save(text, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    const std::string bytes = text.str();

    const SafeFile::TResult result = SafeFile::Write(AFile, QByteArray::fromStdString(bytes));
    // AError is set only when a pointer was given and the write failed.
    if (!result.Ok() && AError)
        *AError = result.Message;
    return result.Ok();
}
