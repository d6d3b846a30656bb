#pragma once

// The document tree: one node class for every kind of node, like a DOM but only as
// much of it as the control file needs. Every node knows its parent and keeps its
// children in an array, so that the child at a position is found in constant time
// (images are addressed by position).
//
// A document owns all of its nodes and everything they hold, in its arena (Arena.h):
// nodes are made by the document (Document::NewNode), never deleted one by one, and all
// go with it. A node removed from the tree stays valid until then and may be put back.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "document/Arena.h"
#include "document/ShortCopy.h"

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

// Both texts live in the document's arena.
struct Attribute {
    std::string_view name;  // qualified, as written
    std::string_view value; // unescaped text
};

class Document;

class Node {
public:
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    NodeType Type() const { return FType; }
    bool IsElement() const { return FType == NodeType::Element; }
    // Only a document and an element hold children.
    bool CanHoldChildren() const
    {
        return FType == NodeType::Document || FType == NodeType::Element;
    }
    Node* Parent() const { return FParent; }
    // The document whose tree holds this node, or nullptr for a node outside any tree.
    Document* OwnerDocument() const;

    // An element's qualified name, a processing instruction's target or an entity
    // reference's name; empty for the other kinds.
    std::string_view Name() const { return NamedKind() ? Text() : std::string_view{}; }
    // The part of the name before the first colon, or empty.
    std::string_view Prefix() const;
    // The part of the name after the first colon, or the whole name.
    std::string_view LocalName() const;

    // The text of a text, CDATA or comment node, the data of a processing instruction, or
    // the whole declaration of a document type; empty for the other kinds.
    std::string_view Value() const;
    // Copies value into the document. The node must be in its document's tree; for one
    // out of it, or where a deep tree makes the way up long, Document::SetValue.
    void SetValue(std::string_view value);

    std::span<const Attribute> Attributes() const;
    // Appends an attribute (the node must be in its document's tree, as for SetValue); names
    // are not checked.
    void AddAttribute(std::string_view name, std::string_view value);

    std::size_t ChildCount() const { return FChildCount; }
    Node* ChildAt(std::size_t position) const { return Children()[position]; }
    Node* LastChild() const { return FChildCount == 0 ? nullptr : ChildAt(FChildCount - 1); }

    // Puts child, which has no parent and belongs to this node's document, at the end or
    // at position (0 to ChildCount()); returns it. This node must be in its document's tree,
    // as for SetValue (Document::InsertChild).
    Node* AppendChild(Node* child) { return InsertChild(FChildCount, child); }
    Node* InsertChild(std::size_t position, Node* child);
    // Takes the child at position out of the tree; it keeps its own children and stays
    // valid for as long as the document lives. Like the two above, and RemoveChildrenIf,
    // it counts the change in the document's Edits, so this node must be in the tree.
    Node* RemoveChildAt(std::size_t position);
    // Removes every child from position from on for which drop(child) is true, in one pass.
    template <class Predicate>
    void RemoveChildrenIf(Predicate drop, std::size_t from = 0);

    // The number of elements that enclose this node.
    std::size_t ElementDepth() const;

private:
    friend class Document;
    friend class FastXmlReader;

    // What few nodes have: a second text (a processing instruction's data) and attributes.
    struct Extra {
        std::string_view second;
        Attribute* attributes = nullptr;
        std::uint32_t attributeCount = 0;
        std::uint32_t attributeCapacity = 0;
    };

    Node(NodeType type, std::string_view text, Node* parent)
        : FParent(parent), FText(text.data()), FTextSize(static_cast<std::uint32_t>(text.size())),
          FType(type)
    {
    }

