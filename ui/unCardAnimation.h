#pragma once

#include <QEasingCurve>
#include <QPoint>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QWidget;

// Resting place of every animated dialog card, in the main window's client coordinates.
inline constexpr QPoint DialogHomePosition{37, 83};

class TFormAnimation
{
public:
    static constexpr int DefaultDurationMs = 300;
    // Length of the card and field animations: 300 ms, or VOCORA_ANIMATION_MS when set (tests
    // shorten it so that they wait for the end of an animation, not for the clock).
    static int DurationMs();
    static void SetDurationMs(int AMs);
    // Lays AForm over its owner window, fades the background in and grows the card out of the
    // window's centre to DialogHomePosition.
    static void AnimateShow(QWidget *AForm, QWidget *ABackgroundPanel, QWidget *AMainPanel);
    // Shrinks the card back into the centre and fades the background out; returns once the
    // animation has finished (the event loop keeps running meanwhile).
    static void AnimateClose(QWidget *AForm, QWidget *ABackgroundPanel, QWidget *AMainPanel);

    // The opacity effect of AWidget, made (opaque) on first use.
    static QGraphicsOpacityEffect *OpacityEffect(QWidget *AWidget);
    // Fades AWidget from AFrom to ATo; a new fade replaces a running one.
    static QPropertyAnimation *Fade(QWidget *AWidget, qreal AFrom, qreal ATo, int AMs,
                                    QEasingCurve ACurve = QEasingCurve::Linear);
};
