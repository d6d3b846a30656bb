#include "ui/addpictures/PictureFiles.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <string_view>

namespace PictureFiles {

namespace {

constexpr qint64 kHeadBytes = 16;

QByteArray Head(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kHeadBytes);
}

bool IsPictureHead(const QByteArray& head)
{
    using namespace std::string_view_literals;
    // Each magic number is a ""sv literal: its size is the literal's own, so the NUL bytes of
    // BMP's and TIFF's are bytes to compare, not the end of the text.
    const auto starts = [&head](std::string_view magic, qsizetype at = 0) {
        const auto length = static_cast<qsizetype>(magic.size());
        return head.size() >= at + length &&
               head.mid(at, length) == QByteArray(magic.data(), length);
    };
    return starts("\xFF\xD8\xFF"sv) || starts("\x89PNG\r\n\x1A\n"sv) || starts("GIF87a"sv) ||
           starts("GIF89a"sv) ||
           // BMP: the two reserved words after the file size are zero.
           (starts("BM"sv) && starts("\0\0\0\0"sv, 6)) ||
           (starts("RIFF"sv) && starts("WEBP"sv, 8)) || starts("II*\0"sv) || starts("MM\0*"sv);
}

// A control file is XML: after a byte order mark and white space, a '<'.
bool IsXmlHead(QByteArray head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        head = head.mid(3);
    else if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return true; // UTF-16 text: a picture never starts so
    return head.trimmed().startsWith('<');
}

// Inside picture data FF is always followed by 00 or a restart marker, so the end-of-image
// marker cannot occur there by chance; a thumbnail in the header has markers of its own, but
// they all come before the main picture's scan.
bool JpegEndsWhole(const QByteArray& bytes)
{
    const qsizetype scan = bytes.lastIndexOf(QByteArrayView("\xFF\xDA", 2));
    return scan >= 0 && bytes.indexOf(QByteArrayView("\xFF\xD9", 2), scan + 2) >= 0;
}

// Walks the blocks of a GIF to its trailer: the header and screen descriptor, a colour table
// where one is flagged, then images, extensions and the trailer. A byte of the trailer inside
// picture data proves nothing, so each block is stepped over by its own sizes.
bool GifEndsWhole(const QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    const auto byte = [&bytes](qsizetype at) { return static_cast<unsigned char>(bytes[at]); };
    const auto colourTable = [&byte](qsizetype flagsAt) {
        return (byte(flagsAt) & 0x80) != 0 ? 3 * (qsizetype(2) << (byte(flagsAt) & 0x07)) : 0;
    };
    // Data sub-blocks: a length byte and that many bytes, up to a zero length.
    const auto skipSubBlocks = [&](qsizetype at) -> qsizetype {
        while (at < size && byte(at) != 0)
            at += 1 + byte(at);
        return at < size ? at + 1 : -1;
    };
    constexpr qsizetype kScreenFlags = 10;
    if (size <= kScreenFlags)
        return false;
    qsizetype at = 13 + colourTable(kScreenFlags);
    while (at >= 0 && at < size) {
        switch (byte(at)) {
        case 0x3B: // trailer
            return true;
        case 0x21: // extension: its label, then its sub-blocks
            at = at + 2 <= size ? skipSubBlocks(at + 2) : -1;
            break;
        case 0x2C: { // image: descriptor, colour table, LZW code size, sub-blocks
            constexpr qsizetype kDescriptor = 10;
            if (at + kDescriptor > size)
                return false;
            at += kDescriptor + colourTable(at + 9) + 1;
            at = at <= size ? skipSubBlocks(at) : -1;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

} // namespace

bool EndsWhole(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return JpegEndsWhole(bytes);
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return GifEndsWhole(bytes);
    return true;
}

bool StartsAsPicture(const QString& path)
{
    return IsPictureHead(Head(path));
}

bool IsPictureDrop(const QStringList& paths)
{
    bool picture = false;
    for (const QString& path : paths) {
        const QByteArray head = Head(path);
        if (IsXmlHead(head))
            return false;
        picture = picture || IsPictureHead(head);
    }
    return picture;
}

QString DialogFilter()
{
    return QCoreApplication::translate(
        "AddPictures", "Pictures (*.jpg *.jpeg *.png *.gif *.bmp *.webp *.tif *.tiff);;"
                       "All Files (*)");
}

} // namespace PictureFiles
