#include "TestPictures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

namespace TestPictures {

namespace {

quint32 Crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray BigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray Chunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type) + data;
    return BigEndian(quint32(data.size())) + typed + BigEndian(Crc32(typed));
}

} // namespace

QByteArray Encoded(QSize size, QColor colour, const char* format)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    if (!writer.write(picture))
        return {};
    return bytes;
}

QByteArray DeclaredPng(quint32 width, quint32 height)
{
    // 8 bits a sample, RGBA, deflate, adaptive filtering, no interlace.
    const QByteArray header =
        BigEndian(width) + BigEndian(height) + QByteArray("\x08\x06\0\0\0", 5);
    // A reader stops at the first data chunk to report the size; this one holds only the
    // start of a compressed stream.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) +
           Chunk("IDAT", QByteArray("\x78\x9c", 2)) + Chunk("IEND", {});
}

QByteArray OnePixelGif(QColor colour)
{
    // Qt reads GIF but does not write it. A 1 × 1 picture with a two-colour table whose
    // first colour is the one asked for; the compressed data is clear code, colour 0, end.
    QByteArray bytes("GIF89a\x01\0\x01\0\x80\0\0", 13);
    bytes += char(colour.red());
    bytes += char(colour.green());
    bytes += char(colour.blue());
    bytes += QByteArray("\0\0\0", 3);
    bytes += QByteArray(",\0\0\0\0\x01\0\x01\0\0", 10);
    bytes += QByteArray("\x02\x02\x44\x01\0;", 6);
    return bytes;
}

QColor Middle(const QImage& picture)
{
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

} // namespace TestPictures
