// The main window as it opens: pages, fields, hidden subscription controls, hints, help
// numbers, tab order, size and the What's Next text.
#include "GuiTest.h"

#include "ui/FrmMain.h"
#include "ui/publish/PublishDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QInputDialog>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QWebEngineView>

using GuiTest::Editor;

// Qt Test calls the private slots by name and feeds a slot from the one with the same name plus
// "_data", once per row. The class has no fields, so nothing passes from one test to the next: a
// test builds its own window or dialog and reads widgets by object name. Renaming a widget
// therefore breaks these tests even if the window looks the same.
class TestMainWindowLayout : public QObject {
    Q_OBJECT

private slots:
    void opensOnChannelSettingsWithEmptyFields();
    void imageButtonsStartDisabledExceptAdd();
    void subscriptionControlsAreNeverVisible();
    void speedButtonHints_data();
    void speedButtonHints();
    void helpContextOnExactlyTheFourteenFields_data();
    void helpContextOnExactlyTheFourteenFields();
    void windowIsFixedSizeWithoutMaximise();
    void windowIsCentredOnTheScreen();
    void termsLabelShowsOneAmpersand();
    void labelsEndBeforeTheirFields_data();
    void labelsEndBeforeTheirFields();
    void pagesAndButtonsCarryTheirCaptions();
    void tabOrderRunsThroughTheFields_data();
    void tabOrderRunsThroughTheFields();
    void whatsNextText_data();
    void whatsNextText();
    void whatsNextIsReadOnlyAndFrameless();
    void helpPanelIsBlank();
    void helpViewComesUpOnlyAfterTheWindowHasPainted();
    void addManyOffersBothBatchesWithoutMovingAControl();
    void publishDialogNamesEveryProtocol();
};

// Reads the state straight after construction, before any file is loaded or any control is
// touched.
void TestMainWindowLayout::opensOnChannelSettingsWithEmptyFields()
{
    Editor editor;
    auto* pages = editor.control<QTabWidget>("PageControl1");
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("tsChannelSettings"));
    // The field name doubles as the failure message. A failed QVERIFY2 leaves the function, so the
    // first field that holds text is the one reported.
    for (const char* name : {"edChannelTitle", "edChannelCopyright", "edChannelNewsURL",
                             "edChannelTermsURL", "edChannelPreviewURL", "edChannelSubscriptionURL",
                             "edTitle", "edImageURL", "edThumbURL", "edBGColour", "edFGColour"})
        QVERIFY2(editor.control<QLineEdit>(name)->text().isEmpty(), name);
    // The description is a multi-line QPlainTextEdit, so it has toPlainText() instead of text()
    // and can't join the loop above.
    QVERIFY(editor.control<QPlainTextEdit>("mChannelDescription")->toPlainText().isEmpty());
    QCOMPARE(editor.control<QListView>("lbImages")->model()->rowCount(), 0);
    QCOMPARE(editor.control<QGroupBox>("gbImageProperties")->title(),
             QStringLiteral("Image Properties"));
    QVERIFY(!editor.control<QCheckBox>("cbChannelSubscription")->isChecked());
    // The control file object exists from the start, while its file name stays empty: a new
    // channel that has not been tied to a file on disk.
    QVERIFY(editor.window().ControlFile() != nullptr);
    QVERIFY(editor.window().FileName().isEmpty());
}

// The list is empty when the window opens, so there is no image that Edit or Delete could act on,
// while Add needs none.
void TestMainWindowLayout::imageButtonsStartDisabledExceptAdd()
{
    Editor editor;
    QVERIFY(editor.control<QPushButton>("bnAdd")->isEnabled());
    QVERIFY(!editor.control<QPushButton>("bnEdit")->isEnabled());
    QVERIFY(!editor.control<QPushButton>("bnDelete")->isEnabled());
}

