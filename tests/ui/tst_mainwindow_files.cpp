// The file commands of the main window: New, Load, drop, Save, Exit and the close query, and
// the display of the open control file.
#include "GuiTest.h"
#include "HttpTestServer.h"
#include "TestPictures.h"

#include "ui/common/Dialogs.h"
#include "ui/FrmMain.h"
#include "ui/recovery/RecoveryCopy.h"
#include "model/uControlFile.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QSettings>
#include <QSignalSpy>
#include <QWebEngineView>

using GuiTest::Editor;
using GuiTest::Fixture;
using GuiTest::kCloseQuestion;
using GuiTest::kLoadQuestion;
using GuiTest::kNewQuestion;

namespace {

const QString kDropWarningShown =
    QStringLiteral("Sorry, we can only accept a single file loaded via drag & drop");

// Finds the button by its object name and sends it a real mouse click, so the command runs the way
// it does for a user. The call returns when the command is done, including any dialog it opened.
void Click(Editor& editor, const char* button)
{
    QTest::mouseClick(editor.control<QPushButton>(button), Qt::LeftButton);
}

// The name is handed over before the click because the command asks for it while the click is
// being handled. An empty name stands for a cancelled dialog.
void Load(Editor& editor, const QString& fileName)
{
    Dialogs::setNextFileName(fileName);
    Click(editor, "bnLoad");
}

// Saves through the save dialog into name and returns the full path written.
QString Save(Editor& editor, const QString& name)
{
    Dialogs::setNextFileName(name);
    Click(editor, "bnSave");
    // The name comes back as it was given. A suffix added while saving is not part of it, so a
    // test that passes "elsewhere" has to look for elsewhere.xml itself.
    return name;
}

QStringList ListTexts(Editor& editor)
{
    return GuiTest::ShownTitles(editor.control<QListView>("lbImages"));
}

// Positions are places in the control file, counted from 0, while the rows are in sorted order. A
// row number must not be used as an index into Images().
QList<int> ListPositions(Editor& editor)
{
    return GuiTest::CarriedPositions(editor.control<QListView>("lbImages"));
}

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray FileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Text(Editor& editor, const char* edit)
{
    return editor.control<QLineEdit>(edit)->text();
}

// The five image fields in the order title, image address, thumbnail, font, background.
QStringList ImageFields(Editor& editor)
{
    return {Text(editor, "edTitle"), Text(editor, "edImageURL"), Text(editor, "edThumbURL"),
            Text(editor, "edFGColour"), Text(editor, "edBGColour")};
}

// A drop is sent to the window with a point in the window's own coordinates, so the centre of the
// control has to be mapped up through its parents first.
QPoint CentreInWindow(Editor& editor, const char* control)
{
    QWidget* widget = editor.control<QWidget>(control);
    return widget->mapTo(&editor.window(), widget->rect().center());
}

} // namespace

// Each test works on a main window of its own, held by an Editor. Names and answers for the
// dialogs are queued in Dialogs first, then a command runs, then the test reads what was asked,
// what the window shows and what the model or the file holds. Where nothing is queued, the real
// box or dialog opens, and a handler set up beforehand has to deal with it. A test with a table
// finds it by name, its own plus _data.
class TestMainWindowFiles : public QObject {
    Q_OBJECT

private slots:
    void closeAsksNothingWithoutUnsavedWork_data();
    void closeAsksNothingWithoutUnsavedWork();
    void declinedQuestionLeavesEverything_data();
    void declinedQuestionLeavesEverything();
    void acceptedQuestionGoesOn_data();
    void acceptedQuestionGoesOn();
    void dropLoadsFromAnywhereOnTheWindow_data();
    void dropLoadsFromAnywhereOnTheWindow();
    void dropOfSeveralNames_data();
    void dropOfSeveralNames();
    void dropAsksAboutUnsavedWorkBeforeTheWarning();
    void newAfterLoadEmptiesAndSavesInLookupOrder();
    void saveStraightAfterStartUp();
    void loadedSubscriptionShowsCheckedAndSavesZero();
    void subscribersOnlyFileShowsWhatSaveWillDo();
    void subscribersOnlyFileAsksBeforeItsFirstSave_data();
    void subscribersOnlyFileAsksBeforeItsFirstSave();
    void imagesListSortedWithoutRegardToCase();
    void selectingAnEntryShowsItsImage();
    void fileWithoutImagesClearsImageFields();
    void descriptionLineBreaksShowAsLines_data();
    void descriptionLineBreaksShowAsLines();
    void cancelledSaveWritesNothingButLeavesUnsavedWork();
    void saveProposesTheLastLoadedName();
    void loadOfMissingNameIsIgnored();
    void openDialogOffersTheLastChosenName();
    void openDialogNameBelongsToItsWindow();
    void failedLoadKeepsTheOpenFileItsHistoryAndItsCopy_data();
    void failedLoadKeepsTheOpenFileItsHistoryAndItsCopy();
    void aFileGoneWhileTheQuestionIsUpFailsTheLoad();
    void realQuestionBox_data();
    void realQuestionBox();
    void realOpenAndSaveDialogs();
    void realSaveDialogCancelled();
    void fileDialogsOpenWhereTheLastControlFileWas();
};

void TestMainWindowFiles::closeAsksNothingWithoutUnsavedWork_data()
{
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("typedTitle");
    QTest::newRow("fresh") << QString() << QString();
    // Typed text counts only where it differs from the file's value (tst_undo_keys).
    QTest::newRow("loaded, the title typed as it was")
        << Fixture("images_bAc.xml") << QStringLiteral("Harbour Lights");
}

