// Device presence as the user sees it, against a real virtual board on a private socket:
// the status line and indicator follow plugging and unplugging, the wait card, the manual
// disconnect, and an editor without its device libraries. Every test starts its own window,
// with or without a board of its own.
#include "VocoraTestSupport.h"
#include "device/unBrikWaitForm.h"
#include "ui/unDialogForm.h"
#include "device/unDllLoader.h"
#include "ui/unHintForm.h"
#include "app/unMainForm.h"
#include "device/unVocoraIntf.h"

#include <QEnterEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class TPresenceTest : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    QString FSocket;
    VocoraTest::TBoardProcess FBoard{QStringLiteral(VOCORA_BOARD_EXE)};
    std::unique_ptr<TdRVocoraMainForm> FForm;

    void PlugIn()
    {
        QVERIFY(FBoard.Start({QStringLiteral("--socket"), FSocket, QStringLiteral("--utterances"),
                              QStringLiteral(VOCORA_SAMPLES), QStringLiteral("--log"), FDir.filePath(QStringLiteral("board.log"))}));
    }
    // Pulling the cable: no goodbye.
    void Unplug() { FBoard.Stop(true); }
    QString Status() const
    {
        QString t1, t2;
        TStatusLabel::GetText(FForm->StatusLabel, t1, t2);
        return t1;
    }
    void ShowForm()
    {
        FForm = VocoraTest::ShowMainForm();
        QVERIFY(FForm->isActiveWindow());
        // The card polls once a second; the test needs the same polling, only sooner.
        FForm->BrikWaitForm->PollingTimer->setInterval(50);
    }

