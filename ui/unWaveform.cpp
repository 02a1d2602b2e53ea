/*
 * Shows 8 kHz 16-bit PCM as one vertical line per pixel column, running from that column's lowest
 * to its highest sample, with a band over the speech span and a line at the playback time. SetPcm
 * decodes the bytes once, and Peaks() rebuilds the column extremes only after the recording or the
 * width changes. Painting covers just the damaged columns, so SetCursorMs invalidates only the old
 * and the new cursor strips.
 */
#include "ui/unWaveform.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

TWaveformView::TWaveformView(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("Waveform"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // A pointer, not the keyboard: the play button next to it is the keyboard's way.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Waveform of the recording"));
}

std::vector<TWaveformView::TPeak> TWaveformView::ColumnPeaks(const int16_t *ASamples, size_t ACount, int AColumns)
{
    std::vector<TPeak> peaks;
    if (!ASamples || ACount == 0 || AColumns <= 0)
        return peaks;
    peaks.resize(size_t(AColumns));
    const size_t columns = size_t(AColumns);
    for (size_t c = 0; c < columns; ++c) {
        size_t begin = c * ACount / columns;
        size_t end = (c + 1) * ACount / columns;
        // With more columns than samples a stretch can be empty: 3 samples over 5 columns give
        // column 0 the stretch [0, 0), which is widened here to [0, 1).
        if (end <= begin)
            end = std::min(ACount, begin + 1);
        begin = std::min(begin, ACount - 1);
        const auto [lo, hi] = std::minmax_element(ASamples + begin, ASamples + end);
        peaks[c] = {*lo, *hi};
    }
    return peaks;
}

std::vector<int16_t> TWaveformView::Samples(const QByteArray &APcm)
{
    std::vector<int16_t> samples(size_t(APcm.size() / 2));
    const auto *b = reinterpret_cast<const uint8_t *>(APcm.constData());
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint16_t(b[2 * i] | (b[2 * i + 1] << 8)));
    return samples;
}

void TWaveformView::SetPcm(const QByteArray &APcm)
{
    // A shared copy of the current array is recognised without comparing its bytes; equal contents
    // in another buffer are caught by the next check.
    if (APcm.constData() == FPcm.constData() && APcm.size() == FPcm.size())
        return;
    if (APcm == FPcm)
        return;
    FPcm = APcm;
    FSamples = Samples(APcm);
    FPeaksValid = false;
    FSpanBegin = FSpanEnd = 0;
    FCursorMs = -1;
    update();
}

void TWaveformView::SetSpeechSpan(size_t ABegin, size_t AEnd)
{
    AEnd = std::min(AEnd, FSamples.size());
    // An empty or reversed range becomes 0 to 0, so the paint's FSpanEnd > FSpanBegin test alone
    // decides whether a band is drawn.
    if (ABegin >= AEnd)
        ABegin = AEnd = 0;
    if (ABegin == FSpanBegin && AEnd == FSpanEnd)
        return;
    FSpanBegin = ABegin;
    FSpanEnd = AEnd;
    update();
}

void TWaveformView::SetCursorMs(int AMs)
{
    // Every negative becomes -1, so hiding a cursor that is already hidden repaints nothing.
    if (AMs < 0)
        AMs = -1;
    if (AMs == FCursorMs)
        return;
    // Only the old and the new cursor's columns need painting again.
    const int before = FCursorMs >= 0 ? CursorX(FCursorMs) : -1;
    FCursorMs = AMs;
    if (before >= 0)
        update(before - 1, 0, 3, height());
    if (AMs >= 0)
        update(CursorX(AMs) - 1, 0, 3, height());
}

int TWaveformView::CursorX(int AMs) const
{
    if (FSamples.empty() || width() <= 0)
        return 0;
    // With 16000 samples and a width of 200, 500 ms is sample 4000 and x 50; positions past the
    // end stay on the last column.
    const qint64 sample = qint64(AMs) * SampleRate / 1000;
    return int(std::clamp<qint64>(sample * width() / qint64(FSamples.size()), 0, width() - 1));
}

