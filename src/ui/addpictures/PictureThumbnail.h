#pragma once

// The thumbnail of a picture on this computer, made as the owner would make it by hand: the
// picture turned upright by its EXIF orientation, fitted into a box with smooth scaling, and
// saved without metadata as JPEG (quality 85), or as PNG where the picture has transparent
// pixels. Runs on a worker thread; a JPEG is decoded at a reduced size where the box allows,
// and a picture whose declared size would need more than the allocation limit decoded is
// refused from its header, before any pixel is decoded. The caption colours the picture
// suggests come with it, from the thumbnail, on the same thread. The file is read here once,
// and only if it is a regular file (a pipe or a device is refused, never waited for); its
// bytes go along to the upload, which reads no disk.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <memory>
#include <string>

#include "ui/captions/CaptionColours.h"

struct MadeThumbnail {
    QString failure;         // why there is none, in one line for people; empty when made
    QByteArray bytes;        // the thumbnail's file
    QString extension;       // ".jpg" or ".png"
    QSize size;              // of the thumbnail
    QSize pictureSize;       // of the picture, upright
    QImage preview;          // smaller still, for the dialog's row
    TCaptionColours colours; // the caption colours the picture suggests
    std::shared_ptr<const std::string> picture; // the picture's file as read; null on failure
};

namespace PictureThumbnail {

constexpr int kAllocationLimitMB = 256;
constexpr int kJpegQuality = 85;

// The reasons a file gets no thumbnail.
extern const QString kNotAFile;
extern const QString kEmpty;
extern const QString kNotAPicture;
extern const QString kDamaged;
QString TooLarge(QSize declared);
QString Unreadable(const QString& error);

// The box a picture of this size is fitted into: never larger than the picture.
QSize Fitted(QSize picture, QSize box);

MadeThumbnail Make(const QString& path, QSize box, QSize previewBox);

} // namespace PictureThumbnail
