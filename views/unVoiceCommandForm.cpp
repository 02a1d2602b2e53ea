/*
 * Builds one voice command's page at fixed positions and reports what the user edits as signals,
 * without writing it into the command. ShowCommand points each action row at the command's actions
 * and fills the length, index, description and waveform. ReleaseCommand drops those pointers but
 * leaves the widgets as they are. Description and action edits are announced with the value before
 * and after, the before value taken from the shown command or row, while pulse timings come
 * already paired from the row. Pin aliases are kept in the form and written back to the rows each
 * time a command is shown or defaults are set.
 */
#include "views/unVoiceCommandForm.h"

#include "ui/unArt.h"
#include "ui/unHintForm.h"
#include "ui/unWaveform.h"
#include "views/unActionListItem.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {
QLabel *MakeLabel(QWidget *AParent, const QString &AName, const QString &AText, QRect AGeometry)
{
    auto *label = new QLabel(AText, AParent);
    label->setObjectName(AName);
    label->setGeometry(AGeometry);
    return label;
}

QToolButton *MakeButton(QWidget *AParent, const QString &AName, const QString &AIcon, QSize AIconSize, QRect AGeometry)
{
    auto *button = new QToolButton(AParent);
    button->setObjectName(AName);
    button->setIcon(TArt::Icon(AIcon, AIconSize));
    button->setIconSize(AIconSize);
    button->setGeometry(AGeometry);
    // Reached with the Tab key; a click leaves the keyboard where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoRaise(true);
    button->setProperty("pageButton", true);
    return button;
}

// Disabled rather than read-only, so the field takes no focus and its value cannot be selected.
QLineEdit *ReadOnlyField(QWidget *AParent, const QString &AName, QRect AGeometry)
{
    auto *edit = new QLineEdit(AParent);
    edit->setObjectName(AName);
    edit->setGeometry(AGeometry);
    edit->setEnabled(false);
    edit->setProperty("transparentEdit", true);
    return edit;
}
} // namespace

