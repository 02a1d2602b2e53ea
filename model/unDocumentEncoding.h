#pragma once

// A document's encoding: the XML declaration that may name it, and the decoding of the
// bytes to UTF-8. Both refuse with the reason what they cannot read.

#include <cstddef>
#include <string>
#include <string_view>

namespace DocumentCheck {

// The encoding an XML declaration at the start of AText (ASCII-compatible text) names, or
// empty when there is no declaration or it names none. The declaration is read as XML
// defines it: white space, then version, and optionally encoding and standalone, each once
// and in that order, each as name = quoted value. Anything else is a refused document: a
// lookalike such as "xencoding" must neither choose the decoding nor survive to a save that
// would then mark the text as UTF-8 under a name nobody reads.
std::string DeclaredEncoding(std::string_view AText);

// The document's bytes as UTF-8. AText is set to the text to parse: the input
// itself when it already is UTF-8 (no copy), else AStorage.
void DecodeDocument(const char *AData, size_t ASize, std::string &AStorage, std::string_view &AText);

} // namespace DocumentCheck
