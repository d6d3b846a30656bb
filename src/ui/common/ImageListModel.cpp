// Rows of the image list box over one UTF-8 character pool.
#include "ui/common/ImageListModel.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// Rows keep offsets and lengths as 32-bit numbers, so no byte of the pool may lie beyond what
// uint32_t can address.
constexpr size_t kPoolLimit = std::numeric_limits<uint32_t>::max();

[[noreturn]] void PoolFull()
{
    throw std::length_error("The image titles are too long to be listed.");
}

} // namespace

int ImageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant ImageListModel::data(const QModelIndex& index, int role) const
{
    // This check also guards Title, which indexes FRows without one of its own; Position has its
    // own and answers -1.
    if (!index.isValid() || index.row() >= Count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return Title(index.row());
    case PositionRole:
        return Position(index.row());
    default:
        return {};
    }
}

QString ImageListModel::Title(int row) const
{
    const Row& entry = FRows[size_t(row)];
    return QString::fromUtf8(FPool.data() + entry.offset, entry.length);
}

int ImageListModel::Position(int row) const
{
    if (row < 0 || row >= Count())
        return -1;
    return FRows[size_t(row)].position;
}

uint32_t ImageListModel::AppendText(const QByteArray& text)
{
    if (FPool.size() + size_t(text.size()) > kPoolLimit)
        PoolFull();
    const auto offset = static_cast<uint32_t>(FPool.size());
    FPool.append(text.constData(), size_t(text.size()));
    return offset;
}

void ImageListModel::CheckPoolRoom(size_t size)
{
    if (size > kPoolLimit)
        PoolFull();
}

void ImageListModel::Assign(std::string pool, const std::vector<uint32_t>& starts,
                            const std::vector<int>& order)
{
    // The rows are built aside, before the reset begins: if an allocation throws here, the model
    // still holds its old rows and no reset is left open.
    std::vector<Row> rows;
    rows.reserve(order.size());
    for (int position : order) {
        // starts needs one entry more than there are titles, the last being the end of the pool.
        // With starts {0, 3, 8} and order {1, 0}, row 0 becomes {3, 5, 1} and row 1 {0, 3, 0}.
        const uint32_t start = starts[size_t(position)];
        rows.push_back({start, starts[size_t(position) + 1] - start, position});
    }
    // Spare room over an eighth of the text is given back: 800 bytes in a capacity of 1000 leave
    // 200, more than 100, so the pool shrinks.
    if (pool.capacity() - pool.size() > pool.size() / 8)
        pool.shrink_to_fit();

    beginResetModel();
    FPool.swap(pool);
    FRows.swap(rows);
    endResetModel();
}

void ImageListModel::InsertRow(int row, const QString& title, int position)
{
    const QByteArray text = title.toUtf8();
    FRows.reserve(FRows.size() + 1); // may throw: before any change
    // Both steps that can throw for lack of room come before beginInsertRows, so the insertion
    // below needs no new memory and the begin and end calls stay paired.
    const uint32_t offset = AppendText(text);
    beginInsertRows(QModelIndex(), row, row);
    FRows.insert(FRows.begin() + row, Row{offset, static_cast<uint32_t>(text.size()), position});
    endInsertRows();
}

void ImageListModel::SetTitle(int row, const QString& title)
{
    const QByteArray text = title.toUtf8();
    Row& entry = FRows[size_t(row)];
    // A row's bytes belong to it alone, so a text that fits is written over the old one.
    if (size_t(text.size()) <= entry.length)
        std::memcpy(FPool.data() + entry.offset, text.constData(), size_t(text.size()));
    else
        entry.offset = AppendText(text);
    // The length shrinks with the text, and the bytes behind it are not reused: after 5 bytes
    // become 3, a title of 4 is appended to the pool.
    entry.length = static_cast<uint32_t>(text.size());
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
}

void ImageListModel::RemoveRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    FRows.erase(FRows.begin() + row);
    endRemoveRows();
}

// Rows need not be in order of position, so each is looked at. With positions {4, 2, 3}, opening 2
// places at 3 gives {6, 2, 5}; one signal spans rows 0 to 2, the unchanged row 1 included. A new
// image's row goes in after this call, or its own position would be raised too.
void ImageListModel::OpenPositionGap(int position, int count)
{
    int first = -1;
    int last = -1;
    for (int row = 0; row < Count(); ++row) {
        int32_t& carried = FRows[size_t(row)].position;
        if (carried >= position) {
            carried += count;
            if (first < 0)
                first = row;
            last = row;
        }
    }
    if (first >= 0)
        emit dataChanged(index(first), index(last), {PositionRole});
}

void ImageListModel::ClosePositionGap(int position)
{
    int first = -1;
    int last = -1;
    for (int row = 0; row < Count(); ++row) {
        int32_t& carried = FRows[size_t(row)].position;
        // A row carrying position itself keeps it; only those above move down, so 2, 3, 4 closed
        // at 2 become 2, 2, 3 if the deleted image's row is still listed.
        if (carried > position) {
            --carried;
            if (first < 0)
                first = row;
            last = row;
        }
    }
    if (first >= 0)
        emit dataChanged(index(first), index(last), {PositionRole});
}
