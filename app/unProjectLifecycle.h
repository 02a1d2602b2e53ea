#pragma once

#include <QObject>
#include <QString>

class TProjectDocument;

// What the project lifecycle asks the user and tells them. The main window answers with its
// cards and file dialogs; a test answers directly.
class ILifecycleDialogs
{
public:
    enum class TAnswer { Yes, No, Closed };

    virtual ~ILifecycleDialogs() = default;
    // The "Save project" question with Yes and No; Closed when the card was left otherwise.
    virtual TAnswer AskSave(const QString &AQuestion) = 0;
    // The folder does not let AShownName be replaced safely: write over it directly?
    virtual bool AskWriteDirectly(const QString &AShownName) = 0;
    // A message card with OK.
    virtual void Tell(const QString &ACaption, const QString &AMessage) = 0;
    // The save dialog proposing AProposed: the chosen file, or an empty text when cancelled.
    virtual QString ChooseSaveFile(const QString &AProposed) = 0;
};

// New, open, save and close of the project document, with their questions: the window's
// commands and a second start's hand-over come here. Nothing of the open project changes
// until a file has been read whole, and a failed save leaves the file and the project as they
// were, marked changed.
class TProjectLifecycle : public QObject
{
    Q_OBJECT
public:
    TProjectLifecycle(TProjectDocument *ADocument, ILifecycleDialogs *ADialogs, QObject *AParent = nullptr);

    // Opens AFileName in place of the open project; false when the file is missing, or refused
    // with the reason in AReason (the open project then stays as it was).
    bool Open(const QString &AFileName, QString *AReason = nullptr);
    // The untitled project of a start without a project to open, in AFolder.
    void CreateUntitled(const QString &AFolder);
    // A new project under the name and folder the state holds; not written yet.
    void CreateNew();
    void Close();
    // Writes the changed project (asking for a file first when it never had one); false when
    // nothing was written. LastSaveFailed: it tried and could not (the user was told why).
    bool Save();
    // Writes the project under a file the user chooses, changed or not; the project then
    // lives under that file, and the old one stays as it was. False when nothing was written:
    // then the project, its file and its changed flag are as they were.
    bool SaveAs();
    // The last Save or SaveAs tried to write and could not (the user was told why).
    bool LastSaveFailed() const { return FLastSaveFailed; }
    // Asks whether to save before another project replaces this one; false when the
    // replacement must not go on (the question was closed and ACancelStops, or the save
    // failed).
    bool AskSaveBeforeReplacing(const QString &AQuestion, bool ACancelStops);
    // Asked before the program closes; false keeps it open.
    bool CloseQuery();

    static QString SaveQuestion(const QString &AName);

signals:
    void Opened(const QString &AFileName);
    void Saved(const QString &AFileName);

private:
    enum class TWriteResult { Written, NotSerialized, NotWritten };
    // The save dialog's starting point: the project's name in its folder.
    QString ProposedFile() const;
    // The name and folder of a file chosen in the save dialog, with ".vcp" whatever was typed.
    void TakeFileName(const QString &AChosen);
    // Puts the project into its document and writes it to the file its identity names.
    TWriteResult WriteProject();
    bool Write(const QString &AFileName);
    void StartHistory(bool AChanged);

    TProjectDocument *FDocument;
    ILifecycleDialogs *FDialogs;
    bool FLastSaveFailed = false;
};
