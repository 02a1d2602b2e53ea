#include "model/unDocumentCheck.h"

#include "model/unCpuFeatures.h"
#include "model/unXmlElement.h"
#include "model/unXmlText.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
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
    void StartTag(size_t, size_t, bool) const {}
    void ProcessingInstruction(size_t) const {}
};

// The closing ">" of the DOCTYPE at AAt, outside quotes and outside the internal
// subset, or AText.size() when the text ends first.
size_t DoctypeEnd(std::string_view AText, size_t AAt)
{
    const size_t n = AText.size();
    size_t j = AAt + 9;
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
    return j;
}

// The ">" of the start tag at AAt, outside attribute values, or AText.size() when
// the text ends first. AAttributes: whether the tag holds a quoted value.
size_t StartTagEnd(std::string_view AText, size_t AAt, bool &AAttributes)
{
    const size_t n = AText.size();
    size_t j = AAt + 1;
    char quote = 0;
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
            AAttributes = true;
        } else if (d == '>') {
            break;
        }
    }
    return j;
}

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
                const size_t j = DoctypeEnd(AText, i);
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
                bool attributes = false;
                const size_t j = StartTagEnd(AText, i, attributes);
                if (j >= n)
                    return;
                ARuns.StartTag(i, j, attributes);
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
                    return std::string(n.type() == pugi::node_element ? XmlElementPath(n) : "the declaration") +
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

    // A long text that is all of its element's content and the same in the source as in
    // the parsed document (no line end to normalize): left out of the buffer, so that the
    // parser does not scan it, and given to its element afterwards as a string of its own,
    // which the document frees when the text is dropped (see TakeLongTexts).
    struct TLongText {
        size_t Element;    // the element's position among the document's start tags
        std::string Name;  // its name
        size_t From, Size;
        // Upper-case hexadecimal of even length can be held decoded while the source is
        // released (see StashLongTexts), and be written back exactly.
        std::unique_ptr<uint8_t[]> Stashed;  // Size / 2 bytes
        bool IsStashed = false;
    };
    // Shorter texts stay in the buffer; only recordings and voice patterns come near.
    static constexpr size_t cLongText = 1024;

    // For CheckMarkup: copies a text run that starts at AFrom - 1, to the next "<", "&"
    // or "]".
    size_t NextMarkup(size_t AFrom)
    {
        const size_t start = AFrom - 1;
        Copy<false>(start);
        char *const out = FOut;
        const size_t returns = FCarriageReturns;
        const size_t end = Copy<true>(FSize);
        if (start == FContentStart && end - start >= cLongText && returns == FCarriageReturns && end + 1 < FSize &&
            FText[end] == '<' && FText[end + 1] == '/') {
            size_t nameEnd = FTagStart + 1;
            while (nameEnd < start && !IsXmlSpace(char(FText[nameEnd])) && FText[nameEnd] != '>')
                ++nameEnd;
            FLongTexts.push_back({FStartTags - 1,
                                  std::string(reinterpret_cast<const char *>(FText) + FTagStart + 1, nameEnd - FTagStart - 1),
                                  start, end - start, {}, false});
            FOut = out;
        }
        return end;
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
    // AAt and AEnd: the tag's "<" and ">".
    void StartTag(size_t AAt, size_t AEnd, bool AAttributes)
    {
        FTreeCheck = FTreeCheck || AAttributes;
        ++FStartTags;
        FTagStart = AAt;
        FContentStart = FText[AEnd - 1] == '/' ? std::string_view::npos : AEnd + 1;
    }
    void ProcessingInstruction(size_t AAt)
    {
        if (AAt != 0)
            FTreeCheck = true;
    }
    bool NeedsTreeCheck() const { return FTreeCheck; }
    std::vector<TLongText> TakeLongTexts() { return std::move(FLongTexts); }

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
                ++FCarriageReturns;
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
    size_t FCarriageReturns = 0;
    size_t FStartTags = 0;
    size_t FTagStart = 0;
    size_t FContentStart = std::string_view::npos;
    std::vector<TLongText> FLongTexts;
};

