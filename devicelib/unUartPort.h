#pragma once

// The board's UART, as a pseudo-terminal: a serial terminal program opened on its name (or on
// the link beside the board's socket) sees what the board reports. Only its owner may open it;
// what nobody reads is dropped once the terminal's buffer is full, never waited for.

#include <QObject>
#include <QString>

#include <cstdint>

class QSocketNotifier;

class TUartPort : public QObject
{
public:
    explicit TUartPort(QObject *AParent = nullptr);
    ~TUartPort() override;

    // Creates the terminal and a symbolic link to it at ALinkPath (empty: none).
    bool Open(const QString &ALinkPath, QString &AError);
    QString Name() const { return FName; }
    QString LinkPath() const { return FLink; }
    // Why there is no link (something else at its place), when there is none.
    QString LinkProblem() const { return FLinkProblem; }
    // Sets the terminal's data rate (where the terminal knows the rate).
    void SetRate(uint32_t ABaud);
    // Bytes that did not fit (nobody reads) are dropped; returns how many were written.
    size_t Write(const QByteArray &ABytes);

private:
    void Drain();

    int FMaster = -1;
    int FSlave = -1;  // held open, so that the terminal never hangs up between readers
    QString FName;
    QString FLink;
    QString FLinkProblem;
    QSocketNotifier *FReadable = nullptr;
};
