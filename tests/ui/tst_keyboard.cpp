// The window as a keyboard user meets it: Tab goes round the page on show and the button
// row, the help panel follows the cursor from the moment the window comes up, the pages turn
// with Ctrl+Tab and Ctrl+PgDown from wherever the focus is, Shift+F10 opens the image list's
// menu, whose entries carry access keys, and the dialog of addresses is used without a mouse.
#include "GuiTest.h"

#include "ui/FrmMain.h"
#include "ui/addimages/AddImagesDialog.h"
#include "ui/addimages/ImageListAddresses.h"
#include "ui/addpictures/ImageListPictures.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

using GuiTest::Editor;

namespace {

QString PageOf(const QWebEngineView* help)
{
    return help->url().fileName().chopped(qMin(5, help->url().fileName().size()));
}

QString FocusName()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

// The access key of each entry of a menu or each button, and whether any two share one.
QStringList AccessKeys(const QStringList& captions)
{
    QStringList keys;
    for (const QString& caption : captions)
        keys.append(QKeySequence::mnemonic(caption).toString(QKeySequence::PortableText));
    return keys;
}

bool Distinct(const QStringList& keys)
{
    return QSet<QString>(keys.begin(), keys.end()).size() == keys.size();
}

// Calls action with the next modal dialog of that type, polling until one is up; a dialog that
// the action leaves open is rejected. Whether it came is in the result.
template <typename Dialog>
std::shared_ptr<bool> WhenOpen(std::function<void(Dialog*)> action)
{
    auto opened = std::make_shared<bool>(false);
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, opened, action] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog && ++*tries < 1500)
            return;
        poll->stop();
        poll->deleteLater();
        if (!dialog)
            return;
        *opened = true;
        QPointer<Dialog> guarded(dialog);
        action(dialog);
        if (guarded && guarded->isVisible())
            guarded->reject();
    });
    poll->start();
    return opened;
}

// The image list's menu as it opens (null when none does), read once it is up.
struct MenuSeen {
    bool opened = false;
    QStringList captions;
};

// Opens the image list's menu with press (a key on the list), reads it, then lets inMenu act on
// it (close it, or press a key in it).
MenuSeen OpenListMenu(QListView* list, const std::function<void()>& press,
                      const std::function<void(QMenu*)>& inMenu)
{
    MenuSeen seen;
    QTimer::singleShot(100, list, [&seen, inMenu] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        seen.opened = true;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                seen.captions.append(action->text());
        inMenu(menu);
    });
    press();
    // A menu that did not open leaves nothing to wait for; one that did has closed by now.
    QTest::qWait(150);
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        menu->close();
    return seen;
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void tabGoesRoundPageAndButtons_data();
    void tabGoesRoundPageAndButtons();
    void firstFieldHelpShowsAtStart();
    void clickThatBringsTheWindowBackIsAnEntry();
    void pagesTurnWhereverTheFocusIs_data();
    void pagesTurnWhereverTheFocusIs();
    void shiftF10OpensTheListsMenuWithAccessKeys();
    void addressDialogWithoutAMouse();
};

void TestKeyboard::tabGoesRoundPageAndButtons_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("round"); // from the page's first control, one Tab each
    const QStringList buttons = {"bnExit", "bnLoad", "bnSave", "bnNewChannel"};
    QTest::newRow("Channel Settings")
        << 0
        << QStringList({"edChannelTitle", "edChannelCopyright", "edChannelNewsURL",
                        "mChannelDescription", "edChannelTermsURL", "edChannelPreviewURL"}) +
               buttons;
    QTest::newRow("Channel Images")
        << 1
        << QStringList({"lbImages", "edTitle", "edImageURL", "edThumbURL", "edBGColour",
                        "edFGColour", "bnAdd", "bnCheckAllImages"}) +
               buttons;
    QTest::newRow("What's Next") << 2 << QStringList({"mWhatNext"}) + buttons;
}

void TestKeyboard::tabGoesRoundPageAndButtons()
{
    QFETCH(int, page);
    QFETCH(QStringList, round);
    Editor editor;
    editor.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor.window()));
    editor.control<QTabWidget>("PageControl1")->setCurrentIndex(page);
    QWidget* first = editor.control<QWidget>(round.first().toLatin1().constData());
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(FocusName(), round.first());

    // Twice round, so that the way from the button row back into the page counts too.
    for (int step = 1; step <= 2 * round.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(FocusName(), round[step % round.size()]);
    }
    for (int step = 2 * round.size() - 1; step >= 0; --step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(FocusName(), round[step % round.size()]);
    }
}

