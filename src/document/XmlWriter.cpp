/*
 * Turns a document tree into the bytes of a control file, in UTF-8 or UTF-16. Write picks the
 * output object by the encoding name the document remembers and gives it to a TreeWriter, which
 * sends the declaration, then each top-level node with everything below it, and at last tells the
 * output to finish. The walk is the same for both encodings, since only the output deals with
 * them. Serialize takes the same path and gathers the pieces in a string.
 */
#include "document/XmlWriter.h"

#include <utility>
#include <vector>

#include "document/AsciiCase.h"
#include "document/Utf16Output.h"
#include "document/Utf8Output.h"

namespace xml {

namespace {

// The document as markup, handed to an output that encodes it as the file wants it.
template <class Output>
class TreeWriter {
public:
    explicit TreeWriter(Output& out) : FOut(out) {}

    // This method's name hides the type of the same name inside the class, hence the qualified
    // xml::Document.
    void Document(const xml::Document& document)
    {
        Declaration(document);
        for (std::size_t i = 0; i < document.ChildCount(); ++i) {
            Subtree(*document.ChildAt(i));
            FOut.Markup("\n");
        }
        FOut.Finish();
    }

private:
    void Declaration(const xml::Document& document)
    {
        const auto& loaded = document.declaration;
        FOut.Literal("<?xml version=\"");
        if (loaded.version.empty())
            FOut.Literal("1.0");
        else
            FOut.Markup(loaded.version);
        // Names the encoding that is really written, by the same test as Write, not the remembered
        // name: a document that remembers ISO-8859-1 is written and declared as UTF-16.
        FOut.Literal(WritesUtf8(document) ? "\" encoding=\"UTF-8\"" : "\" encoding=\"UTF-16\"");
        if (loaded.standalone) {
            FOut.Literal(" standalone=\"");
            FOut.Markup(*loaded.standalone);
            FOut.Literal("\"");
        }
        FOut.Literal("?>");
        FOut.Markup("\n");
    }

    // "]]>" would end the section early: it is split between two sections that follow each
    // other, which readers join again.
    void CData(std::string_view s)
    {
        FOut.Literal("<![CDATA[");
        // Cuts after the two brackets: a]]>b gives one section holding a]] and a second holding
        // >b, so neither contains the full end mark.
        for (std::size_t end; (end = s.find("]]>")) != std::string_view::npos;) {
            FOut.Markup(s.substr(0, end + 2));
            FOut.Literal("]]><![CDATA[");
            s.remove_prefix(end + 2);
        }
        FOut.Markup(s);
        FOut.Literal("]]>");
    }

    void StartTag(const Node& element)
    {
        const auto& attributes = element.Attributes();
        if (attributes.empty()) {
            FOut.Enclosed("<", element.Name(), ">");
            return;
        }
        FOut.Enclosed("<", element.Name(), "");
        for (const auto& attribute : attributes) {
            FOut.Enclosed(" ", attribute.name, "=\"");
            FOut.Text(attribute.value);
            FOut.Literal("\"");
        }
        FOut.Literal(">");
    }

    void EndTag(const Node& element) { FOut.Enclosed("</", element.Name(), ">"); }

    void Leaf(const Node& node)
    {
        switch (node.Type()) {
        case NodeType::Text:
            FOut.Text(node.Value());
            break;
        case NodeType::CData:
            CData(node.Value());
            break;
        case NodeType::Comment:
            FOut.Literal("<!--");
            FOut.Markup(node.Value());
            FOut.Literal("-->");
            break;
        case NodeType::ProcessingInstruction:
            FOut.Literal("<?");
            FOut.Markup(node.Name());
            FOut.Literal(" ");
            FOut.Markup(node.Value());
            FOut.Literal("?>");
            break;
        case NodeType::EntityReference:
            FOut.Enclosed("&", node.Name(), ";");
            break;
        case NodeType::DocumentType:
            FOut.Markup(node.Value());
            break;
        // Subtree writes elements itself, and InsertChild does not accept a document as a child,
        // so there is nothing to write here.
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
        // Each entry is an open element with the position of its next child, so the stack grows
        // with the nesting depth, not with the number of nodes.
        std::vector<std::pair<const Node*, std::size_t>> open;
        StartTag(top);
        open.emplace_back(&top, 0);
        while (!open.empty()) {
            auto& [element, next] = open.back();
            // True at once for an element without children, which therefore still gets a start and
            // an end tag.
            if (next == element->ChildCount()) {
                EndTag(*element);
                open.pop_back();
                continue;
            }
            // The position moves on before the child is pushed, so the walk resumes at the
            // following sibling once the child is closed.
            const Node* child = element->ChildAt(next++);
            if (child->IsElement()) {
                StartTag(*child);
                open.emplace_back(child, 0); // invalidates element/next; the loop re-reads them
            } else {
                Leaf(*child);
            }
        }
    }

    Output& FOut;
};

} // namespace

bool WritesUtf8(const Document& document)
{
    const std::string& name = document.declaration.encoding;
    return name.empty() || EqualsIgnoringAsciiCase(name, "UTF-8");
}

void Write(const Document& document, const std::function<void(std::string_view)>& write)
{
    if (WritesUtf8(document)) {
        Utf8Output out(write);
        TreeWriter(out).Document(document);
    } else {
        Utf16Output out(write);
        TreeWriter(out).Document(document);
    }
}

std::string Serialize(const Document& document)
{
    std::string bytes;
    // If writing throws, the bytes gathered so far are lost with the local string; the caller gets
    // no partial result.
    Write(document, [&bytes](std::string_view piece) { bytes += piece; });
    return bytes;
}

} // namespace xml
