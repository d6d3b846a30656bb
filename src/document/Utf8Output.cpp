#include "document/Utf8Output.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "document/PlainBytes.h"
#include "document/Utf8.h"

namespace xml {

namespace {

// What a byte asks of the encoder. Printable ASCII, the bulk of any control file, is
// copied in whole runs.
enum Kind : unsigned char { kPlain, kReference, kLineFeed, kCarriageReturn, kLeftOut, kWide };

constexpr std::array<Kind, 256> KindsOfBytes(bool escape)
{
    std::array<Kind, 256> kinds{};
    for (int b = 0; b < 256; ++b) {
        Kind kind = kPlain;
        if (b >= 0x80)
            kind = kWide;
        else if (b == '\n')
            kind = kLineFeed;
        else if (b == '\r')
            kind = kCarriageReturn;
        else if (b < 0x20 && b != '\t')
            kind = kLeftOut;
        else if (escape && !ReferenceFor(static_cast<char>(b)).empty())
            kind = kReference;
        kinds[static_cast<std::size_t>(b)] = kind;
    }
    return kinds;
}

constexpr auto kTextKinds = KindsOfBytes(true);
constexpr auto kMarkupKinds = KindsOfBytes(false);

template <bool Escape>
Kind KindAt(const char* at)
{
    return (Escape ? kTextKinds : kMarkupKinds)[static_cast<unsigned char>(*at)];
}

} // namespace

void Utf8Output::Finish()
{
    if (FHeld.Holding())
        ThrowInvalidText();
    FOut.Hand();
}

std::size_t Utf8Output::Wide(std::string_view text, char*& out)
{
    std::size_t length = 0;
    const char32_t c = utf8::Next(text, length);
    if (c == utf8::kInvalid)
        ThrowInvalidText();
    if (c != 0xFFFE && c != 0xFFFF) {
        std::memcpy(out, text.data(), length);
        out += length;
    }
    return length;
}

template <bool Escape>
void Utf8Output::Encode(std::string_view text)
{
    // Encoding in place needs room for the worst case; a text too long for that goes in
    // parts, which meet as two texts side by side do.
    constexpr std::size_t kPart = PartSize(Escape);
    if (FOut.Room() < text.size() * Growth(Escape) + kSlack) {
        FOut.Hand();
        while (text.size() > kPart) {
            EncodeInPlace<Escape>(text.substr(0, kPart));
            text.remove_prefix(kPart);
            FOut.Hand();
        }
    }
    EncodeInPlace<Escape>(text);
}

template <bool Escape>
void Utf8Output::EncodeInPlace(std::string_view text)
{
    char* out = FOut.Next();
    if (FHeld.Holding()) {
        const std::string_view whole = FHeld.Complete(text);
        if (whole.empty())
            return;
        Wide(whole, out);
        FAfterCr = false;
    }
    if (text.empty()) {
        FOut.Filled(out);
        return;
    }
    const char* p = text.data();
    const char* const end = p + text.size();
    // Where the last CR ended, so that an LF right after it is known without keeping a flag
    // up to date on every run.
    const char* afterCr = FAfterCr ? p : nullptr;
    for (;;) {
        // Copied first and checked in the copy, where reading past the end is safe; a
        // bounded block, so that text with many references is not copied again and again.
        const auto block = std::min<std::size_t>(static_cast<std::size_t>(end - p), kBlock);
        std::memcpy(out, p, block);
        const std::size_t plain = plain::Prefix<Escape>(out, block);
        p += plain;
        out += plain;
        if (plain == kBlock)
            continue;
        while (p != end && KindAt<Escape>(p) == kPlain)
            *out++ = *p++;
        if (p == end)
            break;
        switch (KindAt<Escape>(p)) {
        case kReference: {
            const std::string_view reference = ReferenceFor(*p++);
            std::memcpy(out, reference.data(), reference.size());
            out += reference.size();
            break;
        }
        case kLineFeed:
            if (p != afterCr)
                *out++ = '\r';
            *out++ = '\n';
            ++p;
            break;
        case kCarriageReturn:
            *out++ = '\r';
            afterCr = ++p;
            break;
        case kLeftOut:
            ++p;
            break;
        default: {
            const std::string_view rest(p, static_cast<std::size_t>(end - p));
            if (HeldCharacter::SequenceLength(static_cast<unsigned char>(*p)) > rest.size()) {
                FHeld.Hold(rest);
                FOut.Filled(out);
                FAfterCr = false;
                return;
            }
            p += Wide(rest, out);
            break;
        }
        }
    }
    FOut.Filled(out);
    FAfterCr = p == afterCr;
}

template void Utf8Output::Encode<true>(std::string_view);
template void Utf8Output::Encode<false>(std::string_view);

} // namespace xml