void TestMainWindowLayout::subscriptionControlsAreNeverVisible()
{
    Editor editor;
    QWidget* window = &editor.window();
    // The order matters: the checks below address the entries by index, 0 to 2 for the label,
    // field and button of the address, 3 for the check box.
    const QList<QWidget*> hidden = {editor.control<QLabel>("lSub"),
                                    editor.control<QLineEdit>("edChannelSubscriptionURL"),
                                    editor.control<QToolButton>("sbTestSubscription"),
                                    editor.control<QCheckBox>("cbChannelSubscription")};
    // isVisibleTo() asks whether the control would show if the window did, so the answer doesn't
    // depend on the window itself being on screen.
    for (QWidget* control : hidden)
        QVERIFY2(!control->isVisibleTo(window), qPrintable(control->objectName()));
    // The three address controls start disabled too; the check box does not.
    QVERIFY(!hidden[0]->isEnabled());
    QVERIFY(!hidden[1]->isEnabled());
    QVERIFY(!hidden[2]->isEnabled());
    // The check box is kept away from the user by being hidden alone, so a change that reveals it
    // would also make it usable at once.
    QVERIFY(hidden[3]->isEnabled());
    // Showing their page does not reveal them.
    editor.control<QTabWidget>("PageControl1")->setCurrentIndex(0);
    for (QWidget* control : hidden)
        QVERIFY2(!control->isVisible(), qPrintable(control->objectName()));
}

// The flat column separates the two kinds of button: the six that test an address are flat (true),
// the two that pick a colour keep a raised edge (false).
void TestMainWindowLayout::speedButtonHints_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("flat");
    QTest::newRow("news") << "sbTestNews"
                          << "Test Set URL" << true;
    QTest::newRow("terms") << "sbTestTerms"
                           << "Test Set URL" << true;
    QTest::newRow("preview") << "sbTestPreview"
                             << "Test Set URL" << true;
    QTest::newRow("subscription") << "sbTestSubscription"
                                  << "Test Set URL" << true;
    QTest::newRow("image") << "sbTestImageURL"
                           << "Test URL" << true;
    QTest::newRow("thumbnail") << "sbTestThumbURL"
                               << "Test URL" << true;
    QTest::newRow("background") << "sbBGColour"
                                << "Select Colour" << false;
    QTest::newRow("font") << "sbFGColour"
                          << "Select Colour" << false;
}

void TestMainWindowLayout::speedButtonHints()
{
    QFETCH(QString, button);
    QFETCH(QString, hint);
    QFETCH(bool, flat);
    Editor editor;
    // qPrintable() points into a temporary that lives until the end of this statement, so it is
    // passed straight on and must not be kept in a variable.
    auto* speed = editor.control<QToolButton>(qPrintable(button));
    QCOMPARE(speed->toolTip(), hint);
    QCOMPARE(speed->text(), QStringLiteral("..."));
    // autoRaise draws the button flat until the mouse is over it, which is what the flat column
    // stands for.
    QCOMPARE(speed->autoRaise(), flat);
    // With NoFocus a click leaves the keyboard focus in the field being edited, and Tab passes the
    // button by.
    QCOMPARE(speed->focusPolicy(), Qt::NoFocus);
}

void TestMainWindowLayout::helpContextOnExactlyTheFourteenFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("context");
    // The numbers 1 to 14 are each used once and don't follow the order of the fields on the
    // pages: edTitle has 14 although it comes before edImageURL with 4 in the Tab order.
    const QList<std::pair<const char*, int>> fields = {{"edChannelTitle", 1},
                                                       {"edChannelCopyright", 2},
                                                       {"edChannelNewsURL", 3},
                                                       {"edImageURL", 4},
                                                       {"edThumbURL", 5},
                                                       {"edBGColour", 6},
                                                       {"edFGColour", 7},
                                                       {"lbImages", 8},
                                                       {"mChannelDescription", 9},
                                                       {"edChannelTermsURL", 10},
                                                       {"edChannelPreviewURL", 11},
                                                       {"cbChannelSubscription", 12},
                                                       {"edChannelSubscriptionURL", 13},
                                                       {"edTitle", 14}};
    for (const auto& [name, context] : fields)
        QTest::newRow(name) << QString::fromLatin1(name) << context;
}

// A row checks the number of one field and then counts all widgets that carry one. Fourteen
// carriers in total, with each of the fourteen distinct names found among them over the rows,
// leaves no room for an extra carrier.
void TestMainWindowLayout::helpContextOnExactlyTheFourteenFields()
{
    QFETCH(QString, field);
    QFETCH(int, context);
    Editor editor;
    // Asked for as a plain QWidget because the rows mix line edits, a list view, a text edit and a
    // check box.
    QWidget* control = editor.control<QWidget>(qPrintable(field));
    // A missing property gives an invalid QVariant, whose toInt() is 0. As the numbers start at 1,
    // a field without a help number fails here.
    QCOMPARE(control->property("helpContext").toInt(), context);

    QStringList carriers;
    // findChildren() searches the whole tree below the window, so a help number on a nested or
    // hidden widget counts too.
    for (QWidget* child : editor.window().findChildren<QWidget*>()) {
        if (child->property("helpContext").isValid())
            carriers.append(child->objectName());
    }
    QCOMPARE(carriers.size(), 14);
    QVERIFY(carriers.contains(field));
}

