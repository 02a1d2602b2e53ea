#include "model/unValueCodec.h"

#include "model/unCpuFeatures.h"
#include "model/unXmlText.h"

#include <QByteArrayView>
#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

std::string_view Trimmed(std::string_view AText)
{
    while (!AText.empty() && IsXmlSpace(AText.front()))
        AText.remove_prefix(1);
    while (!AText.empty() && IsXmlSpace(AText.back()))
        AText.remove_suffix(1);
    return AText;
}

[[noreturn]] void ThrowEmpty() { throw EProjectError("the value is missing or empty"); }

// A whole decimal number within [AMin, AMax]; an optional sign, white space around it.
int64_t TextToInteger(std::string_view AText, int64_t AMin, int64_t AMax)
{
    const std::string_view text = Trimmed(AText);
    if (text.empty())
        ThrowEmpty();
    std::string_view digits = text;
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
        digits.remove_prefix(1);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range)
        throw EProjectError(Quoted(text) + " is out of range");
    if (ec != std::errc() || end != digits.data() + digits.size())
        throw EProjectError(Quoted(text) + " is not a whole number");
    if (value < AMin || value > AMax)
        throw EProjectError(Quoted(text) + " is out of range");
    return value;
}

template <class T>
std::string IntegerToText(T AValue)
{
    std::array<char, 24> buf;
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), AValue);
    return std::string(buf.data(), end);
}

// Hexadecimal tables. The digit pairs for encoding; for decoding, each character's
// value already shifted for the high or the low half, with bit 8 set for a
// character that is not a hexadecimal digit, so one OR tells a bad pair.
struct THexTables {
    std::array<char, 512> pairs{};
    std::array<uint16_t, 256> high{};
    std::array<uint16_t, 256> low{};

    constexpr THexTables()
    {
        constexpr char digits[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            pairs[size_t(2 * b)] = digits[b >> 4];
            pairs[size_t(2 * b + 1)] = digits[b & 15];
        }
        for (int c = 0; c < 256; ++c) {
            int v = -1;
            if (c >= '0' && c <= '9')
                v = c - '0';
            else if (c >= 'A' && c <= 'F')
                v = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                v = c - 'a' + 10;
            high[size_t(c)] = v < 0 ? 0x100 : uint16_t(v << 4);
            low[size_t(c)] = v < 0 ? 0x100 : uint16_t(v);
        }
    }
};
constexpr THexTables cHex;

} // namespace

// --- TValueCodec -----------------------------------------------------------

std::string TValueCodec::IntToText(int32_t AValue) { return IntegerToText(AValue); }

