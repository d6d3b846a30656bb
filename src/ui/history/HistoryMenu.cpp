#include "ui/history/HistoryMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QUndoStack>

namespace HistoryMenu {

namespace {

// The keys show in the menu; they act there only while the menu is open and has the focus,
// for the window's own keys (TEditorKeys) act everywhere else.
void ShowKeys(QAction* action, const QList<QKeySequence>& keys)
{
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setShortcutVisibleInContextMenu(true);
}

} // namespace

void AddEntries(QMenu& menu, QUndoStack& history)
{
    QAction* undo = history.createUndoAction(&menu);
    ShowKeys(undo, QKeySequence::keyBindings(QKeySequence::Undo));
    // The window's redo keys, Ctrl+Shift+Z first as the guide names it, then the platform's.
    QList<QKeySequence> redoKeys = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                    QKeySequence(Qt::CTRL | Qt::Key_Y)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Redo))
        if (!redoKeys.contains(key))
            redoKeys.append(key);
    QAction* redo = history.createRedoAction(&menu);
    ShowKeys(redo, redoKeys);
    menu.addAction(undo);
    menu.addAction(redo);
    menu.addSeparator();
}

} // namespace HistoryMenu
