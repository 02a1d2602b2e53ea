#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QTimer;

// The balloon that shows a control's hint just below it, pointing up at the control. It is a
// window of its own, placed in screen coordinates, so that it is never cut off by the main
// window's edge; where the screen ends it moves (or flips above the control) to stay wholly
// on the screen, its arrow still pointing at the control.
class THintForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CalloutWidth = 10;
    static constexpr int CalloutLength = 10;

    explicit THintForm(QWidget *AParent = nullptr);

    void PrepareAndShow(QWidget *AParent, const QString &AText);
    QWidget *Control() const { return FControl; }
    QLabel *HintLabel() const { return FHintLabel; }

    // Stores a control's fixed hint with the control: the balloon then shows it while the
    // mouse is over the control and hides when it leaves. An empty text removes the hint.
    void AttachHint(QWidget *AControl, const QString &AHint);
    // The hint stored with a control, or an empty text.
    static QString HintOf(const QWidget *AControl);

    // The balloon's rectangle for a control at AControlPos (screen coordinates) of size
    // AControlSize, whose text measures ATextSize: centred under the control, touching its bottom.
    static QRect HintGeometry(QPointF AControlPos, QSizeF AControlSize, QSizeF ATextSize);

    struct TPlacement {
        QRect Geometry;
        int ArrowX = 0;      // the arrow's tip, from the balloon's left edge
        bool ArrowUp = true; // under the control, pointing up; false: above it, pointing down
    };
    // AGeometry (from HintGeometry) moved wholly onto AScreen: flipped above AControl when
    // there is no room below, shifted sideways at the screen's edges.
    static TPlacement PlaceOnScreen(const QRect &AGeometry, const QRect &AControl, const QRect &AScreen);
    const TPlacement &Placement() const { return FPlacement; }

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void hideEvent(QHideEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    QPainterPath BalloonPath() const;

    QPointer<QWidget> FControl;
    QLabel *FHintLabel;
    QPropertyAnimation *FFadeIn;
    QTimer *FFadeDelay;
    TPlacement FPlacement;
};
