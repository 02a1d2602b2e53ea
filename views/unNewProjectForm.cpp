/*
 * Runs the new-project card: a name field and a destination field, each checked as the user edits
 * it. An invalid field gets a red border and a fading error label, and Create is enabled only
 * while both fields are valid. Create resolves the destination to an absolute folder, offers to
 * make it if it is missing, refuses a folder that cannot be written to, and asks before
 * overwriting an existing project file; only then does it hand the name and folder to the attached
 * project state and set mrYes. The fields follow that state through its IdentityChanged signal,
 * and every refusal returns the keyboard to the field to correct.
 */
#include "views/unNewProjectForm.h"

#include "model/unProjectState.h"
#include "ui/unArt.h"
#include "ui/unCardAnimation.h"
#include "ui/unDialogForm.h"
#include "ui/unUtils.h"
#include "ui/unWinFolderSelectUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns the label's opacity effect, creating one at opacity 0 the first time it is asked for.
// The constructor calls it once per error label, so both labels start invisible while still
// holding their place in the layout.
QGraphicsOpacityEffect *LabelOpacity(QLabel *ALabel)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(ALabel->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(ALabel);
        effect->setOpacity(0.0);
        ALabel->setGraphicsEffect(effect);
    }
    return effect;
}

// Fades from the effect's current opacity to ATo over the form animation's duration. The animation
// is parented to the effect and deletes itself when it stops, and the label keeps the target in
// vcTargetOpacity while the fade runs.
void FadeLabel(QLabel *ALabel, qreal ATo)
{
    auto *effect = LabelOpacity(ALabel);
    ALabel->setProperty("vcTargetOpacity", ATo);
    auto *anim = new QPropertyAnimation(effect, "opacity", effect);
    anim->setDuration(TFormAnimation::DurationMs());
    anim->setEndValue(ATo);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

QLabel *MakeLabel(const QString &AName, const QString &AText, QWidget *AParent)
{
    auto *label = new QLabel(AText, AParent);
    label->setObjectName(AName);
    return label;
}

} // namespace

