#pragma once

// Colours for a caption, taken from its picture: the background is the picture's dominant
// colour, so that the caption sits in the picture's own colour, and the font is black or
// white, whichever reads better on it. The one suggestion of the editor, for the preview's
// "Suggest Colours" and for the colour rule "From each picture" of the dialogs that add many
// images at once. It only proposes: nothing here touches a field or the file.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <string>

#include "util/uGlobals.h"

struct TCaptionColours {
    TColourValue background = 0x000000;
    TColourValue font = 0xFFFFFF;

    // "#RRGGBB" in upper case, the form the file stores.
    std::string BackgroundText() const { return ColourToHex(background); }
    std::string FontText() const { return ColourToHex(font); }
    bool operator==(const TCaptionColours&) const = default;
};

// Picture in, colour pair out. Safe on any thread; a full-size picture is reduced to a copy of
// at most 64 × 64 pixels first, which still costs a few milliseconds for a photograph, so run
// it off the GUI thread for pictures that are not small already. A picture without a visible
// pixel gives black and white, the colours of a new image.
TCaptionColours SuggestCaptionColours(const QImage& picture);

struct TSuggestedColours {
    bool ok = false;
    TCaptionColours colours;
    QString failure; // why there are none: "not an image", "picture too large to show"
};

// The same for the bytes of a picture file: decoded at a reduced size (a large JPEG never
// whole) and refused from its header when it would need too much memory, as the preview
// decodes. Safe on any thread; meant for one off the GUI thread.
TSuggestedColours SuggestCaptionColours(const QByteArray& bytes);
