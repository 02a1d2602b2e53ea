// The window on a netbook's 1024x600 screen: it is as high as the screen, its title bar, menu
// panel and status line stay in sight, and the content scrolls between them, following the
// keyboard. Run on a virtual screen of that size; the fit is also worked out for other areas.
#include "VocoraTestSupport.h"
#include "app/unMainForm.h"
#include "app/unMainPanels.h"
#include "model/unAppSettingsFile.h"
#include "views/unSettingsForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr QRect Netbook{0, 0, 1024, 600};
}

class TSmallScreenTest : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    std::unique_ptr<TdRVocoraMainForm> FForm;

    // What of AWidget the user sees in the window.
    static QRect InSight(QWidget *AWidget)
    {
        return AWidget->visibleRegion().boundingRect();
    }
    // The bars are wholly in sight at the top and the bottom of the window, and the window
    // wholly on AArea.
    void VerifyBars(const QRect &AArea)
    {
        QVERIFY(AArea.contains(FForm->frameGeometry()));
        QCOMPARE(FForm->TitlePanel->geometry().top(), 0);
        QCOMPARE(FForm->MenuPanel->geometry().top(), FForm->TitlePanel->geometry().bottom() + 1);
        QCOMPARE(FForm->StatusPanel->geometry().bottom() + 1, FForm->height());
        for (QWidget *bar : {static_cast<QWidget *>(FForm->TitlePanel), static_cast<QWidget *>(FForm->MenuPanel),
                             static_cast<QWidget *>(FForm->StatusPanel)}) {
            QVERIFY2(bar->isVisible(), qPrintable(bar->objectName()));
            QCOMPARE(bar->width(), FForm->width());
            QCOMPARE(InSight(bar), bar->rect());
        }
        QVERIFY(FForm->StatusLabel->isVisible());
        QVERIFY(FForm->F3ExpartLabel->isVisible());
        QVERIFY(FForm->rect().contains(FForm->F3ExpartLabel->mapTo(FForm.get(), FForm->F3ExpartLabel->rect().bottomRight())));
    }

private slots:
    void initTestCase()
    {
        VocoraTest::ApplyLook();
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), Netbook);
        FForm = VocoraTest::ShowMainForm();
        const QString file = FDir.filePath(QStringLiteral("small.vcp"));
        VocoraTest::WriteProjectFile(file, {QStringLiteral("lamp")});
        QVERIFY(FForm->OpenProject(file));
    }
    void cleanupTestCase() { FForm.reset(); }

    // On the netbook the window is as high as the screen, the bars in sight, and the content
    // scrolls down to its last rows.
    void netbookShowsTheStatusLine()
    {
        QCOMPARE(FForm->height(), Netbook.height());
        VerifyBars(Netbook);
        QScrollArea *scroll = FForm->ContentScroll;
        QVERIFY(scroll);
        QCOMPARE(scroll->geometry().top(), FForm->MenuPanel->geometry().bottom() + 1);
        QCOMPARE(scroll->geometry().bottom() + 1, FForm->StatusPanel->geometry().top());
        // The content keeps its designed size and width; the scroll bar lies beside it.
        QCOMPARE(FForm->ContentArea->size(), MainLayout::ContentArea.size());
        QCOMPARE(scroll->viewport()->width(), MainLayout::FormWidth);
        QScrollBar *bar = scroll->verticalScrollBar();
        QCOMPARE(bar->maximum(), MainLayout::ContentArea.height() - scroll->viewport()->height());
        bar->setValue(bar->maximum());
        QCOMPARE(FForm->ContentArea->mapTo(scroll->viewport(), QPoint(0, FForm->ContentArea->height())).y(),
                 scroll->viewport()->height());
        bar->setValue(0);
    }

    // Tab to a field at the bottom of the settings page brings it into sight.
    void keyboardScrollsTheContent()
    {
        VocoraTest::TypeKey(FForm.get(), Qt::Key_T, Qt::ControlModifier);
        QTRY_COMPARE(FForm->SettingsLayout->x(), 0);
        TfrmSettings *page = FForm->frmSettings;
        QLineEdit *last = page->GetAlias(11);
        QLineEdit *before = page->GetAlias(10);
        QCOMPARE(InSight(last), QRect());
        before->setFocus(Qt::TabFocusReason);
        VocoraTest::TypeKey(FForm.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(last));
        QTRY_COMPARE(InSight(last), last->rect());
        VerifyBars(Netbook);
        VocoraTest::TypeKey(FForm.get(), Qt::Key_T, Qt::ControlModifier);
        QTRY_VERIFY(FForm->SettingsLayout->isHidden());
    }

    // A window restored from the settings file where it stood low on a larger screen comes up
    // wholly on the netbook, status line included, its left edge where it was.
    void restoredLowComesUpWhole()
    {
        TAppSettings settings;
        settings.Left = 300;
        settings.Top = 450;
        const QString file = QDir(VocoraTest::ProgramFolder()).filePath(QStringLiteral("settings.xml"));
        QVERIFY(TAppSettingsFile::Write(file, settings));
        // One main window at a time, as in the program.
        FForm.reset();
        FForm = VocoraTest::ShowMainForm({}, true);
        QCOMPARE(FForm->pos(), QPoint(300, 0));
        QCOMPARE(FForm->height(), Netbook.height());
        VerifyBars(Netbook);
    }

    // The fit for other usable areas: the full window where it fits, else the area's height
    // down to a least; the window moved up where its bottom would be off the area.
    void fitToArea_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("1024x768: the designed window") << QRect(0, 0, 1024, 768) << QPoint(10, 20) << 720 << false;
        QTest::newRow("exactly as high") << QRect(0, 0, 1024, 720) << QPoint(10, 0) << 720 << false;
        QTest::newRow("panel above, restored low") << QRect(0, 32, 1366, 568) << QPoint(10, 300) << 568 << true;
        QTest::newRow("second screen to the right") << QRect(1024, 0, 1024, 600) << QPoint(1100, 0) << 600 << true;
        QTest::newRow("tiny: the least height") << QRect(0, 0, 640, 200) << QPoint(0, 0) << MainLayout::MinFormHeight
                                                << true;
    }
    void fitToArea()
    {
        QFETCH(QRect, area);
        QFETCH(QPoint, at);
        QFETCH(int, height);
        QFETCH(bool, scrolls);
        FForm->move(at);
        FForm->FitToScreen(area);
        QCOMPARE(FForm->height(), height);
        QCOMPARE(FForm->ContentScroll != nullptr, scrolls);
        if (!scrolls) {
            // As designed, every panel where it always was.
            QCOMPARE(FForm->size(), QSize(MainLayout::FormWidth, MainLayout::FormHeight));
            QCOMPARE(FForm->ContentArea->parentWidget(), static_cast<QWidget *>(FForm.get()));
            QCOMPARE(FForm->ContentArea->geometry(), MainLayout::ContentArea);
            QCOMPARE(FForm->StatusPanel->geometry(), MainLayout::StatusPanel);
        }
        QCOMPARE(FForm->x(), at.x());
        if (height <= area.height())
            VerifyBars(area);
        FForm->FitToScreen(Netbook);
        FForm->move(0, 0);
    }
};

int main(int AArgc, char **AArgv)
{
    // A virtual netbook screen for the offscreen platform.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [{"name": "netbook", "x": 0, "y": 0, "width": 1024, "height": 600, "dpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toLocal8Bit());
    QApplication app(AArgc, AArgv);
    TSmallScreenTest test;
    return QTest::qExec(&test, AArgc, AArgv);
}

#include "tst_smallscreen.moc"
