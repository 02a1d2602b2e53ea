#include "model/unProject.h"

#include <QByteArrayView>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

bool IsXmlSpace(char AChar)
{
    return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r';
}

std::string_view Trimmed(std::string_view AText)
{
    while (!AText.empty() && IsXmlSpace(AText.front()))
        AText.remove_prefix(1);
    while (!AText.empty() && IsXmlSpace(AText.back()))
        AText.remove_suffix(1);
    return AText;
}

// The text as it appears in an error message: quoted, and cut short when long.
std::string Quoted(std::string_view AText)
{
    constexpr size_t cMax = 40;
    std::string s = "\"";
    s += AText.substr(0, cMax);
    if (AText.size() > cMax)
        s += "...";
    s += '"';
    return s;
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

#if defined(__x86_64__) && defined(__GNUC__)
#define VOCORA_AVX2 1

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

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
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

// --- document ---------------------------------------------------------------

namespace {

[[noreturn]] void NotWellFormed(const std::string &AReason)
{
    throw EProjectError("the document is not well-formed XML: " + AReason);
}

// A compare of known length, which the compiler inlines (the markup check asks
// this at every tag).
template <size_t N>
bool StartsWith(std::string_view AText, const char (&APrefix)[N])
{
    return AText.size() >= N - 1 && std::memcmp(AText.data(), APrefix, N - 1) == 0;
}

[[noreturn]] void MalformedDeclaration(size_t AAt, const char *AWhat)
{
    NotWellFormed("the XML declaration is malformed at byte " + std::to_string(AAt) + ": " + AWhat);
}

bool IsAsciiLetter(char AChar)
{
    return (AChar >= 'A' && AChar <= 'Z') || (AChar >= 'a' && AChar <= 'z');
}

bool IsAsciiDigit(char AChar)
{
    return AChar >= '0' && AChar <= '9';
}

// An XML declaration stands at the start of AText: "<?xml" and then white space or the
// end "?>". Any other target that merely begins with "xml" is an ordinary processing
// instruction.
bool StartsWithDeclaration(std::string_view AText)
{
    return StartsWith(AText, "<?xml") && AText.size() > 5 && (IsXmlSpace(AText[5]) || AText[5] == '?');
}

// The encoding an XML declaration at the start of AText (ASCII-compatible text) names, or
// empty when there is no declaration or it names none. The declaration is read as XML
// defines it: white space, then version, and optionally encoding and standalone, each once
// and in that order, each as name = quoted value. Anything else is a refused document: a
// lookalike such as "xencoding" must neither choose the decoding nor survive to a save that
// would then mark the text as UTF-8 under a name nobody reads.
std::string DeclaredEncoding(std::string_view AText)
{
    // A target "xml" in other letter cases is reserved, and pugixml would take it for a
    // declaration that nothing here reads.
    if (AText.size() > 5 && AText[0] == '<' && AText[1] == '?' && (AText[2] | 0x20) == 'x' && (AText[3] | 0x20) == 'm' &&
        (AText[4] | 0x20) == 'l' && (IsXmlSpace(AText[5]) || AText[5] == '?') && !StartsWith(AText, "<?xml"))
        NotWellFormed("the XML declaration must be written \"<?xml\" in lower case");
    if (!StartsWithDeclaration(AText))
        return {};
    const size_t close = AText.find("?>");
    if (close == std::string_view::npos)
        NotWellFormed("the XML declaration is not closed by \"?>\"");
    const std::string_view declaration = AText.substr(0, close);

    static constexpr std::array<std::string_view, 3> cNames = {"version", "encoding", "standalone"};
    std::array<std::string_view, 3> values;
    std::array<bool, 3> given = {false, false, false};
    size_t next = 0;  // the first of cNames that may still come
    size_t i = 5;
    for (;;) {
        const size_t spaceStart = i;
        while (i < declaration.size() && IsXmlSpace(declaration[i]))
            ++i;
        if (i == declaration.size())
            break;
        if (i == spaceStart)
            MalformedDeclaration(i, "white space must separate its attributes");
        const size_t nameStart = i;
        while (i < declaration.size() && !IsXmlSpace(declaration[i]) && declaration[i] != '=')
            ++i;
        const std::string_view name = declaration.substr(nameStart, i - nameStart);
        const auto known = std::find(cNames.begin(), cNames.end(), name);
        if (known == cNames.end())
            NotWellFormed("the XML declaration holds " + Quoted(name) + ", which is none of version, encoding and standalone");
        const size_t which = size_t(known - cNames.begin());
        if (given[which] || which < next)
            NotWellFormed("the XML declaration gives " + std::string(name) + " out of order or twice"
                          " (version, encoding, standalone, each once)");
        if (which > 0 && !given[0])
            NotWellFormed("the XML declaration does not give its version first");
        next = which + 1;
        while (i < declaration.size() && IsXmlSpace(declaration[i]))
            ++i;
        if (i == declaration.size() || declaration[i] != '=')
            MalformedDeclaration(i, "\"=\" must follow an attribute's name");
        ++i;
        while (i < declaration.size() && IsXmlSpace(declaration[i]))
            ++i;
        if (i == declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
            MalformedDeclaration(i, "an attribute's value must stand in quotes");
        const char quote = declaration[i];
        const size_t valueEnd = declaration.find(quote, i + 1);
        if (valueEnd == std::string_view::npos)
            MalformedDeclaration(i, "an attribute's value is not closed");
        values[which] = declaration.substr(i + 1, valueEnd - i - 1);
        given[which] = true;
        i = valueEnd + 1;
    }
    if (!given[0])
        NotWellFormed("the XML declaration does not give its version first");

    const std::string_view version = values[0];
    if (version.size() < 3 || !StartsWith(version, "1.") ||
        !std::all_of(version.begin() + 2, version.end(), IsAsciiDigit))
        NotWellFormed("the XML declaration's version " + Quoted(version) + " is not 1.x");
    if (given[1]) {
        const std::string_view name = values[1];
        const bool valid = !name.empty() && IsAsciiLetter(name[0]) &&
                           std::all_of(name.begin(), name.end(), [](char c) {
                               return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '.' || c == '_' || c == '-';
                           });
        if (!valid)
            NotWellFormed("the XML declaration's encoding " + Quoted(name) + " is not an encoding name");
    }
    if (given[2] && values[2] != "yes" && values[2] != "no")
        NotWellFormed("the XML declaration's standalone " + Quoted(values[2]) + " is neither yes nor no");
    return std::string(values[1]);
}

bool IsUtf8Name(const std::string &AName)
{
    return QByteArrayView(AName.data(), qsizetype(AName.size())).compare("UTF-8", Qt::CaseInsensitive) == 0 ||
           QByteArrayView(AName.data(), qsizetype(AName.size())).compare("UTF8", Qt::CaseInsensitive) == 0;
}

// The document's bytes as UTF-8. AText is set to the text to parse: the input
// itself when it already is UTF-8 (no copy), else AStorage.
void DecodeDocument(const char *AData, size_t ASize, std::string &AStorage, std::string_view &AText)
{
    const auto *b = reinterpret_cast<const unsigned char *>(AData);
    const std::string_view bytes(AData, ASize);
    // Byte order marks, then the patterns of "<" in UTF-16 and UTF-32 without one.
    std::optional<QStringConverter::Encoding> wide;
    size_t skip = 0;
    if (ASize >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0)
        wide = QStringConverter::Utf32LE, skip = 4;
    else if (ASize >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF)
        wide = QStringConverter::Utf32BE, skip = 4;
    else if (ASize >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        wide = QStringConverter::Utf16LE, skip = 2;
    else if (ASize >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        wide = QStringConverter::Utf16BE, skip = 2;
    else if (ASize >= 4 && b[0] == '<' && b[1] == 0 && b[2] == 0 && b[3] == 0)
        wide = QStringConverter::Utf32LE;
    else if (ASize >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == '<')
        wide = QStringConverter::Utf32BE;
    else if (ASize >= 2 && b[0] == '<' && b[1] == 0)
        wide = QStringConverter::Utf16LE;
    else if (ASize >= 2 && b[0] == 0 && b[1] == '<')
        wide = QStringConverter::Utf16BE;

    if (wide) {
        QStringDecoder decoder(*wide, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(AData + skip, qsizetype(ASize - skip)));
        const bool utf32 = *wide == QStringConverter::Utf32LE || *wide == QStringConverter::Utf32BE;
        // The decoder passes a lone surrogate through; it is no character.
        bool lone = false;
        for (qsizetype i = 0; i < text.size() && !lone; ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else
                lone = text[i].isSurrogate();
        }
        if (decoder.hasError() || lone)
            NotWellFormed(std::string("the bytes are not valid ") + (utf32 ? "UTF-32" : "UTF-16"));
        AStorage = text.toStdString();
        const std::string declared = DeclaredEncoding(AStorage);
        const QByteArray name = QByteArray::fromStdString(declared).toUpper();
        if (!declared.empty() && !name.startsWith(utf32 ? "UTF-32" : "UTF-16") && !(!utf32 && name == "UCS-2"))
            NotWellFormed("the declaration names the encoding \"" + declared + "\" but the bytes are " +
                          (utf32 ? "UTF-32" : "UTF-16"));
        AText = AStorage;
        return;
    }

    const bool bom = StartsWith(bytes, "\xEF\xBB\xBF");
    const std::string_view body = bom ? bytes.substr(3) : bytes;
    const std::string declared = DeclaredEncoding(body);
    if (bom || declared.empty() || IsUtf8Name(declared)) {
        if (bom && !declared.empty() && !IsUtf8Name(declared))
            NotWellFormed("the declaration names the encoding \"" + declared + "\" but the bytes start as UTF-8");
        if (!QByteArrayView(body.data(), qsizetype(body.size())).isValidUtf8())
            NotWellFormed("the bytes are not valid UTF-8");
        AText = body;
        return;
    }
    const QByteArray name = QByteArray::fromStdString(declared).toUpper();
    if (name.startsWith("UTF-16") || name.startsWith("UTF-32") || name == "UCS-2")
        NotWellFormed("the declaration names the encoding \"" + declared + "\" but the bytes are not " +
                      name.left(6).toStdString());
    QStringDecoder decoder(declared.c_str(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        NotWellFormed("the declaration names the encoding \"" + declared + "\", which cannot be read");
    const QString text = decoder.decode(QByteArrayView(body.data(), qsizetype(body.size())));
    if (decoder.hasError())
        NotWellFormed("the bytes are not valid " + declared);
    AStorage = text.toStdString();
    AText = AStorage;
}

// A character that XML 1.0 allows.
bool IsXmlChar(uint32_t ACode)
{
    return ACode == 0x9 || ACode == 0xA || ACode == 0xD || (ACode >= 0x20 && ACode <= 0xD7FF) ||
           (ACode >= 0xE000 && ACode <= 0xFFFD) || (ACode >= 0x10000 && ACode <= 0x10FFFF);
}

// Characters XML does not allow, in UTF-8 text that is known to be valid: the C0
// controls but tab, line feed and carriage return, and U+FFFE and U+FFFF (surrogates
// cannot occur in valid UTF-8).
void CheckCharacters(std::string_view AText)
{
    const auto *s = reinterpret_cast<const unsigned char *>(AText.data());
    const size_t n = AText.size();
    size_t i = 0;
#if defined(__SSE2__)
    // Most of a project is hexadecimal text: skip blocks of plain printable ASCII.
    const __m128i space = _mm_set1_epi8(0x20);
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        // Signed compare: bytes below 0x20 and bytes 0x80 and above are both "less than" 0x20.
        if (_mm_movemask_epi8(_mm_cmplt_epi8(block, space)) != 0)
            break;
    }
#endif
    for (; i < n; ++i) {
        const unsigned char c = s[i];
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
            NotWellFormed(std::string("the character ") + code + " at byte " + std::to_string(i) +
                          " is not allowed in XML");
        }
        if (c == 0xEF && i + 2 < n && s[i + 1] == 0xBF && (s[i + 2] == 0xBE || s[i + 2] == 0xBF))
            NotWellFormed(std::string("the character ") + (s[i + 2] == 0xBE ? "U+FFFE" : "U+FFFF") +
                          " at byte " + std::to_string(i) + " is not allowed in XML");
    }
}

// A reference starting at AText[AAt] == '&' must be a predefined entity or a
// character reference to a character XML allows; returns the index after ';'.
size_t CheckReference(std::string_view AText, size_t AAt)
{
    const size_t end = AText.find(';', AAt);
    const std::string_view ref = AText.substr(AAt + 1, end == std::string_view::npos ? 0 : end - AAt - 1);
    if (end == std::string_view::npos || end - AAt > 16 || ref.empty())
        NotWellFormed("a \"&\" at byte " + std::to_string(AAt) + " starts no entity or character reference");
    if (ref[0] == '#') {
        std::string_view digits = ref.substr(1);
        int base = 10;
        if (!digits.empty() && digits[0] == 'x') {
            digits.remove_prefix(1);
            base = 16;
        }
        uint32_t code = 0;
        const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, base);
        if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size())
            NotWellFormed("the character reference &" + std::string(ref) + "; is not a number");
        if (!IsXmlChar(code))
            NotWellFormed("the character reference &" + std::string(ref) + "; names a character XML does not allow");
        return end + 1;
    }
    if (ref != "lt" && ref != "gt" && ref != "amp" && ref != "apos" && ref != "quot")
        NotWellFormed("the entity &" + std::string(ref) + "; is not defined");
    return end + 1;
}

// The position of the next "<", "&" or "]" from AFrom on, or the end: the rest of
// a text, which in a project is mostly long hexadecimal runs.
size_t NextMarkup(std::string_view AText, size_t AFrom)
{
    const char *s = AText.data();
    const size_t n = AText.size();
    size_t i = AFrom;
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), bracket = _mm_set1_epi8(']');
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const int hits = _mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, lt), _mm_cmpeq_epi8(block, amp)), _mm_cmpeq_epi8(block, bracket)));
        if (hits != 0)
            return i + size_t(__builtin_ctz(unsigned(hits)));
    }
