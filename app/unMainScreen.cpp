// The main window on a screen lower than its full height.
#include "app/unMainForm.h"

#include "app/unMainPanels.h"
#include "ui/unLook.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

void TdRVocoraMainForm::FitToScreen(const QRect &AAvailable)
{
    const int height = MainLayout::FormHeightFor(AAvailable.height());
    const bool scrolls = height < FormHeight;
    if (scrolls && !ContentScroll) {
        ContentScroll = new QScrollArea(this);
        ContentScroll->setObjectName(QStringLiteral("ContentScroll"));
        ContentScroll->setFrameShape(QFrame::NoFrame);
        ContentScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ContentScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The bar in the dark look; the content under it draws its own.
        ApplyVocoraStyle(ContentScroll->verticalScrollBar());
        // The content keeps its designed size; the area shows the part in sight.
        ContentScroll->setWidgetResizable(false);
        ContentScroll->setWidget(ContentArea);
        ContentScroll->show();
        // A control that takes the focus (Tab, a click on a label, the program) is scrolled
        // into sight, wherever the focus comes from.
        connect(qApp, &QApplication::focusChanged, ContentScroll, [this](QWidget *, QWidget *ANow) {
            if (ContentScroll && ANow && ContentArea->isAncestorOf(ANow))
                ContentScroll->ensureWidgetVisible(ANow, 0, 8);
        });
    } else if (!scrolls && ContentScroll) {
        QWidget *content = ContentScroll->takeWidget();
        content->setParent(this);
        content->setGeometry(MainLayout::ContentArea);
        content->show();
        delete ContentScroll;
        ContentScroll = nullptr;
    }
    // The scroll bar is laid beside the content, not over its right edge.
    const int width = FormWidth + (scrolls ? ContentScroll->verticalScrollBar()->sizeHint().width() : 0);
    setFixedSize(width, height);
    TitlePanel->setGeometry(QRect(MainLayout::TitleBar.topLeft(), QSize(width, MainLayout::TitleBar.height())));
    MenuPanel->setGeometry(QRect(MainLayout::MenuPanel.topLeft(), QSize(width, MainLayout::MenuPanel.height())));
    const int statusHeight = MainLayout::StatusPanel.height();
    const QRect content(0, MainLayout::ContentArea.top(), width, height - MainLayout::ContentArea.top() - statusHeight);
    if (ContentScroll)
        ContentScroll->setGeometry(content);
    ContentHidePanel->setGeometry(scrolls ? content : MainLayout::ContentArea);
    StatusPanel->setGeometry(0, height - statusHeight, width, statusHeight);
    PlayDisableLayout->setGeometry(rect());
    // All of the window on the area: the status line is in sight too.
    if (!isMaximized() && !isFullScreen()) {
        QPoint at = pos();
        at.setY(qMax(AAvailable.top(), qMin(at.y(), AAvailable.bottom() + 1 - height)));
        move(at);
    }
}

void TdRVocoraMainForm::FitToScreen()
{
    QScreen *screen = QGuiApplication::screenAt(pos() + QPoint(width() / 2, MainLayout::TitleBar.height() / 2));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        FitToScreen(screen->availableGeometry());
}
