#pragma once

// The virtual board's command line: its options, their help and the configuration they give.

#include "devicelib/unBoardConfig.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

class TBoardOptions
{
public:
    TBoardOptions();

    // The parser with the board's options, for main to process: it answers --help and a
    // malformed command line itself.
    QCommandLineParser &Parser() { return FParser; }
    // The configuration a processed command line gives; false with the message to show.
    bool Read(TBoardConfig &AConfig, QString &AError) const;
    // Parses AArguments (the program's name first) and reads them.
    bool Parse(const QStringList &AArguments, TBoardConfig &AConfig, QString &AError);

private:
    QCommandLineParser FParser;
    const QCommandLineOption FSocket;
    const QCommandLineOption FUtterances;
    const QCommandLineOption FType;
    const QCommandLineOption FMemory;
    const QCommandLineOption FMicrophone;
    const QCommandLineOption FSilence;
    const QCommandLineOption FDelay;
    const QCommandLineOption FReplug;
    const QCommandLineOption FFail;
    const QCommandLineOption FLate;
    const QCommandLineOption FVanish;
    const QCommandLineOption FCorrupt;
    const QCommandLineOption FLog;
    const QCommandLineOption FLogWindow;
    const QCommandLineOption FAcceptRetry;
    const QCommandLineOption FQuietAfter;
};
