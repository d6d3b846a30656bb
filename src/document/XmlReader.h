#pragma once

// Reading a control file: bytes to document tree.

#include <memory>
#include <string>
#include <string_view>

#include "XmlTree.h"

namespace xml {

// Builds the tree of a whole file. A file that does not decode or is not well-formed
// throws EDocumentError whose text is the parser's reason, CR LF, "Line: " and the
// line number, CR LF, and at most 40 characters of the source where reading stopped.
std::unique_ptr<Document> Parse(std::string_view bytes);

// The failure text in the form above.
std::string ParseFailureText(std::string_view reason, unsigned long line, std::string_view source);

}  // namespace xml
