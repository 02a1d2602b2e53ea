#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include <QTextBrowser>

// The help viewer: a window of its own showing the help topics shipped with the program.
class THelp
{
public:
    explicit THelp(const QString &AFileName);
    ~THelp();

    void SetHelpFile(const QString &AFileName) { FHelpFile = AFileName; }
    const QString &HelpFile() const { return FHelpFile; }

    // Opens the viewer at ATopic ("recording_command.htm", ...) or at the start page when empty.
    void ShowHelp(const QString &ATopic = QString());
    // Closes every help window this viewer opened.
    void CloseHelp();

    QTextBrowser *Viewer() const { return FViewer; }
    // The window the viewer opens beside (the editor), on that window's screen.
    void SetAnchorWindow(QWidget *AWindow) { FAnchor = AWindow; }
    // Where a viewer of ASize goes beside AEditor (frame, screen coordinates) within AScreen:
    // to the right when it fits, else to the left, else on the side with more room, overlapping
    // the editor as little as the screen allows; tops aligned, wholly on the screen.
    static QRect GeometryBeside(const QRect &AEditor, const QRect &AScreen, QSize ASize);
    // The topic's address inside the help collection named by the help file.
    QString TopicUrl(const QString &ATopic) const;

private:
    QString FHelpFile;
    QPointer<QTextBrowser> FViewer;
    QPointer<QWidget> FAnchor;
};
