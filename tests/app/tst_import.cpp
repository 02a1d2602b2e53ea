// "Import commands…" as the user runs it: the card listing another project's commands, the
// chosen ones appended with their bytes and actions and indexes that continue the project's,
// one undoable step, the question when the word lengths differ, and refusals that leave the
// project as it was. Also the question before a second command of the same name comes in, by a
// recording or by an import.
#include "VocoraTestSupport.h"
#include "app/unMainForm.h"
#include "audio/unRecordForm.h"
#include "model/unCommandImport.h"
#include "model/unSoundsAlike.h"
#include "ui/unCardForm.h"
#include "ui/unDialogForm.h"
#include "ui/unHintForm.h"
#include "views/unImportForm.h"
#include "views/unSettingsForm.h"
#include "views/unProjectViewForm.h"
#include "views/unUndoHistory.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>

namespace {
QString Data(const char *AName)
{
    return QStringLiteral(VOCORA_IMPORT_DATA "/") + QString::fromLatin1(AName);
}
} // namespace

class TImportTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TdRVocoraMainForm> FForm;

    const TVoiceCommandList &Commands() const { return FForm->ProjectViewForm->GetVoiceCommandsList(); }

    // Runs the import of ASource; AOnCard answers the card.
    void Import(const QString &ASource, std::function<void(TImportForm *)> AOnCard)
    {
        FForm->OpenFileFunc = [ASource](const QString &) { return ASource; };
        VocoraTest::OnNextModal([AOnCard](TCardForm *ACard) {
            auto *card = qobject_cast<TImportForm *>(ACard);
            QVERIFY(card);
            AOnCard(card);
        });
        VocoraTest::TypeKey(FForm.get(), Qt::Key_I, Qt::ControlModifier);
    }

    // After the card has closed with Import, the next card's message, answered with AResult.
    static void AnswerNextCard(QString *AMessage, int AResult)
    {
        VocoraTest::OnNextModal([AMessage, AResult](TCardForm *ACard) {
            *AMessage = DialogForm->Message();
            ACard->SetModalResult(AResult);
        });
    }

    // Every question card is answered with the next of FAnswers (Yes once they run out) and
    // its text kept, so that a question that should not come shows as one instead of a hang.
    QTimer FQuestions;
    QList<int> FAnswers;
    QStringList FAsked;
    quint64 FAnsweredSerial = 0;
    // Run once the next question has been answered.
    std::function<void()> FAfterQuestion;

    void AnswerQuestion()
    {
        TCardForm *card = TCardForm::ActiveModal();
        if (!card || card != DialogForm || !card->isVisible() || !card->IsModalRunning()
            || card->ShowSerial() <= FAnsweredSerial)
            return;
        FAnsweredSerial = card->ShowSerial();
        FAsked.append(DialogForm->Message());
        card->SetModalResult(FAnswers.isEmpty() ? int(mrYes) : FAnswers.takeFirst());
        if (FAfterQuestion)
            std::exchange(FAfterQuestion, {})();
        // The question as the user read it: every line of it in sight.
        VocoraTest::VerifyTextFits(DialogForm->LabelCaption);
        VocoraTest::VerifyTextFits(DialogForm->LabelMessage);
    }
    QStringList Names() const
    {
        QStringList names;
        for (const auto &command : Commands())
            names.append(command->GetName());
        return names;
    }
    void OpenNamed(const QTemporaryDir &ADir, const QStringList &ANames)
    {
        const QString file = ADir.filePath(QStringLiteral("names.vcp"));
        VocoraTest::WriteProjectFile(file, ANames);
        QVERIFY(FForm->OpenProject(file));
    }