#endif
    for (; i < n; ++i)
        if (s[i] == '<' || s[i] == '&' || s[i] == ']')
            return i;
    return n;
}

// Finds the ends of text runs for CheckMarkup by looking only.
struct TTextRuns {
    std::string_view FText;
    size_t NextMarkup(size_t AFrom) const { return ::NextMarkup(FText, AFrom); }
    void StartTag(bool) const {}
    void ProcessingInstruction(size_t) const {}
};

// The faults of well-formedness that pugixml parses without an error, found in
// one pass over the text. Where the text is cut short the pass stops and leaves
// the error to pugixml, which reports it with its offset. ARuns finds where a text
// run inside the root ends (the next "<", "&" or "]", or the end), so that the
// single-pass load can copy and check the runs as it goes.
template <class TRuns>
void CheckMarkup(std::string_view AText, TRuns &ARuns)
{
    const size_t n = AText.size();
    size_t i = 0;
    while (i < n && IsXmlSpace(AText[i]))
        ++i;
    if (i > 0 && StartsWith(AText.substr(i), "<?xml") && i + 5 < n && IsXmlSpace(AText[i + 5]))
        NotWellFormed("white space stands before the XML declaration");
    int depth = 0;
    int doctypes = 0;
    i = 0;
    while (i < n) {
        const char c = AText[i];
        if (c == '<') {
            const std::string_view rest = AText.substr(i);
            if (StartsWith(rest, "<!--")) {
                const size_t dashes = AText.find("--", i + 4);
                if (dashes == std::string_view::npos)
                    return;
                if (dashes + 2 >= n || AText[dashes + 2] != '>')
                    NotWellFormed("a comment at byte " + std::to_string(i) + " holds \"--\"");
                i = dashes + 3;
            } else if (StartsWith(rest, "<![CDATA[")) {
                if (depth == 0)
                    NotWellFormed("a CDATA section stands outside the root element");
                const size_t close = AText.find("]]>", i + 9);
                if (close == std::string_view::npos)
                    return;
                i = close + 3;
            } else if (StartsWith(rest, "<?")) {
                ARuns.ProcessingInstruction(i);
                const size_t close = AText.find("?>", i + 2);
                if (close == std::string_view::npos)
                    return;
                i = close + 2;
            } else if (StartsWith(rest, "<!DOCTYPE")) {
                if (++doctypes > 1)
                    NotWellFormed("the document has a second DOCTYPE");
                // To the closing ">" outside quotes and outside the internal subset.
                size_t j = i + 9;
                char quote = 0;
                int subset = 0;
                for (; j < n; ++j) {
                    const char d = AText[j];
                    if (quote) {
                        if (d == quote)
                            quote = 0;
                    } else if (d == '"' || d == '\'') {
                        quote = d;
                    } else if (d == '[') {
                        ++subset;
                    } else if (d == ']') {
                        --subset;
                    } else if (d == '>' && subset <= 0) {
                        break;
                    } else if (subset > 0 && d == '<' && StartsWith(AText.substr(j), "<!ENTITY")) {
                        NotWellFormed("the DOCTYPE declares entities, which this editor does not expand");
                    }
                }
                if (j >= n)
                    return;
                i = j + 1;
            } else if (StartsWith(rest, "</")) {
                const size_t close = AText.find('>', i + 2);
                if (close == std::string_view::npos)
                    return;
                --depth;
                i = close + 1;
            } else {
                // A start tag: to its ">" outside attribute values.
                size_t j = i + 1;
                char quote = 0;
                bool attributes = false;
                for (; j < n; ++j) {
                    const char d = AText[j];
                    if (quote) {
                        if (d == quote)
                            quote = 0;
                        else if (d == '<')
                            NotWellFormed("an attribute value at byte " + std::to_string(j) + " holds \"<\"");
                        else if (d == '&')
                            j = CheckReference(AText, j) - 1;
                    } else if (d == '"' || d == '\'') {
                        quote = d;
                        attributes = true;
                    } else if (d == '>') {
                        break;
                    }
                }
                if (j >= n)
                    return;
                ARuns.StartTag(attributes);
                if (AText[j - 1] != '/')
                    ++depth;
                i = j + 1;
            }
        } else if (c == '&') {
            if (depth == 0)
                NotWellFormed("text stands outside the root element at byte " + std::to_string(i));
            i = CheckReference(AText, i);
        } else if (c == ']') {
            if (StartsWith(AText.substr(i), "]]>"))
                NotWellFormed("\"]]>\" stands in text at byte " + std::to_string(i));
            ++i;
        } else if (depth == 0 && !IsXmlSpace(c)) {
            NotWellFormed("text stands outside the root element at byte " + std::to_string(i));
        } else if (depth == 0) {
            ++i;
        } else {
            i = ARuns.NextMarkup(i + 1);
        }
    }
}

