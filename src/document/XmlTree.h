#pragma once

// The document tree: one node class for every kind of node, like a DOM but only as
// much of it as the control file needs. Every node knows its parent and keeps its
// children in a vector, so that the child at a position is found in constant time
// (images are addressed by position).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    std::string name;   // qualified, as written
    std::string value;  // unescaped text
};

class Node {
public:
    // name: an element's qualified name, a processing instruction's target or an entity
    // reference's name. value: the text of a text, CDATA or comment node, the data of a
    // processing instruction, or the whole declaration of a document type.
    Node(NodeType type, std::string name, std::string value = {});
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    static std::unique_ptr<Node> MakeElement(std::string name) {
        return std::make_unique<Node>(NodeType::Element, std::move(name));
    }
    static std::unique_ptr<Node> MakeText(std::string text) {
        return std::make_unique<Node>(NodeType::Text, std::string{}, std::move(text));
    }

    NodeType Type() const { return FType; }
    bool IsElement() const { return FType == NodeType::Element; }
    // Only a document and an element hold children.
    bool CanHoldChildren() const { return FType == NodeType::Document || FType == NodeType::Element; }
    Node* Parent() const { return FParent; }

    const std::string& Name() const { return NamedKind() ? FText : Second(); }
    // The part of the name before the first colon, or empty.
    std::string_view Prefix() const;
    // The part of the name after the first colon, or the whole name.
    std::string_view LocalName() const;

    const std::string& Value() const { return NamedKind() ? Second() : FText; }
    void SetValue(std::string value) { (NamedKind() ? Rare().second : FText) = std::move(value); }

    std::vector<Attribute>& Attributes() { return Rare().attributes; }
    const std::vector<Attribute>& Attributes() const;

    std::size_t ChildCount() const { return FChildren.size(); }
    Node* ChildAt(std::size_t position) const { return FChildren[position].get(); }
    Node* LastChild() const { return FChildren.empty() ? nullptr : FChildren.back().get(); }

    // Takes ownership and returns the appended node. The node must not have a parent.
    Node* AppendChild(std::unique_ptr<Node> child);
    std::unique_ptr<Node> RemoveChildAt(std::size_t position);
    // Removes every child from position from on for which drop(child) is true, in one pass.
    template <class Predicate>
    void RemoveChildrenIf(Predicate drop, std::size_t from = 0);

    // Counts every change to the list of children (appended, removed). What a caller learnt
    // about the children holds for as long as this count stays the same.
    std::uint32_t ChildEdits() const { return FChildEdits; }

    // The number of elements that enclose this node.
    std::size_t ElementDepth() const;

private:
    // A file of 100,000 images holds over a million nodes, so a node keeps one text of its
    // own (the name of the kinds that have one, the value of the others) and only what few
    // nodes carry (a second text, attributes) in a part of its own: 80 bytes instead of 128.
    struct RarePart {
        std::string second;
        std::vector<Attribute> attributes;
    };
    bool NamedKind() const {
        return FType == NodeType::Element || FType == NodeType::ProcessingInstruction ||
               FType == NodeType::EntityReference || FType == NodeType::Document;
    }
    const std::string& Second() const;
    RarePart& Rare();

    NodeType FType;
    std::uint32_t FChildEdits = 0;
    Node* FParent = nullptr;
    std::string FText;
    std::vector<std::unique_ptr<Node>> FChildren;
    std::unique_ptr<RarePart> FRare;
};

template <class Predicate>
void Node::RemoveChildrenIf(Predicate drop, std::size_t from) {
    std::size_t kept = from;
    for (std::size_t i = from; i < FChildren.size(); ++i) {
        if (!drop(*FChildren[i])) {
            if (kept != i) FChildren[kept] = std::move(FChildren[i]);
            ++kept;
        }
    }
    if (kept == FChildren.size()) return;
    FChildren.resize(kept);  // destroys the dropped nodes
    ++FChildEdits;
}

// What the XML declaration of a loaded file said; all empty for a new document.
struct Declaration {
    std::string version;
    std::string encoding;
    std::optional<std::string> standalone;
};

class Document final : public Node {
public:
    Document() : Node(NodeType::Document, std::string{}) {}

    // The first element child, or nullptr.
    Node* DocumentElement() const;

    Declaration declaration;
};

}  // namespace xml
