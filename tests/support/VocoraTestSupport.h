#pragma once

// The GUI tests start their boards with the shared board process, and answer file dialogs.
#include "VocoraTestBoard.h"
#include "VocoraTestWidgets.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>
#include <memory>
#include <vector>

class TCardForm;
class TVoiceCommand;
class TdRVocoraMainForm;
class THintForm;
class QLabel;
class QObject;
class QWidget;

namespace VocoraTest {

// Runs AAction on the next card that is shown modally (from a timer, while the caller sits
// in the card's exec()), so that a test reads like the user's steps:
//     VocoraTest::ClickInNextModal("No");
//     int result = dialog->exec();
// The result is set once the action has run; a card that never comes fails the running test.
std::shared_ptr<bool> OnNextModal(std::function<void(TCardForm *)> AAction, int ATimeoutMs = 10000);
// Runs AAction from the event loop once the card now running modally has closed (at once when
// none runs); the proof that whatever its caller does after the answer has been done.
void AfterActiveCardCloses(QObject *AContext, std::function<void()> AAction);
// Answers the next card with a modal result.
void AnswerNextModal(int AResult);
// Clicks the visible button with this caption on the next card.
void ClickInNextModal(const QString &AButtonText);
// Types a key (with its text, e.g. "y") into the next card's focused control.
void PressKeyInNextModal(int AKey, const QString &AText = QString());

// Sends a key press and release to the widget with keyboard focus inside AWindow, the way a
// user's key reaches it (shortcut handling included).
void TypeKey(QWidget *AWindow, int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier,
             const QString &AText = QString());

// Checks what the user sees of a shown hint: the balloon is its own window wholly on the
// control's screen, its whole text fits inside it, and it touches the control with its arrow
// pointing at the control's middle.
void VerifyHintOnScreen(THintForm *AHint, QWidget *AControl);

// Checks that every line of a shown label is visible: wrapped at its width, no line runs past
// its right edge, all lines fit its height, and the label lies inside its window.
void VerifyTextFits(QLabel *ALabel);

// The program folder the main windows of this test use for their settings file and untitled
// projects: a private temporary folder.
QString ProgramFolder();
// A main window created as the program creates it, with these command-line arguments; its
// settings file is removed first unless AKeepSettings. Its file dialogs answer "cancelled".
std::unique_ptr<TdRVocoraMainForm> CreateMainForm(const QStringList &AArguments = {}, bool AKeepSettings = false);
// The same, shown, active and ready for keys.
std::unique_ptr<TdRVocoraMainForm> ShowMainForm(const QStringList &AArguments = {}, bool AKeepSettings = false);

// Applies the program's look (style sheet, font) to the running application.
void ApplyLook();

// Writes a project of commands with these names with the editor's own serializer and gives
// them back. Every command has bytes of its own, a description and a PULSE on pin IO4, so that
// a command brought back can be told from a new one.
std::vector<TVoiceCommand> WriteProjectFile(const QString &AFile, const QStringList &ANames);

// Records one word named AName on the board through the recording card, which ATrigger opens
// (a button's click or the add command), and saves it. False when the card did not save.
// Without a sound server the playback's error box that comes up beside the window is closed,
// and the window is active again afterwards.
bool RecordCommand(TdRVocoraMainForm *AForm, const QString &AName, const std::function<void()> &ATrigger);

// A file's whole bytes; empty when it cannot be read.
QByteArray ReadAll(const QString &AFile);
// The status line's two parts as one text, without the spaces around it.
QString StatusText(TdRVocoraMainForm *AForm);

} // namespace VocoraTest
