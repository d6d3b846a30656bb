#include "document/XmlWriter.h"

#include <utility>
#include <vector>

#include "document/AsciiCase.h"
#include "document/DocumentError.h"
#include "document/Utf8.h"

namespace xml {

namespace {

// First the document as UTF-8 text with the line breaks the tree holds; the encoding
// step then decides how each character is written.
class Markup {
public:
    std::string text;

    void Raw(std::string_view s) { text += s; }

    // No named entity is ever written, so that any reader can read the file back. Runs
    // without such a character, nearly all of a file, go in whole.
    void Escaped(std::string_view s)
    {
        while (!s.empty()) {
            std::size_t plain = 0;
            while (plain < s.size() && !NeedsReference(s[plain]))
                ++plain;
            text.append(s.data(), plain);
            if (plain == s.size())
                return;
            switch (s[plain]) {
            case '"':
                text += "&#34;";
                break;
            case '&':
                text += "&#38;";
                break;
            case '\'':
                text += "&#39;";
                break;
            case '<':
                text += "&#60;";
                break;
            default:
                text += "&#62;";
                break;
            }
            s.remove_prefix(plain + 1);
        }
    }

    static bool NeedsReference(char c)
    {
        return c == '"' || c == '&' || c == '\'' || c == '<' || c == '>';
    }

    void Declaration(const Document& document)
    {
        const auto& loaded = document.declaration;
        text += "<?xml version=\"";
        text += loaded.version.empty() ? "1.0" : loaded.version;
        text += "\" encoding=\"";
        text += WritesUtf8(document) ? "UTF-8" : "UTF-16";
        text += '"';
        if (loaded.standalone) {
            text += " standalone=\"";
            text += *loaded.standalone;
            text += '"';
        }
        text += "?>\n";
    }

    // "]]>" would end the section early: it is split between two sections that follow each
    // other, which readers join again.
    void CData(std::string_view s)
    {
        Raw("<![CDATA[");
        for (std::size_t end; (end = s.find("]]>")) != std::string_view::npos;) {
            Raw(s.substr(0, end + 2));
            Raw("]]><![CDATA[");
            s.remove_prefix(end + 2);
        }
        Raw(s);
        Raw("]]>");
    }

    void StartTag(const Node& element)
    {
        text += '<';
        text += element.Name();
        for (const auto& attribute : element.Attributes()) {
            text += ' ';
            text += attribute.name;
            text += "=\"";
            Escaped(attribute.value);
            text += '"';
        }
        text += '>';
    }

    void EndTag(const Node& element)
    {
        text += "</";
        text += element.Name();
        text += '>';
    }

    void Leaf(const Node& node)
    {
        switch (node.Type()) {
        case NodeType::Text:
            Escaped(node.Value());
            break;
        case NodeType::CData:
            CData(node.Value());
            break;
        case NodeType::Comment:
            Raw("<!--"), Raw(node.Value()), Raw("-->");
            break;
        case NodeType::ProcessingInstruction:
            Raw("<?"), Raw(node.Name()), Raw(" "), Raw(node.Value()), Raw("?>");
            break;
        case NodeType::EntityReference:
            Raw("&"), Raw(node.Name()), Raw(";");
            break;
        case NodeType::DocumentType:
            Raw(node.Value());
            break;
        case NodeType::Document:
        case NodeType::Element:
            break;
        }
    }

    // Walks the subtree with its own stack: a deeply nested tree must not exhaust the
    // call stack.
    void Subtree(const Node& top)
    {
        if (!top.IsElement()) {
            Leaf(top);
            return;
        }
        std::vector<std::pair<const Node*, std::size_t>> open;
        StartTag(top);
        open.emplace_back(&top, 0);
        while (!open.empty()) {
            auto& [element, next] = open.back();
            if (next == element->ChildCount()) {
                EndTag(*element);
                open.pop_back();
                continue;
            }
            const Node* child = element->ChildAt(next++);
            if (child->IsElement()) {
                StartTag(*child);
                open.emplace_back(child, 0); // invalidates element/next; the loop re-reads them
            } else {
                Leaf(*child);
            }
        }
    }
};

// Written as it stands in UTF-8: a tab or a printable ASCII character.
bool IsPlainAscii(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u < 0x80) || c == '\t';
}

[[noreturn]] void ThrowInvalidText()
{
    throw EDocumentError("The document holds text that is not valid UTF-8");
}

// UTF-8 for other programs: CR LF line breaks and none of the characters XML forbids.
std::string EncodeUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    bool afterCr = false;
    for (std::size_t pos = 0; pos < text.size();) {
        // Printable ASCII, the bulk of any control file, is copied in whole runs.
        std::size_t run = pos;
        while (run < text.size() && IsPlainAscii(text[run]))
            ++run;
        if (run > pos) {
            out.append(text, pos, run - pos);
            pos = run;
            afterCr = false;
            continue;
        }
        const std::size_t start = pos;
        const char32_t c = utf8::Next(text, pos);
        if (c == utf8::kInvalid)
            ThrowInvalidText();
        if (c == '\n') {
            if (!afterCr)
                out += '\r';
            out += '\n';
        } else if (c == '\t' || c == '\r' || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF)) {
            out.append(text, start, pos - start);
        }
        afterCr = c == '\r';
    }
    return out;
}

// UTF-16 keeps every character and every line break exactly as the document has it.
std::string EncodeUtf16(std::string_view text)
{
    std::string out;
    out.reserve(2 + text.size() * 2);
    out += "\xFF\xFE";
    const auto unit = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8::Next(text, pos);
        if (c == utf8::kInvalid)
            ThrowInvalidText();
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

} // namespace

bool WritesUtf8(const Document& document)
{
    const std::string& name = document.declaration.encoding;
    return name.empty() || EqualsIgnoringAsciiCase(name, "UTF-8");
}

std::string Serialize(const Document& document)
{
    Markup markup;
    markup.Declaration(document);
    for (std::size_t i = 0; i < document.ChildCount(); ++i) {
        markup.Subtree(*document.ChildAt(i));
        markup.Raw("\n");
    }
    return WritesUtf8(document) ? EncodeUtf8(markup.text) : EncodeUtf16(markup.text);
}

} // namespace xml
