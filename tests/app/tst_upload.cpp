// The upload and the constants export as a user runs them from the main window, against a real
// virtual board: the locked window, the progress panel and the status texts, and F3's card.
// Every test starts a board of its own (with other options where it needs a failing or a
// limited one) and a window that opens a project of its own.
#include "VocoraTestCore.h"
#include "VocoraTestSupport.h"
#include "app/unMainForm.h"
#include "app/unUploadRun.h"
#include "audio/unRecordForm.h"
#include "device/unDllLoader.h"
#include "device/unTestForm.h"
#include "device/unVocoraIntf.h"
#include "export/unExportConstantsForm.h"
#include "ui/unActionList.h"
#include "ui/unCardForm.h"
#include "ui/unDialogForm.h"
#include "ui/unHintForm.h"
#include "ui/unUtils.h"
#include "views/unProjectViewForm.h"
#include "views/unSettingsForm.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class TUploadTest : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    QString FSocket;
    QString FLog;
    int FPlugs = 0;
    VocoraTest::TBoardProcess FBoard{QStringLiteral(VOCORA_BOARD_EXE)};
    std::unique_ptr<TdRVocoraMainForm> FForm;

    // Plugs in a fresh board with these extra options (the one before is unplugged first),
    // logging into a file of its own; true once the window (if any) sees it.
    bool PlugIn(const QStringList &AOptions = {})
    {
        if (FBoard.Running()) {
            FBoard.Stop(true);
            if (FForm && !VocoraTest::WaitUntil([this] { return !FForm->FBrikConnected; }, 10000))
                return false;
        }
        FLog = FDir.filePath(QStringLiteral("board%1.log").arg(++FPlugs));
        if (!FBoard.Start(QStringList{QStringLiteral("--socket"), FSocket, QStringLiteral("--utterances"),
                                      QStringLiteral(VOCORA_SAMPLES), QStringLiteral("--log"), FLog}
                          + AOptions))
            return false;
        return !FForm || VocoraTest::WaitUntil([this] { return FForm->FBrikConnected; }, 10000);
    }
    // A board with these options, and a window that opens a project of these commands as the
    // program does when given its file; true once the window shows them and sees the board.
    bool SetUp(const QStringList &ACommands, const QStringList &ABoardOptions = {})
    {
        if (!PlugIn(ABoardOptions))
            return false;
        const QString file = FDir.filePath(QStringLiteral("upload%1.vcp").arg(FPlugs));
        VocoraTest::WriteProjectFile(file, ACommands);
        FForm = VocoraTest::ShowMainForm({file});
        return FForm->IsProjectOpen()
               && FForm->ProjectViewForm->VoiceCommandTabCtrl->TabCount() == int(ACommands.size())
               && VocoraTest::WaitUntil([this] { return FForm->FBrikConnected; }, 10000);
    }
    static QStringList Lights() { return {QStringLiteral("lights on"), QStringLiteral("lights off")}; }
    // The board's log lines of one operation.
    QStringList LogLines(const QString &AOp) const
    {
        QFile file(FLog);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (line.startsWith(AOp + QLatin1Char(' ')))
                lines << line;
        return lines;
    }
    QString Status() const
    {
        QString t1, t2;
        TStatusLabel::GetText(FForm->StatusLabel, t1, t2);
        return t1 + t2;
    }
    QPoint ContentMiddle() const { return FForm->ContentArea->geometry().center(); }
    TUploadRun::TPhase Phase() const { return FForm->UploadRun()->Phase(); }

    // The window takes commands again after an upload, whatever its outcome.
    void VerifyUnlocked()
    {
        QCOMPARE(TControlUtils::GetTag(FForm->UploadProjectButton), 0);
        QVERIFY(!FForm->UploadProjectButton->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!FForm->VocoraActionList->IsSuspended());
        for (QAction *action : {FForm->actUpload, FForm->actNewProject, FForm->actOpenProject, FForm->actShowSettings})
            QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
        for (QToolButton *button : {FForm->NewProjectButton, FForm->OpenProjectButton, FForm->OpenSettingsButton,
                                    FForm->UploadProjectButton})
            QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
        QVERIFY(FForm->childAt(ContentMiddle()) != FForm->ContentHidePanel);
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
    void init()
    {
        // The status line's hold after an upload, shortened.
        qputenv("VOCORA_UPLOAD_STATUS_MS", "100");
    }
    void cleanup()
    {
        FForm.reset();
        FBoard.Stop();
    }

    void withoutCommandsNothingHappens()
    {
        QVERIFY(SetUp({}));
        QVERIFY(!FForm->actUpload->isEnabled());
        QVERIFY(!FForm->UploadProjectButton->isEnabled());
        const QString status = Status();
        const quint64 cards = TCardForm::LastShowSerial();
        FForm->actUploadExecute(); // invoked anyway
        QCOMPARE(TControlUtils::GetTag(FForm->UploadProjectButton), 0);
        QVERIFY(!FForm->ProgressPanel->isVisible());
        QCOMPARE(Status(), status);
        QCOMPARE(TCardForm::LastShowSerial(), cards);
        QVERIFY(LogLines(QStringLiteral("PREPARE_UPLOAD")).isEmpty());
        QCOMPARE(Phase(), TUploadRun::TPhase::Idle);
    }

    void uploadsWithTheWindowLocked()
    {
        QVERIFY(SetUp(Lights()));
        QVERIFY(FForm->actUpload->isEnabled());
        // The pointer rests on the button: its balloon is up until the upload starts.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(FForm->UploadProjectButton, &enter);
        QVERIFY(FForm->HintForm->isVisible());

        // Looked at from inside the upload, as soon as it lets the event loop run.
        bool looked = false;
        QTimer::singleShot(0, FForm.get(), [&] {
            looked = true;
            QCOMPARE(Phase(), TUploadRun::TPhase::Running);
            QVERIFY(!FForm->HintForm->isVisible());
            QCOMPARE(TControlUtils::GetTag(FForm->UploadProjectButton), 1);
            QCOMPARE(FForm->childAt(ContentMiddle()), FForm->ContentHidePanel);
            QVERIFY(FForm->VocoraActionList->IsSuspended());
            for (QAction *action : FForm->VocoraActionList->Actions())
                QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
            for (QToolButton *button :
                 {FForm->NewProjectButton, FForm->SaveProjectButton, FForm->OpenProjectButton, FForm->OpenSettingsButton})
                QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
            QVERIFY(FForm->ProgressPanel->isVisible());
            QCOMPARE(FForm->FProgessValue, 95);
            // A second upload and the close button do nothing.
            FForm->actUploadExecute();
            QCOMPARE(FForm->FProgessValue, 95);
            QCOMPARE(FForm->ProgressTimer->interval(), 50);
            FForm->CloseButton->click();
            QVERIFY(FForm->isVisible());
        });
        FForm->UploadProjectButton->click();
        QVERIFY(looked);

        QCOMPARE(Status(), QStringLiteral("Uploaded !"));
        QCOMPARE(FForm->ProgressBar->value(), 100);
        QCOMPARE(FForm->UploadingLabel->text(), QStringLiteral("Uploading (100)%"));
        VocoraTest::VerifyTextFits(FForm->UploadingLabel);
        VerifyUnlocked();
        QVERIFY(FForm->isVisible());
        // One upload reached the board: the three blocks and the record with both commands.
        QCOMPARE(LogLines(QStringLiteral("PREPARE_UPLOAD")).size(), 1);
        QCOMPARE(LogLines(QStringLiteral("WRITE_MEMORY")).size(), 3);
        const QStringList record = LogLines(QStringLiteral("WRITE_SCRATCHPAD"));
        QCOMPARE(record.size(), 1);
        QVERIFY2(record.first().contains(QStringLiteral("rCount=2 ")), qPrintable(record.first()));

        // The panel goes after a moment, and the status line returns to the device.
        QCOMPARE(Phase(), TUploadRun::TPhase::ShowingResult);
        QTRY_VERIFY(!FForm->ProgressPanel->isVisible());
        QCOMPARE(Status(), QStringLiteral("Uploaded !"));
        QTRY_COMPARE(Status(), QStringLiteral("Device connected"));
        QCOMPARE(Phase(), TUploadRun::TPhase::Idle);
    }

    // The session's first upload, made before the test card ever showed the project: the card
    // trusts it and does not warn.
    void testCardTrustsTheFirstUpload()
    {
        QVERIFY(SetUp(Lights()));
        FForm->UploadProjectButton->click();
        QCOMPARE(Status(), QStringLiteral("Uploaded !"));
        bool warned = true;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            QCOMPARE(ACard, static_cast<TCardForm *>(TestForm));
            warned = TestForm->StaleLabel->isVisible();
            QTest::keyClick(ACard, Qt::Key_Escape);
        });
        VocoraTest::TypeKey(FForm.get(), Qt::Key_F5);
        QVERIFY(!warned);
    }

    void failingFirstWriteStopsTheRest()
    {
        QVERIFY(SetUp(Lights(), {QStringLiteral("--fail"), QStringLiteral("WriteMemory:once")}));
        FForm->actUpload->trigger();
        QCOMPARE(Status(), QStringLiteral("Failed !"));
        QCOMPARE(FForm->ProgressBar->value(), 100);
        QCOMPARE(LogLines(QStringLiteral("WRITE_MEMORY")).size(), 1);
        QVERIFY(LogLines(QStringLiteral("WRITE_SCRATCHPAD")).isEmpty());
        VerifyUnlocked();
    }

    void commandWithoutTemplateIsRefusedWithACard()
    {
        QVERIFY(SetUp(Lights()));
        TVoiceCommand *command = FForm->ProjectViewForm->GetVoiceCommand(1);
        QVERIFY(command);
        const QByteArray pattern = command->GetVoicePattern();
        command->SetVoicePattern(QByteArray(4, '\0'));
        const qsizetype prepared = LogLines(QStringLiteral("PREPARE_UPLOAD")).size();
        QString caption, message;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            caption = FForm->DialogForm->LabelCaption->text();
            message = FForm->DialogForm->Message();
            ACard->SetModalResult(mrOk);
        });
        FForm->actUpload->trigger();
        command->SetVoicePattern(pattern);
        QCOMPARE(caption, QStringLiteral("Upload Failed"));
        QVERIFY2(message.contains(QStringLiteral("\"lights off\"")), qPrintable(message));
        QCOMPARE(Status(), QStringLiteral("Failed !"));
        QCOMPARE(FForm->ProgressBar->value(), 95);
        // Refused before the board was asked to prepare (which erases its commands).
        QCOMPARE(LogLines(QStringLiteral("PREPARE_UPLOAD")).size(), prepared);
        VerifyUnlocked();
    }

    void shortWordBoardRefusesTwoSecondWords()
    {
        QVERIFY(SetUp(Lights()));
        // Chosen while the board takes it; the limited board comes afterwards.
        FForm->frmSettings->SetWordLength(2000);
        QVERIFY(PlugIn({QStringLiteral("--device-type"), QStringLiteral("40")}));
        QString caption;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            caption = FForm->DialogForm->LabelCaption->text();
            ACard->SetModalResult(mrOk);
        });
        FForm->actUpload->trigger();
        QCOMPARE(caption, QStringLiteral("Invalid Word length!"));
        QCOMPARE(Status(), QStringLiteral("Failed !"));
        QCOMPARE(FForm->ProgressBar->value(), 95);
        QVERIFY(LogLines(QStringLiteral("PREPARE_UPLOAD")).isEmpty());
        QVERIFY(LogLines(QStringLiteral("WRITE_MEMORY")).isEmpty());
        VerifyUnlocked();
    }

    void f3ExportsTheCommands()
    {
        QVERIFY(SetUp(Lights()));
        const QString file = FDir.filePath(QStringLiteral("commands.c"));
        for (const bool cancel : {true, false}) {
            FForm->frmExportConstants->SetSaveFileFunc(
                [&](const QString &, const QString &, const QString &) { return cancel ? QString() : file; });
            bool suspended = false;
            VocoraTest::OnNextModal([&](TCardForm *ACard) {
                QCOMPARE(ACard, FForm->frmExportConstants);
                suspended = FForm->VocoraActionList->IsSuspended();
                FForm->frmExportConstants->ExportBtn->click();
            });
            VocoraTest::TypeKey(FForm.get(), Qt::Key_F3);
            QVERIFY(suspended);
            QCOMPARE(FForm->frmExportConstants->ModalResult(), int(mrOk));
            QVERIFY(!FForm->VocoraActionList->IsSuspended());
            QCOMPARE(QFile::exists(file), !cancel);
        }
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        QVERIFY(text.contains("const VCMD_LIGHTS_ON = 0;\r\n"));
        QVERIFY(text.contains("const VCMD_LIGHTS_OFF = 1;\r\n"));
    }

    // The board lost in the middle of the upload's last write: the user is told that it failed
    // before the line turns to the device state. The panel's text starts with its bar, not at
    // the last run's percentage.
    void lostBoardShowsTheFailureFirst()
    {
        // Long enough to outlast the library's reports of the board going and coming back.
        qputenv("VOCORA_UPLOAD_STATUS_MS", "600000");
        QVERIFY(SetUp(Lights(), {QStringLiteral("--vanish"), QStringLiteral("WRITE_SCRATCHPAD:once")}));
        // The panel's text of an earlier run.
        FForm->ShowUploadProgress(100);
        QSignalSpy usb(FForm->UsbStatusButton, &QToolButton::toggled);
        QString labelAtStart, barAtStart;
        QTimer::singleShot(0, FForm.get(), [&] {
            labelAtStart = FForm->UploadingLabel->text();
            barAtStart = QStringLiteral("Uploading (%1)%").arg(FForm->ProgressBar->value());
        });
        FForm->UploadProjectButton->click();
        QCOMPARE(labelAtStart, barAtStart);
        QCOMPARE(Status(), QStringLiteral("Failed !"));
        QCOMPARE(LogLines(QStringLiteral("WRITE_MEMORY")).size(), 3);
        // The library tells of the board going (and coming back): the outcome stays.
        QTRY_VERIFY_WITH_TIMEOUT(usb.contains(QVariantList{false}), 10000);
        QCOMPARE(Status(), QStringLiteral("Failed !"));
        VerifyUnlocked();
        QTRY_VERIFY(!FForm->ProgressPanel->isVisible());
        QCOMPARE(Status(), QStringLiteral("Failed !"));
        // Its while over, the line tells the device state.
        FForm->ProgressTimer->start(0);
        QTRY_VERIFY(Status() == (FForm->FBrikConnected ? QStringLiteral("Device connected")
                                                       : QStringLiteral("Device disconnected")));
    }
};

QTEST_MAIN(TUploadTest)
#include "tst_upload.moc"