TNewProjectForm::TNewProjectForm(QWidget *AOwner) : TCardForm(AOwner, QSize(331, 372))
{
    setObjectName(QStringLiteral("NewProjectForm"));
    DialogPanel()->setObjectName(QStringLiteral("NewProjectPanel"));
    // The default picker is set before any click can arrive, so BrowseButtonClick always finds one
    // unless a caller clears SelectFolderFunc.
    SelectFolderFunc = [](const QString &AStart) { return SelectFolder(AStart); };

    QFrame *card = DialogPanel();
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(4);

    TitleLabel = MakeLabel(QStringLiteral("TitleLabel"), QStringLiteral("New Project"), card);
    TitleLabel->setProperty("cardTitle", true);
    column->addWidget(TitleLabel);
    column->addSpacing(16);

    NameLabel = MakeLabel(QStringLiteral("NameLabel"), QStringLiteral("Name"), card);
    NameEdit = new QLineEdit(card);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    NameEdit->setPlaceholderText(QStringLiteral("Project Name"));
    NameEdit->setFixedHeight(30);
    // The error text is set once and never changes; only the label's opacity shows or hides it.
    NameErrorLabel = MakeLabel(QStringLiteral("NameErrorLabel"), NameErrorText(), card);
    NameErrorLabel->setProperty("errorLabel", true);
    LabelOpacity(NameErrorLabel);
    column->addWidget(NameLabel);
    column->addWidget(NameEdit);
    column->addWidget(NameErrorLabel);
    column->addSpacing(8);

    DestinationLabel = MakeLabel(QStringLiteral("DestinationLabel"), QStringLiteral("Destination"), card);
    DestinationRectangle = new QFrame(card);
    DestinationRectangle->setObjectName(QStringLiteral("DestinationRectangle"));
    DestinationRectangle->setFixedHeight(30);
    auto *destRow = new QHBoxLayout(DestinationRectangle);
    destRow->setContentsMargins(1, 1, 1, 1);
    destRow->setSpacing(0);
    DestinationEdit = new QLineEdit(DestinationRectangle);
    DestinationEdit->setObjectName(QStringLiteral("DestinationEdit"));
    browse_button = new QToolButton(DestinationRectangle);
    browse_button->setObjectName(QStringLiteral("browse_button"));
    browse_button->setIcon(TArt::Icon(QStringLiteral(":/icons/open.svg"), QSize(18, 18)));
    browse_button->setIconSize(QSize(18, 18));
    browse_button->setFixedSize(32, 28);
    // With no focus policy, Tab passes from the destination edit straight to the checkbox, and a
    // click on the button leaves the keyboard where it was.
    browse_button->setFocusPolicy(Qt::NoFocus);
    browse_button->setToolTip(QStringLiteral("Select a directory"));
    destRow->addWidget(DestinationEdit, 1);
    destRow->addWidget(browse_button);
    DestinationErrorLabel = MakeLabel(QStringLiteral("DestinationErrorLabel"), DestinationErrorText(), card);
    DestinationErrorLabel->setProperty("errorLabel", true);
    LabelOpacity(DestinationErrorLabel);
    column->addWidget(DestinationLabel);
    column->addWidget(DestinationRectangle);
    column->addWidget(DestinationErrorLabel);
    column->addSpacing(10);

    OpenSettingsCheckBox = new QCheckBox(QStringLiteral("Open settings after project creation"), card);
    OpenSettingsCheckBox->setObjectName(QStringLiteral("OpenSettingsCheckBox"));
    column->addWidget(OpenSettingsCheckBox);
    column->addStretch(1);

    CreateButton = new QPushButton(QStringLiteral("&Create"), card);
    CreateButton->setObjectName(QStringLiteral("CreateButton"));
    CreateButton->setFixedSize(96, 32);
    CreateButton->setAutoDefault(false);
    column->addWidget(CreateButton, 0, Qt::AlignRight);
    // The close button is brought to the top of its siblings' stacking order after the card's
    // widgets have been created.
    CloseButton()->raise();

    // textEdited fires only for user edits and not for setText. That is why TakeProjectIdentity
    // calls both typing handlers itself, and why a folder set by BrowseButtonClick is not
    // re-checked.
    connect(NameEdit, &QLineEdit::textEdited, this, &TNewProjectForm::NameEditTyping);
    connect(DestinationEdit, &QLineEdit::textEdited, this, &TNewProjectForm::DestinationEditTyping);
    connect(browse_button, &QToolButton::clicked, this, &TNewProjectForm::BrowseButtonClick);
    connect(CreateButton, &QPushButton::clicked, this, [this] {
        SetModalResult(mrNone); // the button's own result 1 is replaced by the handler's decision
        CreateButtonClick();
    });
    // Both the edit and the button light up the shared frame. Moving from one to the other gives
    // Leave and then Enter, so the border stays lit.
    for (QWidget *w : {static_cast<QWidget *>(DestinationEdit), static_cast<QWidget *>(browse_button)})
        w->installEventFilter(this);

    // Both fields start valid; their borders start at the normal colour.
    TEditUtils::SetEditBorderColor(NameEdit, QColor::fromRgba(NormalBorderColor));
    TEditUtils::SetEditBorderColor(DestinationEdit, QColor::fromRgba(NormalBorderColor));
    SetDestinationHover(false);
    // Both flags start true, so Create starts enabled.
    UpdateCreateButton();
}

QString TNewProjectForm::NameErrorText()
{
    return QStringLiteral("Project name can not contain <>:\"/\\|?*");
}

QString TNewProjectForm::DestinationErrorText()
{
    return QStringLiteral("Destination can not contain <>:\"/|?*");
}

// Examples: "~/proj" becomes the home folder's proj; "proj" becomes proj in the documents folder;
// "~user" is neither "~" nor "~/…", so it becomes a folder named ~user in documents. Empty text
// gives the documents folder itself. cleanPath then removes "." and ".." parts and doubled
// separators.
QString TNewProjectForm::ResolvedDestination() const
{
    // "~" is the home folder as in a shell, and a relative folder lies in the documents
    // folder: never wherever the editor happened to be started from.
    QString folder = DestinationEdit->text();
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    if (QDir::isRelativePath(folder))
        folder = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(folder);
    return QDir::cleanPath(folder);
}

