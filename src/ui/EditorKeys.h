#pragma once

// The keys of the editor beside its buttons: Ctrl+S saves (without a dialog to the file the
// document came from or was last saved to), Ctrl+O loads, Ctrl+N creates a new file, Ctrl+Q
// exits, Ctrl+Z undoes the file's last step and Ctrl+Shift+Z or Ctrl+Y redoes it, and the
// Delete key in the image list deletes. In a text field Ctrl+Z and the redo keys are the
// field's own typing undo. Each button's tool tip names its key.
//
// Ctrl+Tab and Ctrl+PgDown show the next page, Ctrl+Shift+Tab and Ctrl+PgUp the one before,
// from wherever the focus is in the window (the page control alone hears them only from inside
// a page). Shift+F10 opens the menu of the control that has the focus, as the Menu key does.

#include <QObject>
#include <functional>

class QPushButton;
class QTabWidget;
class QUndoStack;
class QWidget;

class TEditorKeys : public QObject {
    Q_OBJECT

public:
    struct Buttons {
        QPushButton *newChannel, *load, *save, *exit, *del;
    };
    TEditorKeys(QWidget* window, QTabWidget* pages, QWidget* imageList, const Buttons& buttons,
                QUndoStack& history, std::function<void()> saveNow);
};
