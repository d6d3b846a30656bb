#include "document/XmlTree.h"

#include <cassert>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "document/SlotPool.h"

namespace xml {

namespace {
const std::vector<Attribute> kNoAttributes;
} // namespace

// The rare parts of every node that has one, for the whole process: documents may be held
// by more than one thread, each node by one at a time.
class Node::RareParts {
public:
    static RareParts& Instance()
    {
        // Never destroyed: nodes held by static objects may outlive any other static.
        static RareParts* parts = new RareParts;
        return *parts;
    }
    RarePart* Find(const Node* node)
    {
        const std::lock_guard lock(FMutex);
        const auto found = FParts.find(node);
        return found == FParts.end() ? nullptr : found->second.get();
    }
    RarePart& Add(const Node* node)
    {
        auto part = std::make_unique<RarePart>();
        const std::lock_guard lock(FMutex);
        std::unique_ptr<RarePart>& slot = FParts[node];
        slot = std::move(part);
        return *slot;
    }
    void Remove(const Node* node) noexcept
    {
        std::unique_ptr<RarePart> part; // destroyed outside the lock
        const std::lock_guard lock(FMutex);
        const auto found = FParts.find(node);
        if (found != FParts.end()) {
            part = std::move(found->second);
            FParts.erase(found);
        }
    }

private:
    std::mutex FMutex;
    std::unordered_map<const Node*, std::unique_ptr<RarePart>> FParts;
};

// A file of 100,000 images is over a million nodes.
void* Node::operator new(std::size_t size)
{
    return SlotPool<Node>::Allocate(size);
}

void Node::operator delete(void* block, std::size_t size) noexcept
{
    SlotPool<Node>::Free(block, size);
}

Node::Node(NodeType type, std::string_view name, std::string_view value)
    : FParentAndType(static_cast<std::uintptr_t>(type)), FText(NamedKind() ? name : value)
{
    const std::string_view other = NamedKind() ? value : name;
    if (!other.empty())
        Rare().second = other;
}

const Node::RarePart* Node::FindRare() const
{
    return FChildren.Marked() ? RareParts::Instance().Find(this) : nullptr;
}

std::string_view Node::Second() const
{
    const RarePart* rare = FindRare();
    return rare ? std::string_view(rare->second) : std::string_view{};
}

void Node::SetValue(std::string_view value)
{
    if (NamedKind())
        Rare().second = value;
    else
        FText = value;
}

Node::RarePart& Node::Rare()
{
    if (FChildren.Marked())
        return *RareParts::Instance().Find(this);
    RarePart& part = RareParts::Instance().Add(this);
    FChildren.SetMarked(true);
    return part;
}

const std::vector<Attribute>& Node::Attributes() const
{
    const RarePart* rare = FindRare();
    return rare ? rare->attributes : kNoAttributes;
}

Node::~Node()
{
    if (FChildren.Marked())
        RareParts::Instance().Remove(this);
    // A hostile file may nest elements a million deep; destroying children through
    // their own destructors would recurse that deep and overflow the stack. Detach the
    // whole subtree into a flat list instead, so that each node dies childless.
    std::vector<Node*> pending;
    FChildren.MoveAllTo(pending);
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        node->FChildren.MoveAllTo(pending);
        delete node;
    }
}

std::string_view Node::Prefix() const
{
    const std::string_view name = Name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
}

std::string_view Node::LocalName() const
{
    const std::string_view name = Name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

Node* Node::AppendChild(std::unique_ptr<Node> child)
{
    assert(CanHoldChildren() && child && !child->Parent() && child->Type() != NodeType::Document);
    FChildren.PushBack(child.get()); // may throw: the caller still owns the child then
    child->SetParent(this);
    return child.release();
}

Node* Node::InsertChildAt(std::size_t position, std::unique_ptr<Node> child)
{
    assert(position <= ChildCount());
    Node* inserted = AppendChild(std::move(child));
    for (std::size_t i = ChildCount() - 1; i > position; --i)
        FChildren.Set(i, FChildren[i - 1]);
    FChildren.Set(position, inserted);
    return inserted;
}

std::unique_ptr<Node> Node::RemoveChildAt(std::size_t position)
{
    std::unique_ptr<Node> child(FChildren[position]);
    FChildren.Erase(position);
    child->SetParent(nullptr);
    return child;
}

std::size_t Node::ElementDepth() const
{
    std::size_t depth = 0;
    for (const Node* p = Parent(); p; p = p->Parent())
        if (p->IsElement())
            ++depth;
    return depth;
}

Node* Document::DocumentElement() const
{
    for (std::size_t i = 0; i < ChildCount(); ++i)
        if (ChildAt(i)->IsElement())
            return ChildAt(i);
    return nullptr;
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
        if (x->Type() != y->Type() || x->Name() != y->Name() || x->Value() != y->Value() ||
            x->ChildCount() != y->ChildCount())
            return false;
        const auto& xa = x->Attributes();
        const auto& ya = y->Attributes();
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
