#include "model/NewImage.h"

#include <memory>

#include "model/uControlFile.h"

int32_t AddNewImage(TImagesList& images, const TNewImage& image)
{
    // The record starts on the store's placeholders; each setter writes only a value that
    // differs, so an empty thumbnail address replaces its placeholder with an empty text.
    auto record = std::make_unique<TImageRec>();
    record->SetTitle(image.title);
    record->SetImageURL(image.imageURL);
    record->SetThumbURL(image.thumbURL);
    record->SetBGColour(image.bgColour);
    record->SetFGColour(image.fgColour);
    if (record->Title().empty())
        record->SetTitle(URLFileName(record->ImageURL()));
    return images.AddImage(std::move(record));
}
