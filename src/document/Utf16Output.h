#pragma once

// UTF-16 little-endian with FF FE: every character and every line break exactly as the
// document has it.

#include <functional>
#include <string_view>

#include "document/HeldCharacter.h"
#include "document/PieceBuffer.h"

namespace xml {

class Utf16Output {
public:
    explicit Utf16Output(const std::function<void(std::string_view)>& write);

    // The same calls as Utf8Output's.
    void Text(std::string_view text);
    void Markup(std::string_view text);
    void Literal(std::string_view text);
    void Enclosed(std::string_view before, std::string_view markup, std::string_view after)
    {
        Literal(before);
        Markup(markup);
        Literal(after);
    }
    void Finish();

private:
    template <bool Escape>
    void Encode(std::string_view text);
    // The character at the start of text; gives its length in bytes.
    std::size_t Character(std::string_view text);
    void Unit(char32_t unit);

    PieceBuffer FOut;
    HeldCharacter FHeld;
};

} // namespace xml