// XML reads every carriage return, alone or before a line feed, as a line feed
// (pugixml does so in text and comments but not in processing instructions).
std::string_view NormalizeLineEnds(std::string_view AText, std::string &AStorage)
{
    if (AText.find('\r') == std::string_view::npos)
        return AText;
    std::string out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] == '\r') {
            out += '\n';
            if (i + 1 < AText.size() && AText[i + 1] == '\n')
                ++i;
        } else {
            out += AText[i];
        }
    }
    AStorage = std::move(out);
    return AStorage;
}

// What pugixml accepts although XML does not allow it and would write back as it
// is: an attribute given twice, and an XML declaration anywhere but first.
std::string WellFormednessFault(const pugi::xml_document &ADocument)

{
    std::vector<const char *> names;
    pugi::xml_node n = ADocument.first_child();
    while (n) {
        if (n.type() == pugi::node_declaration && n != ADocument.first_child())
            return "an XML declaration stands after the start of the document";
        if (n.first_attribute() && n.first_attribute().next_attribute()) {
            names.clear();
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                names.push_back(a.name());
            std::sort(names.begin(), names.end(),
                      [](const char *ALeft, const char *ARight) { return std::strcmp(ALeft, ARight) < 0; });
            for (size_t i = 1; i < names.size(); ++i)
                if (std::strcmp(names[i - 1], names[i]) == 0)
                    return std::string(n.type() == pugi::node_element ? TXMLNode::ElementPath(n) : "the declaration") +
                           " has the attribute " + names[i] + " twice";
        }
        // Next node in document order, without recursion.
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && !n.next_sibling())
            n = n.parent();
        if (n)
            n = n.next_sibling();
    }
    return {};
}

