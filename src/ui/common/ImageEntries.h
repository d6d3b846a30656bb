#pragma once

// Entries of the image list box. Each entry shows an image title and carries the position of
// that image in the control file's image list (PositionRole). The box keeps its entries in
// the order of their titles without regard to letter case; equal titles keep the order in
// which they were added. The rows live in an ImageListModel, which the box gets from Attach;
// the functions here are the only ones that change them.
//
// None of these changes reaches the SelectionReport: a handler connected there runs for the
// user's clicks and keys only, never in the middle of a change the program makes.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "ui/common/ImageListModel.h"

class QListView;

namespace ImageEntries {

constexpr int PositionRole = ImageListModel::PositionRole;

// Reports each change of the box's selection that does not come from this namespace.
class SelectionReport : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void changed();
};

// Gives the box an empty model of its own and returns where its selection changes are
// reported. Once per box: a later setModel would replace the selection model reported on.
SelectionReport* Attach(QListView* list);

// The position the entry in row carries, -1 for none.
int Position(const QListView* list, int row);

// The selected row, -1 for none.
int SelectedRow(const QListView* list);

// Adds one entry where its title sorts (after every entry with an equal title) and returns
// its row.
int Insert(QListView* list, const QString& title, int position);

// Replaces every entry: the title titleOf(i) (UTF-8) becomes an entry carrying i, for each
// i below count. One batch, fit for lists of a hundred thousand titles, which never holds
// them as QStrings all at once. The box ends with no selection.
// expectedBytes, when known, is about the titles' bytes in all: the pools are made that
// large at once instead of growing by doubling, which at a large file's memory peak would
// hold old and new block side by side.
void Fill(QListView* list, int count, const std::function<std::string(int)>& titleOf,
          std::size_t expectedBytes = 0);
// The same for titles at hand: titles[i] becomes an entry carrying i.
void Fill(QListView* list, const QStringList& titles);

// Selects the row, or clears the selection for -1.
void SelectSilently(QListView* list, int row);

// The first row whose title equals text without regard to letter case, -1 for none.
int FindTitle(const QListView* list, const QString& text);

// Gives the entry in row a new title. It keeps its row: the order is restored only when the
// box is next filled.
void SetTitle(QListView* list, int row, const QString& title);

// Removes the entry in row after its image was deleted: the selection is cleared and every
// entry carrying a higher position moves down by one, as the images behind it did.
void Delete(QListView* list, int row);

// The row of the entry that carries position, -1 for none.
int RowOf(const QListView* list, int position);
// After count images were put in at position: every entry carrying position or more moves
// up by count, making room for their entries (Insert).
void OpenPositions(QListView* list, int position, int count);
// The entry carrying position takes a new title and moves to where that title sorts.
void Retitle(QListView* list, int position, const QString& title);

} // namespace ImageEntries
