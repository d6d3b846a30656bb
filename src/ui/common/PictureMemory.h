#pragma once

// What decoding a picture takes in memory at its peak, known from the file's header before
// any pixel is decoded, so that the picture pool can bound the memory of all decodes at once.

#include <QByteArray>
#include <QSize>

#include <cstdint>

namespace PictureMemory {

// The decode of bytes (in format, as QImageReader names it) into a picture of decoded size:
// the picture made, four bytes a pixel, and for a JPEG decoded in several scans (progressive,
// or its colours scanned one after another) the coefficients of the whole picture, which
// libjpeg keeps from the first scan to the last whatever size it decodes to (two bytes for
// each of the 64 in a block of 8 x 8 pixels of each colour).
std::int64_t OfDecode(const QByteArray& bytes, const QByteArray& format, QSize decoded);

// The coefficients alone: 0 for a JPEG decoded in one scan, and for anything else.
std::int64_t JpegCoefficients(const QByteArray& bytes);

} // namespace PictureMemory
