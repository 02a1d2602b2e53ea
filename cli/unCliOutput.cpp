/*
 * Sends all of the tool's text to its two streams as UTF-8 and gives each kind of message one
 * fixed form and exit code.
 */
#include "cli/unCliOutput.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace CliTool {

namespace {

void Write(FILE *AStream, const QString &AText)
{
    const QByteArray bytes = AText.toUtf8();
    // The bytes are written as they are, with no line end added and no flush, so callers supply
    // their own newlines.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), AStream);
}

} // namespace

void TCliOutput::Out(const QString &AText) const
{
    Write(FOut, AText);
}

void TCliOutput::Err(const QString &AText) const
{
    Write(FErr, AText);
}

void TCliOutput::Json(const QJsonObject &AObject) const
{
    Out(QString::fromUtf8(QJsonDocument(AObject).toJson(QJsonDocument::Indented)));
}

int TCliOutput::Help(const char *AUsage) const
{
    // Usage texts are converted as Latin-1, so a byte above ASCII in them prints as the Latin-1
    // character of that value.
    Out(QString::fromLatin1(AUsage));
    return cExitOk;
}

int TCliOutput::UsageError(const QString &AMessage, const char *AUsage) const
{
    Err(QStringLiteral("vocora-cli: %1\n\n").arg(AMessage));
    Err(QString::fromLatin1(AUsage));
    return cExitUsage;
}

int TCliOutput::Refused(const QString &AFile, const QString &AMessage) const
{
    Err(QStringLiteral("vocora-cli: %1: %2\n").arg(AFile, AMessage));
    return cExitRefused;
}

} // namespace CliTool
