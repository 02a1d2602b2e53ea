#pragma once

#include <QByteArray>
#include <QColor>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <vector>

// A recording drawn as the lowest and highest sample under each pixel column, with the stretch
// the board keeps as its word marked and a cursor where the playback is. Draws 16-bit mono PCM
// at 8 kHz (little-endian, as the board sends it). The peaks are worked out once for each
// recording and width, so repainting under a moving cursor costs nothing. Its colours come from
// the style sheet (qproperty-waveColor and the others) or else from the palette.
class TWaveformView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor waveColor READ WaveColor WRITE SetWaveColor)
    Q_PROPERTY(QColor spanColor READ SpanColor WRITE SetSpanColor)
    Q_PROPERTY(QColor cursorColor READ CursorColor WRITE SetCursorColor)
public:
    static constexpr int SampleRate = 8000;

    struct TPeak
    {
        int16_t min = 0;
        int16_t max = 0;
        bool operator==(const TPeak &) const = default;
    };

    explicit TWaveformView(QWidget *AParent = nullptr);

    // The lowest and highest of ACount samples in each of AColumns equal stretches; a column
    // narrower than a sample shows the sample under it. Empty for no samples or no columns.
    static std::vector<TPeak> ColumnPeaks(const int16_t *ASamples, size_t ACount, int AColumns);
    // Little-endian 16-bit samples of APcm; an odd last byte is dropped.
    static std::vector<int16_t> Samples(const QByteArray &APcm);

    // The recording shown; the same data again changes nothing. Clears the span and the cursor
    // when it changes.
    void SetPcm(const QByteArray &APcm);
    const QByteArray &Pcm() const { return FPcm; }
    size_t SampleCount() const { return FSamples.size(); }
    // The word the board keeps, in samples [ABegin, AEnd); an empty range marks none.
    void SetSpeechSpan(size_t ABegin, size_t AEnd);
    size_t SpanBegin() const { return FSpanBegin; }
    size_t SpanEnd() const { return FSpanEnd; }
    // The playback position in milliseconds; negative hides the cursor.
    void SetCursorMs(int AMs);
    int CursorMs() const { return FCursorMs; }
    // The x of a position in milliseconds, as the cursor is drawn there.
    int CursorX(int AMs) const;

    QColor WaveColor() const;
    void SetWaveColor(const QColor &AColor);
    QColor SpanColor() const;
    void SetSpanColor(const QColor &AColor);
    QColor CursorColor() const;
    void SetCursorColor(const QColor &AColor);

    // The peaks drawn now (worked out on demand).
    const std::vector<TPeak> &Peaks() const;

    QSize sizeHint() const override { return QSize(200, 40); }

signals:
    // A left click released over the view.
    void Clicked();

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;

private:
    QByteArray FPcm;
    std::vector<int16_t> FSamples;
    mutable std::vector<TPeak> FPeaks;
    mutable bool FPeaksValid = false;
    size_t FSpanBegin = 0;
    size_t FSpanEnd = 0;
    int FCursorMs = -1;
    bool FPressed = false;
    QColor FWaveColor;
    QColor FSpanColor;
    QColor FCursorColor;
};
