// "Check commands" in the main window, as the user reaches it: F6 and the menu bar's button
// (off without a project), the keyboard inside the card, its help topic, and a re-recording from
// its list that goes the project view's way and shows at once.
#include "VocoraTestSupport.h"
#include "app/unMainForm.h"
#include "app/unMainPanels.h"
#include "model/unCommandList.h"
#include "model/unVoiceCommand.h"
#include "ui/unCardForm.h"
#include "ui/unHelp.h"
#include "ui/unHintForm.h"
#include "views/unCheckCommandsForm.h"
#include "views/unProjectViewForm.h"
#include "views/unUndoHistory.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QRegularExpression>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QUndoStack>

#include <cstring>
#include <random>

namespace {

// A recording card that saves one take with a template of its own.
struct TOneTakeRecorder : IRecorder {
    QString Title, Name;
    QByteArray PCM, Pattern;
    bool Recorded = false;
    int Calls = 0, Last = 0;
    void SetTitle(const QString &ATitle) override { Title = ATitle; }
    QString CmdName() const override { return Name; }
    void SetCmdName(const QString &AName) override { Name = AName; }
    QByteArray PCMData() const override { return PCM; }
    void SetPCMData(const QByteArray &AData) override { PCM = AData; }
    QByteArray VoicePattern() const override { return Pattern; }
    void SetVoicePattern(const QByteArray &AData) override { Pattern = AData; }
    bool IsRecorded() const override { return Recorded; }
    void SetIsRecorded(bool AValue) override { Recorded = AValue; }
    int GetLength() const override { return 1000; }
    int Exec() override
    {
        ++Calls;
        Pattern = VocoraTest::RandomTemplate(30, 99);
        PCM = QByteArray(16, '\x01');
        return Last = 1;
    }
    int Result() const override { return Last; }
    bool OpenSettings() const override { return false; }
};

} // namespace

class TCheckCommandsAppTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TdRVocoraMainForm> FForm;

    TCheckCommandsForm *Card() const { return FForm->findChild<TCheckCommandsForm *>(); }

    // "Lights on" and "Lights off" recorded alike, "Open door" apart.
    void AddCommands()
    {
        const QByteArray same = VocoraTest::RandomTemplate(30, 1);
        const std::pair<const char *, QByteArray> commands[] = {
            {"Lights on", same}, {"Open door", VocoraTest::RandomTemplate(30, 2)}, {"Lights off", same}};
        TCommandList *list = FForm->Document->Commands();
        for (const auto &[name, pattern] : commands) {
            auto command = std::make_unique<TVoiceCommand>();
            command->SetVIndex(list->Count());
            command->SetName(QString::fromLatin1(name));
            command->SetVoicePattern(pattern);
            command->SetLength(1000);
            list->Insert(list->Count(), std::move(command));
        }
        QTRY_COMPARE(FForm->ProjectViewForm->VoiceCommandTabCtrl->TabCount(), 3);
    }

    // Runs AWhileUp on the check card once F6 has opened it, then Esc.
    void WithCardFromF6(const std::function<void(TCheckCommandsForm *)> &AWhileUp)
    {
        bool ran = false;
        VocoraTest::OnNextModal([this, &ran, AWhileUp](TCardForm *ACard) {
            auto *card = qobject_cast<TCheckCommandsForm *>(ACard);
            QVERIFY(card);
            ran = true;
            AWhileUp(card);
            VocoraTest::TypeKey(FForm.get(), Qt::Key_Escape);
        });
        VocoraTest::TypeKey(FForm.get(), Qt::Key_F6);
        QVERIFY(ran);
        QTRY_VERIFY(!Card()->isVisible());
    }

