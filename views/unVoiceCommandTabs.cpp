/*
 * Keeps a list of tab entries, each with a caption, a width, a margin and a shown flag, and makes
 * an entry's button only when Tab asks for it or the entry is shown. Shown buttons are laid out
 * left to right along a strip above one shared body widget. The selected index lives in the
 * control, and buttons only mirror it as their checked state and focus policy. A tab dragged along
 * the strip reports its centre when released, and the control turns that into a target index for
 * TabDropped, leaving the move itself to MoveTab. A button deleted while still listed takes its
 * entry with it through TabDestroyed.
 */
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

// Tabs start without focus, and the control gives TabFocus only to the selected one.
TVoiceCommandTab::TVoiceCommandTab(TVoiceCommandTabCtrl *AOwner) : QToolButton(AOwner)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setProperty("voiceCommandTab", true);
}

// A button deleted while its entry is still listed removes that entry; RemoveTab and Clear take
// the entry out first, so here they find nothing.
TVoiceCommandTab::~TVoiceCommandTab()
{
    if (auto *owner = qobject_cast<TVoiceCommandTabCtrl *>(parentWidget()))
        owner->TabDestroyed(this);
}

// Found by its position in the owner's list; a button not listed there has margin 0.
int TVoiceCommandTab::MarginLeft() const
{
    auto *owner = qobject_cast<TVoiceCommandTabCtrl *>(parentWidget());
    const int index = owner ? owner->IndexOf(this) : -1;
    return index >= 0 ? owner->FTabs[size_t(index)].Margin : 0;
}

QWidget *TVoiceCommandTab::Content() const
{
    auto *owner = qobject_cast<TVoiceCommandTabCtrl *>(parentWidget());
    return owner ? owner->Body() : nullptr;
}

void TVoiceCommandTab::mousePressEvent(QMouseEvent *AEvent)
{
    // A MouseDown listener may delete this tab, and the guard stops the handler from touching it
    // afterwards.
    QPointer<TVoiceCommandTab> self(this);
    emit MouseDown(this);
    if (!self)
        return;
    // Only a left press can start a drag.
    FPressed = AEvent->button() == Qt::LeftButton;
    FDragging = false;
    // Global, because the tab moves under the mouse while it is dragged.
    FPressGlobalX = qRound(AEvent->globalPosition().x());
    // The tab's x at the press; the drag adds the mouse's travel to it.
    FPressTabX = x();
    QToolButton::mousePressEvent(AEvent);
}

void TVoiceCommandTab::mouseMoveEvent(QMouseEvent *AEvent)
{
    const int dx = qRound(AEvent->globalPosition().x()) - FPressGlobalX;
    // Until the left button has moved startDragDistance, movement is left to the button, so a
    // small jitter stays a click; once a drag starts it continues even back near the start.
    if (!FPressed || !(AEvent->buttons() & Qt::LeftButton)
        || (!FDragging && std::abs(dx) < QApplication::startDragDistance())) {
        QToolButton::mouseMoveEvent(AEvent);
        return;
    }
    FDragging = true;
    // Raised so it draws over the tabs it passes.
    raise();
    // Kept inside the strip: a strip 400 wide with a tab 80 wide allows x from 0 to 320; without a
    // parent it is only kept at or above 0.
    const int right = parentWidget() ? parentWidget()->width() - width() : FPressTabX + dx;
    move(std::clamp(FPressTabX + dx, 0, std::max(0, right)), y());
    AEvent->accept();
}

void TVoiceCommandTab::mouseReleaseEvent(QMouseEvent *AEvent)
{
    // A release counts as a drop only after a drag with the left button.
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
    // Reports the tab's centre in strip coordinates, and since the listener may delete the tab,
    // the guard checks it afterwards.
    emit Dropped(this, x() + width() / 2);
    // Dropped where it was: back into its place.
    if (self)
        if (auto *owner = qobject_cast<TVoiceCommandTabCtrl *>(parentWidget()))
            owner->Relayout();
}

