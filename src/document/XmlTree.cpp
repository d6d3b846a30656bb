/*
 * Builds, changes and compares the node tree that holds a control file in memory. A change made
 * through a node first climbs to the document at the top, because the arena that stores nodes,
 * texts and child arrays belongs to it; the document's own versions skip that climb and also work
 * on nodes outside the tree. New values and attributes raise one counter, changed child lists
 * raise two, and callers compare these counters to learn whether what they remember still holds.
 */
#include "document/XmlTree.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace xml {

namespace {

std::uint32_t Size32(std::size_t size)
{
    // Text sizes are kept in 32 bits, so a larger one throws instead of losing its high bits:
    // 4294967296 would otherwise become 0.
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("text or list too long");
    return static_cast<std::uint32_t>(size);
}

} // namespace

// Climbs to the topmost ancestor, so the cost grows with the depth. A removed subtree ends at its
// own top node, which is not a document, and gives nullptr; a document gives itself.
Document* Node::OwnerDocument() const
{
    const Node* node = this;
    while (node->FParent)
        node = node->FParent;
    return node->FType == NodeType::Document ? static_cast<Document*>(const_cast<Node*>(node))
                                             : nullptr;
}

Document& Node::Owner() const
{
    Document* owner = OwnerDocument();
    if (!owner)
        throw std::logic_error("A node outside its document's tree cannot change");
    return *owner;
}

std::string_view Node::Value() const
{
    if (!NamedKind())
        return Text();
    return FExtra ? FExtra->second : std::string_view{};
}

void Node::SetValue(std::string_view value)
{
    Owner().SetValue(*this, value);
}

void Document::SetValue(Node& node, std::string_view value)
{
    ++FChanges;
    if (node.NamedKind()) {
        if (!node.FExtra)
            node.FExtra = new (FArena.Allocate(sizeof(Extra))) Extra;
        const std::string_view old = node.FExtra->second;
        // The copy comes before the old text is retired, so value may be a view of the very text
        // it replaces.
        node.FExtra->second = FArena.Copy(value);
        FArena.Retire(old.data(), old.size());
        return;
    }
    const std::string_view old = node.Text();
    // Checked before the node is touched, so a text that is too long leaves the old value in
    // place.
    const std::uint32_t size = Size32(value.size());
    node.FText = FArena.Copy(value).data();
    node.FTextSize = size;
    FArena.Retire(old.data(), old.size());
}

std::span<const Attribute> Node::Attributes() const
{
    if (!FExtra)
        return {};
    return {FExtra->attributes, FExtra->attributeCount};
}

void Node::AddAttribute(std::string_view name, std::string_view value)
{
    Owner().AddAttribute(*this, name, value);
}

void Document::AddAttribute(Node& element, std::string_view name, std::string_view value)
{
    ++FChanges;
    if (!element.FExtra)
        element.FExtra = new (FArena.Allocate(sizeof(Extra))) Extra;
    Extra& extra = *element.FExtra;
    if (extra.attributeCount == extra.attributeCapacity) {
        // Capacity goes 0, 2, 4, 8, so the copying stays proportional to the number of attributes
        // added.
        const std::uint32_t capacity = std::max<std::uint32_t>(2, 2 * extra.attributeCapacity);
        auto* grown = static_cast<Attribute*>(FArena.Allocate(capacity * sizeof(Attribute)));
        std::uninitialized_copy_n(extra.attributes, extra.attributeCount, grown);
        FArena.Retire(extra.attributes, extra.attributeCapacity * sizeof(Attribute));
        extra.attributes = grown;
        extra.attributeCapacity = capacity;
    }
    extra.attributes[extra.attributeCount++] = Attribute{FArena.Copy(name), FArena.Copy(value)};
}

Node* Node::InsertChild(std::size_t position, Node* child)
{
    return Owner().InsertChild(*this, position, child);
}

