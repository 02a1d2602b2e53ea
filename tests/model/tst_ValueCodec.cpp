/*
 * Checks how TValueCodec turns project values into text and back: signed, unsigned and byte
 * integers, floats under a chosen decimal separator, and byte arrays as hex. Bad input is expected
 * to raise EProjectError, and for integers its message must name the reason. Unsigned values
 * travel through the signed 32-bit text form. The Bytes helper lets expected byte arrays be
 * written inline, and each test stands alone with no shared state.
 */
#include "model/unProject.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Appends each value as one char, so expected arrays may hold zero bytes, which a plain string
// literal passed to QByteArray would end at.
QByteArray Bytes(std::initializer_list<uint8_t> AValues)
{
    QByteArray bytes;
    for (uint8_t v : AValues)
        bytes.append(char(v));
    return bytes;
}
} // namespace

TEST(ValueCodec, IntegersAndTheUnsignedPath)
{
    EXPECT_EQ(TValueCodec::IntToText(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(TValueCodec::IntToText(115200), "115200");
    // Unsigned values above 2147483647 are written as their signed 32-bit reading: 3000000000 -
    // 4294967296 = -1294967296. Reading accepts that form back and also the plain unsigned text.
    EXPECT_EQ(TValueCodec::UIntToText(3000000000u), "-1294967296");
    EXPECT_EQ(TValueCodec::UIntToText(2147483647u), "2147483647");
    EXPECT_EQ(TValueCodec::TextToUInt("-1294967296"), 3000000000u);
    EXPECT_EQ(TValueCodec::TextToUInt("3000000000"), 3000000000u);
    EXPECT_EQ(TValueCodec::TextToUInt("4294967295"), 4294967295u);
    // Surrounding white space and a leading plus sign are accepted, and "-0" reads as 0.
    EXPECT_EQ(TValueCodec::TextToInt(" 42\n"), 42);
    EXPECT_EQ(TValueCodec::TextToInt("+7"), 7);
    EXPECT_EQ(TValueCodec::TextToInt("-0"), 0);
    EXPECT_EQ(TValueCodec::ByteToText(1), "1");
    // 257 is 0x101, and keeping the low 8 bits leaves 1. "-1" comes back as -1, so the byte result
    // is signed.
    EXPECT_EQ(TValueCodec::TextToByte("257"), 1); // kept to 8 bits
    EXPECT_EQ(TValueCodec::TextToByte("-1"), -1);
}

TEST(ValueCodec, BadIntegerTextsSayWhatIsWrong)
{
    struct Case { const char *text; const char *reason; };
    // Each reason only has to appear somewhere in the message. "2147483648" is one past the signed
    // 32-bit maximum, and the 23-digit text must be reported as out of range, not as bad syntax.
    const Case cases[] = {
        {"", "missing or empty"},       {" \t", "missing or empty"},
        {"abc", "not a whole number"},  {"12x", "not a whole number"},
        {"1.5", "not a whole number"},  {"+", "not a whole number"},
        {"+-1", "not a whole number"},  {"0x10", "not a whole number"},
        {"2147483648", "out of range"}, {"-2147483649", "out of range"},
        {"99999999999999999999999", "out of range"},
    };
    for (const Case &c : cases) {
        try {
            TValueCodec::TextToInt(c.text);
            // Reached only when nothing was thrown; an exception of another type escapes the loop
            // and fails the test.
            ADD_FAILURE() << "accepted \"" << c.text << '"';
        } catch (const EProjectError &e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.text << ": " << e.what();
        }
    }
    // 4294967296 is one past the unsigned 32-bit maximum, and -2147483649 is below the signed
    // minimum that the negative form can express.
    EXPECT_THROW(TValueCodec::TextToUInt("4294967296"), EProjectError);
    EXPECT_THROW(TValueCodec::TextToUInt("-2147483649"), EProjectError);
}

TEST(ValueCodec, FloatWrittenWithTheGivenSeparatorReadUnderEither)
{
    // 12.3f prints as 12.3000001907349 because the float nearest 12.3 is widened to double and
    // kept to 15 significant digits. The same rule turns 1e20f into 100000002004088000000.
    struct Case { float value; const char *point; const char *comma; };
    const Case cases[] = {
        {15.0f, "15", "15"},
        {15.5f, "15.5", "15,5"},
        {0.5f, "0.5", "0,5"},
        {12.3f, "12.3000001907349", "12,3000001907349"},
        {14.8f, "14.8000001907349", "14,8000001907349"},
        {-3.25f, "-3.25", "-3,25"},
        // Never in exponent form, which a decimal field refuses.
        {100000.0f, "100000", "100000"},
        {0.0001f, "0.0000999999974737875", "0,0000999999974737875"},
        {-0.0001f, "-0.0000999999974737875", "-0,0000999999974737875"},
        {1e20f, "100000002004088000000", "100000002004088000000"},
        {1e15f, "999999986991104", "999999986991104"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TValueCodec::FloatToText(c.value, "."), c.point);
        EXPECT_EQ(TValueCodec::FloatToText(c.value, ","), c.comma);
        // A document from a colleague's machine opens whatever the local separator.
        for (const char *localSeparator : {".", ","}) {
            // Both spellings must read back to the exact float under either local separator, so a
            // point or a comma is accepted whatever the local setting.
            EXPECT_EQ(TValueCodec::TextToFloat(c.point, localSeparator), c.value) << c.point;
            EXPECT_EQ(TValueCodec::TextToFloat(c.comma, localSeparator), c.value) << c.comma;
        }
    }
    // A locale whose separator is neither: written and read with its own.
    const QString arabic = QString(QChar(0x066B));
    EXPECT_EQ(TValueCodec::FloatToText(12.5f, arabic), "12\xd9\xab" "5");
    EXPECT_EQ(TValueCodec::TextToFloat("12\xd9\xab" "5", arabic), 12.5f);
    EXPECT_EQ(TValueCodec::TextToFloat(" 7 ", "."), 7.0f);
    // Exponent form is accepted on reading even though the writer never produces it.
    EXPECT_EQ(TValueCodec::TextToFloat("1e3", "."), 1000.0f);
}

TEST(ValueCodec, BadFloatTexts)
{
    // "1e39" is above the largest float (about 3.4e38). Non-finite words, mixed or repeated
    // separators and trailing units are refused too.
    for (const char *text : {"", "abc", "1,2.3", "1.2.3", "nan", "inf", "-inf", "1e39", "15 dB", "1e999"})
        EXPECT_THROW(TValueCodec::TextToFloat(text, "."), EProjectError) << text;
    // A non-finite value also throws on writing, so the writer cannot produce text the reader
    // refuses.
    EXPECT_THROW(TValueCodec::FloatToText(std::numeric_limits<float>::infinity(), "."), EProjectError);
}

TEST(ValueCodec, HexWrittenUpperCase)
{
    EXPECT_EQ(TValueCodec::BytesToHex(Bytes({0x0A, 0xFF, 0x00})), "0AFF00");
    EXPECT_EQ(TValueCodec::BytesToHex(QByteArray()), "");
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const std::string text = TValueCodec::BytesToHex(all);
    // 256 bytes give 512 characters, and byte 0xAB sits at offset 2 * 0xAB. Reading the whole text
    // back must restore every byte value.
    ASSERT_EQ(text.size(), 512u);
    EXPECT_EQ(text.substr(0, 8), "00010203");
    EXPECT_EQ(text.substr(2 * 0xAB, 2), "AB");
    EXPECT_EQ(TValueCodec::HexToBytes(text), all);
}

TEST(ValueCodec, HexReadRules)
{
    struct Case { const char *text; QByteArray bytes; };
    // The output length is half the trimmed character count, rounded down. Decoding stops at the
    // first pair that is not two hex digits, and the remaining bytes stay zero, as in "0A 1",
    // which gives two bytes with the second one zero.
    const Case cases[] = {
        {"0AFF00", Bytes({0x0A, 0xFF, 0x00})},
        {"0aff00", Bytes({0x0A, 0xFF, 0x00})},
        {"0AF", Bytes({0x0A})},                     // an odd last digit is ignored
        {"", QByteArray()},
        {"0AZZ11", Bytes({0x0A, 0x00, 0x00})},      // stops at the bad pair, rest zero
        {"G0", Bytes({0x00})},
        {"0A 1", Bytes({0x0A, 0x00})},
        {" 0AFF\n", Bytes({0x0A, 0xFF})},           // white space around is not data
        // The size counts characters: two two-byte characters after the bad pair.
        {"0A\xc3\xa9\xc3\xa9", Bytes({0x0A, 0x00})},
        // Broken UTF-8 counts one character per bad byte, never more than the bytes.
        {"0A\xf0\xf0", Bytes({0x0A, 0x00})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TValueCodec::HexToBytes(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(ValueCodec, HexStopsAtABadPairAnywhere)
{
    // Long enough for the block decoder and its tail; every position of the bad digit.
    const std::string good = "00112233445566778899AABBCCDDEEFF0123456789abcdef";
    // 48 digits in mixed case give 24 bytes.
    const QByteArray full = TValueCodec::HexToBytes(good);
    ASSERT_EQ(full.size(), 24);
    for (size_t at = 0; at < good.size(); ++at) {
        std::string text = good;
        text[at] = 'g';
        const QByteArray bytes = TValueCodec::HexToBytes(text);
        ASSERT_EQ(bytes.size(), 24) << at;
        // A bad digit at position 5 spoils byte 2, so bytes 0 and 1 match and bytes 2 through 23
        // must be zero; the size stays 24 for every position.
        const qsizetype kept = qsizetype(at / 2);
        EXPECT_EQ(bytes.first(kept), full.first(kept)) << at;
        EXPECT_EQ(bytes.sliced(kept), QByteArray(24 - kept, '\0')) << at;
    }
}