void TestMainWindowFiles::closeAsksNothingWithoutUnsavedWork()
{
    QFETCH(QString, loaded);
    QFETCH(QString, typedTitle);
    Editor editor;
    if (!loaded.isEmpty())
        Load(editor, loaded);
    // The field is emptied and typed again, so it has been edited although its text ends up equal
    // to the value in the file. In the "fresh" row both steps leave it empty.
    auto* title = editor.control<QLineEdit>("edChannelTitle");
    title->clear();
    QTest::keyClicks(title, typedTitle);

    Click(editor, "bnExit");
    QVERIFY(!editor.window().isVisible());
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

void TestMainWindowFiles::declinedQuestionLeavesEverything_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("question");
    // True for the commands that bring a file name with them. New, Exit and the close box have
    // none to take over.
    QTest::addColumn<bool>("nameChanges");
    QTest::newRow("new") << "new" << kNewQuestion << false;
    QTest::newRow("load") << "load" << kLoadQuestion << true;
    QTest::newRow("drop") << "drop" << kLoadQuestion << true;
    QTest::newRow("exit") << "exit" << kCloseQuestion << false;
    QTest::newRow("close box") << "close" << kCloseQuestion << false;
}

void TestMainWindowFiles::declinedQuestionLeavesEverything()
{
    QFETCH(QString, command);
    QFETCH(QString, question);
    QFETCH(bool, nameChanges);
    Editor editor;
    const QString first = Fixture("images_bAc.xml");
    const QString second = Fixture("no_images.xml");
    Load(editor, first);
    // The pointer is kept so that the end of the test can tell the same open document from an
    // equal one loaded again.
    TControlFile* open = editor.window().ControlFile();
    // Unsaved work through the model: an image changed and not yet saved.
    open->Images().SetImageURL(0, "http://harbour.example/pics/b2.jpg");
    QVERIFY(open->IsModified());

    Dialogs::setNextAnswer(QMessageBox::No);
    // Every branch has to lead to one question, which uses up the No queued above. For the close
    // box, close() returns false when the window refuses the close event.
    if (command == "new")
        Click(editor, "bnNewChannel");
    else if (command == "load")
        Load(editor, second);
    else if (command == "drop")
        QVERIFY(GuiTest::DropFiles(&editor.window(), {second}, QPoint(20, 20)));
    else if (command == "exit")
        Click(editor, "bnExit");
    else
        QVERIFY(!editor.window().close());

    // An answer still waiting here would mean that the command went ahead, or stopped, without
    // asking.
    QCOMPARE(Dialogs::pendingAnswers(), 0);
    QCOMPARE(GuiTest::AllSeen(), QList<QStringList>({GuiTest::QuestionBox(question)}));

    QVERIFY(editor.window().isVisible());
    QCOMPARE(editor.window().ControlFile(), open);
    QVERIFY(open->IsModified());
    // Position 0 is the image "b", the first in the file, though it stands in row 1 of the list.
    QCOMPARE(open->Images().ImageURL(0), std::string("http://harbour.example/pics/b2.jpg"));
    QCOMPARE(Text(editor, "edChannelTitle"), QStringLiteral("Harbour Lights"));
    QCOMPARE(ListTexts(editor), QStringList({"A", "b", "c"}));
    // The name is taken before the question, so a declined load still changes what Save proposes.
    QCOMPARE(editor.window().FileName(), nameChanges ? second : first);
}

void TestMainWindowFiles::acceptedQuestionGoesOn_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("titleAfter");
    QTest::newRow("new") << "new" << QString();
    QTest::newRow("load") << "load" << QStringLiteral("Empty Gallery");
    // Leaving closes the window but does not clear it, so the title field still reads what was
    // loaded.
    QTest::newRow("exit") << "exit" << QStringLiteral("Harbour Lights");
}

void TestMainWindowFiles::acceptedQuestionGoesOn()
{
    QFETCH(QString, command);
    QFETCH(QString, titleAfter);
    Editor editor;
    Load(editor, Fixture("images_bAc.xml"));
    // Changes the model directly at position 2, the image "c". That is enough to make the file
    // count as modified, so each of the three commands has to ask.
    editor.window().ControlFile()->Images().SetTitle(2, "c renamed");

    Dialogs::setNextAnswer(QMessageBox::Yes);
    if (command == "new")
        Click(editor, "bnNewChannel");
    else if (command == "load")
        Load(editor, Fixture("no_images.xml"));
    else
        Click(editor, "bnExit");

    QCOMPARE(Dialogs::pendingAnswers(), 0);
    QCOMPARE(editor.window().isVisible(), command != "exit");
    QCOMPARE(Text(editor, "edChannelTitle"), titleAfter);
    // After New or Load the window holds a new document without changes. The list is empty in both
    // cases, since the file loaded here has no images.
    if (command != "exit") {
        QVERIFY(!editor.window().ControlFile()->IsModified());
        QVERIFY(ListTexts(editor).isEmpty());
    }
}

void TestMainWindowFiles::dropLoadsFromAnywhereOnTheWindow_data()
{
    // The rows name controls that could keep a drop for themselves, such as the text fields, which
    // accept dropped text by default in Qt, and some plain areas around them.
    QTest::addColumn<QString>("over");
    QTest::addColumn<bool>("helpShown");
    QTest::newRow("title field") << "edChannelTitle" << false;
    QTest::newRow("description memo") << "mChannelDescription" << false;
    QTest::newRow("blank help browser") << "wbHelp" << false;
    QTest::newRow("help browser showing a page") << "wbHelp" << true;
    QTest::newRow("button row") << "Panel2" << false;
    QTest::newRow("page tabs") << "PageControl1" << false;
}

