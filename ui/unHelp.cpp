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
        FViewer->resize(640, 720);
        // Beside the editor where the screen allows, so that both stay readable.
        if (auto *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            FViewer->move(area.right() - 640 - 20 > area.left() ? area.right() - 640 - 20 : area.left(), area.top() + 40);
        }
    }
    FViewer->setSource(QUrl(TopicUrl(ATopic)));
    FViewer->show();
    FViewer->raise();
    FViewer->activateWindow();
}

void THelp::CloseHelp()
{
    if (FViewer)
        FViewer->close();
}
