#include "document/Utf8Output.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

// Eight bytes at a time: a high bit in each byte that is not plain, and perhaps in some
// plain bytes after the first that is not. A plain byte flagged so (or a tab, flagged
// always) only ends the run early; the loop that follows looks at each byte again.
constexpr std::uint64_t kEachByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = kEachByte * 0x80;

// A high bit in each byte that, with the bits of mask set, equals c.
constexpr std::uint64_t BytesEqual(std::uint64_t word, unsigned char mask, unsigned char c)
{
    const std::uint64_t x = (word | (kEachByte * mask)) ^ (kEachByte * c);
    return (x - kEachByte) & ~x & kHighBits;
}

template <bool Escape>
constexpr std::uint64_t NotPlainBytes(std::uint64_t word)
{
    // Below 0x20 borrows into the high bit; from 0x80 on it is set already.
    std::uint64_t flagged = ((word - kEachByte * 0x20) | word) & kHighBits;
    // & is 0x26 and ' 0x27; < is 0x3C and > 0x3E.
    static_assert(('&' | 1) == '\'' && ('<' | 2) == '>');
    if constexpr (Escape)
        flagged |= BytesEqual(word, 0, '"') | BytesEqual(word, 1, '\'') | BytesEqual(word, 2, '>');
    return flagged;
}

// How many bytes from p on are plain, found and copied to out eight at a time; it may
// count fewer than there are and write up to eight bytes past those it counts. The last
// bytes of a text of eight or more are read as the final eight, shifted so that they
// come first.
template <bool Escape>
std::size_t PlainRun(const char* begin, const char* p, const char* end, char* out)
{
    if constexpr (std::endian::native != std::endian::little)
        return 0;
    const char* const start = p;
    for (; end - p >= 8; p += 8, out += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        std::memcpy(out, &word, 8);
        if (const std::uint64_t flagged = NotPlainBytes<Escape>(word))
            return static_cast<std::size_t>(p - start) + std::countr_zero(flagged) / 8;
    }
    const auto left = static_cast<std::size_t>(end - p);
    if (left == 0 || end - begin < 8)
        return static_cast<std::size_t>(p - start);
    std::uint64_t word;
    std::memcpy(&word, end - 8, 8);
    word >>= 8 * (8 - left);
    std::memcpy(out, &word, 8);
    // The zero bytes shifted in are flagged, so the count stops at the end at the latest.
    return static_cast<std::size_t>(p - start) + std::countr_zero(NotPlainBytes<Escape>(word)) / 8;
}

} // namespace

void Utf8Output::Text(std::string_view text)
{
    Encode<true>(text);
}

void Utf8Output::Markup(std::string_view text)
{
    Encode<false>(text);
}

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
    constexpr std::size_t kPart = (PieceBuffer::kPiece - kSlack) / Growth(Escape);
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
    const auto& kinds = Escape ? kTextKinds : kMarkupKinds;
    const auto kindAt = [&kinds](const char* at) { return kinds[static_cast<unsigned char>(*at)]; };
    const char* p = text.data();
    const char* const end = p + text.size();
    // Where the last CR ended, so that an LF right after it is known without keeping a flag
    // up to date on every run.
    const char* afterCr = FAfterCr ? p : nullptr;
    for (;;) {
        const std::size_t plain = PlainRun<Escape>(text.data(), p, end, out);
        p += plain;
        out += plain;
        while (p != end && kindAt(p) == kPlain)
            *out++ = *p++;
        if (p == end)
            break;
        switch (kindAt(p)) {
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

} // namespace xml
