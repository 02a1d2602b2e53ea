// The load of a UTF-8 document checks, copies and parses it in one pass; every other
// document (UTF-16 here) goes through the checks one by one. Both must keep and refuse
// exactly the same documents, with the same reasons, wherever in the text (and so
// wherever in a block of the fast copy) the telling character stands.
#include "model/unProject.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The outcome of a parse: the document as saved, or the reason it was refused. AOwned: the
// parse takes the bytes over, as a file's are, and may hold long texts decoded meanwhile.
std::string Outcome(const std::string &ABytes, bool AOwned = false)
{
    pugi::xml_document doc;
    try {
        if (AOwned)
            ParseProjectDocument(doc, QByteArray::fromStdString(ABytes));
        else
            ParseProjectDocument(doc, ABytes.data(), ABytes.size());
    } catch (const EProjectError &e) {
        if (doc.first_child())
            return "refused but the document was kept";
        return std::string("refused: ") + e.what();
    }
    return ProjectDocumentText(doc);
}

// The same text as UTF-16LE with a byte order mark.
std::string Utf16(const std::string &AUtf8)
{
    const QString text = QString::fromUtf8(AUtf8.data(), qsizetype(AUtf8.size()));
    std::string bytes = "\xFF\xFE";
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// A hexadecimal text with AInsert at AAt, inside a project: long enough that the one pass
// leaves it out of the parsed buffer when it is the element's whole, plain content.
constexpr size_t cHexLength = 1100;
std::string Document(const std::string &AInsert, size_t AAt)
{
    std::string hex;
    for (int i = 0; hex.size() < cHexLength; ++i)
        hex += "0123456789ABCDEF"[i % 16];
    hex.insert(AAt, AInsert);
    return "<Project><VoiceCommands><VoiceCommand><PCMData>" + hex +
           "</PCMData></VoiceCommand></VoiceCommands></Project>";
}

const size_t cOffsets[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 160, cHexLength - 1, cHexLength};

} // namespace

TEST(ProjectLoad, OnePassAndStepByStepAgreeWhereverACharacterStands)
{
    const std::vector<std::string> inserts = {
        // Kept: line ends (normalized), characters of every UTF-8 length, references,
        // lone brackets, comments, CDATA, processing instructions, elements with attributes.
        "\r\n", "\r", "\r\r\n", "\n\r", "\t", "\xC3\xA9", "\xE2\x82\xAC", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80",
        "\xF4\x8F\xBF\xBF", "\x7F", "&amp;", "&#13;", "&#x10FFFF;", "]", "]]", "<!-- c\r\n -->",
        "<![CDATA[a\rb]]>", "<?pi a\rb?>", "<X a='1' b=\"\xC3\xA9\"/>", "<X\r\na='1'></X>",
        // Refused: controls, characters XML does not allow, "]]>", undefined entities, "<" in a
        // value, an attribute twice, a late declaration, a comment with "--", a stray end tag.
        "\x01", std::string(1, '\0'), "\x1F", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "]]>", "&nope;", "&#1;",
        "<X a='<'/>", "<X a='1' a='2'/>", "<?xml version='1.0'?>", "<!-- a -- b -->", "</X>",
        // Hexadecimal digits: held decoded while the bytes are released only where the text
        // comes back exactly (upper case, whole pairs).
        "00", "ab", "A", "0123456789abcdef",
    };
    for (const std::string &insert : inserts)
        for (const size_t at : cOffsets) {
            const std::string utf8 = Document(insert, at);
            const std::string outcome = Outcome(utf8);
            EXPECT_EQ(outcome, Outcome(Utf16(utf8))) << "insert #" << (&insert - inserts.data()) << " at " << at;
            EXPECT_EQ(outcome, Outcome(utf8, true)) << "insert #" << (&insert - inserts.data()) << " at " << at;
            EXPECT_EQ(outcome.find('\r'), std::string::npos) << "a carriage return was kept";
        }
    // Around the root, where no text may stand.
    for (const std::string &text : {std::string("\r\n<Project/>\r\n"), std::string("<Project/>\r"),
                                    std::string("<?pi x?>\r<Project/>"), std::string("<Project/>x"),
                                    std::string("<Project/>\xC2\xA0"), std::string("<!--\xE2\x82\xAC--><Project/>")})
        EXPECT_EQ(Outcome(text), Outcome(Utf16(text))) << text;
    // Long texts before and after a fault pugixml finds: it is reported where it stands in
    // the text, not in the shorter buffer the parser was given.
    const std::string hex(2000, 'A');
    for (const std::string &text :
         {"<Project><A>" + hex + "</A><B>" + hex + "</B></Project", "<Project><A>" + hex + "</A><B></Project>",
          "<Project><A>" + hex + "</A>\r\n<B x='1' y='2'>" + hex + "</B></C></Project>",
          "<Project><A/><B>" + hex + "</B><C a=1>" + hex + "</C></Project>"}) {
        const std::string outcome = Outcome(text);
        EXPECT_EQ(outcome.rfind("refused: ", 0), 0u) << outcome.substr(0, 80);
        EXPECT_EQ(outcome, Outcome(Utf16(text)));
        EXPECT_EQ(outcome, Outcome(text, true));
    }
}

