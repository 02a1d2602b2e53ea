/*
 * Opens the program's help topics in one shared browser window. ShowHelp builds that window only
 * when none exists and places it with GeometryBeside next to the anchor window on the anchor's
 * screen, then loads the address from TopicUrl. Because the window deletes itself on close,
 * FViewer goes null, and the next ShowHelp builds and places a new window. Later calls made while
 * the window is open only change its page and bring it to the front.
 */
#include "ui/unHelp.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>

THelp::THelp(const QString &AFileName) : FHelpFile(AFileName) {}

THelp::~THelp()
{
    CloseHelp();
}

QString THelp::TopicUrl(const QString &ATopic) const
{
    // The help collection "Vocora.chm" is built into the program as the resource folder
    // :/help, named after the collection's base name in lower case.
    const QString collection = QFileInfo(FHelpFile).completeBaseName().toLower();
    // Any other help file keeps its own folder, e.g. "Other.chm" with an empty topic gives
    // "qrc:/other/index.htm".
    const QString folder = collection == QLatin1String("vocora") ? QStringLiteral("help") : collection;
    return QStringLiteral("qrc:/%1/%2").arg(folder, ATopic.isEmpty() ? QStringLiteral("index.htm") : ATopic);
}

void THelp::ShowHelp(const QString &ATopic)
{
    if (!FViewer) {
        FViewer = new QTextBrowser;
        FViewer->setObjectName(QStringLiteral("HelpViewer"));
        FViewer->setAttribute(Qt::WA_DeleteOnClose);
        FViewer->setWindowTitle(QStringLiteral("Vocora Help"));
        FViewer->setOpenExternalLinks(true);
        // Beside the editor, on its screen, so that both stay readable.
        QScreen *screen = FAnchor ? FAnchor->screen() : QGuiApplication::primaryScreen();
        // Without a screen, a 1280x1024 area is assumed.
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
        // With no anchor, a zero-size editor at the area's top-left puts the viewer 8 pixels in
        // from the left edge, at the top.
        const QRect editor = FAnchor ? FAnchor->frameGeometry() : QRect(area.topLeft(), QSize(0, 0));
        FViewer->setGeometry(GeometryBeside(editor, area, QSize(640, 720)));
    }
    FViewer->setSource(QUrl(TopicUrl(ATopic)));
    FViewer->show();
    FViewer->raise();
    FViewer->activateWindow();
}

QRect THelp::GeometryBeside(const QRect &AEditor, const QRect &AScreen, QSize ASize)
{
    // Clamped to the screen, so the top bound below never falls under the screen's top.
    const QSize size = ASize.boundedTo(AScreen.size());
    const int gap = 8;
    // E.g. screen right 1919, editor right 1099, width 640: roomRight 812 fits, so left = 1108.
    const int roomRight = AScreen.right() - AEditor.right() - gap;
    const int roomLeft = AEditor.left() - AScreen.left() - gap;
    int left;
    if (roomRight >= size.width())
        left = AEditor.right() + 1 + gap;
    else if (roomLeft >= size.width())
        left = AEditor.left() - gap - size.width();
    else if (roomRight >= roomLeft)
        left = AScreen.right() + 1 - size.width();
    else
        left = AScreen.left();
    const int top = qBound(AScreen.top(), AEditor.top(), AScreen.bottom() + 1 - size.height());
    return QRect(QPoint(left, top), size);
}

void THelp::CloseHelp()
{
    if (FViewer)
        FViewer->close();
}