int32_t TValueCodec::TextToInt(std::string_view AText)
{
    return static_cast<int32_t>(TextToInteger(AText, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
}

std::string TValueCodec::UIntToText(uint32_t AValue) { return IntegerToText(static_cast<int32_t>(AValue)); }

uint32_t TValueCodec::TextToUInt(std::string_view AText)
{
    return static_cast<uint32_t>(TextToInteger(AText, std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<uint32_t>::max()));
}

std::string TValueCodec::ByteToText(int8_t AValue) { return IntegerToText(int32_t(AValue)); }

int8_t TValueCodec::TextToByte(std::string_view AText) { return static_cast<int8_t>(TextToInt(AText)); }

QString TValueCodec::LocaleDecimalSeparator() { return QLocale::system().decimalPoint(); }

std::string TValueCodec::FloatToText(float AValue, const QString &ADecimalSeparator)
{
    if (!std::isfinite(AValue))
        throw EProjectError("the number is not finite");
    std::array<char, 32> buf;
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<double>(AValue),
                                         std::chars_format::general, 15);
    std::string text(buf.data(), end);
    // The general format writes very large and very small values in exponent form
    // ("9.99999974737875e-05"), which no decimal field takes back: the same digits as a
    // plain decimal.
    if (const size_t e = text.find('e'); e != std::string::npos) {
        const bool negative = text.front() == '-';
        std::string digits;
        for (size_t i = negative ? 1 : 0; i < e; ++i)
            if (text[i] != '.')
                digits += text[i];
        int exponent = 0;
        std::string_view power(text.data() + e + 1, text.size() - e - 1);
        if (!power.empty() && power.front() == '+')
            power.remove_prefix(1);
        std::from_chars(power.data(), power.data() + power.size(), exponent);
        // Digits before the point.
        const int whole = exponent + 1;
        std::string plain;
        if (whole <= 0)
            plain = "0." + std::string(size_t(-whole), '0') + digits;
        else if (size_t(whole) >= digits.size())
            plain = digits + std::string(size_t(whole) - digits.size(), '0');
        else
            plain = digits.substr(0, size_t(whole)) + "." + digits.substr(size_t(whole));
        text = (negative ? "-" : "") + plain;
    }
    const size_t point = text.find('.');
    if (point != std::string::npos && ADecimalSeparator != QLatin1String("."))
        text.replace(point, 1, ADecimalSeparator.isEmpty() ? std::string(".") : ADecimalSeparator.toStdString());
    return text;
}

float TValueCodec::TextToFloat(std::string_view AText, const QString &ALocaleSeparator)
{
    const std::string_view trimmed = Trimmed(AText);
    if (trimmed.empty())
        ThrowEmpty();
    std::string text(trimmed);
    const std::string localeSeparator = ALocaleSeparator.toStdString();
    if (!localeSeparator.empty() && localeSeparator != "." && localeSeparator != ",") {
        for (size_t at = text.find(localeSeparator); at != std::string::npos;
             at = text.find(localeSeparator, at + 1))
            text.replace(at, localeSeparator.size(), ".");
    }
    std::replace(text.begin(), text.end(), ',', '.');
    std::string_view number = text;
    if (number.size() > 1 && number.front() == '+' && number[1] != '-')
        number.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                           std::chars_format::general);
    if (ec == std::errc::result_out_of_range)
        throw EProjectError(Quoted(trimmed) + " is out of range");
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        throw EProjectError(Quoted(trimmed) + " is not a number");
    const float single = static_cast<float>(value);
    if (!std::isfinite(single))
        throw EProjectError(Quoted(trimmed) + " is out of range");
    return single;
}

void TValueCodec::EncodeHex(const uint8_t *ASource, size_t ACount, char *ADest)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: split into halves, turn each half into its digit
    // ('0' + n, plus 7 above 9) and interleave high and low halves.
    const __m128i mask = _mm_set1_epi8(0x0F);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i gap = _mm_set1_epi8('A' - '0' - 10);
    auto digits = [&](__m128i ANibbles) {
        return _mm_add_epi8(_mm_add_epi8(ANibbles, zero), _mm_and_si128(_mm_cmpgt_epi8(ANibbles, nine), gap));
    };
    for (; i + 16 <= ACount; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ASource + i));
        const __m128i high = digits(_mm_and_si128(_mm_srli_epi16(bytes, 4), mask));
        const __m128i low = digits(_mm_and_si128(bytes, mask));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(ADest + 2 * i), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(ADest + 2 * i + 16), _mm_unpackhi_epi8(high, low));
    }
#endif
    const char *pairs = cHex.pairs.data();
    for (; i < ACount; ++i)
        std::memcpy(ADest + 2 * i, pairs + 2 * size_t(ASource[i]), 2);
}

std::string TValueCodec::BytesToHex(QByteArrayView ABytes)
{
    std::string text(size_t(ABytes.size()) * 2, '\0');
    EncodeHex(reinterpret_cast<const uint8_t *>(ABytes.data()), size_t(ABytes.size()), text.data());
    return text;
}

#if defined(__SSE2__)
namespace {

// The values of sixteen hexadecimal digits; false when any is not one.
inline bool HexNibbles(__m128i AChars, __m128i &AValues)
{
    const __m128i digit = _mm_sub_epi8(AChars, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    // OR 0x20 folds A-F onto a-f and nothing else onto them.
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(AChars, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
    if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) != 0xFFFF)
        return false;
    AValues = _mm_or_si128(_mm_and_si128(isDigit, digit),
                           _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
    return true;
}

// Each 16-bit lane holds a pair: the high half in its low byte.
inline __m128i JoinPairs(__m128i AValues)
{
    return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(AValues, _mm_set1_epi16(0x00FF)), 4),
                        _mm_srli_epi16(AValues, 8));
}

