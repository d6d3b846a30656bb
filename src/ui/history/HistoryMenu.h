#pragma once

// Undo and Redo in a context menu: the history's own actions, named after the step they take
// back or make again ("Undo Delete "Eiger""), showing the editor's keys for them, disabled
// when there is nothing to undo or redo.

class QMenu;
class QUndoStack;

namespace HistoryMenu {

// Adds Undo, Redo and a separator to menu. The actions belong to the menu and follow the
// history for as long as it lives.
void AddEntries(QMenu& menu, QUndoStack& history);

} // namespace HistoryMenu
