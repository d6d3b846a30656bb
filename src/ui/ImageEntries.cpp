// Sorted entries of the image list box, each carrying its image position.
#include "ImageEntries.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QSignalBlocker>
#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <vector>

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

ImageListModel* Model(const QListView* list)
{
    auto* model = qobject_cast<ImageListModel*>(list->model());
    if (!model)
        throw std::logic_error("The image list box has no entries model.");
    return model;
}

SelectionReport* Report(const QListView* list)
{
    return list->findChild<SelectionReport*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

SelectionReport* Attach(QListView* list)
{
    list->setModel(new ImageListModel(list));
    auto* report = new SelectionReport(list);
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, report,
                     &SelectionReport::changed);
    return report;
}

int Position(const QListView* list, int row)
{
    return Model(list)->Position(row);
}

int SelectedRow(const QListView* list)
{
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

int Insert(QListView* list, const QString& title, int position)
{
    ImageListModel* model = Model(list);
    // Upper bound by binary search: after every entry whose title does not sort after it.
    int low = 0;
    int high = model->Count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (SortsBefore(title, model->Title(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    const QSignalBlocker quiet(Report(list));
    model->InsertRow(low, title, position);
    return low;
}

void Fill(QListView* list, const QStringList& titles)
{
    ImageListModel* model = Model(list);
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

    // The reset clears the selection.
    const QSignalBlocker quiet(Report(list));
    model->Assign(titles, order);
}

void SelectSilently(QListView* list, int row)
{
    const QSignalBlocker quiet(Report(list));
    if (row < 0) {
        list->clearSelection();
        return;
    }
    list->selectionModel()->setCurrentIndex(Model(list)->index(row), QItemSelectionModel::ClearAndSelect);
}

int FindTitle(const QListView* list, const QString& text)
{
    const ImageListModel* model = Model(list);
    for (int row = 0; row < model->Count(); ++row) {
        if (QString::compare(model->Title(row), text, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

void SetTitle(QListView* list, int row, const QString& title)
{
    Model(list)->SetTitle(row, title);
}

void Delete(QListView* list, int row)
{
    ImageListModel* model = Model(list);
    const int position = model->Position(row);
    // Removing the selected row moves the selection and the current row.
    const QSignalBlocker quiet(Report(list));
    model->RemoveRow(row);
    list->clearSelection();
    model->ClosePositionGap(position);
}

} // namespace ImageEntries
