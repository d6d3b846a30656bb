// Undo and redo of the file's steps, the editor's keys and typed channel text that is never
// dropped without a question, all through key presses on the real window.
#include "GuiTest.h"
#include "HttpTestServer.h"

#include "ui/FrmMain.h"
#include "ui/addimages/ImageListAddresses.h"
#include "model/uControlFile.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

using GuiTest::Editor;
using GuiTest::kCloseQuestion;
using GuiTest::kLoadQuestion;
using GuiTest::kNewQuestion;
using testsupport::HttpReply;
using testsupport::HttpTestServer;

namespace {

QByteArray Bytes(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void Press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(target, key, modifiers);
}

// Opens the image list's context menu, reads its entries (text, key, enabled) and chooses
// the one at choose with the keyboard, or closes the menu for -1.
//
// The menu is read and closed only once it has the focus. The offscreen platform gives a
// shown menu the focus through a notice that arrives later; Qt passes over it while the menu
// is open, but a menu closed before it arrived (a fixed delay that ran out while a slow build
// was still opening the menu) leaves the window inactive once it does, and the window's keys
// (Delete) then reach nothing.
QStringList ListMenu(QListView* list, int choose = -1)
{
    QStringList entries;
    QTimer::singleShot(0, list, [&entries, choose] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        if (!QTest::qWaitFor(
                [menu] { return QGuiApplication::focusWindow() == menu->windowHandle(); })) {
            entries.append(QStringLiteral("the menu never took the focus"));
            menu->close();
            return;
        }
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions)
            entries.append(action->isSeparator()
                               ? QStringLiteral("-")
                               : QStringLiteral("%1|%2|%3")
                                     .arg(GuiTest::ShownText(action->text()),
                                          action->shortcut().toString(QKeySequence::PortableText),
                                          action->isEnabled() ? "enabled" : "disabled"));
        if (choose < 0) {
            menu->close();
            return;
        }
        menu->setActiveAction(actions.value(choose));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    emit list->customContextMenuRequested(QPoint(10, 10));
    return entries;
}

// The address check of Add and Edit shows a progress box when the answer is slow to come (a
// loaded machine). The offscreen platform gives that box the focus and, having no window
// manager, never gives it back to the window when the box closes, so the window's keys would
// reach nothing; a window manager activates the window again, and so does this.
bool ActivateAgain(Editor& editor)
{
    editor.window().activateWindow();
    return QTest::qWaitForWindowActive(&editor.window());
}

} // namespace

class TestUndoKeys : public QObject {
    Q_OBJECT

private slots:
    void init();
    void deleteKeyUndoRedoThroughTheList();
    void ctrlZInAFieldUndoesTypingOnly();
    void undoToTheSavedPointAsksNothingAndPastItAsksAgain();
    void addAndEditAreStepsAndNewEmptiesTheHistory();
    void everyStepShowsTheImageItTouchedWhereItIsNow();
    void theListsMenuUndoesAndRedoesByName();
    void typedChannelTextAsks_data();
    void typedChannelTextAsks();
    void ctrlSWritesTheLoadedFileWithoutADialog();
    void ctrlSAfterNewAsksForAName();
    void fileKeysAndToolTips_data();
    void fileKeysAndToolTips();

private:
    // A copy of the fixture in a scratch folder (Ctrl+S writes to it), loaded in the editor.
    QString LoadCopy(Editor& editor, const QString& fixture = QStringLiteral("images_bAc.xml"));
    QListView* ImagePage(Editor& editor);

    std::unique_ptr<QTemporaryDir> FDir;
};

void TestUndoKeys::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

QString TestUndoKeys::LoadCopy(Editor& editor, const QString& fixture)
{
    const QString copy = FDir->filePath(fixture);
    QFile::remove(copy);
    if (!QFile::copy(GuiTest::Fixture(fixture), copy))
        qFatal("cannot copy the fixture");
    Dialogs::setNextFileName(copy);
    QTest::mouseClick(editor.control<QPushButton>("bnLoad"), Qt::LeftButton);
    editor.window().activateWindow();
    if (!QTest::qWaitForWindowActive(&editor.window()))
        qFatal("the window does not become active");
    return copy;
}