// Copies a UTF-8 text into a buffer while checking it as DecodeDocument,
// CheckCharacters and NormalizeLineEnds do together: valid UTF-8, only characters
// XML allows, every line end a line feed. A fault throws EProjectError without a
// useful message; the caller then lets the checks one by one name it.
#if defined(VOCORA_AVX2)
// The bulk of TCheckedCopy on processors that have AVX2: copies ASource to ADest
// while the bytes are printable ASCII (and no markup with AStopAtMarkup), and
// returns how many it copied. It stops at the first other byte, or before the
// last 32 bytes of ACount; blocks are stored whole.
template <bool AStopAtMarkup>
__attribute__((target("avx2"))) size_t CopyPlainAvx2(const unsigned char *ASource, size_t ACount, char *ADest)
{
    const __m256i space = _mm256_set1_epi8(0x20);
    const __m256i lt = _mm256_set1_epi8('<'), amp = _mm256_set1_epi8('&'), bracket = _mm256_set1_epi8(']');
    auto special = [&](__m256i ABlock) __attribute__((target("avx2"))) {
        __m256i hits = _mm256_cmpgt_epi8(space, ABlock);
        if constexpr (AStopAtMarkup)
            hits = _mm256_or_si256(hits, _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(ABlock, lt),
                                                                          _mm256_cmpeq_epi8(ABlock, amp)),
                                                         _mm256_cmpeq_epi8(ABlock, bracket)));
        return uint32_t(_mm256_movemask_epi8(hits));
    };
    size_t i = 0;
    // Two blocks a time keep more reads in flight.
    for (; i + 64 <= ACount; i += 64) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ASource + i));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ASource + i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(ADest + i), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(ADest + i + 32), second);
        const uint64_t mask = uint64_t(special(first)) | (uint64_t(special(second)) << 32);
        if (mask != 0)
            return i + size_t(__builtin_ctzll(mask));
    }
    for (; i + 32 <= ACount; i += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ASource + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(ADest + i), block);
        if (const uint32_t mask = special(block))
            return i + size_t(__builtin_ctz(mask));
    }
    return i;
}
#endif

