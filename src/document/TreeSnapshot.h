#pragma once

// A document tree as bytes that keep every node exactly as it is, for a copy of unsaved
// work: reading a saved file drops the whitespace between elements that the editor laid out,
// so the saved form cannot bring such a tree back byte for byte.
//
// The form is versioned and checked: a header line, the declaration, then every node in
// document order (kind, number of children, texts and attributes with their lengths), and a
// checksum of everything before it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/XmlTree.h"

namespace xml {

std::string SnapshotOf(const Document& document);

// The same snapshot written a piece at a time, so that a large tree need not hold its thread
// for the whole of it. The tree must not change between the pieces (Document::Changes says
// whether it did): a changed tree needs a new writer.
class SnapshotWriter {
public:
    explicit SnapshotWriter(const Document& document);
    // Writes up to nodes more nodes; true once the whole tree is written.
    bool Write(std::size_t nodes);
    bool Done() const { return FPending.empty(); }
    // The snapshot, once Done, in the pieces it was written in (joined, they are the
    // snapshot): a large one is never moved whole while it grows, nor when it is taken.
    std::vector<std::string> Take();

private:
    // Starts a new piece once the current one is full.
    void NextPiece();

    std::vector<std::string> FPieces;
    std::string FOut; // the piece being written
    std::vector<const Node*> FPending;
    std::uint64_t FSum;      // FNV-1a over everything written so far
    std::size_t FSummed = 0; // bytes of FOut in FSum
};

// The pieces joined.
std::string Joined(const std::vector<std::string>& pieces);

// Throws EDocumentError "The recovery copy is damaged" for bytes that are not a whole,
// unchanged snapshot.
std::unique_ptr<Document> FromSnapshot(std::string_view bytes);

} // namespace xml
