/*
 * Marks the access key in a menu text.
 */
#include "ui/common/AccessKey.h"

namespace AccessKey {

QString Marked(const QString& text, QChar key)
{
    QString marked = text;
    // Doubling comes first, or the mark inserted below would be doubled too.
    marked.replace(QStringLiteral("&"), QStringLiteral("&&"));
    const qsizetype at = marked.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return marked + QStringLiteral(" (&%1)").arg(key.toUpper());
    marked.insert(at, u'&');
    return marked;
}

} // namespace AccessKey
