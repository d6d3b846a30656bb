#include "ui/history/HistoryMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QUndoStack>

#include "ui/common/AccessKey.h"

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
    // "Undo" and "Redo" before the step's name, each with its access key.
    QAction* undo = history.createUndoAction(
        &menu, AccessKey::Marked(QCoreApplication::translate("HistoryMenu", "Undo"), u'U'));
    ShowKeys(undo, QKeySequence::keyBindings(QKeySequence::Undo));
    // The window's redo keys, Ctrl+Shift+Z first as the guide names it, then the platform's.
    QList<QKeySequence> redoKeys = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                    QKeySequence(Qt::CTRL | Qt::Key_Y)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Redo))
        if (!redoKeys.contains(key))
            redoKeys.append(key);
    QAction* redo = history.createRedoAction(
        &menu, AccessKey::Marked(QCoreApplication::translate("HistoryMenu", "Redo"), u'R'));
    ShowKeys(redo, redoKeys);
    menu.addAction(undo);
    menu.addAction(redo);
    menu.addSeparator();
}

} // namespace HistoryMenu
