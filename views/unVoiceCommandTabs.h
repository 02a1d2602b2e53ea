#pragma once

#include <QFont>
#include <QToolButton>
#include <QWidget>

#include <optional>
#include <vector>

class TVoiceCommandTabCtrl;

// One tab of the strip: a caption button over the strip's content area, which shows the
// selected tab's page. The tabs share that one area: a page moved between areas of their own
// was restyled on every change of tab.
class TVoiceCommandTab : public QToolButton
{
    Q_OBJECT
public:
    explicit TVoiceCommandTab(TVoiceCommandTabCtrl *AOwner);
    ~TVoiceCommandTab() override;

    int MarginLeft() const { return FMarginLeft; }
    void SetMarginLeft(int AMargin) { FMarginLeft = AMargin; }
    QWidget *Content() const;

signals:
    void MouseDown(TVoiceCommandTab *ATab);
    // Left (-1) or Right (+1) pressed while the tab has the keyboard.
    void StepKey(int ADelta);
    // Let go after a drag along the strip, with its middle at AX in the strip.
    void Dropped(TVoiceCommandTab *ATab, int AX);

protected:
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    // The look's tab has no focus mark of its own: the keyboard's tab must show.
    void paintEvent(QPaintEvent *AEvent) override;
    // The strip's selection alone checks a tab: a click must not toggle it back off.
    void nextCheckState() override {}

private:
    int FMarginLeft = 0;
    // A press may become a drag: where it began, and where the tab stood then.
    int FPressGlobalX = 0;
    int FPressTabX = 0;
    bool FPressed = false;
    bool FDragging = false;
};

// The strip of command tabs. Tabs flow left to right, each after its left margin; hidden tabs
// take no room, which is how the view scrolls the strip.
class TVoiceCommandTabCtrl : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TabHeight = 29;

    explicit TVoiceCommandTabCtrl(QWidget *AParent);

    TVoiceCommandTab *AddTab();
    // A tab at AIndex (0 to TabCount()); the tabs from there on move one place right. It
    // comes hidden, out of the strip: the view shows the tabs that fit its window.
    TVoiceCommandTab *InsertTab(int AIndex);
    int TabCount() const { return int(FTabs.size()); }
    TVoiceCommandTab *Tab(int AIndex) const;
    int IndexOf(const TVoiceCommandTab *ATab) const;
    int TabIndex() const { return FTabIndex; }
    // -1 selects none. Only the selected tab takes the keyboard; if a tab had it, the newly
    // selected one gets it.
    void SetTabIndex(int AIndex);
    // The tab at AFrom goes to ATo (both 0 to TabCount() - 1); the selection stays with it.
    void MoveTab(int AFrom, int ATo);
    // Where ATab lands when dropped with its middle at AX: past the middle of a shown
    // neighbour, it takes that neighbour's place.
    int DropIndex(const TVoiceCommandTab *ATab, int AX) const;
    bool HasKeyboard() const;
    TVoiceCommandTab *ActiveTab() const { return Tab(FTabIndex); }
    // The body below the captions, where the selected tab's content shows.
    QRect BodyRect() const;
    QWidget *Body() const { return FBody; }
    void Relayout();
    // The width a tab needs for ACaption plus AMargin, in the tabs' own font. Measured without
    // styling each tab: a tab scrolled out of the strip is never styled.
    int CaptionWidth(const QString &ACaption, int AMargin) const;

signals:
    void Wheel(int ADelta);
    void StepKey(int ADelta);
    // A tab dragged from AFrom and dropped on the place of ATo (never the same).
    void TabDropped(int AFrom, int ATo);

protected:
    void wheelEvent(QWheelEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void changeEvent(QEvent *AEvent) override;

private:
    friend class TVoiceCommandTab;
    void TabDestroyed(TVoiceCommandTab *ATab);

    std::vector<TVoiceCommandTab *> FTabs;
    // The font the style gives a tab, taken from the first tab styled; forgotten when the
    // strip's style or font changes.
    mutable std::optional<QFont> FTabFont;
    int FTabIndex = -1;
    QWidget *FBody = nullptr;
};
