#pragma once

// Addresses as they come from the clipboard or a drop: one per line.

#include <QString>
#include <QStringList>

class QMimeData;

// The lines of text, each without the blanks around it (a CR left by a Windows line end
// included), blank lines and comment lines (starting with "#", as in a text/uri-list, and as
// the left-out rows of Add Images are copied) left out, in their order. Nothing else is
// changed: a line that is no address, or holds control characters, stays for the checks to
// refuse.
QStringList AddressLines(const QString& text);

// The addresses a paste or drop carries: the lines of text/uri-list (its comment lines left
// out), else of the plain text. Empty for local files, which are loaded instead, and for
// anything without text.
QStringList AddressesOf(const QMimeData* data);
