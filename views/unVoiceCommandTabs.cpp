#include "views/unVoiceCommandTabs.h"

// The tab strip of the project view: one tab per command, one content area for them all.

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>

TVoiceCommandTab::TVoiceCommandTab(TVoiceCommandTabCtrl *AOwner) : QToolButton(AOwner)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setProperty("voiceCommandTab", true);
}

TVoiceCommandTab::~TVoiceCommandTab()
{
    if (auto *owner = qobject_cast<TVoiceCommandTabCtrl *>(parentWidget()))
        owner->TabDestroyed(this);
}

QWidget *TVoiceCommandTab::Content() const
{
    auto *owner = qobject_cast<TVoiceCommandTabCtrl *>(parentWidget());
    return owner ? owner->Body() : nullptr;
}

void TVoiceCommandTab::mousePressEvent(QMouseEvent *AEvent)
{
    QPointer<TVoiceCommandTab> self(this);
    emit MouseDown(this);
    if (!self)
        return;
    FPressed = AEvent->button() == Qt::LeftButton;
    FDragging = false;
    // Global, because the tab moves under the mouse while it is dragged.
    FPressGlobalX = qRound(AEvent->globalPosition().x());
    FPressTabX = x();
    QToolButton::mousePressEvent(AEvent);
}

void TVoiceCommandTab::mouseMoveEvent(QMouseEvent *AEvent)
{
    const int dx = qRound(AEvent->globalPosition().x()) - FPressGlobalX;
    if (!FPressed || !(AEvent->buttons() & Qt::LeftButton)
        || (!FDragging && std::abs(dx) < QApplication::startDragDistance())) {
        QToolButton::mouseMoveEvent(AEvent);
        return;
    }
    FDragging = true;
    raise();
    const int right = parentWidget() ? parentWidget()->width() - width() : FPressTabX + dx;
    move(std::clamp(FPressTabX + dx, 0, std::max(0, right)), y());
    AEvent->accept();
}

void TVoiceCommandTab::mouseReleaseEvent(QMouseEvent *AEvent)
{
    const bool dropped = FDragging && AEvent->button() == Qt::LeftButton;
    FPressed = false;
    FDragging = false;
    if (!dropped) {
        QToolButton::mouseReleaseEvent(AEvent);
        return;
    }
    // A drag is no click.
    setDown(false);
    AEvent->accept();
    QPointer<TVoiceCommandTab> self(this);
    emit Dropped(this, x() + width() / 2);
    // Dropped where it was: back into its place.
    if (self)
        if (auto *owner = qobject_cast<TVoiceCommandTabCtrl *>(parentWidget()))
            owner->Relayout();
}

void TVoiceCommandTab::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->modifiers() == Qt::NoModifier || AEvent->modifiers() == Qt::KeypadModifier) {
        if (AEvent->key() == Qt::Key_Left || AEvent->key() == Qt::Key_Right) {
            emit StepKey(AEvent->key() == Qt::Key_Left ? -1 : 1);
            AEvent->accept();
            return;
        }
    }
    QToolButton::keyPressEvent(AEvent);
}

void TVoiceCommandTab::paintEvent(QPaintEvent *AEvent)
{
    QToolButton::paintEvent(AEvent);
    if (!hasFocus())
        return;
    QPainter painter(this);
    QPen pen(QColor(0x7f, 0xc8, 0xf5));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.drawRect(rect().adjusted(3, 3, -4, -3));
}

TVoiceCommandTabCtrl::TVoiceCommandTabCtrl(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("VoiceCommandTabCtrl"));
    FBody = new QWidget(this);
    FBody->setGeometry(BodyRect());
    FBody->hide();
}

TVoiceCommandTab *TVoiceCommandTabCtrl::AddTab()
{
    return InsertTab(TabCount());
}

TVoiceCommandTab *TVoiceCommandTabCtrl::InsertTab(int AIndex)
{
    AIndex = std::clamp(AIndex, 0, TabCount());
    auto *tab = new TVoiceCommandTab(this);
    connect(tab, &TVoiceCommandTab::StepKey, this, &TVoiceCommandTabCtrl::StepKey);
    connect(tab, &TVoiceCommandTab::Dropped, this, [this](TVoiceCommandTab *ATab, int AX) {
        const int from = IndexOf(ATab);
        const int to = DropIndex(ATab, AX);
        if (from >= 0 && to != from)
            emit TabDropped(from, to);
    });
    FTabs.insert(FTabs.begin() + AIndex, tab);
    if (FTabIndex >= AIndex)
        ++FTabIndex;
    // Hidden on purpose, so that showing the strip does not show it: a tab is styled when it
    // is first shown, and a project of many commands shows only the few that fit.
    tab->hide();
    return tab;
}