private slots:
    void init() { FForm = VocoraTest::ShowMainForm(); }
    void cleanup() { FForm.reset(); }

    // The card is not built at the start; the menu bar's button sits between the test button
    // and the settings button, inside the bar, with its hint; both it and F6 are off without a
    // project.
    void menuEntryFollowsTheProject()
    {
        QVERIFY(!Card());
        QToolButton *button = FForm->MenuPanel->CheckButton;
        QVERIFY(FForm->actCheckCommands->isEnabled());
        QVERIFY(button->isEnabled());
        QVERIFY(FForm->MenuPanel->rect().contains(button->geometry()));
        QVERIFY(FForm->MenuPanel->TestButton->geometry().right() < button->geometry().left());
        QVERIFY(button->geometry().right() < FForm->OpenSettingsButton->geometry().left());
        QCOMPARE(THintForm::HintOf(button), QStringLiteral("Check which commands sound alike (F6)"));

        FForm->CloseCurrentProject();
        QTRY_VERIFY(!FForm->actCheckCommands->isEnabled());
        QVERIFY(!button->isEnabled());
        VocoraTest::TypeKey(FForm.get(), Qt::Key_F6);
        QVERIFY(!TCardForm::ActiveModal());
        QVERIFY(!Card());
    }

    // F6 opens the card with the keyboard on the nearest pair; Tab goes round the margin and
    // the list's buttons inside the card; F1 opens its topic; Esc closes it and the keyboard is
    // back where it was.
    void keyboard()
    {
        AddCommands();
        QWidget *before = FForm->ProjectViewForm->TabListCombo;
        before->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), before);
        WithCardFromF6([this](TCheckCommandsForm *ACard) {
            const QList<QPushButton *> buttons = ACard->RerecordButtons();
            QCOMPARE(buttons.size(), 2);
            QCOMPARE(buttons[0]->text(), QStringLiteral("Lights on"));
            QCOMPARE(buttons[1]->text(), QStringLiteral("Lights off"));
            QTRY_COMPARE(QApplication::focusWidget(), buttons[0]);
            QList<QWidget *> reached;
            for (int i = 0; i < 6; ++i) {
                VocoraTest::TypeKey(FForm.get(), Qt::Key_Tab);
                QWidget *focus = QApplication::focusWidget();
                QVERIFY(focus && ACard->isAncestorOf(focus));
                reached << focus;
            }
            QVERIFY(reached.contains(ACard->MarginEdit));
            QVERIFY(reached.contains(buttons[1]));
            QVERIFY(reached.contains(buttons[0]));

            VocoraTest::TypeKey(FForm.get(), Qt::Key_F1);
            QTextBrowser *viewer = FForm->Help()->Viewer();
            QVERIFY(viewer && viewer->isVisible());
            QCOMPARE(viewer->source(), QUrl(QStringLiteral("qrc:/help/check_commands.htm")));
            QVERIFY(viewer->toPlainText().contains(QStringLiteral("vocora-cli check")));
            FForm->Help()->CloseHelp();
            FForm->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
            ACard->MarginEdit->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ACard->MarginEdit));
        });
        QTRY_COMPARE(QApplication::focusWidget(), before);
        QVERIFY(!TCardForm::ActiveModal());
    }

    // A pair's button records that command again as its edit button would: the recording card
    // with the command's name, one step of the history, and the card shows the new take at once.
    void rerecordFromTheList()
    {
        AddCommands();
        TOneTakeRecorder recorder;
        FForm->ProjectViewForm->SetRecorder(&recorder);
        FForm->ProjectViewForm->SetReadyCheck([] { return true; });
        const int steps = FForm->History()->Stack()->count();
        WithCardFromF6([&](TCheckCommandsForm *ACard) {
            QCOMPARE(ACard->RiskyPairs().size(), size_t(1));
            QTest::mouseClick(ACard->RerecordButtons()[1], Qt::LeftButton);
            QCOMPARE(recorder.Calls, 1);
            QCOMPARE(recorder.Title, QStringLiteral("Edit Voice Command"));
            QCOMPARE(recorder.Name, QStringLiteral("Lights off"));
            QCOMPARE(FForm->Document->Commands()->At(2)->GetVoicePattern(), VocoraTest::RandomTemplate(30, 99));
            QCOMPARE(FForm->History()->Stack()->count(), steps + 1);
            QTRY_VERIFY(ACard->RiskyPairs().empty());
            QVERIFY(ACard->RerecordButtons().isEmpty());
            // The keyboard stays in the card, on what is left to work with.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ACard->MarginEdit));
        });
        // Undone, the pair is back the next time; Enter on a focused button records as a click does.
        FForm->History()->Undo();
        WithCardFromF6([&](TCheckCommandsForm *ACard) {
            QCOMPARE(ACard->RiskyPairs().size(), size_t(1));
            QTRY_COMPARE(QApplication::focusWidget(), ACard->RerecordButtons()[0]);
            VocoraTest::TypeKey(FForm.get(), Qt::Key_Return);
            QCOMPARE(recorder.Calls, 2);
            QCOMPARE(recorder.Name, QStringLiteral("Lights on"));
            QTRY_VERIFY(ACard->RiskyPairs().empty());
        });
        FForm->ProjectViewForm->SetRecorder(nullptr);
    }

    // Every help topic's link bar reaches every other topic, so the card's topic is one click
    // from anywhere in the help, and a new topic cannot be left out of some bars.
    void helpLinkBarsListAllTopics()
    {
        const QStringList topics = QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.htm")}, QDir::Files);
        QVERIFY(topics.contains(QStringLiteral("check_commands.htm")));
        QVERIFY(topics.size() >= 6);
        const QRegularExpression bar(QStringLiteral("<p class=\"nav\">(?!See also)(.*?)</p>"));
        for (const QString &topic : topics) {
            QFile file(QStringLiteral(":/help/") + topic);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QRegularExpressionMatch links = bar.match(QString::fromUtf8(file.readAll()));
            QVERIFY2(links.hasMatch(), qPrintable(topic));
            for (const QString &other : topics) {
                const bool linked = links.captured(1).contains(QStringLiteral("href=\"%1\"").arg(other));
                QVERIFY2(linked == (other != topic), qPrintable(topic + QStringLiteral(" -> ") + other));
            }
            QVERIFY2(links.captured(1).contains(QStringLiteral("<b>")), qPrintable(topic));
        }
    }
};

QTEST_MAIN(TCheckCommandsAppTest)
#include "tst_checkcommands.moc"