class TCheckedCopy {
public:
    TCheckedCopy(std::string_view AText, char *ADest)
        : FText(reinterpret_cast<const unsigned char *>(AText.data())), FSize(AText.size()), FOut(ADest), FDest(ADest)
    {
    }

    // For CheckMarkup: copies up to AFrom, then on to the next "<", "&" or "]".
    size_t NextMarkup(size_t AFrom)
    {
        Copy<false>(AFrom);
        return Copy<true>(FSize);
    }

    // Copies the rest; returns the length of the copy.
    size_t Finish()
    {
        Copy<false>(FSize);
        return size_t(FOut - FDest);
    }

    // For CheckMarkup: a start tag, with or without a quoted value (every attribute
    // has one, or pugixml refuses the tag), and a processing instruction at AAt.
    // Without attributes and without an XML declaration after the start, the parsed
    // tree can hold none of the faults WellFormednessFault looks for (the leading
    // declaration has been read by DeclaredEncoding), and its walk over every node
    // can be left out.
    void StartTag(bool AAttributes) { FTreeCheck = FTreeCheck || AAttributes; }
    void ProcessingInstruction(size_t AAt)
    {
        if (AAt != 0)
            FTreeCheck = true;
    }
    bool NeedsTreeCheck() const { return FTreeCheck; }

private:
    [[noreturn]] static void Fault() { throw EProjectError("the text needs the checks one by one"); }

    static bool IsMarkup(unsigned char AChar) { return AChar == '<' || AChar == '&' || AChar == ']'; }

    // Copies from where the last copy ended up to AEnd, or with AStopAtMarkup to the
    // first "<", "&" or "]" before it; returns where it stopped.
    template <bool AStopAtMarkup>
    size_t Copy(size_t AEnd)
    {
        const unsigned char *s = FText;
        size_t i = FDone;
        char *o = FOut;
        while (i < AEnd) {
#if defined(VOCORA_AVX2)
            if (AEnd - i >= 32 && HasAvx2()) {
                const size_t plain = CopyPlainAvx2<AStopAtMarkup>(s + i, AEnd - i, o);
                i += plain;
                o += plain;
            }
#endif
#if defined(__SSE2__)
            // Sixteen bytes at a time while they are printable ASCII (and no markup):
            // the long hexadecimal texts of a project go at the speed of a copy. The
            // block is stored whole; the bytes from a special one on are written again.
            const __m128i space = _mm_set1_epi8(0x20);
            const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), bracket = _mm_set1_epi8(']');
            while (i + 16 <= AEnd) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o), block);
                // Signed compare: controls and bytes of 0x80 and above are both below 0x20.
                __m128i special = _mm_cmplt_epi8(block, space);
                if constexpr (AStopAtMarkup)
                    special = _mm_or_si128(special, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, lt),
                                                                              _mm_cmpeq_epi8(block, amp)),
                                                                 _mm_cmpeq_epi8(block, bracket)));
                const int mask = _mm_movemask_epi8(special);
                if (mask == 0) {
                    i += 16;
                    o += 16;
                    continue;
                }
                const size_t k = size_t(__builtin_ctz(unsigned(mask)));
                i += k;
                o += k;
                break;
            }
            if (i >= AEnd)
                break;
#endif
            const unsigned char c = s[i];
            if (c >= 0x20 && c < 0x80) {
                if (AStopAtMarkup && IsMarkup(c))
                    break;
                *o++ = char(c);
                ++i;
            } else if (c == '\t' || c == '\n') {
                *o++ = char(c);
                ++i;
            } else if (c == '\r') {
                // Alone or before a line feed, one line feed.
                *o++ = '\n';
                i += (i + 1 < FSize && s[i + 1] == '\n') ? 2 : 1;
            } else if (c < 0x20) {
                Fault();
            } else {
                const size_t length = Utf8Length(i);
                std::memcpy(o, s + i, length);
                o += length;
                i += length;
            }
        }
        FDone = std::max(FDone, i);
        FOut = o;
        return std::min(i, AEnd);
    }

    // The length of the UTF-8 sequence at AAt, a lead byte of 0x80 or above: the
    // shortest form of a character up to U+10FFFF that is no surrogate, nor U+FFFE
    // or U+FFFF, which XML does not allow.
    size_t Utf8Length(size_t AAt) const
    {
        const unsigned char *s = FText + AAt;
        const size_t left = FSize - AAt;
        auto tail = [&](size_t AIndex) { return AIndex < left && (s[AIndex] & 0xC0) == 0x80; };
        const unsigned char c = s[0];
        if (c >= 0xC2 && c < 0xE0) {
            if (tail(1))
                return 2;
        } else if (c >= 0xE0 && c < 0xF0) {
            if (tail(1) && tail(2) && !(c == 0xE0 && s[1] < 0xA0) && !(c == 0xED && s[1] >= 0xA0) &&
                !(c == 0xEF && s[1] == 0xBF && s[2] >= 0xBE))
                return 3;
        } else if (c >= 0xF0 && c < 0xF5) {
            if (tail(1) && tail(2) && tail(3) && !(c == 0xF0 && s[1] < 0x90) && !(c == 0xF4 && s[1] >= 0x90))
                return 4;
        }
        Fault();
    }

    const unsigned char *FText;
    size_t FSize;
    size_t FDone = 0;
    char *FOut;
    char *FDest;
    bool FTreeCheck = false;
};

