#pragma once

// Turning the bytes of a control file into UTF-8 text for the parser. The parser only
// ever sees UTF-8, so that one code path handles every encoding a file may come in.

#include <string>
#include <string_view>

namespace xml {

struct SourceText {
    SourceText() = default;
    SourceText(const SourceText&) = delete; // text may point into transcoded
    SourceText& operator=(const SourceText&) = delete;

    // The UTF-8 text: a view of the file's own bytes when they are UTF-8 already (a large
    // file is not copied), else of transcoded. On a fault, what was decoded before it.
    std::string_view text;
    std::string transcoded;
    // Empty when the bytes decoded; otherwise why not, and the characters after the fault.
    std::string fault;
    std::string faultExcerpt;
};

// Byte-order marks first (FF FE, FE FF, EF BB BF), then a single-byte encoding named
// by the XML declaration, else UTF-8 as it stands (the parser rejects bad UTF-8).
// out.text may point into bytes.
void DecodeSource(std::string_view bytes, SourceText& out);

// Where the UTF-8 text starts when the bytes need no converting (0, or 3 after the UTF-8
// byte-order mark), or npos when DecodeSource would convert them. bytes may be only the
// start of a file, as long as it holds the whole XML declaration if the file begins with one.
std::size_t Utf8TextStart(std::string_view bytes);

// The encoding name of the XML declaration at the very start of bytes, or empty.
std::string_view DeclaredEncodingName(std::string_view bytes);

// The byte table of a single-byte encoding name (letter case ignored), or nullptr.
const char16_t* SingleByteTableFor(std::string_view encodingName);

} // namespace xml
