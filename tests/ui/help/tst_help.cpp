// Context help, address tests and colour pickers of the main window: the help panel follows
// the focused field, the "..." buttons hand their field to the desktop's opener, and the
// colour buttons run the colour dialog on their field.
#include "GuiTest.h"

#include "ui/common/Dialogs.h"
#include "ui/FrmMain.h"
#include "ui/help/HelpSite.h"
#include "HttpTestServer.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDirIterator>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEngineView>

using GuiTest::Editor;

namespace {

// The help panel's address names the page in its path, whatever base the build chose.
QString PageOf(const QUrl& url)
{
    // The query and fragment are not part of the path, so they do not matter here.
    // "qrc:/nimra/help/title.html" loses the 12 characters of the prefix and the 5 of ".html" and
    // gives "title". An address of another shape comes back whole, so a failing comparison prints
    // where the panel really was.
    const QString path = url.path();
    const QString prefix = QStringLiteral("/nimra/help/");
    if (!path.startsWith(prefix) || !path.endsWith(QStringLiteral(".html")))
        return url.toString();
    return path.mid(prefix.size()).chopped(5);
}

QString PageOf(const QWebEngineView* help)
{
    return PageOf(help->url());
}

// Looks through the tab pages for the one that contains the field at any depth, and gives nullptr
// for a field that sits on none of them.
QWidget* PageHolding(QTabWidget* pages, QWidget* field)
{
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->isAncestorOf(field))
            return pages->widget(i);
    return nullptr;
}

// The user follows a link on the page the panel shows.
void FollowLink(QWebEngineView* help, const QString& href)
{
    // The script runs in the browser after this call has returned, so callers have to poll for the
    // outcome. A relative href resolves against the page shown at that moment. The text goes
    // between single quotes as it is, so href must not contain one.
    help->page()->runJavaScript(QStringLiteral("var a = document.createElement('a'); a.href = '%1';"
                                               "document.body.appendChild(a); a.click();")
                                    .arg(href));
}

void ActivateWindow(Editor& editor)
{
    editor.window().activateWindow();
    // A failed QVERIFY in a helper leaves the helper alone: the test that called it is marked as
    // failed but runs on.
    QVERIFY(QTest::qWaitForWindowActive(&editor.window()));
}

// The window comes up with the cursor in Channel Title, and the panel shows its page once
// the view is up; the focus then goes to a button, so that the next field is a new entry.
void WaitForStartPage(Editor& editor)
{
    ActivateWindow(editor);
    auto* help = editor.control<QWebEngineView>("wbHelp");
    // The title is polled because the browser needs time to start and load. Titles are the page's
    // heading followed by " - Channel Administrator help", so the start of the title is enough to
    // tell the page.
    QTRY_VERIFY_WITH_TIMEOUT(help->title().startsWith(QStringLiteral("Channel Title")), 20000);
    editor.control<QWidget>("bnExit")->setFocus(Qt::TabFocusReason);
}

} // namespace

// Receives what the test buttons hand to the desktop instead of a real browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // The desktop services find this slot by its name, "open", and call it with the address, so
    // the name and the QUrl parameter have to stay in step with the registration in init().
    void open(const QUrl& url) { opened.append(url); }
};

// Qt Test runs the private slots as tests, feeds each from the slot of the same name ending in
// _data where there is one, and calls init() and cleanup() around every single row. The tests
// share FCatcher and the help site override, which those two put back in order.
class TestHelp : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eachFieldShowsItsPage_data();
    void eachFieldShowsItsPage();
    void helpFollowsTheFocus();
    void thePageInsideIsNamedByItsHeading();
    void buttonsLeaveTheHelpAlone();
    void numbersOutsideTheTableDoNothing_data();
    void numbersOutsideTheTableDoNothing();
    void bundledPagesArePublishable_data();
    void bundledPagesArePublishable();

    void testButtonsOpenTheirField_data();
    void testButtonsOpenTheirField();
    void emptyAddressGivesNoMessage();
    void anAddressNothingOpensIsReported();

    void colourPickers_data();
    void colourPickers();

    void helpSiteRules_data();
    void helpSiteRules();
    void linksOffTheSiteOpenInTheBrowser_data();
    void linksOffTheSiteOpenInTheBrowser();
    void siteFromOutsideAsRootShowsOneLine();
    void siteFromOutsideServesThePanel();

private:
    // Lives as long as the test object, so the handlers that point to it stay valid until
    // cleanup() takes them away.
    UrlCatcher FCatcher;
};

