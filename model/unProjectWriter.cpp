#include "model/unProjectWriter.h"

#include "model/unDocumentCheck.h"

#include <cstring>
#include <utility>

namespace {

// Passes the written bytes on with every carriage return as "&#13;". After a
// parse (which turns line ends into line feeds) a carriage return can only stand
// in a text set by the editor, where a raw one would come back as a line feed.
class TCarriageReturnWriter final : public pugi::xml_writer {
public:
    explicit TCarriageReturnWriter(pugi::xml_writer &ATarget) : FTarget(ATarget) {}
    void write(const void *AData, size_t ASize) override
    {
        const char *s = static_cast<const char *>(AData);
        const char *end = s + ASize;
        while (s < end) {
            const char *cr = static_cast<const char *>(std::memchr(s, '\r', size_t(end - s)));
            if (!cr) {
                FTarget.write(s, size_t(end - s));
                return;
            }
            if (cr > s)
                FTarget.write(s, size_t(cr - s));
            FTarget.write("&#13;", 5);
            s = cr + 1;
        }
    }

private:
    pugi::xml_writer &FTarget;
};

} // namespace

void WriteProjectDocument(const pugi::xml_document &ADocument, pugi::xml_writer &AWriter)
{
    TCarriageReturnWriter writer(AWriter);
    const pugi::xml_node first = ADocument.first_child();
    const pugi::xml_attribute encoding =
        first.type() == pugi::node_declaration ? first.attribute("encoding") : pugi::xml_attribute();
    if (!encoding || IsUtf8Name(encoding.value())) {
        ADocument.save(writer, "", cProjectFormatOptions, pugi::encoding_utf8);
        return;
    }
    // A declaration built in memory with another encoding: written as UTF-8.
    pugi::xml_document declaration;
    declaration.append_copy(first).attribute("encoding").set_value("UTF-8");
    declaration.save(writer, "", cProjectFormatOptions, pugi::encoding_utf8);
    for (pugi::xml_node n = first.next_sibling(); n; n = n.next_sibling())
        n.print(writer, "", cProjectFormatOptions, pugi::encoding_utf8);
}

namespace {
struct TStringWriter final : pugi::xml_writer {
    std::string FText;
    void write(const void *AData, size_t ASize) override
    {
        FText.append(static_cast<const char *>(AData), ASize);
    }
};
} // namespace

std::string ProjectDocumentText(const pugi::xml_document &ADocument)
{
    TStringWriter writer;
    WriteProjectDocument(ADocument, writer);
    return std::move(writer.FText);
}