TVoiceCommandTab *TVoiceCommandTabCtrl::Tab(int AIndex) const
{
    return AIndex >= 0 && AIndex < TabCount() ? FTabs[size_t(AIndex)] : nullptr;
}

int TVoiceCommandTabCtrl::IndexOf(const TVoiceCommandTab *ATab) const
{
    const auto it = std::find(FTabs.begin(), FTabs.end(), ATab);
    return it == FTabs.end() ? -1 : int(it - FTabs.begin());
}

void TVoiceCommandTabCtrl::SetTabIndex(int AIndex)
{
    const bool keyboard = HasKeyboard();
    FTabIndex = (AIndex >= 0 && AIndex < TabCount()) ? AIndex : -1;
    // One stop of the Tab key for the whole strip, on its selected tab; Left and Right go on.
    // A click selects without taking the keyboard, as tab bars do.
    for (int i = 0; i < TabCount(); ++i) {
        FTabs[size_t(i)]->setChecked(i == FTabIndex);
        FTabs[size_t(i)]->setFocusPolicy(i == FTabIndex ? Qt::TabFocus : Qt::NoFocus);
    }
    FBody->setVisible(FTabIndex >= 0);
    Relayout();
    if (keyboard && ActiveTab() && !ActiveTab()->isHidden())
        ActiveTab()->setFocus(Qt::OtherFocusReason);
}

bool TVoiceCommandTabCtrl::HasKeyboard() const
{
    return std::any_of(FTabs.begin(), FTabs.end(), [](const TVoiceCommandTab *ATab) { return ATab->hasFocus(); });
}

void TVoiceCommandTabCtrl::MoveTab(int AFrom, int ATo)
{
    if (!Tab(AFrom) || !Tab(ATo) || AFrom == ATo)
        return;
    TVoiceCommandTab *tab = FTabs[size_t(AFrom)];
    FTabs.erase(FTabs.begin() + AFrom);
    FTabs.insert(FTabs.begin() + ATo, tab);
    if (FTabIndex == AFrom)
        FTabIndex = ATo;
    else if (AFrom < FTabIndex && FTabIndex <= ATo)
        --FTabIndex;
    else if (ATo <= FTabIndex && FTabIndex < AFrom)
        ++FTabIndex;
    Relayout();
}

int TVoiceCommandTabCtrl::DropIndex(const TVoiceCommandTab *ATab, int AX) const
{
    const int from = IndexOf(ATab);
    if (from < 0)
        return -1;
    const auto middle = [this](int AIndex) { return Tab(AIndex)->geometry().center().x(); };
    for (int i = 0; i < from; ++i)
        if (!Tab(i)->isHidden() && AX < middle(i))
            return i;
    for (int i = TabCount() - 1; i > from; --i)
        if (!Tab(i)->isHidden() && AX > middle(i))
            return i;
    return from;
}

QRect TVoiceCommandTabCtrl::BodyRect() const
{
    return QRect(0, TabHeight, width(), qMax(0, height() - TabHeight));
}

void TVoiceCommandTabCtrl::Relayout()
{
    FBody->setGeometry(BodyRect());
    int x = 0;
    for (TVoiceCommandTab *tab : FTabs) {
        if (tab->isHidden())
            continue;
        x += tab->MarginLeft();
        tab->setGeometry(x, 0, tab->width(), TabHeight);
        x += tab->width();
    }
}

int TVoiceCommandTabCtrl::CaptionWidth(const QString &ACaption, int AMargin) const
{
    if (!FTabFont) {
        if (FTabs.empty())
            return QFontMetrics(font()).horizontalAdvance(ACaption) + AMargin;
        FTabs.front()->ensurePolished();
        FTabFont = FTabs.front()->font();
    }
    return QFontMetrics(*FTabFont).horizontalAdvance(ACaption) + AMargin;
}

void TVoiceCommandTabCtrl::changeEvent(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::StyleChange || AEvent->type() == QEvent::FontChange)
        FTabFont.reset();
    QWidget::changeEvent(AEvent);
}

void TVoiceCommandTabCtrl::TabDestroyed(TVoiceCommandTab *ATab)
{
    const int index = IndexOf(ATab);
    if (index < 0)
        return;
    FTabs.erase(FTabs.begin() + index);
    if (FTabIndex == index) {
        FTabIndex = -1;
        FBody->hide();
    } else if (FTabIndex > index)
        --FTabIndex;
    Relayout();
}

void TVoiceCommandTabCtrl::wheelEvent(QWheelEvent *AEvent)
{
    // Consumed whether or not the selection moves, so the wheel never scrolls anything behind.
    AEvent->accept();
    emit Wheel(AEvent->angleDelta().y());
}

void TVoiceCommandTabCtrl::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    Relayout();
}