QColor TWaveformView::WaveColor() const
{
    return FWaveColor.isValid() ? FWaveColor : palette().color(QPalette::Highlight);
}

void TWaveformView::SetWaveColor(const QColor &AColor)
{
    FWaveColor = AColor;
    update();
}

QColor TWaveformView::SpanColor() const
{
    if (FSpanColor.isValid())
        return FSpanColor;
    QColor c = palette().color(QPalette::Highlight);
    c.setAlpha(48);
    return c;
}

void TWaveformView::SetSpanColor(const QColor &AColor)
{
    FSpanColor = AColor;
    update();
}

QColor TWaveformView::CursorColor() const
{
    return FCursorColor.isValid() ? FCursorColor : palette().color(QPalette::BrightText);
}

void TWaveformView::SetCursorColor(const QColor &AColor)
{
    FCursorColor = AColor;
    update();
}

const std::vector<TWaveformView::TPeak> &TWaveformView::Peaks() const
{
    if (!FPeaksValid) {
        // One peak is worked out for each pixel column; SetPcm and resizeEvent clear FPeaksValid,
        // so the next paint works them out again.
        FPeaks = ColumnPeaks(FSamples.data(), FSamples.size(), width());
        FPeaksValid = true;
    }
    return FPeaks;
}

void TWaveformView::resizeEvent(QResizeEvent *AEvent)
{
    FPeaksValid = false;
    QWidget::resizeEvent(AEvent);
}

void TWaveformView::paintEvent(QPaintEvent *AEvent)
{
    QPainter painter(this);
    const QRect area = AEvent->rect();
    const int h = height();
    const double mid = (h - 1) / 2.0;
    // At a height of 40, mid is 19.5 and scale maps 32767 to y 0 and -32768 to y 38, which leaves
    // a pixel free at the bottom.
    const double scale = (h - 2) / 2.0 / 32768.0;
    const size_t count = FSamples.size();
    if (count && FSpanEnd > FSpanBegin) {
        const int x0 = int(qint64(FSpanBegin) * width() / qint64(count));
        // x1 rounds up, so a span that ends inside a column still covers it: samples 4000 to 4001
        // of 16000 at width 200 give x 50 to 51.
        const int x1 = int((qint64(FSpanEnd) * width() + qint64(count) - 1) / qint64(count));
        painter.fillRect(QRect(x0, 0, std::max(1, x1 - x0), h), SpanColor());
    }
    const std::vector<TPeak> &peaks = Peaks();
    painter.setPen(WaveColor());
    if (peaks.empty()) {
        painter.drawLine(area.left(), int(mid), area.right(), int(mid));
    } else {
        const int first = std::max(0, area.left());
        const int last = std::min(int(peaks.size()) - 1, area.right());
        for (int x = first; x <= last; ++x) {
            const TPeak &p = peaks[size_t(x)];
            // Higher samples higher up; a silent column is still a dot on the middle line.
            painter.drawLine(x, int(mid - p.max * scale), x, int(mid - p.min * scale));
        }
    }
    if (FCursorMs >= 0 && count) {
        const int x = CursorX(FCursorMs);
        painter.setPen(CursorColor());
        painter.drawLine(x, 0, x, h - 1);
    }
}

void TWaveformView::mousePressEvent(QMouseEvent *AEvent)
{
    FPressed = AEvent->button() == Qt::LeftButton;
    AEvent->accept();
}

void TWaveformView::mouseReleaseEvent(QMouseEvent *AEvent)
{
    // A click needs the left button pressed on the view and released inside it; a drag out and
    // back in still counts.
    const bool click = FPressed && AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint());
    FPressed = false;
    AEvent->accept();
    if (click)
        emit Clicked();
}