void TestMainWindowFiles::dropLoadsFromAnywhereOnTheWindow()
{
    QFETCH(QString, over);
    QFETCH(bool, helpShown);
    Editor editor;
    if (helpShown) {
        // A browser that shows a page has built its own drawing surface, which must not take
        // the drop either.
        auto* help = editor.control<QWebEngineView>("wbHelp");
        // The window gives the view its own page when it brings the view up.
        QTRY_VERIFY_WITH_TIMEOUT(help->isVisible(), 20000);
        // The spy is made after the view has come up and before setHtml starts the load. Made
        // later, it could miss the signal and the wait would run out.
        QSignalSpy loaded(help, &QWebEngineView::loadFinished);
        help->setHtml(QStringLiteral("<p>Help</p>"));
        QVERIFY(loaded.wait(20000));
    }
    // The point lies in the middle of the control, but the file has to reach the window's own drop
    // handling, which loads it.
    QVERIFY(GuiTest::DropFiles(&editor.window(), {Fixture("images_bAc.xml")},
                               CentreInWindow(editor, qPrintable(over))));
    QCOMPARE(Text(editor, "edChannelTitle"), QStringLiteral("Harbour Lights"));
    // Nothing typed the file's address into the control under the drop.
    QVERIFY(
        !editor.control<QPlainTextEdit>("mChannelDescription")->toPlainText().contains("file:"));
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

void TestMainWindowFiles::dropOfSeveralNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("titleAfter");
    QTest::addColumn<QString>("fileNameAfter");
    QTest::addColumn<bool>("warned");
    const QString loaded = Fixture("images_bAc.xml");
    const QString other = Fixture("no_images.xml");
    QTest::newRow("one file") << QStringList{loaded} << "Harbour Lights" << loaded << false;
    // The first name alone decides what is loaded, and more than one name brings the warning. A
    // folder or a missing file in first place therefore loads nothing, even when a good file
    // follows.
    QTest::newRow("two files") << QStringList{loaded, other} << "Harbour Lights" << loaded << true;
    QTest::newRow("folder, then file")
        << QStringList{QStringLiteral(NIMRA_FIXTURES_DIR "/ui"), loaded} << QString() << QString()
        << true;
    QTest::newRow("missing, then file")
        << QStringList{Fixture("no_such_file.xml"), loaded} << QString() << QString() << true;
}

void TestMainWindowFiles::dropOfSeveralNames()
{
    QFETCH(QStringList, names);
    QFETCH(QString, titleAfter);
    QFETCH(QString, fileNameAfter);
    QFETCH(bool, warned);
    Editor editor;
    TControlFile* before = editor.window().ControlFile();
    // Queued for the warning. The row with one file shows no box and leaves this answer unused, so
    // this test does not check for pending answers.
    Dialogs::setNextAnswer(QMessageBox::Ok);

    QVERIFY(GuiTest::DropFiles(&editor.window(), names, QPoint(400, 300)));

    QCOMPARE(Text(editor, "edChannelTitle"), titleAfter);
    QCOMPARE(editor.window().FileName(), fileNameAfter);
    // Where no name was taken, the document from start-up must still be the open one, not a new
    // empty one put in its place.
    if (fileNameAfter.isEmpty())
        QCOMPARE(editor.window().ControlFile(), before);
    // Stays empty for a single file, so the comparison below also proves that no box came up at
    // all.
    QList<QStringList> expected;
    if (warned)
        expected.append(GuiTest::WarningBox(kDropWarningShown));
    QCOMPARE(GuiTest::AllSeen(), expected);
}

void TestMainWindowFiles::dropAsksAboutUnsavedWorkBeforeTheWarning()
{
    Editor editor;
    Load(editor, Fixture("images_bAc.xml"));
    editor.window().ControlFile()->Images().SetFGColour(1, "#123456");
    // Answers are used in the order they are queued: No goes to the question about unsaved
    // changes, Ok to the warning. Declining the load does not hold back the warning about the
    // second file.
    Dialogs::setNextAnswer(QMessageBox::No);
    Dialogs::setNextAnswer(QMessageBox::Ok);

    QVERIFY(GuiTest::DropFiles(&editor.window(),
                               {Fixture("no_images.xml"), Fixture("subscription.xml")},
                               QPoint(400, 300)));

    QCOMPARE(Dialogs::pendingAnswers(), 0);
    QCOMPARE(GuiTest::AllSeen(), QList<QStringList>({GuiTest::QuestionBox(kLoadQuestion),
                                                     GuiTest::WarningBox(kDropWarningShown)}));
    QCOMPARE(Text(editor, "edChannelTitle"), QStringLiteral("Harbour Lights"));
}

void TestMainWindowFiles::newAfterLoadEmptiesAndSavesInLookupOrder()
{
    QTemporaryDir dir;
    Editor editor;
    const QString loaded = Fixture("subscription.xml");
    Load(editor, loaded);
    QVERIFY(editor.control<QLineEdit>("edChannelSubscriptionURL")->isEnabled());

    Click(editor, "bnNewChannel");

    // The loaded file was not changed, so New goes ahead without asking.
    QVERIFY(Dialogs::shownMessages().isEmpty());
    for (const char* name :
         {"edChannelTitle", "edChannelCopyright", "edChannelNewsURL", "edChannelTermsURL",
          "edChannelPreviewURL", "edChannelSubscriptionURL"})
        QVERIFY2(Text(editor, name).isEmpty(), name);
    QVERIFY(editor.control<QPlainTextEdit>("mChannelDescription")->toPlainText().isEmpty());
    QVERIFY(ListTexts(editor).isEmpty());
    // Showing the new file clears the check box, which disables the address controls again.
    QVERIFY(!editor.control<QCheckBox>("cbChannelSubscription")->isChecked());
    QVERIFY(!editor.control<QLabel>("lSub")->isEnabled());
    QVERIFY(!editor.control<QLineEdit>("edChannelSubscriptionURL")->isEnabled());
    QVERIFY(!editor.control<QToolButton>("sbTestSubscription")->isEnabled());

    const QString saved = Save(editor, dir.filePath("new.xml"));
    // New empties the document but keeps the name of the last loaded file, and Save goes on
    // proposing it.
    QCOMPARE(Dialogs::fileRequests().last().proposed, loaded);
    // The order of the elements is part of what is checked. It differs from the order of a file
    // saved straight after start-up, where preview comes first and title next to last;
    // subscription is last in both.
    QCOMPARE(GuiTest::ChildElementNames(saved),
             QStringList({"title", "copyright", "news", "signup", "description", "legal", "preview",
                          "subscription"}));
    QCOMPARE(GuiTest::ElementText(saved, "subscription"), QStringLiteral("0"));
    // The title element is in the list of names above, so an empty text here means it was written
    // without content, not left out.
    QCOMPARE(GuiTest::ElementText(saved, "title"), QString());
}