void TestHelp::init()
{
    // Addresses of these three schemes end in the catcher, so no test starts a real browser on the
    // machine it runs on.
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &FCatcher, "open");
    // One catcher serves all tests, and several of them compare the exact number of opened
    // addresses, so leftovers of an earlier row would make them fail.
    FCatcher.opened.clear();
}

void TestHelp::cleanup()
{
    // Qt Test calls this after a failed test too, so a site set by a test is taken back even when
    // one of its checks returned early.
    OverrideHelpSite(std::nullopt);
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// The web page inside the view takes the focus when the help is clicked: a screen reader
// names it by the page's heading, page after page.
void TestHelp::thePageInsideIsNamedByItsHeading()
{
    // A site on the web combined with a run as root is refused, as the rows of helpSiteRules show,
    // and then there is no page whose name could be read.
    if (!THelpSite::Current().CanShow())
        QSKIP("the help view does not start here");
    Editor editor;
    WaitForStartPage(editor);
    auto* help = editor.control<QWebEngineView>("wbHelp");
    // The inner widget is fetched anew on each poll, as the view may not have one yet. The
    // placeholder text keeps the polling going in that case instead of asking a null widget for
    // its name.
    const auto pageName = [help] {
        QWidget* page = help->focusProxy();
        return page ? QAccessible::queryAccessibleInterface(page)->text(QAccessible::Name)
                    : QStringLiteral("<no page>");
    };
    QTRY_COMPARE_WITH_TIMEOUT(pageName(), QStringLiteral("Channel Title"), 20000);
    QVERIFY(help->focusProxy()->focusPolicy() != Qt::NoFocus);
    // A second page shows that the name follows the navigation and was not just set once for the
    // first page.
    editor.control<QWidget>("edChannelCopyright")->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE_WITH_TIMEOUT(pageName(), QStringLiteral("Channel Copyright"), 20000);
    // The view keeps its own name.
    QCOMPARE(QAccessible::queryAccessibleInterface(help)->text(QAccessible::Name),
             QStringLiteral("Help"));

    // Every bundled page is titled by its heading, then " - " and the help's name: the name
    // read from the title is the page's heading.
    QDirIterator pages(QStringLiteral(":/nimra/help"), {QStringLiteral("*.html")});
    int checked = 0;
    while (pages.hasNext()) {
        QFile file(pages.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        // Both patterns accept plain text only: a heading with a tag inside it does not match and
        // fails the check below.
        const auto title = QRegularExpression(QStringLiteral("<title>([^<]*)</title>")).match(html);
        const auto heading = QRegularExpression(QStringLiteral("<h1>([^<]*)</h1>")).match(html);
        QVERIFY2(title.hasMatch() && heading.hasMatch(), qPrintable(file.fileName()));
        QString h1 = heading.captured(1);
        // The three texts are compared as they stand in the source. A heading "A &amp; B" needs
        // the title "A & B - Channel Administrator help", with a bare ampersand, while the label
        // has to read "A &amp; B" like the heading.
        h1.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        QCOMPARE(title.captured(1), h1 + QStringLiteral(" - Channel Administrator help"));
        // The browser names the document a screen reader reads by the label of its root, and
        // by its title only where there is none: the label is the heading, as it stands.
        const auto label =
            QRegularExpression(QStringLiteral("<html lang=\"en\" aria-label=\"([^\"]*)\">"))
                .match(html);
        QVERIFY2(label.hasMatch(), qPrintable(file.fileName()));
        QCOMPARE(label.captured(1), heading.captured(1));
        ++checked;
    }
    // Without this count the loop would pass on an empty resource folder. There are 14 rows in
    // eachFieldShowsItsPage_data; bundledPagesArePublishable_data names the pages one by one.
    QVERIFY(checked >= 14);
}

// The rows run from 1 to 14; numbersOutsideTheTableDoNothing takes 0 and 15, the numbers just past
// either end.
void TestHelp::eachFieldShowsItsPage_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("page");
    QTest::newRow("1") << "edChannelTitle"
                       << "title";
    QTest::newRow("2") << "edChannelCopyright"
                       << "copyright";
    QTest::newRow("3") << "edChannelNewsURL"
                       << "news";
    QTest::newRow("4") << "edImageURL"
                       << "image";
    QTest::newRow("5") << "edThumbURL"
                       << "thumb";
    QTest::newRow("6") << "edBGColour"
                       << "bgcolour";
    QTest::newRow("7") << "edFGColour"
                       << "fgcolour";
    QTest::newRow("8") << "lbImages"
                       << "list";
    QTest::newRow("9") << "mChannelDescription"
                       << "description";
    QTest::newRow("10") << "edChannelTermsURL"
                        << "terms";
    QTest::newRow("11") << "edChannelPreviewURL"
                        << "preview";
    QTest::newRow("12") << "cbChannelSubscription"
                        << "subscription";
    QTest::newRow("13") << "edChannelSubscriptionURL"
                        << "subscriptionurl";
    // Not to be confused with row 1: edTitle is the title of an image, edChannelTitle that of the
    // channel, and they have separate pages.
    QTest::newRow("14") << "edTitle"
                        << "imagetitle";
}

void TestHelp::eachFieldShowsItsPage()
{
    QFETCH(QString, field);
    QFETCH(QString, page);
    Editor editor;
    WaitForStartPage(editor);
    auto* help = editor.control<QWebEngineView>("wbHelp");
    auto* pages = editor.control<QTabWidget>("PageControl1");
    QWidget* widget = editor.control<QWidget>(field.toLatin1().constData());
    // Set up once the start page's title is there and before the field is entered, so the load
    // that the field causes cannot be missed. Row 1 expects a load as well, although its page is
    // already showing.
    QSignalSpy loaded(help, &QWebEngineView::loadFinished);

    if (widget->isVisibleTo(&editor.window())) {
        pages->setCurrentWidget(PageHolding(pages, widget));
        widget->setFocus(Qt::TabFocusReason);
        QVERIFY(widget->hasFocus());
    } else {
        // The subscription controls stay hidden, so they never take the focus; their number
        // still leads to their page.
        editor.window().edChannelTitleEnter(widget);
    }

    // Compared without waiting: the view has to report the new address as soon as the field is
    // entered, while the page itself may still be loading.
    QCOMPARE(PageOf(help), page);
    // Only bundled pages are waited for. With a help site on the web the address is checked and
    // the outcome of the load is not, so the row does not depend on a network.
    if (help->url().scheme() == QStringLiteral("qrc")) {
        // The bundled page really loads, and it is the page of this field.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
        QVERIFY(loaded.first().first().toBool());
        // The browser uses the address as the title of a page that has none, so ".html" in the
        // title would mean that the page lacks its own.
        QVERIFY2(!help->title().isEmpty() && !help->title().contains(QStringLiteral(".html")),
                 qPrintable(help->title()));
    }
}

void TestHelp::helpFollowsTheFocus()
{
    Editor editor;
    WaitForStartPage(editor);
    auto* help = editor.control<QWebEngineView>("wbHelp");
    auto* pages = editor.control<QTabWidget>("PageControl1");

    auto* title = editor.control<QLineEdit>("edChannelTitle");
    QTest::mouseClick(title, Qt::LeftButton);
    QCOMPARE(PageOf(help), QStringLiteral("title"));
    QTest::keyClick(title, Qt::Key_Tab);
    QVERIFY(editor.control<QLineEdit>("edChannelCopyright")->hasFocus());
    QCOMPARE(PageOf(help), QStringLiteral("copyright"));

    // The page has to be in front before its fields are clicked, since a field on a hidden page
    // cannot take the focus.
    pages->setCurrentWidget(editor.control<QWidget>("tsChannelImages"));
    QTest::mouseClick(editor.control<QLineEdit>("edTitle"), Qt::LeftButton);
    QCOMPARE(PageOf(help), QStringLiteral("imagetitle"));
    auto* list = editor.control<QListView>("lbImages");
    // A list view receives its mouse events through the viewport, so the click goes there, while
    // the focus lands on the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(list->hasFocus());
    QCOMPARE(PageOf(help), QStringLiteral("list"));
    QTRY_VERIFY_WITH_TIMEOUT(help->title().startsWith(QStringLiteral("Channel Images")), 20000);

    // Coming back to a field asks for its page again, also when the panel shows it already.
    QSignalSpy finished(help, &QWebEngineView::loadFinished);
    QTest::mouseClick(editor.control<QLineEdit>("edTitle"), Qt::LeftButton);
    // Both conditions are needed. A finished load alone could be the late end of the page before,
    // and the title alone can arrive while the page is still loading. After both, the next spy
    // sees the repeated load and not the rest of this one.
    QTRY_VERIFY_WITH_TIMEOUT(
        finished.count() >= 1 && help->title().startsWith(QStringLiteral("Image Title")), 20000);
    QSignalSpy started(help, &QWebEngineView::loadStarted);
    // Setting the focus on a field that already has it sends no event, so it goes to a button
    // first to make the return a new entry.
    editor.control<QPushButton>("bnAdd")->setFocus(Qt::TabFocusReason);
    editor.control<QLineEdit>("edTitle")->setFocus(Qt::TabFocusReason);
    // The address is the same before and after, so the start of a load is the one sign that the
    // page was asked for again.
    QTRY_VERIFY_WITH_TIMEOUT(started.count() >= 1, 20000);
    QCOMPARE(PageOf(help), QStringLiteral("imagetitle"));
}

void TestHelp::buttonsLeaveTheHelpAlone()
{
    Editor editor;
    WaitForStartPage(editor);
    auto* help = editor.control<QWebEngineView>("wbHelp");
    editor.control<QTabWidget>("PageControl1")
        ->setCurrentWidget(editor.control<QWidget>("tsChannelImages"));
    // A page other than the start page is put up first, so a fall back to the start page would
    // show as well as a change to another field's page.
    editor.control<QLineEdit>("edFGColour")->setFocus(Qt::MouseFocusReason);
    QCOMPARE(PageOf(help), QStringLiteral("fgcolour"));

    // Add with empty fields ends in its error box; the focus returns to the window after it.
    Dialogs::setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(editor.control<QPushButton>("bnAdd"), Qt::LeftButton);
    QCOMPARE(Dialogs::shownMessages().size(), 1);
    // Queued before the click because the colour dialog is asked for while the click is being
    // handled. No colour is chosen, so the field keeps its text.
    Dialogs::setNextColour(std::nullopt);
    QTest::mouseClick(editor.control<QToolButton>("sbBGColour"), Qt::LeftButton);
    QTest::mouseClick(editor.control<QToolButton>("sbTestImageURL"), Qt::LeftButton);
    editor.control<QPushButton>("bnSave")->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(editor.control<QTabWidget>("PageControl1")->findChild<QTabBar*>(),
                      Qt::LeftButton, {}, QPoint(5, 5));

    // Shows that the error box really took its answer. Had it not come up, the focus would not
    // have left and returned, and the last comparison would prove less.
    QCOMPARE(Dialogs::pendingAnswers(), 0);
    QCOMPARE(PageOf(help), QStringLiteral("fgcolour"));
}

void TestHelp::numbersOutsideTheTableDoNothing_data()
{
    QTest::addColumn<QVariant>("number");
    QTest::newRow("0") << QVariant(0);
    QTest::newRow("15") << QVariant(15);
    QTest::newRow("-1") << QVariant(-1);
    // An invalid QVariant stands for a field that carries no number at all.
    QTest::newRow("none") << QVariant();
}

void TestHelp::numbersOutsideTheTableDoNothing()
{
    QFETCH(QVariant, number);
    Editor editor;
    WaitForStartPage(editor);
    auto* help = editor.control<QWebEngineView>("wbHelp");
    // News is shown first because the start page is "title": a wrong number that led back to the
    // first page would otherwise go unnoticed.
    editor.control<QLineEdit>("edChannelNewsURL")->setFocus(Qt::TabFocusReason);
    QCOMPARE(PageOf(help), QStringLiteral("news"));

    // This field has no parent and is not on screen, so it cannot take the focus; the window's
    // handler is called directly with it as the sender.
    QLineEdit stranger;
    if (number.isValid())
        stranger.setProperty("helpContext", number);
    editor.window().edChannelTitleEnter(&stranger);
    QCOMPARE(PageOf(help), QStringLiteral("news"));
}

void TestHelp::bundledPagesArePublishable_data()
{
    QTest::addColumn<QString>("page");
    // The 14 pages of the focus table plus "caption" and "addpictures", which no row of that table
    // leads to.
    for (const char* page : {"title", "copyright", "news", "image", "thumb", "bgcolour", "fgcolour",
                             "list", "description", "terms", "preview", "subscription",
                             "subscriptionurl", "imagetitle", "caption", "addpictures"})
        QTest::newRow(page) << QString::fromLatin1(page);
}

void TestHelp::bundledPagesArePublishable()
{
    QFETCH(QString, page);
    QFile file(QStringLiteral(":/nimra/help/%1.html").arg(page));
    QVERIFY2(file.open(QIODevice::ReadOnly), "the page is not bundled");
    const QString html = QString::fromUtf8(file.readAll());

    QVERIFY(html.contains(QStringLiteral("href=\"help.css\"")));
    // Relative links only, each to a page that is there: the folder is published as it is.
    static const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const QString target = it.next().captured(1);
        QVERIFY2(!target.contains(u':') && !target.startsWith(u'/'), qPrintable(target));
        // The part from "#" on is cut off before the lookup: "title.html#top" is looked up as
        // "title.html". Style sheets and pictures go through the same check, as the pattern takes
        // both href and src.
        QVERIFY2(QFile::exists(QStringLiteral(":/nimra/help/") + target.section(u'#', 0, 0)),
                 qPrintable(target));
    }
}

