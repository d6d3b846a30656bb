// Sorted entries of the image list box, each carrying its image position.
#include "ui/common/ImageEntries.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QSignalBlocker>
#include <QStringEncoder>
#include <algorithm>
#include <numeric>
#include <string_view>
#include <stdexcept>
#include <vector>

#include "ui/common/TextConvert.h"

namespace ImageEntries {

namespace {

bool SortsBefore(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// The sort key of a title: the title folded unit by unit as the case-insensitive
// comparison folds it, written as UTF-8. For two titles without surrogates, comparing their
// keys byte by byte gives that comparison's answer (UTF-8 keeps the order of the units) at a
// fraction of its cost, since it folds every character again at each of the n log n
// comparisons of a sort. A pair with a surrogate goes to the comparison itself. Appends
// the key to keys and returns false for a title with a surrogate.
bool AppendSortKey(const QString& title, std::string& keys)
{
    // One buffer for every title, so that a long list makes no allocation per key.
    thread_local QString folded;
    folded.resize(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        const char16_t unit = title.at(i).unicode();
        if (QChar::isSurrogate(unit))
            return false;
        folded[i] = QChar(char16_t(QChar::toCaseFolded(char32_t(unit))));
    }
    // A unit of UTF-16 takes at most three bytes of UTF-8: encoded aside first, so that keys
    // grows only by what the key takes.
    thread_local std::string encoded;
    encoded.resize(3 * std::size_t(folded.size()));
    QStringEncoder encoder(QStringConverter::Utf8);
    const char* end = encoder.appendToBuffer(encoded.data(), folded);
    keys.append(encoded.data(), std::size_t(end - encoded.data()));
    return true;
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

void Fill(QListView* list, int count, const std::function<std::string(int)>& titleOf,
          std::size_t expectedBytes)
{
    ImageListModel* model = Model(list);
    // Titles and keys, each in one pool; title i is pool[starts[i], starts[i + 1]).
    std::string pool;
    std::vector<uint32_t> starts;
    std::string keys;
    std::vector<uint32_t> keyStarts;
    std::vector<bool> plain;
    starts.reserve(size_t(count) + 1);
    keyStarts.reserve(size_t(count) + 1);
    plain.reserve(size_t(count));
    ImageListModel::CheckPoolRoom(expectedBytes);
    pool.reserve(expectedBytes);
    keys.reserve(expectedBytes); // as long as the titles while they are ASCII
    for (int i = 0; i < count; ++i) {
        const std::string title = titleOf(i);
        ImageListModel::CheckPoolRoom(pool.size() + title.size());
        starts.push_back(uint32_t(pool.size()));
        pool += title;
        keyStarts.push_back(uint32_t(keys.size()));
        const bool simple = AppendSortKey(FromStd(title), keys);
        plain.push_back(simple);
        ImageListModel::CheckPoolRoom(keys.size());
    }
    starts.push_back(uint32_t(pool.size()));
    keyStarts.push_back(uint32_t(keys.size()));

    const auto view = [](const std::string& text, const std::vector<uint32_t>& at, int i) {
        return std::string_view(text).substr(at[size_t(i)], at[size_t(i) + 1] - at[size_t(i)]);
    };
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (plain[size_t(a)] && plain[size_t(b)])
            return view(keys, keyStarts, a) < view(keys, keyStarts, b);
        return SortsBefore(FromStd(view(pool, starts, a)), FromStd(view(pool, starts, b)));
    });
    std::string().swap(keys);

    // The reset clears the selection.
    const QSignalBlocker quiet(Report(list));
    model->Assign(std::move(pool), starts, order);
}

void Fill(QListView* list, const QStringList& titles)
{
    Fill(list, int(titles.size()), [&titles](int i) { return titles[i].toStdString(); });
}

void SelectSilently(QListView* list, int row)
{
    const QSignalBlocker quiet(Report(list));
    if (row < 0) {
        list->clearSelection();
        return;
    }
    list->selectionModel()->setCurrentIndex(Model(list)->index(row),
                                            QItemSelectionModel::ClearAndSelect);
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

int RowOf(const QListView* list, int position)
{
    const ImageListModel* model = Model(list);
    for (int row = 0; row < model->Count(); ++row) {
        if (model->Position(row) == position)
            return row;
    }
    return -1;
}

void OpenPositions(QListView* list, int position, int count)
{
    Model(list)->OpenPositionGap(position, count);
}

void Retitle(QListView* list, int position, const QString& title)
{
    const int row = RowOf(list, position);
    if (row < 0)
        return;
    const QSignalBlocker quiet(Report(list));
    Model(list)->RemoveRow(row);
    Insert(list, title, position);
}

} // namespace ImageEntries
