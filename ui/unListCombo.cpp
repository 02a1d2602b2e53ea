#include "ui/unListCombo.h"

#include <QEvent>
#include <QListView>

#include <utility>

TListCombo::TListCombo(QWidget *AParent, bool APlainListView) : QComboBox(AParent), FPlainListView(APlainListView) {}

void TListCombo::MakeList()
{
    if (FListViewMade)
        return;
    FListViewMade = true;
    // What the base class was not told of yet, it learns now (and builds the list's frame).
    for (auto [due, type] : {std::pair{FStyleChangeDue, QEvent::StyleChange}, std::pair{FFontChangeDue, QEvent::FontChange}})
        if (due) {
            QEvent change(type);
            QComboBox::changeEvent(&change);
        }
    if (FPlainListView)
        setView(new QListView(this));
    if (OnListViewMade)
        OnListViewMade(view());
}

void TListCombo::showPopup()
{
    MakeList();
    QComboBox::showPopup();
}

QSize TListCombo::sizeHint() const
{
    FSizeAsked = true;
    return QComboBox::sizeHint();
}

QSize TListCombo::minimumSizeHint() const
{
    FSizeAsked = true;
    return QComboBox::minimumSizeHint();
}

void TListCombo::changeEvent(QEvent *AEvent)
{
    // The base class answers a new style or font by building the list's frame, view and scroll
    // bars (to choose their item painter and font), which costs each box as much as the rest of
    // it. Before the list exists and while no size has been worked out that the change would
    // alter, the change waits for the list's first drop.
    const bool style = AEvent->type() == QEvent::StyleChange;
    if ((style || AEvent->type() == QEvent::FontChange) && !FListViewMade && !FSizeAsked) {
        (style ? FStyleChangeDue : FFontChangeDue) = true;
        QWidget::changeEvent(AEvent);
        return;
    }
    QComboBox::changeEvent(AEvent);
}
