// The window as a keyboard user meets it: Tab goes round the page on show and the button
// row, and the help panel follows the cursor from the moment the window comes up.
#include "GuiTest.h"

#include "ui/FrmMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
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

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void tabGoesRoundPageAndButtons_data();
    void tabGoesRoundPageAndButtons();
    void firstFieldHelpShowsAtStart();
    void clickThatBringsTheWindowBackIsAnEntry();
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

NIMRA_GUI_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
