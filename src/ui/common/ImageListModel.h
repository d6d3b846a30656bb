#pragma once

// The rows behind the image list box: each a title and the position of its image in the
// control file's image list. A channel may hold a hundred thousand images, so a row costs
// little beyond its text: all titles live as UTF-8 in one character pool, a row is three
// 32-bit numbers, and a title turns into a QString only when the view or a comparison asks
// for it. The rows own their text; they stay readable after the document is gone.
//
// The model keeps rows where it is told; ImageEntries decides the order.

#include <QAbstractListModel>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

class ImageListModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int PositionRole = Qt::UserRole;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int Count() const { return static_cast<int>(FRows.size()); }
    QString Title(int row) const;
    // The position a row carries, -1 for a row that does not exist.
    int Position(int row) const;

    // Replaces every row in one reset: row i shows title order[i] and carries order[i],
    // where title j is pool[starts[j], starts[j + 1]).
    void Assign(std::string pool, const std::vector<uint32_t>& starts,
                const std::vector<int>& order);
    // Throws, as adding text does, when a pool of that size would outgrow 32-bit offsets.
    static void CheckPoolRoom(size_t size);
    void InsertRow(int row, const QString& title, int position);
    void SetTitle(int row, const QString& title);
    void RemoveRow(int row);
    // Lowers by one every carried position above position, as deleting that image does.
    void ClosePositionGap(int position);
    // Raises by count every carried position from position on, as putting count images in
    // there does.
    void OpenPositionGap(int position, int count);

private:
    struct Row {
        uint32_t offset;
        uint32_t length;
        int32_t position;
    };

    // Appends text to the pool and returns where it starts; throws before changing anything
    // when the pool would outgrow 32-bit offsets.
    uint32_t AppendText(const QByteArray& text);

    // Text replaced by an Edit or left by a removed row stays in the pool until the next
    // Assign builds it anew.
    std::string FPool;
    std::vector<Row> FRows;
};