void TestHelp::testButtonsOpenTheirField_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // The query with its "&" here and the fragment in the preview row have to reach the opener
    // unchanged.
    QTest::newRow("news") << "sbTestNews"
                          << "edChannelNewsURL"
                          << "http://news.example/today?x=1&y=2";
    QTest::newRow("terms") << "sbTestTerms"
                           << "edChannelTermsURL"
                           << "http://terms.example/legal.html";
    QTest::newRow("preview") << "sbTestPreview"
                             << "edChannelPreviewURL"
                             << "http://preview.example/gallery#top";
    QTest::newRow("subscription") << "sbTestSubscription"
                                  << "edChannelSubscriptionURL"
                                  << "http://signup.example/join";
    QTest::newRow("image") << "sbTestImageURL"
                           << "edImageURL"
                           << "http://pictures.example/pics/a.jpg";
    QTest::newRow("thumbnail") << "sbTestThumbURL"
                               << "edThumbURL"
                               << "https://pictures.example/thumbs/a.jpg";
}

void TestHelp::testButtonsOpenTheirField()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, text);
    Editor editor;
    // Every address field holds a different text, so a button wired to the wrong field shows.
    for (const char* name : {"edChannelNewsURL", "edChannelTermsURL", "edChannelPreviewURL",
                             "edChannelSubscriptionURL", "edImageURL", "edThumbURL"})
        editor.control<QLineEdit>(name)->setText(QStringLiteral("http://other.example/") +
                                                 QLatin1String(name));
    editor.control<QLineEdit>(field.toLatin1().constData())->setText(text);
    // The subscription button works only while the (hidden) check box is checked.
    editor.control<QCheckBox>("cbChannelSubscription")->setChecked(true);

    // click() works on a button whose page is not in front or which is hidden, but does nothing on
    // a disabled one; hence the check box above.
    editor.control<QToolButton>(button.toLatin1().constData())->click();

    // Read without waiting, so the button must hand over its address while the click is being
    // handled.
    QCOMPARE(FCatcher.opened.size(), 1);
    QCOMPARE(FCatcher.opened.first().toString(), text);
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

