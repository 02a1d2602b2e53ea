// Keys and clicks reach only what the user sees: a card holds the keyboard while it is up and
// gives it back when it closes, the settings page lets go of it when it slides out, the noise
// level takes digits only from the keyboard, nothing of the window acts while an upload writes
// to the board, and the recording card's settings link leaves the settings page shown. Tab walks
// the settings page as it stands on screen, and a screen reader finds a name for every control
// the keyboard reaches. Driven as the user drives it, against a virtual board that hears
// nothing.
#include "VocoraTestSupport.h"
#include "app/unMainForm.h"
#include "audio/unRecordForm.h"
#include "device/unDllLoader.h"
#include "device/unVocoraIntf.h"
#include "ui/unActionList.h"
#include "ui/unCardForm.h"
#include "ui/unSwitch.h"
#include "ui/unUtils.h"
#include "views/unNewProjectForm.h"
#include "views/unProjectViewForm.h"
#include "views/unSettingsForm.h"
#include "views/unVoiceCommandForm.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class TFocusTest : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    VocoraTest::TBoardProcess FBoard{QStringLiteral(VOCORA_BOARD_EXE)};
    std::unique_ptr<TdRVocoraMainForm> FForm;

    TfrmSettings *Page() const { return FForm->frmSettings; }
    QLineEdit *Description() const { return FForm->ProjectViewForm->Page()->DescriptionEdit; }
    static QWidget *Focus() { return QApplication::focusWidget(); }
    static bool Within(const QWidget *AOuter, const QWidget *AInner)
    {
        return AInner && (AInner == AOuter || AOuter->isAncestorOf(AInner));
    }

    void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier, const QString &AText = QString())
    {
        VocoraTest::TypeKey(FForm.get(), AKey, AModifiers, AText);
    }
    void Type(const QString &AText)
    {
        for (const QChar c : AText)
            Key(QKeySequence(QString(c))[0].key(), Qt::NoModifier, QString(c));
    }

    void OpenProject(const QStringList &ANames)
    {
        const QString file = FDir.filePath(QStringLiteral("focus.vcp"));
        VocoraTest::WriteProjectFile(file, ANames);
        FForm->CloseCurrentProject();
        QVERIFY(FForm->OpenProject(file));
        QVERIFY(!FForm->FProjectChanged);
    }
    // The settings page in (or out) and its slide over.
    void ToggleSettings(bool AShown)
    {
        Key(Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(FForm->IsSettingsShown(), AShown);
        QTRY_COMPARE(FForm->SettingsLayout->x(), AShown ? 0 : TfrmSettings::PageWidth);
        QTRY_COMPARE(FForm->SettingsLayout->isHidden(), !AShown);
        QTRY_COMPARE(FForm->ContentLayout->isHidden(), AShown);
    }

    // With a card up: Tab and Shift+Tab go round the card's controls, typing reaches nothing
    // behind it, a focus moved behind it comes back, and Esc closes it.
    void CardHoldsTheKeys(TCardForm *ACard)
    {
        QCOMPARE(ACard, static_cast<TCardForm *>(FForm->NewProjectForm));
        // Tab and Shift+Tab go round the card's controls and come back to the first.
        QWidget *first = Focus();
        QVERIFY(Within(ACard, first));
        for (const bool forward : {true, false}) {
            bool round = false;
            for (int i = 0; i < 20 && !round; ++i) {
                Key(forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
                QVERIFY2(Within(ACard, Focus()), qPrintable(Focus() ? Focus()->objectName() : QStringLiteral("none")));
                round = Focus() == first;
            }
            QVERIFY(round);
        }
        Type(QStringLiteral("x"));
        QCOMPARE(Description()->text(), QStringLiteral("about lamp"));
        QVERIFY(!FForm->FProjectChanged);
        // A stray focus behind the card (a handler's setFocus) comes back to it.
        Description()->setFocus();
        QTRY_VERIFY(Within(ACard, Focus()));
        Type(QStringLiteral("y"));
        QCOMPARE(Description()->text(), QStringLiteral("about lamp"));
        Key(Qt::Key_Escape);
    }

    // On the recording card: two tries that hear nothing bring the link, which is clicked.
    void ClickTheSettingsLink()
    {
        TRecordForm *card = FForm->RecordForm;
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(card->RecordButton, Qt::LeftButton);
            QTRY_COMPARE(TControlUtils::GetTag(card->RecordButton), 0);
        }
        QTRY_VERIFY(card->SettingsLabel->isVisible());
        QTest::mouseClick(card->SettingsLabel, Qt::LeftButton);
    }

    // The controls the keyboard reaches now that a screen reader has no name for.
    QString Unnamed() const
    {
        QStringList unnamed;
        for (QWidget *control : FForm->findChildren<QWidget *>()) {
            if (!control->isVisible() || !control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus)
                || control->focusProxy())
                continue;
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
            if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
                unnamed.append(control->objectName() + QLatin1Char(':') + control->metaObject()->className());
        }
        return unnamed.join(QStringLiteral(", "));
    }

    // The page's controls that Tab reaches from AFirst, in the order it reaches them, once
    // round (anything outside the page that the chain passes is left out).
    QList<QWidget *> TabRound(QWidget *AFirst)
    {
        AFirst->setFocus(Qt::TabFocusReason);
        QList<QWidget *> round{Focus()};
        for (int i = 0; i < 80; ++i) {
            Key(Qt::Key_Tab);
            if (Focus() == round.first())
                return round;
            if (Within(Page(), Focus()))
                round.append(Focus());
        }
        return {};
    }
    // Top to bottom, and left to right in a row, as the page stands on screen.
    bool InScreenOrder(const QList<QWidget *> &AControls) const
    {
        for (int i = 1; i < AControls.size(); ++i) {
            const QRect a(AControls[i - 1]->mapTo(Page(), QPoint()), AControls[i - 1]->size());
            const QRect b(AControls[i]->mapTo(Page(), QPoint()), AControls[i]->size());
            const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
            if (sameRow ? b.left() < a.left() : b.top() < a.top())
                return false;
        }
        return true;
    }
    // Every control of the page that the keyboard should reach now: shown, enabled, focusable.
    QSet<QWidget *> Reachable() const
    {
        QSet<QWidget *> controls;
        for (QWidget *control : Page()->findChildren<QWidget *>())
            if (control->isVisible() && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus)
                && !control->focusProxy())
                controls.insert(control);
        return controls;
    }

