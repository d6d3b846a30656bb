#pragma once

// Writing a control file: document tree to bytes.

#include <functional>
#include <string>
#include <string_view>

#include "document/XmlTree.h"

namespace xml {

// True when the document is written in UTF-8: its remembered encoding name is empty or
// "UTF-8" in any letter case. Every other name means UTF-16.
bool WritesUtf8(const Document& document);

// The whole file: UTF-8 without byte-order mark and with CR LF line breaks, or UTF-16
// little-endian with FF FE and every character as it stands. Throws EDocumentError when
// the tree holds text that is not valid UTF-8.
std::string Serialize(const Document& document);

// The same bytes, handed to write in pieces of a bounded size as they are made, so that
// saving a large document needs no copy of the whole file in memory. Throws as above,
// possibly after some pieces were written.
void Write(const Document& document, const std::function<void(std::string_view)>& write);

} // namespace xml
