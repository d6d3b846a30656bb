#include "document/TreeSnapshot.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "document/DocumentError.h"

namespace xml {

namespace {

constexpr std::string_view kHeader = "channel-tree 1\n";

std::uint64_t Checksum(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

void PutNumber(std::string& out, std::uint64_t n)
{
    do {
        const auto low = static_cast<unsigned char>(n & 0x7f);
        n >>= 7;
        out.push_back(static_cast<char>(n ? low | 0x80 : low));
    } while (n);
}

void PutText(std::string& out, std::string_view text)
{
    PutNumber(out, text.size());
    out.append(text);
}

[[noreturn]] void Damaged()
{
    throw EDocumentError("The recovery copy is damaged");
}

class Input {
public:
    explicit Input(std::string_view bytes) : FBytes(bytes) {}

    std::uint64_t Number()
    {
        std::uint64_t n = 0;
        for (unsigned shift = 0; shift < 64; shift += 7) {
            if (FAt >= FBytes.size())
                Damaged();
            const auto byte = static_cast<unsigned char>(FBytes[FAt++]);
            n |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return n;
        }
        Damaged();
    }
    std::string_view Text()
    {
        const std::uint64_t size = Number();
        if (size > FBytes.size() - FAt)
            Damaged();
        const std::string_view text = FBytes.substr(FAt, size);
        FAt += size;
        return text;
    }
    bool AtEnd() const { return FAt == FBytes.size(); }

private:
    std::string_view FBytes;
    std::size_t FAt = 0;
};

} // namespace

std::string SnapshotOf(const Document& document)
{
    std::string out(kHeader);
    const Declaration& declaration = document.declaration;
    PutText(out, declaration.version);
    PutText(out, declaration.encoding);
    PutNumber(out, declaration.standalone ? 1 : 0);
    PutText(out, declaration.standalone.value_or(std::string()));
    // Depth first with a stack of our own: a tree may be nested deeper than the call stack.
    std::vector<const Node*> pending{&document};
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        PutNumber(out, static_cast<std::uint64_t>(node->Type()));
        PutNumber(out, node->ChildCount());
        PutText(out, node->Name());
        PutText(out, node->Value());
        PutNumber(out, node->Attributes().size());
        for (const Attribute& attribute : node->Attributes()) {
            PutText(out, attribute.name);
            PutText(out, attribute.value);
        }
        for (std::size_t i = node->ChildCount(); i > 0; --i)
            pending.push_back(node->ChildAt(i - 1));
    }
    const std::uint64_t sum = Checksum(out);
    for (int byte = 0; byte < 8; ++byte)
        out.push_back(static_cast<char>((sum >> (8 * byte)) & 0xff));
    return out;
}

std::unique_ptr<Document> FromSnapshot(std::string_view bytes)
{
    if (bytes.size() < kHeader.size() + 8 || bytes.substr(0, kHeader.size()) != kHeader)
        Damaged();
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    std::uint64_t stored = 0;
    for (int byte = 0; byte < 8; ++byte)
        stored |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[body.size() + byte]))
                  << (8 * byte);
    if (stored != Checksum(body))
        Damaged();

    Input in(body.substr(kHeader.size()));
    auto document = std::make_unique<Document>();
    document->declaration.version = in.Text();
    document->declaration.encoding = in.Text();
    const bool standalone = in.Number() != 0;
    const std::string_view standaloneValue = in.Text();
    if (standalone)
        document->declaration.standalone = std::string(standaloneValue);

    // Each open parent with the number of children it still waits for.
    std::vector<std::pair<Node*, std::uint64_t>> open;
    bool first = true;
    while (first || !open.empty()) {
        const std::uint64_t type = in.Number();
        const std::uint64_t children = in.Number();
        const std::string_view name = in.Text();
        const std::string_view value = in.Text();
        const bool isDocument = type == static_cast<std::uint64_t>(NodeType::Document);
        if (type > static_cast<std::uint64_t>(NodeType::DocumentType) || isDocument != first)
            Damaged();
        Node* node = document.get();
        if (!first) {
            // Through the document: a parent nested deep is not walked up for each child.
            node = document->AppendChild(
                *open.back().first, document->NewNode(static_cast<NodeType>(type), name, value));
            if (--open.back().second == 0)
                open.pop_back();
        }
        for (std::uint64_t n = in.Number(); n > 0; --n) {
            const std::string_view attributeName = in.Text();
            document->AddAttribute(*node, attributeName, in.Text());
        }
        if (children > 0) {
            if (!node->CanHoldChildren())
                Damaged();
            open.emplace_back(node, children);
        }
        first = false;
    }
    if (!in.AtEnd())
        Damaged();
    return document;
}

} // namespace xml
