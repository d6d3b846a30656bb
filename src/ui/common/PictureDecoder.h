#pragma once

// Turns the bytes of a downloaded picture into the picture the preview shows. Runs on a
// worker thread: decoding a large photograph takes far longer than the GUI may stall.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

struct DecodedPicture {
    QImage picture;  // fitted into the area; null when the bytes could not be shown
    QString failure; // why not, in one line for people: "not an image", ...
};

namespace PictureDecoder {

// A picture that would need more than this decoded is refused before it is decoded: a
// small file can declare a picture of gigabytes.
constexpr int kAllocationLimitMB = 256;

extern const QString kNotAnImage;
extern const QString kTooLarge;

// Decodes bytes (JPEG, PNG, GIF, BMP, WebP and whatever else Qt's image plugins read) and
// scales the result down to fit area, keeping its aspect ratio; a picture that fits already
// keeps its own size. A large JPEG is decoded at a reduced size to begin with. Bytes that are no
// picture, a cut-off picture and one too large to decode give a null picture and the reason.
DecodedPicture Decode(const QByteArray& bytes, QSize area);

} // namespace PictureDecoder
