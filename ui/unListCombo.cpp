#include "ui/unListCombo.h"

#include "ui/unArt.h"

#include <QEvent>
#include <QListView>
#include <QPainter>
#include <QPixmapCache>
#include <QStylePainter>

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

void TListCombo::DrawArrow(QPainter &APainter, const QStyleOptionComboBox &AOption) const
{
    // The sheet could name only an image file for the arrow, and the first image file read
    // loads every image format plugin of the system (a few milliseconds before the first box
    // shows). The arrow is the pre-rendered drawing, in the middle of the box's arrow part.
    const QPixmap arrow = TArt::Pixmap(QStringLiteral(":/icons/chevron.svg"), QSize(10, 10));
    const QRect room = style()->subControlRect(QStyle::CC_ComboBox, &AOption, QStyle::SC_ComboBoxArrow, this);
    APainter.drawPixmap(QStyle::alignedRect(AOption.direction, Qt::AlignCenter, QSize(10, 10), room), arrow);
}

void TListCombo::paintEvent(QPaintEvent *AEvent)
{
    if (FLookGroup.isEmpty()) {
        QComboBox::paintEvent(AEvent);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        QPainter painter(this);
        DrawArrow(painter, option);
        return;
    }
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Everything the picture depends on. Each box has a palette of its own (the sheet sets it),
    // so the colours are compared, not the palettes.
    const QPalette &colours = option.palette;
    QString key = QStringLiteral("TListCombo/%1/%2/%3x%4@%5/%6.%7/%8/%9")
                      .arg(FLookGroup, option.currentText)
                      .arg(width())
                      .arg(height())
                      .arg(devicePixelRatioF())
                      .arg(uint(option.state))
                      .arg(uint(option.activeSubControls))
                      .arg(property("hovered").toBool())
                      .arg(font().key());
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText, QPalette::Button,
                                           QPalette::Base, QPalette::Window, QPalette::Highlight, QPalette::Mid})
        key += QLatin1Char('/') + QString::number(colours.color(role).rgba(), 16);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        const qreal ratio = devicePixelRatioF();
        picture = QPixmap(size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        // What the base class draws, drawn into the picture.
        QStylePainter painter(&picture, this);
        // A painter on a picture starts with the application's font, not the box's.
        painter.setFont(font());
        painter.setLayoutDirection(layoutDirection());
        painter.setPen(colours.color(QPalette::Text));
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        DrawArrow(painter, option);
        painter.end();
        QPixmapCache::insert(key, picture);
    }
    QPainter(this).drawPixmap(0, 0, picture);
}
