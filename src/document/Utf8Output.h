#pragma once

// UTF-8 for other programs: CR LF line breaks and none of the characters XML forbids,
// made from the document's texts one after another as if they were one text, so that a
// CR at the end of one pairs with an LF at the start of the next.

#include <functional>
#include <string_view>

#include "document/HeldCharacter.h"
#include "document/PieceBuffer.h"
#include "document/WrittenText.h"

namespace xml {

class Utf8Output {
public:
    explicit Utf8Output(const std::function<void(std::string_view)>& write) : FOut(write) {}

    // Text with the characters that markup uses written as references.
    void Text(std::string_view text);
    // Text as it stands: names, comments, CDATA sections.
    void Markup(std::string_view text);
    // Markup of this writer's own: printable ASCII without a line break.
    void Literal(std::string_view text)
    {
        if (FHeld.Holding())
            ThrowInvalidText();
        FOut.Put(text.data(), text.size());
        FAfterCr = false;
    }
    // Hands on the last piece. Throws if the last text ended inside a character.
    void Finish();

private:
    template <bool Escape>
    void Encode(std::string_view text);
    // The sequence at the start of text, which begins with a byte above ASCII; gives its
    // length.
    std::size_t Wide(std::string_view text);

    PieceBuffer FOut;
    HeldCharacter FHeld;
    bool FAfterCr = false;
};

} // namespace xml
