#pragma once

// Entries of the image list box. Each entry shows an image title and carries the position of
// that image in the control file's image list (Qt::UserRole). The box keeps its entries in the
// order of their titles without regard to letter case; equal titles keep the order in which
// they were added. The box's own sorting stays off: inserting here keeps the order.

#include <QString>
#include <QStringList>

class QListWidget;
class QListWidgetItem;

namespace ImageEntries {

constexpr int PositionRole = 0x0100; // Qt::UserRole

// The position an entry carries, -1 for none.
int Position(const QListWidgetItem* item);
void SetPosition(QListWidgetItem* item, int position);

// Adds one entry where its title sorts (after every entry with an equal title) and returns
// its row. Emits no signal of the list box, so no selection handler runs.
int Insert(QListWidget* list, const QString& title, int position);

// Replaces every entry: titles[i] becomes an entry carrying i. One batch, fit for lists of
// a hundred thousand titles. Emits no signal of the list box; the box ends with no selection.
void Fill(QListWidget* list, const QStringList& titles);

// Selects the row (or clears the selection for -1) without running the handlers connected
// to the list box's signals.
void SelectSilently(QListWidget* list, int row);

// The first row whose title equals text without regard to letter case, -1 for none.
int FindTitle(const QListWidget* list, const QString& text);

} // namespace ImageEntries