void TestHelp::emptyAddressGivesNoMessage()
{
    Editor editor;
    editor.control<QToolButton>("sbTestNews")->click();
    editor.control<QToolButton>("sbTestImageURL")->click();
    QVERIFY(Dialogs::shownMessages().isEmpty());
    QVERIFY(FCatcher.opened.isEmpty());
}

// Without a program for the address (the offscreen platform has none once the test's own
// handler is gone) the button says so and why, the address shown as it stands.
void TestHelp::anAddressNothingOpensIsReported()
{
    // Undoes what init() did for this test. That cleanup() unsets the handlers once more changes
    // nothing, and the next init() sets them again.
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    Editor editor;
    // The "&" is the character that a mnemonic or markup would swallow or rewrite, so it shows
    // whether the message keeps the address intact.
    const QString address = QStringLiteral("http://example.com/news?a=1&b=2");
    editor.control<QLineEdit>("edChannelNewsURL")->setText(address);
    Dialogs::setNextAnswer(QMessageBox::Ok);
    editor.control<QToolButton>("sbTestNews")->click();
    QCOMPARE(GuiTest::AllSeen(),
             QList<QStringList>{GuiTest::WarningBox(
                 address + QStringLiteral(" could not be opened: no program on this computer "
                                          "opens such addresses"))});

    // An empty field still hands nothing over and says nothing.
    Dialogs::resetSeam();
    editor.control<QLineEdit>("edImageURL")->clear();
    editor.control<QToolButton>("sbTestImageURL")->click();
    // Counts from the reset above; otherwise the warning of the first half would still be in the
    // list.
    QVERIFY(Dialogs::shownMessages().isEmpty());
    QCOMPARE(Dialogs::pendingAnswers(), 0);
}

