#pragma once

// Which dropped files are pictures, read from their first bytes (never from their names):
// a drop of pictures goes to "Add Pictures", any other drop is the window's as ever.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace PictureFiles {

// Whether the file starts as a picture does (JPEG, PNG, GIF, BMP, WebP, TIFF). Reads a few
// bytes of a regular file only: a pipe or a device is never opened.
bool StartsAsPicture(const QString& path);

// A drop of pictures: at least one file starts as a picture, and none starts as a control
// file (XML) does. The files that are not pictures come along, to be named in the dialog
// with the reason.
bool IsPictureDrop(const QStringList& paths);

// Whether a picture's bytes run to its end: a JPEG's end-of-image marker after its last
// scan, a GIF's trailer after its last block. A cut-off JPEG or GIF still decodes (the
// missing part greyed out or left empty); the other formats' decoders refuse a cut
// themselves, so their bytes pass here.
bool EndsWhole(const QByteArray& bytes);

// The file dialog's filter of pictures.
QString DialogFilter();

} // namespace PictureFiles
