/*
 * Parses a fault option into a TBoardFault: the operation, then the argument for Late
 * (milliseconds) or Corrupt (a damage kind), then when it applies. Parts are split on colons and
 * consumed from the front, so the argument must follow the operation directly.
 */
#include "devicelib/unBoardConfig.h"

#include "devicelib/unVocoraProtocol.h"

#include <QStringList>

using namespace vocproto;

bool TBoardFault::Parse(TKind AKind, const QString &AText, TBoardFault &AFault, QString &AError)
{
    QStringList parts = AText.split(QLatin1Char(':'));
    // The fault is reset first, so no field from an earlier use survives a failed parse.
    AFault = TBoardFault();
    AFault.kind = AKind;
    AFault.op = OpFromName(parts.value(0).toStdString());
    if (!AFault.op) {
        AError = QStringLiteral("unknown operation \"%1\"").arg(parts.value(0));
        return false;
    }
    parts.removeFirst();
    if (AKind == Late) {
        bool ok = false;
        // For example "OP:250:once" as Late gives delayMs 250 and then occurrence 1.
        AFault.delayMs = parts.value(0).toInt(&ok);
        if (!ok || AFault.delayMs < 0) {
            AError = QStringLiteral("--late needs OP:MS, got \"%1\"").arg(AText);
            return false;
        }
        parts.removeFirst();
    } else if (AKind == Corrupt) {
        AFault.corruption = parts.value(0).toLower();
        static const QStringList kinds = {QStringLiteral("short"), QStringLiteral("long"),
                                          QStringLiteral("checksum"), QStringLiteral("seq"),
                                          QStringLiteral("header"), QStringLiteral("garbage")};
        if (!kinds.contains(AFault.corruption)) {
            AError = QStringLiteral("--corrupt needs OP:short|long|checksum|seq|header|garbage, got \"%1\"").arg(AText);
            return false;
        }
        parts.removeFirst();
    }
    const QString when = parts.value(0).toLower();
    // After the optional argument at most one part may remain, so "OP:once:2" is refused.
    if (parts.size() > 1) {
        AError = QStringLiteral("too many parts in \"%1\"").arg(AText);
        return false;
    }
    // An absent or empty last part means every time, stored as 0. Any number must be 1 or more.
    if (when.isEmpty() || when == QLatin1String("always")) {
        AFault.occurrence = 0;
    } else if (when == QLatin1String("once")) {
        AFault.occurrence = 1;
    } else {
        bool ok = false;
        AFault.occurrence = when.toInt(&ok);
        if (!ok || AFault.occurrence < 1) {
            AError = QStringLiteral("\"%1\": say once, always or the request's number (1, 2, ...)").arg(AText);
            return false;
        }
    }
    return true;
}
