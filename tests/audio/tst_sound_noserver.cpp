// Playback with no sound server: the error box, a thread that still finishes, and the
// recording card's play button released afterwards.
#include "VocoraTestSupport.h"
#include "audio/unRecordForm.h"
#include "audio/unSound.h"
#include "ui/unUtils.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Scans the top-level widgets for a visible message box with the playback error box's object name
// and returns it, or null when none is showing. Because hidden boxes are skipped, it returns null
// again as soon as the box is closed.
QMessageBox *ErrorBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()
                                                       && box->objectName() == QStringLiteral("SoundPlaybackErrorBox"))
            return box;
    return nullptr;
}
} // namespace

class TSoundNoServerTest : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;

    // QTRY_VERIFY keeps processing events until the box shows up, so a box posted some time after
    // playback failed is still found. The last wait makes sure the box is gone before returning,
    // so a later call cannot pass on this box instead of a new one.
    void VerifyAndCloseErrorBox()
    {
        QTRY_VERIFY(ErrorBox());
        QMessageBox *box = ErrorBox();
        QCOMPARE(box->windowTitle(), QStringLiteral("Sound Playback Error"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QVERIFY2(box->text().startsWith(QStringLiteral("ESoundError: ")), qPrintable(box->text()));
        QVERIFY2(box->text().contains(QStringLiteral("no sound output device")), qPrintable(box->text()));
        box->close();
        QTRY_VERIFY(!ErrorBox());
    }

private slots:
    // PULSE_SERVER points at a unix socket path inside the temporary directory where nothing
    // listens. The client configuration turns off autospawn, so the client library cannot start a
    // server of its own and make the connection succeed. This must run before any sound is
    // created, because the variables are read from the environment when the client connects.
    void initTestCase()
    {
        // A server that is not there, and no starting one on demand.
        QFile config(FDir.filePath(QStringLiteral("client.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("autospawn = no\n");
        config.close();
        qputenv("PULSE_CLIENTCONFIG", config.fileName().toLocal8Bit());
        qputenv("PULSE_SERVER", FDir.filePath(QStringLiteral("no-server")).prepend(QStringLiteral("unix:")).toLocal8Bit());
        VocoraTest::ApplyLook();
    }

    void errorBoxAndTheThreadFinishes()
    {
        TSound sound;
        // 32000 bytes of one repeated byte: with the 8000 Hz single-channel 16-bit samples that
        // SetSoundData produces, this is 16000 samples, two seconds of sound. Its content does not
        // matter here, because no device opens.
        sound.SetSoundData(QByteArray(32000, '\x10'));
        sound.start();
        // The thread has to end by itself when no output device can be opened. It must not stay
        // marked active afterwards, or later playback would find the player busy.
        QTRY_VERIFY(sound.isFinished());
        QVERIFY(!sound.SoundPlayerActive());
        VerifyAndCloseErrorBox();
    }

    void recordCardReleasesItsPlayButton()
    {
        QWidget owner;
        owner.resize(404, 560);
        owner.show();
        TRecordForm form(&owner);
        form.SetPCMData(QByteArray(32000, '\x10'));
        // PlayButtonClick sets the button's tag to 1 and checks it. Once playback has failed, both
        // go back and the thread is gone. The second click shows that the failed run left nothing
        // that would stop another one.
        const auto steps = [&] {
            form.PlayButtonClick();
            QCOMPARE(TControlUtils::GetTag(form.PlayButton), 1);
            QVERIFY(form.PlayButton->isChecked());
            QTRY_COMPARE(TControlUtils::GetTag(form.PlayButton), 0);
            QVERIFY(!form.PlayButton->isChecked());
            QCOMPARE(form.InfoLabel->text(), QStringLiteral("Satisfied? Name it, then save it."));
            QVERIFY(!form.SoundThread());
            VerifyAndCloseErrorBox();
            // Free again: Play works a second time.
            form.PlayButtonClick();
            QTRY_COMPARE(TControlUtils::GetTag(form.PlayButton), 0);
            VerifyAndCloseErrorBox();
        };
        // exec runs a modal loop, so the steps are run from inside that loop through OnNextModal.
        // Closing with mrClose then ends exec, and the test compares exec's result to mrClose to
        // confirm the loop ended this way.
        VocoraTest::OnNextModal([&](TCardForm *) {
            steps();
            form.SetModalResult(mrClose);
        });
        QCOMPARE(form.exec(), int(mrClose));
    }
};

QTEST_MAIN(TSoundNoServerTest)
#include "tst_sound_noserver.moc"
