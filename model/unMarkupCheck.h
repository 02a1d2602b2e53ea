#pragma once

// The checks one by one of a document's UTF-8 text: the faults of well-formedness that
// pugixml parses without an error and a save would write back as something that is not
// XML. Each refuses with the reason and, where it has one, the byte offset.

#include "model/unDocumentFault.h"
#include "model/unXmlText.h"

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace DocumentCheck {

// Characters XML does not allow, in UTF-8 text that is known to be valid: the C0
// controls but tab, line feed and carriage return, and U+FFFE and U+FFFF (surrogates
// cannot occur in valid UTF-8).
void CheckCharacters(std::string_view AText);

// A reference starting at AText[AAt] == '&' must be a predefined entity or a
// character reference to a character XML allows; returns the index after ';'.
size_t CheckReference(std::string_view AText, size_t AAt);

// The position of the next "<", "&" or "]" from AFrom on, or the end: the rest of
// a text, which in a project is mostly long hexadecimal runs.
size_t NextMarkup(std::string_view AText, size_t AFrom);

// Finds the ends of text runs for CheckMarkup by looking only.
struct TTextRuns {
    std::string_view FText;
    size_t NextMarkup(size_t AFrom) const { return DocumentCheck::NextMarkup(FText, AFrom); }
    void StartTag(size_t, size_t, bool) const {}
    void ProcessingInstruction(size_t) const {}
};

// The closing ">" of the DOCTYPE at AAt, outside quotes and outside the internal
// subset, or AText.size() when the text ends first.
size_t DoctypeEnd(std::string_view AText, size_t AAt);

// The ">" of the start tag at AAt, outside attribute values, or AText.size() when
// the text ends first. AAttributes: whether the tag holds a quoted value.
size_t StartTagEnd(std::string_view AText, size_t AAt, bool &AAttributes);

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
std::string_view NormalizeLineEnds(std::string_view AText, std::string &AStorage);

// What pugixml accepts although XML does not allow it and would write back as it
// is: an attribute given twice, and an XML declaration anywhere but first.
std::string WellFormednessFault(const pugi::xml_document &ADocument);

} // namespace DocumentCheck
