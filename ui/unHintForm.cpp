#include "ui/unHintForm.h"

#include "ui/unUtils.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>
#include <cmath>

THintForm::THintForm(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("HintForm"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    FHintLabel = new QLabel(this);
    FHintLabel->setObjectName(QStringLiteral("HintLabel"));
    FHintLabel->setWordWrap(false);
    QFont font = FHintLabel->font();
    font.setPixelSize(13);
    FHintLabel->setFont(font);
    FHintLabel->setAlignment(Qt::AlignCenter);

    FOpacity = new QGraphicsOpacityEffect(this);
    FOpacity->setOpacity(0.0);
    setGraphicsEffect(FOpacity);
    FFadeIn = new QPropertyAnimation(FOpacity, "opacity", this);
    FFadeIn->setDuration(400);
    FFadeIn->setStartValue(0.0);
    FFadeIn->setEndValue(0.9);
    FFadeIn->setEasingCurve(QEasingCurve::OutExpo);
    // The balloon waits 0.3 s before fading in, so that passing the mouse over a row of
    // buttons does not flash every hint.
    FFadeDelay = new QTimer(this);
    FFadeDelay->setSingleShot(true);
    FFadeDelay->setInterval(300);
    connect(FFadeDelay, &QTimer::timeout, FFadeIn, [this] { FFadeIn->start(); });
    hide();
}

QRect THintForm::HintGeometry(QPointF AControlPos, QSizeF AControlSize, QSizeF ATextSize)
{
    const int width = int(std::lround(ATextSize.width())) + 20;
    const int height = int(std::lround(ATextSize.height())) + CalloutLength + 10;
    const int left = int(std::lround(AControlPos.x() + AControlSize.width() / 2.0 - width / 2.0));
    const int top = int(std::lround(AControlPos.y() + AControlSize.height()));
    return QRect(left, top, width, height);
}

void THintForm::PrepareAndShow(QWidget *AParent, const QString &AText)
{
    if (!AParent)
        return;
    FControl = AParent;
    FHintLabel->setText(AText);
    double tw, th;
    TTextUtils::GetTextSize(FHintLabel, tw, th);
    QPointF pos = TControlUtils::GetControlPosition(AParent);
    // A top-level balloon is placed in screen coordinates, a child one in its window's.
    if (!parentWidget())
        pos += AParent->window()->mapToGlobal(QPoint(0, 0));
    else if (parentWidget() != AParent->window())
        pos = parentWidget()->mapFrom(AParent->window(), pos.toPoint());
    const QRect geometry = HintGeometry(pos, AParent->size(), QSizeF(tw, th));
    setGeometry(geometry);
    // Margin 5 all round, below the callout.
    FHintLabel->setGeometry(5, CalloutLength + 5, geometry.width() - 10, geometry.height() - CalloutLength - 10);
    FFadeIn->stop();
    FOpacity->setOpacity(0.0);
    show();
    raise();
    FFadeDelay->start();
}

namespace {
constexpr const char *HintProperty = "vocoraHint";
}

void THintForm::AttachHint(QWidget *AControl, const QString &AHint)
{
    if (!AControl)
        return;
    AControl->setProperty(HintProperty, AHint);
    // Installing twice would still filter once; removing first keeps that explicit.
    AControl->removeEventFilter(this);
    if (!AHint.isEmpty())
        AControl->installEventFilter(this);
}

QString THintForm::HintOf(const QWidget *AControl)
{
    return AControl ? AControl->property(HintProperty).toString() : QString();
}

bool THintForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::Enter) {
        auto *control = qobject_cast<QWidget *>(AWatched);
        const QString hint = HintOf(control);
        if (!hint.isEmpty())
            PrepareAndShow(control, hint);
    } else if (AEvent->type() == QEvent::Leave && AWatched == FControl) {
        hide();
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void THintForm::hideEvent(QHideEvent *AEvent)
{
    FFadeDelay->stop();
    FFadeIn->stop();
    FOpacity->setOpacity(0.0);
    QWidget::hideEvent(AEvent);
}

void THintForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, CalloutLength + 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, 5, 5);
    QPainterPath arrow;
    const qreal cx = width() / 2.0;
    arrow.moveTo(cx - CalloutWidth / 2.0, body.top() + 1);
    arrow.lineTo(cx, 0.5);
    arrow.lineTo(cx + CalloutWidth / 2.0, body.top() + 1);
    arrow.closeSubpath();
    path = path.united(arrow);
    p.setPen(QPen(QColor(0x5a, 0xc8, 0xfa), 1));
    p.setBrush(QColor(0x1e, 0x25, 0x2f));
    p.drawPath(path);
}
