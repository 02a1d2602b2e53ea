#pragma once

#include <QFrame>
#include <QLabel>
#include <QPoint>

class QProgressBar;
class QPushButton;
class QToolButton;

// The main window's panels. Each builds its own controls and handles its own mouse gestures;
// the window keeps pointers to the controls under the names its commands use.

// The title bar: icon, title, project name and the help, minimise and close buttons. Dragging
// it moves the window.
// A one-line label that shows as much of its text as fits, shortened in the middle (a long
// project name keeps its start and its ".vcp*"); text() stays the whole text.
class TElidingLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    // The text as drawn at the label's current width.
    QString ShownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *AEvent) override;
};

class TTitleBar : public QFrame
{
    Q_OBJECT
public:
    explicit TTitleBar(QWidget *AParent);

    QLabel *TitleIcon;
    QLabel *TitleLabel;
    QLabel *ProjectNameLabel;
    QToolButton *HelpButton;
    QToolButton *MinimizeButton1;
    QToolButton *CloseButton;

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;

private:
    QPoint FDragOffset;
    bool FManualDrag = false;
};

// The menu panel: the project buttons, the upload progress and the settings button.
class TMenuPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TMenuPanel(QWidget *AParent);

    QToolButton *NewProjectButton;
    QToolButton *SaveProjectButton;
    // Save As, a small button on the save button's lower right corner: the bar has no room
    // for another button, and Save itself is off while nothing has changed.
    QToolButton *SaveAsButton;
    QToolButton *OpenProjectButton;
    QToolButton *UploadProjectButton;
    // Undo, redo and import: they give their place to the progress panel while it shows.
    QToolButton *UndoButton;
    QToolButton *RedoButton;
    QToolButton *ImportButton;
    QToolButton *TestButton;
    // "Check commands": which commands sound alike.
    QToolButton *CheckButton;
    QFrame *ProgressPanel;
    QProgressBar *ProgressBar;
    QLabel *UploadingLabel;
    QToolButton *OpenSettingsButton;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void paintEvent(QPaintEvent *AEvent) override;

private:
    void PlaceSaveAsButton();
};

// One entry of the start screen's recent list: a button with the file's name and folder that
// opens it on a click or Enter; a file that has gone is dimmed and has a remove button.
class TRecentProjectRow : public QWidget
{
    Q_OBJECT
public:
    TRecentProjectRow(QWidget *AParent, const QString &AFileName);

    const QString FileName;
    const bool Missing;
    QPushButton *OpenButton;
    QToolButton *RemoveButton;

signals:
    void OpenClicked(const QString &AFileName);
    void RemoveClicked(const QString &AFileName);

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
};

// The start screen shown while the project has no command (or no project is open), with the
// projects opened or saved lately below its button.
class TStartPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TStartPanel(QWidget *AParent);

    QPushButton *AddVoiceCmdButton;
    // The heading and the rows; hidden while the list is empty or the panel is covered.
    QWidget *RecentPanel;

    // Rebuilds the rows for AFiles (newest first), checking which files are still there.
    void SetRecentProjects(const QStringList &AFiles);
    // The rows, newest first.
    QList<TRecentProjectRow *> RecentRows() const;
    // Shows the list when it has rows and AShown; the board picture gives it room.
    void ShowRecentList(bool AShown);

signals:
    void RecentProjectChosen(const QString &AFileName);
    void RecentProjectRemoved(const QString &AFileName);

protected:
    // The window coming back to the front: files may have gone or come back meanwhile.
    void changeEvent(QEvent *AEvent) override;
    void paintEvent(QPaintEvent *AEvent) override;

private:
    void BuildRecentRows();

    QStringList FRecentFiles;
    QList<TRecentProjectRow *> FRows;
    // FRows are not yet those of FRecentFiles.
    bool FRowsDue = false;
    QLabel *FBoardImage;
    QWidget *FRecentRows;
};

// A key label of the status line ("F1 Help"): a click runs its command.
class TKeyLabel : public QFrame
{
    Q_OBJECT
public:
    TKeyLabel(QWidget *AParent, const QString &AName, const QString &AKey, const QString &AText);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // What a click does, if the label is enabled (also the press of assistive technology).
    void Activate();

signals:
    void Clicked();

protected:
    void changeEvent(QEvent *AEvent) override;
    bool event(QEvent *AEvent) override;
    void paintEvent(QPaintEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;

private:
    // How much wider the key is in bold than in the label's own type.
    int BoldExtra() const;
    void SetLit(bool ALit);

    QString FKey;
    QString FText;  // the whole text, key first ("F1 Help")
    // The size of the text in the label's own type, worked out once per font.
    mutable QSize FTextSize;
};

// The invisible panel over the USB indicator that takes its mouse gestures.
class TUsbIndicatorPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TUsbIndicatorPanel(QWidget *AParent);

signals:
    void Entered();
    void Left();
    void DoubleClicked();

protected:
    void enterEvent(QEnterEvent *AEvent) override;
    void leaveEvent(QEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
};

// The status panel: the two-part status line, the F1/F2/F3 key labels and the USB indicator.
class TStatusPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TStatusPanel(QWidget *AParent);

    QWidget *StatusLabel;
    TKeyLabel *F1HelpLabel;
    TKeyLabel *F2AboutLabel;
    TKeyLabel *F3ExpartLabel;
    QToolButton *UsbStatusButton;
    TUsbIndicatorPanel *USBStatusButtonPanel;

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
};
