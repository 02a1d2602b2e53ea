#include "ui/unHintForm.h"

#include "ui/unChrome.h"

#include "ui/unUtils.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cmath>

THintForm::THintForm(QWidget *AParent)
    // A window of its own takes clicks whatever its widget attributes say: it must let them
    // through to the fields under it.
    : QWidget(AParent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint
                           | Qt::WindowTransparentForInput)
{
    setObjectName(QStringLiteral("HintForm"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    FHintLabel = new QLabel(this);
    FHintLabel->setObjectName(QStringLiteral("HintLabel"));
    FHintLabel->setWordWrap(false);
    QFont font = FHintLabel->font();
    font.setPixelSize(13);
    FHintLabel->setFont(font);
    FHintLabel->setAlignment(Qt::AlignCenter);
    Chrome::SetTextColour(FHintLabel, Chrome::Text);

    // The whole window fades: a window of its own has no parent to blend an effect into.
    FFadeIn = new QPropertyAnimation(this, "windowOpacity", this);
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

THintForm::TPlacement THintForm::PlaceOnScreen(const QRect &AGeometry, const QRect &AControl, const QRect &AScreen)
{
    TPlacement placement;
    QRect g = AGeometry;
    if (g.bottom() > AScreen.bottom() && AControl.top() - g.height() >= AScreen.top()) {
        g.moveBottom(AControl.top() - 1);
        placement.ArrowUp = false;
    }
    // Wider than the screen cannot happen with a one-line hint; the left edge wins if it does.
    g.moveLeft(qMax(AScreen.left(), qMin(g.left(), AScreen.right() + 1 - g.width())));
    g.moveTop(qMax(AScreen.top(), qMin(g.top(), AScreen.bottom() + 1 - g.height())));
    placement.Geometry = g;
    const int tip = AControl.left() + AControl.width() / 2 - g.left();
    placement.ArrowX = qBound(CalloutWidth, tip, g.width() - CalloutWidth);
    return placement;
}

void THintForm::PrepareAndShow(QWidget *AParent, const QString &AText)
{
    if (!AParent)
        return;
    FControl = AParent;
    // Whoever showed it, the balloon goes when its control is used or goes away (a list
    // dropped down from it would leave the balloon over the next fields).
    AParent->installEventFilter(this);
    FHintLabel->setText(AText);
    double tw, th;
    TTextUtils::GetTextSize(FHintLabel, tw, th);
    // The control's top-left on the screen: its window's client origin plus its position.
    const QPoint pos = TControlUtils::GetControlPosition(AParent) + AParent->window()->mapToGlobal(QPoint(0, 0));
    const QRect wanted = HintGeometry(pos, AParent->size(), QSizeF(tw, th));
    QScreen *screen = AParent->screen();
    const QRect area = screen ? screen->availableGeometry() : wanted;
    FPlacement = PlaceOnScreen(wanted, QRect(pos, AParent->size()), area);
    const QRect &geometry = FPlacement.Geometry;
    setGeometry(geometry);
    // Margin 5 all round, beside the callout.
    const int top = FPlacement.ArrowUp ? CalloutLength + 5 : 5;
    FHintLabel->setGeometry(5, top, geometry.width() - 10, geometry.height() - CalloutLength - 10);
    // Without a compositor the window's transparent corners would show: cut it to the balloon.
    // (Platforms that draw no real windows have no masks to set.)
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QPainterPathStroker outline;
        outline.setWidth(2);
        const QPainterPath balloon = BalloonPath();
        setMask(QRegion(balloon.united(outline.createStroke(balloon)).toFillPolygon().toPolygon()));
    }
    FFadeIn->stop();
    setWindowOpacity(0.0);
    show(); // a tool tip window stays above its owner by itself
    FFadeDelay->start();
}

namespace {
constexpr const char *HintProperty = "vocoraHint";
constexpr const char *SpokenProperty = "vocoraHintName";
}

void THintForm::AttachHint(QWidget *AControl, const QString &AHint)
{
    if (!AControl)
        return;
    // A screen reader reads the hint as the control's name: the same words, on one line. A
    // name the control was given otherwise stays; one that came from an earlier hint follows.
    const QString spoken = AHint.simplified();
    const QString given = AControl->accessibleName();
    if (given.isEmpty() || given == AControl->property(SpokenProperty).toString()) {
        AControl->setAccessibleName(spoken);
        AControl->setProperty(SpokenProperty, spoken);
    }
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
    } else if (AWatched == FControl) {
        switch (AEvent->type()) {
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::Hide:
            hide();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void THintForm::hideEvent(QHideEvent *AEvent)
{
    FFadeDelay->stop();
    FFadeIn->stop();
    setWindowOpacity(0.0);
    QWidget::hideEvent(AEvent);
}

QPainterPath THintForm::BalloonPath() const
{
    const bool up = FPlacement.ArrowUp;
    const QRectF body = up ? QRectF(rect()).adjusted(0.5, CalloutLength + 0.5, -0.5, -0.5)
                           : QRectF(rect()).adjusted(0.5, 0.5, -0.5, -CalloutLength - 0.5);
    QPainterPath path;
    path.addRoundedRect(body, 5, 5);
    QPainterPath arrow;
    const qreal cx = FPlacement.ArrowX > 0 ? FPlacement.ArrowX : width() / 2.0;
    const qreal base = up ? body.top() + 1 : body.bottom() - 1;
    arrow.moveTo(cx - CalloutWidth / 2.0, base);
    arrow.lineTo(cx, up ? 0.5 : height() - 0.5);
    arrow.lineTo(cx + CalloutWidth / 2.0, base);
    arrow.closeSubpath();
    return path.united(arrow);
}

void THintForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x5a, 0xc8, 0xfa), 1));
    p.setBrush(QColor(0x1e, 0x25, 0x2f));
    p.drawPath(BalloonPath());
}