void TestMainWindowLayout::windowIsFixedSizeWithoutMaximise()
{
    Editor editor;
    QWidget& window = editor.window();
    // Equal minimum and maximum sizes are what fix the window, and the current size has to agree
    // with both.
    QCOMPARE(window.size(), QSize(794, 550));
    QCOMPARE(window.minimumSize(), QSize(794, 550));
    QCOMPARE(window.maximumSize(), QSize(794, 550));
    // resize() is clamped to the minimum and maximum, so asking for 1000 by 700 must still leave
    // 794 by 550.
    window.resize(1000, 700);
    QCOMPARE(window.size(), QSize(794, 550));
    QVERIFY(window.isWindow());
    QVERIFY(window.parentWidget() == nullptr);
    // A maximise button would be of no use on a window that can't grow, so its flag must be absent
    // while minimise and close remain.
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(window.windowTitle(), QStringLiteral("Nimra - Channel Administrator"));
}

void TestMainWindowLayout::windowIsCentredOnTheScreen()
{
    Editor editor;
    QWidget& window = editor.window();
    // availableGeometry() leaves out space reserved by the desktop, such as a task bar, so the
    // centre can differ from that of the full screen.
    const QPoint screenCentre = window.screen()->availableGeometry().center();
    const QPoint offset = window.geometry().center() - screenCentre;
    // The tolerance takes up the rounding of whole-pixel centres. The distance is the sum of both
    // offsets: 1 across and -1 down gives 2 and passes, 2 across and 1 down gives 3 and fails.
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("off by %1,%2").arg(offset.x()).arg(offset.y())));
}

void TestMainWindowLayout::termsLabelShowsOneAmpersand()
{
    Editor editor;
    auto* label = editor.control<QLabel>("Label9");
    // A label without buddy shows its text as it stands; with one, "&&" would show as "&".
    QString shown = label->text();
    // Both ways of building the label are accepted: "Terms & Conditions URL" without a buddy, or
    // the same text with "&&" and a buddy.
    if (label->buddy())
        shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    QCOMPARE(shown, QStringLiteral("Terms & Conditions URL"));
    // Plain text keeps the label from being examined for markup, so its characters are shown as
    // they are.
    QCOMPARE(label->textFormat(), Qt::PlainText);
}

// topOffset is how far the label's top lies below the field's top: 3 pixels beside a field of one
// line, 0 beside the taller description box.
void TestMainWindowLayout::labelsEndBeforeTheirFields_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("topOffset");
    QTest::newRow("title") << "Label1"
                           << "edChannelTitle" << 3;
    QTest::newRow("copyright") << "Label2"
                               << "edChannelCopyright" << 3;
    QTest::newRow("news") << "Label3"
                          << "edChannelNewsURL" << 3;
    QTest::newRow("description") << "Label8"
                                 << "mChannelDescription" << 0;
    QTest::newRow("terms") << "Label9"
                           << "edChannelTermsURL" << 3;
    QTest::newRow("preview") << "Label10"
                             << "edChannelPreviewURL" << 3;
    QTest::newRow("subscription") << "lSub"
                                  << "edChannelSubscriptionURL" << 3;
    QTest::newRow("image title") << "Label12"
                                 << "edTitle" << 3;
    QTest::newRow("image address") << "Label4"
                                   << "edImageURL" << 3;
    QTest::newRow("thumbnail") << "Label5"
                               << "edThumbURL" << 3;
    QTest::newRow("background") << "Label6"
                                << "edBGColour" << 3;
    QTest::newRow("font colour") << "Label7"
                                 << "edFGColour" << 3;
}