void TestMainWindowFiles::saveStraightAfterStartUp()
{
    QTemporaryDir dir;
    Editor editor;
    // The text is in the field alone at this point. Save has to carry it into the document before
    // writing, or the file would have an empty title.
    QTest::keyClicks(editor.control<QLineEdit>("edChannelTitle"), "Fresh Channel");

    const QString saved = Save(editor, dir.filePath("fresh.xml"));

    QCOMPARE(Dialogs::fileRequests().size(), 1);
    QCOMPARE(Dialogs::fileRequests().first().title, QStringLiteral("Save Control File"));
    QVERIFY(Dialogs::fileRequests().first().proposed.isEmpty());
    // This is the order for the document the window starts with, before any New or Load.
    QCOMPARE(GuiTest::ChildElementNames(saved),
             QStringList({"preview", "signup", "legal", "description", "news", "copyright", "title",
                          "subscription"}));
    QCOMPARE(GuiTest::ElementText(saved, "title"), QStringLiteral("Fresh Channel"));
    QCOMPARE(GuiTest::ElementText(saved, "subscription"), QStringLiteral("0"));
    QVERIFY(!editor.window().ControlFile()->IsModified());
    // Closing without a question shows that the save cleared every sign of unsaved work, the typed
    // title included.
    Click(editor, "bnExit");
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

void TestMainWindowFiles::loadedSubscriptionShowsCheckedAndSavesZero()
{
    QTemporaryDir dir;
    Editor editor;
    Load(editor, Fixture("subscription.xml"));

    auto* check = editor.control<QCheckBox>("cbChannelSubscription");
    QVERIFY(check->isChecked());
    // Loading ticks the box, and the tick enables the address controls, yet none of them is shown.
    // Being enabled and being shown are two separate states, and both are checked.
    for (QWidget* control :
         {static_cast<QWidget*>(editor.control<QLabel>("lSub")),
          static_cast<QWidget*>(editor.control<QLineEdit>("edChannelSubscriptionURL")),
          static_cast<QWidget*>(editor.control<QToolButton>("sbTestSubscription"))}) {
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
        // isVisibleTo asks whether the control would show if the window did, so the result does
        // not depend on the window being on the screen.
        QVERIFY2(!control->isVisibleTo(&editor.window()), qPrintable(control->objectName()));
    }
    QVERIFY(!check->isVisibleTo(&editor.window()));
    QCOMPARE(Text(editor, "edChannelSubscriptionURL"),
             QStringLiteral("http://members.example/join"));

    Dialogs::setNextAnswer(QMessageBox::Yes); // save it open to everyone
    const QString saved = Save(editor, dir.filePath("members.xml"));
    QCOMPARE(GuiTest::ElementText(saved, "subscription"), QStringLiteral("0"));
    // The address is kept in the file even though the subscription mark is written as "0".
    QCOMPARE(GuiTest::ElementText(saved, "signup"), QStringLiteral("http://members.example/join"));
    // Saving does not touch the box: it shows what was loaded until the next file is shown.
    QVERIFY(check->isChecked());
}

// A file whose subscription holds "1" is saved with "0": the settings page says so while such
// a file is open, in the free place under the fields.
void TestMainWindowFiles::subscribersOnlyFileShowsWhatSaveWillDo()
{
    QTemporaryDir dir;
    Editor editor;
    auto* notice = editor.control<QLabel>("lSubscribersOnly");
    QVERIFY(!notice->isVisible());
    Load(editor, Fixture("subscription.xml"));
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("This file is for subscribers only. This version "
                                            "saves every channel as open to everyone."));
    // The label's geometry is given in its parent's coordinates, so the checks below make sense
    // just when the settings page is that parent.
    QCOMPARE(notice->parentWidget(), editor.control<QWidget>("tsChannelSettings"));
    // Whole on the page, and clear of every field and button shown there.
    QVERIFY(notice->parentWidget()->rect().contains(notice->geometry()));
    // The text wraps, so the height it needs depends on the width it is given. A label lower than
    // that would cut off its last line.
    QVERIFY(notice->heightForWidth(notice->width()) <= notice->height());
    for (QWidget* shown : notice->parentWidget()->findChildren<QWidget*>()) {
        if (shown != notice && shown->isVisible())
            QVERIFY2(!shown->geometry().intersects(notice->geometry()),
                     qPrintable(shown->objectName()));
    }

    // The notice has to follow the file that is open: gone with an ordinary file, back with the
    // next subscribers-only one, and gone again after New.
    Load(editor, Fixture("images_bAc.xml"));
    QVERIFY(!notice->isVisible());
    Load(editor, Fixture("subscription.xml"));
    QVERIFY(notice->isVisible());
    // Saved open to everyone after the user's Yes, the notice still says what this version
    // does while the file is open.
    Dialogs::setNextAnswer(QMessageBox::Yes);
    Save(editor, dir.filePath(QStringLiteral("saved.xml")));
    QCOMPARE(GuiTest::ElementText(dir.filePath(QStringLiteral("saved.xml")),
                                  QStringLiteral("subscription")),
             QStringLiteral("0"));
    QVERIFY(notice->isVisible());
    Load(editor, Fixture("subscription.xml"));
    QVERIFY(notice->isVisible());
    Click(editor, "bnNewChannel");
    QVERIFY(!notice->isVisible());
}

// The first Save of a subscribers-only file, by the button, by Ctrl+S or before a Publish,
// asks before "0" is written, with No as the default; No writes nothing and changes nothing.
void TestMainWindowFiles::subscribersOnlyFileAsksBeforeItsFirstSave_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Save") << QStringLiteral("Save");
    QTest::newRow("Ctrl+S") << QStringLiteral("Ctrl+S");
}

