#include "model/unDocumentCheck.h"

#include "model/unCheckedCopy.h"
#include "model/unDecodedTexts.h"
#include "model/unDocumentEncoding.h"
#include "model/unLongTexts.h"
#include "model/unMarkupCheck.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// The document is read in one pass where it can be (ParseUtf8InPlace); anything that pass
// does not take goes through the checks one by one, which refuse the same documents with the
// same reasons.

using namespace DocumentCheck;

namespace {

// The usual document in one pass: UTF-8 without a declaration or with one that
// says UTF-8, checked and copied with its line ends normalized into a buffer that
// the document parses in place and keeps. False, ADocument untouched, for any
// other document and for any fault, which the checks one by one then find and
// name as before. ANeedsTreeCheck: whether WellFormednessFault must still walk the
// tree.
// AOwned: the bytes AData points into, when they may be released as soon as the document no
// longer needs them; they are released only when this returns true.
// ADecoded: where the long texts held decoded go instead of back into the document.
bool ParseUtf8InPlace(pugi::xml_document &ADocument, const char *AData, size_t ASize, bool &ANeedsTreeCheck,
                      QByteArray *AOwned, TDecodedTexts *ADecoded)
{
    const auto *b = reinterpret_cast<const unsigned char *>(AData);
    // A byte order mark or the zero bytes of UTF-16 or UTF-32.
    if (ASize < 2 || b[0] == 0 || b[1] == 0 || b[0] == 0xFF || b[0] == 0xFE)
        return false;
    const std::string_view bytes(AData, ASize);
    std::string_view body = StartsWith(bytes, "\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
    if (body.empty())
        return false;
    struct TFree {
        void operator()(char *ABuffer) const { pugi::get_memory_deallocation_function()(ABuffer); }
    };
    std::unique_ptr<char, TFree> buffer;
    size_t length = 0;
    std::vector<TLongText> longTexts;
    try {
        const std::string declared = DeclaredEncoding(body);
        if (!declared.empty() && !IsUtf8Name(declared))
            return false;
        buffer.reset(static_cast<char *>(pugi::get_memory_allocation_function()(body.size())));
        if (!buffer)
            return false;
        TCheckedCopyResult copy = CheckedCopy(body, buffer.get());
        length = copy.Length;
        ANeedsTreeCheck = copy.NeedsTreeCheck;
        longTexts = std::move(copy.LongTexts);
    } catch (const EProjectError &) {
        return false;
    }
    // Without its long texts a project's markup is a few percent of the file: the document
    // keeps a buffer of that size, not one of the file's.
    if (length < body.size() / 2) {
        if (char *fitted = static_cast<char *>(pugi::get_memory_allocation_function()(std::max<size_t>(length, 1)))) {
            std::memcpy(fitted, buffer.get(), length);
            buffer.reset(fitted);
        }
    }
    // The document owns the buffer from here on, whether the parse succeeds or not.
    const pugi::xml_parse_result result =
        ADocument.load_buffer_inplace_own(buffer.release(), length, cProjectParseOptions, pugi::encoding_utf8);
    const std::vector<pugi::xml_node> elements = result ? LongTextElements(ADocument, longTexts)
                                                        : std::vector<pugi::xml_node>();
    if (result && elements.size() == longTexts.size()) {
        // Decoded straight away when they are to be handed out, or to let the bytes go early.
        if ((AOwned || ADecoded) && StashLongTexts(body, longTexts) && AOwned) {
            *AOwned = QByteArray();
            body = {};
        }
        GiveLongTexts(elements, body, longTexts, ADecoded);
        return true;
    }
    ADocument.reset();
    // Without texts left out, the error's offset is that of the text the checks one by one
    // would parse.
    if (!result && longTexts.empty())
        NotWellFormed(std::string(result.description()) + " at byte " + std::to_string(result.offset));
    return false;
}

void ParseDocument(pugi::xml_document &ADocument, const void *AData, size_t ASize, QByteArray *AOwned,
                   TDecodedTexts *ADecoded)
{
    ADocument.reset();
    bool treeCheck = true;
    if (!ParseUtf8InPlace(ADocument, static_cast<const char *>(AData), ASize, treeCheck, AOwned, ADecoded)) {
        treeCheck = true;
        std::string decoded, normalized;
        std::string_view text;
        DecodeDocument(static_cast<const char *>(AData), ASize, decoded, text);
        CheckCharacters(text);
        TTextRuns runs{text};
        CheckMarkup(text, runs);
        text = NormalizeLineEnds(text, normalized);
        const pugi::xml_parse_result result =
            ADocument.load_buffer(text.data(), text.size(), cProjectParseOptions, pugi::encoding_utf8);
        if (!result) {
            ADocument.reset();
            NotWellFormed(std::string(result.description()) + " at byte " + std::to_string(result.offset));
        }
    }
    const std::string fault = treeCheck ? WellFormednessFault(ADocument) : std::string();
    if (!fault.empty()) {
        ADocument.reset();
        NotWellFormed(fault);
    }
    // The text is held as UTF-8 now; a declaration must say so, or a save would
    // write UTF-8 under another name.
    pugi::xml_node declaration = ADocument.first_child();
    if (declaration.type() == pugi::node_declaration)
        if (pugi::xml_attribute encoding = declaration.attribute("encoding"))
            encoding.set_value("UTF-8");
}

} // namespace

void ParseProjectDocument(pugi::xml_document &ADocument, const void *AData, size_t ASize, TDecodedTexts *ADecoded)
{
    ParseDocument(ADocument, AData, ASize, nullptr, ADecoded);
}

void ParseProjectDocument(pugi::xml_document &ADocument, QByteArray &&ABytes, TDecodedTexts *ADecoded)
{
    // Held here, so that the caller's array is empty afterwards whatever happens.
    QByteArray bytes = std::move(ABytes);
    // Bytes shared with another array stay where they are until the parse ends.
    ParseDocument(ADocument, bytes.constData(), size_t(bytes.size()), bytes.isDetached() ? &bytes : nullptr, ADecoded);
}
