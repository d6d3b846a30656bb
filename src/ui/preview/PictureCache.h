#pragma once

// Pictures already shown, kept so that selecting an image again shows it at once without
// asking the server. The cache is bounded by the bytes its pictures hold, not by their
// number: one large picture can push out many small ones. When a new picture does not fit,
// the pictures used longest ago go first.

#include <QHash>
#include <QImage>
#include <QString>
#include <list>

class PictureCache {
public:
    // Bound of the editor's own cache: 64 MB of pixels.
    static constexpr qsizetype kDefaultBytes = 64LL * 1024 * 1024;

    explicit PictureCache(qsizetype maxBytes = kDefaultBytes);

    // The picture kept for key, or a null image; a hit makes it the most recently used.
    QImage Find(const QString& key);
    // Keeps the picture under key (replacing one kept there), then drops the least recently
    // used pictures until the bound holds again. A picture larger than the whole bound is
    // not kept.
    void Insert(const QString& key, const QImage& picture);
    void Clear();

    qsizetype Bytes() const { return FBytes; }
    qsizetype MaxBytes() const { return FMaxBytes; }
    int Count() const { return int(FEntries.size()); }
    // Keys from the most to the least recently used.
    QStringList Keys() const;

private:
    struct Entry {
        QString key;
        QImage picture;
    };
    using Order = std::list<Entry>;

    void Drop(Order::iterator entry);

    qsizetype FMaxBytes;
    qsizetype FBytes = 0;
    Order FEntries; // most recently used first
    QHash<QString, Order::iterator> FIndex;
};
