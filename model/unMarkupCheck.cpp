/*
 * Holds the byte-level checks that CheckMarkup drives: a scan for control characters and
 * U+FFFE/U+FFFF, the check of one reference, the search for the next markup byte, and the finders
 * of a DOCTYPE's and a start tag's closing ">". Each refuses through NotWellFormed with a reason
 * and, where it has one, the byte offset. NormalizeLineEnds and WellFormednessFault stand apart:
 * the first gives a view of a text with line feeds only, the second walks a document pugixml has
 * already parsed. The SSE2 loops only skip ahead, and the scalar loop after each one decides every
 * result.
 */
#include "model/unMarkupCheck.h"

#include "model/unXmlElement.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DocumentCheck {

namespace {

// A character that XML 1.0 allows.
bool IsXmlChar(uint32_t ACode)
{
    // The surrogates 0xD800 to 0xDFFF and the values 0xFFFE and 0xFFFF fall in the gaps between
    // these ranges, so a reference such as &#xFFFE; is refused.
    return ACode == 0x9 || ACode == 0xA || ACode == 0xD || (ACode >= 0x20 && ACode <= 0xD7FF) ||
           (ACode >= 0xE000 && ACode <= 0xFFFD) || (ACode >= 0x10000 && ACode <= 0x10FFFF);
}

} // namespace

void CheckCharacters(std::string_view AText)
{
    const auto *s = reinterpret_cast<const unsigned char *>(AText.data());
    const size_t n = AText.size();
    size_t i = 0;
#if defined(__SSE2__)
    // Most of a project is hexadecimal text: skip blocks of plain printable ASCII.
    const __m128i space = _mm_set1_epi8(0x20);
    // The loop stops at the first block holding a suspect byte and leaves i at that block's start,
    // so the scalar loop rescans it byte by byte and reports the exact offset. A byte of 0x80 or
    // above also stops it, so any text with multi-byte characters is checked by the scalar loop
    // from there on.
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        // Signed compare: bytes below 0x20 and bytes 0x80 and above are both "less than" 0x20.
        if (_mm_movemask_epi8(_mm_cmplt_epi8(block, space)) != 0)
            break;
    }
#endif
    for (; i < n; ++i) {
        const unsigned char c = s[i];
        // In UTF-8 a byte below 0x20 only ever stands for itself and is never part of a longer
        // sequence, so a test of single bytes is enough.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
            NotWellFormed(std::string("the character ") + code + " at byte " + std::to_string(i) +
                          " is not allowed in XML");
        }
        // U+FFFE and U+FFFF are encoded as EF BF BE and EF BF BF. The test i + 2 < n keeps the two
        // bytes read ahead inside the text.
        if (c == 0xEF && i + 2 < n && s[i + 1] == 0xBF && (s[i + 2] == 0xBE || s[i + 2] == 0xBF))
            NotWellFormed(std::string("the character ") + (s[i + 2] == 0xBE ? "U+FFFE" : "U+FFFF") +
                          " at byte " + std::to_string(i) + " is not allowed in XML");
    }
}

size_t CheckReference(std::string_view AText, size_t AAt)
{
    // The ";" must follow within 16 bytes of the "&": "&amp;" at byte 10 gives end 14 and ref
    // "amp". When there is no ";", ref is cut to length 0, so the substr stays in range.
    const size_t end = AText.find(';', AAt);
    const std::string_view ref = AText.substr(AAt + 1, end == std::string_view::npos ? 0 : end - AAt - 1);
    if (end == std::string_view::npos || end - AAt > 16 || ref.empty())
        NotWellFormed("a \"&\" at byte " + std::to_string(AAt) + " starts no entity or character reference");
    if (ref[0] == '#') {
        std::string_view digits = ref.substr(1);
        int base = 10;
        // Only a lower-case "x" marks hexadecimal. "&#X41;" keeps the "X" in digits, and
        // from_chars then refuses it.
        if (!digits.empty() && digits[0] == 'x') {
            digits.remove_prefix(1);
            base = 16;
        }
        uint32_t code = 0;
        // Reading into uint32_t makes from_chars refuse a value above 32 bits. The test on p
        // refuses trailing characters, as in "&#12a;".
        const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, base);
        if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size())
            NotWellFormed("the character reference &" + std::string(ref) + "; is not a number");
        if (!IsXmlChar(code))
            NotWellFormed("the character reference &" + std::string(ref) + "; names a character XML does not allow");
        return end + 1;
    }
    // Only the five predefined entities pass: any other name would need a DTD to define it, and
    // DoctypeEnd refuses a DOCTYPE that declares entities.
    if (ref != "lt" && ref != "gt" && ref != "amp" && ref != "apos" && ref != "quot")
        NotWellFormed("the entity &" + std::string(ref) + "; is not defined");
    return end + 1;
}

size_t NextMarkup(std::string_view AText, size_t AFrom)
{
    const char *s = AText.data();
    const size_t n = AText.size();
    size_t i = AFrom;
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), bracket = _mm_set1_epi8(']');
    // __builtin_ctz gives the lowest set bit of the mask, which is the first hit in the block. A
    // mask of 0b1000 returns i + 3. The scalar loop then covers the last block of fewer than 16
    // bytes.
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

size_t DoctypeEnd(std::string_view AText, size_t AAt)
{
    const size_t n = AText.size();
    // j starts just past the 9 bytes of "<!DOCTYPE". Quotes hide brackets and ">". subset counts
    // "[" minus "]", so a ">" inside the internal subset does not end the declaration.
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

size_t StartTagEnd(std::string_view AText, size_t AAt, bool &AAttributes)
{
    const size_t n = AText.size();
    // Inside a quoted value, "&" is checked by CheckReference, and j is set to the ";", because
    // the loop's ++j steps past it. A "<" in the value is refused.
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
            // This is set once any quoted value is seen and is never cleared here, so the caller
            // must pass false.
            AAttributes = true;
        } else if (d == '>') {
            break;
        }
    }
    return j;
}

std::string_view NormalizeLineEnds(std::string_view AText, std::string &AStorage)
{
    // With no carriage return, AText comes back as it is, with no copy. Otherwise the result is a
    // view of AStorage, valid only while AStorage lives unchanged. "a\r\nb\rc" becomes "a\nb\nc".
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

std::string WellFormednessFault(const pugi::xml_document &ADocument)

{
    // Every node is visited in document order. An empty result means neither fault was found.
    std::vector<const char *> names;
    pugi::xml_node n = ADocument.first_child();
    while (n) {
        if (n.type() == pugi::node_declaration && n != ADocument.first_child())
            return "an XML declaration stands after the start of the document";
        // Nodes with fewer than two attributes cannot repeat one, so they skip the sort. The names
        // vector is cleared and reused from node to node.
        if (n.first_attribute() && n.first_attribute().next_attribute()) {
            names.clear();
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                names.push_back(a.name());
            // Sorting brings any repeated name next to its twin, so one pass over neighbours finds
            // it with n log n work instead of comparing every pair.
            std::sort(names.begin(), names.end(),
                      [](const char *ALeft, const char *ARight) { return std::strcmp(ALeft, ARight) < 0; });
            for (size_t i = 1; i < names.size(); ++i)
                if (std::strcmp(names[i - 1], names[i]) == 0)
                    return std::string(n.type() == pugi::node_element ? XmlElementPath(n) : "the declaration") +
                           " has the attribute " + names[i] + " twice";
        }
        n = NextInDocumentOrder(n);
    }
    return {};
}

} // namespace DocumentCheck
