// Sorted entries of the image list box, each carrying its image position.
#include "ImageEntries.h"

#include <QListWidget>
#include <QSignalBlocker>
#include <algorithm>
#include <numeric>
#include <vector>

static_assert(ImageEntries::PositionRole == Qt::UserRole);

namespace ImageEntries {

namespace {

bool SortsBefore(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// A title folded unit by unit as the case-insensitive comparison folds it. For two titles
// without surrogates, comparing their keys exactly gives that comparison's answer at a
// fraction of its cost (it folds every character again at each of the n log n comparisons
// of a sort); any other pair goes to the comparison itself.
struct SortKey {
    QString folded;
    bool plain = true;
};

SortKey SortKeyOf(const QString& title)
{
    SortKey key{title};
    char16_t* out = nullptr;
    for (qsizetype i = 0; i < title.size(); ++i) {
        const char16_t unit = title.at(i).unicode();
        if (QChar::isSurrogate(unit)) {
            key.plain = false;
            return key;
        }
        const auto folded = static_cast<char16_t>(QChar::toCaseFolded(char32_t(unit)));
        if (folded != unit) {
            if (!out)
                out = reinterpret_cast<char16_t*>(key.folded.data()); // unshares the copy
            out[i] = folded;
        }
    }
    return key;
}

QListWidgetItem* MakeEntry(const QString& title, int position)
{
    auto* item = new QListWidgetItem(title);
    SetPosition(item, position);
    return item;
}

} // namespace

int Position(const QListWidgetItem* item)
{
    if (!item)
        return -1;
    bool ok = false;
    const int position = item->data(PositionRole).toInt(&ok);
    return ok ? position : -1;
}

void SetPosition(QListWidgetItem* item, int position)
{
    item->setData(PositionRole, position);
}

int Insert(QListWidget* list, const QString& title, int position)
{
    // Upper bound by binary search: after every entry whose title does not sort after it.
    int low = 0;
    int high = list->count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (SortsBefore(title, list->item(middle)->text()))
            high = middle;
        else
            low = middle + 1;
    }
    const QSignalBlocker blocker(list);
    list->insertItem(low, MakeEntry(title, position));
    return low;
}

void Fill(QListWidget* list, const QStringList& titles)
{
    std::vector<SortKey> keys;
    keys.reserve(static_cast<size_t>(titles.size()));
    for (const QString& title : titles)
        keys.push_back(SortKeyOf(title));
    std::vector<int> order(static_cast<size_t>(titles.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&titles, &keys](int a, int b) {
        const SortKey& ka = keys[size_t(a)];
        const SortKey& kb = keys[size_t(b)];
        if (ka.plain && kb.plain)
            return QString::compare(ka.folded, kb.folded, Qt::CaseSensitive) < 0;
        return SortsBefore(titles[a], titles[b]);
    });
    keys = {};

    const QSignalBlocker blocker(list);
    const bool updates = list->updatesEnabled();
    list->setUpdatesEnabled(false);
    list->clear();
    for (int position : order)
        list->addItem(MakeEntry(titles[position], position));
    list->setUpdatesEnabled(updates);
}

void SelectSilently(QListWidget* list, int row)
{
    const QSignalBlocker blocker(list);
    if (row < 0) {
        list->clearSelection();
        return;
    }
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

int FindTitle(const QListWidget* list, const QString& text)
{
    for (int row = 0; row < list->count(); ++row) {
        if (QString::compare(list->item(row)->text(), text, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

} // namespace ImageEntries
