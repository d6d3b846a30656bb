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

} // namespace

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
