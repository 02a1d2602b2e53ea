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

    // The room before the tab in the strip (the strip keeps it).
    int MarginLeft() const;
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
    // A press may become a drag: where it began, and where the tab stood then.
    int FPressGlobalX = 0;
    int FPressTabX = 0;
    bool FPressed = false;
    bool FDragging = false;
};

// The strip of command tabs. Tabs flow left to right, each after its left margin; hidden tabs
// take no room, which is how the view scrolls the strip. A tab's button is made when the tab is
// first shown or asked for: a project of many commands shows only the few that fit, and every
// button made costs its styling, at start and again at exit.
class TVoiceCommandTabCtrl : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TabHeight = 29;

    explicit TVoiceCommandTabCtrl(QWidget *AParent);

    // A tab captioned ACaption at AIndex (0 to TabCount()), AWidth wide; the tabs from there on
    // move one place right. It comes hidden: the view shows the tabs that fit its window. A
    // negative AWidth: the caption's width plus CaptionMargin(), measured when first needed
    // (a project of many commands measures only the tabs around the one it shows).
    void InsertTab(int AIndex, const QString &ACaption, int AWidth);
    void SetCaptionMargin(int AMargin) { FCaptionMargin = AMargin; }
    int CaptionMargin() const { return FCaptionMargin; }
    void RemoveTab(int AIndex);
    void Clear();
    int TabCount() const { return int(FTabs.size()); }
    // The tab's button, made if it was not yet.
    TVoiceCommandTab *Tab(int AIndex) const;
    int IndexOf(const TVoiceCommandTab *ATab) const;
    // A tab's state, read and set without making its button.
    QString Caption(int AIndex) const;
    void SetCaption(int AIndex, const QString &ACaption, int AWidth);
    int TabWidth(int AIndex) const;
    bool IsTabShown(int AIndex) const;
    void ShowTab(int AIndex, bool AShown);
    void SetTabMargin(int AIndex, int AMargin);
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
    void MouseDown(TVoiceCommandTab *ATab);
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
    struct TEntry {
        QString Caption;
        int Width = 0;
        int Margin = 0;
        bool Shown = false;
        TVoiceCommandTab *Button = nullptr;
    };
    TVoiceCommandTab *MakeButton(TEntry &AEntry) const;
    int WidthOf(TEntry &AEntry) const;
    void TabDestroyed(TVoiceCommandTab *ATab);

    // mutable: asking for a tab makes its button.
    mutable std::vector<TEntry> FTabs;
    // The font the style gives a tab, taken from a tab styled once for the purpose; forgotten
    // when the strip's style or font changes.
    mutable std::optional<QFont> FTabFont;
    int FTabIndex = -1;
    int FCaptionMargin = 0;
    QWidget *FBody = nullptr;
};
