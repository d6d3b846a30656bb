/*
 * Checks a new image's texts in a fixed order and names the first failure by a code, which a
 * second function turns into a message. The check does no network work: when it reaches an address
 * whose probe is unasked, it returns at once saying which answer it needs. The caller fills in
 * that answer and calls again, and the check starts over from the top. Nothing is kept between
 * calls, so the same texts, answers and titles give the same verdict.
 */
#include "ui/common/NewImageCheck.h"

#include "util/uGlobals.h"

#include <QtGlobal>

namespace {

// Only the error flag of HexToColour counts here; the colour it returns is dropped.
bool IsColourText(const std::string& text)
{
    bool error = false;
    HexToColour(text, error);
    return !error;
}

TImageVerdict Decided(uint8_t code)
{
    return {TImageVerdict::Need::Nothing, code};
}

TImageVerdict Waiting(TImageVerdict::Need need)
{
    return {need, 0};
}

} // namespace

// Only a to z are raised, so no other byte can turn into part of "HTTP://"; the bytes of a
// character beyond ASCII are all above 0x7F and never match.
bool ContainsHttpScheme(const std::string& text)
{
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - ('a' - 'A'));
    return upper.find("HTTP://") != std::string::npos;
}

// For an image with a thumbnail and no answers yet, the first call returns ImageProbe, the second,
// with the image Found, ThumbProbe, and the third a code. A caller that already has both answers
// gets its code in one call. The order of the checks decides which failure is reported when
// several texts are wrong.
TImageVerdict CheckNewImage(const TNewImage& image, const TImageProbes& probes,
                            const TTitleTaken& titleTaken)
{
    if (image.imageURL.empty())
        return Decided(1);
    if (!ContainsHttpScheme(image.imageURL))
        return Decided(2);
    if (probes.image == TProbeAnswer::Unasked)
        return Waiting(TImageVerdict::Need::ImageProbe);
    if (probes.image == TProbeAnswer::NotFound)
        return Decided(3);

    // An empty thumbnail address is no address: nothing is asked for it.
    if (!image.thumbURL.empty()) {
        if (!ContainsHttpScheme(image.thumbURL))
            return Decided(4);
        if (probes.thumb == TProbeAnswer::Unasked)
            return Waiting(TImageVerdict::Need::ThumbProbe);
        if (probes.thumb == TProbeAnswer::NotFound)
            return Decided(5);
    }

    if (!IsColourText(image.fgColour))
        return Decided(6);
    if (!IsColourText(image.bgColour))
        return Decided(7);
    // The title comes last, so titleTaken is called only once the addresses and colours have
    // passed.
    if (titleTaken(image.title))
        return Decided(8);
    return Decided(0);
}

// QT_TRANSLATE_NOOP only marks the text for translation, so the message comes back in its source
// wording, to be looked up under the context "NewImageCheck".
std::string ImageCheckMessage(uint8_t code)
{
    switch (code) {
    case 1:
        return QT_TRANSLATE_NOOP("NewImageCheck", "You must enter a URL for the image.");
    case 2:
        return QT_TRANSLATE_NOOP("NewImageCheck",
                                 "Make sure you enter the WHOLE path for the image URL");
    case 3:
        return QT_TRANSLATE_NOOP("NewImageCheck", "I can't find the image you pointed too");
    case 4:
        return QT_TRANSLATE_NOOP("NewImageCheck",
                                 "Make sure you enter the WHOLE path for the thumbnail URL");
    case 5:
        return QT_TRANSLATE_NOOP("NewImageCheck", "I can't find the thumbnail you pointed too.");
    case 6:
        return QT_TRANSLATE_NOOP(
            "NewImageCheck",
            "Double check the Desktop Text Colour format - should be #xxxxxx where each x is a "
            "letter from a-f or a number from 0-9");
    case 7:
        return QT_TRANSLATE_NOOP(
            "NewImageCheck",
            "Double check the Desktop Background Colour format - should be #xxxxxx where each x "
            "is a letter from a-f or a number from 0-9");
    case 8:
        return QT_TRANSLATE_NOOP("NewImageCheck", "You're Image title must be unique");
    default:
        return {};
    }
}