    bool NamedKind() const
    {
        return FType == NodeType::Element || FType == NodeType::ProcessingInstruction ||
               FType == NodeType::EntityReference || FType == NodeType::Document;
    }
    std::string_view Text() const { return {FText, FTextSize}; }
    Node* const* Children() const { return FChildCapacity <= 1 ? &FOnlyChild : FChildren; }
    Node** Children() { return FChildCapacity <= 1 ? &FOnlyChild : FChildren; }
    // For a reader: gives a node without children all of its children at once; each
    // already names it as its parent.
    void AdoptChildren(Node* const* children, std::size_t count, Arena& arena)
    {
        if (count > 1) {
            // NOLINTNEXTLINE(bugprone-sizeof-expression): sizes an array of node pointers
            FChildren = static_cast<Node**>(arena.Allocate(count * sizeof(Node*)));
            std::copy_n(children, count, FChildren);
            FChildCapacity = static_cast<std::uint32_t>(count);
        } else if (count == 1) {
            FOnlyChild = children[0];
        }
        FChildCount = static_cast<std::uint32_t>(count);
    }
    Document& Owner() const; // throws std::logic_error for a node outside any tree

    Node* FParent = nullptr;
    const char* FText; // Name() or Value(), by kind; see Text()
    union {
        Node* FOnlyChild = nullptr; // while FChildCapacity is 1
        Node** FChildren;           // FChildCapacity pointers in the arena
    };
    Extra* FExtra = nullptr;
    std::uint32_t FTextSize;
    std::uint32_t FChildCount = 0;
    std::uint32_t FChildCapacity = 1;
    NodeType FType;
};

// What the XML declaration of a loaded file said; all empty for a new document.
struct Declaration {
    std::string version;
    std::string encoding;
    std::optional<std::string> standalone;
};

class Document final : public Node {
public:
    Document();

    // The first element child, or nullptr.
    Node* DocumentElement() const;

    // A new node of this document, outside the tree until a parent takes it. name: an
    // element's name, a processing instruction's target or an entity reference's name;
    // value: the other kinds' text, or a processing instruction's data.
    Node* NewNode(NodeType type, std::string_view name, std::string_view value = {});
    Node* NewElement(std::string_view name) { return NewNode(NodeType::Element, name); }
    Node* NewText(std::string_view text) { return NewNode(NodeType::Text, {}, text); }

    // The node's own operations, for a caller that holds the node's document: a reader
    // building a tree of any depth, or a node out of the tree.
    Node* InsertChild(Node& parent, std::size_t position, Node* child);
    Node* AppendChild(Node& parent, Node* child)
    {
        return InsertChild(parent, parent.ChildCount(), child);
    }
    using Node::AppendChild;
    using Node::InsertChild;
    void SetValue(Node& node, std::string_view value);
    void AddAttribute(Node& element, std::string_view name, std::string_view value);

    // Counts every change to a list of children anywhere in the document. What a caller
    // learnt about the tree's structure holds for as long as this count stays the same.
    std::uint64_t Edits() const { return FEdits; }
    // Counts every change anywhere in the document: lists of children, values and
    // attributes. A copy taken a piece at a time is whole only while this stays the same.
    std::uint64_t Changes() const { return FChanges; }

    Declaration declaration;

private:
    friend class Node;
    friend class FastXmlReader;

    // Element names repeat throughout a file: the last few are kept once each, in a slot
    // chosen by the length, the first and the last byte (each name of a control file gets
    // one of its own).
    std::string_view Name(std::string_view name)
    {
        if (name.empty())
            return {};
        std::string_view& kept =
            FNames[(name.size() * 7 + std::size_t{static_cast<unsigned char>(name.front())} * 3 +
                    static_cast<unsigned char>(name.back())) %
                   std::size(FNames)];
        if (kept.size() != name.size() || !SameShort(kept.data(), name.data(), name.size()))
            kept = FArena.Copy(name);
        return kept;
    }

    Arena FArena;
    std::uint64_t FEdits = 0;
    std::uint64_t FChanges = 0;
    std::string_view FNames[64];
};

template <class Predicate>
void Node::RemoveChildrenIf(Predicate drop, std::size_t from)
{
    Node** children = Children();
    std::size_t kept = from;
    for (std::size_t i = from; i < FChildCount; ++i) {
        Node* child = children[i];
        if (drop(*child))
            child->FParent = nullptr;
        else
            children[kept++] = child;
    }
    if (kept != FChildCount) {
        FChildCount = static_cast<std::uint32_t>(kept);
        ++Owner().FEdits;
        ++Owner().FChanges;
    }
}

// Whether two documents hold the same declaration and the same nodes: kinds, names,
// values and attributes, in the same order.
bool SameContent(const Document& a, const Document& b);

} // namespace xml