void TestKeyboard::firstFieldHelpShowsAtStart()
{
    Editor editor;
    auto* help = editor.control<QWebEngineView>("wbHelp");
    QTRY_COMPARE_WITH_TIMEOUT(FocusName(), QStringLiteral("edChannelTitle"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(help->isVisible(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(PageOf(help), QStringLiteral("title"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(help->title().startsWith(QStringLiteral("Channel Title")), 20000);
}

void TestKeyboard::clickThatBringsTheWindowBackIsAnEntry()
{
    Editor editor;
    auto* help = editor.control<QWebEngineView>("wbHelp");
    editor.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor.window()));
    auto* title = editor.control<QLineEdit>("edChannelTitle");
    QTest::mouseClick(title, Qt::LeftButton);
    QVERIFY(title->hasFocus());
    QTRY_VERIFY_WITH_TIMEOUT(help->isVisible(), 20000);
    // The panel shows another page while the cursor stays in the title.
    editor.window().edChannelTitleEnter(editor.control<QWidget>("edChannelCopyright"));
    QCOMPARE(PageOf(help), QStringLiteral("copyright"));

    // Another window takes the focus; the user clicks back into the title. The window gets
    // its focus back first, on the title, and the click lands there.
    QWidget other;
    other.setGeometry(900, 0, 100, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!editor.window().isActiveWindow());
    editor.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor.window()));
    QVERIFY(title->hasFocus());
    QCOMPARE(PageOf(help), QStringLiteral("copyright")); // the focus coming back is no entry
    QTest::mouseClick(title, Qt::LeftButton);
    QCOMPARE(PageOf(help), QStringLiteral("title"));
}

void TestKeyboard::pagesTurnWhereverTheFocusIs_data()
{
    QTest::addColumn<int>("page");      // the page on show
    QTest::addColumn<QString>("focus"); // the control with the focus ("tabs": the tab bar)
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("shown"); // the page on show after the key
    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("field, Ctrl+Tab") << 0 << "edChannelTitle" << int(Qt::Key_Tab) << ctrl << 1;
    QTest::newRow("memo, Ctrl+Tab") << 0 << "mChannelDescription" << int(Qt::Key_Tab) << ctrl << 1;
    QTest::newRow("Exit, Ctrl+Tab") << 0 << "bnExit" << int(Qt::Key_Tab) << ctrl << 1;
    QTest::newRow("Exit, Ctrl+Shift+Tab, round to the last")
        << 0 << "bnExit" << int(Qt::Key_Backtab) << ctrlShift << 2;
    QTest::newRow("list, Ctrl+PgDown") << 1 << "lbImages" << int(Qt::Key_PageDown) << ctrl << 2;
    QTest::newRow("list, Ctrl+PgUp") << 1 << "lbImages" << int(Qt::Key_PageUp) << ctrl << 0;
    QTest::newRow("Load, Ctrl+PgDown") << 1 << "bnLoad" << int(Qt::Key_PageDown) << ctrl << 2;
    QTest::newRow("tab bar, Ctrl+PgUp") << 1 << "tabs" << int(Qt::Key_PageUp) << ctrl << 0;
    QTest::newRow("What's Next, Ctrl+PgDown, round to the first")
        << 2 << "mWhatNext" << int(Qt::Key_PageDown) << ctrl << 0;
    QTest::newRow("help page, Ctrl+Tab") << 0 << "help" << int(Qt::Key_Tab) << ctrl << 1;
    QTest::newRow("help page, Ctrl+PgUp") << 1 << "help" << int(Qt::Key_PageUp) << ctrl << 0;
}

void TestKeyboard::pagesTurnWhereverTheFocusIs()
{
    QFETCH(int, page);
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, shown);
    Editor editor;
    editor.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor.window()));
    auto* pages = editor.control<QTabWidget>("PageControl1");
    pages->setCurrentIndex(page);
    QWidget* target = nullptr;
    if (focus == QStringLiteral("tabs")) {
        target = pages->tabBar();
    } else if (focus == QStringLiteral("help")) {
        auto* help = editor.control<QWebEngineView>("wbHelp");
        QTRY_VERIFY_WITH_TIMEOUT(help->isVisible() && help->focusProxy(), 20000);
        target = help->focusProxy();
    } else {
        target = editor.control<QWidget>(focus.toLatin1().constData());
    }
    target->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(target->hasFocus());

    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(pages->currentIndex(), shown);
    // The focus stays in the window.
    QVERIFY(QApplication::focusWidget() &&
            QApplication::focusWidget()->window() == &editor.window());
}

