#pragma once

#include <QToolButton>
#include <QWidget>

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

protected:
    void mousePressEvent(QMouseEvent *AEvent) override;
    // The strip's selection alone checks a tab: a click must not toggle it back off.
    void nextCheckState() override {}

private:
    int FMarginLeft = 0;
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
    // A tab at AIndex (0 to TabCount()); the tabs from there on move one place right.
    TVoiceCommandTab *InsertTab(int AIndex);
    int TabCount() const { return int(FTabs.size()); }
    TVoiceCommandTab *Tab(int AIndex) const;
    int IndexOf(const TVoiceCommandTab *ATab) const;
    int TabIndex() const { return FTabIndex; }
    // -1 selects none.
    void SetTabIndex(int AIndex);
    TVoiceCommandTab *ActiveTab() const { return Tab(FTabIndex); }
    // The body below the captions, where the selected tab's content shows.
    QRect BodyRect() const;
    QWidget *Body() const { return FBody; }
    void Relayout();

signals:
    void Wheel(int ADelta);

protected:
    void wheelEvent(QWheelEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    friend class TVoiceCommandTab;
    void TabDestroyed(TVoiceCommandTab *ATab);

    std::vector<TVoiceCommandTab *> FTabs;
    int FTabIndex = -1;
    QWidget *FBody = nullptr;
};
