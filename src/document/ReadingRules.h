#pragma once

// The rules by which both readers (FastXmlReader.cpp and the expat reader in XmlReader.cpp)
// turn character data into the tree, kept here once so that the two cannot read a file
// differently.

#include <string>
#include <string_view>

#include "document/XmlTree.h"

namespace xml::reading {

// Line breaks: CR LF and a CR on its own each become one LF.
void AppendWithLineFeeds(std::string& out, std::string_view text);
std::string WithLineFeeds(std::string_view text);

// Character data comes in runs between two pieces of markup, references counting as
// markup. A run of nothing but characters up to U+0020 is dropped; any other run stays
// whole, with its line breaks made LF.
bool IsDroppedRun(std::string_view run);
void AppendRun(std::string& text, std::string_view run);

// A CDATA section that directly follows another continues its value: the writer splits a
// value holding "]]>" into sections that follow each other. previous: the section read
// just before, with nothing between, or nullptr. Returns previous with value added, or a
// new section of document for its caller to place.
Node* ReadCData(Document& document, Node* previous, std::string_view value);

} // namespace xml::reading
