#pragma once

// Reading a project document's bytes: the encoding, and the checks that keep a
// document pugixml accepts but XML does not from being loaded and saved back.

#include "model/unValueCodec.h"

#include <pugixml.hpp>

#include <cstddef>
#include <string>

class TDecodedTexts;

// Parse options of the document. parse_full keeps a declaration,
// comments and processing instructions in place; a lone white-space text is kept
// so that an alias of a single space survives; entities are never expanded.
inline constexpr unsigned cProjectParseOptions = pugi::parse_full | pugi::parse_ws_pcdata_single;

// Parses ASize bytes into ADocument. The bytes are decoded as their byte order
// mark or their declaration says (UTF-8, UTF-16, UTF-32, or any encoding Qt can
// decode, such as ISO-8859-1, ISO-8859-15 or windows-1252) and the document is
// held as UTF-8 with a declaration, if any, that says UTF-8. Throws EProjectError
// with the reason when the encoding is unknown or the bytes do not decode, when
// the text is not well-formed (pugixml's description and the byte offset), and
// for the faults pugixml lets through and a save would write back as something
// that is not XML: text outside the root, undefined entities, entity
// declarations, characters XML does not allow, "<" in an attribute value, "]]>"
// in text, "--" in a comment, a second DOCTYPE, an attribute given twice, a late
// XML declaration. ADocument is then empty. Parse into a fresh document to keep
// the previous one on failure.
// Given ADecoded, the long texts that are a command's PCMData or Template, where all long texts
// are upper-case hexadecimal (recordings as the editor writes them), are handed to it decoded
// instead of to the document: the commands take theirs, and the caller gives the rest back
// (TDecodedTexts::GiveBack) before the document is used for anything else.
void ParseProjectDocument(pugi::xml_document &ADocument, const void *AData, size_t ASize,
                          TDecodedTexts *ADecoded = nullptr);
// The same from bytes it takes over (a file's, read whole). Where the long texts are upper-case
// hexadecimal they are held decoded while the bytes are released, before the document takes its
// copy of them: the file's bytes and that copy are then not in memory together. Otherwise the
// bytes go when the parse ends.
void ParseProjectDocument(pugi::xml_document &ADocument, QByteArray &&ABytes, TDecodedTexts *ADecoded = nullptr);
// Whether AName, an encoding's name from a declaration, names UTF-8.
bool IsUtf8Name(const std::string &AName);
