#pragma once

#include "ui/unCardForm.h"

#include <QColor>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TProjectState;

// Asks for a new project's name and folder. Its two fields follow the current project's name
// and folder; the dialog hands what the user typed to the project state only on Create, so a
// cancelled dialog changes nothing in the project. Result 6: create the project; 8: cancelled.
class TNewProjectForm : public TCardForm
{
    Q_OBJECT
public:
    static constexpr QRgb NormalBorderColor = 0xFF1A1A1A;
    static constexpr QRgb ErrorBorderColor = 0xFFFF0000;
    static constexpr QRgb HoverBorderColor = 0xFFFFFFFF;

    explicit TNewProjectForm(QWidget *AOwner);

    // The project whose name and folder the fields follow and Create sets.
    void SetProjectState(TProjectState *AState);
    TProjectState *ProjectState() const { return FProjectState; }

    static QString NameErrorText();
    static QString DestinationErrorText();
    // The destination as an absolute folder ("~" expanded, relative folders in documents).
    QString ResolvedDestination() const;
    // A folder a project may be created in: it exists and the user may write into it.
    static bool IsFolderWritable(const QString &AFolder);
    // The project file the dialog checks for: destination, separator, name, ".vcp".
    QString ProjectFileName() const;

    bool IsNameValid() const { return FNameValid; }
    bool IsDestinationValid() const { return FDestinationValid; }
    bool FValid = true;

    // The folder picker; replaceable so that the dialog can be driven without a file dialog.
    std::function<QString(const QString &)> SelectFolderFunc;

    QLabel *TitleLabel;
    QLabel *NameLabel;
    QLineEdit *NameEdit;
    QLabel *NameErrorLabel;
    QLabel *DestinationLabel;
    QFrame *DestinationRectangle;
    QLineEdit *DestinationEdit;
    QToolButton *browse_button;
    QLabel *DestinationErrorLabel;
    QCheckBox *OpenSettingsCheckBox;
    QPushButton *CreateButton;

    void NameEditTyping();
    void DestinationEditTyping();
    void BrowseButtonClick();
    void CreateButtonClick();

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void ShowFieldState(QLineEdit *AEdit, QLabel *AErrorLabel, bool AValid);
    void UpdateCreateButton();
    void SetDestinationHover(bool AHover);

    void TakeProjectIdentity();
    void FocusField(QLineEdit *AEdit);

    TProjectState *FProjectState = nullptr;
    bool FNameValid = true;
    bool FDestinationValid = true;
};
