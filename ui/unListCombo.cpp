#include "ui/unListCombo.h"

#include <QListView>

void TListCombo::showPopup()
{
    if (!FListViewMade) {
        FListViewMade = true;
        setView(new QListView(this));
        if (OnListViewMade)
            OnListViewMade(view());
    }
    QComboBox::showPopup();
}
