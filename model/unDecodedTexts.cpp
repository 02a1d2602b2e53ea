/*
 * Holds decoded texts against their elements until a reader takes them, and writes the rest back
 * as upper-case hexadecimal. A taken entry keeps its slot but gets a null element, which both Take
 * and GiveBack then pass over.
 */
#include "model/unDecodedTexts.h"

#include "model/unValueCodec.h"

#include <new>
#include <string>

void TDecodedTexts::Add(pugi::xml_node AElement, QByteArray ABytes)
{
    FTexts.emplace_back(AElement, std::move(ABytes));
}

bool TDecodedTexts::Take(pugi::xml_node AElement, QByteArray &ABytes)
{
    if (!AElement)
        return false;
    for (size_t n = 0; n < FTexts.size(); ++n) {
        // The search starts at FNext and wraps round, so a reader going in document order finds
        // each entry on its first compare.
        const size_t i = (FNext + n) % FTexts.size();
        if (FTexts[i].first != AElement)
            continue;
        ABytes = std::move(FTexts[i].second);
        FTexts[i].first = pugi::xml_node();
        FNext = i + 1;
        return true;
    }
    return false;
}

void TDecodedTexts::GiveBack()
{
    std::string hex;
    for (auto &[element, bytes] : FTexts) {
        if (!element)
            continue;
        hex.resize(size_t(bytes.size()) * 2);
        TValueCodec::EncodeHex(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), hex.data());
        if (!element.append_child(pugi::node_pcdata).set_value(hex.data(), hex.size()))
            throw std::bad_alloc();
        element = pugi::xml_node();
        bytes = QByteArray();
    }
}
