/*
 * Finds, creates, reads and writes elements by name on top of the node tree. Lookup by name falls
 * back to creating the element, laid out with line breaks and indents as text nodes. Values are
 * read and written only on elements that are empty or hold a single text or CDATA node, and bad
 * requests end in exceptions.
 */
#include "document/XmlAccess.h"

#include "document/DocumentError.h"
#include "document/Utf8.h"

namespace xml {

namespace {

// A prefixed element answers to its full name and to the part after the colon: a:b is found as
// "a:b" and as "b".
bool Answers(const Node& node, std::string_view name)
{
    return node.IsElement() &&
           (node.Name() == name || (!node.Prefix().empty() && node.LocalName() == name));
}

std::string_view KindOf(NodeType type)
{
    switch (type) {
    case NodeType::Document:
        return "document";
    case NodeType::Element:
        return "element";
    case NodeType::Text:
        return "text";
    case NodeType::CData:
        return "CDATA section";
    case NodeType::Comment:
        return "comment";
    case NodeType::ProcessingInstruction:
        return "processing instruction";
    case NodeType::EntityReference:
        return "entity reference";
    case NodeType::DocumentType:
        return "document type";
    }
    return "unknown";
}

// An element created here must be writable as a well-formed tag; names come from code,
// so a rough check against the characters that end or break a tag is enough.
bool IsPlausibleName(std::string_view name)
{
    if (name.empty() || !utf8::IsValid(name))
        return false;
    const unsigned char first = static_cast<unsigned char>(name.front());
    if ((first >= '0' && first <= '9') || first == '-' || first == '.' || first == ':')
        return false;
    for (char c : name) {
        // Unsigned, so that bytes of characters above ASCII are not negative and taken for control
        // characters by the next test.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 ||
            std::string_view("!\"#$%&'()*+,/;<=>?@[\\]^`{|}~").find(c) != std::string_view::npos)
            return false;
    }
    return name.back() != ':';
}

std::string Quoted(std::string_view name)
{
    return "\"" + std::string(name) + "\"";
}

// No children counts as an empty value; a lone comment or element does not count as one.
bool HoldsValue(const Node& element)
{
    if (element.ChildCount() == 0)
        return true;
    if (element.ChildCount() > 1)
        return false;
    const NodeType type = element.ChildAt(0)->Type();
    return type == NodeType::Text || type == NodeType::CData;
}

} // namespace

// The first match in document order wins; later children of the same name are not reached.
Node* FindChild(const Node& parent, std::string_view name)
{
    for (std::size_t i = 0; i < parent.ChildCount(); ++i)
        if (Answers(*parent.ChildAt(i), name))
            return parent.ChildAt(i);
    return nullptr;
}

Node& AppendNewElement(Node& parent, std::string_view name)
{
    if (!parent.CanHoldChildren())
        throw EDocumentError("Cannot add element " + Quoted(name) + " to a " +
                             std::string(KindOf(parent.Type())) + " node");
    if (!IsPlausibleName(name))
        throw EDocumentError("Invalid element name " + Quoted(name));

    std::string qualified(name);
    // A name without a prefix of its own takes the parent's: "b" under a:x becomes a:b.
    if (!parent.Prefix().empty() && name.find(':') == std::string_view::npos)
        qualified = std::string(parent.Prefix()) + ":" + qualified;
    Document& document = *parent.OwnerDocument();
    // Directly under the document no layout text is added.
    if (parent.Type() == NodeType::Document)
        return *parent.AppendChild(document.NewElement(qualified));

    // The line break with the parent's own indent, one unit for each level of its depth. At depth
    // 1 an empty parent gets line break and unit, one more unit, the element, then line break and
    // unit again for its closing tag.
    std::string lineBreak(kLayoutLineBreak);
    for (std::size_t level = parent.ElementDepth(); level > 0; --level)
        lineBreak += kIndentUnit;
    // A parent with children is taken to end in such a line break already, left by the previous
    // call, so only the extra unit is added.
    if (parent.ChildCount() == 0)
        parent.AppendChild(document.NewText(lineBreak));
    parent.AppendChild(document.NewText(kIndentUnit));
    Node* added = parent.AppendChild(document.NewElement(qualified));
    parent.AppendChild(document.NewText(lineBreak));
    return *added;
}

// May change the tree: a missing child is created and returned.
Node& ChildByName(Node& parent, std::string_view name)
{
    if (Node* found = FindChild(parent, name))
        return *found;
    // A document has one root element, so a second is refused rather than created.
    if (parent.Type() == NodeType::Document && static_cast<Document&>(parent).DocumentElement())
        throw EDocumentError("Node " + Quoted(name) + " not found");
    return AppendNewElement(parent, name);
}

Node& ChildAt(const Node& parent, std::int32_t position)
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (position < 0 || static_cast<std::size_t>(position) >= parent.ChildCount())
        throw EListError("List index out of bounds (" + std::to_string(position) + ")");
    return *parent.ChildAt(static_cast<std::size_t>(position));
}

std::string ReadValue(const Node& element)
{
    return std::string(ValueView(element));
}

// Gives a view and no copy; ReadValue is for callers that need a string of their own.
std::string_view ValueView(const Node& element)
{
    if (!HoldsValue(element))
        throw EDocumentError("Element does not contain a single text node");
    return element.ChildCount() == 0 ? std::string_view() : element.ChildAt(0)->Value();
}

void WriteValue(Node& element, const std::string& value)
{
    // Both checks come before any change, so a refused value leaves the element as it was.
    if (!HoldsValue(element))
        throw EDocumentError("Element does not contain a single text node");
    if (!utf8::IsValid(value))
        throw EDocumentError("The value is not valid UTF-8 text");
    // An existing CDATA section stays one, since only its value is replaced. An empty value on an
    // element without children still adds a text node.
    if (element.ChildCount() == 0)
        element.AppendChild(element.OwnerDocument()->NewText(value));
    else
        element.ChildAt(0)->SetValue(value);
}

} // namespace xml
