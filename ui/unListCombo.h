#pragma once

#include <QComboBox>
#include <functional>

class QAbstractItemView;
class QPainter;
class QStyleOptionComboBox;

// A drop-down whose list is a plain list view, so that the window's sheet reaches its items.
// The view is put in the first time the list drops down: most lists never do, and making one
// costs about as much as the rest of the box. The same goes for the list's frame, which the
// box's base class would build at its first styling.
class TListCombo : public QComboBox
{
    Q_OBJECT
public:
    // With APlainListView false the box keeps the base class's own list view.
    explicit TListCombo(QWidget *AParent = nullptr, bool APlainListView = true);

    void showPopup() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Runs once, when the list view has been put in (its frame is the view's parent then).
    std::function<void(QAbstractItemView *)> OnListViewMade;
    // Boxes of one group that are made and styled alike: those that would look the same (text,
    // state, size, colours, font) share one picture of themselves. The window's sheet works out
    // its rules for every box anew, which costs each of a page's action boxes more than all the
    // rest of its drawing.
    void SetLookGroup(const QString &AGroup) { FLookGroup = AGroup; }

protected:
    void changeEvent(QEvent *AEvent) override;
    void paintEvent(QPaintEvent *AEvent) override;
    // The arrow of the list, drawn over what the style drew.
    void DrawArrow(QPainter &APainter, const QStyleOptionComboBox &AOption) const;
    // Readies the list for its first drop (a subclass that drops it down itself calls it first).
    void MakeList();

private:
    const bool FPlainListView;
    bool FListViewMade = false;
    mutable bool FSizeAsked = false;
    // Changes of style and font put off until the list first drops down.
    bool FStyleChangeDue = false;
    bool FFontChangeDue = false;
    QString FLookGroup;
};
