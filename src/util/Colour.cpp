#include "util/uGlobals.h"

#include <cstddef>
#include <string_view>

namespace {

// -1 for anything that is not a hexadecimal digit; a locale-free test, so that no
// setting of the machine widens what the field accepts.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The number must fit 32 bits; leading zeros carry no value and are therefore free,
// which is why the check counts significant digits rather than the text's length.
bool ParseHex32(std::string_view digits, uint32_t& value)
{
    if (digits.empty())
        return false;
    uint32_t result = 0;
    int significant = 0;
    for (char c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0)
            return false;
        if (significant == 0 && d == 0)
            continue;
        if (++significant > 8)
            return false;
        result = (result << 4) | static_cast<uint32_t>(d);
    }
    value = result;
    return true;
}

} // namespace

TColourValue MakeColourValue(uint32_t low, uint32_t middle, uint32_t high)
{
    return (low & 0xFFu) | ((middle & 0xFFu) << 8) | ((high & 0xFFu) << 16);
}

std::string ColourToHex(TColourValue colour)
{
    // The stored value keeps red lowest, the text puts red first: swapping bytes 0 and 2
    // gives the number whose six digits read RRGGBB.
    const uint32_t rgb = MakeColourValue(colour >> 16, colour >> 8, colour);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(7, '#');
    for (int i = 6; i >= 1; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[(rgb >> (4 * (6 - i))) & 0xFu];
    }
    return text;
}

TColourValue HexToColour(const std::string& text, bool& error)
{
    const std::size_t hash = text.find('#');
    const std::string_view digits = hash == std::string::npos
                                        ? std::string_view(text)
                                        : std::string_view(text).substr(hash + 1);
    uint32_t number = 0;
    if (!ParseHex32(digits, number)) {
        error = true;
        return 0;
    }
    error = false;
    return MakeColourValue(number >> 16, number >> 8, number);
}