// Computed from the current texts on each call, so it follows the user's typing and resolves the
// destination the same way Create does.
QString TNewProjectForm::ProjectFileName() const
{
    return QDir(ResolvedDestination()).filePath(NameEdit->text() + QStringLiteral(".vcp"));
}

// The border and the label change together; fading the label to 0 hides it without shifting the
// fields below it.
void TNewProjectForm::ShowFieldState(QLineEdit *AEdit, QLabel *AErrorLabel, bool AValid)
{
    TEditUtils::SetEditBorderColor(AEdit, QColor::fromRgba(AValid ? NormalBorderColor : ErrorBorderColor));
    FadeLabel(AErrorLabel, AValid ? 0.0 : 1.0);
}

void TNewProjectForm::UpdateCreateButton()
{
    FValid = FNameValid && FDestinationValid;
    CreateButton->setEnabled(FValid);
}

void TNewProjectForm::NameEditTyping()
{
    // The whole text is judged on every edit, so pasted text is checked the same way as typed
    // text.
    FNameValid = TTextUtils::IsFileNameValid(NameEdit->text());
    ShowFieldState(NameEdit, NameErrorLabel, FNameValid);
    UpdateCreateButton();
}

void TNewProjectForm::DestinationEditTyping()
{
    FDestinationValid = TTextUtils::IsFilePathValid(DestinationEdit->text());
    ShowFieldState(DestinationEdit, DestinationErrorLabel, FDestinationValid);
    UpdateCreateButton();
}

void TNewProjectForm::BrowseButtonClick()
{
    // A chosen folder is taken as it is; an error shown before stays until the next edit.
    const QString folder = SelectFolderFunc ? SelectFolderFunc(DestinationEdit->text()) : QString();
    if (!folder.isEmpty())
        DestinationEdit->setText(QDir::toNativeSeparators(folder));
}

// A path that does not exist is not a directory, so it is reported as not writable.
bool TNewProjectForm::IsFolderWritable(const QString &AFolder)
{
    const QFileInfo info(AFolder);
    return info.isDir() && info.isWritable();
}

// Reached both from the button and from Return, Enter or C in keyPressEvent. The checks run in
// order: flags, existence or creation, writability, overwrite. Every refusal sets mrNone so the
// card stays open; only the end sets mrYes.
void TNewProjectForm::CreateButtonClick()
{
    // Keys reach this method even while CreateButton is disabled, so the flags are checked again
    // here.
    if (!FNameValid || !FDestinationValid)
        return;
    // The field whose value stopped the creation gets the keyboard back, so that the user can
    // correct it at once (and a typed letter goes there, not to a command).
    QLineEdit *retry = nullptr;
    const QString destination = ResolvedDestination();
    if (!QFileInfo(destination).isDir()) {
        DialogForm->SetDialog(QStringLiteral("Folder does not exists"),
                              QStringLiteral("Destination folder does not exist. Create one?"), {dbYes, dbNo});
        // Yes tries to make the whole path; a failure falls through to the error below with retry
        // set.
        if (DialogForm->exec() == mrYes) {
            // Creating can fail (no such drive, no permission): going on would leave the
            // program with a project folder that does not exist.
            if (!QDir().mkpath(destination) || !QFileInfo(destination).isDir())
                retry = DestinationEdit;
        } else {
            // No returns quietly, without an error message, with the destination selected for
            // editing.
            retry = DestinationEdit;
            FocusField(retry);
            SetModalResult(mrNone);
            return;
        }
    }
    // A folder the user may not write into would only fail at the first save.
    if (!retry && !IsFolderWritable(destination))
        retry = DestinationEdit;
    if (retry) {
        // The wording depends on whether the folder exists now: one that mkpath failed to make
        // "could not be created", an existing but unwritable one "can not be written to".
        const QString problem = QFileInfo(destination).isDir() ? QStringLiteral("can not be written to")
                                                               : QStringLiteral("could not be created");
        DialogForm->SetDialog(QStringLiteral("Error"),
                              QStringLiteral("The folder \"%1\" %2.\r\nPlease choose another destination.")
                                  .arg(QDir::toNativeSeparators(destination), problem),
                              {dbOK});
        DialogForm->exec();
        FocusField(retry);
        SetModalResult(mrNone);
        return;
    }
    // Checked only once the folder is known to exist and be writable. ProjectFileName resolves the
    // same destination text again.
    if (QFileInfo::exists(ProjectFileName())) {
        DialogForm->SetDialog(QStringLiteral("Overwrite?"),
                              QStringLiteral("Project with the same name already exists.\r\nDo you want to overwrite it?"),
                              {dbYes, dbNo});
        // Any answer but Yes, including closing the question, keeps the card open with the name
        // selected so that another name can be typed.
        if (DialogForm->exec() != mrYes) {
            FocusField(NameEdit);
            SetModalResult(mrNone);
            return;
        }
    }
    // Shows the folder as resolved; for example, "proj" is replaced by the documents folder's proj
    // in native separators.
    DestinationEdit->setText(QDir::toNativeSeparators(destination)); // the folder the project really lies in
    // Without an attached state the result is still mrYes, and the name and folder are left in the
    // fields.
    if (FProjectState)
        FProjectState->SetIdentity(NameEdit->text(), QDir::toNativeSeparators(destination));
    SetModalResult(mrYes);
}

