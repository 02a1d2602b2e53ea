#include "ui/unUtils.h"

#include "ui/unActionList.h"
#include "ui/unCardAnimation.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QVariantAnimation>

namespace {

// The accent the dark look gives a focused field.
const QColor FocusBorderColor(0x2f, 0x9b, 0xdc);
// The corners the look's style sheet gives fields and framed rows.
constexpr qreal FieldBorderRadius = 5;
constexpr qreal FrameBorderRadius = 6;

// A control's border in a colour of its own, drawn over the border its style gives it. A style
// sheet of the control's own would restyle it and all its children on every step of the
// colour's animation.
class TBorderOverlay : public QWidget
{
public:
    explicit TBorderOverlay(QWidget *AControl) : QWidget(AControl), FControl(AControl)
    {
        setObjectName(QStringLiteral("vcBorderOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(AControl->rect());
        AControl->installEventFilter(this);
        show();
    }
    void SetColor(const QColor &AColor)
    {
        FColor = AColor;
        update();
    }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AWatched == FControl) {
            switch (AEvent->type()) {
            case QEvent::Resize:
                setGeometry(FControl->rect());
                break;
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                update();
                break;
            case QEvent::ChildAdded:
                // Over the control's own children too (a framed row's field and button).
                raise();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(AWatched, AEvent);
    }
    void paintEvent(QPaintEvent *) override
    {
        // A field in its plain colour still shows where the keyboard is: the accent while
        // focused. A signal colour (an error's red) stays as it is, focused or not.
        QColor color = FColor;
        if (FControl->focusPolicy() != Qt::NoFocus && FControl->hasFocus() && color.hsvSaturation() < 80)
            color = FocusBorderColor;
        const qreal radius = qobject_cast<QLineEdit *>(FControl) ? FieldBorderRadius : FrameBorderRadius;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

private:
    QWidget *FControl;
    QColor FColor;
};

void AnimateBorderColor(QWidget *AControl, QColor AColor)
{
    if (!AControl)
        return;
    // The overlay has no meta-object of its own: it is found by its name.
    auto *overlay = static_cast<TBorderOverlay *>(
        AControl->findChild<QWidget *>(QStringLiteral("vcBorderOverlay"), Qt::FindDirectChildrenOnly));
    if (!overlay)
        overlay = new TBorderOverlay(AControl);
    overlay->raise();
    const QPointer<TBorderOverlay> target(overlay);
    const auto apply = [target](const QColor &c) {
        if (target)
            target->SetColor(c);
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
        TFormAnimation::Fade(lab, 0.0, 1.0, 200);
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
