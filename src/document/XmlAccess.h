#pragma once

// The operations of the XML layer that the store builds on: look-up of a child by name
// (creating it when missing), the child at a position, an element's value, and the
// whitespace the editor lays around every element it adds.

#include <cstdint>
#include <string>
#include <string_view>

#include "document/XmlTree.h"

namespace xml {

// Indentation unit and line break of added elements. The line break is stored in the
// tree as CR LF, so a UTF-16 file keeps it as CR LF too.
inline constexpr std::string_view kIndentUnit = "  ";
inline constexpr std::string_view kLayoutLineBreak = "\r\n";

// The first element child named name, or nullptr. A prefixed child also answers to its
// name without the prefix.
Node* FindChild(const Node& parent, std::string_view name);

// FindChild, creating the element when it is missing: appended with AppendNewElement to
// an element; as the document element of a document that has none. Throws
// EDocumentError 'Node "name" not found' for a document that has another element, and
// the layer's refusal for a parent that cannot hold elements.
Node& ChildByName(Node& parent, std::string_view name);

// Appends a new element named name (with the parent's prefix, if it has one) as the last
// child: with layout whitespace under an element, without any under the document.
Node& AppendNewElement(Node& parent, std::string_view name);

// The child at position among all children. Throws EListError "List index out of
// bounds (position)".
Node& ChildAt(const Node& parent, std::int32_t position);

// An element's value: empty content, or one text or CDATA node. Otherwise throws
// EDocumentError "Element does not contain a single text node".
std::string ReadValue(const Node& element);
// The same as a view of the tree's text, valid until the tree changes.
std::string_view ValueView(const Node& element);
// Writes into the existing text or CDATA node (a CDATA section stays one), or gives an
// empty element one text node. Throws like ReadValue, and for text that is not UTF-8.
void WriteValue(Node& element, const std::string& value);

} // namespace xml
