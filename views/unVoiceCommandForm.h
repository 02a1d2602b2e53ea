#pragma once

#include "model/unVoiceCommand.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QToolButton;
class THintForm;
class TActionListItem;
class TPulseParamtersForm;
class TWaveformView;

// The page of one voice command: play, edit and delete buttons, its length and index, its
// description and the twelve action rows. It does not know the project: whoever shows it hands
// it a command (ShowCommand), the pins' aliases (SetAlias) and the pulse card (SetPulseForm),
// and listens to its signals; the project view puts it into a tab.
class TVoiceCommandForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RowCount = cPinCount;

    explicit TVoiceCommandForm(QWidget *AParent = nullptr);

    // The page for a command just created: length 0, index ATabIndex, no description, every
    // row NONE with its pin's alias.
    void SetDefaultValues(int ATabIndex);
    // A length in milliseconds as "ss.zz" (seconds and hundredths, truncated).
    void SetLength(int32_t val);
    static QString LengthText(int32_t AMs);
    // The alias of pin index, kept for every command the page shows; "IO1" to "IO12" until
    // the holder of the settings hands others.
    void SetAlias(const QString &alias, int index);
    QString Alias(int index) const;
    void SetActionIndex(int itemIndex, int actionIndex);

    // Fills the page from ACommand and makes its rows edit that command's actions: a chosen
    // action is written into the command and announced with ActionEdited and ActionChosen, a
    // saved pulse timing with TimingEdited (and to the row's observers). Empty: no command.
    void ShowCommand(TVoiceCommand *ACommand);
    TVoiceCommand *Command() const { return FCommand; }
    // Lets go of the shown command (about to be gone) without clearing what the page shows:
    // the command shown next fills it, once.
    void ReleaseCommand();

    void SetHintForm(THintForm *AHint);
    // The card in which the rows edit a pulse timing. Until one is handed, each row uses the
    // card of the window it is shown in.
    void SetPulseForm(TPulseParamtersForm *APulseForm);
    // Where the rows get the card when they first open it, if none was handed.
    void SetPulseFormSource(const std::function<TPulseParamtersForm *()> &ASource);
    // The main window's edit and remove commands, run by the page's buttons.
    void BindCommands(QAction *AEdit, QAction *ARemove);

    TActionListItem *Row(int AIndex) const { return FRows[size_t(AIndex)]; }
    // Where the playback of the shown command is, in milliseconds; negative: none runs.
    void SetPlaybackPosition(int AMs);

    QWidget *VoiceCommandLayout;
    QToolButton *PlayButton;
    // The shown command's recording; a click plays it, or stops it, as the play button does.
    TWaveformView *Waveform;
    QLabel *LengthLabel;
    QLineEdit *LengthEdit;
    QLabel *IndexLabel;
    QLineEdit *IndexEdit;
    QToolButton *EditButton;
    QToolButton *DeleteButton;
    QLabel *DescriptionLabel;
    QLineEdit *DescriptionEdit;
    QLabel *ActionsLabel;
    QLabel *HeaderPinAliasLabel;
    QLabel *HeaderActionLabel;
    QWidget *ActionsListBox;

signals:
    // The user chose action AAction (0 NONE ... 4 PULSE) in row ARow of the shown command;
    // ActionEdited comes first and tells what the row held before.
    void ActionEdited(int ARow, int ABefore, int AAfter);
    void ActionChosen(int ARow, int AAction);
    // Row ARow's pulse card saved a timing into the shown command's action.
    void TimingEdited(int ARow, const TVoiceActionTime &ABefore, const TVoiceActionTime &AAfter);
    // The description field was edited from ABefore to AAfter (announced before DescriptionEdited).
    void DescriptionEditedFrom(const QString &ABefore, const QString &AAfter);
    // The description field was edited.
    void DescriptionEdited(const QString &AText);
    void PlayClicked();

private:
    std::array<TActionListItem *, RowCount> FRows{};
    std::array<QString, RowCount> FAliases;
    TVoiceCommand *FCommand = nullptr;
};
