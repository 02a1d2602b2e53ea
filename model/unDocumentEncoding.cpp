/*
 * Reads a document's XML declaration and turns its bytes into UTF-8 text. DecodeDocument picks
 * UTF-16 or UTF-32 from a byte order mark or from the zero bytes around a leading "<". Otherwise
 * it takes the bytes as UTF-8, or as whatever DeclaredEncoding names, decoding through Qt.
 * DeclaredEncoding checks the declaration's syntax as it reads it. Every refusal is an
 * EProjectError raised through NotWellFormed, with a byte offset where one is known.
 */
#include "model/unDocumentEncoding.h"

#include "model/unDocumentCheck.h"
#include "model/unDocumentFault.h"
#include "model/unXmlText.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>

namespace DocumentCheck {

namespace {

// AAt counts from the start of the text DeclaredEncoding was given, which is after any byte order
// mark and, for wide input, in the converted UTF-8.
[[noreturn]] void MalformedDeclaration(size_t AAt, const char *AWhat)
{
    NotWellFormed("the XML declaration is malformed at byte " + std::to_string(AAt) + ": " + AWhat);
}

bool IsAsciiLetter(char AChar)
{
    return (AChar >= 'A' && AChar <= 'Z') || (AChar >= 'a' && AChar <= 'z');
}

bool IsAsciiDigit(char AChar)
{
    return AChar >= '0' && AChar <= '9';
}

// An XML declaration stands at the start of AText: "<?xml" and then white space or the
// end "?>". Any other target that merely begins with "xml" is an ordinary processing
// instruction.
bool StartsWithDeclaration(std::string_view AText)
{
    // The size test and the character after "<?xml" keep out both "<?xml" with nothing after it
    // and targets such as "<?xml-stylesheet", whose fifth character is "-".
    return StartsWith(AText, "<?xml") && AText.size() > 5 && (IsXmlSpace(AText[5]) || AText[5] == '?');
}

} // namespace

std::string DeclaredEncoding(std::string_view AText)
{
    // A target "xml" in other letter cases is reserved, and pugixml would take it for a
    // declaration that nothing here reads.
    if (AText.size() > 5 && AText[0] == '<' && AText[1] == '?' && (AText[2] | 0x20) == 'x' && (AText[3] | 0x20) == 'm' &&
        (AText[4] | 0x20) == 'l' && (IsXmlSpace(AText[5]) || AText[5] == '?') && !StartsWith(AText, "<?xml"))
        NotWellFormed("the XML declaration must be written \"<?xml\" in lower case");
    if (!StartsWithDeclaration(AText))
        return {};
    const size_t close = AText.find("?>");
    if (close == std::string_view::npos)
        NotWellFormed("the XML declaration is not closed by \"?>\"");
    const std::string_view declaration = AText.substr(0, close);

    // values and given are indexed by a name's position in cNames. next enforces order: after
    // standalone, next is 3, so a later encoding (index 1) is refused.
    static constexpr std::array<std::string_view, 3> cNames = {"version", "encoding", "standalone"};
    std::array<std::string_view, 3> values;
    std::array<bool, 3> given = {false, false, false};
    size_t next = 0;  // the first of cNames that may still come
    // Scanning starts right after "<?xml". For "<?xml?>" the declaration is just "<?xml", so the
    // loop breaks at once and the missing version is refused below.
    size_t i = 5;
    for (;;) {
        const size_t spaceStart = i;
        while (i < declaration.size() && IsXmlSpace(declaration[i]))
            ++i;
        if (i == declaration.size())
            break;
        // This catches a name glued to the previous value, as in "version='1.0'encoding='UTF-8'".
        if (i == spaceStart)
            MalformedDeclaration(i, "white space must separate its attributes");
        const size_t nameStart = i;
        // A name runs up to white space or "=", so spaces around "=" are allowed and skipped
        // below.
        while (i < declaration.size() && !IsXmlSpace(declaration[i]) && declaration[i] != '=')
            ++i;
        const std::string_view name = declaration.substr(nameStart, i - nameStart);
        const auto known = std::find(cNames.begin(), cNames.end(), name);
        if (known == cNames.end())
            NotWellFormed("the XML declaration holds " + Quoted(name) + ", which is none of version, encoding and standalone");
        const size_t which = size_t(known - cNames.begin());
        if (given[which] || which < next)
            NotWellFormed("the XML declaration gives " + std::string(name) + " out of order or twice"
                          " (version, encoding, standalone, each once)");
        // "<?xml encoding='UTF-8'?>" is refused here, before its value is read.
        if (which > 0 && !given[0])
            NotWellFormed("the XML declaration does not give its version first");
        next = which + 1;
        while (i < declaration.size() && IsXmlSpace(declaration[i]))
            ++i;
        if (i == declaration.size() || declaration[i] != '=')
            MalformedDeclaration(i, "\"=\" must follow an attribute's name");
        ++i;
        while (i < declaration.size() && IsXmlSpace(declaration[i]))
            ++i;
        if (i == declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
            MalformedDeclaration(i, "an attribute's value must stand in quotes");
        const char quote = declaration[i];
        // The value ends at the next quote of the same kind, so the other kind may stand inside
        // it.
        const size_t valueEnd = declaration.find(quote, i + 1);
        if (valueEnd == std::string_view::npos)
            MalformedDeclaration(i, "an attribute's value is not closed");
        values[which] = declaration.substr(i + 1, valueEnd - i - 1);
        given[which] = true;
        i = valueEnd + 1;
    }
    // This is reached only when the declaration holds no attribute at all.
    if (!given[0])
        NotWellFormed("the XML declaration does not give its version first");

    const std::string_view version = values[0];
    // "1.0" and "1.10" pass; "1.", "1.x" and "2.0" are refused.
    if (version.size() < 3 || !StartsWith(version, "1.") ||
        !std::all_of(version.begin() + 2, version.end(), IsAsciiDigit))
        NotWellFormed("the XML declaration's version " + Quoted(version) + " is not 1.x");
    if (given[1]) {
        const std::string_view name = values[1];
        // An encoding name must start with an ASCII letter followed by letters, digits, ".", "_"
        // or "-": "ISO-8859-1" passes, while "" or "8859" is refused.
        const bool valid = !name.empty() && IsAsciiLetter(name[0]) &&
                           std::all_of(name.begin(), name.end(), [](char c) {
                               return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '.' || c == '_' || c == '-';
                           });
        if (!valid)
            NotWellFormed("the XML declaration's encoding " + Quoted(name) + " is not an encoding name");
    }
    // The compare is case-sensitive: "Yes" is refused.
    if (given[2] && values[2] != "yes" && values[2] != "no")
        NotWellFormed("the XML declaration's standalone " + Quoted(values[2]) + " is neither yes nor no");
    // values[1] is still empty when no encoding was given, so the caller gets an empty name. The
    // copy is taken before AText can go away.
    return std::string(values[1]);
}

void DecodeDocument(const char *AData, size_t ASize, std::string &AStorage, std::string_view &AText)
{
    const auto *b = reinterpret_cast<const unsigned char *>(AData);
    const std::string_view bytes(AData, ASize);
    // Byte order marks, then the patterns of "<" in UTF-16 and UTF-32 without one.
    std::optional<QStringConverter::Encoding> wide;
    // skip is the number of byte order mark bytes left out of the decode; it is zero when the
    // encoding was read from the "<" pattern.
    size_t skip = 0;
    if (ASize >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0)
        wide = QStringConverter::Utf32LE, skip = 4;
    else if (ASize >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF)
        wide = QStringConverter::Utf32BE, skip = 4;
    else if (ASize >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        wide = QStringConverter::Utf16LE, skip = 2;
    else if (ASize >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        wide = QStringConverter::Utf16BE, skip = 2;
    else if (ASize >= 4 && b[0] == '<' && b[1] == 0 && b[2] == 0 && b[3] == 0)
        wide = QStringConverter::Utf32LE;
    else if (ASize >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == '<')
        wide = QStringConverter::Utf32BE;
    else if (ASize >= 2 && b[0] == '<' && b[1] == 0)
        wide = QStringConverter::Utf16LE;
    else if (ASize >= 2 && b[0] == 0 && b[1] == '<')
        wide = QStringConverter::Utf16BE;

    if (wide) {
        QStringDecoder decoder(*wide, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(AData + skip, qsizetype(ASize - skip)));
        const bool utf32 = *wide == QStringConverter::Utf32LE || *wide == QStringConverter::Utf32BE;
        // The decoder passes a lone surrogate through; it is no character.
        bool lone = false;
        // A high surrogate followed by a low one is stepped over as a pair. Any other surrogate
        // sets lone, which ends the loop.
        for (qsizetype i = 0; i < text.size() && !lone; ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else
                lone = text[i].isSurrogate();
        }
        if (decoder.hasError() || lone)
            NotWellFormed(std::string("the bytes are not valid ") + (utf32 ? "UTF-32" : "UTF-16"));
        AStorage = text.toStdString();
        const std::string declared = DeclaredEncoding(AStorage);
        const QByteArray name = QByteArray::fromStdString(declared).toUpper();
        // The name is upper-cased first, so "utf-16le" matches "UTF-16". "UCS-2" is accepted for
        // UTF-16 only; a UTF-32 name on UTF-16 bytes is refused.
        if (!declared.empty() && !name.startsWith(utf32 ? "UTF-32" : "UTF-16") && !(!utf32 && name == "UCS-2"))
            NotWellFormed("the declaration names the encoding \"" + declared + "\" but the bytes are " +
                          (utf32 ? "UTF-32" : "UTF-16"));
        AText = AStorage;
        return;
    }

    const bool bom = StartsWith(bytes, "\xEF\xBB\xBF");
    const std::string_view body = bom ? bytes.substr(3) : bytes;
    const std::string declared = DeclaredEncoding(body);
    // A byte order mark wins: with one, only a UTF-8 name or none is accepted. Without one, a
    // missing declaration or a missing encoding means UTF-8.
    if (bom || declared.empty() || IsUtf8Name(declared)) {
        if (bom && !declared.empty() && !IsUtf8Name(declared))
            NotWellFormed("the declaration names the encoding \"" + declared + "\" but the bytes start as UTF-8");
        if (!QByteArrayView(body.data(), qsizetype(body.size())).isValidUtf8())
            NotWellFormed("the bytes are not valid UTF-8");
        // AText points into the caller's bytes and AStorage is left untouched, so AData must
        // outlive every use of AText.
        AText = body;
        return;
    }
    const QByteArray name = QByteArray::fromStdString(declared).toUpper();
    // These bytes matched none of the wide patterns, so a wide name cannot be true. name.left(6)
    // turns "UTF-16LE" into "UTF-16" and leaves "UCS-2" whole.
    if (name.startsWith("UTF-16") || name.startsWith("UTF-32") || name == "UCS-2")
        NotWellFormed("the declaration names the encoding \"" + declared + "\" but the bytes are not " +
                      name.left(6).toStdString());
    QStringDecoder decoder(declared.c_str(), QStringConverter::Flag::Stateless);
    // isValid is false when Qt knows no encoding by the declared name.
    if (!decoder.isValid())
        NotWellFormed("the declaration names the encoding \"" + declared + "\", which cannot be read");
    const QString text = decoder.decode(QByteArrayView(body.data(), qsizetype(body.size())));
    if (decoder.hasError())
        NotWellFormed("the bytes are not valid " + declared);
    AStorage = text.toStdString();
    AText = AStorage;
}

} // namespace DocumentCheck

bool IsUtf8Name(const std::string &AName)
{
    // Both spellings match in any letter case, so "utf-8" and "Utf8" count, while "UTF_8" does
    // not.
    return QByteArrayView(AName.data(), qsizetype(AName.size())).compare("UTF-8", Qt::CaseInsensitive) == 0 ||
           QByteArrayView(AName.data(), qsizetype(AName.size())).compare("UTF8", Qt::CaseInsensitive) == 0;
}
