/*
 * Encodes UTF-8 texts, given one after another, as UTF-16 with the low byte first. Text and Markup
 * share one loop and differ only in whether references are written. A character cut off at the end
 * of one text is held and completed from the next, so Literal and Finish refuse to go on while one
 * is held.
 */
#include "document/Utf16Output.h"

#include "document/Utf8.h"
#include "document/WrittenText.h"

namespace xml {

Utf16Output::Utf16Output(const std::function<void(std::string_view)>& write) : FOut(write)
{
    FOut.Put("\xFF\xFE", 2);
}

void Utf16Output::Text(std::string_view text)
{
    Encode<true>(text);
}

void Utf16Output::Markup(std::string_view text)
{
    Encode<false>(text);
}

void Utf16Output::Literal(std::string_view text)
{
    if (FHeld.Holding())
        ThrowInvalidText();
    for (const char c : text)
        Unit(static_cast<unsigned char>(c));
}

void Utf16Output::Finish()
{
    if (FHeld.Holding())
        ThrowInvalidText();
    FOut.Hand();
}

void Utf16Output::Unit(char32_t unit)
{
    FOut.Put(static_cast<char>(unit & 0xFF));
    FOut.Put(static_cast<char>((unit >> 8) & 0xFF));
}

std::size_t Utf16Output::Character(std::string_view text)
{
    std::size_t length = 0;
    const char32_t c = utf8::Next(text, length);
    if (c == utf8::kInvalid)
        ThrowInvalidText();
    if (c >= 0x10000) {
        // A surrogate pair carries the 20 bits above 0x10000, ten in each unit: U+1F600 leaves
        // 0xF600 and becomes D83D DE00.
        Unit(0xD800 + ((c - 0x10000) >> 10));
        Unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        Unit(c);
    }
    return length;
}

template <bool Escape>
void Utf16Output::Encode(std::string_view text)
{
    if (FHeld.Holding()) {
        const std::string_view whole = FHeld.Complete(text);
        if (whole.empty())
            return;
        Character(whole);
    }
    while (!text.empty()) {
        if (Escape) {
            if (const std::string_view reference = ReferenceFor(text.front()); !reference.empty()) {
                Literal(reference);
                text.remove_prefix(1);
                continue;
            }
        }
        // The lead byte announces more bytes than are left, so they wait for the next text;
        // decoding them now would refuse them as invalid.
        if (HeldCharacter::SequenceLength(static_cast<unsigned char>(text.front())) > text.size()) {
            FHeld.Hold(text);
            return;
        }
        text.remove_prefix(Character(text));
    }
}

} // namespace xml