void TestMainWindowFiles::subscribersOnlyFileAsksBeforeItsFirstSave()
{
    QFETCH(QString, how);
    const QString question = QStringLiteral("This file is for subscribers only. This version saves "
                                            "it as open to everyone. Save it anyway?");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("members.xml"));
    // The test saves over the file it loaded, so it works on a copy and leaves the fixture as it
    // is.
    QVERIFY(QFile::copy(Fixture("subscription.xml"), file));
    // QFile::copy takes the permissions along. A read-only fixture would give a read-only copy,
    // and the saves below would fail.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = FileBytes(file);
    Editor editor;
    Load(editor, file);
    editor.control<QLineEdit>("edChannelTitle")->setText(QStringLiteral("Members changed"));
    // Both ways write to the same file. Save goes through the dialog with the name queued, while
    // SaveNow writes to the name the file was loaded from and needs none.
    const auto save = [&] {
        if (how == QStringLiteral("Save"))
            Save(editor, file);
        else
            editor.window().SaveNow();
    };

    // Clears what has been recorded so far, so the counts of messages below start at zero for this
    // save.
    Dialogs::resetSeam();
    Dialogs::setNextAnswer(QMessageBox::No);
    save();
    QCOMPARE(Dialogs::shownMessages().size(), 1);
    QCOMPARE(GuiTest::Seen(Dialogs::shownMessages().first()), GuiTest::QuestionBox(question));
    QVERIFY(Dialogs::shownMessages().first().noByDefault);
    // The typed title must not have reached the disk either: the whole file is compared, byte for
    // byte.
    QCOMPARE(FileBytes(file), before);
    QVERIFY(editor.window().ControlFile()->SubscriptionOnly());
    QVERIFY(editor.control<QLabel>("lSubscribersOnly")->isVisibleTo(&editor.window()));

    Dialogs::resetSeam();
    Dialogs::setNextAnswer(QMessageBox::Yes);
    save();
    QCOMPARE(GuiTest::ElementText(file, QStringLiteral("subscription")), QStringLiteral("0"));
    QCOMPARE(GuiTest::ElementText(file, QStringLiteral("title")),
             QStringLiteral("Members changed"));
    QVERIFY(editor.control<QLabel>("lSubscribersOnly")->isVisibleTo(&editor.window()));
    // Asked once for the open file.
    editor.control<QLineEdit>("edChannelTitle")->setText(QStringLiteral("Changed again"));
    save();
    // Nothing was reset since the answer Yes, so the one message counted is still that question. A
    // second one would make it 2.
    QCOMPARE(Dialogs::shownMessages().size(), 1);
    QCOMPARE(GuiTest::ElementText(file, QStringLiteral("title")), QStringLiteral("Changed again"));
}

void TestMainWindowFiles::imagesListSortedWithoutRegardToCase()
{
    Editor editor;
    Load(editor, Fixture("images_bAc.xml"));

    QCOMPARE(ListTexts(editor), QStringList({"A", "b", "c"}));
    // The file holds b, A, c. Sorted, "A" comes from position 1, "b" from 0 and "c" from 2.
    QCOMPARE(ListPositions(editor), QList<int>({1, 0, 2}));
    QCOMPARE(GuiTest::SelectedRows(editor.control<QListView>("lbImages")), QList<int>{0});
    // The number in the caption is the position in the file, not the row: row 0 is selected and it
    // carries position 1.
    QCOMPARE(editor.control<QGroupBox>("gbImageProperties")->title(),
             QStringLiteral("Image Properties (1)"));
    QCOMPARE(ImageFields(editor),
             QStringList({"A", "http://harbour.localhost/pics/a.jpg",
                          "http://harbour.localhost/thumbs/a.jpg", "#E0E0E0", "#202020"}));
    QVERIFY(editor.control<QPushButton>("bnEdit")->isEnabled());
    QVERIFY(editor.control<QPushButton>("bnDelete")->isEnabled());
    // The page shown stays the one the user was on.
    QCOMPARE(editor.control<QTabWidget>("PageControl1")->currentWidget()->objectName(),
             QStringLiteral("tsChannelSettings"));
}

void TestMainWindowFiles::selectingAnEntryShowsItsImage()
{
    Editor editor;
    Load(editor, Fixture("images_bAc.xml"));
    // Page 1 holds the image list. It has to be in front before the list can take the focus, keys
    // and clicks.
    editor.control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    auto* list = editor.control<QListView>("lbImages");
    auto* group = editor.control<QGroupBox>("gbImageProperties");

    list->setFocus();
    // Moves from row 0 to row 1, which is "b" and carries position 0.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(group->title(), QStringLiteral("Image Properties (0)"));
    QCOMPARE(ImageFields(editor),
             QStringList({"b", "http://harbour.localhost/pics/b.jpg",
                          "http://harbour.localhost/thumbs/b.jpg", "#F0F0F0", "#101010"}));

    GuiTest::ClickRow(list, 2);
    QCOMPARE(group->title(), QStringLiteral("Image Properties (2)"));
    // The image "c" has no thumbnail address, so its field must be empty and not keep the one of
    // "b" shown before.
    QCOMPARE(ImageFields(editor),
             QStringList({"c", "http://harbour.localhost/pics/c.jpg", "", "#D0D0D0", "#303030"}));

    // A click on the entry already selected leaves what the user typed alone.
    editor.control<QLineEdit>("edTitle")->setText(QStringLiteral("typed"));
    GuiTest::ClickRow(list, 2);
    QCOMPARE(Text(editor, "edTitle"), QStringLiteral("typed"));

    // Moving to another row does fill the fields again, so the typed text gives way to the title
    // of "b".
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(group->title(), QStringLiteral("Image Properties (0)"));
    QCOMPARE(Text(editor, "edTitle"), QStringLiteral("b"));
}

void TestMainWindowFiles::fileWithoutImagesClearsImageFields()
{
    Editor editor;
    Load(editor, Fixture("images_bAc.xml"));
    // The file with images comes first so that the fields hold something. Without it, empty fields
    // would not show that this load cleared them.
    Load(editor, Fixture("no_images.xml"));

    QCOMPARE(Text(editor, "edChannelTitle"), QStringLiteral("Empty Gallery"));
    QVERIFY(ListTexts(editor).isEmpty());
    QCOMPARE(editor.control<QGroupBox>("gbImageProperties")->title(),
             QStringLiteral("Image Properties"));
    QCOMPARE(ImageFields(editor), QStringList({"", "", "", "", ""}));
}

