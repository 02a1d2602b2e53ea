#include "views/unVoiceCommandTabs.h"

// The tab strip of the project view: one tab per command, one content area for them all.

#include <QMouseEvent>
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
    if (self)
        QToolButton::mousePressEvent(AEvent);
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
    FTabs.insert(FTabs.begin() + AIndex, tab);
    if (FTabIndex >= AIndex)
        ++FTabIndex;
    tab->show();
    Relayout();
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
    FTabIndex = (AIndex >= 0 && AIndex < TabCount()) ? AIndex : -1;
    for (int i = 0; i < TabCount(); ++i)
        FTabs[size_t(i)]->setChecked(i == FTabIndex);
    FBody->setVisible(FTabIndex >= 0);
    Relayout();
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
