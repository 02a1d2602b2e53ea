#include "ui/unUtils.h"

#include "ui/unActionList.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>
#include <QVariantAnimation>

void TMObserverList::NotifyAll(QObject *ASender) const
{
    // A copy, so that an observer may register or remove observers while being notified.
    const auto observers = FObservers;
    for (auto *observer : observers)
        observer->Notify(ASender);
}

namespace {

QGraphicsOpacityEffect *OpacityEffect(QWidget *AWidget)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(AWidget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(AWidget);
        effect->setOpacity(1.0);
        AWidget->setGraphicsEffect(effect);
    }
    return effect;
}

QPropertyAnimation *StartOpacityAnimation(QWidget *AWidget, qreal AFrom, qreal ATo, int AMs,
                                          QEasingCurve ACurve = QEasingCurve::Linear)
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

// The accent the dark look gives a focused field.
const QColor FocusBorderColor(0x2f, 0x9b, 0xdc);

void AnimateBorderColor(QWidget *AControl, QColor AColor)
{
    if (!AControl)
        return;
    if (AControl->objectName().isEmpty())
        AControl->setObjectName(QStringLiteral("vc%1").arg(quintptr(AControl), 0, 16));
    const QString selector = QStringLiteral("#%1").arg(AControl->objectName());
    // A field in its plain colour still shows where the keyboard is: the accent while focused.
    // A signal colour (an error's red) stays as it is, focused or not.
    const bool showsFocus = AControl->focusPolicy() != Qt::NoFocus;
    const auto apply = [AControl, selector, showsFocus](const QColor &c) {
        const auto rgba = [](const QColor &AColor) {
            return QStringLiteral("rgba(%1, %2, %3, %4)")
                .arg(AColor.red()).arg(AColor.green()).arg(AColor.blue()).arg(AColor.alpha());
        };
        QString sheet = QStringLiteral("%1 { border-color: %2; }").arg(selector, rgba(c));
        if (showsFocus && c.hsvSaturation() < 80)
            sheet += QStringLiteral(" %1:focus { border-color: %2; }").arg(selector, rgba(FocusBorderColor));
        AControl->setStyleSheet(sheet);
    };
    const QString animName = QStringLiteral("vcBorderAnimation");
    if (auto *old = AControl->findChild<QVariantAnimation *>(animName, Qt::FindDirectChildrenOnly)) {
        old->stop();
        delete old;
    }
    QColor from = AControl->property("vcBorderColor").value<QColor>();
    if (!from.isValid())
        from = AColor;
    // The target is recorded at once: it is the state callers and tests reason about.
    AControl->setProperty("vcBorderColor", AColor);
    auto *anim = new QVariantAnimation(AControl);
    anim->setObjectName(animName);
    anim->setDuration(TFormAnimation::DurationMs());
    anim->setStartValue(from);
    anim->setEndValue(AColor);
    QObject::connect(anim, &QVariantAnimation::valueChanged, AControl,
                     [apply](const QVariant &v) { apply(v.value<QColor>()); });
    apply(from);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

void TStatusLabel::SetText(QWidget *lab, const QString &text1, const QString &text2, bool fade)
{
    if (!lab)
        return;
    lab->ensurePolished();
    if (auto *part = lab->findChild<QLabel *>(QStringLiteral("text1")))
        part->setText(text1);
    if (auto *part = lab->findChild<QLabel *>(QStringLiteral("text2")))
        part->setText(text2);
    if (fade)
        StartOpacityAnimation(lab, 0.0, 1.0, 200);
}

void TStatusLabel::GetText(QWidget *lab, QString &text1, QString &text2)
{
    text1.clear();
    text2.clear();
    if (!lab)
        return;
    if (auto *part = lab->findChild<QLabel *>(QStringLiteral("text1")))
        text1 = part->text();
    if (auto *part = lab->findChild<QLabel *>(QStringLiteral("text2")))
        text2 = part->text();
}

void TTextUtils::GetTextSize(QLabel *txt, double &width, double &height)
{
    width = height = 0;
    if (!txt)
        return;
    const bool wrap = txt->wordWrap();
    const Qt::Alignment alignment = txt->alignment();
    txt->setWordWrap(false);
    txt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // sizeHint is the natural size: text plus margins and contents margins.
    const QSize natural = txt->sizeHint();
    width = natural.width();
    height = natural.height();
    txt->setAlignment(alignment);
    txt->setWordWrap(wrap);
}

double TTextUtils::GetTextWidth(QLabel *txt)
{
    double w, h;
    GetTextSize(txt, w, h);
    return w;
}

double TTextUtils::GetTextHeight(QLabel *txt)
{
    double w, h;
    GetTextSize(txt, w, h);
    return h;
}

bool TTextUtils::IsFileNameValid(const QString &fname)
{
    static const QRegularExpression bad(QStringLiteral("[<>:\"/\\\\|?*]"));
    return !fname.isEmpty() && !bad.match(fname).hasMatch();
}

bool TTextUtils::IsFilePathValid(const QString &path)
{
    if (path.isEmpty())
        return false;
    for (const QChar c : path)
        if (c.unicode() < 32 || c == u'"' || c == u'<' || c == u'>' || c == u'|')
            return false;
    static const QRegularExpression wild(QStringLiteral("[?*]"));
    return !wild.match(path).hasMatch();
}

bool TTextUtils::IsVoiceCmdNameValid(const QString &path)
{
    return !path.isEmpty();
}

QPoint TControlUtils::GetControlPosition(const QWidget *ctrl)
{
    QPoint pos;
    for (const QWidget *w = ctrl; w && !w->isWindow(); w = w->parentWidget())
        pos += w->pos();
    return pos;
}

int TControlUtils::GetTag(const QObject *ACtrl)
{
    return ACtrl ? ACtrl->property("Tag").toInt() : 0;
}

void TControlUtils::SetTag(QObject *ACtrl, int ATag)
{
    if (ACtrl)
        ACtrl->setProperty("Tag", ATag);
}

void TEditUtils::SetEditBorderColor(QWidget *AnEdit, QColor color)
{
    AnimateBorderColor(AnEdit, color);
}

QColor TEditUtils::GetEditBorderColor(const QWidget *AnEdit)
{
    return AnEdit ? AnEdit->property("vcBorderColor").value<QColor>() : QColor();
}

void TButtonUtils::SetButtonBorderColor(QWidget *AButton, QColor color)
{
    AnimateBorderColor(AButton, color);
}

void TButtonUtils::SetButtonPressedState(QAbstractButton *AButton, bool APressed, int ATag)
{
    if (!AButton)
        return;
    TControlUtils::SetTag(AButton, ATag);
    AButton->setCheckable(APressed || AButton->isCheckable());
    AButton->setChecked(APressed);
    AButton->style()->unpolish(AButton);
    AButton->style()->polish(AButton);
    AButton->update();
}

void TActionManip::SetActionState(TActionList *AnActionList, bool AState)
{
    if (!AnActionList)
        return;
    for (auto *action : AnActionList->Actions())
        action->setEnabled(AState);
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
        StartOpacityAnimation(ABackgroundPanel, 0.0, 0.7, DurationMs());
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
