// The settings rules the page and the command-line tool share: matching values to list items,
// the numbers read back, their fall-backs and errors.
#include "model/unProjectSettings.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// The creation text "15.00" differs from what SetMaxDistance(15) writes ("15"). A word length of
// 1000 ms gives a buffer of 16000, and UART is interface number 1.
TEST(ProjectSettings, ANewHolderHoldsThePagesCreationValues)
{
    TProjectSettings s;
    EXPECT_EQ(s.AcceptanceThresholdText(), QStringLiteral("15.00"));
    EXPECT_EQ(s.GetTTW(), 5);
    EXPECT_EQ(s.GetWordLengthMs(), 1000);
    EXPECT_EQ(s.GetBufferSize(), 16000);
    EXPECT_EQ(s.GetThresholdString(), QStringLiteral("Auto"));
    EXPECT_EQ(s.GetThreshold(), -1);
    EXPECT_EQ(s.GetCommIntfName(), QStringLiteral("UART"));
    EXPECT_EQ(s.GetCommIntf(), 1);
    EXPECT_EQ(s.GetDataRate(), 115200);
    EXPECT_FLOAT_EQ(s.GetMaxDistance(), 15.0f);
    EXPECT_EQ(s.GetPinAlias(0), QStringLiteral("IO1"));
    EXPECT_EQ(s.GetPinAlias(11), QStringLiteral("IO12"));
    EXPECT_EQ(s.GetPinsState(), 0u);
    EXPECT_EQ(s.GetPinsDirection(), 0u);
}

TEST(ProjectSettings, SettersSelectTheMatchingItemOrNone)
{
    TProjectSettings s;
    s.SetWordLength(1500);
    EXPECT_EQ(s.WordLengthIndex(), 1);
    EXPECT_EQ(s.GetWordLengthMs(), 1500);
    // The buffer size is 16 per millisecond: 1500 ms gives 24000 and 2000 ms gives 32000.
    EXPECT_EQ(s.GetBufferSize(), 24000);
    s.SetWordLength(2000);
    EXPECT_EQ(s.GetBufferSize(), 32000);
    s.SetTTW(15);
    EXPECT_EQ(s.GetTTW(), 15);
    s.SetTTW(7);
    EXPECT_EQ(s.RecordingTimeoutIndex(), -1);
    // An unlisted value selects no item, and its getters throw ESettingsError instead of falling
    // back.
    EXPECT_THROW(s.GetTTW(), ESettingsError);
    s.SetDataRate(9600);
    EXPECT_EQ(s.GetDataRate(), 9600);
    s.SetDataRate(1234);
    EXPECT_THROW(s.GetDataRate(), ESettingsError);
    s.SetWordLength(1200);
    EXPECT_THROW(s.GetWordLengthMs(), ESettingsError);
    EXPECT_THROW(s.GetBufferSize(), ESettingsError);
    s.SetCommIntf(QStringLiteral("USB"));
    EXPECT_EQ(s.GetCommIntf(), 0);
    EXPECT_EQ(s.GetCommIntfName(), QStringLiteral("USB"));
    // Names match by exact case: "usb" selects nothing, and the name reads as empty.
    s.SetCommIntf(QStringLiteral("usb"));
    EXPECT_EQ(s.InterfaceIndex(), -1);
    EXPECT_EQ(s.GetCommIntfName(), QString());
}

TEST(ProjectSettings, NumbersReadFromTexts)
{
    struct TCase { const char *noise; int32_t threshold; };
    // The threshold text is kept as given. The number is -1 for "Auto", the value for digits, and
    // 50 for anything else.
    for (const TCase &c : {TCase{"Auto", -1}, TCase{"35", 35}, TCase{"", 50}, TCase{"Custom...", 50}, TCase{"x7", 50}}) {
        TProjectSettings s;
        s.SetThresholdString(QString::fromLatin1(c.noise));
        EXPECT_EQ(s.GetThreshold(), c.threshold) << c.noise;
        EXPECT_EQ(s.GetThresholdString(), QString::fromLatin1(c.noise));
    }
    struct TDistance { const char *text; float value; };
    // A comma is accepted as the decimal separator. Empty, non-numeric and doubly dotted texts
    // fall back to 15.
    for (const TDistance &c : {TDistance{"15.00", 15.0f}, TDistance{"12.5", 12.5f}, TDistance{"12,5", 12.5f},
                               TDistance{"abc", 15.0f}, TDistance{"", 15.0f}, TDistance{"1.2.3", 15.0f}}) {
        TProjectSettings s;
        s.SetAcceptanceThresholdText(QString::fromLatin1(c.text));
        EXPECT_FLOAT_EQ(s.GetMaxDistance(), c.value) << c.text;
    }
    TProjectSettings s;
    s.SetMaxDistance(15.0f);
    EXPECT_EQ(s.AcceptanceThresholdText(), QStringLiteral("15"));
    s.SetMaxDistance(0.1f);
    EXPECT_EQ(s.AcceptanceThresholdText(), QStringLiteral("0.1"));
    EXPECT_FLOAT_EQ(s.GetMaxDistance(), 0.1f);
}

TEST(ProjectSettings, PinsStateBitsAndChangesAnnouncedOnce)
{
    TProjectSettings s;
    QSignalSpy changed(&s, &TProjectSettings::Changed);
    s.SetPinOn(0, true);
    s.SetPinOn(11, true);
    s.SetPinOn(11, true); // no change
    s.SetPinOn(12, true); // no such pin
    // 0x801 is bit 0 (pin 0) together with bit 11 (pin 11). The repeated call and pin 12, outside
    // the 12 pins, emit nothing.
    EXPECT_EQ(s.GetPinsState(), 0x801u);
    EXPECT_EQ(changed.count(), 2);
    s.SetPinAlias(3, QStringLiteral("Fan"));
    EXPECT_EQ(s.GetPinAlias(3), QStringLiteral("Fan"));
    EXPECT_EQ(s.GetPinAlias(-1), QString());
    s.SetDefaults();
    EXPECT_EQ(s.GetPinsState(), 0u);
    EXPECT_EQ(s.GetPinAlias(3), QStringLiteral("IO4"));
    // The alias change makes 3, and one SetDefaults resetting several values makes 4. A second
    // SetDefaults changes nothing and emits nothing.
    EXPECT_EQ(changed.count(), 4);
    s.SetDefaults();
    EXPECT_EQ(changed.count(), 4);
}
