// Undo and redo as the user meets them in the main window: every edit one step named after
// what it did, removal undone with its bytes, actions and numbering, the changed flag following
// the saved state, typing merged per field edit, the keys idle while a card is up, and a fresh
// history for every project.
#include "VocoraTestSupport.h"
#include "app/unMainForm.h"
#include "app/unMainPanels.h"
#include "model/unProjectSerializer.h"
#include "model/unProjectSettings.h"
#include "ui/unActionList.h"
#include "ui/unCardForm.h"
#include "ui/unDialogForm.h"
#include "ui/unHintForm.h"
#include "ui/unSwitch.h"
#include "views/unActionListItem.h"
#include "views/unProjectViewForm.h"
#include "views/unPulseParametersForm.h"
#include "views/unSettingsForm.h"
#include "views/unUndoHistory.h"
#include "views/unVoiceCommandForm.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QApplication>
#include <QTimer>
#include <QMenu>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

namespace {


} // namespace

// Each test slot gets a newly shown main form from init and loses it in cleanup, so no project,
// undo history or changed flag carries from one slot into the next; FDir, by contrast, lives as
// long as the test object, and each OpenProject overwrites p.vcp in it.
class TUndoTest : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    // Owned by the test; resetting it in cleanup destroys the window and everything hanging off it
    // before the next slot shows a new one.
    std::unique_ptr<TdRVocoraMainForm> FForm;

    TProjectViewForm *View() const { return FForm->ProjectViewForm; }
    TVoiceCommandTabCtrl *Tabs() const { return View()->VoiceCommandTabCtrl; }
    // The QUndoStack behind the window's history: index() is how many steps are currently done,
    // count() how many are recorded, including undone ones still available for redo.
    QUndoStack *Stack() const { return FForm->History()->Stack(); }
    const TVoiceCommandList &Commands() const { return View()->GetVoiceCommandsList(); }
    // Undo and redo go through key presses on the main form rather than calls on the stack, so the
    // tests exercise the shortcuts' wiring, including whether they are idle while a card is up.
    void Undo() { VocoraTest::TypeKey(FForm.get(), Qt::Key_Z, Qt::ControlModifier); }
    void Redo() { VocoraTest::TypeKey(FForm.get(), Qt::Key_Y, Qt::ControlModifier); }

    // Writes p.vcp with one command per name, closes whatever project is open, then opens the
    // file; the commands returned are exactly as written, so tests can compare restored commands
    // against them field by field.
    std::vector<TVoiceCommand> OpenProject(const QStringList &ANames)
    {
        const QString file = FDir.filePath(QStringLiteral("p.vcp"));
        std::vector<TVoiceCommand> written = VocoraTest::WriteProjectFile(file, ANames);
        FForm->CloseCurrentProject();
        // QVERIFY returns from the function it sits in, so wrapping it in a void lambda lets it
        // stand in a function that returns a vector; a failure is still recorded, but it only
        // leaves the lambda.
        [&] { QVERIFY(FForm->OpenProject(file)); }();
        return written;
    }

    // Collects the tab texts in order; where the list button's entry at the same position differs,
    // it is appended, so a mismatch shows in QCOMPARE's output: tab "C" with list entry "A"
    // becomes "C(list: A)".
    QStringList Captions() const
    {
        QStringList captions;
        for (int i = 0; i < Tabs()->TabCount(); ++i) {
            captions.append(Tabs()->Tab(i)->text());
            // The list button's entries go with the tabs.
            if (View()->TabListCombo->itemText(i) != captions.last())
                captions.last() += QStringLiteral("(list: %1)").arg(View()->TabListCombo->itemText(i));
        }
        return captions;
    }

