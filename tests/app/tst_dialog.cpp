// The message card: button layouts, every way to answer, and the main window's shortcuts
// while it is up.
#include "VocoraTestSupport.h"
#include "app/unAboutForm.h"
#include "ui/unActionList.h"
#include "ui/unDialogForm.h"
#include "app/unMainForm.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// Drives the main window's message card through a shown main form. Each test fills the card with
// SetDialog, queues an answer with OnNextModal to run once the card comes up, then blocks in exec
// until that answer sets a result, which exec returns. The card is one object shared by every
// case, so each layout must hide what an earlier one showed and reset the size a long message
// grew. While the card is up the window's action list is suspended, and it must resume once the
// card closes.
class TDialogTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TdRVocoraMainForm> FForm;
    TDialogForm *Dialog() const { return FForm->DialogForm; }

    // The answer is queued before exec because exec does not return until something sets a modal
    // result; queued after, the test would hang with the card up.
    int Ask(TDialogButtons AButtons, std::function<void(TCardForm *)> AAnswer)
    {
        Dialog()->SetDialog(QStringLiteral("Save project"), QStringLiteral("Save previous project?"), AButtons);
        VocoraTest::OnNextModal(std::move(AAnswer));
        return Dialog()->exec();
    }

private slots:
    void initTestCase()
    {
        VocoraTest::ApplyLook();
        FForm = VocoraTest::ShowMainForm();
        QVERIFY(FForm->isActiveWindow());
    }
    void cleanupTestCase() { FForm.reset(); }

    void buttonLayouts()
    {
        auto *d = Dialog();
        // The global DialogForm, once built, is the same object as the window's card.
        QCOMPARE(::DialogForm.IfBuilt(), d);
        // The panel is checked at its designed size here, before longMessageFullyVisible can grow
        // it.
        QCOMPARE(d->DialogPanel()->size(), QSize(331, 178));
        QStringList shown;
        bool yesFocused = false;
        QRect yesRect, noRect;
        // The lambda runs while the card is shown, records what the user sees, then clicks No, so
        // exec returns mrNo.
        const int result = Ask({dbYes, dbNo}, [&](TCardForm *) {
            for (auto *b : {d->Button1, d->Button2, d->Button3})
                if (b->isVisible())
                    shown << b->text();
            yesFocused = d->Button1->hasFocus();
            yesRect = d->Button1->geometry();
            noRect = d->Button2->geometry();
            d->Button2->click();
        });
        QCOMPARE(result, int(mrNo));
        QCOMPARE(shown, QStringList({"Yes", "No"}));
        QVERIFY(yesFocused);
        QVERIFY(yesRect.right() < noRect.left());
        // The right gap of the band: with a band 300 wide and No ending at x 277, 300 - 277 - 1
        // gives 22.
        QCOMPARE(d->ButtonLayout->width() - noRect.right() - 1, 22); // right-aligned in the band
        QCOMPARE(yesRect.size(), QSize(73, 30));

        // Then an Ok-only card: the earlier No is gone, Ok sits at the right end.
        shown.clear();
        QRect okRect;
        // Reusing the card must hide the No shown by the previous Ask, leaving Ok alone.
        const int ok = Ask({dbOK}, [&](TCardForm *) {
            for (auto *b : {d->Button1, d->Button2, d->Button3})
                if (b->isVisible())
                    shown << b->text();
            okRect = d->Button1->geometry();
            d->Button1->click();
        });
        QCOMPARE(ok, int(mrOk));
        QCOMPARE(shown, QStringList({"Ok"}));
        // The single Ok takes the rightmost slot, the exact rectangle No held before.
        QCOMPARE(okRect, noRect);

        // All four: only three slots exist; Cancel does not fit.
        shown.clear();
        // No Cancel button is shown, so the answer sets mrCancel directly and the returned result
        // is not checked.
        Ask({dbYes, dbNo, dbOK}, [&](TCardForm *ACard) {
            for (auto *b : {d->Button1, d->Button2, d->Button3})
                if (b->isVisible())
                    shown << b->text();
            ACard->SetModalResult(mrCancel);
        });
        QCOMPARE(shown, QStringList({"Yes", "No", "Ok"}));
    }

    // Each key is tried against both button sets; the letters map to their results whatever
    // buttons are shown, so "c" gives mrCancel and "n" on an Ok-only card gives mrNo.
    void answers_data()
    {
        QTest::addColumn<bool>("okOnly");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        for (const bool okOnly : {false, true}) {
            const char *set = okOnly ? "ok-only" : "yes-no";
            QTest::addRow("%s: Esc", set) << okOnly << int(Qt::Key_Escape) << QString() << int(mrClose);
            QTest::addRow("%s: y", set) << okOnly << int(Qt::Key_Y) << "y" << int(mrYes);
            QTest::addRow("%s: Y", set) << okOnly << int(Qt::Key_Y) << "Y" << int(mrYes);
            QTest::addRow("%s: n", set) << okOnly << int(Qt::Key_N) << "n" << int(mrNo);
            QTest::addRow("%s: c", set) << okOnly << int(Qt::Key_C) << "c" << int(mrCancel);
            // Enter and Space press the focused first button, which is Yes in a yes-no set and Ok
            // alone otherwise.
            QTest::addRow("%s: Enter on the first button", set)
                << okOnly << int(Qt::Key_Return) << "\r" << (okOnly ? int(mrOk) : int(mrYes));
            QTest::addRow("%s: Space on the first button", set)
                << okOnly << int(Qt::Key_Space) << " " << (okOnly ? int(mrOk) : int(mrYes));
        }
    }
    void answers()
    {
        QFETCH(bool, okOnly);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, result);
        const TDialogButtons buttons = okOnly ? TDialogButtons{dbOK} : TDialogButtons{dbYes, dbNo};
        // The key is sent to the card with its text, since "y" and "Y" share a key code and differ
        // only in the text.
        QCOMPARE(Ask(buttons, [key, text](TCardForm *ACard) { VocoraTest::TypeKey(ACard, key, Qt::NoModifier, text); }),
                 result);
    }

    void closeButtonGivesClose()
    {
        QCOMPARE(Ask({dbYes, dbNo}, [this](TCardForm *) { Dialog()->CloseButton()->click(); }), int(mrClose));
        QCOMPARE(Ask({dbOK}, [this](TCardForm *) { Dialog()->CloseButton()->click(); }), int(mrClose));
    }

    void messageLineBreak()
    {
        Dialog()->SetDialog(QStringLiteral("Overwrite?"),
                            QStringLiteral("Project with the same name already exists.\r\nDo you want to overwrite it?"),
                            {dbYes, dbNo});
        // The "\r\n" in the message becomes a single "\n", giving two lines and no carriage
        // return.
        QCOMPARE(Dialog()->LabelMessage->text().split(QLatin1Char('\n')).size(), 2);
        QVERIFY(!Dialog()->LabelMessage->text().contains(QLatin1Char('\r')));
        QCOMPARE(Dialog()->LabelCaption->text(), QStringLiteral("Overwrite?"));
    }

    // The program's longer captions show whole on the card.
    void captionsFit_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("empty name") << QStringLiteral("Voice command name empty");
        QTest::newRow("word length") << QStringLiteral("Invalid Word length!");
        QTest::newRow("disconnect") << QStringLiteral("Disconnect Device");
    }
    void captionsFit()
    {
        QFETCH(QString, caption);
        Dialog()->SetDialog(caption, QStringLiteral("You can not leave voice command name empty."), {dbOK});
        bool checked = false;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            // Waits until the panel's graphics effect is gone before measuring, as the card is not
            // at its final size until then.
            QTRY_VERIFY(ACard->DialogPanel()->graphicsEffect() == nullptr);
            VocoraTest::VerifyTextFits(Dialog()->LabelCaption);
            VocoraTest::VerifyTextFits(Dialog()->LabelMessage);
            checked = true;
            ACard->SetModalResult(mrOk);
        });
        QCOMPARE(Dialog()->exec(), int(mrOk));
        QVERIFY(checked);
    }

    // A long message (a deep folder with no spaces) grows the card and wraps; every line shows.
    void longMessageFullyVisible()
    {
        const QString folder = QStringLiteral("/home/somebody/Documents/Vocora Projects/kitchen-and-living-room/"
                                              "lights_and_blinds/second_floor/experiments/2026-12-12");
        Dialog()->SetDialog(QStringLiteral("Error"),
                            QStringLiteral("The folder \"%1\" could not be created.\r\nPlease choose another destination.")
                                .arg(folder),
                            {dbOK});
        // The "\r\n" collapses to one newline in Message, so the long folder path wraps but still
        // counts as a single line break.
        QCOMPARE(Dialog()->Message().count(QLatin1Char('\n')), 1);
        QVERIFY(Dialog()->Message().contains(folder));
        bool checked = false;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            QTRY_VERIFY(ACard->DialogPanel()->graphicsEffect() == nullptr); // grown to its home
            VocoraTest::VerifyTextFits(Dialog()->LabelMessage);
            // The card grows taller than its designed height yet stays inside the window, and
            // Button1, mapped from the band into panel coordinates, stays inside the panel.
            QVERIFY(Dialog()->DialogPanel()->height() > TDialogForm::DesignedHeight);
            QVERIFY(FForm->rect().contains(Dialog()->DialogPanel()->geometry()));
            QVERIFY(Dialog()->DialogPanel()->rect().contains(Dialog()->Button1->geometry().translated(
                Dialog()->ButtonLayout->pos())));
            checked = true;
            ACard->SetModalResult(mrOk);
        });
        QCOMPARE(Dialog()->exec(), int(mrOk));
        QVERIFY(checked);
        // A short message after it gets the designed height back.
        Dialog()->SetDialog(QStringLiteral("Save project"), QStringLiteral("Save previous project?"), {dbYes, dbNo});
        // SetDialog with a short message puts the panel back to DesignedHeight.
        QCOMPARE(Dialog()->DialogPanel()->height(), TDialogForm::DesignedHeight);
    }

    void shortcutsDeadWhileShownAliveAfter()
    {
        QSignalSpy open(FForm->actOpenProject, &QAction::triggered);
        bool suspended = false;
        const int result = Ask({dbYes, dbNo}, [&](TCardForm *ACard) {
            // Read while the card is up, since closing it resumes the action list.
            suspended = FForm->VocoraActionList->IsSuspended();
            // Ctrl+O and F2 go to the window behind the card; neither may trigger opening a
            // project nor show the About form.
            VocoraTest::TypeKey(FForm.get(), Qt::Key_O, Qt::ControlModifier);
            VocoraTest::TypeKey(FForm.get(), Qt::Key_F2);
            ACard->SetModalResult(mrNo);
        });
        QCOMPARE(result, int(mrNo));
        QVERIFY(suspended);
        QCOMPARE(open.count(), 0);
        QVERIFY(!FForm->frmAbout->isVisible());
        QVERIFY(!FForm->VocoraActionList->IsSuspended());
        // After the card closes, the same shortcut triggers the open action exactly once.
        VocoraTest::TypeKey(FForm.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(open.count(), 1);
    }
};

QTEST_MAIN(TDialogTest)
#include "tst_dialog.moc"
