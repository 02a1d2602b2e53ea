/*
 * Checks TVoiceCommand and its helpers: the defaults of a new command, that the byte setters keep
 * their own copies, that action timing survives code changes, and that copies of a command are
 * deep. It also checks the 1-based pin and action names, and the VoicePattern layout: an 8-byte
 * header holding a little-endian frame count and a frame length, followed by count * length * 4
 * bytes of frame data.
 */
#include "model/unVoiceCommand.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

TEST(VoiceCommand, NewCommandHasTwelveDefaultActionsInPinOrder)
{
    const TVoiceCommand command;
    EXPECT_EQ(command.GetVIndex(), 0);
    EXPECT_EQ(command.GetLength(), 0);
    EXPECT_TRUE(command.GetName().isEmpty());
    EXPECT_TRUE(command.GetDescription().isEmpty());
    EXPECT_TRUE(command.GetPCMData().isEmpty());
    EXPECT_TRUE(command.GetVoicePattern().isEmpty());
    // There is one action per pin, and valid indexes run 0 to 11; both neighbours must throw
    // std::out_of_range.
    ASSERT_EQ(command.GetNumOfActions(), 12);
    for (int i = 0; i < 12; ++i) {
        const TVoiceAction &action = command.GetAction(i);
        EXPECT_EQ(action.fGpioCode, i);
        EXPECT_EQ(action.fActCode, acNone);
        EXPECT_EQ(action.fActTime.base, 100u);
        EXPECT_EQ(action.fActTime.duty, 50u);
        EXPECT_EQ(action.fActTime.nbase, 0u);
    }
    EXPECT_THROW(command.GetAction(12), std::out_of_range);
    EXPECT_THROW(command.GetAction(-1), std::out_of_range);
}

TEST(VoiceCommand, BytesAreCopiedInNeverShared)
{
    // A device buffer wrapped without a copy, as a recording arrives.
    std::vector<char> pcm = {1, 2, 3, 4};
    std::vector<char> pattern = {5, 6};
    TVoiceCommand command;
    // fromRawData wraps pcm without copying, so the later writes to pcm and pattern would show
    // through unless both setters took their own copy.
    command.SetPCMData(QByteArray::fromRawData(pcm.data(), qsizetype(pcm.size())));
    command.SetVoicePattern(QByteArrayView(pattern.data(), qsizetype(pattern.size())));
    pcm[0] = 99;
    pattern[1] = 99;
    EXPECT_EQ(command.GetPCMData(), QByteArray("\x01\x02\x03\x04", 4));
    EXPECT_EQ(command.GetVoicePattern(), QByteArray("\x05\x06", 2));

    // An ordinary owned array is also detached: writing owned[0] after the set leaves the stored
    // data unchanged.
    QByteArray owned("abc");
    command.SetPCMData(owned);
    owned[0] = 'x';
    EXPECT_EQ(command.GetPCMData(), QByteArray("abc"));
}

TEST(VoiceCommand, ActionKeepsItsTimingWhenTheCodeChanges)
{
    TVoiceCommand command;
    TVoiceAction &action = command.GetAction(3);
    // GetAction returns a reference, so these edits land in the command, and switching to acToggle
    // and back must keep the timing.
    action.SetActCode(acPulse);
    action.GetActTime() = TVoiceActionTime{250, 20, 7};
    action.SetActCode(acToggle);
    action.SetActCode(acPulse);
    EXPECT_EQ(command.GetAction(3).GetActTime(), (TVoiceActionTime{250, 20, 7}));
    // Copies of a command are deep: the list of a copied project never aliases.
    TVoiceCommand copy = command;
    copy.GetAction(3).fActTime.base = 1;
    EXPECT_EQ(command.GetAction(3).fActTime.base, 250u);
}

TEST(VoiceCommand, PinAndActionNames)
{
    // Names are 1-based (index 0 is IO1), and indexes outside 0 to 11 give an empty string, as
    // does action code 5.
    EXPECT_EQ(PinName(0), "IO1");
    EXPECT_EQ(PinName(11), "IO12");
    EXPECT_EQ(PinName(12), "");
    EXPECT_EQ(PinName(-1), "");
    const char *names[] = {"NONE", "ON", "OFF", "TOGGLE", "PULSE"};
    for (int code = 0; code < 5; ++code)
        EXPECT_EQ(ActionName(code), names[code]);
    EXPECT_EQ(ActionName(5), "");
    EXPECT_EQ(acPulse, 4);
}

TEST(VoiceCommand, VoicePatternLayout)
{
    // 8 header bytes + 40 * 16 * 4 = 2568.
    EXPECT_EQ(VoicePattern::SizeFor(40, 16), 2568);
    EXPECT_EQ(VoicePattern::SizeFor(0x7fffffff, 0x7fff), 8 + int64_t(0x7fffffff) * 0x7fff * 4);
    // A header no pattern can have: garbage from a broken device read.
    EXPECT_EQ(VoicePattern::SizeFor(0x7fffffff, 0x7fffffff), -1);
    EXPECT_EQ(VoicePattern::SizeFor(-1, 16), -1);

    QByteArray pattern(2568, '\0');
    pattern[0] = 40;              // frame count, little-endian
    pattern[4] = 16;              // frame length
    pattern[8] = char(0xAB);      // first byte of frame data
    EXPECT_EQ(VoicePattern::FrameCount(pattern), 40);
    EXPECT_EQ(VoicePattern::FrameLength(pattern), 16);
    EXPECT_EQ(VoicePattern::FrameData(pattern).size(), 2560);
    EXPECT_EQ(uint8_t(VoicePattern::FrameData(pattern)[0]), 0xAB);

    const QByteArray negative("\xff\xff\xff\xff", 4);
    // Four 0xff bytes read as a little-endian signed count give -1. With no bytes at offset 4, the
    // length falls back to 0 and the frame data is empty.
    EXPECT_EQ(VoicePattern::FrameCount(negative), -1);
    EXPECT_EQ(VoicePattern::FrameLength(negative), 0); // too short: no frame length
    EXPECT_TRUE(VoicePattern::FrameData(negative).isEmpty());
}