void TestHelp::colourPickers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QColor>("opensAt");
    QTest::addColumn<QString>("answer"); // "ok", "cancel", or a colour to pick and confirm
    QTest::addColumn<QString>("after");

    // The text is rewritten even though the colour stays the same: confirming puts it in upper
    // case, "#ff8000" becoming "#FF8000".
    QTest::newRow("background confirmed unchanged") << "sbBGColour"
                                                    << "edBGColour"
                                                    << "#ff8000" << QColor(255, 128, 0) << "ok"
                                                    << "#FF8000";
    // A text that is no colour opens the dialog at black, and cancelling must leave "red" in place
    // instead of writing that black.
    QTest::newRow("unreadable font colour cancelled") << "sbFGColour"
                                                      << "edFGColour"
                                                      << "red" << QColor(0, 0, 0) << "cancel"
                                                      << "red";
    QTest::newRow("font colour picked") << "sbFGColour"
                                        << "edFGColour"
                                        << "#FFFFFF" << QColor(255, 255, 255) << "#123456"
                                        << "#123456";
    // The digits are found despite the word in front of them, 00FF00 giving (0, 255, 0), and
    // cancelling keeps the whole text, word included.
    QTest::newRow("loose background text cancelled")
        << "sbBGColour"
        << "edBGColour"
        << "label#00FF00" << QColor(0, 255, 0) << "cancel"
        << "label#00FF00";
    // Short text is filled up with zeros on the left and not doubled digit by digit as in a style
    // sheet: "#FFF" is read as 000FFF, so red is 0, green 0x0F = 15 and blue 0xFF = 255.
    // Confirming writes the full form.
    QTest::newRow("short font text confirmed") << "sbFGColour"
                                               << "edFGColour"
                                               << "#FFF" << QColor(0, 15, 255) << "ok"
                                               << "#000FFF";
}