TEST(ProjectLoad, BytesThatAreNotUtf8AreRefusedWhereverTheyStand)
{
    // Overlong forms, surrogates, beyond U+10FFFF, lone and missing continuation bytes.
    for (const std::string bad : {"\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xED\xA0\x80",
                                  "\xED\xBF\xBF", "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
                                  "\xF5\x80\x80\x80", "\xFF", "\x80", "\xBF", "\xC3", "\xE2\x82", "\xF0\x9F\x98",
                                  "\xC3\x41", "\xE2\x41\xAC"})
        for (const size_t at : cOffsets)
            EXPECT_EQ(Outcome(Document(bad, at)), "refused: the document is not well-formed XML: the bytes are not valid UTF-8")
                << "at " << at;
    // Cut off inside a character at the very end.
    EXPECT_EQ(Outcome("<Project/>\xE2\x82"), "refused: the document is not well-formed XML: the bytes are not valid UTF-8");
}

TEST(ProjectLoad, LongHexadecimalTextsAreReadWhole)
{
    // Large enough for every block size of the copy, with a lower-case run and an odd last digit.
    std::string hex;
    for (int i = 0; i < 4099; ++i)
        hex += "0123456789ABCDEFabcdef"[i % 22];
    pugi::xml_document doc;
    const std::string text = "<Project><PCMData>\r\n" + hex + "\r\n</PCMData></Project>";
    ParseProjectDocument(doc, text.data(), text.size());
    const QByteArray bytes = TValueCodec::HexToBytes(doc.child("Project").child("PCMData").text().get());
    ASSERT_EQ(bytes.size(), 2049);
    EXPECT_EQ(bytes, QByteArray::fromHex(QByteArray::fromStdString(hex.substr(0, 4098))));
}

TEST(ProjectLoad, LongTextsGoBackToTheirElements)
{
    // Left out of the parsed buffer and given back afterwards: each to its own element, among
    // elements with and without attributes, empty and nested ones, and beside texts that stay.
    const std::string a(1024, 'a'), b(3000, 'B'), c = std::string(1500, 'c') + "\xC3\xA9\t\n";
    const std::string saved = "<?xml version=\"1.0\"?><!DOCTYPE Project><Project><X/><Y/><PCMData>" + a +
                             "</PCMData><Z k=\"v\"><Deep><Deeper>" + b + "</Deeper></Deep><Q>short</Q></Z>"
                             "<Template a=\"1\">" + c + "</Template><W>" + b + "<!--x--></W><V>" + a +
                             "<I/></V><T>" + std::string(1023, 'd') + "</T><U>" + b + "</U></Project>";
    std::string text = saved;
    text.replace(text.find("<Y/>"), 4, "<Y></Y>");
    // Compared whole, reported short: the texts run to kilobytes.
    EXPECT_TRUE(Outcome(text) == saved) << Outcome(text).substr(0, 200);
    EXPECT_TRUE(Outcome(Utf16(text)) == saved);
    EXPECT_TRUE(Outcome(text, true) == saved);
    // Recordings as the editor writes them are held decoded meanwhile and written back as they were.
    std::string upper;
    for (int i = 0; i < 4000; ++i)
        upper += "0123456789ABCDEF"[(i * 7) % 16];
    const std::string project = "<Project><PCMData>" + upper + "</PCMData><Template>" + upper.substr(0, 1026) +
                                "</Template><Q>" + upper + "</Q></Project>";
    EXPECT_TRUE(Outcome(project, true) == project);
}
