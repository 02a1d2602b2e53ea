#pragma once

// Writing a project document as the bytes of a ".vcp" file.

#include <pugixml.hpp>

#include <string>

// One line, no declaration added (a declaration read from a file stays), UTF-8.
inline constexpr unsigned cProjectFormatOptions = pugi::format_raw | pugi::format_no_declaration;

// The document as written to a ".vcp" file: UTF-8, with a carriage return in a
// text written as "&#13;" so that it does not come back as a line feed, and a
// declaration naming another encoding rewritten to say UTF-8.
void WriteProjectDocument(const pugi::xml_document &ADocument, pugi::xml_writer &AWriter);
std::string ProjectDocumentText(const pugi::xml_document &ADocument);