void TestHelp::colourPickers()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(QColor, opensAt);
    QFETCH(QString, answer);
    QFETCH(QString, after);
    Editor editor;
    auto* edit = editor.control<QLineEdit>(field.toLatin1().constData());
    edit->setText(before);
    // The other colour field must stay out of it.
    const char* other = field == QStringLiteral("edBGColour") ? "edFGColour" : "edBGColour";
    // This value occurs in no row, so any write to the other field would show.
    editor.control<QLineEdit>(other)->setText(QStringLiteral("#010203"));

    // The real colour dialog, answered as a user would.
    QColor shownAt;
    bool wasColourDialog = false;
    // Has to be arranged before the click, which does not return until the dialog is closed. The
    // lambda holds references to locals of this test, and they are still alive then because the
    // click is made from this same function.
    GuiTest::WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        wasColourDialog = dialog != nullptr;
        if (!dialog)
            return;
        // Read before the answer is given, as picking a colour would overwrite the one the dialog
        // opened with.
        shownAt = dialog->currentColor();
        if (answer == QStringLiteral("cancel")) {
            dialog->reject();
            return;
        }
        // "ok" confirms the colour the dialog opened with; any other answer that gets here is the
        // name of a colour to set first.
        if (answer != QStringLiteral("ok"))
            dialog->setCurrentColor(QColor(answer));
        dialog->accept();
    });
    editor.control<QToolButton>(button.toLatin1().constData())->click();

    QVERIFY(wasColourDialog);
    QVERIFY(!GuiTest::Watchdog());
    // Compares the channels only. Two QColor objects that look the same count as different under
    // == when one is stored as RGB and the other as HSV.
    QCOMPARE(shownAt.rgb(), opensAt.rgb());
    QCOMPARE(edit->text(), after);
    QCOMPARE(editor.control<QLineEdit>(other)->text(), QStringLiteral("#010203"));
}

