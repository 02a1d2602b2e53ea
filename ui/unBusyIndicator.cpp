/*
 * Draws a 28-pixel spinner. A timer runs only while the widget is shown; it advances the arc's
 * start by 12 degrees every 30 ms and repaints, so one turn takes 900 ms.
 */
#include "ui/unBusyIndicator.h"

#include <QPainter>
#include <QTimer>

TBusyIndicator::TBusyIndicator(QWidget *AParent) : QWidget(AParent), FTimer(new QTimer(this))
{
    setFixedSize(28, 28);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    FTimer->setInterval(30);
    connect(FTimer, &QTimer::timeout, this, [this] {
        FAngle = (FAngle + 12) % 360;
        update();
    });
}

bool TBusyIndicator::IsRunning() const
{
    return FTimer->isActive();
}

void TBusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(QPen(QColor(0x2a, 0x32, 0x3d), 3));
    p.drawEllipse(r);
    p.setPen(QPen(QColor(0x45, 0xae, 0xeb), 3, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree. Negating the angle moves the 100-degree arc
    // clockwise as FAngle grows.
    p.drawArc(r, -FAngle * 16, 100 * 16);
}

void TBusyIndicator::showEvent(QShowEvent *AEvent)
{
    FTimer->start();
    QWidget::showEvent(AEvent);
}

void TBusyIndicator::hideEvent(QHideEvent *AEvent)
{
    FTimer->stop();
    QWidget::hideEvent(AEvent);
}