#if defined(VOCORA_AVX2)
// The same as HexNibbles for thirty-two digits, on processors that have AVX2: a
// project's recordings decode at about twice the speed of the SSE2 loop.
__attribute__((target("avx2"))) inline bool HexNibbles32(__m256i AChars, __m256i &AValues)
{
    const __m256i digit = _mm256_sub_epi8(AChars, _mm256_set1_epi8('0'));
    const __m256i isDigit = _mm256_cmpeq_epi8(_mm256_min_epu8(digit, _mm256_set1_epi8(9)), digit);
    const __m256i letter = _mm256_sub_epi8(_mm256_or_si256(AChars, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
    const __m256i isLetter = _mm256_cmpeq_epi8(_mm256_min_epu8(letter, _mm256_set1_epi8(5)), letter);
    if (_mm256_movemask_epi8(_mm256_or_si256(isDigit, isLetter)) != -1)
        return false;
    AValues = _mm256_or_si256(_mm256_and_si256(isDigit, digit),
                              _mm256_and_si256(isLetter, _mm256_add_epi8(letter, _mm256_set1_epi8(10))));
    return true;
}

// Each pair of halves into one 16-bit lane: high x 16 + low, in one multiply-add.
__attribute__((target("avx2"))) inline __m256i JoinPairs32(__m256i AValues)
{
    return _mm256_maddubs_epi16(AValues, _mm256_set1_epi16(0x0110));
}

// Thirty-two pairs at a time up to ACount pairs; returns the pairs decoded, stopping
// before a block with a bad digit.
__attribute__((target("avx2"))) size_t DecodeHexAvx2(const unsigned char *AText, size_t ACount, uint8_t *ADest)
{
    size_t i = 0;
    for (; i + 32 <= ACount; i += 32, AText += 64) {
        __m256i first, second;
        if (!HexNibbles32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(AText)), first) ||
            !HexNibbles32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(AText + 32)), second))
            break;
        // packus works within 128-bit lanes: put the lanes back in order.
        const __m256i packed = _mm256_packus_epi16(JoinPairs32(first), JoinPairs32(second));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(ADest + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return i;
}
#endif

} // namespace
#endif

size_t TValueCodec::DecodeHex(const char *AText, size_t ALength, uint8_t *ADest)
{
    const auto *s = reinterpret_cast<const unsigned char *>(AText);
    const size_t count = ALength / 2;
    size_t i = 0;
#if defined(VOCORA_AVX2)
    if (count >= 32 && HasAvx2()) {
        i = DecodeHexAvx2(s, count, ADest);
        s += 2 * i;
    }
#endif
#if defined(__SSE2__)
    // Sixteen pairs at a time; a block with a bad digit is left to the loops below,
    // which find where decoding stops.
    for (; i + 16 <= count; i += 16, s += 32) {
        __m128i first, second;
        if (!HexNibbles(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s)), first) ||
            !HexNibbles(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16)), second))
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(ADest + i),
                         _mm_packus_epi16(JoinPairs(first), JoinPairs(second)));
    }
#endif
    const uint16_t *hi = cHex.high.data();
    const uint16_t *lo = cHex.low.data();
    // Eight pairs at a time with one test for a bad digit, then pair by pair.
    for (; i + 8 <= count; i += 8, s += 16) {
        uint16_t v[8];
        uint16_t bad = 0;
        for (int k = 0; k < 8; ++k) {
            v[k] = hi[s[2 * k]] | lo[s[2 * k + 1]];
            bad |= v[k];
        }
        if (bad & 0x100)
            break;
        for (int k = 0; k < 8; ++k)
            ADest[i + size_t(k)] = uint8_t(v[k]);
    }
    for (; i < count; ++i, s += 2) {
        const uint16_t v = hi[s[0]] | lo[s[1]];
        if (v & 0x100)
            break;
        ADest[i] = uint8_t(v);
    }
    return i;
}

QByteArray TValueCodec::HexToBytes(std::string_view AText)
{
    const std::string_view text = Trimmed(AText);
    const size_t pairs = text.size() / 2;
    QByteArray bytes(qsizetype(pairs), Qt::Uninitialized);
    auto *dest = reinterpret_cast<uint8_t *>(bytes.data());
    const size_t decoded = DecodeHex(text.data(), text.size(), dest);
    if (decoded < pairs) {
        // Everything before the bad pair is ASCII; what follows may not be, and
        // the size counts characters (UTF-16 units as the text is read), not bytes.
        const qsizetype size = QString::fromUtf8(text.data(), qsizetype(text.size())).size() / 2;
        bytes.resize(size);
        if (size > qsizetype(decoded))
            std::memset(bytes.data() + decoded, 0, size_t(size) - decoded);
    }
    return bytes;
}