void TestHelp::helpSiteRules_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("root");
    QTest::addColumn<QByteArray>("sandboxBefore"); // empty: not set
    QTest::addColumn<QByteArray>("sandboxAfter");
    QTest::addColumn<bool>("shown");
    // Chromium does not start as root with its sandbox on, so for the bundled pages the variable
    // is set to "1". The next row shows that a value already there, even "0", is kept.
    QTest::newRow("bundled, root") << "qrc:" << true << QByteArray() << QByteArray("1") << true;
    QTest::newRow("bundled, root, set already")
        << "qrc:" << true << QByteArray("0") << QByteArray("0") << true;
    QTest::newRow("bundled, user") << "qrc:" << false << QByteArray() << QByteArray() << true;
    QTest::newRow("bundled, user, set by the user")
        << "qrc:" << false << QByteArray("1") << QByteArray("1") << true;
    // For a site on the web, root gets no panel, and the sandbox must not be off either: the next
    // row sees a "1" from the caller removed. An ordinary user's setting stays as it was, as the
    // last row shows.
    QTest::newRow("http, root") << "http://help.example" << true << QByteArray() << QByteArray()
                                << false;
    QTest::newRow("http, root, set by the caller")
        << "http://help.example" << true << QByteArray("1") << QByteArray() << false;
    QTest::newRow("http, user, set by the user")
        << "http://help.example" << false << QByteArray("1") << QByteArray() << true;
}

void TestHelp::helpSiteRules()
{
    QFETCH(QString, base);
    QFETCH(bool, root);
    QFETCH(QByteArray, sandboxBefore);
    QFETCH(QByteArray, sandboxAfter);
    QFETCH(bool, shown);
    const char* variable = "QTWEBENGINE_DISABLE_SANDBOX";
    const QByteArray saved = qgetenv(variable);
    // qgetenv gives an empty result both for an unset variable and for one set to nothing, so this
    // flag is needed to put back the right one of the two.
    const bool wasSet = qEnvironmentVariableIsSet(variable);
    // A null array means "not set", which differs from an array that is merely empty; the expected
    // value below is read the same way.
    if (sandboxBefore.isNull())
        qunsetenv(variable);
    else
        qputenv(variable, sandboxBefore);

    const THelpSite site{base, root};
    PrepareBrowserSandbox(site);
    const bool isSet = qEnvironmentVariableIsSet(variable);
    const QByteArray after = qgetenv(variable);
    // The environment is restored before the first comparison, because a failing one returns at
    // once and would leave the changed variable to the tests that follow.
    if (wasSet)
        qputenv(variable, saved);
    else
        qunsetenv(variable);

    QCOMPARE(isSet, !sandboxAfter.isNull());
    QCOMPARE(after, sandboxAfter.isNull() ? QByteArray() : sandboxAfter);
    QCOMPARE(site.CanShow(), shown);
    QCOMPARE(site.SandboxMayBeOff(), root && base == QStringLiteral("qrc:"));
    QVERIFY(site.Holds(site.PageUrl(QStringLiteral("title"))));
    // The same path on another host does not belong to the site, and neither does a bundled
    // resource outside the help folder, though it shares the scheme with the bundled pages.
    QVERIFY(!site.Holds(QUrl(QStringLiteral("http://elsewhere.example/nimra/help/title.html"))));
    QVERIFY(!site.Holds(QUrl(QStringLiteral("qrc:/icons/channel-administrator-16.png"))));
}

void TestHelp::linksOffTheSiteOpenInTheBrowser_data()
{
    QTest::addColumn<QString>("href");      // %SERVER% stands for the loopback server
    QTest::addColumn<QString>("panelPage"); // what the panel shows afterwards
    QTest::addColumn<bool>("toBrowser");
    QTest::newRow("another help page") << "copyright.html"
                                       << "copyright" << false;
    QTest::newRow("a web page") << "%SERVER%/elsewhere.html"
                                << "title" << true;
    // The path is that of a real help page, so this row fails if the decision rests on the path
    // alone and not on the site.
    QTest::newRow("a help path on another site") << "%SERVER%/nimra/help/news.html"
                                                 << "title" << true;
}