private slots:
    void initTestCase() { VocoraTest::ApplyLook(); }
    void init()
    {
        FForm = VocoraTest::ShowMainForm();
        // A save that needs a file name gets saved.vcp in the temp dir without asking, which is
        // why the title reads saved.vcp after SaveProject in
        // undoToTheSavedStateAsksNothingOnClose.
        FForm->SaveFileFunc = [this](const QString &) { return FDir.filePath(QStringLiteral("saved.vcp")); };
    }
    void cleanup() { FForm.reset(); }

    // A move is one step: the indexes follow the positions, the tabs and the list button's
    // entries follow the commands, and undoing it puts every index back.
    void moveUndoRedo()
    {
        OpenProject({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        // Moving position 2 to 0 turns A,B,C into C,A,B; every index is renumbered to its new
        // position, and the selected tab follows C to 0.
        View()->MoveCommand(2, 0);
        QCOMPARE(Captions(), QStringList({QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(Commands()[size_t(i)]->GetVIndex(), i);
        QCOMPARE(Tabs()->TabIndex(), 0);
        QCOMPARE(View()->Page()->IndexEdit->text(), QStringLiteral("0"));
        QCOMPARE(FForm->History()->UndoText(), QStringLiteral("Move command C"));
        QVERIFY(FForm->FProjectChanged);

        // This undo returns the stack to the state the file was opened in, so the changed flag
        // clears and C's tab is selected again at position 2.
        Undo();
        QCOMPARE(Captions(), QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(Commands()[size_t(i)]->GetVIndex(), i);
        QCOMPARE(Tabs()->TabIndex(), 2);
        QVERIFY(!FForm->FProjectChanged);
        Redo();
        QCOMPARE(Captions(), QStringList({QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));
    }

    void removeUndoRedo()
    {
        const std::vector<TVoiceCommand> written = OpenProject({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        // Selecting B's tab makes it the command the remove action acts on; the confirmation card
        // is answered Yes in advance because trigger would otherwise wait on it.
        View()->TabMouseDown(Tabs()->Tab(1));
        VocoraTest::AnswerNextModal(mrYes);
        FForm->actRemoveVoiceCmd->trigger();
        QCOMPARE(Captions(), QStringList({QStringLiteral("A"), QStringLiteral("C")}));
        // C moves from index 2 to 1 once B is gone.
        QCOMPARE(Commands()[1]->GetVIndex(), 1);
        QCOMPARE(FForm->History()->UndoText(), QStringLiteral("Remove command B"));
        QVERIFY(THintForm::HintOf(FForm->UndoButton).contains(QStringLiteral("Remove command B")));
        QVERIFY(FForm->ProjectTitle().endsWith(QLatin1Char('*')));

        Undo();
        QCOMPARE(Captions(), QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        // The very command: name, index, bytes, description and actions.
        QVERIFY(*Commands()[1] == written[1]);
        QCOMPARE(Commands()[2]->GetVIndex(), 2);
        QCOMPARE(Tabs()->TabIndex(), 1);
        QCOMPARE(View()->Page()->IndexEdit->text(), QStringLiteral("1"));
        // Back where the file is: nothing to save, no star.
        QVERIFY(!FForm->FProjectChanged);
        QVERIFY(!FForm->ProjectTitle().endsWith(QLatin1Char('*')));
        // At the opened state there is nothing to save, and the only step is undone, so undo is
        // disabled while redo is enabled on both the action and the toolbar button.
        QVERIFY(!FForm->actSaveProject->isEnabled());
        QVERIFY(!FForm->actUndo->isEnabled());
        QVERIFY(FForm->actRedo->isEnabled());
        QVERIFY(FForm->RedoButton->isEnabled());

        Redo();
        QCOMPARE(Captions(), QStringList({QStringLiteral("A"), QStringLiteral("C")}));
        QCOMPARE(Commands()[1]->GetVIndex(), 1);
        QVERIFY(FForm->FProjectChanged);
        QVERIFY(!FForm->actRedo->isEnabled());

        // The last command gone and back: the view returns and the word length locks again.
        for (int left = 1; left >= 0; --left) {
            VocoraTest::AnswerNextModal(mrYes);
            FForm->actRemoveVoiceCmd->trigger();
        }
        // With no commands the view is taken down, the word length is free to change and there is
        // nothing to upload.
        QVERIFY(!View()->IsViewPlaced());
        QVERIFY(!FForm->frmSettings->IsWordLengthLocked());
        QVERIFY(!FForm->actUpload->isEnabled());
        Undo();
        QVERIFY(View()->IsViewPlaced());
        QVERIFY(FForm->frmSettings->IsWordLengthLocked());
        QCOMPARE(Captions(), QStringList({QStringLiteral("A")}));
        QVERIFY(FForm->actUpload->isEnabled());
        Undo();
        Undo();
        QCOMPARE(Captions(), QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        for (size_t i = 0; i < written.size(); ++i)
            QVERIFY(*Commands()[i] == written[i]);
        QVERIFY(!FForm->FProjectChanged);
    }

    // Each kind of edit: done, it is one step named after it; undone, the value and the flag
    // are back; redone, the value is again what the user made it.
    void everyEditIsAStep()
    {
        OpenProject({QStringLiteral("lamp")});
        TfrmSettings *settings = FForm->frmSettings;
        TVoiceCommandForm *page = View()->Page();
        TVoiceCommand *lamp = Commands()[0].get();
        // text is the expected undo text; edit acts through the widgets as the user would; value
        // renders the affected state as a string, so one before/after comparison serves every kind
        // of setting.
        struct TCase {
            const char *text;
            std::function<void()> edit;
            std::function<QString()> value;
        };
        const std::vector<TCase> cases = {
            {"Set IO3 of lamp to TOGGLE", [&] { page->Row(2)->Action()->setCurrentIndex(acToggle); },
             [&] { return QString::number(lamp->GetAction(2).GetActCode()); }},
            {"Change pulse timing of IO4 in lamp",
             [&] {
                 // Registered before the pulse button is clicked, so it fills the card that click
                 // opens: time 1000, count 7, then save; the value joins base and nbase into a
                 // single string.
                 VocoraTest::OnNextModal([](TCardForm *) {
                     PulseParamtersForm->T_Edit->setText(QStringLiteral("1000"));
                     PulseParamtersForm->N_Edit->setText(QStringLiteral("7"));
                     PulseParamtersForm->SaveBtnClick();
                 });
                 page->Row(3)->PulseButtonClick();
             },
             [&] { return QString::number(lamp->GetAction(3).GetActTime().base) + QString::number(lamp->GetAction(3).GetActTime().nbase); }},
            {"Change initial state of IO4", [&] { settings->GetPinState(3)->setChecked(!settings->GetPinState(3)->isChecked()); },
             [&] { return QString::number(settings->GetPinOn(3)); }},
            {"Change data rate", [&] { settings->Data_rate_cmb->setCurrentIndex(0); },
             [&] { return QString::number(settings->GetDataRate()); }},
            {"Change notify master", [&] { settings->Notify_master_cmb->setCurrentIndex(1); },
             [&] { return settings->GetCommIntfName() + QString::number(settings->Data_rate_cmb->isEnabled()); }},
            {"Change noise level", [&] { settings->Threshold_edit_cmb->setCurrentIndex(1); },
             [&] { return settings->GetThresholdString(); }},
        };
        // For each case: the value must change, exactly one step is added under the case's name
        // and the flag is set; undo must restore the value and clear the flag, and redo must bring
        // the edited value back.
        for (const TCase &c : cases) {
            const QString before = c.value();
            // index rather than count, because the previous case's final undo leaves its step on
            // the stack as a redo entry until the next edit discards it.
            const int steps = Stack()->index();
            c.edit();
            const QString after = c.value();
            QVERIFY2(after != before, c.text);
            QCOMPARE(Stack()->index(), steps + 1);
            QCOMPARE(FForm->History()->UndoText(), QString::fromUtf8(c.text));
            QVERIFY(FForm->FProjectChanged);
            Undo();
            QCOMPARE(c.value(), before);
            QVERIFY2(!FForm->FProjectChanged, c.text);
            Redo();
            QCOMPARE(c.value(), after);
            // The next case starts from the saved state again.
            Undo();
        }
    }

    void undoToTheSavedStateAsksNothingOnClose()
    {
        OpenProject({QStringLiteral("lamp")});
        QComboBox *action = View()->Page()->Row(0)->Action();
        // The first edit stars the title; undoing it drops the star, leaving the bare file name.
        action->setCurrentIndex(acOn);
        QVERIFY(FForm->ProjectTitle().endsWith(QLatin1Char('*')));
        Undo();
        QCOMPARE(FForm->ProjectTitle(), QStringLiteral("p.vcp"));

        // A save is the new clean point: undoing past it changes the project again.
        action->setCurrentIndex(acOff);
        // The save moves the clean point to the step holding OFF: undoing TOGGLE lands on it and
        // leaves the project unchanged, while one more undo goes below it and marks the project
        // changed.
        QVERIFY(FForm->SaveProject());
        QVERIFY(!FForm->FProjectChanged);
        action->setCurrentIndex(acToggle);
        Undo();
        QVERIFY(!FForm->FProjectChanged);
        QCOMPARE(FForm->ProjectTitle(), QStringLiteral("saved.vcp"));
        Undo();
        QVERIFY(FForm->FProjectChanged);
        // Redo returns to the saved state, so closing must show no card; an unchanged show serial
        // proves no card appeared.
        Redo();

        const quint64 shown = TCardForm::LastShowSerial();
        QVERIFY(FForm->close());
        QCOMPARE(TCardForm::LastShowSerial(), shown);
    }

    // Typing makes one step per field edit: a burst of keys is one, the next visit another.
    void typingIsOneStepPerFieldEdit_data()
    {
        // Each row names the line edit by object name, the text typed into it, and the step name
        // that typing should record.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("step");
        QTest::newRow("description") << "DescriptionEdit" << "lights the hall" << "Edit description of lamp";
        QTest::newRow("pin alias") << "GP0_Edit" << "Hall" << "Change alias of IO1";
        QTest::newRow("acceptance threshold") << "Acceptance_threshold_edit" << "12" << "Change acceptance threshold";
    }
    void typingIsOneStepPerFieldEdit()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, step);
        OpenProject({QStringLiteral("lamp")});
        // The settings page is built the first time it is asked for.
        QVERIFY(FForm->frmSettings.Get());
        auto *edit = FForm->findChild<QLineEdit *>(field);
        QVERIFY(edit);
        const QString original = edit->text();
        edit->setFocus();
        // Selecting everything first makes the typed text replace the original; every key of the
        // burst merges into one step, so count is 1.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QCOMPARE(Stack()->count(), 1);
        QCOMPARE(FForm->History()->UndoText(), step);
        // Leaving the field ends its edit; coming back and typing is a step of its own.
        FForm->setFocus();
        edit->setFocus();
        // Focus moves away and back; end(false) puts the cursor after the text, so "9" is appended
        // and recorded as a second step.
        edit->end(false);
        QTest::keyClicks(edit, QStringLiteral("9"));
        QCOMPARE(Stack()->count(), 2);
        // Ctrl+Z in the field is the project's undo, not the field's own.
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), text);
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), original);
        QVERIFY(!FForm->FProjectChanged);
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(edit->text(), text);
        QVERIFY(FForm->FProjectChanged);
        // So is the Undo of the field's right-click menu.
        bool undone = false;
        // The context menu runs its own event loop inside sendEvent, so a zero-delay timer is what
        // gets to act while it is open: it finds the popup, triggers the entry starting with
        // "&Undo" and closes the menu.
        QTimer::singleShot(0, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction *action : menu->actions())
                if (action->text().startsWith(QStringLiteral("&Undo"))) {
                    QVERIFY(action->isEnabled());
                    undone = true;
                    action->trigger();
                }
            menu->close();
        });
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(edit, &menuEvent);
        QVERIFY(undone);
        // The menu's Undo undid the redone typing step, so the field and the flag are back at the
        // opened state.
        QCOMPARE(edit->text(), original);
        QVERIFY(!FForm->FProjectChanged);
    }

    void keysDoNothingWhileACardIsUp()
    {
        OpenProject({QStringLiteral("lamp")});
        // A fresh project has nothing to undo; two action edits bring the stack index to 2, and
        // one undo leaves it at 1 with redo enabled.
        QVERIFY(!FForm->actUndo->isEnabled());
        QVERIFY(!FForm->UndoButton->isEnabled());
        View()->Page()->Row(0)->Action()->setCurrentIndex(acOn);
        View()->Page()->Row(1)->Action()->setCurrentIndex(acOn);
        QVERIFY(FForm->actUndo->isEnabled());
        QVERIFY(FForm->UndoButton->isEnabled());
        Undo();
        QVERIFY(FForm->actRedo->isEnabled());
        QList<int> steps;
        // Inside the card, undo, redo and Ctrl+Shift+Z are all pressed; the index must stay at 1
        // after each, and the card is then closed with OK.
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            Undo();
            steps.append(Stack()->index());
            Redo();
            VocoraTest::TypeKey(FForm.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            steps.append(Stack()->index());
            ACard->SetModalResult(mrOk);
        });
        FForm->DialogForm->SetDialog(QStringLiteral("Note"), QStringLiteral("A card over the window."), {dbOK});
        // exec blocks until the callback sets the card's result; once it closes, the keys work
        // again and one undo reaches 0.
        FForm->DialogForm->exec();
        QCOMPARE(steps, QList<int>({1, 1}));
        Undo();
        QCOMPARE(Stack()->index(), 0);
    }

    // The small buttons fit the menu bar beside the others; their balloons name the step and
    // stay on the screen; during an upload they make room for its progress.
    void buttonsAndHints()
    {
        OpenProject({QStringLiteral("lamp")});
        View()->Page()->Row(0)->Action()->setCurrentIndex(acOn);
        const QRect bar = FForm->MenuPanel->rect();
        QList<QWidget *> buttons{FForm->NewProjectButton, FForm->SaveProjectButton, FForm->OpenProjectButton,
                                 FForm->UploadProjectButton, FForm->UndoButton, FForm->RedoButton,
                                 FForm->ImportButton, FForm->MenuPanel->TestButton, FForm->OpenSettingsButton};
        // Every button must lie inside the menu panel, each one's right edge strictly left of the
        // next one's left edge, in the listed order.
        for (int i = 0; i < buttons.size(); ++i) {
            QVERIFY(bar.contains(buttons[i]->geometry()));
            if (i > 0)
                QVERIFY(buttons[i - 1]->geometry().right() < buttons[i]->geometry().left());
        }
        for (QWidget *button : {static_cast<QWidget *>(FForm->UndoButton), static_cast<QWidget *>(FForm->ImportButton),
                                static_cast<QWidget *>(FForm->MenuPanel->TestButton)}) {
            // An enter event is enough to show the balloon; the last button hovered is the test
            // button, so the label checked below holds its hint.
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(button, &enter);
            QVERIFY(FForm->HintForm->isVisible());
            VocoraTest::VerifyHintOnScreen(FForm->HintForm, button);
        }
        QCOMPARE(FForm->HintForm->HintLabel()->text(), QStringLiteral("Test the uploaded project on the board (F5)"));
        // With a step to undo the hint reads "Undo: <step> (Ctrl + Z)"; with none it drops the
        // step part, and the redo hint picks up the undone step instead.
        QCOMPARE(THintForm::HintOf(FForm->UndoButton), QStringLiteral("Undo: Set IO1 of lamp to ON (Ctrl + Z)"));
        Undo();
        QCOMPARE(THintForm::HintOf(FForm->UndoButton), QStringLiteral("Undo (Ctrl + Z)"));
        QCOMPARE(THintForm::HintOf(FForm->RedoButton), QStringLiteral("Redo: Set IO1 of lamp to ON (Ctrl + Shift + Z)"));

        FForm->ProgressPanel->show();
        // Showing progress hides the undo, import and test buttons; QTRY_VERIFY polls until the
        // relayout gives the uploading label at least its preferred width.
        FForm->ShowUploadProgress(100);
        QVERIFY(FForm->UndoButton->isHidden());
        QVERIFY(FForm->ImportButton->isHidden());
        QVERIFY(FForm->MenuPanel->TestButton->isHidden());
        // The bar lays itself out again once the buttons have gone.
        QTRY_VERIFY(FForm->UploadingLabel->width() >= FForm->UploadingLabel->sizeHint().width());
        VocoraTest::VerifyTextFits(FForm->UploadingLabel);
        FForm->ProgressPanel->hide();
        QVERIFY(!FForm->UndoButton->isHidden());
    }

    void openingCreatingAndClosingStartAfresh()
    {
        OpenProject({QStringLiteral("lamp")});
        View()->Page()->Row(0)->Action()->setCurrentIndex(acOn);
        // Opening another project must leave an empty stack even though the previous project had
        // an edit recorded.
        OpenProject({QStringLiteral("fan")});
        QCOMPARE(Stack()->count(), 0);
        QVERIFY(!FForm->actUndo->isEnabled());

        View()->Page()->Row(0)->Action()->setCurrentIndex(acOn);
        FForm->CloseCurrentProject();
        QCOMPARE(Stack()->count(), 0);
        // A new project has never been written: undoing its edits leaves it changed.
        FForm->CreateProjectFromDialog();
        QVERIFY(FForm->FProjectChanged);
        FForm->frmSettings->GetPinState(0)->setChecked(true);
        // A count of 1 after the pin edit shows that creating the project is not itself a step;
        // undoing the edit still leaves the flag set and the star in the title.
        QCOMPARE(Stack()->count(), 1);
        Undo();
        QVERIFY(FForm->FProjectChanged);
        QVERIFY(FForm->ProjectTitle().endsWith(QLatin1Char('*')));
    }
};

// QTEST_MAIN supplies main and the application object; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TUndoTest)
#include "tst_undo.moc"