TVoiceCommandForm::TVoiceCommandForm(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("VoiceCommandForm"));
    VoiceCommandLayout = new QWidget(this);
    VoiceCommandLayout->setObjectName(QStringLiteral("VoiceCommandLayout"));
    // The page is fixed at 390 by 520, and the form resizes itself to it at the end of the
    // constructor.
    VoiceCommandLayout->setGeometry(0, 0, 390, 520);
    QWidget *page = VoiceCommandLayout;

    PlayButton = MakeButton(page, QStringLiteral("PlayButton"), QStringLiteral(":/icons/play.svg"), QSize(24, 24),
                            QRect(8, 10, 36, 36));
    Waveform = new TWaveformView(page);
    Waveform->setGeometry(50, 14, 64, 28);
    Waveform->setToolTip(QStringLiteral("Click to play, click again to stop"));
    Waveform->setAccessibleName(QStringLiteral("Waveform of the command"));
    LengthLabel = MakeLabel(page, QStringLiteral("LengthLabel"), QStringLiteral("Length:"), QRect(120, 16, 50, 24));
    LengthEdit = ReadOnlyField(page, QStringLiteral("LengthEdit"), QRect(170, 14, 54, 28));
    IndexLabel = MakeLabel(page, QStringLiteral("IndexLabel"), QStringLiteral("Index:"), QRect(230, 16, 42, 24));
    IndexEdit = ReadOnlyField(page, QStringLiteral("IndexEdit"), QRect(272, 14, 38, 28));
    EditButton = MakeButton(page, QStringLiteral("EditButton"), QStringLiteral(":/icons/edit.svg"), QSize(22, 22),
                            QRect(312, 10, 34, 36));
    DeleteButton = MakeButton(page, QStringLiteral("DeleteButton"), QStringLiteral(":/icons/delete.svg"), QSize(22, 22),
                              QRect(348, 10, 34, 36));

    DescriptionLabel = MakeLabel(page, QStringLiteral("DescriptionLabel"), QStringLiteral("Description"), QRect(10, 56, 200, 20));
    DescriptionEdit = new QLineEdit(page);
    DescriptionEdit->setObjectName(QStringLiteral("DescriptionEdit"));
    DescriptionEdit->setPlaceholderText(QStringLiteral("Type in what your command does. It will help you later on..."));
    DescriptionEdit->setGeometry(8, 78, 374, 30);
    // Only textEdited is handled, not textChanged, so setText in ShowCommand never sends the edit
    // signals back out.
    connect(DescriptionEdit, &QLineEdit::textEdited, this, [this](const QString &AText) {
        // The command changes through the project's history, not here.
        const QString before = FCommand ? FCommand->GetDescription() : QString();
        emit DescriptionEditedFrom(before, AText);
        emit DescriptionEdited(AText);
    });

    ActionsLabel = MakeLabel(page, QStringLiteral("ActionsLabel"), QStringLiteral("Assigned actions"), QRect(10, 118, 200, 22));
    ActionsLabel->setProperty("settingsTitle", true);
    HeaderPinAliasLabel = MakeLabel(page, QStringLiteral("HeaderPinAliasLabel"), QStringLiteral("PIN Alias"), QRect(18, 142, 170, 20));
    HeaderActionLabel = MakeLabel(page, QStringLiteral("HeaderActionLabel"), QStringLiteral("Action"), QRect(197, 142, 170, 20));
    for (QLabel *header : {HeaderPinAliasLabel, HeaderActionLabel})
        header->setProperty("tableHeader", true);

    ActionsListBox = new QWidget(page);
    ActionsListBox->setObjectName(QStringLiteral("ActionsListBox"));
    // Tall enough for every row stacked, RowCount times RowHeight.
    ActionsListBox->setGeometry(8, 164, TActionListItem::RowWidth, RowCount * TActionListItem::RowHeight);
    for (int i = 0; i < RowCount; ++i) {
        auto *row = new TActionListItem(ActionsListBox, i);
        row->setGeometry(0, row->height() * i, TActionListItem::RowWidth, TActionListItem::RowHeight);
        // Default aliases count from one: row 0 gets IO1, row 1 IO2.
        FAliases[size_t(i)] = QStringLiteral("IO%1").arg(i + 1);
        row->SetAliasText(FAliases[size_t(i)]);
        connect(row, &TActionListItem::ActionChosen, this, [this, row](int ARow, int ACode) {
            // The command changes through the project's history, not here.
            const TVoiceAction *action = row->VoiceAction();
            // before is read from the row's bound action, and with none bound, before and after
            // are the same code.
            const int before = action ? int(action->GetActCode()) : ACode;
            emit ActionEdited(ARow, before, ACode);
            emit ActionChosen(ARow, ACode);
        });
        // The row index is captured as i because TimingSaved carries only the two timings.
        connect(row, &TActionListItem::TimingSaved, this,
                [this, i](const TVoiceActionTime &ABefore, const TVoiceActionTime &AAfter) {
                    emit TimingEdited(i, ABefore, AAfter);
                });
        FRows[size_t(i)] = row;
    }
    // The button and a click on the waveform both raise PlayClicked, and the listener starts or
    // stops playback.
    connect(PlayButton, &QToolButton::clicked, this, &TVoiceCommandForm::PlayClicked);
    connect(Waveform, &TWaveformView::Clicked, this, &TVoiceCommandForm::PlayClicked);
    resize(VoiceCommandLayout->size());
}

void TVoiceCommandForm::SetHintForm(THintForm *AHint)
{
    // Without a hint form nothing is attached and the rows keep what they had.
    if (!AHint)
        return;
    AHint->AttachHint(PlayButton, QStringLiteral("Play recorded command"));
    AHint->AttachHint(EditButton, QStringLiteral("Edit voice command (Ctrl + E)"));
    AHint->AttachHint(DeleteButton, QStringLiteral("Delete voice command (Ctrl + Del)"));
    for (auto *row : FRows)
        row->SetHintForm(AHint);
}

void TVoiceCommandForm::SetPulseForm(TPulseParamtersForm *APulseForm)
{
    for (auto *row : FRows)
        row->SetPulseForm(APulseForm);
}

void TVoiceCommandForm::SetPulseFormSource(const std::function<TPulseParamtersForm *()> &ASource)
{
    for (auto *row : FRows)
        row->SetPulseFormSource(ASource);
}

