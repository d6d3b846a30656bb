#pragma once

// Menu entries carry an access key: the letter after a "&", underlined and chosen with its key
// while the menu is open. The entries' texts stay as the program says them elsewhere (the
// guide, the tests); the mark goes in where the entry is made.

#include <QChar>
#include <QString>

namespace AccessKey {

// The text with "&" before its first letter key (either case). A "&" of the text itself is
// doubled, so that it shows as it is. A text without that letter (a translation, say) keeps
// its words and takes the key after them: "Texte (&K)".
QString Marked(const QString& text, QChar key);

} // namespace AccessKey