void TVoiceCommandTab::keyPressEvent(QKeyEvent *AEvent)
{
    // Keypad arrows carry KeypadModifier, so that counts as no modifier too.
    if (AEvent->modifiers() == Qt::NoModifier || AEvent->modifiers() == Qt::KeypadModifier) {
        if (AEvent->key() == Qt::Key_Left || AEvent->key() == Qt::Key_Right) {
            // Left steps -1 and Right +1, and the listener moves the selection.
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
    // The dotted focus frame is drawn over the styled button only while it has the keyboard.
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
    // Hidden until some tab is selected.
    FBody->hide();
}

TVoiceCommandTab *TVoiceCommandTabCtrl::MakeButton(TEntry &AEntry) const
{
    // Tab() is const yet makes buttons on demand, and the control still becomes their parent.
    auto *self = const_cast<TVoiceCommandTabCtrl *>(this);
    auto *tab = new TVoiceCommandTab(self);
    // Hidden on purpose before anything else, so that a shown strip does not show it.
    tab->hide();
    tab->setText(AEntry.Caption);
    tab->resize(WidthOf(AEntry), TabHeight);
    connect(tab, &TVoiceCommandTab::MouseDown, self, &TVoiceCommandTabCtrl::MouseDown);
    connect(tab, &TVoiceCommandTab::StepKey, self, &TVoiceCommandTabCtrl::StepKey);
    // Both indexes are in the current list, and a drop onto the tab's own place emits nothing.
    connect(tab, &TVoiceCommandTab::Dropped, self, [self](TVoiceCommandTab *ATab, int AX) {
        const int from = self->IndexOf(ATab);
        const int to = self->DropIndex(ATab, AX);
        if (from >= 0 && to != from)
            emit self->TabDropped(from, to);
    });
    AEntry.Button = tab;
    // Worked out from the entry's address, so AEntry must be an element of FTabs.
    const int index = int(&AEntry - FTabs.data());
    tab->setChecked(index == FTabIndex);
    tab->setFocusPolicy(index == FTabIndex ? Qt::TabFocus : Qt::NoFocus);
    if (AEntry.Shown)
        tab->show();
    return tab;
}

void TVoiceCommandTabCtrl::InsertTab(int AIndex, const QString &ACaption, int AWidth)
{
    // Clamped, so any index past the end appends; no button is made and nothing is relaid out
    // here.
    AIndex = std::clamp(AIndex, 0, TabCount());
    TEntry entry;
    entry.Caption = ACaption;
    entry.Width = AWidth;
    FTabs.insert(FTabs.begin() + AIndex, std::move(entry));
    // A selection at or after the insert point moves right: with 2 selected, inserting at 1 gives
    // 3, and a selection of -1 stays -1.
    if (FTabIndex >= AIndex)
        ++FTabIndex;
}

void TVoiceCommandTabCtrl::RemoveTab(int AIndex)
{
    if (AIndex < 0 || AIndex >= TabCount())
        return;
    // The entry goes first: the button's end then finds no tab of its own.
    TVoiceCommandTab *button = FTabs[size_t(AIndex)].Button;
    FTabs.erase(FTabs.begin() + AIndex);
    delete button;
    // Removing the selected tab leaves none selected and hides the body, while a selection after
    // it moves down one.
    if (FTabIndex == AIndex) {
        FTabIndex = -1;
        FBody->hide();
    } else if (FTabIndex > AIndex)
        --FTabIndex;
    Relayout();
}

void TVoiceCommandTabCtrl::Clear()
{
    // Entries are swapped out first, so each dying button's TabDestroyed finds no entry and the
    // list does not change under the loop.
    std::vector<TEntry> gone;
    gone.swap(FTabs);
    FTabIndex = -1;
    FBody->hide();
    for (TEntry &entry : gone)
        delete entry.Button;
}

TVoiceCommandTab *TVoiceCommandTabCtrl::Tab(int AIndex) const
{
    if (AIndex < 0 || AIndex >= TabCount())
        return nullptr;
    TEntry &entry = FTabs[size_t(AIndex)];
    // A button is made on first request, so a valid index always yields one, even for an entry not
    // shown.
    return entry.Button ? entry.Button : MakeButton(entry);
}

int TVoiceCommandTabCtrl::IndexOf(const TVoiceCommandTab *ATab) const
{
    if (!ATab)
        return -1;
    const auto it =
        std::find_if(FTabs.begin(), FTabs.end(), [ATab](const TEntry &AEntry) { return AEntry.Button == ATab; });
    return it == FTabs.end() ? -1 : int(it - FTabs.begin());
}

QString TVoiceCommandTabCtrl::Caption(int AIndex) const
{
    return AIndex >= 0 && AIndex < TabCount() ? FTabs[size_t(AIndex)].Caption : QString();
}

void TVoiceCommandTabCtrl::SetCaption(int AIndex, const QString &ACaption, int AWidth)
{
    if (AIndex < 0 || AIndex >= TabCount())
        return;
    TEntry &entry = FTabs[size_t(AIndex)];
    entry.Caption = ACaption;
    // The width is kept as given, and a negative value is measured from the caption by WidthOf
    // when next needed.
    entry.Width = AWidth;
    if (entry.Button) {
        entry.Button->setText(ACaption);
        entry.Button->resize(AWidth, TabHeight);
    }
    Relayout();
}

int TVoiceCommandTabCtrl::TabWidth(int AIndex) const
{
    return AIndex >= 0 && AIndex < TabCount() ? WidthOf(FTabs[size_t(AIndex)]) : 0;
}

int TVoiceCommandTabCtrl::WidthOf(TEntry &AEntry) const
{
    // A negative width means not yet measured: the first call measures the caption and keeps the
    // result in the entry.
    if (AEntry.Width < 0)
        AEntry.Width = CaptionWidth(AEntry.Caption, FCaptionMargin);
    return AEntry.Width;
}

bool TVoiceCommandTabCtrl::IsTabShown(int AIndex) const
{
    return AIndex >= 0 && AIndex < TabCount() && FTabs[size_t(AIndex)].Shown;
}

void TVoiceCommandTabCtrl::ShowTab(int AIndex, bool AShown)
{
    if (AIndex < 0 || AIndex >= TabCount())
        return;
    TEntry &entry = FTabs[size_t(AIndex)];
    entry.Shown = AShown;
    // Showing makes the button if needed; hiding never makes one.
    if (AShown)
        Tab(AIndex)->show();
    else if (entry.Button)
        entry.Button->hide();
}

void TVoiceCommandTabCtrl::SetTabMargin(int AIndex, int AMargin)
{
    if (AIndex >= 0 && AIndex < TabCount())
        FTabs[size_t(AIndex)].Margin = AMargin;
}

void TVoiceCommandTabCtrl::SetTabIndex(int AIndex)
{
    // Read before the selection moves, while the focus may still be on the old tab.
    const bool keyboard = HasKeyboard();
    FTabIndex = (AIndex >= 0 && AIndex < TabCount()) ? AIndex : -1;
    // One stop of the Tab key for the whole strip, on its selected tab; Left and Right go on.
    // A click selects without taking the keyboard, as tab bars do.
    for (int i = 0; i < TabCount(); ++i)
        if (TVoiceCommandTab *button = FTabs[size_t(i)].Button) {
            button->setChecked(i == FTabIndex);
            button->setFocusPolicy(i == FTabIndex ? Qt::TabFocus : Qt::NoFocus);
        }
    FBody->setVisible(FTabIndex >= 0);
    Relayout();
    // Focus follows the selection only when a tab already had the keyboard, so a mouse selection
    // leaves the focus where it was.
    if (keyboard && FTabIndex >= 0 && IsTabShown(FTabIndex))
        ActiveTab()->setFocus(Qt::OtherFocusReason);
}

bool TVoiceCommandTabCtrl::HasKeyboard() const
{
    return std::any_of(FTabs.begin(), FTabs.end(),
                       [](const TEntry &AEntry) { return AEntry.Button && AEntry.Button->hasFocus(); });
}

void TVoiceCommandTabCtrl::MoveTab(int AFrom, int ATo)
{
    if (AFrom < 0 || AFrom >= TabCount() || ATo < 0 || ATo >= TabCount() || AFrom == ATo)
        return;
    TEntry entry = std::move(FTabs[size_t(AFrom)]);
    FTabs.erase(FTabs.begin() + AFrom);
    FTabs.insert(FTabs.begin() + ATo, std::move(entry));
    // Tabs in between shift toward the gap: moving 1 to 3 with 2 selected gives 1, and moving 3 to
    // 1 with 2 selected gives 3.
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
    // Shown tabs have their buttons.
    const auto middle = [this](int AIndex) { return FTabs[size_t(AIndex)].Button->geometry().center().x(); };
    // Looks left of the tab for the first shown tab whose centre lies past AX, then right of it
    // from the far end: with centres 40, 120 and 200, tab 0 dropped at 150 gives 1.
    for (int i = 0; i < from; ++i)
        if (IsTabShown(i) && AX < middle(i))
            return i;
    for (int i = TabCount() - 1; i > from; --i)
        if (IsTabShown(i) && AX > middle(i))
            return i;
    return from;
}

QRect TVoiceCommandTabCtrl::BodyRect() const
{
    // Everything below the strip, never negative in height.
    return QRect(0, TabHeight, width(), qMax(0, height() - TabHeight));
}

void TVoiceCommandTabCtrl::Relayout()
{
    FBody->setGeometry(BodyRect());
    // x advances by each shown entry's margin and then its width; hidden entries take no room, and
    // entries without a button still do.
    int x = 0;
    for (TEntry &entry : FTabs) {
        if (!entry.Shown)
            continue;
        x += entry.Margin;
        const int width = WidthOf(entry);
        if (entry.Button)
            entry.Button->setGeometry(x, 0, width, TabHeight);
        x += width;
    }
}

int TVoiceCommandTabCtrl::CaptionWidth(const QString &ACaption, int AMargin) const
{
    // The font is kept until a style or font change clears it.
    if (!FTabFont) {
        // One tab styled for them all, and let go: it belongs to no place in the strip.
        auto *probe = new TVoiceCommandTab(const_cast<TVoiceCommandTabCtrl *>(this));
        probe->hide();
        probe->ensurePolished();
        FTabFont = probe->font();
        delete probe;
    }
    // A caption 50 px wide with margin 16 gives 66.
    return QFontMetrics(*FTabFont).horizontalAdvance(ACaption) + AMargin;
}

void TVoiceCommandTabCtrl::changeEvent(QEvent *AEvent)
{
    // Either change can alter the tab font, so widths are measured again from a fresh probe.
    if (AEvent->type() == QEvent::StyleChange || AEvent->type() == QEvent::FontChange)
        FTabFont.reset();
    QWidget::changeEvent(AEvent);
}

// Called from a dying button, and the selection shifts as in RemoveTab.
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
    // Only the vertical delta is passed on, and the listener decides how far the selection steps.
    emit Wheel(AEvent->angleDelta().y());
}

void TVoiceCommandTabCtrl::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The body and the tabs follow the new size.
    Relayout();
}
