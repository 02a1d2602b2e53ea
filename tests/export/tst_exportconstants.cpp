// The export card: its boxes behave as radio buttons, Export asks for a file with the filter
// of the chosen language and the last name without its extension, writes exactly the file of
// the language, and closes with 1 also when the save dialog was cancelled.
#include "export/unExportConstantsForm.h"

#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "VocoraTestWidgets.h"

namespace {

struct TSaveCall
{
    QString fileName;
    QString filter;
};

QByteArray ReadFile(const QString &AName)
{
    QFile f(AName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TExportConstantsTest : public QObject
{
    Q_OBJECT
    QWidget *FWindow = nullptr;
    TfrmExportConstants *FForm = nullptr;
    QTemporaryDir FDir;
    QList<TSaveCall> FCalls;
    QString FAnswer; // what the save dialog answers; empty: cancelled
    const QDateTime FNow{QDate(2025, 12, 24), QTime(9, 5, 7)};

    // Shows the card, runs the user's steps inside it and returns its result; a card the steps
    // left open is closed with Cancel, which the card itself never answers.
    int RunShown(const std::function<void()> &ASteps)
    {
        QTimer::singleShot(0, FForm, [this, ASteps] {
            ASteps();
            if (FForm->IsModalRunning() && FForm->ModalResult() == mrNone)
                FForm->SetModalResult(mrCancel);
        });
        return FForm->exec();
    }
    // What the platform delivers for a double click: press, release, double click, release.
    static void DoubleClick(QWidget *AWidget)
    {
        const QPointF at = QRectF(AWidget->rect()).center();
        const QPointF global = AWidget->mapToGlobal(at);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, global, Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(AWidget, &event);
        }
    }
    QList<QCheckBox *> Boxes() const { return {FForm->tandoC_CB, FForm->tandoBasic_CB, FForm->tandoPascal_CB}; }
    QList<bool> Checked() const
    {
        QList<bool> checked;
        for (QCheckBox *box : Boxes())
            checked.append(box->isChecked());
        return checked;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FWindow = new QWidget;
        FWindow->resize(480, 560);
        FWindow->show();
        FForm = new TfrmExportConstants(FWindow);
        FForm->SetSaveFileFunc([this](const QString &, const QString &AFileName, const QString &AFilter) {
            FCalls.append({AFileName, AFilter});
            return FAnswer;
        });
        FForm->SetNowFunc([this] { return FNow; });
        FForm->SetCommandsFunc([] {
            return std::vector<TConstantsCommand>{
                {QStringLiteral("lights on"), QStringLiteral("Switches the lamp on"), 1500},
                {QStringLiteral("Lights-on"), QString(), 2000},
                {QStringLiteral("3rd floor"), QStringLiteral("Lift to the third floor"), 999}};
        });
    }
    void cleanupTestCase() { delete FWindow; }
    void init() { FCalls.clear(); }

    void startsWithTandoCAndItsTexts()
    {
        QCOMPARE(FForm->CurLanguage(), lngC);
        QCOMPARE(Checked(), (QList<bool>{true, false, false}));
        QCOMPARE(FForm->TitleLabel->text(), QStringLiteral("Export Constants"));
        QCOMPARE(FForm->Label1->text(), QStringLiteral("Please select programming language for which you whish to "
                                                       "create a list of command index constants and save it to a file:"));
        QCOMPARE(FForm->ExportBtn->text(), QStringLiteral("Export"));
        QCOMPARE(FForm->DialogPanel()->objectName(), QStringLiteral("ExportPanel"));
    }

    void boxesBehaveAsRadioButtons()
    {
        QList<QList<bool>> seen;
        QList<int> languages;
        RunShown([&] {
            const auto note = [&] {
                seen.append(Checked());
                languages.append(FForm->CurLanguage());
            };
            QTest::mouseClick(FForm->tandoBasic_CB, Qt::LeftButton);
            note();
            QTest::mouseClick(FForm->tandoBasic_CB, Qt::LeftButton); // the checked one stays checked
            note();
            DoubleClick(FForm->tandoPascal_CB);
            note();
            DoubleClick(FForm->tandoPascal_CB);
            note();
            FForm->tandoPascal_CB->setFocus();
            QTest::keyClick(FForm->tandoPascal_CB, Qt::Key_Space);
            note();
            QTest::mouseClick(FForm->tandoC_CB, Qt::LeftButton);
            note();
        });
        QCOMPARE(seen, (QList<QList<bool>>{{false, true, false}, {false, true, false}, {false, false, true},
                                           {false, false, true}, {false, false, true}, {true, false, false}}));
        QCOMPARE(languages, (QList<int>{lngBasic, lngBasic, lngPascal, lngPascal, lngPascal, lngC}));
        QVERIFY(FCalls.isEmpty());
    }

    void cancelledSaveWritesNothingAndStillCloses()
    {
        FAnswer.clear();
        const QStringList before = QDir(FDir.path()).entryList(QDir::Files);
        const int result = RunShown([this] {
            QTest::mouseClick(FForm->tandoPascal_CB, Qt::LeftButton);
            QTest::mouseClick(FForm->ExportBtn, Qt::LeftButton);
        });
        QCOMPARE(result, int(mrOk));
        QCOMPARE(FCalls.size(), 1);
        QCOMPARE(FCalls[0].filter, QStringLiteral("tandoPascal file (*.tpsc) | *.tpsc"));
        QCOMPARE(FCalls[0].fileName, QString());
        QCOMPARE(QDir(FDir.path()).entryList(QDir::Files), before);
        QVERIFY(FForm->isHidden());
    }

    // The file of the chosen language, under exactly the chosen name; the next export proposes
    // that name without its extension, and the language stays chosen.
    void exportWritesTheFileOfTheLanguage()
    {
        FAnswer = FDir.filePath(QStringLiteral("Lights.tpsc"));
        QCOMPARE(RunShown([this] { QTest::mouseClick(FForm->ExportBtn, Qt::LeftButton); }), int(mrOk));
        QByteArray expected = ReadFile(QStringLiteral(VOCORA_CONSTANTS_DATA "/Lights.tpsc"));
        QVERIFY(!expected.isEmpty());
        expected.replace("24.12.2025", ConstantsGenerator::DateText(FNow.date()).toUtf8());
        expected.replace("09:05:07", ConstantsGenerator::TimeText(FNow.time()).toUtf8());
        QCOMPARE(ReadFile(FAnswer), expected);

        // Enter on a box exports as the button does; an existing file is replaced.
        FAnswer = FDir.filePath(QStringLiteral("Lights.c"));
        QCOMPARE(RunShown([this] {
                     QTest::mouseClick(FForm->tandoC_CB, Qt::LeftButton);
                     FForm->tandoC_CB->setFocus();
                     QTest::keyClick(FForm->tandoC_CB, Qt::Key_Return);
                 }),
                 int(mrOk));
        QCOMPARE(FCalls.size(), 2);
        QCOMPARE(FCalls[0].fileName, QString()); // nothing was chosen before
        QCOMPARE(FCalls[1].fileName, FDir.filePath(QStringLiteral("Lights")));
        QCOMPARE(FCalls[1].filter, QStringLiteral("tandoC file (*.c) | *.c"));
        QVERIFY(ReadFile(FAnswer).startsWith("/*\r\n"));
        QVERIFY(ReadFile(FAnswer).endsWith("const VCMD_3RD_FLOOR = 2;\r\n\r\n\r\n"));
        QCOMPARE(FForm->CurLanguage(), lngC);
    }

    void escAndCloseButtonCloseWithoutExporting()
    {
        QCOMPARE(RunShown([this] { QTest::keyClick(FForm, Qt::Key_Escape); }), int(mrClose));
        QCOMPARE(RunShown([this] { FForm->CloseButton()->click(); }), int(mrClose));
        QVERIFY(FCalls.isEmpty());
    }

    // The save dialog is a window of its own, without the card as its owner (whose dark,
    // fading look would reach it), modal and centred over the window.
    void saveDialogStandsOnItsOwnOverTheWindow()
    {
        TfrmExportConstants card(FWindow);
        const auto dialog = VocoraTest::CancelNextFileDialog();
        QTimer::singleShot(0, &card, [&] { QTest::mouseClick(card.ExportBtn, Qt::LeftButton); });
        QCOMPARE(card.exec(), int(mrOk));
        QVERIFY(dialog->shown);
        QVERIFY(!dialog->owner);
        QCOMPARE(dialog->modality, Qt::ApplicationModal);
        const QPoint centre = dialog->centre;
        QVERIFY2((centre - FWindow->frameGeometry().center()).manhattanLength() <= 8,
                 qPrintable(QStringLiteral("dialog centre %1,%2").arg(centre.x()).arg(centre.y())));
        // The keys go back to the window once the dialog is gone.
        QTRY_VERIFY(FWindow->isActiveWindow());
    }

    // A file that cannot be written leaves the card closing normally, without a crash.
    void unwritableFileDoesNotEscape()
    {
        FAnswer = FDir.filePath(QStringLiteral("missing/folder/x.c"));
        QCOMPARE(RunShown([this] { QTest::mouseClick(FForm->ExportBtn, Qt::LeftButton); }), int(mrOk));
        QVERIFY(!QFile::exists(FAnswer));
    }
};

QTEST_MAIN(TExportConstantsTest)
#include "tst_exportconstants.moc"
