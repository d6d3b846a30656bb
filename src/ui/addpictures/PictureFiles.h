#pragma once

// Which dropped files are pictures, read from their first bytes (never from their names):
// a drop of pictures goes to "Add Pictures", any other drop is the window's as ever.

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

// The file dialog's filter of pictures.
QString DialogFilter();

} // namespace PictureFiles
