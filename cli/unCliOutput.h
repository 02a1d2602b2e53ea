#pragma once

#include <QString>

#include <cstdio>

class QJsonObject;

namespace CliTool {

// Exit codes: 0 done, 1 the project was refused or the work failed (one line on standard error
// naming the file and the problem), 2 a usage error.
inline constexpr int cExitOk = 0;
inline constexpr int cExitRefused = 1;
inline constexpr int cExitUsage = 2;

// Where every command writes, and the tool's one form of each kind of message, so that scripts
// see the same shapes from every command.
class TCliOutput
{
public:
    TCliOutput(FILE *AOut, FILE *AErr) : FOut(AOut), FErr(AErr) {}

    void Out(const QString &AText) const;
    void Err(const QString &AText) const;
    // The text, indented, on standard output.
    void Json(const QJsonObject &AObject) const;
    // AUsage on standard output, as asked for with --help; cExitOk.
    int Help(const char *AUsage) const;
    // "vocora-cli: MESSAGE", a blank line and AUsage on standard error; cExitUsage.
    int UsageError(const QString &AMessage, const char *AUsage) const;
    // "vocora-cli: FILE: MESSAGE" on standard error; cExitRefused.
    int Refused(const QString &AFile, const QString &AMessage) const;

private:
    FILE *FOut;
    FILE *FErr;
};

} // namespace CliTool
