/*
 * Drives the real editor window for the GUI tests and reads back what it shows. Constructing an
 * Editor clears the record of dialogs, starts a guard timer and shows the window; its destructor
 * fails the test if the watchdog flag was raised meanwhile. Helpers that answer a dialog only arm
 * a timer, so they are called before the step that opens it. The remaining helpers feed the window
 * clicks and drops, turn its list, fields and message boxes into plain lists of strings that
 * compare in one step, and read saved XML files.
 */
#include "GuiTest.h"

#include "ui/common/Dialogs.h"
#include "ui/FrmMain.h"
#include "ui/preview/ImagePreview.h"
#include "model/uControlFile.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMap>
#include <QMimeData>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <QWindow>
#include <QXmlStreamReader>

namespace GuiTest {

namespace {

// Shared by the guard timer and WhenModal, which only raise it; it stays raised until
// ResetWatchdog, so one stuck dialog is enough to fail the running test.
bool gWatchdog = false;
// Counted from the guard tick that first sees the dialog, and checked every 250 ms, so a forgotten
// dialog closes a little over 8 seconds after it opens.
constexpr int kUnansweredMs = 8000;

// Closes a modal dialog that has stayed open too long.
std::unique_ptr<QObject> StartUnansweredGuard()
{
    // The timer is also the context of its own connection, so destroying the returned object ends
    // the guard.
    auto guard = std::make_unique<QTimer>();
    guard->setInterval(250);
    QObject::connect(guard.get(), &QTimer::timeout, guard.get(),
                     [seen = QPointer<QWidget>(), since = QElapsedTimer()]() mutable {
                         QWidget* modal = QApplication::activeModalWidget();
                         // A change of the active modal widget, including to none, restarts the
                         // clock. A dialog that comes back to the top after a nested one closes
                         // therefore gets the full time again.
                         if (modal != seen) {
                             seen = modal;
                             since.start();
                             return;
                         }
                         // With no modal widget the cast gives null and the clock is not read,
                         // which matters before the first start(). Modal widgets that are not a
                         // QDialog are left alone.
                         if (auto* dialog = qobject_cast<QDialog*>(modal);
                             dialog && since.elapsed() > kUnansweredMs) {
                             gWatchdog = true;
                             dialog->reject();
                         }
                     });
    guard->start();
    return guard;
}

} // namespace

QString Fixture(const QString& name)
{
    return QStringLiteral(NIMRA_FIXTURES_DIR "/ui/") + name;
}

// The order matters: the record and the flag are cleared and the guard runs before the window is
// built, so a dialog opened while it is built counts for this test. Both are shared, so a second
// Editor created while one lives wipes what the first has gathered.
Editor::Editor()
{
    Dialogs::resetSeam();
    ResetWatchdog();
    FGuard = StartUnansweredGuard();
    FObjects = std::make_unique<TApplicationObjects>();
    widget()->show();
    if (!QTest::qWaitForWindowExposed(widget()))
        qWarning("the window was not exposed");
}

// Runs before the members are destroyed, so the flag covers the time up to here and not the
// teardown of the window. qFail records the failure without leaving the destructor early.
Editor::~Editor()
{
    if (Watchdog())
        QTest::qFail("a dialog was left open or never appeared", __FILE__, __LINE__);
}

TFormMain& Editor::window() const
{
    return FObjects->FormMain();
}

QWidget* Editor::widget() const
{
    return &FObjects->FormMain();
}

// Gives the caption as a user reads it, without mnemonic marks: "&Save" becomes "Save", "A && B"
// becomes "A & B", and a lone "&" at the very end is kept.
QString ShownText(const QString& caption)
{
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i; // the mark, or the first of "&&"
        shown.append(caption[i]);
    }
    return shown;
}

