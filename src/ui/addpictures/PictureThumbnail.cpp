#include "ui/addpictures/PictureThumbnail.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <optional>

#include "ui/common/PictureMemory.h"
#include "ui/common/PicturePool.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

enum class Read { Done, NotAFile, Empty, TooLarge, Failed };

// The whole file, read once. The file is opened without waiting (a pipe opened to read blocks
// until a writer comes) and what was opened is checked, not the name looked up before: a name
// can be turned into a pipe or a device in between.
Read ReadRegularFile(const QString& path, std::string& bytes, QString& error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        error = QString::fromLocal8Bit(std::strerror(code));
        return code == ENOENT || code == ELOOP || code == EISDIR || code == ENXIO ? Read::NotAFile
                                                                                  : Read::Failed;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Read::NotAFile;
    if (info.st_size == 0)
        return Read::Empty;
    if (info.st_size > kLimitBytes)
        return Read::TooLarge;
    bytes.resize(std::size_t(info.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            return Read::Failed;
        }
        if (n == 0)
            break; // shorter than it was a moment ago: what is there is the file
        got += std::size_t(n);
    }
    bytes.resize(got);
    return got == 0 ? Read::Empty : Read::Done;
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
    auto original = std::make_shared<std::string>();
    QString error;
    switch (ReadRegularFile(path, *original, error)) {
    case Read::Done:
        break;
    case Read::NotAFile:
        // A pipe or a device would block the read, a folder has no bytes, a looping link
        // leads nowhere.
        made.failure = Translated(kNotAFile);
        return made;
    case Read::Empty:
        made.failure = Translated(kEmpty);
        return made;
    case Read::TooLarge:
        made.failure =
            QCoreApplication::translate("PictureThumbnail", "the file is larger than %1 MB")
                .arg(kAllocationLimitMB);
        return made;
    case Read::Failed:
        made.failure = Unreadable(error);
        return made;
    }
    // The decoder reads the same bytes in place.
    QByteArray bytes = QByteArray::fromRawData(original->data(), qsizetype(original->size()));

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
    // Its share of the memory of all decodes at once, waited for; more than all of it alone
    // is too large.
    const std::optional<PicturePool::Lease> memory = PicturePool::Reserve(PictureMemory::OfDecode(
        bytes, reader.format(), reader.scaledSize().isValid() ? reader.scaledSize() : declared));
    if (!memory) {
        made.failure = TooLarge(declared);
        return made;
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
    made.picture = std::move(original);
    return made;
}

} // namespace PictureThumbnail
