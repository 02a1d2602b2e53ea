#include "ui/unCardAnimation.h"

#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

QGraphicsOpacityEffect *TFormAnimation::OpacityEffect(QWidget *AWidget)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(AWidget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(AWidget);
        effect->setOpacity(1.0);
        AWidget->setGraphicsEffect(effect);
    }
    return effect;
}

QPropertyAnimation *TFormAnimation::Fade(QWidget *AWidget, qreal AFrom, qreal ATo, int AMs, QEasingCurve ACurve)
{
    auto *effect = OpacityEffect(AWidget);
    // A new fade replaces a running one instead of fighting it.
    for (auto *old : effect->findChildren<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly))
        old->stop(), old->deleteLater();
    effect->setOpacity(AFrom);
    auto *anim = new QPropertyAnimation(effect, "opacity", effect);
    anim->setDuration(AMs);
    anim->setStartValue(AFrom);
    anim->setEndValue(ATo);
    anim->setEasingCurve(ACurve);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    return anim;
}

namespace {

// The card is drawn scaled by a picture of itself while it grows or shrinks, since widgets
// have no scale of their own; the real card stays in place (invisible) and keeps the focus.
QLabel *CardProxy(QWidget *AForm, QWidget *AMainPanel)
{
    auto *proxy = AForm->findChild<QLabel *>(QStringLiteral("vcCardProxy"), Qt::FindDirectChildrenOnly);
    if (!proxy) {
        proxy = new QLabel(AForm);
        proxy->setObjectName(QStringLiteral("vcCardProxy"));
        proxy->setScaledContents(true);
        proxy->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (auto *layout = AMainPanel->layout())
        layout->activate();
    proxy->setPixmap(AMainPanel->grab());
    proxy->raise();
    return proxy;
}

QPropertyAnimation *GeometryAnimation(QWidget *ATarget, const QRect &AFrom, const QRect &ATo, QEasingCurve ACurve)
{
    auto *anim = new QPropertyAnimation(ATarget, "geometry");
    anim->setDuration(TFormAnimation::DurationMs());
    anim->setStartValue(AFrom);
    anim->setEndValue(ATo);
    anim->setEasingCurve(ACurve);
    return anim;
}

// While the picture stands in for it, the real card is invisible but keeps its focus. The
// effect is removed again afterwards: effects inside the card (fading error texts) do not
// paint under an effect of the card's own.
void ConcealCard(QWidget *ACard)
{
    auto *effect = new QGraphicsOpacityEffect(ACard);
    effect->setOpacity(0.0);
    ACard->setGraphicsEffect(effect);
}

void RevealCard(QWidget *ACard)
{
    ACard->setGraphicsEffect(nullptr);
}

QRect CentrePoint(const QWidget *AForm)
{
    return QRect(AForm->width() / 2, AForm->height() / 2, 0, 0);
}

} // namespace

namespace {
int InitialDurationMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VOCORA_ANIMATION_MS", &ok);
    return ok && ms >= 0 ? ms : TFormAnimation::DefaultDurationMs;
}
int GDurationMs = InitialDurationMs();
} // namespace

int TFormAnimation::DurationMs()
{
    return GDurationMs;
}

void TFormAnimation::SetDurationMs(int AMs)
{
    GDurationMs = qMax(0, AMs);
}

void TFormAnimation::AnimateShow(QWidget *AForm, QWidget *ABackgroundPanel, QWidget *AMainPanel)
{
    if (!AForm || !AForm->parentWidget() || !AForm->parentWidget()->isWindow())
        return;
    QWidget *owner = AForm->parentWidget();
    AForm->setGeometry(0, 0, owner->width(), owner->height());
    AForm->raise();

    if (ABackgroundPanel)
        Fade(ABackgroundPanel, 0.0, 0.7, DurationMs());
    if (!AMainPanel)
        return;

    AMainPanel->move(DialogHomePosition);
    const QRect home(DialogHomePosition, AMainPanel->size());
    QLabel *proxy = CardProxy(AForm, AMainPanel);
    ConcealCard(AMainPanel);
    proxy->setGeometry(CentrePoint(AForm));
    proxy->show();
    auto *anim = GeometryAnimation(proxy, CentrePoint(AForm), home, QEasingCurve::OutCubic);
    QPointer<QWidget> card(AMainPanel);
    QObject::connect(anim, &QAbstractAnimation::finished, proxy, [proxy, card] {
        proxy->hide();
        if (card)
            RevealCard(card);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void TFormAnimation::AnimateClose(QWidget *AForm, QWidget *ABackgroundPanel, QWidget *AMainPanel)
{
    if (!AForm || !AForm->isVisible())
        return;
    auto *group = new QParallelAnimationGroup;
    if (ABackgroundPanel) {
        auto *effect = OpacityEffect(ABackgroundPanel);
        auto *fade = new QPropertyAnimation(effect, "opacity");
        fade->setDuration(DurationMs());
        fade->setStartValue(effect->opacity());
        fade->setEndValue(0.0);
        group->addAnimation(fade);
    }
    QLabel *proxy = nullptr;
    if (AMainPanel) {
        proxy = CardProxy(AForm, AMainPanel);
        proxy->setGeometry(AMainPanel->geometry());
        proxy->show();
        ConcealCard(AMainPanel);
        group->addAnimation(GeometryAnimation(proxy, AMainPanel->geometry(), CentrePoint(AForm), QEasingCurve::OutCubic));
    }
    // Wait until the animation has stopped for whatever reason (a new animation on the same
    // target stops it without "finished"); the timer is a last resort, never a normal path.
    QPointer<QWidget> card(AMainPanel);
    QPointer<QLabel> proxyGuard(proxy);
    QEventLoop loop;
    QObject::connect(group, &QAbstractAnimation::stateChanged, &loop,
                     [&loop](QAbstractAnimation::State ANew) {
                         if (ANew == QAbstractAnimation::Stopped)
                             loop.quit();
                     });
    QTimer::singleShot(DurationMs() * 4 + 20, &loop, &QEventLoop::quit);
    QPointer<QParallelAnimationGroup> groupGuard(group);
    group->start(QAbstractAnimation::DeleteWhenStopped);
    // An animation of no length has stopped already.
    if (groupGuard && groupGuard->state() != QAbstractAnimation::Stopped)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (groupGuard)
        groupGuard->stop();
    if (proxyGuard)
        proxyGuard->hide();
    if (card) {
        card->move(DialogHomePosition);
        RevealCard(card);
    }
}
