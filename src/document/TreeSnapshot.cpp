/*
 * Turns a document tree into a flat run of bytes closed by a checksum, and rebuilds the tree from
 * it. The writer keeps a stack of nodes still to be written, so it can stop after a given number
 * and go on in a later call; full buffers are set aside as pieces while the checksum runs on
 * across them. Taking the pieces adds the checksum, so it comes once and last. Reading checks
 * header and checksum first, then uses the stored child counts to give each node back to its
 * parent.
 */
#include "document/TreeSnapshot.h"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "document/DocumentError.h"

namespace xml {

namespace {

constexpr std::string_view kHeader = "channel-tree 1\n";

constexpr std::uint64_t kFnvStart = 14695981039346656037ull;

// FNV-1a, continued from hash over more bytes.
std::uint64_t Checksum(std::string_view bytes, std::uint64_t hash = kFnvStart)
{
    for (char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

// Seven bits to a byte, lowest first, with the high bit set on every byte but the last: 300
// becomes AC 02. Zero still takes one byte, which is why the loop tests at its end.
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
        // Shifts 0 to 63 allow ten bytes, enough for 64 bits. A tenth byte that still asks for
        // another is refused, as is a number cut off by the end of the input.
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
        // Compared with what is left, since FAt + size could wrap for a huge size. FAt never
        // passes the end, so the subtraction cannot.
        if (size > FBytes.size() - FAt)
            Damaged();
        // A view into the input, not a copy: the bytes must outlive it.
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

// Pieces of 1 MiB: growing one never copies much, and a tree of 100,000 images makes about
// twenty of them.
constexpr std::size_t kPieceBytes = std::size_t(1) << 20;

SnapshotWriter::SnapshotWriter(const Document& document) : FPending{&document}, FSum(kFnvStart)
{
    FOut.reserve(kPieceBytes);
    FOut.append(kHeader);
    const Declaration& declaration = document.declaration;
    PutText(FOut, declaration.version);
    PutText(FOut, declaration.encoding);
    // The flag keeps a missing standalone apart from an empty one, which would both be written as
    // a text of length 0.
    PutNumber(FOut, declaration.standalone ? 1 : 0);
    PutText(FOut, declaration.standalone.value_or(std::string()));
}

bool SnapshotWriter::Write(std::size_t nodes)
{
    // Depth first with a stack of our own: a tree may be nested deeper than the call stack.
    for (; nodes > 0 && !FPending.empty(); --nodes) {
        const Node* node = FPending.back();
        FPending.pop_back();
        PutNumber(FOut, static_cast<std::uint64_t>(node->Type()));
        PutNumber(FOut, node->ChildCount());
        PutText(FOut, node->Name());
        PutText(FOut, node->Value());
        PutNumber(FOut, node->Attributes().size());
        for (const Attribute& attribute : node->Attributes()) {
            PutText(FOut, attribute.name);
            PutText(FOut, attribute.value);
        }
        // Pushed last to first, so that the first child is popped next and the nodes come out in
        // document order.
        for (std::size_t i = node->ChildCount(); i > 0; --i)
            FPending.push_back(node->ChildAt(i - 1));
        // Closed at seven eighths, 917,504 bytes, so that an ordinary node begun just below the
        // mark still fits the reserved room; a larger one makes the string grow.
        if (FOut.size() >= kPieceBytes - kPieceBytes / 8)
            NextPiece();
    }
    // The checksum follows each call, so that the last one is no longer than the others.
    FSum = Checksum(std::string_view(FOut).substr(FSummed), FSum);
    FSummed = FOut.size();
    return FPending.empty();
}

void SnapshotWriter::NextPiece()
{
    // The bytes not yet summed must go into FSum before FOut is moved away. FSummed counts within
    // the current piece only, so it starts again at 0.
    FSum = Checksum(std::string_view(FOut).substr(FSummed), FSum);
    FPieces.push_back(std::move(FOut));
    FOut = std::string();
    FOut.reserve(kPieceBytes);
    FSummed = 0;
}

std::vector<std::string> SnapshotWriter::Take()
{
    // Lowest byte first, as FromSnapshot reads it. FSum already covers all of FOut because Write
    // brings it up to date before it returns; these eight bytes are not summed themselves.
    for (int byte = 0; byte < 8; ++byte)
        FOut.push_back(static_cast<char>((FSum >> (8 * byte)) & 0xff));
    FPieces.push_back(std::move(FOut));
    return std::move(FPieces);
}

std::string Joined(const std::vector<std::string>& pieces)
{
    std::size_t size = 0;
    for (const std::string& piece : pieces)
        size += piece.size();
    std::string joined;
    joined.reserve(size);
    for (const std::string& piece : pieces)
        joined += piece;
    return joined;
}

std::string SnapshotOf(const Document& document)
{
    SnapshotWriter writer(document);
    // A limit beyond the size of any tree, so this one call writes it all.
    writer.Write(std::numeric_limits<std::size_t>::max());
    std::vector<std::string> pieces = writer.Take();
    return pieces.size() == 1 ? std::move(pieces.front()) : Joined(pieces);
}

std::unique_ptr<Document> FromSnapshot(std::string_view bytes)
{
    // The length is tested first: the subtraction of 8 below relies on it.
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
    // Read even when the flag is 0, or everything after it would be read out of step.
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
        // The first node must be the document and no later one may be. The range check also comes
        // before the cast to NodeType below.
        if (type > static_cast<std::uint64_t>(NodeType::DocumentType) || isDocument != first)
            Damaged();
        Node* node = document.get();
        if (!first) {
            // Through the document: a parent nested deep is not walked up for each child.
            node = document->AppendChild(
                *open.back().first, document->NewNode(static_cast<NodeType>(type), name, value));
            // Counted down before this node's own children are opened. With a document of one
            // element that has two children, the document leaves the stack as the element arrives,
            // and the element then goes on it waiting for 2.
            if (--open.back().second == 0)
                open.pop_back();
        }
        for (std::uint64_t n = in.Number(); n > 0; --n) {
            // Read in a statement of its own, because the order in which arguments of one call are
            // evaluated is not fixed.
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
