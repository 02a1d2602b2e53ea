#pragma once

#include <QPointer>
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
    // The topic's address inside the help collection named by the help file.
    QString TopicUrl(const QString &ATopic) const;

private:
    QString FHelpFile;
    QPointer<QTextBrowser> FViewer;
};
