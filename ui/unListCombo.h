#pragma once

#include <QComboBox>
#include <functional>

class QAbstractItemView;

// A drop-down whose list is a plain list view, so that the window's sheet reaches its items.
// The view is put in the first time the list drops down: most lists never do, and making one
// costs about as much as the rest of the box. The same goes for the list's frame, which the
// box's base class would build at its first styling.
class TListCombo : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Runs once, when the list view has been put in (its frame is the view's parent then).
    std::function<void(QAbstractItemView *)> OnListViewMade;

protected:
    void changeEvent(QEvent *AEvent) override;

private:
    bool FListViewMade = false;
    mutable bool FSizeAsked = false;
    // Changes of style and font put off until the list first drops down.
    bool FStyleChangeDue = false;
    bool FFontChangeDue = false;
};
