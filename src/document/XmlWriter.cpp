#include "document/XmlWriter.h"

#include <utility>
#include <vector>

#include "document/AsciiCase.h"
#include "document/DocumentError.h"
#include "document/Utf8.h"

namespace xml {

namespace {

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
// Text comes in pieces that end on whole characters; a CR at the end of one piece still
// pairs with an LF at the start of the next.
class Utf8Encoder {
public:
    void Encode(std::string_view text, std::string& out)
    {
        for (std::size_t pos = 0; pos < text.size();) {
            // Printable ASCII, the bulk of any control file, is copied in whole runs.
            std::size_t run = pos;
            while (run < text.size() && IsPlainAscii(text[run]))
                ++run;
            if (run > pos) {
                out.append(text, pos, run - pos);
                pos = run;
                FAfterCr = false;
                continue;
            }
            const std::size_t start = pos;
            const char32_t c = utf8::Next(text, pos);
            if (c == utf8::kInvalid)
                ThrowInvalidText();
            if (c == '\n') {
                if (!FAfterCr)
                    out += '\r';
                out += '\n';
            } else if (c == '\t' || c == '\r' || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF)) {
                out.append(text, start, pos - start);
            }
            FAfterCr = c == '\r';
        }
    }

private:
    bool FAfterCr = false;
};

// UTF-16 keeps every character and every line break exactly as the document has it.
void EncodeUtf16(std::string_view text, std::string& out)
{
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
}

// Where text may be cut so that no character is split: before a lead byte at the end
// whose sequence is not complete yet. Bytes that are no UTF-8 at all are not held back;
// the encoder refuses them wherever they stand.
std::size_t WholeCharactersEnd(std::string_view text)
{
    const std::size_t size = text.size();
    for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: its lead stands further back
        std::size_t length = 1;
        if ((byte & 0xE0) == 0xC0)
            length = 2;
        else if ((byte & 0xF0) == 0xE0)
            length = 3;
        else if ((byte & 0xF8) == 0xF0)
            length = 4;
        return length > back ? size - back : size;
    }
    return size;
}

// The document as UTF-8 text with the line breaks the tree holds, made in pieces; each
// piece is encoded as the file wants it and handed on.
class Markup {
public:
    Markup(bool utf8, const std::function<void(std::string_view)>& write)
        : FUtf8(utf8), FWrite(write)
    {
        text.reserve(kPiece + kPiece / 4);
        if (!FUtf8)
            FEncoded = "\xFF\xFE";
    }

    std::string text;

    // Hands on what is made once a piece is full; called between nodes.
    void MaybeFlush()
    {
        if (text.size() >= kPiece)
            Flush(false);
    }

    // last: nothing follows, so nothing is held back.
    void Flush(bool last)
    {
        const std::size_t cut = last ? text.size() : WholeCharactersEnd(text);
        const std::string_view ready(text.data(), cut);
        if (FUtf8)
            FEncoder.Encode(ready, FEncoded);
        else
            EncodeUtf16(ready, FEncoded);
        text.erase(0, cut);
        if (!FEncoded.empty())
            FWrite(FEncoded);
        FEncoded.clear();
    }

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
            MaybeFlush();
            if (child->IsElement()) {
                StartTag(*child);
                open.emplace_back(child, 0); // invalidates element/next; the loop re-reads them
            } else {
                Leaf(*child);
            }
        }
    }

private:
    // Large enough that writing costs few system calls, small beside any document.
    static constexpr std::size_t kPiece = 64 * 1024;

    bool FUtf8;
    const std::function<void(std::string_view)>& FWrite;
    Utf8Encoder FEncoder;
    std::string FEncoded;
};

} // namespace

bool WritesUtf8(const Document& document)
{
    const std::string& name = document.declaration.encoding;
    return name.empty() || EqualsIgnoringAsciiCase(name, "UTF-8");
}

void Write(const Document& document, const std::function<void(std::string_view)>& write)
{
    Markup markup(WritesUtf8(document), write);
    markup.Declaration(document);
    for (std::size_t i = 0; i < document.ChildCount(); ++i) {
        markup.Subtree(*document.ChildAt(i));
        markup.Raw("\n");
        markup.MaybeFlush();
    }
    markup.Flush(true);
}

std::string Serialize(const Document& document)
{
    std::string bytes;
    Write(document, [&bytes](std::string_view piece) { bytes += piece; });
    return bytes;
}

} // namespace xml
