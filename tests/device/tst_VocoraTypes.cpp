#include "device/unVocoraTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const void *AData, size_t ASize)
{
    const auto *p = static_cast<const uint8_t *>(AData);
    return std::vector<uint8_t>(p, p + ASize);
}

} // namespace

// The scratch pad is exchanged with the board byte for byte: a record with a distinct value in
// every field must give exactly this little-endian image.
TEST(ScratchPadLayout, ByteImageMatchesTheBoardFormat)
{
    TVocoraScratchPad pad{};
    pad.rCurr.rCount = 0x0102;
    pad.rCurr.padding[0] = 0xAA;
    pad.rCurr.padding[1] = 0xBB;
    pad.rCurr.rBase = 0x06050403;
    pad.memcfg = {0x10, 0x00040000, 0x100, 0x200, 0x3200};
    pad.params.buffSize = 24000;
    pad.params.dstMax = 15.0f;
    pad.params.threshold = 50;
    pad.params.recTTW = 10;
    pad.params.commBaud = 115200;
    pad.options.val = 0x80000017;
    pad.gpiocfg.dir = 0;
    pad.gpiocfg.val = 0x0A5F;

    const std::vector<uint8_t> expected = {
        0x02, 0x01, 0xAA, 0xBB, 0x03, 0x04, 0x05, 0x06,  // rCurr
        0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00,  // rStart, rEnd
        0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,  // rNFrame, rAction
        0x00, 0x32, 0x00, 0x00,                          // rTemplate
        0xC0, 0x5D, 0x00, 0x00,                          // buffSize 24000
        0x00, 0x00, 0x70, 0x41,                          // dstMax 15.0f
        0x32, 0x00, 0x00, 0x00,                          // threshold 50
        0x0A, 0x00, 0x00, 0x00,                          // recTTW 10
        0x00, 0xC2, 0x01, 0x00,                          // commBaud 115200
        0x17, 0x00, 0x00, 0x80,                          // options
        0x00, 0x00, 0x00, 0x00, 0x5F, 0x0A, 0x00, 0x00,  // gpiocfg
    };
    EXPECT_EQ(Bytes(&pad, sizeof pad), expected);
}

TEST(DeviceInfoLayout, DeviceTypeIsByteSixteenOfA284ByteRecord)
{
    std::vector<uint8_t> raw(284, 0);
    raw[16] = DEVICE_TYPE_SHORT_WORDS;
    raw[0] = 0x01;
    TDeviceInfo info;
    ASSERT_EQ(raw.size(), sizeof info);
    std::memcpy(&info, raw.data(), raw.size());
    EXPECT_EQ(info.deviceType, 40);
    EXPECT_EQ(info.infoVersion, 1);
}

struct OptionCase
{
    uint32_t val;
    uint16_t spec;
    uint32_t get;       // GetOptionField(val, spec)
    uint32_t setValue;  // value given to SetOptionField
    uint32_t afterSet;  // val after SetOptionField(val, spec, setValue)
};

class OptionFieldTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionFieldTest, GetAndSet)
{
    const OptionCase c = GetParam();
    TOptions options{c.val};
    EXPECT_EQ(GetOptionField(options, c.spec), c.get);
    SetOptionField(options, c.spec, c.setValue);
    EXPECT_EQ(options.val, c.afterSet);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, OptionFieldTest,
    ::testing::Values(
        // the interface field of 0x1F reads 1; clearing it leaves the low nibble
        OptionCase{0x1F, OPTION_COMM_INTF, 1, 0, 0x0F},
        // a value wider than the field only sets the field's bit
        OptionCase{0x00, OPTION_BIT1, 0, 3, 0x02},
        OptionCase{0x00, OPTION_BIT2, 0, 1, 0x04},
        // the automatic noise bit, with every other bit kept as the board had them
        OptionCase{0xFFFFFFFE, OPTION_AUTO_THRESHOLD, 0, 1, 0xFFFFFFFF},
        OptionCase{0xFFFFFFFF, OPTION_AUTO_THRESHOLD, 1, 0, 0xFFFFFFFE},
        // a three-bit field takes 0..7 and drops higher bits
        OptionCase{0x80000000, OPTION_COMM_INTF, 0, 0x0F, 0x80000070},
        OptionCase{0x70, OPTION_COMM_INTF, 7, 1, 0x10},
        // the top bit and the widest valid field
        OptionCase{0x80000000, 0x1F01, 1, 0, 0x00000000},
        OptionCase{0xFFFFFFFF, 0x001F, 0x7FFFFFFF, 0, 0x80000000},
        OptionCase{0x00000000, 0x011F, 0, 0xFFFFFFFF, 0xFFFFFFFE},
        // specs outside the valid range select no bits beyond the word and never misbehave
        OptionCase{0xFFFFFFFF, 0x0400, 0, 5, 0xFFFFFFFF},       // width 0
        OptionCase{0xFFFFFFFF, 0x2001, 0, 1, 0xFFFFFFFF},       // shift 32
        OptionCase{0x12345678, 0x0020, 0x12345678, 0, 0},       // width 32
        OptionCase{0xF0000000, 0x1C08, 0xF, 0x3, 0x30000000})); // field cut at bit 31
