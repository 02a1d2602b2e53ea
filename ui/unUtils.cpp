#include "ui/unUtils.h"

#include "ui/unActionList.h"
#include "ui/unCardAnimation.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QStyle>
#include <QVariantAnimation>

namespace {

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
