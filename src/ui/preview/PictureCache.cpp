/*
 * Pairs a list ordered by use with a hash from key to list node, so no lookup walks the list. The
 * list, the hash and the byte total must change together.
 */
#include "ui/preview/PictureCache.h"

#include <QStringList>

PictureCache::PictureCache(qsizetype maxBytes) : FMaxBytes(maxBytes) {}

QImage PictureCache::Find(const QString& key)
{
    const auto found = FIndex.constFind(key);
    if (found == FIndex.cend())
        return {};
    FEntries.splice(FEntries.begin(), FEntries, *found);
    return FEntries.front().picture;
}

void PictureCache::Insert(const QString& key, const QImage& picture)
{
    if (const auto old = FIndex.constFind(key); old != FIndex.cend())
        Drop(*old);
    const qsizetype size = picture.sizeInBytes();
    if (picture.isNull() || size > FMaxBytes)
        return;
    // With a bound of 100, sizes 30, 40 and 20 held and 50 coming in, 20 and then 40 go, leaving
    // 30 + 50 = 80.
    while (!FEntries.empty() && FBytes + size > FMaxBytes)
        Drop(std::prev(FEntries.end()));
    FEntries.push_front({key, picture});
    FIndex.insert(key, FEntries.begin());
    FBytes += size;
}

void PictureCache::Clear()
{
    FEntries.clear();
    FIndex.clear();
    FBytes = 0;
}

QStringList PictureCache::Keys() const
{
    QStringList keys;
    for (const Entry& entry : FEntries)
        keys.append(entry.key);
    return keys;
}

void PictureCache::Drop(Order::iterator entry)
{
    FBytes -= entry->picture.sizeInBytes();
    // The key lives in the node, so this comes before the erase.
    FIndex.remove(entry->key);
    FEntries.erase(entry);
}
