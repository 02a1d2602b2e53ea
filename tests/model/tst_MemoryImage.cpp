// The memory image an upload writes: checked byte for byte against values written out by hand.
#include "model/unMemoryImage.h"

#include <gtest/gtest.h>

namespace {

// A template with the given header and AFrameBytes bytes of frame data counting up from AFirst.
QByteArray Template(int32_t AFrames, int32_t ALength, int AFrameBytes, uint8_t AFirst)
{
    QByteArray t;
    for (int32_t v : {AFrames, ALength})
        for (int b = 0; b < 4; ++b)
            t.append(char((uint32_t(v) >> (8 * b)) & 0xFF));
    for (int i = 0; i < AFrameBytes; ++i)
        t.append(char(uint8_t(AFirst + i)));
    return t;
}

TVoiceCommand Command(const QString &AName, const QByteArray &ATemplate)
{
    TVoiceCommand c;
    c.SetName(AName);
    c.SetVoicePattern(ATemplate);
    return c;
}

TVoiceCommandList List(std::initializer_list<TVoiceCommand> ACommands)
{
    TVoiceCommandList list;
    for (const TVoiceCommand &c : ACommands)
        list.push_back(std::make_unique<TVoiceCommand>(c));
    return list;
}

} // namespace

// Templates of 408 and 528 bytes: 920 bytes of frame data, 8 of frame counts, 384 of actions.
TEST(MemoryImage, TwoCommandsGiveTheBlocksInListOrder)
{
    const TMemoryImage image = BuildMemoryImage(List({Command(QStringLiteral("on"), Template(25, 4, 400, 0x10)),
                                                      Command(QStringLiteral("off"), Template(13, 10, 520, 0x80))}));

    ASSERT_EQ(image.Templates.size(), 920);
    EXPECT_EQ(image.Templates.left(400), Template(25, 4, 400, 0x10).mid(8));
    EXPECT_EQ(image.Templates.mid(400), Template(13, 10, 520, 0x80).mid(8));
    EXPECT_EQ(image.NFrames, (std::vector<uint32_t>{25, 13}));
    EXPECT_EQ(image.NFramesBytes(), QByteArray::fromHex("19000000" "0d000000"));
    EXPECT_EQ(image.Actions.size(), 384);
    EXPECT_EQ(image.CommandCount(), 2);
}

// Every entry carries its pin, its code and its timing, whatever the code; only low bytes of
// pin and code go in.
TEST(MemoryImage, ActionEntriesHoldPinCodeAndTiming)
{
    TVoiceCommand c = Command(QStringLiteral("x"), Template(0, 16, 0, 0));
    c.GetAction(0).fActCode = acPulse;
    c.GetAction(0).fActTime = {250, 20, 3};
    c.GetAction(1).fActCode = acOn;
    c.GetAction(1).fActTime = {0x01020304, 0xA0B0C0D0, 0xFFFFFFFF};
    c.GetAction(11).fActCode = 0x1234; // a damaged document: only the low byte fits

    const QByteArray entry = ActionTableEntry(c);
    ASSERT_EQ(entry.size(), 192);
    EXPECT_EQ(entry.mid(0, 16), QByteArray::fromHex("00040000" "fa000000" "14000000" "03000000"));
    EXPECT_EQ(entry.mid(16, 16), QByteArray::fromHex("01010000" "04030201" "d0c0b0a0" "ffffffff"));
    // NONE with the default timing.
    EXPECT_EQ(entry.mid(32, 16), QByteArray::fromHex("02000000" "64000000" "32000000" "00000000"));
    EXPECT_EQ(entry.mid(176, 16), QByteArray::fromHex("0b340000" "64000000" "32000000" "00000000"));

    EXPECT_EQ(BuildMemoryImage(List({c})).Actions, entry);
}

// A command without a whole template header refuses the image, naming the command; exactly
// the header is a command with no frames.
TEST(MemoryImage, TemplateShorterThanItsHeaderIsRefused)
{
    for (int size : {0, 1, 7}) {
        try {
            BuildMemoryImage(List({Command(QStringLiteral("fine"), Template(1, 1, 4, 0)),
                                   Command(QStringLiteral("lights on"), Template(1, 1, 4, 0).left(size))}));
            ADD_FAILURE() << "refused nothing for a template of " << size << " bytes";
        } catch (const EMemoryImageError &e) {
            EXPECT_EQ(e.CommandIndex(), 1);
            EXPECT_EQ(e.CommandName(), QStringLiteral("lights on"));
            EXPECT_TRUE(e.Message().contains(QStringLiteral("\"lights on\""))) << e.what();
        }
    }
    const TMemoryImage image = BuildMemoryImage(List({Command(QStringLiteral("empty"), Template(0, 16, 0, 0))}));
    EXPECT_TRUE(image.Templates.isEmpty());
    EXPECT_EQ(image.NFrames, std::vector<uint32_t>{0});
}
