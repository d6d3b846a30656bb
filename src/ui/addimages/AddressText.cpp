/*
 * Turns clipboard or drop data into a list of trimmed lines, preferring a URI list to plain text.
 */
#include "ui/addimages/AddressText.h"

#include <QMimeData>
#include <QUrl>

QStringList AddressLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    // For "a\n\nb" (size 4) start runs 0, 2, 3 and then 5, which ends the loop; the blank line at
    // 2 is dropped.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QString line = text.mid(start, end - start).trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            lines.append(line);
        start = end + 1;
    }
    return lines;
}

QStringList AddressesOf(const QMimeData* data)
{
    if (!data)
        return {};
    // A file dropped from a file manager comes as a file: address; the window loads it.
    if (data->hasUrls()) {
        // One local file among the links is enough to leave the whole drop to the file loader.
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                return {};
    }
    const QString uriList = QStringLiteral("text/uri-list");
    if (data->hasFormat(uriList)) {
        return AddressLines(QString::fromUtf8(data->data(uriList)));
    }
    return data->hasText() ? AddressLines(data->text()) : QStringList();
}