// The usual document in one pass: UTF-8 without a declaration or with one that
// says UTF-8, checked and copied with its line ends normalized into a buffer that
// the document parses in place and keeps. False, ADocument untouched, for any
// other document and for any fault, which the checks one by one then find and
// name as before. ANeedsTreeCheck: whether WellFormednessFault must still walk the
// tree.
bool ParseUtf8InPlace(pugi::xml_document &ADocument, const char *AData, size_t ASize, bool &ANeedsTreeCheck)
{
    const auto *b = reinterpret_cast<const unsigned char *>(AData);
    // A byte order mark or the zero bytes of UTF-16 or UTF-32.
    if (ASize < 2 || b[0] == 0 || b[1] == 0 || b[0] == 0xFF || b[0] == 0xFE)
        return false;
    const std::string_view bytes(AData, ASize);
    const std::string_view body = StartsWith(bytes, "\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
    if (body.empty())
        return false;
    struct TFree {
        void operator()(char *ABuffer) const { pugi::get_memory_deallocation_function()(ABuffer); }
    };
    std::unique_ptr<char, TFree> buffer;
    size_t length = 0;
    try {
        const std::string declared = DeclaredEncoding(body);
        if (!declared.empty() && !IsUtf8Name(declared))
            return false;
        buffer.reset(static_cast<char *>(pugi::get_memory_allocation_function()(body.size())));
        if (!buffer)
            return false;
        TCheckedCopy copy(body, buffer.get());
        CheckMarkup(body, copy);
        length = copy.Finish();
        ANeedsTreeCheck = copy.NeedsTreeCheck();
    } catch (const EProjectError &) {
        return false;
    }
    // The document owns the buffer from here on, whether the parse succeeds or not.
    const pugi::xml_parse_result result =
        ADocument.load_buffer_inplace_own(buffer.release(), length, cProjectParseOptions, pugi::encoding_utf8);
    if (!result) {
        ADocument.reset();
        NotWellFormed(std::string(result.description()) + " at byte " + std::to_string(result.offset));
    }
    return true;
}

} // namespace

void ParseProjectDocument(pugi::xml_document &ADocument, const void *AData, size_t ASize)
{
    ADocument.reset();
    bool treeCheck = true;
    if (!ParseUtf8InPlace(ADocument, static_cast<const char *>(AData), ASize, treeCheck)) {
        treeCheck = true;
        std::string decoded, normalized;
        std::string_view text;
        DecodeDocument(static_cast<const char *>(AData), ASize, decoded, text);
        CheckCharacters(text);
        TTextRuns runs{text};
        CheckMarkup(text, runs);
        text = NormalizeLineEnds(text, normalized);
        const pugi::xml_parse_result result =
            ADocument.load_buffer(text.data(), text.size(), cProjectParseOptions, pugi::encoding_utf8);
        if (!result) {
            ADocument.reset();
            NotWellFormed(std::string(result.description()) + " at byte " + std::to_string(result.offset));
        }
    }
    const std::string fault = treeCheck ? WellFormednessFault(ADocument) : std::string();
    if (!fault.empty()) {
        ADocument.reset();
        NotWellFormed(fault);
    }
    // The text is held as UTF-8 now; a declaration must say so, or a save would
    // write UTF-8 under another name.
    pugi::xml_node declaration = ADocument.first_child();
    if (declaration.type() == pugi::node_declaration)
        if (pugi::xml_attribute encoding = declaration.attribute("encoding"))
            encoding.set_value("UTF-8");
}

namespace {

// Passes the written bytes on with every carriage return as "&#13;". After a
// parse (which turns line ends into line feeds) a carriage return can only stand
// in a text set by the editor, where a raw one would come back as a line feed.
class TCarriageReturnWriter final : public pugi::xml_writer {
public:
    explicit TCarriageReturnWriter(pugi::xml_writer &ATarget) : FTarget(ATarget) {}
    void write(const void *AData, size_t ASize) override
    {
        const char *s = static_cast<const char *>(AData);
        const char *end = s + ASize;
        while (s < end) {
            const char *cr = static_cast<const char *>(std::memchr(s, '\r', size_t(end - s)));
            if (!cr) {
                FTarget.write(s, size_t(end - s));
                return;
            }
            if (cr > s)
                FTarget.write(s, size_t(cr - s));
            FTarget.write("&#13;", 5);
            s = cr + 1;
        }
    }

private:
    pugi::xml_writer &FTarget;
};

} // namespace

void WriteProjectDocument(const pugi::xml_document &ADocument, pugi::xml_writer &AWriter)
{
    TCarriageReturnWriter writer(AWriter);
    const pugi::xml_node first = ADocument.first_child();
    const pugi::xml_attribute encoding =
        first.type() == pugi::node_declaration ? first.attribute("encoding") : pugi::xml_attribute();
    if (!encoding || IsUtf8Name(encoding.value())) {
        ADocument.save(writer, "", cProjectFormatOptions, pugi::encoding_utf8);
        return;
    }
    // A declaration built in memory with another encoding: written as UTF-8.
    pugi::xml_document declaration;
    declaration.append_copy(first).attribute("encoding").set_value("UTF-8");
    declaration.save(writer, "", cProjectFormatOptions, pugi::encoding_utf8);
    for (pugi::xml_node n = first.next_sibling(); n; n = n.next_sibling())
        n.print(writer, "", cProjectFormatOptions, pugi::encoding_utf8);
}

