// Projects as a user handles them through the main window: the untitled project of a first
// start, saving (with the save dialog, the forced extension and failures that keep the old
// file), opening, the questions about unsaved changes, a project handed over by a second
// start, and the settings file that remembers the window's place and the last project.
#include "VocoraTestSupport.h"
#include "app/unMainForm.h"
#include "app/unMainPanels.h"
#include "model/unAppSettingsFile.h"
#include "model/unProjectSerializer.h"
#include "model/unProjectSettings.h"
#include "ui/unCardAnimation.h"
#include "ui/unCardForm.h"
#include "ui/unDialogForm.h"
#include "ui/unUtils.h"
#include "views/unNewProjectForm.h"
#include "views/unProjectViewForm.h"
#include "views/unSettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

namespace {

void WriteProject(const QString &AFile, const QStringList &ANames)
{
    VocoraTest::WriteProjectFile(AFile, ANames);
}

using VocoraTest::ReadAll;

using VocoraTest::StatusText;

// QTRY_VERIFY looks again every 50 ms; what these tests wait for (a card gone, the window active
// again) comes within a few, and there are many such waits. qWaitFor looks every few ms.
#define LC_TRY_VERIFY(expr) QVERIFY2(QTest::qWaitFor([&] { return bool(expr); }, 5000), #expr)
#define LC_TRY_COMPARE(actual, expected)                                              \
    do {                                                                              \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, 5000);          \
        QCOMPARE(actual, expected);                                                   \
    } while (false)

// Closes, with Close, any card shown after ASerial while the guard lives: a card that must not
// appear then fails the test instead of waiting for an answer that never comes.
class TUnexpectedCards : public QObject
{
public:
    explicit TUnexpectedCards(quint64 ASerial) : FSerial(ASerial)
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            TCardForm *card = TCardForm::ActiveModal();
            if (card && card->ShowSerial() > FSerial && card->IsModalRunning()) {
                FSerial = card->ShowSerial();
                ++Count;
                if (auto *dialog = qobject_cast<TDialogForm *>(card))
                    Captions << dialog->LabelCaption->text();
                card->SetModalResult(mrClose);
            }
        });
        timer->start(10);
    }
    int Count = 0;
    // The captions of the message cards among them.
    QStringList Captions;

private:
    quint64 FSerial;
};

} // namespace

