#pragma once

// The colour that covers most of a picture. Not the plain average: a picture half red and
// half blue has red or blue as its dominant colour, never purple. Found by a median cut on a
// copy of at most 64 × 64 pixels, so that a photograph costs what a thumbnail does.

#include <QImage>
#include <optional>

#include "util/uGlobals.h"

namespace DominantColour {

// The largest side of the copy the colour is found on.
constexpr int kSide = 64;

// The dominant colour of the visible pixels: a transparent pixel does not count, a half
// transparent one counts half. None for a null picture or one without a visible pixel.
// Safe on any thread.
std::optional<TColourValue> Of(const QImage& picture);

} // namespace DominantColour
