#pragma once

// What both encodings of a written file share: the characters that become references
// and the refusal of text that is not UTF-8.

#include <string_view>

#include "document/DocumentError.h"

namespace xml {

// No named entity is ever written, so that any reader can read the file back. Empty for
// a character that stands as it is.
constexpr std::string_view ReferenceFor(char c)
{
    switch (c) {
    case '"':
        return "&#34;";
    case '&':
        return "&#38;";
    case '\'':
        return "&#39;";
    case '<':
        return "&#60;";
    case '>':
        return "&#62;";
    default:
        return {};
    }
}

[[noreturn]] inline void ThrowInvalidText()
{
    throw EDocumentError("The document holds text that is not valid UTF-8");
}

} // namespace xml
