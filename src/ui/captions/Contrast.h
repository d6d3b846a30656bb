#pragma once

// How well a caption reads: the contrast of its font colour on its background colour, as the
// Web Content Accessibility Guidelines 2.1 define it (relative luminance of sRGB colours,
// ratio from 1:1 to 21:1). Plain C++: the preview, the report of Check All Images and the
// colours suggested for a picture all judge a caption by these functions.

#include <optional>
#include <string>

#include "util/uGlobals.h"

namespace Contrast {

// From this ratio on a caption reads well (the guidelines' minimum for normal text, AA).
inline constexpr double kReadsWell = 4.5;

// The relative luminance of a colour: 0 for black, 1 for white.
double Luminance(TColourValue colour);

// (lighter + 0.05) / (darker + 0.05) of the two luminances: 1 for equal colours, 21 for black
// and white. The order of the colours does not count.
double Ratio(TColourValue a, TColourValue b);

// The ratio of two colour texts as HexToColour reads them (so "#FFF" is 0x000FFF, not white);
// none when either text does not read.
std::optional<double> RatioOfTexts(const std::string& background, const std::string& font);

inline bool ReadsWell(double ratio)
{
    return ratio >= kReadsWell;
}

// The ratio with two decimals, "7.23". The judgement uses the unrounded ratio, and a ratio
// under 4.5 never shows as "4.50", which would contradict the warning beside it.
std::string RatioText(double ratio);

// Black or white, whichever reads better on background.
TColourValue ReadableFont(TColourValue background);

} // namespace Contrast