void TNewProjectForm::FocusField(QLineEdit *AEdit)
{
    // Selecting everything makes the next typed text replace the field rather than add to it.
    AEdit->setFocus(Qt::OtherFocusReason);
    AEdit->selectAll();
}

void TNewProjectForm::FormShow()
{
    TCardForm::FormShow();
    // The name selected: what the user types replaces it.
    FocusField(NameEdit);
}

// Disconnecting drops every connection from the old state to this form, including the destroyed
// handler. A null state detaches the form and leaves the fields as they are. The destroyed
// connection clears the pointer, so later calls find null instead of a deleted object.
void TNewProjectForm::SetProjectState(TProjectState *AState)
{
    if (FProjectState)
        disconnect(FProjectState, nullptr, this, nullptr);
    FProjectState = AState;
    if (!AState)
        return;
    connect(AState, &TProjectState::IdentityChanged, this, &TNewProjectForm::TakeProjectIdentity);
    connect(AState, &QObject::destroyed, this, [this] { FProjectState = nullptr; });
    TakeProjectIdentity();
}

// Reached only while a state is attached, either directly from SetProjectState or through that
// state's IdentityChanged signal.
void TNewProjectForm::TakeProjectIdentity()
{
    // A project opened, saved or created names itself here.
    NameEdit->setText(FProjectState->Name());
    DestinationEdit->setText(QDir::toNativeSeparators(FProjectState->Folder()));
    // setText does not emit textEdited, so both handlers are called here to bring the borders,
    // labels and Create button in line with the loaded values.
    NameEditTyping();
    DestinationEditTyping();
}

void TNewProjectForm::keyPressEvent(QKeyEvent *AEvent)
{
    // Escape closes with mrClose without asking anything.
    if (AEvent->key() == Qt::Key_Escape) {
        SetModalResult(mrClose);
        return;
    }
    // The letter test is case-blind, so c and C both create. Letters typed into an edit are
    // consumed by the edit and never reach this check.
    if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter
        || AEvent->text().toUpper() == QLatin1String("C")) {
        CreateButtonClick();
        return;
    }
    TCardForm::keyPressEvent(AEvent);
}

void TNewProjectForm::SetDestinationHover(bool AHover)
{
    // Hover colours the frame around the destination edit and the button; the edit's own border is
    // left to show validity.
    TEditUtils::SetEditBorderColor(DestinationRectangle, QColor::fromRgba(AHover ? HoverBorderColor : NormalBorderColor));
}

bool TNewProjectForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::Enter)
        SetDestinationHover(true);
    else if (AEvent->type() == QEvent::Leave)
        SetDestinationHover(false);
    // Enter and Leave are only observed here and are always passed on to the base filter.
    return TCardForm::eventFilter(AWatched, AEvent);
}
