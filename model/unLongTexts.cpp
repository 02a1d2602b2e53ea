/*
 * Puts the long texts the checked copy left out back into the parsed document. LongTextElements
 * matches each text to its element by counting elements in document order. StashLongTexts may
 * first decode every text from hexadecimal. GiveLongTexts then hands the decoded recordings and
 * patterns to a TDecodedTexts and writes every other text into its element.
 */
#include "model/unLongTexts.h"

#include "model/unDecodedTexts.h"
#include "model/unValueCodec.h"
#include "model/unXmlElement.h"

#include <algorithm>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DocumentCheck {

namespace {

// The greatest of the ASize bytes at AText.
unsigned char HighestByte(const unsigned char *AText, size_t ASize)
{
    unsigned char highest = 0;
    size_t i = 0;
#if defined(__SSE2__)
    __m128i block = _mm_setzero_si128();
    // Each pass keeps the highest byte seen in each of the 16 lanes; the lanes are folded below.
    // The plain loop finishes the tail: with 40 bytes, blocks cover 0 to 31 and the loop covers 32
    // to 39.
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

} // namespace

std::vector<pugi::xml_node> LongTextElements(pugi::xml_document &ADocument, const std::vector<TLongText> &ATexts)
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
            // Element is an index counting elements only, in document order. ATexts is in that
            // order too, so one walk matches them all.
            if (element == next->Element) {
                // The element must still be empty and carry the recorded name. An empty vector
                // then makes the caller's count check fail.
                if (n.first_child() || next->Name != n.name())
                    return {};
                elements.push_back(n);
                if (++next == ATexts.end())
                    return elements;
            }
            ++element;
        }
        n = NextInDocumentOrder(n);
    }
    // The walk ran out before every text found its element.
    return {};
}

void GiveLongTexts(const std::vector<pugi::xml_node> &AElements, std::string_view ABody,
                   std::vector<TLongText> &ATexts, TDecodedTexts *ADecoded)
{
    // Only what a command takes as bytes is handed on: every other text is read as text (an
    // alias, a description, a number written with a thousand leading zeros) and goes back now.
    const auto takenAsBytes = [](pugi::xml_node AElement) {
        const std::string_view name = AElement.name();
        return (name == "PCMData" || name == "Template") && std::string_view(AElement.parent().name()) == "VoiceCommand";
    };
    // putBack collects the stashed texts that no command takes as bytes, so that GiveBack
    // re-encodes them into their elements.
    TDecodedTexts putBack;
    for (size_t i = 0; i < ATexts.size(); ++i) {
        TLongText &text = ATexts[i];
        pugi::xml_node element = AElements[i];
        if (text.IsStashed) {
            (ADecoded && takenAsBytes(element) ? *ADecoded : putBack).Add(element, std::move(text.Stashed));
            text.IsStashed = false;
        } else if (!element.append_child(pugi::node_pcdata).set_value(ABody.data() + text.From, text.Size)) {
            throw std::bad_alloc();
        }
    }
    putBack.GiveBack();
}

bool StashLongTexts(std::string_view ABody, std::vector<TLongText> &ATexts)
{
    for (const TLongText &text : ATexts) {
        // An odd length cannot be whole hexadecimal bytes.
        if (text.Size % 2 != 0)
            return false;
        // Decoded whole, every character is a digit of either case; above 'F' is lower case.
        if (HighestByte(reinterpret_cast<const unsigned char *>(ABody.data() + text.From), text.Size) > 'F')
            return false;
    }
    // Decoding starts only after every text has passed the cheap checks. When DecodeHex reports
    // fewer bytes than half the length, every stash is dropped, so either all texts are stashed or
    // none is.
    for (TLongText &text : ATexts) {
        text.Stashed = QByteArray(qsizetype(text.Size / 2), Qt::Uninitialized);
        if (TValueCodec::DecodeHex(ABody.data() + text.From, text.Size, reinterpret_cast<uint8_t *>(text.Stashed.data()))
            != text.Size / 2) {
            for (TLongText &held : ATexts) {
                held.Stashed = QByteArray();
                held.IsStashed = false;
            }
            return false;
        }
        text.IsStashed = true;
    }
    return true;
}

} // namespace DocumentCheck
