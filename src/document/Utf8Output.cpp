#include "document/Utf8Output.h"

#include <array>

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

std::size_t Utf8Output::Wide(std::string_view text)
{
    std::size_t length = 0;
    const char32_t c = utf8::Next(text, length);
    if (c == utf8::kInvalid)
        ThrowInvalidText();
    if (c != 0xFFFE && c != 0xFFFF)
        FOut.Put(text.data(), length);
    FAfterCr = false;
    return length;
}

template <bool Escape>
void Utf8Output::Encode(std::string_view text)
{
    if (FHeld.Holding()) {
        const std::string_view whole = FHeld.Complete(text);
        if (whole.empty())
            return;
        Wide(whole);
    }
    const auto& kinds = Escape ? kTextKinds : kMarkupKinds;
    const char* p = text.data();
    const char* const end = p + text.size();
    const auto kindAt = [&kinds](const char* at) { return kinds[static_cast<unsigned char>(*at)]; };
    while (p != end) {
        const char* const run = p;
        while (p != end && kindAt(p) == kPlain)
            ++p;
        if (p != run) {
            FOut.Put(run, static_cast<std::size_t>(p - run));
            FAfterCr = false;
            if (p == end)
                return;
        }
        switch (kindAt(p)) {
        case kReference: {
            const std::string_view reference = ReferenceFor(*p++);
            FOut.Put(reference.data(), reference.size());
            FAfterCr = false;
            break;
        }
        case kLineFeed:
            if (!FAfterCr)
                FOut.Put('\r');
            FOut.Put('\n');
            FAfterCr = false;
            ++p;
            break;
        case kCarriageReturn:
            FOut.Put('\r');
            FAfterCr = true;
            ++p;
            break;
        case kLeftOut:
            FAfterCr = false;
            ++p;
            break;
        default: {
            const std::string_view rest(p, static_cast<std::size_t>(end - p));
            if (HeldCharacter::SequenceLength(static_cast<unsigned char>(*p)) > rest.size()) {
                FHeld.Hold(rest);
                return;
            }
            p += Wide(rest);
            break;
        }
        }
    }
}

} // namespace xml
