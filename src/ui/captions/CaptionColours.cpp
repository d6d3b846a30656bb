/*
 * Turns a picture, or the bytes of one, into a caption's colour pair; the byte form decodes small,
 * then uses the picture form.
 */
#include "ui/captions/CaptionColours.h"

#include "ui/common/PictureDecoder.h"
#include "ui/captions/Contrast.h"
#include "ui/captions/DominantColour.h"

TCaptionColours SuggestCaptionColours(const QImage& picture)
{
    const std::optional<TColourValue> dominant = DominantColour::Of(picture);
    if (!dominant)
        return {};
    return {*dominant, Contrast::ReadableFont(*dominant)};
}

TSuggestedColours SuggestCaptionColours(const QByteArray& bytes)
{
    const int side = DominantColour::kSide;
    const DecodedPicture decoded = PictureDecoder::Decode(bytes, QSize(side, side));
    if (decoded.picture.isNull())
        return {false, {}, decoded.failure};
    // A decoded picture that is wholly transparent still counts as ok, with default colours.
    return {true, SuggestCaptionColours(decoded.picture), {}};
}
