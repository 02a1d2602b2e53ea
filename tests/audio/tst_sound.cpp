// Playback through a private PulseAudio null sink: the samples that reach the sink are the ones
// handed over, the position runs in milliseconds up to the sound's length, the end is not
// announced before the sound has been heard, and the thread does not spin while it plays.
#include "PrivatePulse.h"
#include "audio/unSound.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>

#include <ctime>

// Under a sanitizer the process's CPU time is mostly the sanitizer's own, and how often the
// test's loop gets round is the sanitizer's pace: those figures are checked by the plain build
// only, as the device-link test does with its memory figures.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool TIMING_MEASURABLE = false;
#else
constexpr bool TIMING_MEASURABLE = true;
#endif

class TSoundTest : public QObject
{
    Q_OBJECT
    TPrivatePulse FPulse;
    bool FHavePulse = false;
    QString FWhy;

    static QByteArray Bytes(std::initializer_list<int> AValues)
    {
        QByteArray out;
        for (int v : AValues)
            out.append(char(v));
        return out;
    }

private slots:
    void initTestCase() { FHavePulse = FPulse.Start(FWhy); }
    void cleanupTestCase() { FPulse.Stop(); }

    void samplesFromBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<int>>("samples");
        QTest::newRow("lowest") << Bytes({0x00, 0x80}) << QList<int>{-32768};
        QTest::newRow("highest") << Bytes({0xFF, 0x7F}) << QList<int>{32767};
        QTest::newRow("low byte first") << Bytes({0x34, 0x12, 0xFE, 0xFF}) << QList<int>{0x1234, -2};
        QTest::newRow("odd last byte dropped") << Bytes({0x01, 0x02, 0x03}) << QList<int>{0x0201};
        QTest::newRow("single byte") << Bytes({0x7F}) << QList<int>{};
        QTest::newRow("nothing") << QByteArray() << QList<int>{};
    }
    void samplesFromBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<int>, samples);
        TSound sound;
        // Data set earlier is replaced, not added to.
        sound.SetSoundData(Bytes({1, 2, 3, 4}));
        sound.SetSoundData(bytes);
        QCOMPARE(sound.SoundData().SampleRate, 8000u);
        QCOMPARE(int(sound.SoundData().Channels.size()), 1);
        QList<int> got;
        for (int16_t s : sound.SoundData().Channels[0])
            got.append(s);
        QCOMPARE(got, samples);
    }

    void playsTheSamplesForTheirLength()
    {
        if (!FHavePulse)
            QSKIP(qPrintable(FWhy));
        // One second: long enough to see the position move and the end wait for the sound.
        QByteArray pcm(16000, Qt::Uninitialized);
        for (int i = 0; i < 8000; ++i) {
            const auto v = uint16_t(int16_t((i * 7919) % 60000 - 30000));
            pcm[2 * i] = char(v & 0xFF);
            pcm[2 * i + 1] = char(v >> 8);
        }
        QVERIFY(FPulse.StartCapture());
        // The monitor delivers silence once it runs: from then on nothing played is missed.
        QTRY_VERIFY_WITH_TIMEOUT(FPulse.Captured().size() > 0, 10000);

        TSound sound;
        sound.SetSoundData(pcm);
        QCOMPARE(sound.PositionMs(), 0u);
        QElapsedTimer wall;
        const std::clock_t cpuStart = std::clock();
        wall.start();
        sound.start();
        uint32_t last = 0;
        QList<uint32_t> seen;
        while (!sound.isFinished()) {
            const uint32_t pos = sound.PositionMs();
            QVERIFY2(pos >= last, "the position went back");
            QVERIFY(pos <= 1000);
            if (seen.isEmpty() || seen.last() != pos)
                seen.append(pos);
            last = pos;
            QTest::qWait(20);
        }
        const qint64 elapsed = wall.elapsed();
        const double cpuMs = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
        // The position runs while the sound plays; how many of its values the loop sees depends
        // on how often the loop got round.
        QVERIFY(std::any_of(seen.begin(), seen.end(), [](uint32_t p) { return p > 250 && p < 750; }));
        if (TIMING_MEASURABLE) {
            QVERIFY2(seen.size() > 10, "the position did not move while playing");
        }
        QVERIFY2(sound.PositionMs() >= 900, qPrintable(QString::number(sound.PositionMs())));
        // A second of sound is not over before it has been heard (a load can only lengthen it).
        QVERIFY2(elapsed >= 900, qPrintable(QString::number(elapsed)));
        // A spinning thread would use a whole core for the length of the sound (a bound for the
        // plain build only).
        if (TIMING_MEASURABLE) {
            QVERIFY2(cpuMs < elapsed / 2.0, qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(cpuMs).arg(elapsed)));
        }
        QVERIFY(!sound.SoundPlayerActive());

        QTRY_VERIFY_WITH_TIMEOUT(FPulse.Captured().indexOf(pcm) >= 0, 10000);
        FPulse.StopCapture();
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<QMessageBox *>(w) || !w->isVisible(), "an error box came up");
    }
};

QTEST_MAIN(TSoundTest)
#include "tst_sound.moc"