class TLifecycleTest : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    QString FBoardSocket;
    VocoraTest::TBoardProcess FBoard{QStringLiteral(VOCORA_BOARD_EXE)};
    std::unique_ptr<TdRVocoraMainForm> FForm;

    QString Path(const QString &AName) const { return FDir.filePath(AName); }
    TVoiceCommandTabCtrl *Tabs() const { return FForm->ProjectViewForm->VoiceCommandTabCtrl; }
    QString SettingsFile() const { return QDir(VocoraTest::ProgramFolder()).filePath(QStringLiteral("settings.xml")); }

    // An edit the user makes: a pin alias on the settings page.
    void ChangeSomething(const QString &AAlias = QStringLiteral("Lamp"))
    {
        QLineEdit *alias = FForm->frmSettings->GetAlias(0);
        alias->setText(AAlias);
        QVERIFY(FForm->FProjectChanged);
    }

    void OpenThroughDialog(const QString &AFile)
    {
        FForm->OpenFileFunc = [AFile](const QString &) { return AFile; };
        FForm->actOpenProject->trigger();
    }

    void WriteSettings(const QByteArray &AText)
    {
        QFile file(SettingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(AText);
    }

private slots:
    void initTestCase()
    {
        qputenv("VOCORA_STATUS_NOTE_MS", "300");
        // Boards a test starts are found here; none runs unless a test starts one. The link
        // looks for one often, so that a started board is found at once.
        FBoardSocket = FDir.filePath(QStringLiteral("board.sock"));
        qputenv("VOCORA_BOARD_SOCKET", FBoardSocket.toLocal8Bit());
        qputenv("VOCORA_ATTACH_RETRY_MS", "20");
        // These tests check what the cards say and do, not how they move (the card tests run the
        // animations): cards come and go at once.
        TFormAnimation::SetDurationMs(0);
        VocoraTest::ApplyLook();
    }
    void init()
    {
        // These start the window themselves, as the program would with their settings or
        // arguments: a window shown first would only be thrown away.
        static const QByteArrayList startTheirOwn{"aRefusedProjectGivenAtStartUp", "settingsFile", "settingsFilePositions"};
        if (!startTheirOwn.contains(QByteArray(QTest::currentTestFunction())))
            FForm = VocoraTest::ShowMainForm();
    }
    void cleanup()
    {
        FForm.reset();
        QFile::remove(SettingsFile());
    }

    void firstStartUntitledThenSaveAsDemoTxt()
    {
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("Untitled.vcp"));
        QVERIFY(FForm->IsProjectOpen());
        QVERIFY(!FForm->actSaveProject->isEnabled());
        QVERIFY(FForm->FNeedSaveDialog);
        const QString projects = QDir(VocoraTest::ProgramFolder()).filePath(QStringLiteral("Projects"));
        QVERIFY(QFileInfo(projects).isDir());
        QCOMPARE(FForm->NewProjectForm->DestinationEdit->text(), QDir::toNativeSeparators(projects));

        // A changed pin alias marks the project: a star, and Save comes alive.
        ChangeSomething();
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("Untitled.vcp*"));
        QVERIFY(FForm->SaveProjectButton->isEnabled());

        // The first save asks where, starting at Untitled in the Projects folder; a typed
        // extension gives way to ".vcp".
        QString proposed;
        FForm->SaveFileFunc = [&](const QString &AFile) {
            proposed = AFile;
            return Path(QStringLiteral("demo.txt"));
        };
        VocoraTest::TypeKey(FForm.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(QDir::cleanPath(proposed), QDir::cleanPath(QDir(projects).filePath(QStringLiteral("Untitled"))));
        QVERIFY(QFileInfo::exists(Path(QStringLiteral("demo.vcp"))));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("demo.txt"))));
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("demo.vcp"));
        QVERIFY(!FForm->FProjectChanged);
        QVERIFY(!FForm->FNeedSaveDialog);
        QVERIFY(!FForm->actSaveProject->isEnabled());

        // The next save goes to the same file without asking.
        ChangeSomething(QStringLiteral("Fan"));
        FForm->SaveFileFunc = [](const QString &) -> QString {
            QTest::qFail("the save dialog was shown again", __FILE__, __LINE__);
            return QString();
        };
        FForm->actSaveProject->trigger();
        QVERIFY(ReadAll(Path(QStringLiteral("demo.vcp"))).contains("Fan"));

        // And it opens again as it was saved.
        FForm->CloseCurrentProject();
        QVERIFY(FForm->OpenProject(Path(QStringLiteral("demo.vcp"))));
        QCOMPARE(FForm->frmSettings->GetPinAlias(0), QStringLiteral("Fan"));
    }

    // The project's file dialogs stand on their own (no owner, so no dark look reaches them),
    // modal and centred over the window, which has the keyboard again once they are gone.
    void fileDialogsGiveTheKeyboardBack_data()
    {
        QTest::addColumn<QString>("dialogName");
        QTest::newRow("open") << QStringLiteral("OpenProjectDialog");
        QTest::newRow("save") << QStringLiteral("SaveProjectDialog");
    }
    void fileDialogsGiveTheKeyboardBack()
    {
        QFETCH(QString, dialogName);
        FForm->CreateFileDialogs();
        LC_TRY_VERIFY(FForm->isActiveWindow());
        const auto dialog = VocoraTest::CancelNextFileDialog();
        // The untitled project of a first start asks for its file on Ctrl+S, once it has changed.
        if (dialogName.startsWith(QLatin1String("Save")))
            ChangeSomething();
        VocoraTest::TypeKey(FForm.get(), dialogName.startsWith(QLatin1String("Open")) ? Qt::Key_O : Qt::Key_S,
                            Qt::ControlModifier);
        LC_TRY_COMPARE(dialog->name, dialogName);
        QVERIFY(!dialog->owner);
        QCOMPARE(dialog->modality, Qt::ApplicationModal);
        const QPoint centre = dialog->centre;
        QVERIFY2((centre - FForm->frameGeometry().center()).manhattanLength() <= 8,
                 qPrintable(QStringLiteral("dialog centre %1,%2").arg(centre.x()).arg(centre.y())));
        LC_TRY_VERIFY(FForm->isActiveWindow());
    }

    void openingAThreeCommandProject()
    {
        const QString file = Path(QStringLiteral("three.vcp"));
        WriteProject(file, {QStringLiteral("Lights on"), QStringLiteral("Lights off"), QStringLiteral("Fan")});
        OpenThroughDialog(file);
        QCOMPARE(Tabs()->TabCount(), 3);
        QCOMPARE(Tabs()->Tab(0)->text(), QStringLiteral("Lights on"));
        QCOMPARE(Tabs()->Tab(2)->text(), QStringLiteral("Fan"));
        QCOMPARE(FForm->ProjectViewForm->TabListCombo->count(), 3);
        QCOMPARE(Tabs()->TabIndex(), 2);
        QVERIFY(Tabs()->Tab(2)->isVisible());
        QVERIFY(FForm->frmSettings->IsWordLengthLocked());
        QVERIFY(FForm->ProjectViewForm->IsViewPlaced());
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("three.vcp"));
        QVERIFY(!FForm->FProjectChanged);
        QVERIFY(!FForm->actSaveProject->isEnabled());
        // Opening and selecting changed nothing; the file is remembered for the next start.
        QCOMPARE(FForm->ProjectState->FileName(), file);
        QCOMPARE(FForm->FProjectSerializer->GetProjectName(), file);
    }

    void openingAFileThatIsNoProject()
    {
        const QString current = Path(QStringLiteral("current.vcp"));
        WriteProject(current, {QStringLiteral("Door")});
        OpenThroughDialog(current);
        const QString file = Path(QStringLiteral("notes.vcp"));
        QFile junk(file);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("shopping list\n");
        junk.close();
        // The status note lasts long enough here that it is still there when looked at, however
        // slow the machine; below, a short one shows it going.
        qputenv("VOCORA_STATUS_NOTE_MS", "600000");
        const auto noteBack = qScopeGuard([] { qputenv("VOCORA_STATUS_NOTE_MS", "300"); });
        // The reason is said in a card that stays until the user has read it.
        QString caption, message;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            caption = FForm->DialogForm->LabelCaption->text();
            message = FForm->DialogForm->Message();
            ACard->SetModalResult(mrOk);
        });
        OpenThroughDialog(file);
        QCOMPARE(caption, QStringLiteral("Open project"));
        QVERIFY2(message.startsWith(QStringLiteral("\"notes.vcp\" was not opened. The document is not well-formed XML")),
                 qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral("The open project stays as it was.")), qPrintable(message));
        // The project that was open stays, with its command and its commands alive.
        QVERIFY(FForm->IsProjectOpen());
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("current.vcp"));
        QCOMPARE(Tabs()->TabCount(), 1);
        QVERIFY(FForm->ProjectViewForm->IsViewPlaced());
        QVERIFY(FForm->AddVoiceCmdButton->isEnabled());
        QVERIFY(FForm->actShowSettings->isEnabled());
        QCOMPARE(FForm->FProjectSerializer->GetProjectName(), current);
        // The status line says so too, for a while.
        QCOMPARE(StatusText(FForm.get()), QStringLiteral("Not opened: notes.vcp"));
        QVERIFY(FForm->StatusLabel->toolTip().contains(QStringLiteral("notes.vcp")));
        // Once its time is over, the line says the device's state again.
        qputenv("VOCORA_STATUS_NOTE_MS", "1");
        VocoraTest::AnswerNextModal(mrOk);
        OpenThroughDialog(file);
        LC_TRY_COMPARE(StatusText(FForm.get()).trimmed(), QStringLiteral("Device disconnected"));
    }

    // A project the editor refuses leaves the open one as it was, and the next save neither
    // fails nor writes what the editor would refuse; a project it takes is saved and opens again.
    void refusedAndAdjustedOpenings_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<int>("boardType"); // -1: no board
        QTest::addColumn<bool>("opens");
        QTest::newRow("word length 2500") << QByteArray("<WordLength>1000</WordLength>")
                                          << QByteArray("<WordLength>2500</WordLength>") << -1 << false;
        QTest::newRow("data rate 1234") << QByteArray("<DataRate>115200</DataRate>")
                                        << QByteArray("<DataRate>1234</DataRate>") << -1 << false;
        QTest::newRow("recording timeout 7") << QByteArray("<RecordingTimeout>5</RecordingTimeout>")
                                             << QByteArray("<RecordingTimeout>7</RecordingTimeout>") << -1 << false;
        QTest::newRow("no NotifyMaster") << QByteArray("<NotifyMaster>UART</NotifyMaster>") << QByteArray() << -1
                                         << true;
        QTest::newRow("2 s with a board for short words") << QByteArray("<WordLength>1000</WordLength>")
                                                          << QByteArray("<WordLength>2000</WordLength>") << 40 << true;
    }

    void refusedAndAdjustedOpenings()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(int, boardType);
        QFETCH(bool, opens);
        if (boardType >= 0) {
            QVERIFY(FBoard.Start({QStringLiteral("--socket"), FBoardSocket, QStringLiteral("--utterances"),
                                  QStringLiteral(VOCORA_SAMPLES), QStringLiteral("--device-type"),
                                  QString::number(boardType)}));
            QVERIFY(VocoraTest::TBoardProcess::WaitConnected(true));
        }
        const auto unplug = qScopeGuard([this] {
            if (FBoard.Running()) {
                FBoard.Stop();
                VocoraTest::TBoardProcess::WaitConnected(false);
            }
        });
        // The first save after the untitled start asks where; the proposal is taken.
        FForm->SaveFileFunc = [](const QString &AFile) { return AFile; };
        // The project open before: one command, the interface USB, an alias not yet saved.
        const QString current = Path(QStringLiteral("current.vcp"));
        WriteProject(current, {QStringLiteral("Door")});
        OpenThroughDialog(current);
        FForm->frmSettings->Notify_master_cmb->setCurrentIndex(1);
        ChangeSomething(QStringLiteral("Porch"));

        const QString file = Path(QStringLiteral("next.vcp"));
        WriteProject(file, {QStringLiteral("Fan"), QStringLiteral("Heater")});
        QByteArray text = ReadAll(file);
        QVERIFY(text.contains(from));
        text.replace(from, to);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
        out.close();

        // Ctrl+O: the save question (No), the file, then what the opening has to say, if anything.
        VocoraTest::AnswerNextModal(mrNo);
        FForm->OpenFileFunc = [file](const QString &) { return file; };
        QStringList captions;
        {
            TUnexpectedCards cards(TCardForm::LastShowSerial() + 1);
            VocoraTest::TypeKey(FForm.get(), Qt::Key_O, Qt::ControlModifier);
            LC_TRY_VERIFY(!TCardForm::AnyCardBusy());
            captions = cards.Captions;
        }
        QStringList expected;
        if (!opens)
            expected << QStringLiteral("Open project");
        else if (boardType == 40)
            expected << QStringLiteral("Invalid Word length!");
        QCOMPARE(captions, expected);

        const auto settingsShown = [this] {
            TfrmSettings *page = FForm->frmSettings;
            for (QComboBox *list : {page->Voice_recording_interval_cmb, page->Buffer_size_cmb, page->Notify_master_cmb,
                                    page->Data_rate_cmb})
                QVERIFY2(list->currentIndex() >= 0, qPrintable(list->objectName()));
        };
        settingsShown();
        QString saved;
        if (!opens) {
            // All as it was: the project, its command, its settings, its unsaved alias, its title.
            QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("current.vcp*"));
            QCOMPARE(Tabs()->TabCount(), 1);
            QVERIFY(FForm->AddVoiceCmdButton->isEnabled());
            QCOMPARE(FForm->frmSettings->GetPinAlias(0), QStringLiteral("Porch"));
            QCOMPARE(FForm->frmSettings->Notify_master_cmb->currentText(), QStringLiteral("USB"));
            QCOMPARE(FForm->frmSettings->Buffer_size_cmb->currentText(), QStringLiteral("1 s"));
            saved = current;
        } else {
            QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("next.vcp"));
            QCOMPARE(Tabs()->TabCount(), 2);
            // A missing interface is the one chosen; 2 s becomes what the board takes.
            QCOMPARE(FForm->frmSettings->Notify_master_cmb->currentText(),
                     to.isEmpty() ? QStringLiteral("USB") : QStringLiteral("UART"));
            QCOMPARE(FForm->frmSettings->Buffer_size_cmb->currentText(), QStringLiteral("1 s"));
            ChangeSomething(QStringLiteral("Porch"));
            saved = file;
        }
        // Ctrl+S writes, with no card and no crash; the file opens again as it was saved.
        {
            TUnexpectedCards cards(TCardForm::LastShowSerial());
            VocoraTest::TypeKey(FForm.get(), Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(cards.Count, 0);
        }
        QVERIFY(!FForm->FProjectChanged);
        const QByteArray written = ReadAll(saved);
        QVERIFY(written.contains("<PinAlias>Porch</PinAlias>"));
        QVERIFY(!written.contains("<NotifyMaster/>"));
        FForm->frmSettings->Notify_master_cmb->setCurrentIndex(0);
        FForm->CloseCurrentProject();
        {
            TUnexpectedCards cards(TCardForm::LastShowSerial());
            QVERIFY(FForm->OpenProject(saved));
            QCOMPARE(cards.Count, 0);
        }
        QCOMPARE(FForm->frmSettings->GetPinAlias(0), QStringLiteral("Porch"));
        QCOMPARE(FForm->frmSettings->Notify_master_cmb->currentText(), opens && !to.isEmpty() ? QStringLiteral("UART")
                                                                                              : QStringLiteral("USB"));
        QCOMPARE(FForm->frmSettings->GetWordLengthMs(), 1000);
        QCOMPARE(Tabs()->TabCount(), opens ? 2 : 1);
    }

    // A project refused as the program starts: the untitled project takes its place, the card
    // says why once the window is up, and the untitled project saves.
    void aRefusedProjectGivenAtStartUp()
    {
        FForm.reset();
        const QString file = Path(QStringLiteral("given.vcp"));
        WriteProject(file, {QStringLiteral("A")});
        QByteArray text = ReadAll(file);
        text.replace("<WordLength>1000</WordLength>", "<WordLength>2500</WordLength>");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
        out.close();
        QString message;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            message = qobject_cast<TDialogForm *>(ACard)->Message();
            ACard->SetModalResult(mrOk);
        });
        FForm = VocoraTest::ShowMainForm({file});
        LC_TRY_VERIFY(!message.isEmpty());
        LC_TRY_VERIFY(!TCardForm::AnyCardBusy());
        QVERIFY2(message.contains(QStringLiteral("2500 is not one of the allowed values")), qPrintable(message));
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("Untitled.vcp"));
        QCOMPARE(FForm->frmSettings->Buffer_size_cmb->currentText(), QStringLiteral("1 s"));
        ChangeSomething();
        FForm->SaveFileFunc = [this](const QString &) { return Path(QStringLiteral("rescued.vcp")); };
        VocoraTest::TypeKey(FForm.get(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(ReadAll(Path(QStringLiteral("rescued.vcp"))).contains("<WordLength>1000</WordLength>"));
    }

    // A value that cannot be written ends the save with a message, never the program, whichever
    // command saves; the project stays open with its changes.
    void aSaveThatCannotSerializeIsAMessage_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Ctrl+S") << "save";
        QTest::newRow("Ctrl+N, Yes") << "new";
        QTest::newRow("closing, Yes") << "close";
    }

    void aSaveThatCannotSerializeIsAMessage()
    {
        QFETCH(QString, command);
        FForm->SaveFileFunc = [](const QString &AFile) { return AFile; };
        const QString file = Path(QStringLiteral("kept.vcp"));
        WriteProject(file, {QStringLiteral("Door")});
        OpenThroughDialog(file);
        const QByteArray before = ReadAll(file);
        ChangeSomething();
        // No state a user reaches, but one a fault could leave: a list without a selection.
        FForm->frmSettings->Data_rate_cmb->setCurrentIndex(-1);
        QString message;
        const auto answerWithYes = [&] {
            VocoraTest::OnNextModal([&](TCardForm *AQuestion) {
                AQuestion->SetModalResult(mrYes);
                VocoraTest::OnNextModal([&](TCardForm *ACard) {
                    message = FForm->DialogForm->Message();
                    ACard->SetModalResult(mrOk);
                });
            });
        };
        if (command == QLatin1String("save")) {
            VocoraTest::OnNextModal([&](TCardForm *ACard) {
                message = FForm->DialogForm->Message();
                ACard->SetModalResult(mrOk);
            });
            VocoraTest::TypeKey(FForm.get(), Qt::Key_S, Qt::ControlModifier);
        } else if (command == QLatin1String("new")) {
            answerWithYes();
            TUnexpectedCards noNewProjectCard(TCardForm::LastShowSerial() + 2);
            VocoraTest::TypeKey(FForm.get(), Qt::Key_N, Qt::ControlModifier);
            QCOMPARE(noNewProjectCard.Count, 0);
        } else {
            answerWithYes();
            FForm->CloseButton->click();
            QVERIFY(FForm->isVisible());
        }
        LC_TRY_VERIFY(!TCardForm::AnyCardBusy());
        QVERIFY2(message.startsWith(QStringLiteral("\"kept.vcp\" was not saved. Not valid data rate.")),
                 qPrintable(message));
        QVERIFY(FForm->FProjectChanged);
        QVERIFY(FForm->IsProjectOpen());
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("kept.vcp*"));
        QCOMPARE(ReadAll(file), before);
        // Once the value is back, the save goes through.
        FForm->frmSettings->Data_rate_cmb->setCurrentIndex(2);
        QVERIFY(FForm->SaveProject());
        QVERIFY(ReadAll(file).contains("<DataRate>14400</DataRate>"));
    }

    // On a case-sensitive disk a project opened as "Upper.VCP" is saved back to that file.
    void aProjectWithTheExtensionInCapitalsIsSavedUnderItsName()
    {
        const QString file = Path(QStringLiteral("Upper.VCP"));
        WriteProject(file, {QStringLiteral("Door")});
        OpenThroughDialog(file);
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("Upper.VCP"));
        ChangeSomething(QStringLiteral("Gate"));
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("Upper.VCP*"));
        // The first save after the untitled start asks where: the proposal is taken.
        QString proposed;
        FForm->SaveFileFunc = [&](const QString &AFile) { return proposed = AFile; };
        VocoraTest::TypeKey(FForm.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(proposed, Path(QStringLiteral("Upper")));
        QVERIFY(ReadAll(file).contains("<PinAlias>Gate</PinAlias>"));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("Upper.vcp"))));
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("Upper.VCP"));
        QCOMPARE(FForm->ProjectState->FileName(), file);
        // The next start opens that file again.
        QVERIFY(FForm->close());
        QVERIFY(ReadAll(SettingsFile()).contains("<LastProject>" + file.toUtf8() + "</LastProject>"));
    }

    void aProjectThatBreaksHalfWayIsNotLeftHalfOpen()
    {
        // A well-formed project whose second command cannot be read: nothing of it may stay
        // open, or the next save would write the file back without its commands.
        const QString file = Path(QStringLiteral("broken.vcp"));
        WriteProject(file, {QStringLiteral("One"), QStringLiteral("Two")});
        QByteArray text = ReadAll(file);
        const int second = text.indexOf("<VoiceCommand>", text.indexOf("<VoiceCommand>") + 1);
        QVERIFY(second > 0);
        const int length = text.indexOf("<VoiceLength>", second);
        QVERIFY(length > 0);
        text.replace(length, 13, "<VoiceLength>x");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
        out.close();
        FForm->CloseCurrentProject();
        VocoraTest::AnswerNextModal(mrOk);
        QVERIFY(!FForm->OpenProject(file));
        QVERIFY(!FForm->IsProjectOpen());
        QVERIFY(FForm->ProjectViewForm->GetVoiceCommandsList().empty());
        QCOMPARE(Tabs()->TabCount(), 0);
        QCOMPARE(ReadAll(file), text);
    }

    // Answering the question about unsaved changes, for each command that replaces the project.
    void questionsBeforeReplacingTheProject()
    {
        const quint64 serial = TCardForm::LastShowSerial();
        ChangeSomething();
        // New Project, answered with Close: nothing happens, and no new project dialog.
        QString message;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            message = qobject_cast<TDialogForm *>(ACard)->Message();
            ACard->SetModalResult(mrClose);
        });
        {
            TUnexpectedCards others(serial + 1);
            VocoraTest::TypeKey(FForm.get(), Qt::Key_N, Qt::ControlModifier);
            QCOMPARE(others.Count, 0);
        }
        QCOMPARE(message, QStringLiteral("Save previous project?"));
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("Untitled.vcp*"));

        // Open Project, answered with No, then the file dialog cancelled: all stays.
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            message = qobject_cast<TDialogForm *>(ACard)->Message();
            ACard->SetModalResult(mrNo);
        });
        int asked = 0;
        FForm->OpenFileFunc = [&](const QString &) {
            ++asked;
            return QString();
        };
        FForm->actOpenProject->trigger();
        QCOMPARE(asked, 1);
        QCOMPARE(message, QStringLiteral("Save project \"?"));
        QVERIFY(FForm->FProjectChanged);
        QVERIFY(FForm->IsProjectOpen());
        QCOMPARE(FForm->frmSettings->GetPinAlias(0), QStringLiteral("Lamp"));

        // Closing the window, Yes, then the save dialog cancelled: the window stays.
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            message = qobject_cast<TDialogForm *>(ACard)->Message();
            ACard->SetModalResult(mrYes);
        });
        FForm->CloseButton->click();
        QCOMPARE(message, QStringLiteral("Save project \"Untitled?"));
        QVERIFY(FForm->isVisible());
        QVERIFY(FForm->FProjectChanged);
    }

    void newProjectFromTheDialog()
    {
        ChangeSomething();
        VocoraTest::OnNextModal([&](TCardForm *AQuestion) {
            AQuestion->SetModalResult(mrNo);
            VocoraTest::OnNextModal([&](TCardForm *ACard) {
                auto *dialog = qobject_cast<TNewProjectForm *>(ACard);
                QVERIFY(dialog);
                dialog->NameEdit->setText(QStringLiteral("Garden"));
                dialog->DestinationEdit->setText(FDir.path());
                dialog->OpenSettingsCheckBox->setChecked(true);
                dialog->CreateButtonClick();
            });
        });
        FForm->actNewProject->trigger();
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("Garden.vcp*"));
        QVERIFY(FForm->IsSettingsShown());
        QVERIFY(FForm->OpenSettingsButton->isChecked());
        // The save dialog (still due from the untitled project) proposes the new name and folder.
        QString proposed;
        FForm->SaveFileFunc = [&](const QString &AFile) {
            proposed = AFile;
            return AFile;
        };
        FForm->actSaveProject->trigger();
        QCOMPARE(QDir::cleanPath(proposed), QDir::cleanPath(Path(QStringLiteral("Garden"))));
        QVERIFY(QFileInfo::exists(Path(QStringLiteral("Garden.vcp"))));
        // One press on the settings button slides the page out.
        FForm->OpenSettingsButton->click();
        QVERIFY(!FForm->IsSettingsShown());
    }

    void aForwardedProjectAsksBeforeReplacingUnsavedChanges()
    {
        const QString a = Path(QStringLiteral("a.vcp"));
        WriteProject(a, {QStringLiteral("Door")});
        ChangeSomething();
        // Closing the question keeps the project and its changes.
        VocoraTest::AnswerNextModal(mrClose);
        QVERIFY(FForm->CommandLineReceived({a, Path(QStringLiteral("b.vcp"))}));
        LC_TRY_VERIFY(FForm->PendingForwardedFile().isEmpty());
        LC_TRY_VERIFY(!TCardForm::AnyCardBusy());
        QVERIFY(FForm->FProjectChanged);
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("Untitled.vcp*"));
        // No: the first forwarded file replaces it, the second is not looked at.
        VocoraTest::AnswerNextModal(mrNo);
        FForm->CommandLineReceived({a, Path(QStringLiteral("b.vcp"))});
        LC_TRY_COMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("a.vcp"));
        QCOMPARE(Tabs()->TabCount(), 1);
        // A forwarded file that does not exist changes nothing and shows nothing.
        const quint64 serial = TCardForm::LastShowSerial();
        FForm->OpenForwardedProject(Path(QStringLiteral("gone.vcp")));
        QCOMPARE(TCardForm::LastShowSerial(), serial);
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("a.vcp"));
    }

    // Saving where the file cannot be written: the user is told, the file on disk is as it
    // was, the project keeps its changes, and the next save asks for another place.
    void aFailedSaveKeepsTheOldFileAndTheChanges()
    {
        // A folder that has gone away.
        QTemporaryDir gone;
        const QString goneFolder = gone.path();
        gone.remove();
        ChangeSomething();
        FForm->SaveFileFunc = [&](const QString &) { return QDir(goneFolder).filePath(QStringLiteral("x.vcp")); };
        QString message;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            message = qobject_cast<TDialogForm *>(ACard)->Message();
            ACard->SetModalResult(mrOk);
        });
        QVERIFY(!FForm->SaveProject());
        QVERIFY(FForm->LastSaveFailed());
        QVERIFY2(message.startsWith(QStringLiteral("\"x.vcp\" was not saved.")), qPrintable(message));
        QVERIFY(FForm->FProjectChanged);
        QVERIFY(FForm->FNeedSaveDialog);
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("x.vcp*"));

        // A folder where no copy can be made beside the old file (a name at the length limit
        // leaves no room for the copy's; a read-only folder does the same): the old file stays
        // unless the user agrees to write over it directly.
        const QString name = QString(251, QLatin1Char('p'));
        const QString file = Path(name + QStringLiteral(".vcp"));
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old project");
        old.close();
        FForm->SaveFileFunc = [&](const QString &) { return file; };
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            message = qobject_cast<TDialogForm *>(ACard)->Message();
            ACard->SetModalResult(mrNo);
        });
        QVERIFY(!FForm->SaveProject());
        QVERIFY2(message.contains(QStringLiteral("Write over the file directly?")), qPrintable(message));
        QCOMPARE(ReadAll(file), QByteArray("old project"));
        QVERIFY(FForm->FProjectChanged);
        // The long name is shortened in the title bar, not cut off at its end.
        auto *title = static_cast<TElidingLabel *>(FForm->ProjectNameLabel);
        QVERIFY(title->ShownText().endsWith(QStringLiteral(".vcp*")));
        QVERIFY(title->fontMetrics().horizontalAdvance(title->ShownText()) <= title->contentsRect().width());
        QVERIFY(title->geometry().right() < FForm->HelpButton->geometry().left());

        // Yes: written directly.
        VocoraTest::AnswerNextModal(mrYes);
        QVERIFY(FForm->SaveProject());
        QVERIFY(ReadAll(file).contains("<Project"));
        QVERIFY(!FForm->FProjectChanged);
    }

    void aReadOnlyFolder()
    {
        if (::geteuid() == 0)
            QSKIP("the superuser writes into read-only folders");
        QTemporaryDir folder;
        const QString file = QDir(folder.path()).filePath(QStringLiteral("demo.vcp"));
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old project");
        old.close();
        QFile::setPermissions(file, QFileDevice::ReadOwner);
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        ChangeSomething();
        FForm->SaveFileFunc = [&](const QString &) { return file; };
        VocoraTest::AnswerNextModal(mrOk);
        QVERIFY(!FForm->SaveProject());
        QCOMPARE(ReadAll(file), QByteArray("old project"));
        QVERIFY(FForm->FProjectChanged);
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void settingsFile_data()
    {
        QTest::addColumn<QByteArray>("settings"); // empty: no file
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("opened");      // the project name label after the start
        QTest::addColumn<bool>("positioned");     // the window stands at 30, 40

        const QByteArray last = "<ProjectSettings><Position><Left>30</Left><Top>40</Top></Position>"
                                "<LastProject>LAST</LastProject></ProjectSettings>";
        QTest::newRow("no file") << QByteArray() << QStringList() << "Untitled.vcp" << false;
        QTest::newRow("no file, one project given") << QByteArray() << QStringList{"ARG"} << "arg.vcp" << false;
        QTest::newRow("last project") << last << QStringList() << "last.vcp" << true;
        QTest::newRow("one argument wins") << last << QStringList{"ARG"} << "arg.vcp" << true;
        QTest::newRow("two arguments: the last project") << last << QStringList{"ARG", "ARG"} << "last.vcp" << true;
        QTest::newRow("last project deleted")
            << QByteArray("<ProjectSettings><LastProject>GONE</LastProject></ProjectSettings>") << QStringList()
            << "Untitled.vcp" << false;
        QTest::newRow("not well-formed") << QByteArray("<ProjectSettings><Position><Left>30</Le")
                                         << QStringList() << "Untitled.vcp" << false;
        QTest::newRow("no root") << QByteArray("<?xml version=\"1.0\"?>") << QStringList() << "Untitled.vcp"
                                 << false;
    }

    void settingsFile()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, arguments);
        QFETCH(QString, opened);
        QFETCH(bool, positioned);
        FForm.reset();
        WriteProject(Path(QStringLiteral("last.vcp")), {QStringLiteral("A")});
        WriteProject(Path(QStringLiteral("arg.vcp")), {QStringLiteral("B")});
        settings.replace("LAST", Path(QStringLiteral("last.vcp")).toUtf8());
        settings.replace("GONE", Path(QStringLiteral("gone.vcp")).toUtf8());
        QFile::remove(SettingsFile());
        if (!settings.isEmpty())
            WriteSettings(settings);
        for (QString &arg : arguments)
            arg = Path(QStringLiteral("arg.vcp"));
        FForm = VocoraTest::CreateMainForm(arguments, true);
        QCOMPARE(FForm->ProjectNameLabel->text(), opened);
        const QPoint centred = TdRVocoraMainForm::CenteredPosition(QGuiApplication::primaryScreen()->geometry().size(),
                                                                   FForm->size());
        QCOMPARE(FForm->pos(), positioned ? QPoint(30, 40) : centred);
    }

    void settingsFilePositions_data()
    {
        QTest::addColumn<QByteArray>("position");
        QTest::addColumn<QPoint>("expected"); // (-1, -1): centred on the primary screen
        QTest::newRow("a Left that is no number: only Top")
            << QByteArray("<Left>ten</Left><Top>40</Top>") << QPoint(-2, 40);
        QTest::newRow("only Left") << QByteArray("<Left>30</Left>") << QPoint(30, -2);
        QTest::newRow("on no screen") << QByteArray("<Left>-5000</Left><Top>-5000</Top>") << QPoint(-1, -1);
        QTest::newRow("below every screen") << QByteArray("<Left>10</Left><Top>90000</Top>") << QPoint(-1, -1);
        // The whole title bar is kept on the screen, where it can be dragged and closed.
        QTest::newRow("title bar mostly above the screen") << QByteArray("<Left>30</Left><Top>-21</Top>") << QPoint(30, 0);
        QTest::newRow("title bar partly off the left") << QByteArray("<Left>-100</Left><Top>40</Top>") << QPoint(0, 40);
    }

    void settingsFilePositions()
    {
        QFETCH(QByteArray, position);
        QFETCH(QPoint, expected);
        FForm.reset();
        WriteSettings("<ProjectSettings><Position>" + position + "</Position></ProjectSettings>");
        FForm = VocoraTest::CreateMainForm({}, true);
        const QPoint centred = TdRVocoraMainForm::CenteredPosition(QGuiApplication::primaryScreen()->geometry().size(),
                                                                   FForm->size());
        // -2 keeps the centred value of that coordinate.
        const QPoint want(expected.x() == -2 || expected.x() == -1 ? centred.x() : expected.x(),
                          expected.y() == -2 || expected.y() == -1 ? centred.y() : expected.y());
        QCOMPARE(FForm->pos(), want);
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("Untitled.vcp"));
    }

    void settingsWrittenAtClose()
    {
        // An untitled project never saved, nothing opened before: no last project.
        FForm->move(25, 35);
        QVERIFY(FForm->close());
        QCOMPARE(ReadAll(SettingsFile()), QByteArray("<ProjectSettings>\n"
                                                     "  <Position>\n"
                                                     "    <Left>25</Left>\n"
                                                     "    <Top>35</Top>\n"
                                                     "  </Position>\n"
                                                     "</ProjectSettings>\n"));
        // A project opened: it is the last project, and the next start opens it where the
        // window was.
        const QString file = Path(QStringLiteral("kept.vcp"));
        WriteProject(file, {QStringLiteral("A"), QStringLiteral("B")});
        FForm.reset();
        FForm = VocoraTest::ShowMainForm({file}, true);
        QCOMPARE(FForm->pos(), QPoint(25, 35));
        FForm->move(-20, 50);
        QVERIFY(FForm->close());
        QVERIFY(ReadAll(SettingsFile()).contains("<LastProject>" + file.toUtf8() + "</LastProject>"));
        FForm.reset();
        FForm = VocoraTest::ShowMainForm({}, true);
        QCOMPARE(FForm->ProjectNameLabel->text(), QStringLiteral("kept.vcp"));
        QCOMPARE(Tabs()->TabCount(), 2);
        // With no project open (a failed opening), no last project is written.
        FForm->CloseCurrentProject();
        QVERIFY(FForm->close());
        QVERIFY(!ReadAll(SettingsFile()).contains("LastProject"));
    }
};

QTEST_MAIN(TLifecycleTest)
#include "tst_lifecycle.moc"