namespace {
struct TStringWriter final : pugi::xml_writer {
    std::string FText;
    void write(const void *AData, size_t ASize) override
    {
        FText.append(static_cast<const char *>(AData), ASize);
    }
};
} // namespace

std::string ProjectDocumentText(const pugi::xml_document &ADocument)
{
    TStringWriter writer;
    WriteProjectDocument(ADocument, writer);
    return std::move(writer.FText);
}

TXMLProject BindProjectRoot(pugi::xml_document &ADocument)
{
    pugi::xml_node root;
    for (pugi::xml_node n = ADocument.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (root)
            throw EProjectError("the document has more than one root element");
        root = n;
    }
    if (!root)
        return TXMLProject(ADocument.append_child(TXMLProject::cTagName));
    if (std::strcmp(root.name(), TXMLProject::cTagName) != 0)
        throw EProjectError("the root element is <" + std::string(root.name()) + ">, not <Project>");
    return TXMLProject(root);
}

namespace {
// Whether ANode's subtree is deeper than ALimit levels, found without recursion.
bool DeeperThan(pugi::xml_node ANode, int ALimit)
{
    int depth = 0;
    pugi::xml_node n = ANode;
    while (true) {
        if (pugi::xml_node child = n.first_child()) {
            n = child;
            if (++depth > ALimit)
                return true;
            continue;
        }
        while (n != ANode && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (n == ANode)
            return false;
        n = n.next_sibling();
    }
}
} // namespace

void RemoveElementTree(pugi::xml_node ANode)
{
    pugi::xml_node parent = ANode.parent();
    if (!parent)
        return;
    // pugixml removes a subtree recursively; that is safe for the shallow trees
    // of a project document and only a hand-made or hostile one needs the walk below.
    constexpr int cSafeDepth = 256;
    if (!DeeperThan(ANode, cSafeDepth)) {
        parent.remove_child(ANode);
        return;
    }
    // Lift every grandchild up to ANode's level, so that each child is removed
    // without children of its own; each node is lifted once.
    for (pugi::xml_node child = ANode.first_child(); child;) {
        if (pugi::xml_node grandchild = child.first_child()) {
            if (ANode.insert_move_after(grandchild, child))
                continue;
        }
        pugi::xml_node next = child.next_sibling();
        ANode.remove_child(child);
        child = next;
    }
    parent.remove_child(ANode);
}

namespace {
// Element names are short: compared in place, which a load does some ten thousand times,
// rather than through a library call each.
inline bool SameName(const char *ALeft, const char *ARight)
{
    while (*ALeft && *ALeft == *ARight) {
        ++ALeft;
        ++ARight;
    }
    return *ALeft == *ARight;
}
} // namespace

pugi::xml_node FirstChildElement(pugi::xml_node AParent, const char *AName)
{
    for (pugi::xml_node c = AParent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && SameName(c.name(), AName))
            return c;
    return {};
}

pugi::xml_node NextSiblingElement(pugi::xml_node ANode, const char *AName)
{
    for (pugi::xml_node c = ANode.next_sibling(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && SameName(c.name(), AName))
            return c;
    return {};
}

// --- TXMLNode ----------------------------------------------------------------

std::string TXMLNode::ElementPath(pugi::xml_node ANode)
{
    std::vector<std::string> parts;
    for (pugi::xml_node n = ANode; n && n.type() == pugi::node_element; n = n.parent()) {
        std::string part = n.name();
        int position = 1;
        bool shared = false;
        for (pugi::xml_node s = n.previous_sibling(); s; s = s.previous_sibling())
            if (s.type() == pugi::node_element && std::strcmp(s.name(), n.name()) == 0) {
                ++position;
                shared = true;
            }
        if (!shared && NextSiblingElement(n, n.name()))
            shared = true;
        if (shared)
            part += "[" + std::to_string(position) + "]";
        parts.push_back(std::move(part));
    }
    std::string path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!path.empty())
            path += '/';
        path += *it;
    }
    return path;
}

pugi::xml_node TXMLNode::ChildElement(const char *AName) const
{
    pugi::xml_node node = FNode;
    pugi::xml_node child = FirstChildElement(node, AName);
    return child ? child : node.append_child(AName);
}

void TXMLNode::SetChildText(const char *AName, std::string_view AText) const
{
    pugi::xml_node child = ChildElement(AName);
    pugi::xml_node first = child.first_child();
    if (!AText.empty() && first && first.type() == pugi::node_pcdata && !first.next_sibling()) {
        first.set_value(AText.data(), AText.size());
        return;
    }
    while (pugi::xml_node c = child.first_child())
        RemoveElementTree(c);
    if (!AText.empty())
        child.append_child(pugi::node_pcdata).set_value(AText.data(), AText.size());
}

namespace {

bool IsText(pugi::xml_node ANode)
{
    return ANode.type() == pugi::node_pcdata || ANode.type() == pugi::node_cdata;
}

// The element's text: its text children joined, since a comment or a CDATA
// section may split it. Written documents have one text child at most, which is
// returned without a copy.
std::string_view TextOf(pugi::xml_node AElement, std::string &AJoined)
{
    pugi::xml_node first = AElement.first_child();
    while (first && !IsText(first))
        first = first.next_sibling();
    if (!first)
        return {};
    pugi::xml_node second = first.next_sibling();
    while (second && !IsText(second))
        second = second.next_sibling();
    if (!second)
        return first.value();
    AJoined = first.value();
    for (pugi::xml_node n = second; n; n = n.next_sibling())
        if (IsText(n))
            AJoined += n.value();
    return AJoined;
}

template <class TParse>
auto ReadChildValue(pugi::xml_node AChild, TParse AParse)
{
    std::string joined;
    try {
        return AParse(TextOf(AChild, joined));
    } catch (const EProjectError &e) {
        throw EProjectError(TXMLNode::ElementPath(AChild) + ": " + e.what());
    }
}

} // namespace