void TestMainWindowFiles::descriptionLineBreaksShowAsLines_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("LF") << "images_bAc.xml" << QStringList{"First line", "Second line"}
                        << QByteArray("<description>First line\r\nSecond line</description>");
    // A CR LF pair counts as one break, so the text has four lines and not five. Whatever the
    // break was in the file, saving writes CR LF.
    QTest::newRow("CR, CR LF and LF")
        << "line_breaks.xml" << QStringList{"one", "two", "three", "four"}
        << QByteArray("<description>one\r\ntwo\r\nthree\r\nfour</description>");
}

void TestMainWindowFiles::descriptionLineBreaksShowAsLines()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    Editor editor;
    Load(editor, Fixture(fixture));

    auto* memo = editor.control<QPlainTextEdit>("mChannelDescription");
    // A plain text edit keeps one block for each line. A break that was not recognised would leave
    // two lines in one block.
    QCOMPARE(memo->blockCount(), lines.size());
    QCOMPARE(memo->toPlainText().split(u'\n'), lines);

    const QString saved = Save(editor, dir.filePath("lines.xml"));
    QFile file(saved);
    // Opened without the Text flag, so the CR LF pairs arrive as they are in the file and can be
    // compared.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().contains(written), written.constData());
}

void TestMainWindowFiles::cancelledSaveWritesNothingButLeavesUnsavedWork()
{
    QTemporaryDir dir;
    Editor editor;
    Load(editor, Fixture("no_images.xml"));
    auto* title = editor.control<QLineEdit>("edChannelTitle");
    title->selectAll();
    QTest::keyClicks(title, "Renamed Gallery");

    // The empty name cancels the save dialog. The command has by then done its first step, taking
    // the fields into the document.
    Save(editor, QString());
    QVERIFY(QDir(dir.path()).isEmpty());

    // The title went into the document before the dialog opened, so closing now asks.
    Dialogs::setNextAnswer(QMessageBox::No);
    Click(editor, "bnExit");
    QCOMPARE(GuiTest::AllSeen(), QList<QStringList>({GuiTest::QuestionBox(kCloseQuestion)}));
    QVERIFY(editor.window().isVisible());
    QCOMPARE(editor.window().ControlFile()->Title(), std::string("Renamed Gallery"));
}

void TestMainWindowFiles::saveProposesTheLastLoadedName()
{
    QTemporaryDir dir;
    Editor editor;
    const QString loaded = Fixture("no_images.xml");
    Load(editor, loaded);

    // Saving under another name does not change the proposal. The name without a suffix also shows
    // that ".xml" is added when the name comes from the queue.
    Save(editor, dir.filePath("elsewhere"));
    QVERIFY(QFile::exists(dir.filePath("elsewhere.xml")));
    Save(editor, QString());
    Click(editor, "bnNewChannel");
    Save(editor, QString());

    const QList<Dialogs::FileRequest>& requests = Dialogs::fileRequests();
    // One request comes from Load and three from Save. The three stand for a save after the load,
    // a save after saving elsewhere, and a save after New.
    QCOMPARE(requests.size(), 4);
    QCOMPARE(requests[0].title, QStringLiteral("Open Control File"));
    for (int i = 1; i < 4; ++i)
        QCOMPARE(requests[i].proposed, loaded);
}

void TestMainWindowFiles::loadOfMissingNameIsIgnored()
{
    Editor editor;
    Load(editor, Fixture("images_bAc.xml"));
    TControlFile* open = editor.window().ControlFile();

    // The name of a missing file is dropped before anything else happens: no question, no failure
    // box, and Save goes on proposing the earlier name. A file that disappears later, while the
    // question is up, does bring the failure box.
    Load(editor, Fixture("gone.xml"));

    QCOMPARE(editor.window().ControlFile(), open);
    QCOMPARE(editor.window().FileName(), Fixture("images_bAc.xml"));
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

void TestMainWindowFiles::openDialogOffersTheLastChosenName()
{
    Editor editor;
    const QString chosen = Fixture("no_images.xml");
    Load(editor, chosen);
    Load(editor, QString());
    Load(editor, QString());

    const QList<Dialogs::FileRequest>& requests = Dialogs::fileRequests();
    // Request 0 is the load that went through; 1 and 2 are the two cancelled ones, and each must
    // propose the name from request 0.
    QCOMPARE(requests.size(), 3);
    // A cancelled dialog does not forget the name either.
    QCOMPARE(requests[1].proposed, chosen);
    QCOMPARE(requests[2].proposed, chosen);
    QCOMPARE(Text(editor, "edChannelTitle"), QStringLiteral("Empty Gallery"));
}

void TestMainWindowFiles::openDialogNameBelongsToItsWindow()
{
    {
        Editor first;
        Load(first, Fixture("no_images.xml"));
    }
    // The first window is gone by now. Clearing the record leaves just the request of the second
    // window to look at, and a name kept outside the window would show in it.
    Dialogs::resetSeam();
    Editor second;
    Load(second, QString());
    QCOMPARE(Dialogs::fileRequests().size(), 1);
    QVERIFY2(Dialogs::fileRequests().first().proposed.isEmpty(),
             qPrintable(Dialogs::fileRequests().first().proposed));
}

void TestMainWindowFiles::failedLoadKeepsTheOpenFileItsHistoryAndItsCopy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The first row fails because the bytes are no XML at all, the second because the elements are
    // never closed.
    QTest::newRow("a JPEG") << TestPictures::Encoded(QSize(8, 8), Qt::red, "JPEG");
    QTest::newRow("XML that is not well-formed") << QByteArray("<provider><images><image>");
}

