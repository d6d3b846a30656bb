#pragma once

// UTF-8 for other programs: CR LF line breaks and none of the characters XML forbids,
// made from the document's texts one after another as if they were one text, so that a
// CR at the end of one pairs with an LF at the start of the next.

#include <cstring>
#include <functional>
#include <string_view>

#include "document/HeldCharacter.h"
#include "document/PieceBuffer.h"
#include "document/PlainBytes.h"
#include "document/ShortCopy.h"
#include "document/WrittenText.h"

namespace xml {

class Utf8Output {
public:
    explicit Utf8Output(const std::function<void(std::string_view)>& write) : FOut(write) {}

    // Text with the characters that markup uses written as references.
    void Text(std::string_view text)
    {
        if (!WrotePlain<true>(text))
            Encode<true>(text);
    }
    // Text as it stands: names, comments, CDATA sections.
    void Markup(std::string_view text)
    {
        if (!WrotePlain<false>(text))
            Encode<false>(text);
    }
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
    [[gnu::always_inline]] void Enclosed(const char (&before)[BeforeSize], std::string_view markup,
                                         const char (&after)[AfterSize])
    {
        static_assert(BeforeSize + AfterSize + plain::kReadsPast <= kSlack);
        if (markup.size() <= kShort && FOut.Room() >= kShort + kSlack && !FHeld.Holding()) {
            char* out = FOut.Next();
            std::memcpy(out, before, BeforeSize - 1);
            out += BeforeSize - 1;
            if (CopiedPlain<false>(markup, out)) {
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

    // Room a text needs beyond the bytes it grows to: for reading past them, and for a
    // character completed from bytes held back.
    static constexpr std::size_t kSlack = 32;
    // The most bytes one byte of text becomes: a reference, or CR LF for LF.
    static constexpr std::size_t Growth(bool escape) { return escape ? 5 : 2; }
    // A text longer than this is encoded in parts of this size, each in a piece of its own.
    static constexpr std::size_t PartSize(bool escape)
    {
        return (PieceBuffer::kPiece - kSlack) / Growth(escape);
    }

private:
    // How much text is copied ahead of the check that it is plain.
    static constexpr std::size_t kBlock = 64;
    // Texts up to this size, nearly all of a control file, are tried as plain first.
    static constexpr std::size_t kShort = 64;

    // Copies a short text to out and moves out past it if it is all plain. The check reads
    // the copy, where reading past the end is safe.
    template <bool Escape>
    static bool CopiedPlain(std::string_view text, char*& out)
    {
        CopyShort(out, text.data(), text.size());
        if (plain::Prefix<Escape>(out, text.size()) != text.size())
            return false;
        out += text.size();
        return true;
    }
    template <bool Escape>
    bool WrotePlain(std::string_view text)
    {
        // An empty text takes the longer way too, which leaves a CR before it paired with
        // an LF after it.
        if (text.size() - 1 >= kShort || FOut.Room() < kShort + kSlack || FHeld.Holding())
            return false;
        char* out = FOut.Next();
        if (!CopiedPlain<Escape>(text, out))
            return false;
        FOut.Filled(out);
        FAfterCr = false;
        return true;
    }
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
