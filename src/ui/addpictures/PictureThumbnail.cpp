#include "ui/addpictures/PictureThumbnail.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include "ui/addpictures/PictureFiles.h"

namespace PictureThumbnail {

const QString kNotAFile = QStringLiteral(QT_TRANSLATE_NOOP(
    "PictureThumbnail", "not a file that can be read (a folder, a device or a broken link)"));
const QString kEmpty = QStringLiteral(QT_TRANSLATE_NOOP("PictureThumbnail", "the file is empty"));
const QString kNotAPicture = QStringLiteral(QT_TRANSLATE_NOOP("PictureThumbnail", "not a picture"));
const QString kDamaged =
    QStringLiteral(QT_TRANSLATE_NOOP("PictureThumbnail", "the picture is damaged or cut off"));

QString TooLarge(QSize declared)
{
    return QCoreApplication::translate(
               "PictureThumbnail", "too large: %1 × %2 pixels would need more than %3 MB to decode")
        .arg(declared.width())
        .arg(declared.height())
        .arg(kAllocationLimitMB);
}

QString Unreadable(const QString& error)
{
    return QCoreApplication::translate("PictureThumbnail", "the file cannot be read (%1)")
        .arg(error);
}

namespace {

// The reasons are kept untranslated (callers compare them); they are translated when given out.
QString Translated(const QString& text)
{
    return QCoreApplication::translate("PictureThumbnail", text.toUtf8().constData());
}

constexpr qint64 kLimitBytes = qint64(kAllocationLimitMB) * 1024 * 1024;
// Qt decodes most pictures to four bytes a pixel; the check uses that rather than trusting
// each plugin to honour the allocation limit.
constexpr qint64 kBytesPerPixel = 4;

bool FitsDecoded(QSize size)
{
    return qint64(size.width()) * qint64(size.height()) * kBytesPerPixel <= kLimitBytes;
}

bool HasTransparentPixels(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) < 255)
                return true;
    }
    return false;
}

// The pixels alone: no text keys (a JPEG comment, PNG text chunks) and no colour profile go
// along into the file.
QImage Bare(const QImage& image, QImage::Format format)
{
    const QImage converted = image.convertToFormat(format);
    const QImage view(converted.constBits(), converted.width(), converted.height(),
                      converted.bytesPerLine(), converted.format());
    return view.copy();
}

} // namespace

QSize Fitted(QSize picture, QSize box)
{
    if (picture.width() <= box.width() && picture.height() <= box.height())
        return picture;
    QSize fitted = picture.scaled(box, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1));
}

MadeThumbnail Make(const QString& path, QSize box, QSize previewBox)
{
    MadeThumbnail made;
    const QFileInfo info(path);
    // A pipe or a device would block the read, a folder has no bytes, a looping link leads
    // nowhere.
    if (!info.exists() || !info.isFile()) {
        made.failure = Translated(kNotAFile);
        return made;
    }
    if (info.size() == 0) {
        made.failure = Translated(kEmpty);
        return made;
    }
    if (info.size() > kLimitBytes) {
        made.failure =
            QCoreApplication::translate("PictureThumbnail", "the file is larger than %1 MB")
                .arg(kAllocationLimitMB);
        return made;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        made.failure = Unreadable(file.errorString());
        return made;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        made.failure = Unreadable(file.errorString());
        return made;
    }
    file.close();
    if (bytes.isEmpty()) {
        made.failure = Translated(kEmpty);
        return made;
    }

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kAllocationLimitMB);
    reader.setAutoTransform(true);
    // Smooth scaling in the JPEG plugin's reduced decoding.
    reader.setQuality(100);
    if (!reader.canRead()) {
        made.failure = Translated(kNotAPicture);
        return made;
    }
    const QSize declared = reader.size();
    if (declared.isValid() && !FitsDecoded(declared)) {
        made.failure = TooLarge(declared);
        return made;
    }
    // A cut-off JPEG or GIF still decodes: the cut is found from the bytes.
    if (!PictureFiles::EndsWhole(bytes)) {
        made.failure = Translated(kDamaged);
        return made;
    }
    // The size is the stored one; the orientation turns it.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    QSize fitted;
    if (declared.isValid()) {
        made.pictureSize = turned ? declared.transposed() : declared;
        fitted = Fitted(made.pictureSize, box);
        if (reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(turned ? fitted.transposed() : fitted);
    }
    QImage picture;
    if (!reader.read(&picture) || picture.isNull()) {
        if (reader.size().isValid() && !FitsDecoded(reader.size()))
            made.failure = TooLarge(reader.size());
        else
            made.failure = Translated(kDamaged);
        return made;
    }
    if (!declared.isValid()) {
        made.pictureSize = picture.size();
        fitted = Fitted(picture.size(), box);
    }
    if (picture.size() != fitted)
        picture = picture.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (picture.colorSpace().isValid() && picture.colorSpace() != QColorSpace::SRgb)
        picture.convertToColorSpace(QColorSpace::SRgb);

    const bool transparent = HasTransparentPixels(picture);
    const QImage bare = Bare(picture, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QBuffer out(&made.bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, transparent ? "png" : "jpeg");
    if (!transparent) {
        writer.setQuality(kJpegQuality);
        writer.setOptimizedWrite(true);
    }
    if (!writer.write(bare)) {
        made.bytes.clear();
        made.failure =
            QCoreApplication::translate("PictureThumbnail", "the thumbnail could not be made (%1)")
                .arg(writer.errorString());
        return made;
    }
    made.extension = transparent ? QStringLiteral(".png") : QStringLiteral(".jpg");
    made.size = bare.size();
    made.preview =
        bare.scaled(Fitted(bare.size(), previewBox), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    made.colours = SuggestCaptionColours(bare);
    return made;
}

} // namespace PictureThumbnail