// Returns at once and polls from the event loop, including the nested loop of a dialog's exec().
// It acts once, on the first modal widget found, so one that is already open is taken too.
void WhenModal(std::function<void(QWidget*)> action, int timeoutMs)
{
    auto* poll = new QTimer(qApp);
    QElapsedTimer started;
    started.start();
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, started, action, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && started.elapsed() <= timeoutMs)
            return;
        // Stopped before the action, which may run an event loop of its own in which this timer
        // would fire again. Deletion is deferred because the timer's connection owns the running
        // closure, and action is still needed below.
        poll->stop();
        poll->deleteLater();
        if (!modal) {
            gWatchdog = true;
            return;
        }
        // The action may close and destroy the dialog; the guarded pointer then turns null instead
        // of dangling.
        QPointer<QWidget> guarded(modal);
        action(modal);
        // A dialog that the action did not close is closed here, and the test learns of it.
        QTimer::singleShot(timeoutMs, qApp, [guarded] {
            // Counted from the end of the action, not from the start of the wait. A dialog that is
            // destroyed or already hidden is passed over.
            if (auto* dialog = qobject_cast<QDialog*>(guarded.data());
                dialog && dialog->isVisible()) {
                gWatchdog = true;
                dialog->reject();
            }
        });
    });
    poll->start();
}

// Seen is held by reference and must outlive the dialog. Its buttons are appended, so a reused
// object keeps the earlier ones. Another kind of modal widget gets no answer and, if it is a
// dialog that stays open, is closed by WhenModal with the flag raised.
void WhenMessageBox(SeenBox& seen, std::function<void(QMessageBox*)> answer)
{
    WhenModal([&seen, answer](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            seen.buttons.append(button->text());
        seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        seen.escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
        // Last, because the answer may destroy the box whose texts are read above.
        answer(box);
    });
}

// The text must match exactly, including any "&" mark. Without a match nothing is pressed, and
// WhenModal's timeout reports the open dialog.
void PressInNextMessageBox(const QString& buttonText)
{
    WhenModal([buttonText](QWidget* modal) {
        for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
            if (button->text() == buttonText) {
                button->click();
                // The click may have destroyed the dialog and its buttons, so the search must not
                // go on.
                return;
            }
        }
    });
}

void TypeInNextFileDialog(const QString& name)
{
    WhenModal([name](QWidget* modal) { TypeFileName(modal, name); });
}

void TypeFileName(QWidget* dialog, const QString& name)
{
    // Typed as a user types: with the focus in the name edit, so that the dialog drops the
    // file it had selected for the proposed name. Setting the text and pressing Return is
    // reliable where selectFile() races; a Return that the dialog lets pass while it is still
    // busy with its folder is pressed again while it stays open and on top.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // The name belongs to Qt's own file dialog; a dialog without such an edit is left for the
    // caller's timeout.
    if (!edit)
        return;
    QApplication::setActiveWindow(dialog);
    edit->setFocus(Qt::OtherFocusReason);
    if (!edit->hasFocus())
        qWarning("the file name edit did not take the focus");
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
    auto* retry = new QTimer(qApp);
    retry->setInterval(250);
    QObject::connect(retry, &QTimer::timeout, retry,
                     [retry, guarded = QPointer<QWidget>(dialog), edit = QPointer<QLineEdit>(edit),
                      name, left = 12]() mutable {
                         // Twelve ticks of 250 ms may press again, about 3 seconds; the thirteenth
                         // brings left to -1 and ends the retries. Ticks spent under another
                         // dialog count as well.
                         if (!guarded || !guarded->isVisible() || --left < 0) {
                             retry->deleteLater();
                             retry->stop();
                             return;
                         }
                         // With another dialog on top, such as a question about the chosen file, a
                         // Return must not be sent to the one below.
                         if (QApplication::activeModalWidget() != guarded || !edit)
                             return;
                         edit->setText(name);
                         QTest::keyClick(edit, Qt::Key_Return);
                     });
    retry->start();
}

bool Watchdog()
{
    return gWatchdog;
}

void ResetWatchdog()
{
    gWatchdog = false;
}

