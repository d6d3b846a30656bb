#pragma once

// Pictures made by the tests themselves, as the bytes a server would send.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

namespace TestPictures {

// A picture of that size filled with colour, in the given format ("PNG", "JPEG", "BMP",
// "GIF", "WEBP"); empty when Qt cannot write the format here.
QByteArray Encoded(QSize size, QColor colour, const char* format);

// A PNG that declares width × height pixels in its header and holds no picture data: a few
// dozen bytes that would need gigabytes decoded.
QByteArray DeclaredPng(quint32 width, quint32 height);

// A GIF of one pixel of that colour.
QByteArray OnePixelGif(QColor colour);

// The colour in the middle of a picture.
QColor Middle(const QImage& picture);

} // namespace TestPictures
