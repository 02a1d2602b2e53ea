// The words the cards use when a take sounds like another command: the distances as the user
// reads them beside the threshold.
#include "model/unSoundsAlike.h"

#include <gtest/gtest.h>

#include <limits>

TEST(SoundsAlike, DistanceAsTheUserReadsIt)
{
    const struct
    {
        double distance;
        const char *text;
    } cases[] = {
        {0, "0"},       {11, "11"},     {15.0f, "15"},  {12.5f, "12.5"}, {12.3f, "12.3"}, {12.34, "12.3"},
        {14.96, "15"},  {0.04, "0"},    {0.05, "0.1"},  {105.25, "105.3"},
        {std::numeric_limits<double>::infinity(), "-"}, {std::numeric_limits<double>::quiet_NaN(), "-"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DistanceText(c.distance).toStdString(), c.text) << c.distance;
}

TEST(SoundsAlike, WarningNamesTheOtherCommandAndTheThreshold)
{
    EXPECT_EQ(SoundsLikeWarning(QStringLiteral("Lights off"), 11, 15).toStdString(),
              "Sounds like \"Lights off\" (distance 11, the board accepts up to 15): it may confuse them. "
              "Record again, or pick a more different word.");
    // A name that looks like a placeholder stays as it is.
    EXPECT_EQ(SoundsLikeWarning(QStringLiteral("%2 %1"), 9.87, 12.5f).toStdString(),
              "Sounds like \"%2 %1\" (distance 9.9, the board accepts up to 12.5): it may confuse them. "
              "Record again, or pick a more different word.");
}
