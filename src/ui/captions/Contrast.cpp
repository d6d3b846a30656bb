#include "ui/captions/Contrast.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Contrast {

namespace {

constexpr TColourValue kBlack = 0x000000;
constexpr TColourValue kWhite = 0xFFFFFF;

// One channel of 0 to 255 from sRGB to linear light, looked up: Check All Images judges every
// caption of a file. The guidelines 2.1 name 0.03928 as the threshold (sRGB itself says
// 0.04045); no 8-bit value lies between the two.
double Linear(TColourValue channel)
{
    static const std::array<double, 256> table = [] {
        std::array<double, 256> linear{};
        for (std::size_t v = 0; v < linear.size(); ++v) {
            const double c = double(v) / 255.0;
            linear[v] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return linear;
    }();
    return table[channel & 0xFF];
}

} // namespace

double Luminance(TColourValue colour)
{
    return 0.2126 * Linear(colour) + 0.7152 * Linear(colour >> 8) + 0.0722 * Linear(colour >> 16);
}

double Ratio(TColourValue a, TColourValue b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::optional<double> RatioOfTexts(const std::string& background, const std::string& font)
{
    bool backError = false;
    bool fontError = false;
    const TColourValue back = HexToColour(background, backError);
    const TColourValue fore = HexToColour(font, fontError);
    if (backError || fontError)
        return std::nullopt;
    return Ratio(back, fore);
}

std::string RatioText(double ratio)
{
    long hundredths = std::lround(ratio * 100.0);
    if (!ReadsWell(ratio))
        hundredths = std::min(hundredths, long(kReadsWell * 100) - 1);
    // Digits by hand: printf would follow the user's locale and write "7,23".
    std::string text = std::to_string(hundredths / 100) + '.';
    text += char('0' + hundredths / 10 % 10);
    text += char('0' + hundredths % 10);
    return text;
}

TColourValue ReadableFont(TColourValue background)
{
    return Ratio(background, kWhite) > Ratio(background, kBlack) ? kWhite : kBlack;
}

} // namespace Contrast