void TestMainWindowLayout::labelsEndBeforeTheirFields()
{
    QFETCH(QString, label);
    QFETCH(QString, field);
    QFETCH(int, topOffset);
    Editor editor;
    auto* text = editor.control<QLabel>(qPrintable(label));
    QWidget* edit = editor.control<QWidget>(qPrintable(field));
    // Whatever the font, the whole text fits and ends about six pixels left of the field.
    QVERIFY(text->width() >= text->sizeHint().width());
    // QRect::right() is the last pixel inside the label, hence the + 1. A label at 10 that is 90
    // wide has right() 99, so a field starting at 106 gives a gap of 6. Both rectangles are
    // relative to the parent widget, so the sum holds just for a label and field with the same
    // parent.
    const int gap = edit->geometry().left() - (text->geometry().right() + 1);
    QVERIFY2(gap >= 5 && gap <= 7, qPrintable(QString::number(gap)));
    // For a field whose top is at 40, an offset of 3 expects the label at 43.
    QCOMPARE(text->geometry().top(), edit->geometry().top() + topOffset);
    QVERIFY(text->alignment() & Qt::AlignRight);
}

void TestMainWindowLayout::pagesAndButtonsCarryTheirCaptions()
{
    Editor editor;
    auto* pages = editor.control<QTabWidget>("PageControl1");
    // Checked before the loop, because a failure here returns and so keeps widget(i) from giving a
    // null pointer for a page that isn't there.
    QCOMPARE(pages->count(), 3);
    const QStringList names = {"tsChannelSettings", "tsChannelImages", "tsNext"};
    const QStringList captions = {"Channel Settings", "Channel Images", "What's Next"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(pages->widget(i)->objectName(), names[i]);
        QCOMPARE(pages->tabText(i), captions[i]);
    }
    // text() returns the caption with its "&" marker, so this also fixes the shortcut letter: x
    // for Exit, L for Load and S for Save. The button for a new channel has none.
    QCOMPARE(editor.control<QPushButton>("bnExit")->text(), QStringLiteral("E&xit"));
    QCOMPARE(editor.control<QPushButton>("bnLoad")->text(),
             QStringLiteral("&Load Channel Control File"));
    QCOMPARE(editor.control<QPushButton>("bnSave")->text(),
             QStringLiteral("&Save Channel Control File"));
    QCOMPARE(editor.control<QPushButton>("bnNewChannel")->text(),
             QStringLiteral("Create New Channel Control File"));
    QCOMPARE(editor.control<QCheckBox>("cbChannelSubscription")->text(),
             QStringLiteral("Subscription Only"));
    // The leading space is part of the expected caption.
    QCOMPARE(editor.control<QLabel>("Label11")->text(), QStringLiteral(" Help"));
}

// A row is one unbroken run of Tab stops. The step from the last name of a row to whatever follows
// it is not checked.
void TestMainWindowLayout::tabOrderRunsThroughTheFields_data()
{
    QTest::addColumn<QStringList>("chain");
    QTest::newRow("button row, Exit first")
        << QStringList{"bnExit", "bnLoad", "bnSave", "bnNewChannel"};
    QTest::newRow("channel settings")
        << QStringList{"edChannelTitle",      "edChannelCopyright", "edChannelNewsURL",
                       "mChannelDescription", "edChannelTermsURL",  "edChannelPreviewURL"};
    QTest::newRow("channel images") << QStringList{
        "lbImages", "edTitle", "edImageURL", "edThumbURL", "edBGColour", "edFGColour", "bnAdd"};
}

void TestMainWindowLayout::tabOrderRunsThroughTheFields()
{
    QFETCH(QStringList, chain);
    Editor editor;
    // Every control in the chain takes the focus by Tab, and Tab leads from each to the next
    // one that can take it.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
        // A chain of n names gives n - 1 comparisons, so the four buttons of the first row are
        // checked in three steps.
        QWidget* from = editor.control<QWidget>(qPrintable(chain[i]));
        QWidget* next = from->nextInFocusChain();
        // The focus chain is a ring that also holds labels and containers, so widgets without a
        // Tab policy are skipped. Coming back to the start ends the loop and makes the comparison
        // fail. The walk looks at the focus policy alone: a hidden or disabled control that
        // accepts Tab still counts as a stop.
        while (next != from && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QCOMPARE(next->objectName(), chain[i + 1]);
    }
}

