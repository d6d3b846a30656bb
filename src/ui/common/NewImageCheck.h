#pragma once

// The checks an image's five texts pass before Add or Edit writes them, in their order and
// with their codes: a function of the texts, the titles already listed and what the two
// address probes answered. The probes themselves are the caller's: the window asks one at a
// time behind its progress box, the batch of new images asks all of them at once.
//
// Plain C++; the colour rule is the helpers' HexToColour.

#include <cstdint>
#include <functional>
#include <string>

#include "model/NewImage.h"

enum class TProbeAnswer { Unasked, Found, NotFound };

struct TImageProbes {
    TProbeAnswer image = TProbeAnswer::Unasked;
    TProbeAnswer thumb = TProbeAnswer::Unasked;
};

struct TImageVerdict {
    // The address whose answer the next check waits for. While it is not Nothing, code
    // means nothing yet.
    enum class Need { Nothing, ImageProbe, ThumbProbe };
    Need need = Need::Nothing;
    // 0 when every check passed, else the first that failed (1 to 8).
    uint8_t code = 0;
};

// Whether a listed title equals this one without regard to letter case.
using TTitleTaken = std::function<bool(const std::string& title)>;

TImageVerdict CheckNewImage(const TNewImage& image, const TImageProbes& probes,
                            const TTitleTaken& titleTaken);

// The message of a failed check, empty for 0 and unknown codes.
std::string ImageCheckMessage(uint8_t code);

// Whether the text, with a to z raised, holds "HTTP://" anywhere.
bool ContainsHttpScheme(const std::string& text);
