#include "ui/common/PictureDecoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

#include <optional>

#include "ui/common/PictureMemory.h"
#include "ui/common/PicturePool.h"

namespace PictureDecoder {

const QString kNotAnImage = QStringLiteral(QT_TRANSLATE_NOOP("PictureDecoder", "not an image"));
const QString kTooLarge =
    QStringLiteral(QT_TRANSLATE_NOOP("PictureDecoder", "picture too large to show"));

namespace {

// The reasons are kept untranslated (callers compare them); they are translated when given out.
QString Translated(const QString& text)
{
    return QCoreApplication::translate("PictureDecoder", text.toUtf8().constData());
}

// Qt decodes most pictures to four bytes a pixel; the check uses that rather than trusting
// each plugin to honour the allocation limit.
constexpr qint64 kBytesPerPixel = 4;

bool FitsDecoded(QSize size)
{
    return qint64(size.width()) * qint64(size.height()) * kBytesPerPixel <=
           qint64(kAllocationLimitMB) * 1024 * 1024;
}

// A JPEG cut off in transit still decodes (the decoder greys out what is missing), so the
// cut is found from the markers: the picture data after the last start-of-scan must be
// closed by an end-of-image marker. Inside picture data a 0xFF byte is always followed by
// 0x00 or a restart marker, so FF D9 cannot occur there by chance; a thumbnail embedded in
// the header has its own markers, but they all come before the main picture's scan.
bool JpegComplete(const QByteArray& bytes)
{
    const qsizetype scan = bytes.lastIndexOf(QByteArrayView("\xFF\xDA", 2));
    return scan >= 0 && bytes.indexOf(QByteArrayView("\xFF\xD9", 2), scan + 2) >= 0;
}

// A JPEG bigger than the area is decoded at 1/2, 1/4 or 1/8 of its size, the smallest of
// these that still covers the area: libjpeg then skips most of the work and memory of a whole
// decode (a 24-megapixel photograph for the preview decodes at 750 × 500). The size asked
// for is exactly libjpeg's reduced size, which rounds up, so Qt scales nothing itself.
QSize ReducedJpegSize(QSize declared, QSize area)
{
    const QSize fitted = declared.scaled(area, Qt::KeepAspectRatio);
    const auto reduced = [declared](int by) {
        return QSize((declared.width() + by - 1) / by, (declared.height() + by - 1) / by);
    };
    int by = 1;
    while (by < 8 && reduced(by * 2).width() >= fitted.width() &&
           reduced(by * 2).height() >= fitted.height())
        by *= 2;
    return reduced(by);
}

} // namespace

DecodedPicture Decode(const QByteArray& bytes, QSize area)
{
    QByteArray data = bytes; // shared, not copied: the buffer only reads
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kAllocationLimitMB);

    if (!reader.canRead())
        return {{}, Translated(kNotAnImage)};
    const QByteArray format = reader.format();
    const QSize declared = reader.size();
    if (declared.isValid() && !FitsDecoded(declared))
        return {{}, Translated(kTooLarge)};
    if (format == "jpeg" && !JpegComplete(bytes))
        return {{}, Translated(kNotAnImage)};
    if (format == "jpeg" && declared.isValid() && area.isValid() &&
        (declared.width() > area.width() || declared.height() > area.height())) {
        if (const QSize reduced = ReducedJpegSize(declared, area); reduced != declared) {
            reader.setScaledSize(reduced);
            // Qt's JPEG reader takes a quality under 50 for leave to decode coarsely.
            reader.setQuality(75);
        }
    }

    // Its share of the memory of all decodes at once, waited for; more than all of it alone
    // is too large.
    const std::optional<PicturePool::Lease> memory = PicturePool::Reserve(PictureMemory::OfDecode(
        bytes, format, reader.scaledSize().isValid() ? reader.scaledSize() : declared));
    if (!memory)
        return {{}, Translated(kTooLarge)};
    QImage picture;
    if (!reader.read(&picture) || picture.isNull()) {
        // A plugin that reports no size up front may still find the picture too large.
        if (reader.size().isValid() && !FitsDecoded(reader.size()))
            return {{}, Translated(kTooLarge)};
        return {{}, Translated(kNotAnImage)};
    }
    if (area.isValid() && (picture.width() > area.width() || picture.height() > area.height())) {
        // At least a pixel across: a thin picture fitted could otherwise come out empty.
        const QSize fitted =
            picture.size().scaled(area, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        picture = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return {picture, {}};
}

} // namespace PictureDecoder