// The user agreed to lose the changes for the new file, not for a file that cannot be read:
// the open file, its history and its recovery copy stay, and every command goes on working.
void TestMainWindowFiles::failedLoadKeepsTheOpenFileItsHistoryAndItsCopy()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString open = dir.filePath(QStringLiteral("open.xml"));
    QVERIFY(QFile::copy(Fixture("images_bAc.xml"), open));
    QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner);
    const QString broken = dir.filePath(QStringLiteral("not-a-channel.jpg"));
    // Written and closed before the load, since bytes still in the buffer of an open QFile would
    // not be seen by a reader.
    QFile brokenFile(broken);
    QVERIFY(brokenFile.open(QIODevice::WriteOnly) && brokenFile.write(bytes) == bytes.size());
    brokenFile.close();

    Editor editor;
    Load(editor, open);
    editor.control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    auto* list = editor.control<QListView>("lbImages");
    // Deleting an entry gives all three things the failed load must keep: unsaved work, a step to
    // undo, and content for the recovery copy.
    GuiTest::ClickRow(list, 0); // A
    Click(editor, "bnDelete");
    QCOMPARE(ListTexts(editor), QStringList({"b", "c"}));
    auto* recovery = editor.window().findChild<TRecoveryCopy*>();
    recovery->WriteNow();
    const QString copy = recovery->Folder() + QStringLiteral("/recovery.txt");
    // Checks again and again for a while, so the copy does not have to exist at the moment
    // WriteNow returns.
    QTRY_VERIFY(QFile::exists(copy));
    // Both the object and its bytes are kept: the same pointer shows that the document was not
    // replaced, the same bytes that the failed load did not alter it.
    TControlFile* kept = editor.window().ControlFile();
    const std::string document = kept->SaveToBytes();

    Dialogs::resetSeam();
    // Yes lets the load go on past the unsaved changes, Ok closes the failure box that follows.
    Dialogs::setNextAnswer(QMessageBox::Yes);
    Dialogs::setNextAnswer(QMessageBox::Ok);
    Load(editor, broken);
    const QList<QStringList> seen = GuiTest::AllSeen();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.first(), GuiTest::QuestionBox(kLoadQuestion));
    QCOMPARE(Dialogs::shownMessages().last().kind, Dialogs::Kind::Failure);

    QCOMPARE(editor.window().ControlFile(), kept);
    QCOMPARE(kept->SaveToBytes(), document);
    QVERIFY(editor.window().HasUnsavedWork());
    // The window keeps two names. SavedName is the file that Ctrl+S writes to and stays with the
    // open document; FileName is what Save proposes and has moved on to the broken file.
    QCOMPARE(editor.window().SavedName(), open);
    // As described, the name Save proposes is the one given to the load.
    QCOMPARE(editor.window().FileName(), broken);
    // Gives a delayed removal of the recovery copy time to happen before the test looks for the
    // file once more.
    QTest::qWait(TRecoveryCopy::kMinGapMs);
    QVERIFY(QFile::exists(copy));

    // The list works, the history is whole, and Ctrl+S still writes the open file.
    GuiTest::ClickRow(list, 1); // c
    QCOMPARE(Text(editor, "edTitle"), QStringLiteral("c"));
    QCOMPARE(GuiTest::ShownImage(editor), GuiTest::ImageShownAt(editor, 1));
    list->setFocus();
    // Undo brings back "A", deleted before the load, so the history was not cleared when the load
    // began.
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ListTexts(editor), QStringList({"A", "b", "c"}));
    Dialogs::resetSeam();
    editor.control<QLineEdit>("edChannelTitle")->setText(QStringLiteral("Kept"));
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier);
    // No dialog was asked for, so the file was written under the saved name, open.xml, and not
    // under the name of the broken file.
    QVERIFY(Dialogs::fileRequests().isEmpty());
    QCOMPARE(GuiTest::ElementText(open, QStringLiteral("title")), QStringLiteral("Kept"));
    QVERIFY(!editor.window().HasUnsavedWork());
}

void TestMainWindowFiles::aFileGoneWhileTheQuestionIsUpFailsTheLoad()
{
    // The file was there when it was chosen; it goes while the Load question is up. The load
    // fails as a load of an unreadable file does, with the failure box, not in silence.
    QTemporaryDir dir;
    const QString going = dir.filePath(QStringLiteral("going.xml"));
    QVERIFY(QFile::copy(Fixture("no_images.xml"), going));
    Editor editor;
    Load(editor, Fixture("images_bAc.xml"));
    // Makes the file count as changed, since without unsaved work Load would ask no question and
    // there would be no moment to remove the file.
    editor.control<QLineEdit>("edChannelTitle")->setText(QStringLiteral("Typed, not saved"));
    Dialogs::resetSeam();
    // Has to be set up before Load, which does not return while the question is open. No answer is
    // queued, so the real box appears and this function runs while it is up.
    GuiTest::WhenModal([&going](QWidget* question) {
        QFile::remove(going);
        // Queued once the question is already open. Queued any earlier, the Ok would be taken as
        // the answer to the question itself.
        Dialogs::setNextAnswer(QMessageBox::Ok); // for the failure box to come
        for (auto* button : question->findChildren<QPushButton*>()) {
            // The text of a button includes the ampersand that marks its shortcut key, so it has
            // to be part of the comparison.
            if (button->text() == QStringLiteral("&Yes"))
                button->click();
        }
    });
    Load(editor, going);

    const QList<Dialogs::Shown>& shown = Dialogs::shownMessages();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, GuiTest::kLoadQuestion);
    QCOMPARE(shown[1].kind, Dialogs::Kind::Failure);
    QVERIFY2(shown[1].text.startsWith(QStringLiteral("Cannot open file \"")) &&
                 shown[1].text.contains(QStringLiteral("going.xml")),
             qPrintable(shown[1].text));
    QCOMPARE(Dialogs::pendingAnswers(), 0);
    QVERIFY(!GuiTest::Watchdog());
}

void TestMainWindowFiles::realQuestionBox_data()
{
    // A key of 0 means that the button named in the next column is clicked. The rows with a key
    // leave that name empty.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Yes button") << 0 << "&Yes" << true;
    QTest::newRow("No button") << 0 << "&No" << false;
    // Enter takes the default button, Yes, and closes the window. Escape takes No and leaves it
    // open.
    QTest::newRow("Enter") << int(Qt::Key_Return) << QString() << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << QString() << false;
}

