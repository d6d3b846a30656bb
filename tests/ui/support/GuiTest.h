#pragma once

// Helpers shared by the GUI tests: the editor started as the program starts it, lookup of
// controls by their names, answering real modal dialogs, dropping files, reading saved files.

#include "app/Application.h"
#include "ui/common/Dialogs.h"

#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractItemView;
class TFormMain;

// Runs the test object under the editor's own application object, so that a failure which
// escapes a handler reaches the failure box as it does in the program.
#define NIMRA_GUI_TEST_MAIN(TestObject)                                                            \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TApplication::PrepareToolkit();                                                            \
        TApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

namespace GuiTest {

// The three questions before unsaved work is lost: New, Load, closing.
inline const QString kNewQuestion = QStringLiteral(
    "You already have unsaved work. Creating a new Control File will lose the changes. Do you want to continue?");
inline const QString kLoadQuestion = QStringLiteral(
    "You already have unsaved work. Loading will lose the changes. Do you want to continue?");
inline const QString kCloseQuestion = QStringLiteral(
    "You're control file has been modified. Quitting will lose the changes. Are you sure you want to exit?");

// A file of tests/fixtures/ui.
QString Fixture(const QString& name);

// The editor as the program starts it (window first, then the store), shown, with the dialog
// seam emptied. Going out of scope releases both and leaves no store behind. A dialog that
// nobody answers is closed after a while and fails the test, instead of hanging it.
class Editor {
public:
    Editor();
    ~Editor();

    TFormMain& window() const;

    // A control of the window by its name; fails the lookup loudly when it is missing.
    template <typename T>
    T* control(const char* name) const
    {
        T* found = widget()->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("control %s not found", name);
        return found;
    }

private:
    QWidget* widget() const;
    std::unique_ptr<TApplicationObjects> FObjects;
    std::unique_ptr<QObject> FGuard;
};

// Calls action with the next modal widget that opens. A modal widget still open after
// timeoutMs is rejected and Watchdog() turns true, so a wrong answer fails a test instead of
// hanging it.
void WhenModal(std::function<void(QWidget*)> action, int timeoutMs = 5000);
// What a real message box showed when it opened.
struct SeenBox {
    QString caption, text, defaultButton, escapeButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};
// Reads the next real message box into seen, then lets answer close it.
void WhenMessageBox(SeenBox& seen, std::function<void(QMessageBox*)> answer);
// Presses the button of the next message box whose text is buttonText ("&Yes", "OK").
void PressInNextMessageBox(const QString& buttonText);
// Types name into the next file dialog and presses Return.
void TypeInNextFileDialog(const QString& name);
// Types name into this open file dialog and presses Return.
void TypeFileName(QWidget* dialog, const QString& name);
// Whether a watchdog has closed a dialog since the last ResetWatchdog.
bool Watchdog();
void ResetWatchdog();

// Drags local files onto the shown window at pos (window coordinates) and drops them. They go
// through the window's native window, so Qt routes them to the widget under pos as it would a
// real drop. Returns whether the drop was accepted.
bool DropFiles(QWidget* window, const QStringList& paths, QPoint pos);

// A message box as a list of kind, caption, icon and text, so one comparison shows every
// difference. Seen describes a recorded box; the others the box of each kind with that text.
QStringList Seen(const Dialogs::Shown& box);
QStringList QuestionBox(const QString& text);
QStringList WarningBox(const QString& text);
QStringList FailureBox(const QString& text);
QStringList InformationBox(const QString& caption, const QString& text);
// Every box recorded since the seam was last emptied, described as by Seen.
QList<QStringList> AllSeen();

// A caption as it is shown: "&" marks the access key and is not shown, "&&" shows one "&".
QString ShownText(const QString& caption);

// A list box as the user meets it, read through the view's own model and selection model.
QStringList ShownTitles(const QAbstractItemView* list);
// The image position a row carries (Qt::UserRole), -1 where it carries none.
int CarriedPosition(const QAbstractItemView* list, int row);
QList<int> CarriedPositions(const QAbstractItemView* list);
// The selected rows in ascending order; SelectedRow gives the first of them, -1 for none.
QList<int> SelectedRows(const QAbstractItemView* list);
int SelectedRow(const QAbstractItemView* list);
// Scrolls the row into view and clicks its middle with the left button.
void ClickRow(QAbstractItemView* list, int row);

// What the image page shows of an image, one line each: the selected entry's carried
// position, the group box's caption, the five fields, whether Edit and Delete are enabled, and
// the preview's state with its address.
QStringList ShownImage(const Editor& editor);
// The same for the image at position in the open file, selected and shown; for -1 nothing
// selected, the fields empty, Edit and Delete disabled and the preview empty.
QStringList ImageShownAt(const Editor& editor, int position);
// Whether the list's entries are the open file's images: each position once, each with the
// title the file holds at that position. Fails the test with the first difference.
bool EntriesMatchFile(const Editor& editor);

// The names of the children of the document element of a saved file, in order.
QStringList ChildElementNames(const QString& fileName);
// The text of the first element of that name below the document element ("" if missing).
QString ElementText(const QString& fileName, const QString& element);

} // namespace GuiTest
