/*
 * Feeds a table view with the rows of a batch of new images and takes edits back into them. Reads
 * go through data(), which asks the source's SourceData() first and falls back on the image's own
 * texts. Edits go through setData(), which flags() and so the source's Editable() must allow, and
 * end in Typed(), where the source follows up. MakeTitlesUnique() writes titles directly and
 * reports the changed rows through Renamed().
 */
#include "ui/addimages/NewImageRows.h"

#include "ui/common/TextConvert.h"

const QString TNewImageRows::kBackground = QStringLiteral("#000000");
const QString TNewImageRows::kFont = QStringLiteral("#FFFFFF");

TNewImageRows::TNewImageRows(std::vector<Cell> cells, QSet<QString> listedTitles, QObject* parent)
    : QAbstractTableModel(parent), FListedTitles(std::move(listedTitles)), FCells(std::move(cells))
{
}

// Gives the key a title is compared by: "Cat" and "cat" share one, as the listed titles are folded
// too.
QString TNewImageRows::Folded(const std::string& title)
{
    return FromStd(title).toCaseFolded();
}

int TNewImageRows::ColumnOf(Cell cell) const
{
    for (int column = 0; column < int(FCells.size()); ++column)
        if (FCells[std::size_t(column)] == cell)
            return column;
    // A source need not show every kind of column, so a caller must be ready for -1.
    return -1;
}

int TNewImageRows::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : RowCount();
}

int TNewImageRows::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FCells.size());
}

QVariant TNewImageRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= RowCount() || index.column() >= int(FCells.size()))
        return {};
    const int row = index.row();
    const Cell cell = FCells[std::size_t(index.column())];
    // An empty text is still a valid QVariant and wins here; only an invalid one lets the common
    // answer through.
    if (QVariant own = SourceData(row, cell, role); own.isValid())
        return own;
    const TNewImage& image = ImageOf(row);
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (cell) {
        case Cell::Title:
            return FromStd(image.title);
        case Cell::Image:
            return FromStd(image.imageURL);
        case Cell::Thumb:
            return FromStd(image.thumbURL);
        case Cell::Background:
            return FromStd(image.bgColour);
        case Cell::Font:
            return FromStd(image.fgColour);
        case Cell::State:
            return State(row);
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        // A long title is cut off in its column: the tip shows all of it.
        if (cell == Cell::Title)
            return FromStd(image.title) + u'\n' + tr("The title; double-click to change it");
        // A long message or address may not fit its column.
        if (cell != Cell::Background && cell != Cell::Font)
            return data(index, Qt::DisplayRole);
    }
    return {};
}

QVariant TNewImageRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= int(FCells.size()))
        return {};
    // Stands in the order of Cell's enumerators, not of the columns shown: Cell::Name is 2 and
    // gives "Name on Server". A new enumerator needs its header at the same place.
    static const char* const kHeaders[] = {
        QT_TR_NOOP("Picture"),     QT_TR_NOOP("Title"),         QT_TR_NOOP("Name on Server"),
        QT_TR_NOOP("Image URL"),   QT_TR_NOOP("Thumbnail URL"), QT_TR_NOOP("Background Colour"),
        QT_TR_NOOP("Font Colour"), QT_TR_NOOP("State")};
    return tr(kHeaders[int(FCells[std::size_t(section)])]);
}

Qt::ItemFlags TNewImageRows::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() < int(FCells.size()) &&
        Editable(index.row(), FCells[std::size_t(index.column())]))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TNewImageRows::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    TNewImage& image = ImageOf(index.row());
    const std::string text = ToStd(WithoutControls(value.toString()));
    switch (FCells[std::size_t(index.column())]) {
    case Cell::Title:
        image.title = text;
        break;
    case Cell::Background:
        image.bgColour = text;
        break;
    case Cell::Font:
        image.fgColour = text;
        break;
    default:
        return false;
    }
    // No dataChanged is emitted here, so Typed() has to announce the edit to the views.
    Typed(index.row(), FCells[std::size_t(index.column())]);
    return true;
}

// Goes once from top to bottom, adding each title to the taken ones. With "cat" in the list, rows
// "Cat" and "cat" become "Cat (2)" and "cat (3)": the second finds "cat (2)" taken by the row
// above.
void TNewImageRows::MakeTitlesUnique()
{
    QSet<QString> taken = FListedTitles;
    std::vector<int> renamed;
    for (int row = 0; row < RowCount(); ++row) {
        if (!TitleCounts(row))
            continue;
        TNewImage& image = ImageOf(row);
        QString title = FromStd(image.title);
        // A row that can no longer change keeps its title; the rows below give way to it.
        if (taken.contains(title.toCaseFolded()) && Editable(row, Cell::Title)) {
            // The number goes after the first title, so a second try gives "Cat (3)" and not "Cat
            // (2) (3)".
            const QString base = title;
            for (int n = 2; taken.contains(title.toCaseFolded()); ++n)
                title = QStringLiteral("%1 (%2)").arg(base).arg(n);
            image.title = ToStd(title);
            renamed.push_back(row);
        }
        taken.insert(title.toCaseFolded());
    }
    Renamed(renamed);
}
