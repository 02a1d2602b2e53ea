#pragma once

// The virtual board's log: one line per request and event, to a file or standard error. Lines a
// peer can make the board write at will are rate-limited.

#include <QString>
#include <QTimer>

#include <map>
#include <memory>

class QFile;
class QTextStream;

class TBoardLog
{
public:
    // Lines of noise logged per window (a second unless set); the rest are counted in one line at
    // the end of that window.
    static constexpr int NOISY_LINES_PER_SECOND = 5;

    TBoardLog();
    ~TBoardLog();

    // A shorter window lets a test see the counting without waiting whole seconds.
    void SetNoiseWindow(int AMs);
    void OpenStandardError();
    // Appends to APath: created owner-only; never through a symbolic link, nor into a file of
    // another user.
    bool Open(const QString &APath, QString &AError);
    void Line(const QString &ALine);
    // A line that a peer can make the board write at will, of the kind AKind.
    void Noise(const QString &AKind, const QString &ALine);
    // Logs the count of the noise that was not logged, and starts a new window.
    void EndNoiseWindow();
    void Flush();

private:
    std::unique_ptr<QFile> FFile;
    std::unique_ptr<QTextStream> FStream;
    QTimer FNoiseWindow;  // running while noisy lines are counted
    int FNoiseLines = 0;
    std::map<QString, qint64> FNoiseUnlogged;
};
