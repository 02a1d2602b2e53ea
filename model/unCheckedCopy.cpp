#include "model/unCheckedCopy.h"

#include "model/unCpuFeatures.h"
#include "model/unMarkupCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace DocumentCheck {

namespace {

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

// Copies a UTF-8 text into a buffer while checking it as DecodeDocument,
// CheckCharacters and NormalizeLineEnds do together: valid UTF-8, only characters
// XML allows, every line end a line feed. A fault throws EProjectError without a
// useful message; the caller then lets the checks one by one name it.
class TCheckedCopy {
public:
    TCheckedCopy(std::string_view AText, char *ADest)
        : FText(reinterpret_cast<const unsigned char *>(AText.data())), FSize(AText.size()), FOut(ADest), FDest(ADest)
    {
    }

    // For CheckMarkup: copies a text run that starts at AFrom - 1, to the next "<", "&"
    // or "]". A long text that is all of its element's content and has no line end to
    // normalize is taken back out of the copy and noted (see TakeLongTexts).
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

} // namespace

TCheckedCopyResult CheckedCopy(std::string_view AText, char *ADest)
{
    TCheckedCopy copy(AText, ADest);
    CheckMarkup(AText, copy);
    TCheckedCopyResult result;
    result.Length = copy.Finish();
    result.NeedsTreeCheck = copy.NeedsTreeCheck();
    result.LongTexts = copy.TakeLongTexts();
    return result;
}

} // namespace DocumentCheck
