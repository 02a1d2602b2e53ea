#pragma once

// Long texts: texts of at least cLongText bytes that are all of their element's content,
// which the one-pass load leaves out of the buffer the document parses (the parser then does
// not scan them) and gives back to their elements afterwards, each as a string of its own
// that the document frees when the text is dropped.

#include <QByteArray>

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TDecodedTexts;

namespace DocumentCheck {

// A long text that is all of its element's content and the same in the source as in the
// parsed document (no line end to normalize).
struct TLongText {
    size_t Element;    // the element's position among the document's start tags
    std::string Name;  // its name
    size_t From, Size;
    // Upper-case hexadecimal of even length can be held decoded while the source is
    // released (see StashLongTexts), and be written back exactly.
    QByteArray Stashed;  // Size / 2 bytes
    bool IsStashed = false;
};
// Shorter texts stay in the buffer; only recordings and voice patterns come near.
inline constexpr size_t cLongText = 1024;

// The elements the long texts that the one-pass load left out of the parsed buffer belong to,
// found by their place among the start tags, in document order. Empty when one is not the
// element its text was taken from (a tag pugixml read otherwise), which the checks one by one
// then take over.
std::vector<pugi::xml_node> LongTextElements(pugi::xml_document &ADocument, const std::vector<TLongText> &ATexts);

// Gives each element its long text, from the source ABody or, where held decoded, from the
// stash: a command's recording or voice pattern is handed on decoded to ADecoded when given,
// anything else is put back as text, freed text by text.
void GiveLongTexts(const std::vector<pugi::xml_node> &AElements, std::string_view ABody,
                   std::vector<TLongText> &ATexts, TDecodedTexts *ADecoded);

// Holds every long text decoded when all are upper-case hexadecimal of even length (the
// recordings and patterns of a project as the editor writes them), so that the source can be
// released before the document takes the texts back: a file's bytes and the document's copy of
// its recordings are then never in memory together. False, nothing held, for any other text.
bool StashLongTexts(std::string_view ABody, std::vector<TLongText> &ATexts);

} // namespace DocumentCheck
