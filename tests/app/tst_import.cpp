// "Import commands…" as the user runs it: the card listing another project's commands, the
// chosen ones appended with their bytes and actions and indexes that continue the project's,
// one undoable step, the question when the word lengths differ, and refusals that leave the
// project as it was.
#include "VocoraTestSupport.h"
#include "app/unMainForm.h"
#include "model/unCommandImport.h"
#include "ui/unCardForm.h"
#include "ui/unDialogForm.h"
#include "ui/unHintForm.h"
#include "views/unImportForm.h"
#include "views/unProjectViewForm.h"
#include "views/unUndoHistory.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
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

private slots:
    void initTestCase() { VocoraTest::ApplyLook(); }
    void init()
    {
        FForm = VocoraTest::ShowMainForm();
        QVERIFY(FForm->OpenProject(Data("import_target.vcp")));
    }
    void cleanup() { FForm.reset(); }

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
};

QTEST_MAIN(TImportTest)
#include "tst_import.moc"