void TestMainWindowFiles::realQuestionBox()
{
    QFETCH(int, key);
    QFETCH(QString, button);
    QFETCH(bool, closes);
    Editor editor;
    Load(editor, Fixture("images_bAc.xml"));
    editor.window().ControlFile()->Images().SetBGColour(0, "#ABCDEF");

    GuiTest::SeenBox seen;
    // No answer is queued, so the click on Exit opens the real box and waits in it. The function
    // passed here presses the key or the button that ends the wait, and what the box looked like
    // is left in seen.
    GuiTest::WhenMessageBox(seen, [key, button](QMessageBox* box) {
        if (key)
            QTest::keyClick(box, Qt::Key(key));
        else
            for (QAbstractButton* b : box->buttons())
                if (b->text() == button)
                    b->click();
    });
    Click(editor, "bnExit");

    QVERIFY(!GuiTest::Watchdog());
    QCOMPARE(seen.caption, QStringLiteral("Confirm"));
    QCOMPARE(seen.text, kCloseQuestion);
    QCOMPARE(seen.icon, QMessageBox::Question);
    // The order of the buttons differs between platforms, so the names are sorted before they are
    // compared.
    seen.buttons.sort();
    QCOMPARE(seen.buttons, QStringList({"&No", "&Yes"}));
    QCOMPARE(seen.defaultButton, QStringLiteral("&Yes"));
    QCOMPARE(seen.escapeButton, QStringLiteral("&No"));
    QCOMPARE(editor.window().isVisible(), !closes);
}

void TestMainWindowFiles::realOpenAndSaveDialogs()
{
    QTemporaryDir dir;
    Editor editor;
    QString title;
    QStringList filters;
    QString filter;
    // Set up before the click because the dialog blocks it. Caption and filters are copied out
    // while the dialog is open, as it cannot be asked once the command has returned.
    GuiTest::WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // With any other kind of window the variables stay empty, and the comparisons after the
        // click fail.
        if (!dialog)
            return;
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        filter = dialog->selectedNameFilter();
        GuiTest::TypeFileName(dialog, Fixture("images_bAc.xml"));
    });
    Click(editor, "bnLoad");
    QVERIFY(!GuiTest::Watchdog());
    QCOMPARE(title, QStringLiteral("Open Control File"));
    QCOMPARE(filters, QStringList({"Control Files (*.xml)", "All Files (*)"}));
    QCOMPARE(filter, QStringLiteral("Control Files (*.xml)"));
    QCOMPARE(Text(editor, "edChannelTitle"), QStringLiteral("Harbour Lights"));

    // A typed name without suffix gets ".xml".
    GuiTest::TypeInNextFileDialog(dir.filePath("typed"));
    Click(editor, "bnSave");
    QVERIFY(!GuiTest::Watchdog());
    const QString saved = dir.filePath("typed.xml");
    QVERIFY(QFile::exists(saved));
    QCOMPARE(GuiTest::ElementText(saved, "title"), QStringLiteral("Harbour Lights"));
}

void TestMainWindowFiles::realSaveDialogCancelled()
{
    QTemporaryDir dir;
    Editor editor;
    Load(editor, Fixture("no_images.xml"));
    QString proposed;
    GuiTest::WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return;
        // value(0) gives an empty string when nothing is selected, where an index into an empty
        // list would abort the test.
        proposed = dialog->selectedFiles().value(0);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    Click(editor, "bnSave");
    QVERIFY(!GuiTest::Watchdog());
    QCOMPARE(proposed, Fixture("no_images.xml"));
    QVERIFY(QDir(dir.path()).isEmpty());
}

// Load and Save open where the last control file was loaded or saved, in a later run as well
// (a new window), when they propose no name of their own.
void TestMainWindowFiles::fileDialogsOpenWhereTheLastControlFileWas()
{
    // The folder is kept in the settings, which outlive a window and a run of the program. One
    // left from an earlier test would break the check that the first dialog has no folder.
    QSettings().remove(QStringLiteral("Folders"));
    QTemporaryDir loadedIn;
    QTemporaryDir savedIn;
    const QString loaded = loadedIn.filePath(QStringLiteral("loaded.xml"));
    QVERIFY(QFile::copy(Fixture("no_images.xml"), loaded));
    {
        Editor first;
        // A cancelled dialog with nothing remembered: no folder is given. The load after it is
        // what stores one.
        Load(first, QString());
        QVERIFY2(Dialogs::fileRequests().last().folder.isEmpty(),
                 qPrintable(Dialogs::fileRequests().last().folder));
        Load(first, loaded);
    }
    QString shownIn;
    {
        // Clears the requests of the first window, so the two counted below are the open and the
        // save dialog of this one.
        Dialogs::resetSeam();
        Editor second;
        Load(second, QString());
        Dialogs::setNextFileName(QString()); // cancelled
        Click(second, "bnSave");             // nothing loaded in this window: no name to propose
        const QList<Dialogs::FileRequest>& requests = Dialogs::fileRequests();
        QCOMPARE(requests.size(), 2);
        for (const Dialogs::FileRequest& request : requests) {
            QVERIFY(request.proposed.isEmpty());
            QCOMPARE(request.folder, loadedIn.path());
        }
        // The real dialog opens there.
        GuiTest::WhenModal([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                shownIn = dialog->directory().absolutePath();
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        Click(second, "bnLoad");
        QVERIFY(!GuiTest::Watchdog());
        QCOMPARE(shownIn, QDir(loadedIn.path()).absolutePath());
        // A save moves the remembered folder as a load does, so the third window must start in
        // savedIn and no longer in loadedIn.
        Save(second, savedIn.filePath(QStringLiteral("saved.xml")));
    }
    Dialogs::resetSeam();
    Editor third;
    Load(third, QString());
    QCOMPARE(Dialogs::fileRequests().last().folder, savedIn.path());
}

NIMRA_GUI_TEST_MAIN(TestMainWindowFiles)
#include "tst_mainwindow_files.moc"