void TVoiceCommandForm::BindCommands(QAction *AEdit, QAction *ARemove)
{
    // Each button triggers the window's action, so both run one shared handler; a null action
    // leaves its button unconnected.
    if (AEdit)
        connect(EditButton, &QToolButton::clicked, AEdit, &QAction::trigger);
    if (ARemove)
        connect(DeleteButton, &QToolButton::clicked, ARemove, &QAction::trigger);
}

QString TVoiceCommandForm::LengthText(int32_t AMs)
{
    // "ss.zzz" with the last digit dropped: seconds and hundredths, truncated. Lengths of a
    // minute or more keep their whole seconds rather than wrapping.
    const int32_t ms = qMax(0, AMs);
    // Traced: 1234 ms gives 01.23, 65432 ms gives 65.43, and a negative length gives 00.00.
    return QStringLiteral("%1.%2").arg(ms / 1000, 2, 10, QLatin1Char('0')).arg(ms % 1000 / 10, 2, 10, QLatin1Char('0'));
}

void TVoiceCommandForm::SetPlaybackPosition(int AMs)
{
    Waveform->SetCursorMs(AMs);
}

void TVoiceCommandForm::SetLength(int32_t val)
{
    LengthEdit->setText(LengthText(val));
}

void TVoiceCommandForm::SetAlias(const QString &alias, int index)
{
    // Out-of-range indexes are ignored.
    if (index < 0 || index >= RowCount)
        return;
    // Kept in the form as well, so ShowCommand can write it to the row again after the command
    // changes.
    FAliases[size_t(index)] = alias;
    FRows[size_t(index)]->SetAliasText(alias);
}

QString TVoiceCommandForm::Alias(int index) const
{
    return index >= 0 && index < RowCount ? FAliases[size_t(index)] : QString();
}

void TVoiceCommandForm::SetActionIndex(int itemIndex, int actionIndex)
{
    // Only rows within range are touched.
    if (itemIndex >= 0 && itemIndex < RowCount)
        FRows[size_t(itemIndex)]->Action()->setCurrentIndex(actionIndex);
}

void TVoiceCommandForm::SetDefaultValues(int ATabIndex)
{
    LengthEdit->setText(QStringLiteral("0"));
    IndexEdit->setText(QString::number(ATabIndex));
    DescriptionEdit->clear();
    for (int i = 0; i < RowCount; ++i) {
        SetActionIndex(i, 0);
        // Writes each stored alias back to its row; the stored values stay as they are.
        SetAlias(FAliases[size_t(i)], i);
    }
}

void TVoiceCommandForm::ReleaseCommand()
{
    // Only the pointers are cleared: the fields and the waveform keep their content until the next
    // ShowCommand.
    FCommand = nullptr;
    for (auto *row : FRows)
        row->SetVoiceAction(nullptr);
}

void TVoiceCommandForm::ShowCommand(TVoiceCommand *ACommand)
{
    FCommand = ACommand;
    for (int i = 0; i < RowCount; ++i) {
        // Rows get pointers into the command's own actions, so these hold only while the command
        // lives, and ReleaseCommand clears them.
        TVoiceAction *action = ACommand ? &ACommand->GetAction(i) : nullptr;
        FRows[size_t(i)]->SetVoiceAction(action);
        // With no command every row shows code 0.
        FRows[size_t(i)]->ShowAction(action ? int(action->GetActCode()) : 0);
        SetAlias(FAliases[size_t(i)], i);
    }
    // Its peaks are worked out when the page is painted next, and only for another recording.
    Waveform->SetPcm(ACommand ? ACommand->GetPCMData() : QByteArray());
    // With no command the fields are emptied rather than given default values.
    if (!ACommand) {
        LengthEdit->clear();
        IndexEdit->clear();
        DescriptionEdit->clear();
        return;
    }
    // Formatted through LengthText as seconds and hundredths.
    SetLength(ACommand->GetLength());
    IndexEdit->setText(QString::number(ACommand->GetVIndex()));
    // Set only when it differs: the user's typing comes back here, and setting the same text
    // would move the caret to the end.
    if (DescriptionEdit->text() != ACommand->GetDescription())
        DescriptionEdit->setText(ACommand->GetDescription());
}
