// The settings page as the user meets it inside the main window: its values at creation, the
// setters' matching, the change handlers and keyboard filters, the pin view toggle, sliding in
// and out, hints, the word-length lock, and the settings sent to a real virtual board.
#include "VocoraTestSupport.h"
#include "app/unMainForm.h"
#include "device/unDllLoader.h"
#include "device/unVocoraIntf.h"
#include "device/unVocoraTypes.h"
#include "ui/unCardForm.h"
#include "ui/unDialogForm.h"
#include "ui/unHintForm.h"
#include "ui/unSwitch.h"
#include "views/unSettingsForm.h"
#include "views/unUndoHistory.h"

#include <QComboBox>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

namespace {
// Test observer that counts Notify calls and keeps the sender of the latest one. The settings test
// registers it to check that the page announces its changes and names itself as sender.
struct TCountingObserver : IMObserver {
    int Count = 0;
    QObject *Last = nullptr;
    void Notify(QObject *Sender) override
    {
        ++Count;
        Last = Sender;
    }
};

// Reads a widget's fade level from its opacity effect. A widget with no opacity effect counts as
// fully shown (1.0), so the result is 0.0 only when an effect exists and is faded out.
qreal Opacity(QWidget *AWidget)
{
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(AWidget->graphicsEffect());
    return fade ? fade->opacity() : 1.0;
}
} // namespace

// Each slot runs against one shared main form and an optional virtual board process. Many cases
// leave the board running or a project open for later slots, so QtTest's declaration order
// matters.
class TSettingsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    // The board executable path comes from a build-time macro. The process runs only between
    // PlugIn and Unplug.
    VocoraTest::TBoardProcess FBoard{QStringLiteral(VOCORA_BOARD_EXE)};
    std::unique_ptr<TdRVocoraMainForm> FForm;
    TfrmSettings *P() const { return FForm->frmSettings; }

    // Any running board is stopped first, so a second call can swap in a board of another device
    // type. The socket path is the same one given to the application in initTestCase, which is how
    // the form finds the board. The call returns only after the application reports it connected.
    void PlugIn(int ADeviceType)
    {
        Unplug();
        QVERIFY(FBoard.Start({QStringLiteral("--socket"), FDir.filePath(QStringLiteral("board.sock")),
                              QStringLiteral("--utterances"), QStringLiteral(VOCORA_SAMPLES), QStringLiteral("--device-type"),
                              QString::number(ADeviceType)}));
        QVERIFY(VocoraTest::TBoardProcess::WaitConnected(true));
    }
    // Does nothing when no board runs, so cleanupTestCase and PlugIn can call it unconditionally.
    // After stopping the board it waits until the application sees the disconnect.
    void Unplug()
    {
        if (!FBoard.Running())
            return;
        FBoard.Stop();
        QVERIFY(VocoraTest::TBoardProcess::WaitConnected(false));
    }
    // Focus is set first so the key clicks pass through the widget's normal input handling,
    // including any filters that drop characters.
    void Type(QWidget *AWidget, const QString &AText)
    {
        AWidget->setFocus();
        QTest::keyClicks(AWidget, AText);
    }

