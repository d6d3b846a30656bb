#include "ui/addpictures/PictureFiles.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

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
    const auto starts = [&head](const char* magic, qsizetype length, qsizetype at = 0) {
        return head.size() >= at + length && head.mid(at, length) == QByteArray(magic, length);
    };
    return starts("\xFF\xD8\xFF", 3) || starts("\x89PNG\r\n\x1A\n", 8) || starts("GIF87a", 6) ||
           starts("GIF89a", 6) ||
           // BMP: the two reserved words after the file size are zero.
           (starts("BM", 2) && starts("\0\0\0\0", 4, 6)) ||
           (starts("RIFF", 4) && starts("WEBP", 4, 8)) || starts("II*\0", 4) || starts("MM\0*", 4);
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
