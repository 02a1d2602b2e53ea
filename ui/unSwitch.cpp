/*
 * Draws a checkable button as a rounded track and a knob, fixed at its 40 by 20 hint; the colours
 * follow the checked, enabled and focus states.
 */
#include "ui/unSwitch.h"

#include <QPainter>

TSwitch::TSwitch(QWidget *AParent) : QAbstractButton(AParent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void TSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 2, -1, -2);
    const QColor on(0x2f, 0x9b, 0xdc), off(0x3a, 0x46, 0x55);
    p.setPen(hasFocus() ? QPen(QColor(0x45, 0xae, 0xeb), 1.5) : Qt::NoPen);
    p.setBrush(isEnabled() ? (isChecked() ? on : off) : off.darker(140));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = track.height() - 4;
    // At 40 by 20 the track is 38 by 16, so the 12-pixel knob sits at x 3 while off and at x 25
    // while on.
    const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe6, 0xed, 0xf3));
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}