void TestHelp::linksOffTheSiteOpenInTheBrowser()
{
    QFETCH(QString, href);
    QFETCH(QString, panelPage);
    QFETCH(bool, toBrowser);
    testsupport::HttpTestServer server;
    // The last character of the server's address is dropped because the rows bring their own slash
    // after the placeholder.
    href.replace(QStringLiteral("%SERVER%"), QString::fromStdString(server.url("")).chopped(1));
    // Fixes the bundled pages whatever the build chose, and comes before the window is made, so
    // that the window starts with this site.
    OverrideHelpSite(THelpSite{QStringLiteral("qrc:"), true});
    Editor editor;
    ActivateWindow(editor);
    auto* help = editor.control<QWebEngineView>("wbHelp");
    QTRY_VERIFY_WITH_TIMEOUT(help->title().startsWith(QStringLiteral("Channel Title")), 20000);

    FollowLink(help, href);

    if (toBrowser) {
        QTRY_COMPARE_WITH_TIMEOUT(FCatcher.opened.size(), 1, 20000);
        QCOMPARE(FCatcher.opened.first().toString(), href);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(PageOf(help), panelPage, 20000);
    }
    // The next link the user follows: a navigation that went wrong would have come before
    // it, and the panel would not have come to it from the page it should have stayed on.
    FollowLink(help, QStringLiteral("news.html"));
    QTRY_COMPARE_WITH_TIMEOUT(PageOf(help), QStringLiteral("news"), 20000);
    // In the "a web page" row the history has to read title, then news: the page before "news" is
    // still the start page, so the outside address left no trace in the panel.
    QCOMPARE(PageOf(help->history()->backItem().url()), panelPage);
    QCOMPARE(help->url().scheme(), QStringLiteral("qrc"));
    // The server is real and would have answered, so a count of zero shows that the panel did not
    // even ask for the outside address before passing it on.
    QCOMPARE(server.requestCount(), 0u);
    // Counted again at the end: following "news.html" must not have reached the browser either.
    QCOMPARE(FCatcher.opened.size(), toBrowser ? 1 : 0);
}

void TestHelp::siteFromOutsideAsRootShowsOneLine()
{
    testsupport::HttpTestServer server;
    const QString base = QString::fromStdString(server.url("")).chopped(1);
    // The refused combination from helpSiteRules: an address on the web and a run as root.
    OverrideHelpSite(THelpSite{base, true});
    Editor editor;
    ActivateWindow(editor);
    auto* line = editor.control<QLabel>("lHelpRefused");
    QCOMPARE(line->text(), QStringLiteral("Help cannot be shown while the editor runs as root."));
    QVERIFY(line->isVisible());

    // Moving between fields still runs the help handling, which has to cope with a panel that
    // shows nothing.
    auto* title = editor.control<QLineEdit>("edChannelTitle");
    QTest::mouseClick(title, Qt::LeftButton);
    QTest::keyClick(title, Qt::Key_Tab);
    QVERIFY(editor.control<QLineEdit>("edChannelCopyright")->hasFocus());
    // The rest of the window works: a file loads and shows.
    Dialogs::setNextFileName(GuiTest::Fixture(QStringLiteral("images_bAc.xml")));
    QTest::mouseClick(editor.control<QPushButton>("bnLoad"), Qt::LeftButton);
    QCOMPARE(title->text(), QStringLiteral("Harbour Lights"));

    // The help view would start on the window's paint: paint now, and let what that starts
    // run. Nothing came up, and nothing was asked of the site.
    editor.window().repaint();
    QCoreApplication::processEvents();
    auto* help = editor.control<QWebEngineView>("wbHelp");
    QVERIFY(!help->isVisible());
    // The view exists but was given no address, neither at the start nor by the two fields entered
    // above.
    QVERIFY(help->url().isEmpty());
    QCOMPARE(server.requestCount(), 0u);
}

void TestHelp::siteFromOutsideServesThePanel()
{
    testsupport::HttpTestServer server;
    // Set before the window exists, so that the first request already gets it. The length is that
    // of the body: 7 for the opening tag, 13 for the text, 8 for the closing tag, 1 for "x" and 4
    // for the last tag make 33.
    server.setResponse(testsupport::HttpReply::raw(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 33\r\n"
        "Connection: close\r\n\r\n<title>From the site</title>x</p>"));
    const QString base = QString::fromStdString(server.url("")).chopped(1);
    OverrideHelpSite(THelpSite{base, false});
    Editor editor;
    ActivateWindow(editor);
    // The refusal line must not even be created here, so it is looked up in a way that allows for
    // nothing being found.
    QVERIFY(editor.window().findChild<QLabel*>(QStringLiteral("lHelpRefused")) == nullptr);
    // The server answers on its own thread; the window needs its event loop meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() >= 1, 20000);
    // Only the first request is compared, as a browser may ask for more on its own, such as an
    // icon.
    QCOMPARE(server.requests().front().target, std::string("/nimra/help/title.html"));
    // This title exists in the server's reply alone, so it proves that the panel shows the answer
    // and not a bundled page.
    QTRY_COMPARE_WITH_TIMEOUT(editor.control<QWebEngineView>("wbHelp")->title(),
                              QStringLiteral("From the site"), 20000);
}

// The include after this line brings in the code moc generates for the two Q_OBJECT classes
// declared in this source; without it they would not link.
NIMRA_GUI_TEST_MAIN(TestHelp)
#include "tst_help.moc"
