#pragma once

// The words the recording and import cards use when a take sounds like another command.

#include <QString>

// A distance or threshold as the user reads it: whole numbers without decimals, else one; "-"
// for no distance at all (infinite).
QString DistanceText(double ADistance);

// "Sounds like "Lights off" (distance 11, the board accepts up to 15): it may confuse them.
// Record again, or pick a more different word."
QString SoundsLikeWarning(const QString &AOtherName, double ADistance, double AThreshold);
