// The voice command commands of the main window, as a user runs them against a real virtual
// board: Ctrl+Ins records a command into a new tab, Ctrl+Del asks before removing it, and both
// do nothing where there is nothing to act on.
#include "VocoraTestSupport.h"
#include "app/unMainForm.h"
#include "audio/unRecordForm.h"
#include "device/unDllLoader.h"
#include "device/unVocoraIntf.h"
#include "ui/unCardForm.h"
#include "ui/unDialogForm.h"
#include "ui/unUtils.h"
#include "views/unProjectViewForm.h"
#include "views/unVoiceCommandForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

class TCommandsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    VocoraTest::TBoardProcess FBoard{QStringLiteral(VOCORA_BOARD_EXE)};
    std::unique_ptr<TdRVocoraMainForm> FForm;

    TVoiceCommandTabCtrl *Tabs() const { return FForm->ProjectViewForm->VoiceCommandTabCtrl; }

    // Runs the add command (the start screen's button, or the view's "+") and records one word
    // named AName on the board.
    void AddCommand(const QString &AName)
    {
        QVERIFY(VocoraTest::RecordCommand(FForm.get(), AName, [this] {
            if (FForm->AddVoiceCmdButton->isVisible())
                FForm->AddVoiceCmdButton->click();
            else
                FForm->ProjectViewForm->AddVoiceCmdButton->click();
        }));
        QCOMPARE(FForm->RecordForm->TitleLabel->text(), QStringLiteral("New Voice Command"));
    }

private slots:
    void initTestCase()
    {
        VocoraTest::ApplyLook();
        const QString socket = FDir.filePath(QStringLiteral("board.sock"));
        qputenv("VOCORA_BOARD_SOCKET", socket.toLocal8Bit());
        // Read as the device libraries load: a board plugged in is found within 20 ms, not 300.
        qputenv("VOCORA_ATTACH_RETRY_MS", "20");
        // Every recording hears a word of the samples, and at once.
        QVERIFY(FBoard.Start({QStringLiteral("--socket"), socket, QStringLiteral("--utterances"),
                              QStringLiteral(VOCORA_SAMPLES), QStringLiteral("--record-delay"), QStringLiteral("50")}));
        FForm = VocoraTest::ShowMainForm();
        QVERIFY(VocoraTest::TBoardProcess::WaitConnected(true));
    }
    void cleanupTestCase()
    {
        FForm.reset();
        FBoard.Stop();
    }

    void nothingToRemoveOrEdit()
    {
        QCOMPARE(Tabs()->ActiveTab(), nullptr);
        const quint64 before = TCardForm::LastShowSerial();
        VocoraTest::TypeKey(FForm.get(), Qt::Key_Delete, Qt::ControlModifier);
        VocoraTest::TypeKey(FForm.get(), Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(TCardForm::LastShowSerial(), before); // no card came up
    }

    void addThenRemoveWithItsQuestion()
    {
        FForm->SetProjectChanged(false);
        AddCommand(QStringLiteral("lights on"));
        AddCommand(QStringLiteral("lights off"));
        QCOMPARE(FForm->ProjectViewForm->GetVoiceCommandsList().size(), size_t(2));
        QCOMPARE(Tabs()->ActiveTab()->text(), QStringLiteral("lights off"));
        QVERIFY(FForm->FProjectChanged); // the view told the window
        QVERIFY(FForm->ProjectViewForm->IsViewPlaced());

        // No: the command, its tab and the changed flag stay.
        FForm->SetProjectChanged(false);
        QString message;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            message = FForm->DialogForm->Message();
            QCOMPARE(FForm->DialogForm->LabelCaption->text(), QStringLiteral("Delete voice command"));
            ACard->SetModalResult(mrNo);
        });
        FForm->ProjectViewForm->Page()->DeleteButton->click();
        QCOMPARE(message, QStringLiteral("Delete \"lights off\" voice command?"));
        QCOMPARE(FForm->ProjectViewForm->GetVoiceCommandsList().size(), size_t(2));
        QVERIFY(!FForm->FProjectChanged);

        // Yes: removed, the project changed; the last one removed brings the start screen back.
        for (int left = 1; left >= 0; --left) {
            VocoraTest::AnswerNextModal(mrYes);
            FForm->actRemoveVoiceCmd->trigger();
            QCOMPARE(FForm->ProjectViewForm->GetVoiceCommandsList().size(), size_t(left));
            QVERIFY(FForm->FProjectChanged);
        }
        QVERIFY(!FForm->ProjectViewForm->IsViewPlaced());
        QCOMPARE(Tabs()->ActiveTab(), nullptr);
    }
};

QTEST_MAIN(TCommandsTest)
#include "tst_commands.moc"
