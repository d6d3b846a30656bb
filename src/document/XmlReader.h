#pragma once

// Reading a control file: bytes to document tree.

#include <memory>
#include <string>
#include <string_view>

#include "document/XmlTree.h"

namespace xml {

// Builds the tree of a whole file. A file that does not decode or is not well-formed
// throws EDocumentError whose text is the parser's reason, CR LF, "Line: " and the
// line number, CR LF, and at most 40 characters of the source where reading stopped.
std::unique_ptr<Document> Parse(std::string_view bytes);

// The same for a file, read piece by piece: a UTF-8 file is never held whole, only the
// tree it becomes. A file in another encoding is converted whole first. Opening or
// reading it fails with the texts of file::ChunkReader.
std::unique_ptr<Document> ParseFile(const std::string& name);

// As above with pieces of the given size, so that a test can cut the text anywhere.
std::unique_ptr<Document> Parse(std::string_view bytes, std::size_t pieceSize);
std::unique_ptr<Document> ParseFile(const std::string& name, std::size_t pieceSize);

// Each of the two readers on its own, for tests that hold one against the other. Parse
// and ParseFile use the fast reader (FastXmlReader.h) and read with expat what it refuses.
// Both throw as Parse does for bytes that do not decode; ParseWithExpat also for text that
// is not well-formed, while ParseFast gives nullptr for whatever it refuses.
std::unique_ptr<Document> ParseWithExpat(std::string_view bytes, std::size_t pieceSize);
std::unique_ptr<Document> ParseFast(std::string_view bytes, std::size_t pieceSize);
std::unique_ptr<Document> ParseFileWithExpat(const std::string& name, std::size_t pieceSize);

// The failure text in the form above.
std::string ParseFailureText(std::string_view reason, unsigned long line, std::string_view source);

} // namespace xml