void TestMainWindowLayout::whatsNextText_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    // The comparison is exact, so the trailing spaces of some lines and the empty lines belong to
    // the expected text. NIMRA_CONTACT_EMAIL is joined to the literal before it and so has to be a
    // string literal itself.
    const QStringList lines = {
        "1) Once you've saved your channel control file you need to upload it to your website.  ",
        "If you don't have access to a website, for example, your images are hosted by a third party that doesn't allow ",
        "you to upload anything other than images, then you won't really be able to use Nimra to publish your work.",
        "That said, if you have a friend that has webspace then ask them to host the control file. It's tiny and probably ",
        "won't cost them much in terms of bandwidth.",
        "If you're REALLY stuck then we can host your control file for you, but be aware it'll be difficult to make changes ",
        "when you want to add and remove images to your channel.",
        "",
        "Some good news - If you host your own channel control file then you will be able to add/edit and remove ",
        "images from your channel whenever you want. Nimra will automatically get the latest version of your channel ",
        "control file before it does a wallpaper change.",
        "",
        "",
        "2) Once you have saved and uploaded your channel control file, email us the link. Once we have the URL to ",
        "your control file we can check it for errors and if all is well, add it to our database.",
        "",
        "",
        "3) Send your channel control file URL to: " NIMRA_CONTACT_EMAIL,
        "",
        "",
        "4) If we already have your channel in our database then as soon as you upload your changed channel control ",
        "file, Nimra users will automatically see the changes you've added so there's nothing else for you to do!",
    };
    // Rows are numbered from 1, to match the line numbers of the text. The index is cast to int
    // because "%d" expects exactly that type.
    for (qsizetype i = 0; i < lines.size(); ++i)
        QTest::addRow("line %d", int(i + 1)) << int(i + 1) << lines[i];
}

void TestMainWindowLayout::whatsNextText()
{
    QFETCH(int, line);
    QFETCH(QString, text);
    Editor editor;
    const QStringList lines =
        editor.control<QPlainTextEdit>("mWhatNext")->toPlainText().split(u'\n');
    // The count catches added or lost lines and also guards the at() below, which must not be
    // called with an index past the end.
    QCOMPARE(lines.size(), 22);
    QCOMPARE(lines.at(line - 1), text);
}

void TestMainWindowLayout::whatsNextIsReadOnlyAndFrameless()
{
    Editor editor;
    auto* memo = editor.control<QPlainTextEdit>("mWhatNext");
    // With no frame, no scroll bar and no editing, the memo looks like text printed on the page.
    // As the scroll bar is off, lines too long for the width have to wrap.
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->frameShape(), QFrame::NoFrame);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // The memo's background must equal the window's colour, otherwise it would stand out as a box.
    QCOMPARE(memo->palette().color(QPalette::Base),
             editor.window().palette().color(QPalette::Window));
}

void TestMainWindowLayout::helpPanelIsBlank()
{
    Editor editor;
    auto* help = editor.control<QWebEngineView>("wbHelp");
    // A view that has loaded nothing may report an empty address or the blank page, and both count
    // as blank.
    QVERIFY(help->url().isEmpty() || help->url() == QUrl(QStringLiteral("about:blank")));
    // Without a focus policy the view takes the focus neither by Tab nor by click.
    QCOMPARE(help->focusPolicy(), Qt::NoFocus);
}

void TestMainWindowLayout::helpViewComesUpOnlyAfterTheWindowHasPainted()
{
    // Showing the view starts the browser engine; the window must be on screen first.
    TFormMain window;
    // The window is built here directly because the check has to fall between show() and the first
    // paint.
    auto* help = window.findChild<QWebEngineView*>(QStringLiteral("wbHelp"));
    QVERIFY(help);
    window.show();
    // No events have been processed since show(), so the view must still be explicitly hidden.
    // Waiting before this line would let it come up and defeat the check.
    QVERIFY(help->isHidden());
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The view may appear some time after the window is exposed, so this keeps running the event
    // loop and asks again until it is visible or the time is up.
    QTRY_VERIFY(help->isVisible());
    QCOMPARE(help->geometry(), QRect(0, 18, 232, 461));
}

