#pragma once

// UTF-8 for other programs: CR LF line breaks and none of the characters XML forbids,
// made from the document's texts one after another as if they were one text, so that a
// CR at the end of one pairs with an LF at the start of the next.

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "document/HeldCharacter.h"
#include "document/PieceBuffer.h"
#include "document/PlainBytes.h"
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
    // before, markup and after as the three calls would write them. A name between two
    // pieces of this writer's own markup, as in every tag, is short and plain nearly
    // always, and then goes in one step.
    template <std::size_t BeforeSize, std::size_t AfterSize>
    void Enclosed(const char (&before)[BeforeSize], std::string_view markup,
                  const char (&after)[AfterSize])
    {
        constexpr std::size_t kShort = 64;
        static_assert(BeforeSize + AfterSize + plain::kReadsPast <= kSlack);
        if (markup.size() <= kShort && FOut.Room() >= kShort + kSlack && !FHeld.Holding()) {
            char* out = FOut.Next();
            std::memcpy(out, before, BeforeSize - 1);
            out += BeforeSize - 1;
            std::copy_n(markup.data(), markup.size(), out);
            // A tab is plain too but takes the longer way.
            if (plain::Prefix<false>(out, markup.size()) == markup.size()) {
                out += markup.size();
                std::memcpy(out, after, AfterSize - 1);
                FOut.Filled(out + (AfterSize - 1));
                FAfterCr = false;
                return;
            }
        }
        Literal(before);
        Markup(markup);
        Literal(after);
    }
    // Hands on the last piece. Throws if the last text ended inside a character.
    void Finish();

private:
    // Room a text needs beyond the bytes it grows to: for reading past them, and for a
    // character completed from bytes held back.
    static constexpr std::size_t kSlack = 32;
    // How much text is copied ahead of the check that it is plain.
    static constexpr std::size_t kBlock = 64;
    // The most bytes one byte of text becomes: a reference, or CR LF for LF.
    static constexpr std::size_t Growth(bool escape) { return escape ? 5 : 2; }

    template <bool Escape>
    void Encode(std::string_view text);
    // Needs room for the worst case.
    template <bool Escape>
    void EncodeInPlace(std::string_view text);
    // The sequence at the start of text, which begins with a byte above ASCII: written to
    // out unless it is a character left out. Gives its length in text.
    std::size_t Wide(std::string_view text, char*& out);

    PieceBuffer FOut;
    HeldCharacter FHeld;
    bool FAfterCr = false;
};

} // namespace xml
