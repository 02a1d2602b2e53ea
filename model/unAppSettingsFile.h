#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the editor remembers from one run to the next: where its window stood, which project
// was open and the projects opened or saved lately. Kept in "settings.xml":
//   <ProjectSettings>
//     <Position>
//       <Left>120</Left>
//       <Top>-40</Top>
//     </Position>
//     <LastProject>/home/me/Projects/Lights.vcp</LastProject>
//     <RecentProjects>
//       <Project>/home/me/Projects/Lights.vcp</Project>
//       <Project>/home/me/Projects/Fan.vcp</Project>
//     </RecentProjects>
//   </ProjectSettings>
// The recent list comes after the elements every version knows, so that a file of an older
// version reads as one without a list, and an older version reads this one and ignores it.
struct TAppSettings {
    std::optional<int> Left;
    std::optional<int> Top;
    std::optional<QString> LastProject;
    // Newest first, at most RecentList::MaxCount, each file once.
    QStringList RecentProjects;
};

// The recent-projects list's rules, shared by the settings file and the start screen.
namespace RecentList {
inline constexpr int MaxCount = 8;
// Whether two entries name the same file (the same absolute, cleaned path).
bool SameFile(const QString &A, const QString &B);
// AFile first, another entry of the same file dropped, the oldest beyond MaxCount dropped.
QStringList Added(const QStringList &AList, const QString &AFile);
// Every entry of AFile gone.
QStringList Removed(const QStringList &AList, const QString &AFile);
} // namespace RecentList

class TAppSettingsFile
{
public:
    TAppSettingsFile() = delete;

    // The program's own folder: the executable's, unless another was set (tests, portable
    // set-ups that keep their settings elsewhere).
    static QString ProgramFolder();
    // Sets the folder ProgramFolder gives; an empty text goes back to the executable's.
    static void SetProgramFolder(const QString &AFolder);

    // An installed program's folder belongs to the installation, shared by all its users: it is
    // never written, even where it happens to be writable (by root, or a prefix in a home
    // folder). Settings and untitled projects then go to the user's folders.
    static void SetProgramFolderInstalled(bool AInstalled);

    // The file's place: beside the program when its folder is writable and not installed (a
    // portable editor, the build tree), otherwise the user's configuration folder.
    static QString DefaultPath();
    // The folder for untitled projects: "Projects" beside the program by the same rule,
    // otherwise in the user's documents folder.
    static QString ProjectsFolder();

    // Reads AFile. False when it does not exist, is not well-formed or has no root element: then
    // there are no settings. Elements are found by name in any order; a Left or Top that is not
    // an integer is skipped, as is anything unknown.
    static bool Read(const QString &AFile, TAppSettings &ASettings);
    // Writes AFile, indented by two spaces and without a declaration, replacing it whole (a
    // failed write leaves the old file). False, with AError, when it cannot be written.
    static bool Write(const QString &AFile, const TAppSettings &ASettings, QString *AError = nullptr);
};
