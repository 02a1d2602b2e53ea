// The start screen is built without reading the fonts. A start reads them on another core
// while the window is built; a text measured during the build would make the window's thread
// read them a second time beside it, and the start would gain nothing from the other core.
#include "app/unMainForm.h"
#include "app/unMainPanels.h"
#include "VocoraTestSupport.h"

#include <QFile>
#include <QTest>
#include <QToolButton>

namespace {

// The font configuration, once read, keeps its caches mapped into the process.
bool FontConfigurationRead()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = maps.readAll();
    return all.contains("fontconfig") && all.contains(".cache-");
}

} // namespace

class TStartFontsTest : public QObject
{
    Q_OBJECT

private slots:
    void startScreenIsBuiltBeforeAnyTextIsMeasured()
    {
        VocoraTest::ApplyLook();
        QVERIFY(!FontConfigurationRead());
        auto form = VocoraTest::CreateMainForm();
        QVERIFY2(!FontConfigurationRead(), "building the start screen measured a text");
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Laid out once shown: the links stand in a row left of the indicator, which its
        // mouse panel covers.
        const QRect help = form->F1HelpLabel->geometry();
        const QRect exportLink = form->F3ExpartLabel->geometry();
        QVERIFY(help.left() > 0 && help.right() < form->F2AboutLabel->x());
        QVERIFY(exportLink.right() < form->UsbStatusButton->x());
        QCOMPARE(form->USBStatusButtonPanel->geometry(), form->UsbStatusButton->geometry());
        if (!FontConfigurationRead())
            QSKIP("The font configuration keeps no cache on this machine");
    }
};

QTEST_MAIN(TStartFontsTest)
#include "tst_startfonts.moc"