// The elements the long texts that TCheckedCopy left out of the parsed buffer belong to,
// found by their place among the start tags, in document order. Empty when one is not the
// element its text was taken from (a tag pugixml read otherwise), which the checks one by one
// then take over.
std::vector<pugi::xml_node> LongTextElements(pugi::xml_document &ADocument,
                                             const std::vector<TCheckedCopy::TLongText> &ATexts)
{
    std::vector<pugi::xml_node> elements;
    if (ATexts.empty())
        return elements;
    elements.reserve(ATexts.size());
    auto next = ATexts.begin();
    size_t element = 0;
    pugi::xml_node n = ADocument.first_child();
    while (n) {
        if (n.type() == pugi::node_element) {
            if (element == next->Element) {
                if (n.first_child() || next->Name != n.name())
                    return {};
                elements.push_back(n);
                if (++next == ATexts.end())
                    return elements;
            }
            ++element;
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

// Gives each element its long text, from the source ABody or, where held decoded, from the
// stash, which is freed text by text.
void GiveLongTexts(const std::vector<pugi::xml_node> &AElements, std::string_view ABody,
                   std::vector<TCheckedCopy::TLongText> &ATexts)
{
    std::string hex;
    for (size_t i = 0; i < ATexts.size(); ++i) {
        TCheckedCopy::TLongText &text = ATexts[i];
        std::string_view value;
        if (text.IsStashed) {
            hex.resize(text.Size);
            TValueCodec::EncodeHex(text.Stashed.get(), text.Size / 2, hex.data());
            text.Stashed.reset();
            value = hex;
        } else {
            value = ABody.substr(text.From, text.Size);
        }
        pugi::xml_node element = AElements[i];
        if (!element.append_child(pugi::node_pcdata).set_value(value.data(), value.size()))
            throw std::bad_alloc();
    }
}

// The greatest of the ASize bytes at AText.
unsigned char HighestByte(const unsigned char *AText, size_t ASize)
{
    unsigned char highest = 0;
    size_t i = 0;
#if defined(__SSE2__)
    __m128i block = _mm_setzero_si128();
    for (; i + 16 <= ASize; i += 16)
        block = _mm_max_epu8(block, _mm_loadu_si128(reinterpret_cast<const __m128i *>(AText + i)));
    alignas(16) unsigned char lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), block);
    for (const unsigned char lane : lanes)
        highest = std::max(highest, lane);
#endif
    for (; i < ASize; ++i)
        highest = std::max(highest, AText[i]);
    return highest;
}

// Holds every long text decoded when all are upper-case hexadecimal of even length (the
// recordings and patterns of a project as the editor writes them), so that the source can be
// released before the document takes the texts back: a file's bytes and the document's copy of
// its recordings are then never in memory together. False, nothing held, for any other text.
bool StashLongTexts(std::string_view ABody, std::vector<TCheckedCopy::TLongText> &ATexts)
{
    for (const TCheckedCopy::TLongText &text : ATexts) {
        if (text.Size % 2 != 0)
            return false;
        // Decoded whole, every character is a digit of either case; above 'F' is lower case.
        if (HighestByte(reinterpret_cast<const unsigned char *>(ABody.data() + text.From), text.Size) > 'F')
            return false;
    }
    for (TCheckedCopy::TLongText &text : ATexts) {
        text.Stashed.reset(new uint8_t[text.Size / 2]);
        if (TValueCodec::DecodeHex(ABody.data() + text.From, text.Size, text.Stashed.get()) != text.Size / 2) {
            for (TCheckedCopy::TLongText &held : ATexts) {
                held.Stashed.reset();
                held.IsStashed = false;
            }
            return false;
        }
        text.IsStashed = true;
    }
    return true;
}

// The usual document in one pass: UTF-8 without a declaration or with one that
// says UTF-8, checked and copied with its line ends normalized into a buffer that
// the document parses in place and keeps. False, ADocument untouched, for any
// other document and for any fault, which the checks one by one then find and
// name as before. ANeedsTreeCheck: whether WellFormednessFault must still walk the
// tree.
// AOwned: the bytes AData points into, when they may be released as soon as the document no
// longer needs them; they are released only when this returns true.
bool ParseUtf8InPlace(pugi::xml_document &ADocument, const char *AData, size_t ASize, bool &ANeedsTreeCheck,
                      QByteArray *AOwned)
{
    const auto *b = reinterpret_cast<const unsigned char *>(AData);
    // A byte order mark or the zero bytes of UTF-16 or UTF-32.
    if (ASize < 2 || b[0] == 0 || b[1] == 0 || b[0] == 0xFF || b[0] == 0xFE)
        return false;
    const std::string_view bytes(AData, ASize);
    std::string_view body = StartsWith(bytes, "\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
    if (body.empty())
        return false;
    struct TFree {
        void operator()(char *ABuffer) const { pugi::get_memory_deallocation_function()(ABuffer); }
    };
    std::unique_ptr<char, TFree> buffer;
    size_t length = 0;
    std::vector<TCheckedCopy::TLongText> longTexts;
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
        longTexts = copy.TakeLongTexts();
    } catch (const EProjectError &) {
        return false;
    }
    // Without its long texts a project's markup is a few percent of the file: the document
    // keeps a buffer of that size, not one of the file's.
    if (length < body.size() / 2) {
        if (char *fitted = static_cast<char *>(pugi::get_memory_allocation_function()(std::max<size_t>(length, 1)))) {
            std::memcpy(fitted, buffer.get(), length);
            buffer.reset(fitted);
        }
    }
    // The document owns the buffer from here on, whether the parse succeeds or not.
    const pugi::xml_parse_result result =
        ADocument.load_buffer_inplace_own(buffer.release(), length, cProjectParseOptions, pugi::encoding_utf8);
    const std::vector<pugi::xml_node> elements = result ? LongTextElements(ADocument, longTexts)
                                                        : std::vector<pugi::xml_node>();
    if (result && elements.size() == longTexts.size()) {
        if (AOwned && StashLongTexts(body, longTexts)) {
            *AOwned = QByteArray();
            body = {};
        }
        GiveLongTexts(elements, body, longTexts);
        return true;
    }
    ADocument.reset();
    // Without texts left out, the error's offset is that of the text the checks one by one
    // would parse.
    if (!result && longTexts.empty())
        NotWellFormed(std::string(result.description()) + " at byte " + std::to_string(result.offset));
    return false;
}

} // namespace

