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

#include "document/XmlTree.h"

namespace xml {

std::string SnapshotOf(const Document& document);

// Throws EDocumentError "The recovery copy is damaged" for bytes that are not a whole,
// unchanged snapshot.
std::unique_ptr<Document> FromSnapshot(std::string_view bytes);

} // namespace xml