// The window must have been shown, or it has no native handle. The events go to that handle so
// that Qt itself finds the widget under pos, and in the order of a real drag. They are delivered
// synchronously, so the data on the stack lives long enough.
bool DropFiles(QWidget* window, const QStringList& paths, QPoint pos)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);

    QWindow* native = window->windowHandle();
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(native, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(native, &move);
    QDropEvent drop(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(native, &drop);
    return drop.isAccepted();
}

namespace {

QStringList Box(Dialogs::Kind kind, const QString& caption, QMessageBox::Icon icon,
                const QString& text)
{
    // Indexed by the numeric value of Dialogs::Kind, so the order here must follow that enum.
    static const char* const kinds[] = {"question", "warning", "error", "failure", "information"};
    static const QMap<QMessageBox::Icon, QString> icons = {
        {QMessageBox::NoIcon, "no icon"},
        {QMessageBox::Question, "question icon"},
        {QMessageBox::Information, "information icon"},
        {QMessageBox::Warning, "warning icon"},
        {QMessageBox::Critical, "error icon"}};
    return {QString::fromLatin1(kinds[static_cast<int>(kind)]), caption, icons.value(icon), text};
}

} // namespace

QStringList Seen(const Dialogs::Shown& box)
{
    return Box(box.kind, box.caption, box.icon, box.text);
}

// For the text "Go on?" this gives "question", "Confirm", "question icon", "Go on?", the same form
// that Seen gives a box really shown.
QStringList QuestionBox(const QString& text)
{
    return Box(Dialogs::Kind::Question, QStringLiteral("Confirm"), QMessageBox::Question, text);
}

QStringList WarningBox(const QString& text)
{
    return Box(Dialogs::Kind::Warning, QStringLiteral("Warning"), QMessageBox::Warning, text);
}

QStringList FailureBox(const QString& text)
{
    return Box(Dialogs::Kind::Failure, QStringLiteral("Nimra Channel Administrator"),
               QMessageBox::Critical, text);
}

QStringList InformationBox(const QString& caption, const QString& text)
{
    return Box(Dialogs::Kind::Information, caption, QMessageBox::Information, text);
}

// Reading does not clear the record: it grows until Dialogs::resetSeam, so a later call repeats
// the earlier boxes.
QList<QStringList> AllSeen()
{
    QList<QStringList> all;
    for (const Dialogs::Shown& box : Dialogs::shownMessages())
        all.append(Seen(box));
    return all;
}

QStringList ShownTitles(const QAbstractItemView* list)
{
    const QAbstractItemModel* model = list->model();
    QStringList titles;
    for (int row = 0; row < model->rowCount(); ++row)
        titles.append(model->index(row, 0).data(Qt::DisplayRole).toString());
    return titles;
}

// A row is a place in the list, a position is the image's index in the file, kept under UserRole.
// A missing row or a value that is no number gives -1.
int CarriedPosition(const QAbstractItemView* list, int row)
{
    bool ok = false;
    const int position = list->model()->index(row, 0).data(Qt::UserRole).toInt(&ok);
    return ok ? position : -1;
}

QList<int> CarriedPositions(const QAbstractItemView* list)
{
    QList<int> positions;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        positions.append(CarriedPosition(list, row));
    return positions;
}

QList<int> SelectedRows(const QAbstractItemView* list)
{
    QList<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes())
        rows.append(index.row());
    // The selection model promises no order, so the rows are sorted for comparison.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int SelectedRow(const QAbstractItemView* list)
{
    return SelectedRows(list).value(0, -1);
}

void ClickRow(QAbstractItemView* list, int row)
{
    const QModelIndex index = list->model()->index(row, 0);
    // visualRect is relative to the viewport, so a row scrolled out of view would be clicked
    // outside it.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// The order of the ten strings must stay that of ImageShownAt, since the two lists are made to be
// compared.
QStringList ShownImage(const Editor& editor)
{
    const auto* list = editor.control<QAbstractItemView>("lbImages");
    const int row = SelectedRow(list);
    QStringList shown{QStringLiteral("selected %1").arg(row < 0 ? -1 : CarriedPosition(list, row)),
                      editor.control<QGroupBox>("gbImageProperties")->title()};
    for (const char* field : {"edTitle", "edImageURL", "edThumbURL", "edFGColour", "edBGColour"})
        shown.append(editor.control<QLineEdit>(field)->text());
    for (const char* button : {"bnEdit", "bnDelete"})
        shown.append(
            QStringLiteral("%1 %2")
                .arg(QLatin1String(button))
                .arg(editor.control<QPushButton>(button)->isEnabled() ? "enabled" : "disabled"));
    shown.append(QStringLiteral("preview ") +
                 editor.control<ImagePreview>("ImagePreview")->Address());
    return shown;
}

bool EntriesMatchFile(const Editor& editor)
{
    const auto* list = editor.control<QAbstractItemView>("lbImages");
    const TImagesList& images = editor.window().ControlFile()->Images();
    QList<int> positions = CarriedPositions(list);
    if (positions.size() != images.Count()) {
        qWarning("%d entries for %d images", int(positions.size()), images.Count());
        return false;
    }
    // Titles are compared first, while each position still stands at its own row; the sort below
    // loses that pairing.
    for (int row = 0; row < positions.size(); ++row) {
        const QString title = QString::fromStdString(images.Title(positions[row]));
        if (ShownTitles(list).value(row) != title) {
            qWarning("row %d shows %s, the image at %d is %s", row,
                     qPrintable(ShownTitles(list).value(row)), positions[row], qPrintable(title));
            return false;
        }
    }
    // The list may show the images in another order, but sorted positions must read 0, 1, 2 and so
    // on. Positions 0, 2, 2 pass the count for three images and fail here at 1.
    std::sort(positions.begin(), positions.end());
    for (int i = 0; i < positions.size(); ++i) {
        if (positions[i] != i) {
            qWarning("position %d is carried twice or not at all", i);
            return false;
        }
    }
    return true;
}

// States from the file what ShownImage should read from the window. A negative position means no
// selection: empty fields and disabled buttons. The preview takes the thumbnail address and falls
// back to the image when that is empty.
QStringList ImageShownAt(const Editor& editor, int position)
{
    if (position < 0)
        return {QStringLiteral("selected -1"),
                QStringLiteral("Image Properties"),
                QString(),
                QString(),
                QString(),
                QString(),
                QString(),
                QStringLiteral("bnEdit disabled"),
                QStringLiteral("bnDelete disabled"),
                QStringLiteral("preview ")};
    const TImagesList& images = editor.window().ControlFile()->Images();
    const QString thumb = QString::fromStdString(images.ThumbURL(position));
    const QString image = QString::fromStdString(images.ImageURL(position));
    return {QStringLiteral("selected %1").arg(position),
            QStringLiteral("Image Properties (%1)").arg(position),
            QString::fromStdString(images.Title(position)),
            image,
            thumb,
            QString::fromStdString(images.FGColour(position)),
            QString::fromStdString(images.BGColour(position)),
            QStringLiteral("bnEdit enabled"),
            QStringLiteral("bnDelete enabled"),
            QStringLiteral("preview ") + (thumb.isEmpty() ? image : thumb)};
}

namespace {

// Walks the children of the document element; visit returns false to stop.
void ForEachTopChild(const QString& fileName, const std::function<bool(QXmlStreamReader&)>& visit)
{
    QFile file(fileName);
    // An unreadable file calls no visit, so the callers return an empty result, the same as for a
    // file without such elements.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader reader(&file);
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            // The root is depth 1 and its children depth 2. Visit must read up to its element's
            // end tag; that tag then never reaches the loop, so the depth is taken back to 1 by
            // hand.
            if (depth == 2 && !visit(reader))
                return;
            if (depth == 2)
                --depth; // visit consumed the element up to its end tag
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
}

} // namespace

QStringList ChildElementNames(const QString& fileName)
{
    QStringList names;
    ForEachTopChild(fileName, [&names](QXmlStreamReader& reader) {
        names.append(reader.name().toString());
        reader.skipCurrentElement();
        return true;
    });
    return names;
}

// Takes the first matching child of the root, with the text of nested elements joined in. A
// missing element and an empty one both give an empty string.
QString ElementText(const QString& fileName, const QString& element)
{
    QString text;
    ForEachTopChild(fileName, [&](QXmlStreamReader& reader) {
        if (reader.name() != element) {
            reader.skipCurrentElement();
            return true;
        }
        text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        return false;
    });
    return text;
}

} // namespace GuiTest