// "Add Many…" sits between Add and Edit, clear of every control of the page, which keep
// their places; its menu and the list's tooltip name both batches, and each entry opens its
// own way in.
void TestMainWindowLayout::addManyOffersBothBatchesWithoutMovingAControl()
{
    Editor editor;
    auto* many = editor.control<QPushButton>("bnAddMany");
    QWidget* page = editor.control<QWidget>("tsChannelImages");
    // Geometry is relative to the parent, so the button must be a direct child of the page for the
    // comparisons below to use the same coordinates.
    QCOMPARE(many->parentWidget(), page);
    QVERIFY(page->rect().contains(many->geometry()));
    // The places that must not change. Add covers 159 to 299 across and Edit starts at 404, which
    // leaves 104 pixels, 300 to 403, between them on their row.
    const QList<std::pair<const char*, QRect>> described = {
        {"lbImages", QRect(3, 3, 150, 435)},    {"gbImageProperties", QRect(159, 3, 386, 152)},
        {"bnAdd", QRect(159, 161, 141, 25)},    {"bnEdit", QRect(404, 161, 141, 25)},
        {"bnDelete", QRect(159, 414, 141, 25)},
    };
    for (const auto& [name, at] : described) {
        QCOMPARE(editor.control<QWidget>(name)->geometry(), at);
        QVERIFY2(!at.intersects(many->geometry()), name);
    }
    // Direct children alone, since the geometry of a deeper widget is relative to its own parent.
    // Hidden siblings are skipped because they can't visibly overlap.
    for (QWidget* other : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (other != many && other->isVisibleTo(page))
            QVERIFY2(!other->geometry().intersects(many->geometry()),
                     qPrintable(other->objectName()));
    // More than 16 pixels of the width must remain beside the text: a button 100 pixels wide may
    // hold a text of at most 83.
    QVERIFY(many->fontMetrics().horizontalAdvance(many->text()) < many->width() - 16);

    const QString addresses = QStringLiteral("Add Images from Addresses…");
    const QString pictures = QStringLiteral("Add Pictures from This Computer…");
    QVERIFY(many->menu());
    QStringList entries;
    for (QAction* action : many->menu()->actions())
        entries.append(action->text());
    // Compares the order as well as the texts, and the order of the dialogs at the end relies on
    // it.
    QCOMPARE(entries, QStringList({addresses, pictures}));
    const QString tip = editor.control<QListView>("lbImages")->toolTip();
    QVERIFY2(tip.contains(addresses) && tip.contains(pictures) && tip.contains(many->text()),
             qPrintable(tip));

    // The page's Tab round stays as it was (Add, Edit, Delete, Check All Images): Add Many is
    // no Tab stop; from the keyboard the list's menu holds the same entries.
    QVERIFY(!(many->focusPolicy() & Qt::TabFocus));
    // This walk needs no test for coming full circle, since Add is itself a Tab stop and would end
    // it there and fail the comparison. Edit is found although it starts disabled, because just
    // the focus policy is looked at.
    QWidget* next = editor.control<QWidget>("bnAdd")->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    QCOMPARE(next, editor.control<QWidget>("bnEdit"));

    QStringList opened;
    for (QAction* action : many->menu()->actions()) {
        // Set up before trigger(), which doesn't return while a modal dialog is open: the callback
        // has to note the dialog's class and close it from inside that wait.
        GuiTest::WhenModal([&opened](QWidget* modal) {
            opened.append(QString::fromLatin1(modal->metaObject()->className()));
            modal->close();
        });
        action->trigger();
        QVERIFY(!GuiTest::Watchdog());
    }
    // The addresses entry must lead to an input dialog and the pictures entry to a file dialog. An
    // entry that opens nothing leaves the list short and fails here too.
    QCOMPARE(opened, QStringList({"QInputDialog", "QFileDialog"}));
}

// Needs no main window: the dialog is built without a parent and never shown, as the hint in its
// address field can be read right away.
void TestMainWindowLayout::publishDialogNamesEveryProtocol()
{
    PublishDialog dialog(nullptr);
    const QString example =
        dialog.findChild<QLineEdit*>(QStringLiteral("edUploadAddress"))->placeholderText();
    for (const char* scheme : {"sftp://", "ftps://", "http://"})
        QVERIFY2(example.contains(QLatin1String(scheme)), qPrintable(example));
    QVERIFY2(example.contains(QStringLiteral("WebDAV")), qPrintable(example));
}

// The .moc include that follows holds the meta-object code of the class above, through which Qt
// Test finds the slots. It is needed because a class with Q_OBJECT is declared in a .cpp file, and
// it must come after that class.
NIMRA_GUI_TEST_MAIN(TestMainWindowLayout)
#include "tst_mainwindow_layout.moc"
