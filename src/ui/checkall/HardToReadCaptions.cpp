/*
 * Walks the model once and makes a report row, with the colour texts unchanged, of each image
 * whose contrast is too low.
 */
#include "ui/checkall/HardToReadCaptions.h"

#include "ui/common/TextConvert.h"
#include "ui/captions/Contrast.h"
#include "model/uControlFile.h"

QList<TCheckAllReport::CaptionRow> HardToReadCaptions(const TImagesList& images)
{
    QList<TCheckAllReport::CaptionRow> captions;
    for (int32_t position = 0; position < images.Count(); ++position) {
        const std::string background = images.BGColour(position);
        const std::string font = images.FGColour(position);
        const std::optional<double> ratio = Contrast::RatioOfTexts(background, font);
        // The empty ratio must be ruled out first, because ReadsWell is given its value.
        if (!ratio || Contrast::ReadsWell(*ratio))
            continue;
        captions.append({position, FromStd(images.Title(position)), FromStd(background),
                         FromStd(font), *ratio});
    }
    return captions;
}
