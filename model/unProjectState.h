#pragma once

#include <QObject>
#include <QString>

class IProjectHistory;

// The current project's identity and flags, in one place. The main window, the new project
// dialog, the lifecycle and the serializer read and write them here; every change is
// announced, so the commands' enabled states and the title follow without manual refreshes.
class TProjectState : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *Extension = ".vcp";

    explicit TProjectState(QObject *AParent = nullptr) : QObject(AParent) {}

    // The project's name (file name without folder and extension) and its folder.
    const QString &Name() const { return FName; }
    const QString &Folder() const { return FFolder; }
    void SetName(const QString &AName);
    void SetFolder(const QString &AFolder);
    void SetIdentity(const QString &AName, const QString &AFolder);

    // The file the project was last read from or written to; empty before the first.
    const QString &FileName() const { return FFileName; }
    void SetFileName(const QString &AFileName);

    // The file the identity names: the folder, a path separator unless it already ends in one,
    // the name and ".vcp".
    QString FileNameFromIdentity() const;
    // Name and folder taken from a project file's path; the folder keeps its trailing separator.
    void SetIdentityFromFileName(const QString &AFileName);

    bool IsOpen() const { return FOpen; }
    void SetOpen(bool AOpen);
    // The project has unsaved changes.
    bool IsChanged() const { return FChanged; }
    void SetChanged(bool AChanged);
    // The next save first asks for a file name.
    bool NeedsSaveDialog() const { return FNeedsSaveDialog; }
    void SetNeedsSaveDialog(bool ANeed);

    // The project's edit history, when one keeps it; it is the state's to own (make it a
    // child of the state) and follows the changed flag both ways.
    IProjectHistory *History() const { return FHistory; }
    void SetHistory(IProjectHistory *AHistory) { FHistory = AHistory; }

signals:
    void IdentityChanged();
    void FileNameChanged();
    void OpenChanged(bool AOpen);
    void ChangedChanged(bool AChanged);
    void NeedsSaveDialogChanged(bool ANeed);
    // Any of the above.
    void StateChanged();

private:
    QString FName;
    QString FFolder;
    QString FFileName;
    bool FOpen = false;
    bool FChanged = false;
    bool FNeedsSaveDialog = false;
    IProjectHistory *FHistory = nullptr;
};

// A Boolean field of another object that lives in the project state: reads and assignments go
// straight through, so code written against the plain field keeps working.
class TProjectStateFlag
{
public:
    using TGetter = bool (TProjectState::*)() const;
    using TSetter = void (TProjectState::*)(bool);

    TProjectStateFlag(TProjectState *AState, TGetter AGet, TSetter ASet) : FState(AState), FGet(AGet), FSet(ASet) {}
    TProjectStateFlag(const TProjectStateFlag &) = delete;

    operator bool() const { return (FState->*FGet)(); }
    TProjectStateFlag &operator=(bool AValue)
    {
        (FState->*FSet)(AValue);
        return *this;
    }
    TProjectStateFlag &operator=(const TProjectStateFlag &AOther) { return *this = bool(AOther); }

private:
    TProjectState *FState;
    TGetter FGet;
    TSetter FSet;
};
