#pragma once

// The document tree: one node class for every kind of node, like a DOM but only as
// much of it as the control file needs. Every node knows its parent and keeps its
// children in an array, so that the child at a position is found in constant time
// (images are addressed by position).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/ChildList.h"
#include "document/CompactText.h"

namespace xml {

enum class NodeType : std::uint8_t {
    Document,
    Element,
    Text,
    CData,
    Comment,
    ProcessingInstruction,
    EntityReference,
    DocumentType,
};

struct Attribute {
    std::string name;  // qualified, as written
    std::string value; // unescaped text
};

class Node {
public:
    // name: an element's qualified name, a processing instruction's target or an entity
    // reference's name. value: the text of a text, CDATA or comment node, the data of a
    // processing instruction, or the whole declaration of a document type.
    Node(NodeType type, std::string_view name, std::string_view value = {});
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    static std::unique_ptr<Node> MakeElement(std::string_view name)
    {
        return std::make_unique<Node>(NodeType::Element, name);
    }
    static std::unique_ptr<Node> MakeText(std::string_view text)
    {
        return std::make_unique<Node>(NodeType::Text, std::string_view{}, text);
    }

    NodeType Type() const { return static_cast<NodeType>(FParentAndType & kTypeBits); }
    bool IsElement() const { return Type() == NodeType::Element; }
    // Only a document and an element hold children.
    bool CanHoldChildren() const
    {
        return Type() == NodeType::Document || Type() == NodeType::Element;
    }
    Node* Parent() const { return reinterpret_cast<Node*>(FParentAndType & ~kTypeBits); }

    std::string_view Name() const { return NamedKind() ? FText.View() : Second(); }
    // The part of the name before the first colon, or empty.
    std::string_view Prefix() const;
    // The part of the name after the first colon, or the whole name.
    std::string_view LocalName() const;

    std::string_view Value() const { return NamedKind() ? Second() : FText.View(); }
    void SetValue(std::string_view value);

    std::vector<Attribute>& Attributes() { return Rare().attributes; }
    const std::vector<Attribute>& Attributes() const;

    std::size_t ChildCount() const { return FChildren.Size(); }
    Node* ChildAt(std::size_t position) const { return FChildren[position]; }
    Node* LastChild() const { return FChildren.Empty() ? nullptr : FChildren.Back(); }

    // Takes ownership and returns the appended node. The node must not have a parent.
    Node* AppendChild(std::unique_ptr<Node> child);
    // The same at position (0 to ChildCount()); the children from there move up by one.
    Node* InsertChildAt(std::size_t position, std::unique_ptr<Node> child);
    std::unique_ptr<Node> RemoveChildAt(std::size_t position);
    // Frees the room kept for more children; for a list that is complete.
    void CompactChildren() { FChildren.ShrinkToFit(); }
    // Removes every child from position from on for which drop(child) is true, in one pass.
    template <class Predicate>
    void RemoveChildrenIf(Predicate drop, std::size_t from = 0);

    // Counts every change to the list of children (appended, removed). What a caller learnt
    // about the children holds for as long as this count stays the same.
    std::uint32_t ChildEdits() const { return FChildren.Edits(); }

    // The number of elements that enclose this node.
    std::size_t ElementDepth() const;

private:
    friend class FastXmlReader;
    // What a reader makes: a node with the one text its kind keeps (an element's name, the
    // value of text, a CDATA section or a comment), already naming its parent, which takes
    // it among its children later (AdoptChildren).
    Node(NodeType type, std::string_view text, Node* parent, text_blocks::Runs& blocks)
        : FParentAndType(reinterpret_cast<std::uintptr_t>(parent) |
                         static_cast<std::uintptr_t>(type)),
          FText(text, blocks)
    {
    }
    // Gives a node without children all of its children at once; each already names it
    // as its parent. The list's block comes from the reader's runs.
    void AdoptChildren(Node* const* children, std::size_t count, text_blocks::Runs& blocks)
    {
        FChildren.Assign(children, count, blocks);
    }

    // A file of 100,000 images holds over a million nodes, so a node keeps one short text
    // of its own (the name of the kinds that have one, the value of the others) and its
    // kind in the low bits of its parent's address: 40 bytes. What few nodes carry (a second
    // text, attributes) lives apart, in a table of such parts that the node finds by its
    // address; a bit kept in its child list says that it has one.
    struct RarePart {
        std::string second;
        std::vector<Attribute> attributes;
    };
    class RareParts;
    bool NamedKind() const
    {
        const NodeType type = Type();
        return type == NodeType::Element || type == NodeType::ProcessingInstruction ||
               type == NodeType::EntityReference || type == NodeType::Document;
    }
    void SetParent(Node* parent)
    {
        FParentAndType = reinterpret_cast<std::uintptr_t>(parent) | (FParentAndType & kTypeBits);
    }
    std::string_view Second() const;
    RarePart& Rare();
    const RarePart* FindRare() const;

    // A node's address is a multiple of 8, which leaves three bits for the eight kinds.
    static constexpr std::uintptr_t kTypeBits = 7;
    std::uintptr_t FParentAndType;
    CompactText FText;
    ChildList FChildren; // owned; marked when the node has a rare part
};

static_assert(static_cast<int>(NodeType::DocumentType) == 7, "node kinds must fit in three bits");
static_assert(alignof(Node) >= 8);
static_assert(sizeof(void*) != 8 || sizeof(Node) == 40, "a node is kept small on purpose");

template <class Predicate>
void Node::RemoveChildrenIf(Predicate drop, std::size_t from)
{
    std::size_t kept = from;
    for (std::size_t i = from; i < FChildren.Size(); ++i) {
        Node* child = FChildren[i];
        if (drop(*child)) {
            delete child;
        } else {
            FChildren.Set(kept++, child);
        }
    }
    FChildren.Truncate(kept);
}

// What the XML declaration of a loaded file said; all empty for a new document.
struct Declaration {
    std::string version;
    std::string encoding;
    std::optional<std::string> standalone;
};

class Document final : public Node {
public:
    Document() : Node(NodeType::Document, std::string_view{}) {}

    // The first element child, or nullptr.
    Node* DocumentElement() const;

    Declaration declaration;
};

// Whether two documents hold the same declaration and the same nodes: kinds, names,
// values and attributes, in the same order.
bool SameContent(const Document& a, const Document& b);

} // namespace xml
