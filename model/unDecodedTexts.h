#pragma once

// The recordings and voice patterns of a document handed out decoded, by their element, in
// place of their text: a reader that wants the bytes takes them without the document holding
// them as text first (an encode, a copy and a second decode of every recording), and whatever
// it does not take is given back to its element as text, so the document stays whole.

#include <QByteArray>

#include <pugixml.hpp>

#include <cstddef>
#include <utility>
#include <vector>

class TDecodedTexts
{
public:
    // AElement's text, held as ABytes here; AElement itself has no text.
    void Add(pugi::xml_node AElement, QByteArray ABytes);
    // Moves AElement's bytes to ABytes; false, ABytes untouched, when none are held for it.
    bool Take(pugi::xml_node AElement, QByteArray &ABytes);
    // Every text not taken back into its element, as the upper-case hexadecimal it was read
    // as. Throws std::bad_alloc when the document has no room for one.
    void GiveBack();

private:
    std::vector<std::pair<pugi::xml_node, QByteArray>> FTexts;  // in document order
    size_t FNext = 0;  // where the next take most likely is: readers go in document order
};