private slots:
    void initTestCase()
    {
        VocoraTest::ApplyLook();
        FSocket = FDir.filePath(QStringLiteral("board.sock"));
        qputenv("VOCORA_BOARD_SOCKET", FSocket.toLocal8Bit());
        // Read as the device libraries load: a board plugged in is found within 20 ms, not 300.
        qputenv("VOCORA_ATTACH_RETRY_MS", "20");
    }
    void cleanup()
    {
        FForm.reset();
        Unplug();
    }

    // As the editor runs when its libraries cannot be found.
    void withoutLibraries()
    {
        QTemporaryDir empty;
        qputenv("VOCORA_DEVICE_LIB_DIR", empty.path().toLocal8Bit());
        ShowForm();
        qunsetenv("VOCORA_DEVICE_LIB_DIR");
        QVERIFY(!FForm->FDLLLoaded);
        QVERIFY(!DeviceLibrariesError().isEmpty());
        QCOMPARE(Status(), QStringLiteral("DLL loading failed"));
        // Every activation says so again.
        TStatusLabel::SetText(FForm->StatusLabel, QStringLiteral("x"));
        FForm->FormActivate();
        QCOMPARE(Status(), QStringLiteral("DLL loading failed"));
        // Commands that need the board wait for it in vain; Esc gives up.
        VocoraTest::PressKeyInNextModal(Qt::Key_Escape);
        QVERIFY(!TUsbWait::UsbWaitReady());
        QCOMPARE(FForm->BrikWaitForm->ModalResult(), int(mrCancel));
        // The indicator's double click does nothing without a device.
        QTest::mouseDClick(FForm->USBStatusButtonPanel, Qt::LeftButton);
        QCOMPARE(TCardForm::ActiveModal(), nullptr);
    }

    void loadedWithHandlersRegisteredOnActivation()
    {
        ShowForm();
        QVERIFY(FForm->FDLLLoaded);
        QVERIFY(VocoraIntf);
        QCOMPARE(Status(), QStringLiteral("Device disconnected"));
        QVERIFY(VocoraIntf->GetOnConnected());
        QVERIFY(VocoraIntf->GetOnDisconnected());
        // A handler already there is left alone by every later activation.
        const auto previous = VocoraIntf->GetOnConnected();
        static int sentinelCalls = 0;
        const TVocoraHandler sentinel = [] { ++sentinelCalls; };
        VocoraIntf->SetOnConnected(sentinel);
        FForm->FormActivate();
        FForm->FormActivate();
        QVERIFY(VocoraIntf->GetOnConnected() == sentinel);
        VocoraIntf->SetOnConnected(nullptr);
        FForm->FormActivate();
        QVERIFY(VocoraIntf->GetOnConnected() == previous);
        QVERIFY(!FForm->FBrikConnected);
        QVERIFY(!FForm->UsbStatusButton->isChecked());
        QVERIFY(!FForm->BrikWaitForm->Image1->isHidden());
        QVERIFY(FForm->BrikWaitForm->Image2->isHidden());
    }

    // The wait card is built the first time a command waits for the board: made after the
    // board came, it says what a card made before would say by now.
    void waitCardMadeAfterPlugInTellsOfTheBoard()
    {
        FForm = VocoraTest::ShowMainForm();
        QVERIFY(!FForm->BrikWaitForm.IfBuilt());
        PlugIn();
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Device connected"), 5000);
        QVERIFY(!FForm->BrikWaitForm.IfBuilt());
        QCOMPARE(FForm->BrikWaitForm->HeaderLabel->text(), QStringLiteral("Detecting ambient noise"));
        QVERIFY(FForm->BrikWaitForm->Image1->isHidden());
        QVERIFY(!FForm->BrikWaitForm->Image2->isHidden());
        QCOMPARE(FForm->BrikWaitForm->parentWidget(), FForm.get());
    }

    void plugAndUnplugReachTheStatusLine()
    {
        ShowForm();
        QCOMPARE(Status(), QStringLiteral("Device disconnected"));
        PlugIn();
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Device connected"), 5000);
        QVERIFY(FForm->FBrikConnected);
        QVERIFY(FForm->UsbStatusButton->isChecked());
        QCOMPARE(FForm->BrikWaitForm->HeaderLabel->text(), QStringLiteral("Detecting ambient noise"));
        QVERIFY(FForm->BrikWaitForm->Image1->isHidden());
        QVERIFY(!FForm->BrikWaitForm->Image2->isHidden());
        QVERIFY(TUsbWait::UsbWaitReady()); // ready: no card at all
        // The indicator's hint.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(FForm->USBStatusButtonPanel, &enter);
        QVERIFY(FForm->HintForm->isVisible());
        QCOMPARE(FForm->HintForm->HintLabel()->text(), QStringLiteral("Double click to disconnect"));
        VocoraTest::VerifyHintOnScreen(FForm->HintForm, FForm->USBStatusButtonPanel);
        QCoreApplication::sendEvent(FForm->USBStatusButtonPanel, &leave);
        QVERIFY(!FForm->HintForm->isVisible());

        Unplug();
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Device disconnected"), 5000);
        QVERIFY(!FForm->FBrikConnected);
        QVERIFY(!FForm->UsbStatusButton->isChecked());
        QCOMPARE(FForm->BrikWaitForm->HeaderLabel->text(), QStringLiteral("Connect Your Vocora"));
        QCOMPARE(FForm->BrikWaitForm->MessageLabel->text(), QStringLiteral("Please connect the Vocora device to your PC."));
        // Without a device the hint stays away.
        QCoreApplication::sendEvent(FForm->USBStatusButtonPanel, &enter);
        QVERIFY(!FForm->HintForm->isVisible());
    }

    void waitCardClosesByItselfWhenTheBoardAppears()
    {
        ShowForm();
        QVERIFY(!VocoraIntf->IsConnected());
        bool shownAsking = false;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            shownAsking = !FForm->BrikWaitForm->Image1->isHidden();
            PlugIn(); // while the card asks for it
            // A board that never turns up fails the test instead of hanging it.
            QTimer::singleShot(15000, ACard, [ACard] {
                if (ACard->IsModalRunning())
                    ACard->SetModalResult(mrClose);
            });
        });
        QElapsedTimer timer;
        timer.start();
        QVERIFY(TUsbWait::UsbWaitReady());
        QVERIFY(shownAsking);
        QCOMPARE(FForm->BrikWaitForm->ModalResult(), int(mrOk));
        QVERIFY(!FForm->BrikWaitForm->PollingTimer->isActive());
        QVERIFY(!FForm->VocoraActionList->IsSuspended());
        qInfo("board ready after %lld ms", timer.elapsed());
    }

    void manualDisconnect()
    {
        PlugIn();
        ShowForm();
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Device connected"), 5000);
        // No: nothing changes.
        VocoraTest::ClickInNextModal(QStringLiteral("No"));
        QTest::mouseDClick(FForm->USBStatusButtonPanel, Qt::LeftButton);
        QCOMPARE(FForm->DialogForm->LabelCaption->text(), QStringLiteral("Disconnect Device"));
        QCOMPARE(FForm->DialogForm->LabelMessage->text(), QStringLiteral("Do you want to disconnect device?"));
        QVERIFY(VocoraIntf->IsConnected());
        QCOMPARE(Status(), QStringLiteral("Device connected"));
        // Yes: released at once, before the library says anything.
        VocoraTest::ClickInNextModal(QStringLiteral("Yes"));
        QTest::mouseDClick(FForm->USBStatusButtonPanel, Qt::LeftButton);
        QCOMPARE(Status(), QStringLiteral("Device disconnected"));
        QVERIFY(!FForm->UsbStatusButton->isChecked());
        QVERIFY(!FForm->FBrikConnected);
        QVERIFY(!VocoraIntf->IsConnected());
    }

    void escAbandonsTheWait()
    {
        ShowForm();
        QVERIFY(!VocoraIntf->IsConnected());
        VocoraTest::PressKeyInNextModal(Qt::Key_Escape);
        QVERIFY(!TUsbWait::UsbWaitReady());
        QCOMPARE(FForm->BrikWaitForm->ModalResult(), int(mrCancel));
        VocoraTest::OnNextModal([](TCardForm *ACard) { ACard->CloseButton()->click(); });
        QVERIFY(!TUsbWait::UsbWaitReady());
        QCOMPARE(FForm->BrikWaitForm->ModalResult(), int(mrClose));
    }
};

QTEST_MAIN(TPresenceTest)
#include "tst_presence.moc"
