// The waveform view: the peaks of known signals, the PCM as the board sends it, what is drawn
// (the word marked, the cursor, a silent stretch as a line), and a click.
#include "ui/unWaveform.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using TPeak = TWaveformView::TPeak;

class TWaveformTest : public QObject
{
    Q_OBJECT

    static QByteArray Pcm(const std::vector<int16_t> &ASamples)
    {
        QByteArray pcm;
        for (const int16_t s : ASamples) {
            pcm.append(char(uint16_t(s) & 0xFF));
            pcm.append(char(uint16_t(s) >> 8));
        }
        return pcm;
    }

private slots:
    void peaksOfKnownSignals()
    {
        const std::vector<int16_t> alternating{0, 1, -2, 3, -4, 5, -6, 7};
        QCOMPARE(TWaveformView::ColumnPeaks(alternating.data(), 8, 4),
                 (std::vector<TPeak>{{0, 1}, {-2, 3}, {-4, 5}, {-6, 7}}));
        // Uneven stretches: 10 samples over 3 columns are 3, 3 and 4 samples.
        const std::vector<int16_t> ramp{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QCOMPARE(TWaveformView::ColumnPeaks(ramp.data(), 10, 3), (std::vector<TPeak>{{0, 2}, {3, 5}, {6, 9}}));
        // More columns than samples: each column shows the sample under it.
        const std::vector<int16_t> two{-100, 200};
        QCOMPARE(TWaveformView::ColumnPeaks(two.data(), 2, 4), (std::vector<TPeak>{{-100, -100}, {-100, -100}, {200, 200}, {200, 200}}));
        // A full-scale square wave of 8 samples a period reaches both rails in every column.
        std::vector<int16_t> square;
        for (int i = 0; i < 8000; ++i)
            square.push_back(i / 4 % 2 ? int16_t(32767) : int16_t(-32768));
        for (const TPeak &p : TWaveformView::ColumnPeaks(square.data(), square.size(), 300))
            QCOMPARE(p, (TPeak{-32768, 32767}));
        QVERIFY(TWaveformView::ColumnPeaks(ramp.data(), 0, 3).empty());
        QVERIFY(TWaveformView::ColumnPeaks(ramp.data(), 10, 0).empty());
    }

    void samplesAsTheBoardSendsThem()
    {
        // Little-endian: 00 80 is the lowest sample, FF 7F the highest; an odd byte is dropped.
        const QByteArray pcm("\x00\x80\xFF\x7F\x34\x12\x01", 7);
        QCOMPARE(TWaveformView::Samples(pcm), (std::vector<int16_t>{-32768, 32767, 0x1234}));
    }

    // Left half silent, right half a full-scale square wave with the word marked on it, and the
    // cursor at a quarter of the way.
    void drawsTheWordTheCursorAndSilence()
    {
        TWaveformView view;
        view.resize(100, 40);
        view.SetWaveColor(Qt::green);
        view.SetSpanColor(Qt::blue);
        view.SetCursorColor(Qt::red);
        std::vector<int16_t> samples(4000, 0);
        for (int i = 0; i < 4000; ++i)
            samples.push_back(i / 4 % 2 ? int16_t(32767) : int16_t(-32768));
        view.SetPcm(Pcm(samples));
        view.SetSpeechSpan(4000, 8000);
        view.SetCursorMs(250);
        QCOMPARE(view.CursorX(250), 25);
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int mid = (40 - 1) / 2;
        QCOMPARE(image.pixelColor(10, 2), QColor(Qt::black));   // silence: nothing above the line
        QCOMPARE(image.pixelColor(10, mid), QColor(Qt::green)); // but the line itself
        QCOMPARE(image.pixelColor(25, 2), QColor(Qt::red));     // the cursor, top to bottom
        QCOMPARE(image.pixelColor(25, 37), QColor(Qt::red));
        QCOMPARE(image.pixelColor(75, 2), QColor(Qt::green));   // full scale reaches the top
        QCOMPARE(image.pixelColor(75, 38), QColor(Qt::green));  // and the bottom
        QCOMPARE(image.pixelColor(75, 39), QColor(Qt::blue));   // the marked word under it
        QCOMPARE(image.pixelColor(10, 39), QColor(Qt::black));  // no word on the silence

        // Another recording: no word, no cursor; a narrower view reworks its peaks once.
        view.SetPcm(Pcm(std::vector<int16_t>(800, 0)));
        QCOMPARE(view.CursorMs(), -1);
        QCOMPARE(view.SpanEnd(), size_t(0));
        view.resize(50, 40);
        QCOMPARE(view.Peaks().size(), size_t(50));
    }

    void clickEmitsClicked()
    {
        TWaveformView view;
        view.resize(100, 40);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy clicked(&view, &TWaveformView::Clicked);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(50, 20));
        QCOMPARE(clicked.count(), 1);
        QTest::mouseClick(&view, Qt::RightButton, {}, QPoint(50, 20));
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!view.accessibleName().isEmpty());
    }
};

QTEST_MAIN(TWaveformTest)
#include "tst_waveform.moc"