private slots:
    // Both environment variables are set before ShowMainForm, so the form and its device libraries
    // read them when they start. Without the socket variable a started board would never be found.
    void initTestCase()
    {
        VocoraTest::ApplyLook();
        qputenv("VOCORA_BOARD_SOCKET", FDir.filePath(QStringLiteral("board.sock")).toLocal8Bit());
        // Read as the device libraries load: a board plugged in is found within 20 ms, not 300.
        qputenv("VOCORA_ATTACH_RETRY_MS", "20");
        FForm = VocoraTest::ShowMainForm();
        QVERIFY(FForm->FDLLLoaded);
    }
    void cleanupTestCase()
    {
        FForm.reset();
        Unplug();
    }
    // Each test starts from the defaults checked in valuesAtCreation, whatever the previous test
    // left in the page.
    void init() { P()->Settings()->SetDefaults(); }

    void valuesAtCreation()
    {
        QCOMPARE(P()->Acceptance_threshold_edit->text(), QStringLiteral("15.00"));
        QCOMPARE(P()->Voice_recording_interval_cmb->currentText(), QStringLiteral("5 s"));
        QCOMPARE(P()->Buffer_size_cmb->currentText(), QStringLiteral("1 s"));
        QCOMPARE(P()->Threshold_edit_cmb->currentText(), QStringLiteral("Auto"));
        QCOMPARE(P()->Notify_master_cmb->currentText(), QStringLiteral("UART"));
        QCOMPARE(P()->Data_rate_cmb->currentText(), QStringLiteral("115200 bps"));
        // The data-rate combo is expected to list nine rates.
        QCOMPARE(P()->Data_rate_cmb->count(), 9);
        QCOMPARE(P()->Pin_aliases_lab->text(), QStringLiteral("Pin Aliases"));
        for (int i = 0; i < cPinCount; ++i) {
            QCOMPARE(P()->GetAlias(i)->text(), QStringLiteral("IO%1").arg(i + 1));
            QVERIFY(!P()->GetPinState(i)->isChecked());
        }
        // Alias and switch widget names are irregular, so these checks pin the index-to-widget
        // mapping that GetAlias and GetPinState rely on.
        QCOMPARE(P()->GetAlias(10)->objectName(), QStringLiteral("GPIO10Edit"));
        QCOMPARE(P()->GetAlias(9)->objectName(), QStringLiteral("GP9_Edit"));
        QCOMPARE(P()->GetPinState(11)->objectName(), QStringLiteral("Pin11_Switch"));
        // At creation the pin switches sit at the hidden position, fully faded, while the alias
        // fields occupy the visible slot.
        QCOMPARE(P()->PinButtons_Layout->x(), TfrmSettings::PinHiddenX);
        QCOMPARE(Opacity(P()->PinButtons_Layout), 0.0);
        QCOMPARE(P()->PinEditLayout->x(), TfrmSettings::PinFieldsX);
        QVERIFY(!P()->BoardImageA->isHidden());
        QVERIFY(P()->BoardImageB->isHidden());
        QCOMPARE(P()->BoardImageA->size(), QSize(153, 338));
        // The page lies in the settings area, one window width to the right.
        QCOMPARE(P()->parentWidget(), FForm->SettingsLayout);
        QCOMPARE(FForm->SettingsLayout->x(), 404);
        // Every control lies wholly inside the page.
        for (QWidget *w : P()->findChildren<QWidget *>())
            if (w->isVisibleTo(P()) && w->parentWidget() == P())
                QVERIFY2(P()->rect().contains(w->geometry()) || w == P()->PinButtons_Layout, qPrintable(w->objectName()));
    }

    // What the serializer and the upload set and read, as the page shows it.
    void settersShowOnThePage()
    {
        TCountingObserver observer;
        P()->RegisterObserver(&observer);
        // 1500 ms shows as "1.5 s" and reads back as a buffer size of 24000, that is 16 per
        // millisecond; the 2000 ms case later gives 32000.
        P()->SetWordLength(1500);
        QCOMPARE(P()->Buffer_size_cmb->currentText(), QStringLiteral("1.5 s"));
        QCOMPARE(P()->GetBufferSize(), 24000);
        P()->SetTTW(7);
        // A value with no matching entry leaves the combo with no selection (index -1) rather than
        // picking a near entry.
        QCOMPARE(P()->Voice_recording_interval_cmb->currentIndex(), -1);
        P()->SetTTW(15);
        QCOMPARE(P()->Voice_recording_interval_cmb->currentText(), QStringLiteral("15 s"));
        P()->SetMaxDistance(15.0f);
        // The setter shows "15", not the "15.00" seen at creation.
        QCOMPARE(P()->Acceptance_threshold_edit->text(), QStringLiteral("15"));
        P()->SetThresholdString(QStringLiteral("35"));
        QCOMPARE(P()->Threshold_edit_cmb->currentText(), QStringLiteral("35"));
        QCOMPARE(P()->GetThreshold(), 35);
        P()->SetThresholdString(QStringLiteral("Auto"));
        // "Auto" is the first entry of the noise combo.
        QCOMPARE(P()->Threshold_edit_cmb->currentIndex(), 0);
        P()->SetCommIntf(QStringLiteral("USB"));
        QVERIFY(!P()->Data_rate_cmb->isEnabled());
        QCOMPARE(P()->GetDataRate(), 115200); // still read, sent and saved
        P()->SetCommIntf(QStringLiteral("UART"));
        QVERIFY(P()->Data_rate_cmb->isEnabled());
        P()->SetDataRate(9600);
        QCOMPARE(P()->Data_rate_cmb->currentText(), QStringLiteral("9600 bps"));
        P()->SetPinAlias(2, QStringLiteral("Fan"));
        QCOMPARE(P()->GetAlias(2)->text(), QStringLiteral("Fan"));
        P()->GetPinState(0)->setChecked(true);
        P()->GetPinState(11)->setChecked(true);
        // Pin 0 sets bit 0 (0x001) and pin 11 sets bit 11 (0x800), giving 0x801.
        QCOMPARE(P()->GetPinsState(), 0x801u);
        QCOMPARE(P()->GetPinsDirection(), 0u);
        // Each change, the program's as well as the user's, was announced with the page as sender.
        QVERIFY(observer.Count >= 11);
        QCOMPARE(observer.Last, static_cast<QObject *>(P()));
        // Removed before the local observer goes out of scope, so the page keeps no pointer to it.
        P()->RemoveObserver(&observer);
    }

    void noiseLevelField()
    {
        QComboBox *noise = P()->Threshold_edit_cmb;
        // "Auto" takes no typing.
        Type(noise->lineEdit(), QStringLiteral("12"));
        // Typing into the editable part while "Auto" is selected changes nothing, and the
        // threshold reads -1 for Auto.
        QCOMPARE(noise->currentText(), QStringLiteral("Auto"));
        QCOMPARE(P()->GetThreshold(), -1);
        // "Custom..." becomes 50; letters are dropped, digits taken.
        noise->setCurrentIndex(1);
        QCOMPARE(noise->currentText(), QStringLiteral("50"));
        QCOMPARE(P()->GetThresholdString(), QStringLiteral("50"));
        // The existing text is selected so the typed characters replace it instead of adding to
        // it.
        noise->lineEdit()->selectAll();
        Type(noise->lineEdit(), QStringLiteral("3a5"));
        QCOMPARE(noise->currentText(), QStringLiteral("35"));
        QCOMPARE(P()->GetThreshold(), 35);
        // An empty text becomes 50 when the user leaves the field.
        noise->lineEdit()->clear();
        // clear() does not emit editingFinished, so the signal is sent by hand to run the
        // leave-the-field handler.
        emit noise->lineEdit()->editingFinished();
        QCOMPARE(noise->currentText(), QStringLiteral("50"));
        // Going back to "Auto" restores -1 and leaves the page at its default for the next test.
        noise->setCurrentIndex(0);
        QCOMPARE(P()->GetThreshold(), -1);
    }

    void acceptanceThresholdField()
    {
        QLineEdit *edit = P()->Acceptance_threshold_edit;
        edit->selectAll();
        // The filter drops the letter and the second decimal point, so "1x2.5.7" is taken as
        // "12.57".
        Type(edit, QStringLiteral("1x2.5.7"));
        QCOMPARE(edit->text(), QStringLiteral("12.57")); // the letter and the second "." dropped
        QCOMPARE(P()->GetMaxDistance(), 12.57f);
        // Enter moves on to the recording timeout.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), P()->Voice_recording_interval_cmb);
        // A text that is no number becomes 15 when the user is done with it.
        edit->setText(QString());
        emit edit->editingFinished();
        QCOMPARE(edit->text(), QStringLiteral("15"));
        QCOMPARE(P()->GetMaxDistance(), 15.0f);
    }

    void pinViewToggle()
    {
        // Button1 swaps the two pin views. The positions animate, so the checks below poll with
        // QTRY_COMPARE until the slide ends.
        P()->Button1->click();
        QCOMPARE(P()->Pin_aliases_lab->text(), QStringLiteral("Initial Pin States"));
        QTRY_COMPARE(P()->PinButtons_Layout->x(), TfrmSettings::PinFieldsX);
        QTRY_COMPARE(Opacity(P()->PinButtons_Layout), 1.0);
        QTRY_COMPARE(P()->PinEditLayout->x(), TfrmSettings::PinHiddenX);
        QTRY_COMPARE(Opacity(P()->PinEditLayout), 0.0);
        QTRY_COMPARE(P()->Pin_aliases_lab->x(), 12);
        // The hint names what the next click will do, so it shows the alias text while the pin
        // states are on view.
        QCOMPARE(FForm->HintForm->HintLabel()->text(), QStringLiteral("Set pin aliases"));
        QVERIFY(P()->PinButtons_Layout->isEnabled());
        // The hidden view is disabled, so its fields cannot take input while off to the side.
        QVERIFY(!P()->PinEditLayout->isEnabled());
        P()->Button1->click();
        QCOMPARE(P()->Pin_aliases_lab->text(), QStringLiteral("Pin Aliases"));
        QTRY_COMPARE(P()->PinEditLayout->x(), TfrmSettings::PinFieldsX);
        QTRY_COMPARE(Opacity(P()->PinEditLayout), 1.0);
        QTRY_COMPARE(P()->PinButtons_Layout->x(), TfrmSettings::PinHiddenX);
        QCOMPARE(FForm->HintForm->HintLabel()->text(), QStringLiteral("Set initial pin states"));
        // The hint is hidden so later tests, which check that no hint is visible, start from a
        // clean screen.
        FForm->HintForm->hide();
    }

    // Ctrl+T slides the page in and out while a project is open, and does nothing without one.
    void slidesInAndOut()
    {
        // With no project open the shortcut leaves the settings button unchecked.
        FForm->ProjectState->SetOpen(false);
        VocoraTest::TypeKey(FForm.get(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(FForm->OpenSettingsButton->isChecked(), false);
        FForm->ProjectState->SetOpen(true);
        VocoraTest::TypeKey(FForm.get(), Qt::Key_T, Qt::ControlModifier);
        QVERIFY(FForm->OpenSettingsButton->isChecked());
        QVERIFY(FForm->IsSettingsShown());
        QTRY_COMPARE(FForm->SettingsLayout->x(), 0);
        // Both areas slide by the same 404: settings to 0 and content to -404.
        QTRY_COMPARE(FForm->ContentLayout->x(), -404);
        VocoraTest::TypeKey(FForm.get(), Qt::Key_T, Qt::ControlModifier);
        QVERIFY(!FForm->OpenSettingsButton->isChecked());
        QTRY_COMPARE(FForm->SettingsLayout->x(), 404);
        QTRY_COMPARE(FForm->ContentLayout->x(), 0);
        // The project is closed again so later slots start without an open project.
        FForm->ProjectState->SetOpen(false);
    }

    void hintsOnScreenAndTheLock()
    {
        FForm->ProjectState->SetOpen(true);
        // The page is slid on screen first; otherwise VerifyHintOnScreen would measure a hint
        // placed for controls outside the window.
        VocoraTest::TypeKey(FForm.get(), Qt::Key_T, Qt::ControlModifier);
        QTRY_COMPARE(FForm->SettingsLayout->x(), 0);
        const QList<QPair<QWidget *, QString>> hints{
            {P()->Acceptance_threshold_edit, QStringLiteral("Acceptance threshold for voice \nrecognition. Default 15.00.")},
            {P()->Voice_recording_interval_cmb, QStringLiteral("How long to listen for voice\ncommand in record mode.")},
            {P()->Buffer_size_cmb, QStringLiteral("Length of the voice command\nbeing recorded in seconds.")},
            {P()->Threshold_edit_cmb,
             QStringLiteral("Minimal sound volume level\nthat can trigger a voice command\nrecognition.")},
            {P()->Notify_master_cmb, QStringLiteral("Send voice command index\n via chosen interface.")},
            {P()->Data_rate_cmb, QStringLiteral("Data rate for UART")},
        };
        // Synthetic enter and leave events are sent straight to each control, so no real mouse is
        // needed. The same two event objects are reused for every control.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QEvent leave(QEvent::Leave);
        for (const auto &[control, text] : hints) {
            QCoreApplication::sendEvent(control, &enter);
            QCOMPARE(FForm->HintForm->HintLabel()->text(), text);
            VocoraTest::VerifyHintOnScreen(FForm->HintForm, control);
            QCoreApplication::sendEvent(control, &leave);
            QVERIFY(!FForm->HintForm->isVisible());
        }
        // The word-length caption explains the lock only while it holds.
        QCoreApplication::sendEvent(P()->Buffer_size_lab, &enter);
        QVERIFY(!FForm->HintForm->isVisible());
        // The lock disables the word-length combo, and the caption's hint then explains why.
        P()->ForbidSettingsChange();
        QVERIFY(!P()->Buffer_size_cmb->isEnabled());
        QCoreApplication::sendEvent(P()->Buffer_size_lab, &enter);
        QCOMPARE(FForm->HintForm->HintLabel()->text(), QStringLiteral("Can be changed before adding\n  first voice command."));
        VocoraTest::VerifyHintOnScreen(FForm->HintForm, P()->Buffer_size_lab);
        QCoreApplication::sendEvent(P()->Buffer_size_lab, &leave);
        P()->AllowSettingsChange();
        QVERIFY(P()->Buffer_size_cmb->isEnabled());
        QCoreApplication::sendEvent(P()->Buffer_size_lab, &enter);
        QVERIFY(!FForm->HintForm->isVisible());
        VocoraTest::TypeKey(FForm.get(), Qt::Key_T, Qt::ControlModifier);
        QTRY_COMPARE(FForm->SettingsLayout->x(), 404);
        // The settings are slid back and the project closed, so the form is left as the other
        // slots expect.
        FForm->ProjectState->SetOpen(false);
    }

    // The noise level's four cases and the interface field, on a scratch pad.
    void updateOptionsAndParams_data()
    {
        QTest::addColumn<bool>("autoBit");
        QTest::addColumn<QString>("noise");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("autoBitAfter");
        QTest::addColumn<uint>("threshold");
        // Each row lists the page's noise text, the scratch pad's starting auto bit, whether the
        // call should report a change, and the expected auto bit and threshold afterwards. The
        // pad's threshold always starts at 7.
        QTest::newRow("bit off, Auto: bit set") << false << "Auto" << true << true << 7u;
        QTest::newRow("bit on, 35: value taken, bit cleared") << true << "35" << true << false << 35u;
        QTest::newRow("bit off, same value: sent again") << false << "7" << true << false << 7u;
        QTest::newRow("bit on, Auto: nothing") << true << "Auto" << false << true << 7u;
    }
    void updateOptionsAndParams()
    {
        QFETCH(bool, autoBit);
        QFETCH(QString, noise);
        QFETCH(bool, changed);
        QFETCH(bool, autoBitAfter);
        QFETCH(uint, threshold);
        P()->SetThresholdString(noise);
        // The pad is zeroed, then filled from the page's own values, so only the noise threshold
        // and auto bit can differ from what the page holds.
        TVocoraScratchPad pad{};
        pad.params.buffSize = uint32_t(P()->GetBufferSize());
        pad.params.recTTW = uint32_t(P()->GetTTW());
        pad.params.dstMax = P()->GetMaxDistance();
        pad.params.commBaud = uint32_t(P()->GetDataRate());
        pad.params.threshold = 7;
        SetOptionField(pad.options, OPTION_AUTO_THRESHOLD, autoBit ? 1 : 0);
        SetOptionField(pad.options, OPTION_COMM_INTF, uint32_t(P()->GetCommIntf()));
        QCOMPARE(P()->UpdateOptionsAndParams(pad), changed);
        QCOMPARE(GetOptionField(pad.options, OPTION_AUTO_THRESHOLD) != 0, autoBitAfter);
        QCOMPARE(pad.params.threshold, threshold);
        // The interface field follows the page.
        P()->SetCommIntf(QStringLiteral("USB"));
        // The second call reports a change because the interface moved to USB, which the test
        // expects to be written as 0.
        QVERIFY(P()->UpdateOptionsAndParams(pad));
        QCOMPARE(GetOptionField(pad.options, OPTION_COMM_INTF), 0u);
        P()->SetWordLength(2000);
        // The returned flag is not checked here. Only the buffer size matters: 2000 ms gives
        // 32000.
        P()->UpdateOptionsAndParams(pad);
        QCOMPARE(pad.params.buffSize, 32000u);
    }

    // "2 s" on the board limited to short words is refused with the message, "1 s" chosen again;
    // on another board, or none, it stays. The picture follows the board.
    void wordLengthAgainstTheBoard()
    {
        // With no board attached, 2 s is accepted as is.
        P()->SetWordLength(2000);
        QCOMPARE(P()->Buffer_size_cmb->currentText(), QStringLiteral("2 s")); // no board
        // The test treats device type 40 as the board that allows only 1 s and 1.5 s, and expects
        // it to show the second board picture.
        PlugIn(40);
        P()->UpdateImage();
        QVERIFY(P()->BoardImageA->isHidden());
        QVERIFY(!P()->BoardImageB->isHidden());
        // The combo is first put on a valid value, so choosing index 2 ("2 s") below is a real
        // change that runs the refusal.
        P()->SetWordLength(1000);
        QString caption;
        // The dialog is modal, so its handler must be registered before the action that opens it.
        // The caption is copied inside the handler because the dialog is closed by the time
        // setCurrentIndex returns.
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            caption = FForm->DialogForm->LabelCaption->text();
            QCOMPARE(FForm->DialogForm->Message(),
                     QStringLiteral("Valid values for this device are 1s and 1.5s. You can change it in the project settings"));
            ACard->SetModalResult(mrOk);
        });
        P()->Buffer_size_cmb->setCurrentIndex(2);
        QCOMPARE(caption, QStringLiteral("Invalid Word length!"));
        QCOMPARE(P()->Buffer_size_cmb->currentText(), QStringLiteral("1 s"));
        QCOMPARE(P()->GetWordLengthMs(), 1000);
        // A project opened with 2 s meets the same rule.
        VocoraTest::AnswerNextModal(mrOk);
        P()->SetWordLength(2000);
        QCOMPARE(P()->GetWordLengthMs(), 1000);

        // The type-40 board is replaced by a type-0 board, which takes 2 s without refusing.
        PlugIn(0);
        P()->UpdateImage();
        QVERIFY(!P()->BoardImageA->isHidden());
        P()->SetWordLength(2000);
        QCOMPARE(P()->Buffer_size_cmb->currentText(), QStringLiteral("2 s"));
    }

    // Before each recording the page's settings reach the board, and only what differs is sent.
    void settingsReachTheBoard()
    {
        // The previous test normally leaves a type-0 board running; this call covers the case
        // where this test runs alone.
        if (!FBoard.Running())
            PlugIn(0);
        P()->SetTTW(10);
        P()->SetWordLength(1500);
        P()->SetMaxDistance(12.5f);
        P()->SetThresholdString(QStringLiteral("40"));
        P()->SetCommIntf(QStringLiteral("USB"));
        P()->SetDataRate(9600);
        // The settings are read back from the board itself, so this checks what was sent rather
        // than the page's values.
        P()->SendSettingsToBrik();
        TVocoraScratchPad pad{};
        QVERIFY(VocoraIntf->ReadScratchPad(&pad));
        QCOMPARE(pad.params.recTTW, 10u);
        // 1500 ms becomes 24000, by the same 16-per-millisecond rule as above.
        QCOMPARE(pad.params.buffSize, 24000u);
        QCOMPARE(pad.params.dstMax, 12.5f);
        QCOMPARE(pad.params.threshold, 40u);
        QCOMPARE(pad.params.commBaud, 9600u);
        QCOMPARE(GetOptionField(pad.options, OPTION_AUTO_THRESHOLD), 0u);
        // USB is expected as interface field 0, while the 9600 rate is still sent.
        QCOMPARE(GetOptionField(pad.options, OPTION_COMM_INTF), 0u);
        P()->SetThresholdString(QStringLiteral("Auto"));
        // Only the noise setting changed, so this send has to set the auto bit the board reports
        // back.
        P()->SendSettingsToBrik();
        QVERIFY(VocoraIntf->ReadScratchPad(&pad));
        QCOMPARE(GetOptionField(pad.options, OPTION_AUTO_THRESHOLD), 1u);
        Unplug();
    }

    // A page first built while a board that takes short words is attached and the project
    // holds 2 s: its reset to 1 s is a step of the history, so the project counts as changed.
    void pageBuiltLateResetsTheWordLengthAsAStep()
    {
        // The board is plugged in before the form is rebuilt, so the new form finds it attached
        // from the start.
        PlugIn(40);
        FForm.reset();
        FForm = VocoraTest::ShowMainForm();
        // Polled because the freshly built form loads its device libraries in its own time.
        QTRY_VERIFY(FForm->FDLLLoaded);
        QVERIFY(VocoraTest::TBoardProcess::WaitConnected(true));
        TProjectSettings *settings = FForm->Document->Settings();
        // Index 2 is set on the project settings directly, so no history step exists yet (canUndo
        // is false).
        settings->SetWordLengthIndex(2);
        QCOMPARE(settings->GetWordLengthMs(), 2000);
        QVERIFY(!FForm->History()->Stack()->canUndo());
        // The page's construction opens the word-length refusal, so the answer must be queued
        // before P() first builds it.
        VocoraTest::AnswerNextModal(mrOk);
        QVERIFY(P());  // built here, on first use
        QCOMPARE(settings->GetWordLengthMs(), 1000);
        QCOMPARE(P()->Buffer_size_cmb->currentText(), QStringLiteral("1 s"));
        // The reset to 1 s went through the history: an undo step exists and the stack is no
        // longer clean.
        QVERIFY(FForm->History()->Stack()->canUndo());
        QVERIFY(!FForm->History()->Stack()->isClean());
        Unplug();
    }
};

// QTEST_MAIN creates the application and runs the private slots in declaration order, with init
// before each test function.
QTEST_MAIN(TSettingsTest)
#include "tst_settings.moc"