private slots:
    void initTestCase()
    {
        VocoraTest::ApplyLook();
        FQuestions.setInterval(10);
        connect(&FQuestions, &QTimer::timeout, this, &TImportTest::AnswerQuestion);
    }
    void init()
    {
        FForm = VocoraTest::ShowMainForm();
        QVERIFY(FForm->OpenProject(Data("import_target.vcp")));
    }
    void cleanup()
    {
        FQuestions.stop();
        FAnswers.clear();
        FAsked.clear();
        FAfterQuestion = nullptr;
        FForm.reset();
    }

    void commandAndHint()
    {
        QCOMPARE(FForm->actImportCommands->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
        QCOMPARE(THintForm::HintOf(FForm->ImportButton), QStringLiteral("Import commands from another project (Ctrl + I)"));
        FForm->CloseCurrentProject();
        QVERIFY(!FForm->actImportCommands->isEnabled());
        QVERIFY(!FForm->ImportButton->isEnabled());
    }

    void importTwoCommands()
    {
        const TImportSource source = ReadImportSource(Data("import_source.vcp"));
        // The import reads the document's settings: the settings page is not built for it.
        QVERIFY(!FForm->frmSettings.IfBuilt());
        QStringList rows;
        Import(Data("import_source.vcp"), [&rows](TImportForm *ACard) {
            QTreeWidget *list = ACard->CommandList;
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                const QTreeWidgetItem *item = list->topLevelItem(i);
                rows.append(item->text(0) + QLatin1Char('|') + item->text(1) + QLatin1Char('|') + item->text(2));
            }
            list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
            ACard->ImportBtn->click();
        });
        QCOMPARE(rows, QStringList({QStringLiteral("fan on|01.00 s|0"), QStringLiteral("fan off|01.00 s|1"),
                                    QStringLiteral("broken|01.00 s|2")}));
        QCOMPARE(Commands().size(), size_t(3));
        for (int i = 1; i <= 2; ++i) {
            const TVoiceCommand &imported = *Commands()[size_t(i)];
            TVoiceCommand expected = *source.Commands[size_t(i - 1)];
            expected.SetVIndex(i);
            QVERIFY2(imported == expected, qPrintable(imported.GetName()));
            QCOMPARE(FForm->ProjectViewForm->VoiceCommandTabCtrl->Tab(i)->text(), expected.GetName());
        }
        QCOMPARE(FForm->ProjectViewForm->VoiceCommandTabCtrl->TabIndex(), 2);
        QVERIFY(FForm->FProjectChanged);
        QVERIFY(!FForm->frmSettings.IfBuilt());

        // One step, undone as a whole.
        QCOMPARE(FForm->History()->Stack()->count(), 1);
        QCOMPARE(FForm->History()->UndoText(), QStringLiteral("Import 2 commands"));
        VocoraTest::TypeKey(FForm.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Commands().size(), size_t(1));
        QVERIFY(!FForm->FProjectChanged);
        VocoraTest::TypeKey(FForm.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Commands().size(), size_t(3));
        QCOMPARE(Commands()[2]->GetVIndex(), 2);
    }

    // Tabs scrolled out of the window by an import come back when it is undone and they fit.
    void undoneImportShowsTheTabsAgain()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("short.vcp"));
        const QString source = dir.filePath(QStringLiteral("long.vcp"));
        VocoraTest::WriteProjectFile(target, {"A1", "B2", "C3", "D4"});
        VocoraTest::WriteProjectFile(source, {"switch the hallway lights on"});
        QVERIFY(FForm->OpenProject(target));
        TVoiceCommandTabCtrl *tabs = FForm->ProjectViewForm->VoiceCommandTabCtrl;
        for (int i = 0; i < 4; ++i)
            QVERIFY(tabs->Tab(i)->isVisible());
        Import(source, [](TImportForm *ACard) { ACard->ImportBtn->click(); });
        QCOMPARE(tabs->TabCount(), 5);
        QVERIFY(tabs->Tab(0)->isHidden());
        VocoraTest::TypeKey(FForm.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(tabs->TabCount(), 4);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(tabs->Tab(i)->isVisible(), qPrintable(tabs->Tab(i)->text()));
        QCOMPARE(tabs->Tab(0)->x(), TProjectViewForm::TabWindowLeft);
        QVERIFY(tabs->Tab(3)->isChecked());
    }

    void otherWordLengthAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("commands");
        QTest::newRow("no") << int(mrNo) << 1;
        QTest::newRow("yes") << int(mrYes) << 2;
    }
    void otherWordLengthAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, commands);
        QString question;
        Import(Data("import_long.vcp"), [&question, answer](TImportForm *ACard) {
            AnswerNextCard(&question, answer);
            ACard->ImportBtn->click();
        });
        QVERIFY(question.contains(QStringLiteral("1.5 s")));
        QVERIFY(question.contains(QStringLiteral("uses 1 s")));
        QCOMPARE(Commands().size(), size_t(commands));
        QCOMPARE(FForm->History()->Stack()->count(), commands - 1);
    }

    // What cannot be imported is said, and the project stays as it was.
    void refusals_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("card");
        QTest::addColumn<QString>("message");
        QTest::newRow("no usable template") << Data("import_source.vcp") << true << "\"broken\" has no usable template.";
        QTest::newRow("not a project") << Data("not_well_formed.vcp") << false << "cannot be imported";
        QTest::newRow("missing file") << Data("nowhere.vcp") << false << "cannot be imported";
    }
    void refusals()
    {
        QFETCH(QString, file);
        QFETCH(bool, card);
        QFETCH(QString, message);
        QString shown;
        if (card) {
            Import(file, [&shown](TImportForm *ACard) {
                for (int i = 0; i < 2; ++i)
                    ACard->CommandList->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
                AnswerNextCard(&shown, mrOk);
                ACard->ImportBtn->click();
            });
        } else {
            AnswerNextCard(&shown, mrOk);
            FForm->OpenFileFunc = [file](const QString &) { return file; };
            FForm->actImportCommands->trigger();
        }
        QVERIFY2(shown.contains(message), qPrintable(shown));
        QCOMPARE(Commands().size(), size_t(1));
        QCOMPARE(FForm->History()->Stack()->count(), 0);
        QVERIFY(!FForm->FProjectChanged);
    }

    // Saving an edited recording under another command's name (letter case aside) asks first;
    // No goes back to the name, selected to be typed over, and Yes keeps both. The command's
    // own name, unchanged, asks nothing.
    void recordingUnderATakenName()
    {
        QTemporaryDir dir;
        OpenNamed(dir, {QStringLiteral("Lights on"), QStringLiteral("fan")});
        FForm->ProjectViewForm->SetReadyCheck([] { return true; });
        QCOMPARE(FForm->ProjectViewForm->VoiceCommandTabCtrl->ActiveTab()->text(), QStringLiteral("fan"));
        TRecordForm *card = FForm->RecordForm;
        FQuestions.start();
        const auto edit = [&](const std::function<void()> &ASteps) {
            VocoraTest::OnNextModal([&, ASteps](TCardForm *) {
                ASteps();
                if (card->IsModalRunning() && card->ModalResult() == mrNone)
                    card->SetModalResult(mrClose);
            });
            VocoraTest::TypeKey(FForm.get(), Qt::Key_E, Qt::ControlModifier);
        };

        edit([&] { VocoraTest::TypeKey(FForm.get(), Qt::Key_Return); });
        QCOMPARE(FAsked, QStringList());
        QCOMPARE(card->ModalResult(), int(mrOk));

        bool checked = false;
        FAnswers = {mrNo};
        edit([&] {
            card->CmdNameEdit->selectAll();
            QTest::keyClicks(card->CmdNameEdit, QStringLiteral("lights on"));
            VocoraTest::TypeKey(FForm.get(), Qt::Key_Return);
            QCOMPARE(FAsked, QStringList{QStringLiteral("A command named \"Lights on\" exists. Keep both?")});
            QTRY_VERIFY(!DialogForm->IsModalRunning() && !DialogForm->IsClosing());
            QVERIFY(card->IsModalRunning());
            QCOMPARE(card->ModalResult(), int(mrNone));
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(card->CmdNameEdit));
            QCOMPARE(card->CmdNameEdit->selectedText(), QStringLiteral("lights on"));
            // Asked again, the user keeps both.
            VocoraTest::TypeKey(FForm.get(), Qt::Key_Return);
            checked = true;
        });
        QVERIFY(checked);
        QCOMPARE(FAsked.size(), 2);
        QCOMPARE(Names(), QStringList({QStringLiteral("Lights on"), QStringLiteral("lights on")}));
    }

    // Commands brought in under a name the project has: Yes imports them; No goes back to the
    // list, where the user unticks the one that is taken and imports the rest.
    void importingATakenName_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("Yes keeps both") << int(mrYes) << QStringList{"Fan On", "fan on", "fan off"};
        QTest::newRow("No, then the taken one unticked") << int(mrNo) << QStringList{"Fan On", "fan off"};
    }
    void importingATakenName()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, names);
        QTemporaryDir dir;
        OpenNamed(dir, {QStringLiteral("Fan On")});
        FAnswers = {answer};
        FQuestions.start();
        if (answer == mrNo)
            FAfterQuestion = [] {
                VocoraTest::OnNextModal([](TCardForm *ACard) {
                    auto *card = qobject_cast<TImportForm *>(ACard);
                    QVERIFY(card);
                    // The ticks are as the user left them.
                    QCOMPARE(card->Chosen(), std::vector<int>({0, 1}));
                    card->CommandList->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
                    card->ImportBtn->click();
                });
            };
        Import(Data("import_source.vcp"), [](TImportForm *ACard) {
            ACard->CommandList->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
            ACard->ImportBtn->click();
        });
        QCOMPARE(FAsked, QStringList{QStringLiteral("A command named \"Fan On\" exists. Keep both?")});
        QCOMPARE(Names(), names);
        QCOMPARE(FForm->History()->Stack()->count(), 1);
    }

    // sounds_alike.vcp: "Lights on" and "Lights off" share one template, "Fan" is far from both,
    // "Door" has no usable template. Two ticked ones that sound alike are marked and said on the
    // card until one is unticked; later "Lights off" alone sounds like the project's "Lights on";
    // Import brings them in anyway.
    void importingCommandsThatSoundAlike()
    {
        FQuestions.start();
        const QString lightsOff = SoundsLikeWarning(QStringLiteral("Lights off"), 0, 15);
        QCOMPARE(lightsOff, QStringLiteral("Sounds like \"Lights off\" (distance 0, the board accepts up to 15): it may "
                                           "confuse them. Record again, or pick a more different word."));
        bool checked = false;
        Import(Data("sounds_alike.vcp"), [&](TImportForm *ACard) {
            QTreeWidget *list = ACard->CommandList;
            QLabel *label = ACard->SoundsLikeLabel;
            QCOMPARE(ACard->SoundsLikeText(0), lightsOff);
            QCOMPARE(ACard->SoundsLikeText(2), SoundsLikeWarning(QStringLiteral("Lights on"), 0, 15));
            QCOMPARE(ACard->SoundsLikeText(1), QString());
            QCOMPARE(ACard->SoundsLikeText(3), QString());
            QCOMPARE(list->topLevelItem(0)->toolTip(0), lightsOff);
            QVERIFY(list->topLevelItem(0)->foreground(0) != list->topLevelItem(1)->foreground(0));
            QTRY_VERIFY(label->isVisible());
            QCOMPARE(label->text(), QStringLiteral("Lights on: ") + lightsOff + QStringLiteral(" (1 more marked in the list)"));
            ACard->DialogPanel()->layout()->activate();
            VocoraTest::VerifyTextFits(label);
            QVERIFY(list->height() >= 3 * list->sizeHintForRow(0));  // the list still shows its rows

            list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
            QCOMPARE(ACard->SoundsLikeText(0), QString());
            QVERIFY(label->isHidden());
            QCOMPARE(list->topLevelItem(0)->toolTip(0), QString());
            list->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
            checked = true;
            ACard->ImportBtn->click();
        });
        QVERIFY(checked);
        QCOMPARE(Names(), QStringList({"lamp", "Lights on", "Fan"}));

        checked = false;
        Import(Data("sounds_alike.vcp"), [&](TImportForm *ACard) {
            for (const int row : {0, 1, 3})
                ACard->CommandList->topLevelItem(row)->setCheckState(0, Qt::Unchecked);
            QCOMPARE(ACard->SoundsLikeText(2), SoundsLikeWarning(QStringLiteral("Lights on"), 0, 15));
            QTRY_VERIFY(ACard->SoundsLikeLabel->isVisible());
            QCOMPARE(ACard->SoundsLikeLabel->text(), QStringLiteral("Lights off: ") + SoundsLikeWarning(QStringLiteral("Lights on"), 0, 15));
            checked = true;
            ACard->ImportBtn->click();
        });
        QVERIFY(checked);
        QCOMPARE(Names(), QStringList({"lamp", "Lights on", "Fan", "Lights off"}));
        QCOMPARE(FAsked, QStringList());  // nothing asked: the card said it, Import is the answer
    }

    // The question names each taken name once, as the project has it, in the order they come
    // in, and counts a name that comes in twice.
    void takenNamesQuestion_data()
    {
        QTest::addColumn<QStringList>("imported");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("question");
        QTest::newRow("none taken") << QStringList{"fan", "lamp "} << QStringList{"lamp on"} << QString();
        QTest::newRow("letter case and spaces aside") << QStringList{" LAMP"} << QStringList{"fan", "Lamp"}
                                                      << "A command named \"Lamp\" exists. Keep both?";
        QTest::newRow("two taken, one of them twice")
            << QStringList{"fan", "lamp", "Fan"} << QStringList{"lamp", "fan"}
            << "Commands named \"fan\", \"lamp\" exist. Keep both?";
        QTest::newRow("twice in what comes in") << QStringList{"door", "Door"} << QStringList{}
                                                << "A command named \"door\" exists. Keep both?";
    }
    void takenNamesQuestion()
    {
        QFETCH(QStringList, imported);
        QFETCH(QStringList, existing);
        QFETCH(QString, question);
        QCOMPARE(TImportForm::NamesTakenQuestion(imported, existing), question);
    }
};

QTEST_MAIN(TImportTest)
#include "tst_import.moc"