namespace {

void ParseDocument(pugi::xml_document &ADocument, const void *AData, size_t ASize, QByteArray *AOwned)
{
    ADocument.reset();
    bool treeCheck = true;
    if (!ParseUtf8InPlace(ADocument, static_cast<const char *>(AData), ASize, treeCheck, AOwned)) {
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

} // namespace

void ParseProjectDocument(pugi::xml_document &ADocument, const void *AData, size_t ASize)
{
    ParseDocument(ADocument, AData, ASize, nullptr);
}

void ParseProjectDocument(pugi::xml_document &ADocument, QByteArray &&ABytes)
{
    // Held here, so that the caller's array is empty afterwards whatever happens.
    QByteArray bytes = std::move(ABytes);
    if (bytes.isDetached())
        ParseDocument(ADocument, bytes.constData(), size_t(bytes.size()), &bytes);
    else
        ParseDocument(ADocument, bytes.constData(), size_t(bytes.size()), nullptr);
}

bool IsUtf8Name(const std::string &AName)
{
    return QByteArrayView(AName.data(), qsizetype(AName.size())).compare("UTF-8", Qt::CaseInsensitive) == 0 ||
           QByteArrayView(AName.data(), qsizetype(AName.size())).compare("UTF8", Qt::CaseInsensitive) == 0;
}

