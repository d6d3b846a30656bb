#include "ui/EditorKeys.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QUndoStack>

namespace {

QString KeyText(const QKeySequence& key)
{
    return key.toString(QKeySequence::NativeText);
}

void NameKey(QPushButton* button, const QKeySequence& key)
{
    QString caption = button->text();
    caption.remove(QLatin1Char('&'));
    button->setToolTip(QStringLiteral("%1 (%2)").arg(caption, KeyText(key)));
}

// The platform's key, or where it has none (Quit on Windows and under the offscreen
// platform), the usual one.
QKeySequence Standard(QKeySequence::StandardKey key, QKeyCombination fallback)
{
    const QKeySequence standard(key);
    return standard.isEmpty() ? QKeySequence(fallback) : standard;
}

QAction* WindowAction(QWidget* window, const QList<QKeySequence>& keys)
{
    auto* action = new QAction(window);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    return action;
}

// Ctrl+Y is not a redo key of text fields on every platform; where it reaches the window
// from a field, it is still the field's.
bool RedoInFocusedField()
{
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus); line && !line->isReadOnly()) {
        line->redo();
        return true;
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(focus); memo && !memo->isReadOnly()) {
        memo->redo();
        return true;
    }
    return false;
}

// The page by steps away from the one on show; past either end the round starts again.
void TurnPage(QTabWidget* pages, int by)
{
    if (const int count = pages->count(); count > 1)
        pages->setCurrentIndex((pages->currentIndex() + by + count) % count);
}

// What the desktop sends to the focused control for the Menu key: a menu asked for from the
// keyboard, at the control's cursor (a list's current entry).
void AskForMenu(QWidget* window)
{
    QWidget* focus = window->focusWidget();
    if (!focus || !focus->isEnabled())
        return;
    const QPoint at = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
    QApplication::sendEvent(focus, &menu);
}

} // namespace

TEditorKeys::TEditorKeys(QWidget* window, QTabWidget* pages, QWidget* imageList,
                         const Buttons& buttons, QUndoStack& history, std::function<void()> saveNow)
    : QObject(window)
{
    const QKeySequence save = Standard(QKeySequence::Save, Qt::CTRL | Qt::Key_S),
                       open = Standard(QKeySequence::Open, Qt::CTRL | Qt::Key_O),
                       create = Standard(QKeySequence::New, Qt::CTRL | Qt::Key_N),
                       quit = Standard(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q),
                       del = Standard(QKeySequence::Delete, Qt::Key_Delete);
    connect(WindowAction(window, {save}), &QAction::triggered, this, std::move(saveNow));
    connect(WindowAction(window, {open}), &QAction::triggered, buttons.load, &QPushButton::click);
    connect(WindowAction(window, {create}), &QAction::triggered, buttons.newChannel,
            &QPushButton::click);
    connect(WindowAction(window, {quit}), &QAction::triggered, buttons.exit, &QPushButton::click);

    // A text field takes its own undo and redo keys before the window sees them.
    connect(WindowAction(window, QKeySequence::keyBindings(QKeySequence::Undo)),
            &QAction::triggered, &history, &QUndoStack::undo);
    QList<QKeySequence> redo = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)})
        if (!redo.contains(key))
            redo.append(key);
    connect(WindowAction(window, redo), &QAction::triggered, &history, [&history] {
        if (!RedoInFocusedField())
            history.redo();
    });

    // Shift+Tab arrives as Backtab; both spellings are the same keys.
    connect(WindowAction(window, {QKeySequence(Qt::CTRL | Qt::Key_Tab),
                                  QKeySequence(Qt::CTRL | Qt::Key_PageDown)}),
            &QAction::triggered, pages, [pages] { TurnPage(pages, 1); });
    connect(WindowAction(window, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                  QKeySequence(Qt::CTRL | Qt::Key_PageUp)}),
            &QAction::triggered, pages, [pages] { TurnPage(pages, -1); });
    connect(WindowAction(window, {QKeySequence(Qt::SHIFT | Qt::Key_F10)}), &QAction::triggered,
            window, [window] { AskForMenu(window); });

    auto* deleteKey =
        new QShortcut(del, imageList, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(deleteKey, &QShortcut::activated, buttons.del, &QPushButton::click);

    NameKey(buttons.newChannel, create);
    NameKey(buttons.load, open);
    NameKey(buttons.save, save);
    NameKey(buttons.exit, quit);
    NameKey(buttons.del, del);
}