Node* Document::InsertChild(Node& parent, std::size_t position, Node* child)
{
    assert(parent.CanHoldChildren() && child && !child->FParent &&
           child->FType != NodeType::Document);
    assert(position <= parent.FChildCount);
    // A node starts with capacity 1 and keeps its only child inside itself. The second child moves
    // both to an array of 4, the fifth moves them to one of 8. The copy has to precede the
    // assignment to FChildren, which shares its storage with FOnlyChild, and at capacity 1 there
    // is no array to retire.
    if (parent.FChildCount == parent.FChildCapacity) {
        const std::uint32_t capacity = std::max<std::uint32_t>(4, 2 * parent.FChildCapacity);
        // NOLINTNEXTLINE(bugprone-sizeof-expression): sizes an array of node pointers
        auto** grown = static_cast<Node**>(FArena.Allocate(capacity * sizeof(Node*)));
        std::copy_n(parent.Children(), parent.FChildCount, grown);
        if (parent.FChildCapacity > 1)
            // NOLINTNEXTLINE(bugprone-sizeof-expression): sizes an array of node pointers
            FArena.Retire(parent.FChildren, parent.FChildCapacity * sizeof(Node*));
        parent.FChildren = grown;
        parent.FChildCapacity = capacity;
    }
    Node** children = parent.Children();
    // Shifts the tail one place right, from the back because the ranges overlap: x put at position
    // 1 of a, b, c gives a, x, b, c.
    std::copy_backward(children + position, children + parent.FChildCount,
                       children + parent.FChildCount + 1);
    children[position] = child;
    ++parent.FChildCount;
    child->FParent = &parent;
    ++FEdits;
    ++FChanges;
    return child;
}

Node* Node::RemoveChildAt(std::size_t position)
{
    assert(position < FChildCount);
    // Throws for a node outside the tree before anything has moved.
    Document& owner = Owner();
    Node** children = Children();
    Node* child = children[position];
    std::copy(children + position + 1, children + FChildCount, children + position);
    --FChildCount;
    child->FParent = nullptr;
    ++owner.FEdits;
    ++owner.FChanges;
    return child;
}

std::string_view Node::Prefix() const
{
    const std::string_view name = Name();
    // Only the first colon splits: a:b:c has the prefix a and the local name b:c.
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
}

std::string_view Node::LocalName() const
{
    const std::string_view name = Name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::size_t Node::ElementDepth() const
{
    std::size_t depth = 0;
    for (const Node* p = Parent(); p; p = p->Parent())
        if (p->IsElement())
            ++depth;
    return depth;
}

Document::Document() : Node(NodeType::Document, {}, nullptr) {}

Node* Document::DocumentElement() const
{
    for (std::size_t i = 0; i < ChildCount(); ++i)
        if (ChildAt(i)->IsElement())
            return ChildAt(i);
    return nullptr;
}

Node* Document::NewNode(NodeType type, std::string_view name, std::string_view value)
{
    assert(type != NodeType::Document);
    const bool named = type == NodeType::Element || type == NodeType::ProcessingInstruction ||
                       type == NodeType::EntityReference;
    // Named kinds take the shared copy of their name. SetValue never retires a name, so several
    // nodes can hold the same bytes. Their value goes to Extra only when it is not empty, which
    // spares most nodes that allocation.
    const std::string_view text = named ? Name(name) : FArena.Copy(value);
    Size32(text.size());
    Node* node = new (FArena.Allocate(sizeof(Node))) Node(type, text, nullptr);
    if (named && !value.empty()) {
        node->FExtra = new (FArena.Allocate(sizeof(Extra))) Extra;
        node->FExtra->second = FArena.Copy(value);
    }
    return node;
}

bool SameContent(const Document& a, const Document& b)
{
    if (a.declaration.version != b.declaration.version ||
        a.declaration.encoding != b.declaration.encoding ||
        a.declaration.standalone != b.declaration.standalone)
        return false;
    // A walk with its own stack: the trees may be nested deeper than the call stack allows.
    std::vector<std::pair<const Node*, const Node*>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        // Equal child counts are established here before the children are paired, so the index
        // into y below stays in range.
        if (x->Type() != y->Type() || x->Name() != y->Name() || x->Value() != y->Value() ||
            x->ChildCount() != y->ChildCount())
            return false;
        const auto xa = x->Attributes();
        const auto ya = y->Attributes();
        if (xa.size() != ya.size())
            return false;
        for (std::size_t i = 0; i < xa.size(); ++i)
            if (xa[i].name != ya[i].name || xa[i].value != ya[i].value)
                return false;
        for (std::size_t i = 0; i < x->ChildCount(); ++i)
            pending.emplace_back(x->ChildAt(i), y->ChildAt(i));
    }
    return true;
}

} // namespace xml
