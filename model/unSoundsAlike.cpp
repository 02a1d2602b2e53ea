/*
 * Formats a distance for display and builds the warning shown when a take sounds like another
 * command.
 */
#include "model/unSoundsAlike.h"

#include <cmath>

QString DistanceText(double ADistance)
{
    if (!std::isfinite(ADistance))
        return QStringLiteral("-");  // no match at all; never a number rounded from nothing
    // Rounds to tenths before testing for a whole number: 10.96 becomes 11.0 and shows "11", while
    // 10.94 shows "10.9".
    const double tenths = std::round(ADistance * 10.0) / 10.0;
    if (tenths == std::round(tenths))
        return QString::number(qint64(std::llround(tenths)));
    return QString::number(tenths, 'f', 1);
}

QString SoundsLikeWarning(const QString &AOtherName, double ADistance, double AThreshold)
{
    return QStringLiteral("Sounds like \"%1\" (distance %2, the board accepts up to %3): it may confuse them. "
                          "Record again, or pick a more different word.")
        .arg(AOtherName, DistanceText(ADistance), DistanceText(AThreshold));
}