private slots:
    void initTestCase()
    {
        VocoraTest::ApplyLook();
        const QString socket = FDir.filePath(QStringLiteral("board.sock"));
        qputenv("VOCORA_BOARD_SOCKET", socket.toLocal8Bit());
        // Read as the device libraries load: a board plugged in is found within 20 ms, not 300.
        qputenv("VOCORA_ATTACH_RETRY_MS", "20");
        qputenv("VOCORA_UPLOAD_STATUS_MS", "100");
        QVERIFY(FBoard.Start({QStringLiteral("--socket"), socket, QStringLiteral("--silence"),
                              QStringLiteral("--record-delay"), QStringLiteral("50")}));
        FForm = VocoraTest::ShowMainForm();
        QVERIFY(VocoraTest::TBoardProcess::WaitConnected(true));
        QTRY_VERIFY(FForm->FBrikConnected);
    }
    void cleanupTestCase()
    {
        FForm.reset();
        FBoard.Stop();
    }
    void cleanup()
    {
        if (FForm->IsSettingsShown())
            ToggleSettings(false);
    }

    // The user works in a command's description; something comes over it or beside it, and
    // the next keys must land where the user looks.
    void keysGoWhereTheUserLooks_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("description");
        QTest::newRow("card up: Tab stays in the card, the window behind takes no key")
            << "card" << "about lamp!";
        QTest::newRow("settings page slid out: its fields leave the keyboard") << "page" << "about lamp9!";
        QTest::newRow("question answered No: the keys go back to the description") << "no" << "about lampab!";
    }
    void keysGoWhereTheUserLooks()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, description);
        OpenProject({QStringLiteral("lamp")});
        const QString threshold = Page()->Acceptance_threshold_edit->text();
        QTest::mouseClick(Description(), Qt::LeftButton);
        QCOMPARE(Focus(), Description());
        Key(Qt::Key_End);

        if (scenario == QLatin1String("card")) {
            bool checked = false;
            VocoraTest::OnNextModal([&](TCardForm *ACard) {
                CardHoldsTheKeys(ACard);
                // Esc closed it; a failed check must not leave the card up for good.
                checked = ACard->ModalResult() == mrClose;
                if (!checked)
                    ACard->SetModalResult(mrClose);
            });
            Key(Qt::Key_N, Qt::ControlModifier);
            QVERIFY(checked);
            QVERIFY(!FForm->NewProjectForm->isVisible());
            QVERIFY(!FForm->FProjectChanged);
        } else if (scenario == QLatin1String("page")) {
            ToggleSettings(true);
            QTest::mouseClick(Page()->Acceptance_threshold_edit, Qt::LeftButton);
            QCOMPARE(Focus(), Page()->Acceptance_threshold_edit);
            ToggleSettings(false);
            Type(QStringLiteral("9"));
            QCOMPARE(Page()->Acceptance_threshold_edit->text(), threshold);
        } else {
            Type(QStringLiteral("ab"));
            VocoraTest::ClickInNextModal(QStringLiteral("No"));
            Key(Qt::Key_Delete, Qt::ControlModifier);
            QCOMPARE(FForm->ProjectViewForm->VoiceCommandTabCtrl->TabCount(), 1);
        }

        // The next key lands in the description, where the user was.
        QCOMPARE(Focus(), Description());
        Type(QStringLiteral("!"));
        QCOMPARE(Description()->text(), description);
        QCOMPARE(Page()->Acceptance_threshold_edit->text(), threshold);
        // Tab goes round what is on screen and never into the page out of sight.
        for (int i = 0; i < 40; ++i) {
            Key(Qt::Key_Tab);
            QVERIFY2(!Within(FForm->SettingsLayout, Focus()), qPrintable(Focus()->objectName()));
        }
    }

    // The noise level takes digits from the keyboard when it holds a number ("Custom..." turns
    // into 50), and nothing while "Auto" is chosen; the keys come through the list, as typed.
    void noiseLevelTakesDigitsOnly_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Custom...: letters dropped") << 1 << "3a5x" << "35";
        QTest::newRow("Auto: nothing typed") << 0 << "1b" << "Auto";
    }
    void noiseLevelTakesDigitsOnly()
    {
        QFETCH(int, item);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        OpenProject({QStringLiteral("lamp")});
        ToggleSettings(true);
        QComboBox *noise = Page()->Threshold_edit_cmb;
        noise->setCurrentIndex(item);
        noise->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(noise->hasFocus());
        Key(Qt::Key_A, Qt::ControlModifier);
        Type(typed);
        QCOMPARE(noise->currentText(), shown);
        QCOMPARE(Page()->GetThresholdString(), shown);
        Key(Qt::Key_Backspace);
        if (item == 0)
            QCOMPARE(noise->currentText(), QStringLiteral("Auto"));
        Page()->Settings()->SetDefaults();
    }

    // A double click on the board's icon, Tab and a letter while the upload writes to the board:
    // nothing asks, nothing is released, nothing is typed.
    void windowTakesNothingDuringUpload()
    {
        OpenProject({QStringLiteral("lamp"), QStringLiteral("fan")});
        const QString description = Description()->text();
        bool tried = false;
        bool asked = false;
        QTimer probe;
        probe.setInterval(0);
        connect(&probe, &QTimer::timeout, this, [&] {
            if (tried || !FForm->IsUploadRunning() || !FForm->VocoraActionList->IsSuspended())
                return;
            tried = true;
            // Were a question to come, it is answered No so that the upload can go on.
            QTimer::singleShot(0, this, [&] {
                if (TCardForm *card = TCardForm::ActiveModal()) {
                    asked = true;
                    card->SetModalResult(mrNo);
                }
            });
            QTest::mouseDClick(FForm->USBStatusButtonPanel, Qt::LeftButton);
            Key(Qt::Key_Tab);
            Type(QStringLiteral("x"));
        });
        probe.start();
        QTest::mouseClick(FForm->UploadProjectButton, Qt::LeftButton);
        probe.stop();
        QVERIFY(tried);
        QVERIFY(!asked);
        QVERIFY(FForm->FBrikConnected);
        QVERIFY(VocoraIntf->IsConnected());
        QVERIFY(!FForm->FProjectChanged);
        QCOMPARE(Description()->text(), description);
        // Afterwards the window takes the user's input again.
        QTRY_VERIFY(!FForm->IsUploadRunning());
        QTest::mouseClick(Description(), Qt::LeftButton);
        Key(Qt::Key_End);
        Type(QStringLiteral("!"));
        QCOMPARE(Description()->text(), description + QStringLiteral("!"));
    }

    // Leaving the recording card through its "Settings." link shows the page, also when it is
    // shown already.
    void settingsLinkLeavesThePageShown()
    {
        OpenProject({QStringLiteral("lamp")});
        ToggleSettings(true);
        bool linked = false;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            ClickTheSettingsLink();
            // The link closed the card; a failed step must not leave it up for good.
            linked = ACard->ModalResult() == mrClose && FForm->RecordForm->OpenSettings();
            if (ACard->ModalResult() == mrNone)
                ACard->SetModalResult(mrClose);
        });
        Key(Qt::Key_Insert, Qt::ControlModifier);
        QVERIFY(linked);
        QVERIFY(FForm->IsSettingsShown());
        QVERIFY(FForm->OpenSettingsButton->isChecked());
        QVERIFY(!FForm->SettingsLayout->isHidden());
        QTRY_COMPARE(FForm->SettingsLayout->x(), 0);
    }

    // With the page in sight Tab goes down it as it stands on screen, the pin toggle included;
    // the pin fields or switches that are out of sight are not in the chain.
    void settingsPageTabOrder()
    {
        OpenProject({QStringLiteral("lamp")});
        ToggleSettings(true);
        for (const bool switches : {false, true}) {
            if (switches) {
                // The toggle from the keyboard: Tab to it, Space.
                Page()->Button1->setFocus(Qt::TabFocusReason);
                Key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                QTRY_COMPARE(Page()->PinButtons_Layout->x(), TfrmSettings::PinFieldsX);
                QTRY_COMPARE(Page()->PinEditLayout->x(), TfrmSettings::PinHiddenX);
            }
            const QList<QWidget *> round = TabRound(Page()->Acceptance_threshold_edit);
            QVERIFY(!round.isEmpty());
            QVERIFY(InScreenOrder(round));
            QCOMPARE(QSet<QWidget *>(round.cbegin(), round.cend()), Reachable());
            QVERIFY(round.contains(Page()->Button1));
            QCOMPARE(round.contains(Page()->GetPinState(0)), switches);
            QCOMPARE(round.contains(Page()->GetAlias(11)), !switches);
        }
        Page()->Button1->click();
        QTRY_COMPARE(Page()->PinEditLayout->x(), TfrmSettings::PinFieldsX);
    }

    // A screen reader has a name for every control the keyboard reaches: on a command's page,
    // on the settings page with either pin view, and on the recording card.
    void everyControlHasAName()
    {
        OpenProject({QStringLiteral("lamp")});
        QCOMPARE(Unnamed(), QString());
        ToggleSettings(true);
        QCOMPARE(Unnamed(), QString());
        Page()->Button1->click();
        QTRY_VERIFY(Page()->GetPinState(0)->isEnabled());
        QCOMPARE(Unnamed(), QString());
        Page()->Button1->click();
        ToggleSettings(false);
        QString onCard = QStringLiteral("not run");
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            onCard = Unnamed();
            ACard->SetModalResult(mrClose);
        });
        Key(Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(onCard, QString());
        // The names follow the hints: one line of the same words.
        QCOMPARE(FForm->NewProjectButton->accessibleName(), QStringLiteral("Create new project (Ctrl + N)"));
        QCOMPARE(Page()->Acceptance_threshold_edit->accessibleName(),
                 QStringLiteral("Acceptance threshold for voice recognition. Default 15.00."));
    }
};

QTEST_MAIN(TFocusTest)
#include "tst_focus.moc"