QListView* TestUndoKeys::ImagePage(Editor& editor)
{
    editor.control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    auto* list = editor.control<QListView>("lbImages");
    list->setFocus();
    return list;
}

void TestUndoKeys::deleteKeyUndoRedoThroughTheList()
{
    Editor editor;
    const QString file = LoadCopy(editor);
    const QByteArray loaded = editor.window().ControlFile()->SaveToBytes().c_str();
    QListView* list = ImagePage(editor);
    // Listed A, b, c; b is the image at position 0.
    GuiTest::ClickRow(list, 1);
    QCOMPARE(GuiTest::ShownTitles(list), QStringList({"A", "b", "c"}));

    Press(list, Qt::Key_Delete);
    QCOMPARE(GuiTest::ShownTitles(list), QStringList({"A", "c"}));
    QCOMPARE(editor.window().ControlFile()->Images().Count(), 2);
    QVERIFY(editor.window().HasUnsavedWork());

    Press(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(GuiTest::ShownTitles(list), QStringList({"A", "b", "c"}));
    QCOMPARE(GuiTest::SelectedRow(list), 1);
    QCOMPARE(editor.control<QLineEdit>("edTitle")->text(), QStringLiteral("b"));
    QCOMPARE(editor.control<QLineEdit>("edBGColour")->text(), QStringLiteral("#101010"));
    QCOMPARE(editor.control<QGroupBox>("gbImageProperties")->title(),
             QStringLiteral("Image Properties (0)"));
    QVERIFY(editor.control<QPushButton>("bnDelete")->isEnabled());
    QCOMPARE(QByteArray(editor.window().ControlFile()->SaveToBytes().c_str()), loaded);
    QVERIFY(!editor.window().HasUnsavedWork());

    // Both redo keys make the Delete again.
    for (const QKeyCombination redo : {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, Qt::CTRL | Qt::Key_Y}) {
        Press(list, redo.key(), redo.keyboardModifiers());
        QCOMPARE(GuiTest::ShownTitles(list), QStringList({"A", "c"}));
        Press(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(GuiTest::ShownTitles(list), QStringList({"A", "b", "c"}));
    }
    QCOMPARE(Bytes(file), Bytes(GuiTest::Fixture("images_bAc.xml")));
}

void TestUndoKeys::ctrlZInAFieldUndoesTypingOnly()
{
    Editor editor;
    LoadCopy(editor);
    QListView* list = ImagePage(editor);
    GuiTest::ClickRow(list, 0);
    Press(list, Qt::Key_Delete);
    QCOMPARE(GuiTest::ShownTitles(list).size(), 2);

    for (const char* name : {"edTitle", "edChannelTitle"}) {
        auto* field = qobject_cast<QLineEdit*>(
            editor.window().findChild<QWidget*>(QString::fromLatin1(name)));
        editor.control<QTabWidget>("PageControl1")->setCurrentIndex(name[2] == 'T' ? 1 : 0);
        field->setFocus();
        const QString before = field->text();
        // The program leaves the cursor at the start of a text it set; typing goes at the end.
        Press(field, Qt::Key_End);
        QTest::keyClicks(field, QStringLiteral("xyz"));
        Press(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), before);
        // Ctrl+Y in a field is the field's redo too.
        Press(field, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(field->text(), before + QStringLiteral("xyz"));
        QCOMPARE(GuiTest::ShownTitles(list).size(), 2);
        QCOMPARE(editor.window().ControlFile()->Images().Count(), 2);
    }
    auto* memo = editor.control<QPlainTextEdit>("mChannelDescription");
    editor.control<QTabWidget>("PageControl1")->setCurrentIndex(0);
    memo->setFocus();
    const QString before = memo->toPlainText();
    QTest::keyClicks(memo, QStringLiteral("more"));
    Press(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->toPlainText(), before);
    QCOMPARE(editor.window().ControlFile()->Images().Count(), 2);
}

void TestUndoKeys::undoToTheSavedPointAsksNothingAndPastItAsksAgain()
{
    {
        Editor editor;
        LoadCopy(editor);
        QListView* list = ImagePage(editor);
        GuiTest::ClickRow(list, 0);
        Press(list, Qt::Key_Delete);
        Press(list, Qt::Key_Z, Qt::ControlModifier);
        Press(list, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!editor.window().isVisible());
        QVERIFY(Dialogs::shownMessages().isEmpty());
    }
    {
        Editor editor;
        const QString file = LoadCopy(editor);
        QListView* list = ImagePage(editor);
        GuiTest::ClickRow(list, 0);
        Press(list, Qt::Key_Delete);
        Press(list, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!editor.window().HasUnsavedWork());
        const QByteArray saved = Bytes(file);
        // Undone past the save: the file on disk no longer holds what the window shows.
        Press(list, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(editor.window().HasUnsavedWork());
        Dialogs::setNextAnswer(QMessageBox::No);
        Press(list, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(editor.window().isVisible());
        QCOMPARE(GuiTest::AllSeen(), QList<QStringList>{GuiTest::QuestionBox(kCloseQuestion)});
        // Redo returns to the saved state.
        Press(list, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(!editor.window().HasUnsavedWork());
        QCOMPARE(editor.window().ControlFile()->SaveToBytes(), saved.toStdString());
    }
}

void TestUndoKeys::addAndEditAreStepsAndNewEmptiesTheHistory()
{
    HttpTestServer server;
    server.setResponse(HttpReply::status(200));
    const QString address = QString::fromStdString(server.url("/pics/summit.jpg"));
    Editor editor;
    LoadCopy(editor);
    QListView* list = ImagePage(editor);
    const std::string loaded = editor.window().ControlFile()->SaveToBytes();
    const auto fill = [&](const QString& title, const QString& background) {
        editor.control<QLineEdit>("edTitle")->setText(title);
        editor.control<QLineEdit>("edImageURL")->setText(address);
        editor.control<QLineEdit>("edThumbURL")->clear();
        editor.control<QLineEdit>("edBGColour")->setText(background);
        editor.control<QLineEdit>("edFGColour")->setText(QStringLiteral("#FFFFFF"));
    };

    fill(QStringLiteral("Summit"), QStringLiteral("#000000"));
    QTest::mouseClick(editor.control<QPushButton>("bnAdd"), Qt::LeftButton);
    QTRY_COMPARE(editor.window().ControlFile()->Images().Count(), 4);
    const std::string added = editor.window().ControlFile()->SaveToBytes();

    GuiTest::ClickRow(list, GuiTest::ShownTitles(list).indexOf(QStringLiteral("Summit")));
    fill(QStringLiteral("Summit at dawn"), QStringLiteral("#123456"));
    QTest::mouseClick(editor.control<QPushButton>("bnEdit"), Qt::LeftButton);
    QTRY_COMPARE(GuiTest::ShownTitles(list).contains(QStringLiteral("Summit at dawn")), true);
    const std::string edited = editor.window().ControlFile()->SaveToBytes();

    QVERIFY(ActivateAgain(editor));
    list->setFocus();
    Press(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.window().ControlFile()->SaveToBytes(), added);
    QCOMPARE(editor.control<QLineEdit>("edTitle")->text(), QStringLiteral("Summit"));
    QCOMPARE(editor.control<QLineEdit>("edBGColour")->text(), QStringLiteral("#000000"));
    QCOMPARE(editor.control<QGroupBox>("gbImageProperties")->title(),
             QStringLiteral("Image Properties (3)"));
    Press(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.window().ControlFile()->SaveToBytes(), loaded);
    QCOMPARE(GuiTest::ShownTitles(list), QStringList({"A", "b", "c"}));
    QVERIFY(!editor.window().HasUnsavedWork());
    Press(list, Qt::Key_Y, Qt::ControlModifier);
    Press(list, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(editor.window().ControlFile()->SaveToBytes(), edited);
    QCOMPARE(GuiTest::SelectedRow(list),
             GuiTest::ShownTitles(list).indexOf(QStringLiteral("Summit at dawn")));

    // New empties the history: nothing to undo afterwards.
    Dialogs::setNextAnswer(QMessageBox::Yes);
    Press(list, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(editor.window().ControlFile()->Images().Count(), 0);
    ImagePage(editor);
    Press(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.window().ControlFile()->Images().Count(), 0);
    QVERIFY(!editor.window().HasUnsavedWork());
    QVERIFY(editor.window().SavedName().isEmpty());
}

void TestUndoKeys::everyStepShowsTheImageItTouchedWhereItIsNow()
{
    HttpTestServer server;
    server.setResponse(HttpReply::status(200));
    Editor editor;
    LoadCopy(editor);
    QListView* list = ImagePage(editor);
    const auto row = [&](const char* title) {
        return GuiTest::ShownTitles(list).indexOf(QString::fromLatin1(title));
    };
    // Listed A, b, c; the file holds b, A, c.
    GuiTest::ClickRow(list, row("A"));
    Press(list, Qt::Key_Delete);
    Press(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(GuiTest::ShownImage(editor), GuiTest::ImageShownAt(editor, 1));
    QVERIFY(GuiTest::EntriesMatchFile(editor));
    // Made again, the Delete leaves nothing to show: no stale number, no stale fields.
    Press(list, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(GuiTest::ShownImage(editor), GuiTest::ImageShownAt(editor, -1));
    QVERIFY(GuiTest::EntriesMatchFile(editor));

    // b was first in the file; c moved up to 1 when A went. Taking both deletions back
    // shows each image where it stands again.
    GuiTest::ClickRow(list, row("b"));
    Press(list, Qt::Key_Delete);
    GuiTest::ClickRow(list, row("c"));
    QCOMPARE(GuiTest::ShownImage(editor), GuiTest::ImageShownAt(editor, 0));
    QVERIFY(GuiTest::EntriesMatchFile(editor));
    Press(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(GuiTest::ShownImage(editor), GuiTest::ImageShownAt(editor, 0));
    QVERIFY(GuiTest::EntriesMatchFile(editor));
    QCOMPARE(editor.control<QLineEdit>("edTitle")->text(), QStringLiteral("b"));
    Press(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(GuiTest::ShownImage(editor), GuiTest::ImageShownAt(editor, 1));
    QVERIFY(GuiTest::EntriesMatchFile(editor));
    QCOMPARE(editor.control<QLineEdit>("edTitle")->text(), QStringLiteral("A"));
    Press(list, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(GuiTest::ShownImage(editor), GuiTest::ImageShownAt(editor, -1));
    QVERIFY(GuiTest::EntriesMatchFile(editor));

    // An Add from no selection keeps its described aftermath; its undo shows nothing, its
    // redo the added image, with Edit and Delete enabled.
    editor.control<QLineEdit>("edTitle")->setText(QStringLiteral("Summit"));
    editor.control<QLineEdit>("edImageURL")->setText(QString::fromStdString(server.url("/s.jpg")));
    editor.control<QLineEdit>("edBGColour")->setText(QStringLiteral("#000000"));
    editor.control<QLineEdit>("edFGColour")->setText(QStringLiteral("#FFFFFF"));
    QTest::mouseClick(editor.control<QPushButton>("bnAdd"), Qt::LeftButton);
    QTRY_COMPARE(editor.window().ControlFile()->Images().Count(), 3);
    QVERIFY(!editor.control<QPushButton>("bnEdit")->isEnabled());
    QVERIFY(ActivateAgain(editor));
    list->setFocus();
    Press(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(GuiTest::ShownImage(editor), GuiTest::ImageShownAt(editor, -1));
    QVERIFY(GuiTest::EntriesMatchFile(editor));
    Press(list, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(GuiTest::ShownImage(editor), GuiTest::ImageShownAt(editor, 2));
    QVERIFY(GuiTest::EntriesMatchFile(editor));
    QCOMPARE(editor.control<QLineEdit>("edTitle")->text(), QStringLiteral("Summit"));

    // An Edit taken back while another image is selected shows the edited one.
    editor.control<QLineEdit>("edBGColour")->setText(QStringLiteral("#123456"));
    QTest::mouseClick(editor.control<QPushButton>("bnEdit"), Qt::LeftButton);
    QTRY_COMPARE(editor.window().ControlFile()->Images().BGColour(2), std::string("#123456"));
    GuiTest::ClickRow(list, row("b"));
    Press(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(GuiTest::ShownImage(editor), GuiTest::ImageShownAt(editor, 2));
    QVERIFY(GuiTest::EntriesMatchFile(editor));
    QCOMPARE(editor.control<QLineEdit>("edBGColour")->text(), QStringLiteral("#000000"));
}

void TestUndoKeys::theListsMenuUndoesAndRedoesByName()
{
    Editor editor;
    LoadCopy(editor);
    QListView* list = ImagePage(editor);
    const QString addEntry = TImageListAddresses::kMenuEntry + QStringLiteral("||enabled");
    // The entry of pictures from this computer follows it.
    const QString picturesEntry = QStringLiteral("Add Pictures from This Computer…||enabled");
    QCOMPARE(ListMenu(list), QStringList({"Undo|Ctrl+Z|disabled", "Redo|Ctrl+Shift+Z|disabled", "-",
                                          addEntry, picturesEntry}));

    GuiTest::ClickRow(list, 0); // A, at 1 in the file
    Press(list, Qt::Key_Delete);
    QCOMPARE(ListMenu(list),
             QStringList({"Undo Delete \"A\"|Ctrl+Z|enabled", "Redo|Ctrl+Shift+Z|disabled", "-",
                          addEntry, picturesEntry}));
    ListMenu(list, 0);
    QCOMPARE(GuiTest::ShownTitles(list), QStringList({"A", "b", "c"}));
    QCOMPARE(GuiTest::ShownImage(editor), GuiTest::ImageShownAt(editor, 1));
    QCOMPARE(ListMenu(list),
             QStringList({"Undo|Ctrl+Z|disabled", "Redo Delete \"A\"|Ctrl+Shift+Z|enabled", "-",
                          addEntry, picturesEntry}));
    ListMenu(list, 1);
    QCOMPARE(GuiTest::ShownTitles(list), QStringList({"b", "c"}));
    QCOMPARE(ListMenu(list).value(0), QStringLiteral("Undo Delete \"A\"|Ctrl+Z|enabled"));
}

void TestUndoKeys::typedChannelTextAsks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("question");
    QTest::newRow("title, Exit") << "edChannelTitle"
                                 << "bnExit" << kCloseQuestion;
    QTest::newRow("title, New") << "edChannelTitle"
                                << "bnNewChannel" << kNewQuestion;
    QTest::newRow("title, Load") << "edChannelTitle"
                                 << "bnLoad" << kLoadQuestion;
    QTest::newRow("news, Exit") << "edChannelNewsURL"
                                << "bnExit" << kCloseQuestion;
    QTest::newRow("description, Exit") << "mChannelDescription"
                                       << "bnExit" << kCloseQuestion;
}

void TestUndoKeys::typedChannelTextAsks()
{
    QFETCH(QString, field);
    QFETCH(QString, command);
    QFETCH(QString, question);
    Editor editor;
    LoadCopy(editor);
    QWidget* typedInto = editor.window().findChild<QWidget*>(field);
    typedInto->setFocus();
    QTest::keyClicks(typedInto, QStringLiteral(" typed"));
    const std::string document = editor.window().ControlFile()->SaveToBytes();

    if (command == QLatin1String("bnLoad"))
        Dialogs::setNextFileName(GuiTest::Fixture("no_images.xml"));
    Dialogs::setNextAnswer(QMessageBox::No);
    QTest::mouseClick(editor.control<QPushButton>(command.toLatin1().constData()), Qt::LeftButton);
    QCOMPARE(GuiTest::AllSeen(), QList<QStringList>{GuiTest::QuestionBox(question)});
    QVERIFY(editor.window().isVisible());
    QCOMPARE(editor.window().ControlFile()->Images().Count(), 3);
    QCOMPARE(editor.window().ControlFile()->SaveToBytes(), document);
    const QString text = qobject_cast<QLineEdit*>(typedInto)
                             ? qobject_cast<QLineEdit*>(typedInto)->text()
                             : qobject_cast<QPlainTextEdit*>(typedInto)->toPlainText();
    QVERIFY2(text.contains(QStringLiteral(" typed")), qPrintable(text));
    // The file's own flag keeps its meaning: typing is not a change of the model.
    QVERIFY(!editor.window().ControlFile()->IsModified());
}

void TestUndoKeys::ctrlSWritesTheLoadedFileWithoutADialog()
{
    // What the described Save writes for the same typing, through its dialog.
    QByteArray expected;
    {
        Editor editor;
        LoadCopy(editor);
        editor.control<QLineEdit>("edChannelTitle")->setText(QStringLiteral("Renamed"));
        Dialogs::setNextFileName(FDir->filePath("through-dialog.xml"));
        QTest::mouseClick(editor.control<QPushButton>("bnSave"), Qt::LeftButton);
        expected = Bytes(FDir->filePath("through-dialog.xml"));
    }
    Editor editor;
    const QString file = LoadCopy(editor);
    auto* title = editor.control<QLineEdit>("edChannelTitle");
    title->setFocus();
    title->setText(QStringLiteral("Renamed"));
    Press(title, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(Dialogs::fileRequests().size() == 1); // the load's only
    QCOMPARE(Bytes(file), expected);
    QVERIFY(!editor.window().HasUnsavedWork());

    // A load the user declined changes the name Save proposes, never where Ctrl+S writes.
    title->setText(QStringLiteral("Renamed again"));
    Dialogs::setNextFileName(GuiTest::Fixture("no_images.xml"));
    Dialogs::setNextAnswer(QMessageBox::No);
    QTest::mouseClick(editor.control<QPushButton>("bnLoad"), Qt::LeftButton);
    QCOMPARE(editor.window().FileName(), GuiTest::Fixture("no_images.xml"));
    Press(title, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(GuiTest::ElementText(file, QStringLiteral("title")), QStringLiteral("Renamed again"));
}

void TestUndoKeys::ctrlSAfterNewAsksForAName()
{
    Editor editor;
    LoadCopy(editor);
    Press(editor.control<QLineEdit>("edChannelTitle"), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(editor.window().ControlFile()->Images().Count(), 0);
    const QString named = FDir->filePath("new.xml");
    Dialogs::setNextFileName(named);
    Press(editor.control<QLineEdit>("edChannelTitle"), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(Dialogs::fileRequests().size(), 2);
    QVERIFY(QFile::exists(named));
    QCOMPARE(editor.window().SavedName(), named);
}

void TestUndoKeys::fileKeysAndToolTips_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key");
    QTest::newRow("New") << "bnNewChannel"
                         << "Ctrl+N";
    QTest::newRow("Load") << "bnLoad"
                          << "Ctrl+O";
    QTest::newRow("Save") << "bnSave"
                          << "Ctrl+S";
    QTest::newRow("Exit") << "bnExit"
                          << "Ctrl+Q";
    QTest::newRow("Delete") << "bnDelete"
                            << "Del";
}

void TestUndoKeys::fileKeysAndToolTips()
{
    QFETCH(QString, button);
    QFETCH(QString, key);
    Editor editor;
    auto* pushButton = editor.control<QPushButton>(button.toLatin1().constData());
    QVERIFY2(pushButton->toolTip().contains(QStringLiteral("(") + key + QStringLiteral(")")),
             qPrintable(pushButton->toolTip()));
    if (button == QLatin1String("bnDelete"))
        return; // the Delete key of the list: deleteKeyUndoRedoThroughTheList
    // The key does what the button does: each opens its question or dialog here.
    editor.control<QLineEdit>("edChannelTitle")->setText(QStringLiteral("typed"));
    editor.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor.window()));
    Dialogs::setNextFileName(QString()); // Load and Save: the dialog is cancelled
    Dialogs::setNextAnswer(QMessageBox::No);
    const QKeySequence sequence(key);
    Press(editor.control<QLineEdit>("edChannelTitle"), sequence[0].key(),
          sequence[0].keyboardModifiers());
    QVERIFY(editor.window().isVisible());
    const int asked = Dialogs::shownMessages().size() + Dialogs::fileRequests().size();
    QCOMPARE(asked, 1);
}

NIMRA_GUI_TEST_MAIN(TestUndoKeys)
#include "tst_undo_keys.moc"