int32_t TXMLNode::GetIntValue(const char *AName) const
{
    return ReadChildValue(ChildElement(AName), TValueCodec::TextToInt);
}

void TXMLNode::SetIntValue(const char *AName, int32_t AValue) const
{
    SetChildText(AName, TValueCodec::IntToText(AValue));
}

uint32_t TXMLNode::GetUIntValue(const char *AName) const
{
    return ReadChildValue(ChildElement(AName), TValueCodec::TextToUInt);
}

void TXMLNode::SetUIntValue(const char *AName, uint32_t AValue) const
{
    SetChildText(AName, TValueCodec::UIntToText(AValue));
}

int8_t TXMLNode::GetByteValue(const char *AName) const
{
    return ReadChildValue(ChildElement(AName), TValueCodec::TextToByte);
}

void TXMLNode::SetByteValue(const char *AName, int8_t AValue) const
{
    SetChildText(AName, TValueCodec::ByteToText(AValue));
}

float TXMLNode::GetFloatValue(const char *AName) const
{
    const QString separator = TValueCodec::LocaleDecimalSeparator();
    return ReadChildValue(ChildElement(AName),
                          [&](std::string_view AText) { return TValueCodec::TextToFloat(AText, separator); });
}

void TXMLNode::SetFloatValue(const char *AName, float AValue, const QString &ADecimalSeparator) const
{
    std::string text;
    try {
        text = TValueCodec::FloatToText(AValue, ADecimalSeparator);
    } catch (const EProjectError &e) {
        throw EProjectError(ElementPath(FNode) + "/" + AName + ": " + e.what());
    }
    SetChildText(AName, text);
}

QString TXMLNode::GetStringValue(const char *AName) const
{
    std::string joined;
    const std::string_view text = TextOf(ChildElement(AName), joined);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void TXMLNode::SetStringValue(const char *AName, const QString &AValue) const
{
    const QByteArray utf8 = AValue.toUtf8();
    SetChildText(AName, std::string_view(utf8.constData(), size_t(utf8.size())));
}

QByteArray TXMLNode::GetBytesValue(const char *AName) const
{
    std::string joined;
    return TValueCodec::HexToBytes(TextOf(ChildElement(AName), joined));
}

void TXMLNode::SetBytesValue(const char *AName, QByteArrayView AValue) const
{
    // One buffer reused for every recording of a save: no allocation per command.
    thread_local std::string text;
    text.resize(size_t(AValue.size()) * 2);
    TValueCodec::EncodeHex(reinterpret_cast<const uint8_t *>(AValue.data()), size_t(AValue.size()), text.data());
    SetChildText(AName, text);
}

// --- commands ----------------------------------------------------------------

void ReadVoiceCommand(const TXMLProject_VoiceCommands_VoiceCommand &AElement, TVoiceCommand &ACommand)
{
    ACommand.SetName(AElement.GetVoiceName());
    ACommand.SetVIndex(AElement.GetVoiceIndex());
    ACommand.SetDescription(AElement.GetDescription());
    ACommand.SetPCMData(AElement.GetPCMData());
    ACommand.SetVoicePattern(AElement.GetTemplate());
    ACommand.SetLength(AElement.GetVoiceLength());
    const auto actions = AElement.GetActions();
    int j = 0;
    constexpr const char *cAction = TXMLProject_VoiceCommands_VoiceCommand_Actions_Action::cTagName;
    for (pugi::xml_node node = FirstChildElement(actions.Node(), cAction); node && j < ACommand.GetNumOfActions();
         node = NextSiblingElement(node, cAction), ++j) {
        const TXMLProject_VoiceCommands_VoiceCommand_Actions_Action element(node);
        TVoiceAction &action = ACommand.GetAction(j);
        action.fGpioCode = element.GetPinIndex();
        action.fActCode = element.GetActionIndex();
        const auto time = element.GetActionTime();
        action.fActTime.base = time.GetBase();
        action.fActTime.duty = time.GetDuty();
        action.fActTime.nbase = time.GetNBase();
    }
}

void WriteVoiceCommand(const TVoiceCommand &ACommand, const TXMLProject_VoiceCommands_VoiceCommand &AElement)
{
    AElement.SetVoiceName(ACommand.GetName());
    AElement.SetVoiceLength(ACommand.GetLength());
    AElement.SetVoiceIndex(ACommand.GetVIndex());
    AElement.SetDescription(ACommand.GetDescription());
    AElement.SetPCMData(ACommand.GetPCMData());
    AElement.SetTemplate(ACommand.GetVoicePattern());
    const auto actions = AElement.GetActions();
    for (int i = 0; i < ACommand.GetNumOfActions(); ++i) {
        const TVoiceAction &action = ACommand.GetAction(i);
        const auto element = actions.Add();
        element.SetPinIndex(action.fGpioCode);
        element.SetActionIndex(action.fActCode);
        const auto time = element.GetActionTime();
        time.SetBase(action.fActTime.base);
        time.SetDuty(action.fActTime.duty);
        time.SetNBase(action.fActTime.nbase);
    }
}