void TestKeyboard::shiftF10OpensTheListsMenuWithAccessKeys()
{
    Editor editor;
    editor.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor.window()));
    editor.control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    auto* list = editor.control<QListView>("lbImages");
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    const auto shiftF10 = [list] { QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier); };

    // Shift+F10 opens the menu; its entries read as they always did, each with a key of its own.
    const MenuSeen seen = OpenListMenu(list, shiftF10, [](QMenu* menu) { menu->close(); });
    QVERIFY2(seen.opened, "Shift+F10 opened no menu");
    QStringList shown;
    for (const QString& caption : seen.captions)
        shown.append(GuiTest::ShownText(caption));
    QCOMPARE(shown, QStringList({"Undo", "Redo", TImageListAddresses::kMenuEntry,
                                 TImageListPictures::kMenuEntry}));
    const QStringList keys = AccessKeys(seen.captions);
    QVERIFY2(!keys.contains(QString()) && Distinct(keys), qPrintable(seen.captions.join(u'|')));

    // The addresses' entry's key, pressed in the open menu, chooses it.
    const QString addressesKey = keys[2].section(u'+', -1);
    bool asked = false;
    const auto opened = WhenOpen<QInputDialog>([&asked](QInputDialog* dialog) {
        asked = dialog->labelText() == QStringLiteral("Image addresses, one per line:");
    });
    OpenListMenu(list, shiftF10, [&addressesKey](QMenu* menu) {
        QTest::keyClick(menu, QKeySequence(addressesKey)[0].key());
    });
    QTRY_VERIFY_WITH_TIMEOUT(*opened, 30000);
    QVERIFY(asked);
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void TestKeyboard::addressDialogWithoutAMouse()
{
    Editor editor;
    editor.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor.window()));
    editor.control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    auto* list = editor.control<QListView>("lbImages");
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());

    QString typed;
    QString focusAfterTab;
    QString focusAfterBacktab;
    QStringList buttons;
    QStringList imageButtons; // of the dialog the addresses then go to
    int rows = -1;
    const auto added = std::make_shared<std::shared_ptr<bool>>();
    const auto opened = WhenOpen<QInputDialog>([&](QInputDialog* dialog) {
        auto* text = dialog->findChild<QPlainTextEdit*>();
        QVERIFY(text);
        QTRY_VERIFY(text->hasFocus());
        QTest::keyClicks(text, QStringLiteral("http://127.0.0.1:9/a.jpg"));
        // Tab leaves the text, as in every other field; Shift+Tab comes back.
        QTest::keyClick(text, Qt::Key_Tab);
        focusAfterTab = QApplication::focusWidget()
                            ? QApplication::focusWidget()->metaObject()->className()
                            : QStringLiteral("(none)");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        focusAfterBacktab = QApplication::focusWidget() == text ? QStringLiteral("text")
                                                                : QStringLiteral("elsewhere");
        typed = text->toPlainText();
        for (auto* button : dialog->findChildren<QPushButton*>())
            if (button->isVisible())
                buttons.append(button->text());
        *added = WhenOpen<TAddImagesDialog>([&rows, &imageButtons](TAddImagesDialog* images) {
            rows = images->Rows().rowCount();
            for (auto* button : images->findChildren<QPushButton*>())
                imageButtons.append(button->text());
        });
        // Ctrl+Return in the text presses the default button: the addresses go on.
        QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
    });
    const auto chooseAddresses = [](QMenu* menu) {
        for (QAction* action : menu->actions())
            if (GuiTest::ShownText(action->text()) == TImageListAddresses::kMenuEntry)
                menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    };
    OpenListMenu(
        list, [list] { QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier); }, chooseAddresses);
    if (!*opened) // without Shift+F10 the menu comes as a right click brings it
        OpenListMenu(
            list, [list] { emit list->customContextMenuRequested(QPoint(10, 10)); },
            chooseAddresses);
    QTRY_VERIFY_WITH_TIMEOUT(*opened, 30000);
    QCOMPARE(typed, QStringLiteral("http://127.0.0.1:9/a.jpg"));
    QCOMPARE(focusAfterTab, QStringLiteral("QPushButton"));
    QCOMPARE(focusAfterBacktab, QStringLiteral("text"));
    const QStringList keys = AccessKeys(buttons);
    QVERIFY2(buttons.size() == 2 && !keys.contains(QString()) && Distinct(keys),
             qPrintable(buttons.join(u'|')));
    QVERIFY(*added);
    QTRY_VERIFY_WITH_TIMEOUT(**added, 30000);
    QCOMPARE(rows, 1);
    const QStringList imageKeys = AccessKeys(imageButtons);
    QVERIFY2(!imageKeys.contains(QString()) && Distinct(imageKeys),
             qPrintable(imageButtons.join(u'|')));
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

NIMRA_GUI_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
