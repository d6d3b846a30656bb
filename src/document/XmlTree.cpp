#include "XmlTree.h"

#include <cassert>

namespace xml {

namespace {
const std::string kNoText;
const std::vector<Attribute> kNoAttributes;
}  // namespace

Node::Node(NodeType type, std::string name, std::string value) : FType(type) {
    std::string& own = NamedKind() ? name : value;
    std::string& other = NamedKind() ? value : name;
    FText = std::move(own);
    if (!other.empty()) Rare().second = std::move(other);
}

const std::string& Node::Second() const { return FRare ? FRare->second : kNoText; }

Node::RarePart& Node::Rare() {
    if (!FRare) FRare = std::make_unique<RarePart>();
    return *FRare;
}

const std::vector<Attribute>& Node::Attributes() const { return FRare ? FRare->attributes : kNoAttributes; }

Node::~Node() {
    // A hostile file may nest elements a million deep; destroying children through
    // their own destructors would recurse that deep and overflow the stack. Detach the
    // whole subtree into a flat list instead, so that each node dies childless.
    std::vector<std::unique_ptr<Node>> pending = std::move(FChildren);
    while (!pending.empty()) {
        std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->FChildren) pending.push_back(std::move(child));
        node->FChildren.clear();
    }
}

std::string_view Node::Prefix() const {
    const std::string& name = Name();
    const auto colon = name.find(':');
    return colon == std::string::npos ? std::string_view{} : std::string_view(name).substr(0, colon);
}

std::string_view Node::LocalName() const {
    const std::string& name = Name();
    const auto colon = name.find(':');
    return colon == std::string::npos ? std::string_view(name) : std::string_view(name).substr(colon + 1);
}

Node* Node::AppendChild(std::unique_ptr<Node> child) {
    assert(CanHoldChildren() && child && !child->FParent && child->FType != NodeType::Document);
    child->FParent = this;
    FChildren.push_back(std::move(child));
    ++FChildEdits;
    return FChildren.back().get();
}

std::unique_ptr<Node> Node::RemoveChildAt(std::size_t position) {
    std::unique_ptr<Node> child = std::move(FChildren[position]);
    FChildren.erase(FChildren.begin() + static_cast<std::ptrdiff_t>(position));
    ++FChildEdits;
    child->FParent = nullptr;
    return child;
}

std::size_t Node::ElementDepth() const {
    std::size_t depth = 0;
    for (const Node* p = FParent; p; p = p->FParent)
        if (p->IsElement()) ++depth;
    return depth;
}

Node* Document::DocumentElement() const {
    for (std::size_t i = 0; i < ChildCount(); ++i)
        if (ChildAt(i)->IsElement()) return ChildAt(i);
    return nullptr;
}

}  // namespace xml
