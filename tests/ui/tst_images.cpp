// The image commands of the main window: Add, Edit and Delete with their validation, the
// HTTP probes answered by a real server on the loopback interface, the positions carried
// by the list entries and the image elements of the document.
#include "GuiTest.h"

#include "ui/common/Dialogs.h"
#include "ui/FrmMain.h"
#include "HttpTestServer.h"
#include "document/dGlobal.h"
#include "model/uControlFile.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

using GuiTest::Editor;
using testsupport::HttpReply;
using testsupport::HttpTestServer;

namespace {

// The tests compare these texts with the boxes character by character, punctuation included:
// kImageMissing ends without a full stop, kThumbMissing with one. A change of wording in the
// program must be repeated here.
const QString kNoURL = QStringLiteral("You must enter a URL for the image.");
const QString kImageWhole = QStringLiteral("Make sure you enter the WHOLE path for the image URL");
const QString kImageMissing = QStringLiteral("I can't find the image you pointed too");
const QString kThumbWhole =
    QStringLiteral("Make sure you enter the WHOLE path for the thumbnail URL");
const QString kThumbMissing = QStringLiteral("I can't find the thumbnail you pointed too.");
const QString kFontColour = QStringLiteral(
    "Double check the Desktop Text Colour format - should be #xxxxxx where each x is a letter from a-f or a "
    "number from 0-9");
const QString kBackgroundColour = QStringLiteral(
    "Double check the Desktop Background Colour format - should be #xxxxxx where each x is a letter from a-f or a "
    "number from 0-9");
// Expected from Add only. Edit accepts a title that another image already has.
const QString kTitleTaken = QStringLiteral("You're Image title must be unique");

// Tests fill this by position, in the order title, image, thumb, bg, fg. ShownFields and
// StoredImage return the same order; since all members are strings, a swap would compile and
// compare the wrong texts.
struct ImageFields {
    QString title;
    QString image;
    QString thumb;
    QString bg;
    QString fg;
};

} // namespace

// The editor, a loopback server that answers its probes, and the three-image channel of
// images/three.xml (stored as Sunset, alps, Beach; listed as alps, Beach, Sunset).
class Channel {
public:
    Channel()
    {
        // Every address is found unless a test says otherwise.
        server.setResponse(HttpReply::status(200));
        // Only these two paths differ from the general 200, so a refusal for a missing file can be
        // provoked by address alone.
        server.setResponseFor("/pics/missing.jpg", HttpReply::status(404));
        server.setResponseFor("/thumbs/missing.jpg", HttpReply::status(404));
    }

    // Declared before the editor, so it is built first and destroyed after it. The editor never
    // runs without its server.
    HttpTestServer server;
    Editor editor;

    // Replaces %BASE% (http://127.0.0.1:port) and %HOST% (127.0.0.1:port) in a text.
    QString Expand(QString text) const
    {
        const QString base = QString::fromStdString(server.url(""));
        text.replace(QStringLiteral("%BASE%"), base.chopped(1));
        text.replace(QStringLiteral("%HOST%"), base.mid(7).chopped(1));
        return text;
    }

    bool Load()
    {
        QFile source(GuiTest::Fixture(QStringLiteral("images/three.xml")));
        if (!source.open(QIODevice::ReadOnly))
            return false;
        // Goes through LoadText like the other channels. The count of 3 makes sure the list was
        // filled, and not just that some file is open.
        return LoadText(QString::fromUtf8(source.readAll())) && Entries().size() == 3;
    }

    // A channel of count images titled "Image 0000" upwards, too many for the box to show
    // at once.
    bool LoadMany(int count)
    {
        // Numbers are padded to four digits, so i = 7 gives "Image 0007" and sorting by text
        // agrees with counting order. Tests that expect a new title at a certain row depend on
        // this.
        QString images;
        for (int i = 0; i < count; ++i)
            images +=
                QStringLiteral(
                    "<image><title>Image %1</title><loc>@SERVER@/pics/ok.jpg</loc><thumb></thumb>"
                    "<background>#000000</background><font>#FFFFFF</font></image>\n")
                    .arg(i, 4, 10, QLatin1Char('0'));
        return LoadText(
                   QStringLiteral(
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<provider><title>Many</title>"
                       "<images>\n%1</images></provider>\n")
                       .arg(images)) &&
               Entries().size() == count;
    }

    // Drops a copy of the channel text, its @SERVER@ replaced by the server's address.
    bool LoadText(const QString& text)
    {
        // The name is the same each time, so a second load within one Channel overwrites the first
        // copy.
        QFile copy(FDir.filePath(QStringLiteral("channel.xml")));
        if (!copy.open(QIODevice::WriteOnly))
            return false;
        // The fixture's @SERVER@ first becomes %BASE%, which Expand then turns into the running
        // server's address. The inner QString is a copy, because replace() changes its object and
        // text is const.
        copy.write(
            Expand(QString(text).replace(QStringLiteral("@SERVER@"), QStringLiteral("%BASE%")))
                .toUtf8());
        // Closed before the drop, so the whole text is written out by the time the editor opens
        // the file.
        copy.close();
        // Calls the window's drop handler directly, so a failure to load comes back to the caller
        // as an exception.
        editor.window().JvDragDrop1Drop({copy.fileName()});
        return editor.window().ControlFile() != nullptr;
    }

    QListView* List() const { return editor.control<QListView>("lbImages"); }
    QLineEdit* Field(const char* name) const { return editor.control<QLineEdit>(name); }

    // Placeholders are replaced here and not in the tables, because a row is written before its
    // server exists and has a port.
    void SetFields(const ImageFields& fields) const
    {
        Field("edTitle")->setText(Expand(fields.title));
        Field("edImageURL")->setText(Expand(fields.image));
        Field("edThumbURL")->setText(Expand(fields.thumb));
        Field("edBGColour")->setText(Expand(fields.bg));
        Field("edFGColour")->setText(Expand(fields.fg));
    }

    // Reads back what the widgets hold, with addresses already expanded. Tests compare with this
    // and not with the row, which still contains %BASE%.
    ImageFields ShownFields() const
    {
        return {Field("edTitle")->text(), Field("edImageURL")->text(), Field("edThumbURL")->text(),
                Field("edBGColour")->text(), Field("edFGColour")->text()};
    }

    // Selects the first entry with that text as the user does, with a click.
    void Select(const QString& title) const
    {
        // The search is exact and case-sensitive, so "beach" would not find "Beach". With equal
        // titles the topmost row is taken.
        const int row = Entries().indexOf(title);
        // A missing entry is a mistake in the test itself. QVERIFY would only return from this
        // helper and let the test go on with the wrong selection, so the program is stopped.
        if (row < 0)
            qFatal("no entry %s", qPrintable(title));
        GuiTest::ClickRow(List(), row);
    }

    // Presses a command button with an answer ready for one message box, and returns the
    // texts of the boxes it showed; a box that is no error box shows up as such.
    QStringList Press(const char* button) const
    {
        // Starts an empty record, so the result lists the boxes of this press and no earlier ones.
        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::Ok);
        // Returns after the command has finished, including any wait for a probe. On a disabled
        // button click() does nothing, which looks the same here as a command that shows no box.
        editor.control<QPushButton>(button)->click();
        QStringList texts;
        for (const Dialogs::Shown& shown : Dialogs::shownMessages()) {
            // Kind, caption and icon must all fit. Otherwise the text gets a prefix that no
            // expected list contains, and the failed comparison says why.
            const bool errorBox = shown.kind == Dialogs::Kind::Error &&
                                  shown.caption == QStringLiteral("Error") &&
                                  shown.icon == QMessageBox::Critical;
            texts.append(errorBox ? shown.text : QStringLiteral("not an error box: ") + shown.text);
        }
        // Drops the prepared answer if no box used it; a later box would take it otherwise. The
        // texts have been copied by now.
        Dialogs::resetSeam();
        return texts;
    }

    QStringList Entries() const { return GuiTest::ShownTitles(List()); }
    // A carried position is the index of the entry's image in the document, not its row. After
    // Load the rows alps, Beach, Sunset carry 1, 2, 0.
    QList<int> Positions() const { return GuiTest::CarriedPositions(List()); }
    int Position(int row) const { return GuiTest::CarriedPosition(List(), row); }
    int SelectedRow() const { return GuiTest::SelectedRow(List()); }

    // Reads the document through the store, past the window, so a test can tell what was saved in
    // the document from what is merely displayed.
    static QString Stored(int position, const char* element)
    {
        return QString::fromStdString(dmGlobal->GetImageValue(position, element));
    }

    // Titles in document order, which differs from Entries(): Sunset, alps, Beach here against
    // alps, Beach, Sunset in the list.
    static QStringList StoredTitles()
    {
        QStringList titles;
        for (int i = 0; i < dmGlobal->GetImageCount(); ++i)
            titles.append(Stored(i, "title"));
        return titles;
    }

    // The element names differ from the field names: loc fills image, background fills bg and font
    // fills fg.
    static ImageFields StoredImage(int position)
    {
        return {Stored(position, "title"), Stored(position, "loc"), Stored(position, "thumb"),
                Stored(position, "background"), Stored(position, "font")};
    }

    // The targets the server was asked for; every probe must be a HEAD request.
    QStringList Requests() const
    {
        // A request with another method keeps it in the text, for example "GET /pics/ok.jpg". That
        // never equals a plain target, so the comparison fails and shows the method.
        QStringList targets;
        for (const testsupport::HttpRequest& request : server.requests())
            targets.append(request.method == "HEAD"
                               ? QString::fromStdString(request.target)
                               : QString::fromStdString(request.method + " " + request.target));
        return targets;
    }

    // Every entry's text is the title of the image element at its carried position, and the
    // positions are 0 to n-1, each once.
    bool EntriesMatchDocument() const
    {
        // Sorted positions must equal their own index: 1, 2, 0 becomes 0, 1, 2 and passes, while
        // 0, 2 fails at index 1. This catches gaps and duplicates alike.
        QList<int> positions = Positions();
        std::sort(positions.begin(), positions.end());
        for (int i = 0; i < positions.size(); ++i)
            if (positions[i] != i)
                return false;
        const QStringList entries = Entries();
        // Without this an image that has no entry in the list would go unnoticed, since the loop
        // below runs over the entries only.
        if (dmGlobal->GetImageCount() != entries.size())
            return false;
        for (int row = 0; row < entries.size(); ++row)
            if (Stored(Position(row), "title") != entries[row])
                return false;
        return true;
    }

    bool Modified() const { return editor.window().ControlFile()->IsModified(); }
    QString Caption() const { return editor.control<QGroupBox>("gbImageProperties")->title(); }
    bool EditEnabled() const { return editor.control<QPushButton>("bnEdit")->isEnabled(); }
    bool DeleteEnabled() const { return editor.control<QPushButton>("bnDelete")->isEnabled(); }

private:
    // Holds the copy that LoadText writes and removes it when the Channel ends.
    QTemporaryDir FDir;
};

// Lets ImageFields travel through the test tables, which store their values as QVariant. It has to
// stand at global scope and before the first use as a column type.
Q_DECLARE_METATYPE(ImageFields)

namespace {

// QCOMPARE needs this. It sits in the same unnamed namespace as ImageFields, where
// argument-dependent lookup finds it.
bool operator==(const ImageFields& a, const ImageFields& b)
{
    return a.title == b.title && a.image == b.image && a.thumb == b.thumb && a.bg == b.bg &&
           a.fg == b.fg;
}

// Prints all five fields when a comparison fails. QTest::toString allocates the text and the test
// framework frees it.
char* toString(const ImageFields& f)
{
    return QTest::toString(
        QStringLiteral("{%1 | %2 | %3 | %4 | %5}").arg(f.title, f.image, f.thumb, f.bg, f.fg));
}

// Still with the placeholder: constants are built before any server runs, so only SetFields can
// supply the real address.
const QString kOk = QStringLiteral("%BASE%/pics/ok.jpg");
const QString kOkThumb = QStringLiteral("%BASE%/thumbs/ok.jpg");

// Refusals shared by Add and Edit: the first failed check decides, in the order of the checks.
void RefusalRows(bool withTitleClash)
{
    // The requests column shows how far the checks got. A refusal before the first probe leaves it
    // empty, one between the probes leaves one entry, and one after both leaves two.
    QTest::addColumn<ImageFields>("fields");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("requests");

    const QStringList none;
    const QStringList image{QStringLiteral("/pics/ok.jpg")};
    const QStringList both{QStringLiteral("/pics/ok.jpg"), QStringLiteral("/thumbs/ok.jpg")};

    // The thumbnail address is good, yet nothing is sent: the empty image address is refused
    // before any probe.
    QTest::newRow("1 empty image address")
        << ImageFields{"Glacier", "", kOkThumb, "#000000", "#FFFFFF"} << kNoURL << none;
    QTest::newRow("2 https address")
        << ImageFields{"Glacier", "https://%HOST%/pics/ok.jpg", "", "#000000", "#FFFFFF"}
        << kImageWhole << none;
    QTest::newRow("2 no scheme") << ImageFields{"Glacier", "%HOST%/pics/ok.jpg", "", "#000000",
                                                "#FFFFFF"}
                                 << kImageWhole << none;
    // "http://" anywhere passes check 2; the probe then fails on the https address, before
    // anything is sent.
    QTest::newRow("3 http:// after other text")
        << ImageFields{"Glacier", "https://%HOST%/go?to=http://%HOST%/pics/ok.jpg", "", "#000000",
                       "#FFFFFF"}
        << kImageMissing << none;
    // The 404 ends the command at once, so the valid thumbnail address is not asked for.
    QTest::newRow("3 image not found")
        << ImageFields{"Glacier", "%BASE%/pics/missing.jpg", kOkThumb, "#000000", "#FFFFFF"}
        << kImageMissing << QStringList{QStringLiteral("/pics/missing.jpg")};
    // The thumbnail's text is looked at only after the image probe has succeeded, hence the one
    // request.
    QTest::newRow("4 thumbnail without scheme")
        << ImageFields{"Glacier", kOk, "%HOST%/thumbs/ok.jpg", "#000000", "#FFFFFF"} << kThumbWhole
        << image;
    QTest::newRow("5 thumbnail not found")
        << ImageFields{"Glacier", kOk, "%BASE%/thumbs/missing.jpg", "#000000", "#FFFFFF"}
        << kThumbMissing
        << QStringList{QStringLiteral("/pics/ok.jpg"), QStringLiteral("/thumbs/missing.jpg")};
    // Both colours would be refused, so the message shows that the font colour is checked first.
    // Both requests show that colours come after the probes.
    QTest::newRow("6 both colours wrong, font first")
        << ImageFields{"Glacier", kOk, kOkThumb, "black", "white"} << kFontColour << both;
    // The blank is not trimmed: "#FFFFFF " has eight characters and is refused. The thumbnail is
    // empty, so only the image is probed.
    QTest::newRow("6 font colour with a trailing blank")
        << ImageFields{"Glacier", kOk, "", "#000000", "#FFFFFF "} << kFontColour << image;
    // G is no hexadecimal digit. The font colour is valid, which lets the command reach the
    // background check.
    QTest::newRow("7 background colour wrong")
        << ImageFields{"Glacier", kOk, kOkThumb, "#12345G", "#FFFFFF"} << kBackgroundColour << both;
    // Add compares titles without regard to case, so "sunset" clashes with "Sunset". Edit leaves
    // this row out because it would go through there.
    if (withTitleClash)
        QTest::newRow("8 title of another image in other case")
            << ImageFields{"sunset", kOk, kOkThumb, "#000000", "#FFFFFF"} << kTitleTaken << both;
}

} // namespace

// Each test builds its own Channel, so no server, window or document carries over from one row to
// the next.
class TestImages : public QObject {
    Q_OBJECT

private slots:
    void addRefusals_data() { RefusalRows(true); }
    void addRefusals();
    void editRefusals_data() { RefusalRows(false); }
    void editRefusals();

    void addPutsTheImageInPlace_data();
    void addPutsTheImageInPlace();
    void derivedTitles();
    void addAtStartUpLeavesEditAndDeleteDisabled();
    void addScrollsToTheNewEntry_data();
    void addScrollsToTheNewEntry();

    void editChangesTheSelectedImage_data();
    void editChangesTheSelectedImage();

    void deleteRenumbers_data();
    void deleteRenumbers();

    void imageCommandsAfterAFailedLoadWorkOnTheOpenFile();

    void cancelCountsAsNotFound_data();
    void cancelCountsAsNotFound();
    void windowRunsWhileAProbeWaits();
    void cancelClosesTheConnection_data();
    void cancelClosesTheConnection();
    void aCheckNeverWaitsBehindCancelledOnes();
};

void TestImages::addRefusals()
{
    QFETCH(ImageFields, fields);
    QFETCH(QString, message);
    QFETCH(QStringList, requests);
    Channel channel;
    QVERIFY(channel.Load());
    channel.SetFields(fields);
    // Taken after the placeholders are replaced and before the press, so it is exactly what must
    // still be there after the refusal.
    const ImageFields typed = channel.ShownFields();

    // A list with one text also proves that the checks stop at the first failure and no second box
    // follows.
    QCOMPARE(channel.Press("bnAdd"), QStringList{message});
    QCOMPARE(channel.Requests(), requests);
    // Nothing is created, and the fields keep what the user typed.
    QCOMPARE(channel.Entries(), (QStringList{"alps", "Beach", "Sunset"}));
    QCOMPARE(channel.StoredTitles(), (QStringList{"Sunset", "alps", "Beach"}));
    // This holds only because loading leaves the file unmodified, so a change could come from the
    // refused command alone.
    QVERIFY(!channel.Modified());
    QCOMPARE(channel.ShownFields(), typed);
}

void TestImages::editRefusals()
{
    QFETCH(ImageFields, fields);
    QFETCH(QString, message);
    QFETCH(QStringList, requests);
    Channel channel;
    QVERIFY(channel.Load());
    channel.Select(QStringLiteral("Beach"));
    // Beach is listed in row 1 but stored at position 2, so the two numbers in this test differ on
    // purpose.
    const ImageFields before = Channel::StoredImage(2);
    channel.SetFields(fields);

    QCOMPARE(channel.Press("bnEdit"), QStringList{message});
    QCOMPARE(channel.Requests(), requests);
    QCOMPARE(Channel::StoredImage(2), before);
    QCOMPARE(channel.Entries(), (QStringList{"alps", "Beach", "Sunset"}));
    QCOMPARE(channel.SelectedRow(), 1);
    QVERIFY(!channel.Modified());
}

void TestImages::addPutsTheImageInPlace_data()
{
    QTest::addColumn<ImageFields>("fields");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("row");

    // Glacier sorts between Beach and Sunset, hence row 2 of four.
    QTest::newRow("all fields") << ImageFields{"Glacier", kOk, kOkThumb, "#102030", "#ffffff"}
                                << QStringList{"/pics/ok.jpg", "/thumbs/ok.jpg"}
                                << QStringList{"alps", "Beach", "Glacier", "Sunset"} << 2;
    // No thumbnail probe, and the placeholder gives way to the empty text.
    QTest::newRow("empty thumbnail")
        << ImageFields{"Aurora", kOk, "", "#000000", "#FFFFFF"} << QStringList{"/pics/ok.jpg"}
        << QStringList{"alps", "Aurora", "Beach", "Sunset"} << 1;
    // The scheme is accepted in any case, and the colour checks let through text in front of the #
    // as well as a bare FFF. Sorting ignores case too: zenith comes last, although alps comes
    // first.
    QTest::newRow("upper-case scheme, loose colour texts stored as typed")
        << ImageFields{"zenith", "HTTP://%HOST%/pics/ok.jpg", "hTtP://%HOST%/thumbs/ok.jpg",
                       "label#00ff00", "FFF"}
        << QStringList{"/pics/ok.jpg", "/thumbs/ok.jpg"}
        << QStringList{"alps", "Beach", "Sunset", "zenith"} << 3;
}

void TestImages::addPutsTheImageInPlace()
{
    QFETCH(ImageFields, fields);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, entries);
    QFETCH(int, row);
    Channel channel;
    QVERIFY(channel.Load());
    channel.SetFields(fields);
    const ImageFields typed = channel.ShownFields();

    QCOMPARE(channel.Press("bnAdd"), QStringList());
    QCOMPARE(channel.Requests(), requests);
    // The probe names the image's own address as its referer.
    QCOMPARE(channel.server.requests().front().header("referer"),
             std::optional(typed.image.toStdString()));

    QCOMPARE(channel.Entries(), entries);
    // The list sorts the entry in, but the document appends it: positions 0 to 2 are taken, so the
    // new image gets 3 whatever its row.
    QCOMPARE(channel.Position(row), 3);
    QCOMPARE(Channel::StoredImage(3), typed);
    QVERIFY(channel.EntriesMatchDocument());
    QVERIFY(channel.Modified());
    // The new entry is selected, but the display stays with the image selected before.
    QCOMPARE(channel.SelectedRow(), row);
    QCOMPARE(channel.Caption(), QStringLiteral("Image Properties (1)"));
    QCOMPARE(channel.ShownFields(), typed);
}

void TestImages::derivedTitles()
{
    Channel channel;
    QVERIFY(channel.Load());

    // With no title typed, the last part of the address becomes the title. Both addresses end in
    // a.jpg, and the second is still added: a derived title is not refused as a duplicate, as a
    // typed one would be.
    channel.SetFields({"", "%BASE%/pics/a.jpg", "", "#000000", "#FFFFFF"});
    QCOMPARE(channel.Press("bnAdd"), QStringList());
    channel.SetFields({"", "%BASE%/other/a.jpg", "", "#000000", "#FFFFFF"});
    QCOMPARE(channel.Press("bnAdd"), QStringList());

    QCOMPARE(channel.Entries(), (QStringList{"a.jpg", "a.jpg", "alps", "Beach", "Sunset"}));
    // The second a.jpg goes below the first, so positions 3 and 4 follow each other. The loaded
    // entries keep 1, 2 and 0.
    QCOMPARE(channel.Positions(), (QList<int>{3, 4, 1, 2, 0}));
    QCOMPARE(Channel::Stored(3, "title"), QStringLiteral("a.jpg"));
    QCOMPARE(Channel::Stored(4, "title"), QStringLiteral("a.jpg"));
    // The selection goes to the first a.jpg, which is not the image just added.
    QCOMPARE(channel.SelectedRow(), 0);
    // The two entries read alike, so only the carried position tells which one is selected.
    QCOMPARE(channel.Position(channel.SelectedRow()), 3);

    // An address ending in "/" has no file name: the title stays empty.
    channel.SetFields({"", "%BASE%/pics/", "", "#000000", "#FFFFFF"});
    QCOMPARE(channel.Press("bnAdd"), QStringList());
    QCOMPARE(channel.Entries().first(), QString());
    // An empty text sorts before all others. Three loaded images and two added ones occupy
    // positions 0 to 4, so this one gets 5.
    QCOMPARE(channel.Positions().first(), 5);
    QCOMPARE(channel.SelectedRow(), 0);
    QCOMPARE(Channel::Stored(5, "title"), QString());
    QVERIFY(channel.EntriesMatchDocument());
}

void TestImages::addAtStartUpLeavesEditAndDeleteDisabled()
{
    Channel channel;
    // No file is loaded here: Add works on the document the editor starts with.
    channel.SetFields({"Glacier", kOk, kOkThumb, "#000000", "#FFFFFF"});
    const ImageFields typed = channel.ShownFields();

    QCOMPARE(channel.Press("bnAdd"), QStringList());

    QCOMPARE(channel.Entries(), QStringList{"Glacier"});
    // The new entry is selected but not displayed. The caption therefore carries no number, and
    // the two buttons stay disabled in spite of the selection.
    QCOMPARE(channel.SelectedRow(), 0);
    QVERIFY(!channel.EditEnabled());
    QVERIFY(!channel.DeleteEnabled());
    QCOMPARE(channel.Caption(), QStringLiteral("Image Properties"));
    QCOMPARE(channel.ShownFields(), typed);
    QCOMPARE(Channel::StoredImage(0), typed);
    QVERIFY(channel.EntriesMatchDocument());
}

void TestImages::addScrollsToTheNewEntry_data()
{
    QTest::addColumn<bool>("fromTheEnd");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("row");
    // The 80 loaded titles run from "Image 0000" to "Image 0079" in rows 0 to 79. Zenith sorts
    // after them into row 80, and Aurora before them into row 0.
    QTest::newRow("below the rows shown") << false << "Zenith" << 80;
    QTest::newRow("above the rows shown") << true << "Aurora" << 0;
}

void TestImages::addScrollsToTheNewEntry()
{
    QFETCH(bool, fromTheEnd);
    QFETCH(QString, title);
    QFETCH(int, row);
    Channel channel;
    QVERIFY(channel.LoadMany(80));
    // The list has to be on the current page, or its rows would have no real place on the screen
    // to measure.
    channel.editor.control<QTabWidget>("PageControl1")
        ->setCurrentWidget(channel.editor.control<QWidget>("tsChannelImages"));
    QListView* list = channel.List();
    if (fromTheEnd)
        list->scrollToBottom();
    // Lets pending layout and scrolling finish, so the rectangles measured next are final.
    QCoreApplication::processEvents();
    // True only if the whole row lies inside the viewport. For a row that does not exist yet, such
    // as 80 before the Add, the rectangle is null and the answer is false.
    const auto shown = [list](int at) {
        return list->viewport()->rect().contains(list->visualRect(list->model()->index(at, 0)));
    };
    // Without this the later check would prove nothing, since a row already in view needs no
    // scrolling.
    QVERIFY(!shown(row));
    const QString caption = channel.Caption();
    channel.SetFields({title, kOk, "", "#000000", "#FFFFFF"});

    QCOMPARE(channel.Press("bnAdd"), QStringList());
    QCoreApplication::processEvents();
    QCOMPARE(channel.Entries().value(row), title);
    QCOMPARE(channel.SelectedRow(), row);
    QVERIFY(shown(row));
    // The display stays with the image shown before.
    QCOMPARE(channel.Caption(), caption);
}

void TestImages::editChangesTheSelectedImage_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");

    // The selected entry's own title is in the list (code 8); Edit goes on.
    QTest::newRow("same title") << "Beach"
                                << "Beach" << QStringList{"alps", "Beach", "Sunset"};
    // Differs from Sunset only in case. Add would refuse this title, while Edit takes it and
    // leaves two entries that match apart from case.
    QTest::newRow("title of another image") << "Beach"
                                            << "SUNSET" << QStringList{"alps", "SUNSET", "Sunset"};
    // The entry keeps its row: the list is not sorted again.
    QTest::newRow("renamed out of order") << "alps"
                                          << "zebra" << QStringList{"zebra", "Beach", "Sunset"};
    // Unlike Add, Edit does not derive a title from the address. The entry stays in row 2,
    // although an empty text would sort first.
    QTest::newRow("empty title stays empty") << "Sunset"
                                             << "" << QStringList{"alps", "Beach", ""};
}

void TestImages::editChangesTheSelectedImage()
{
    QFETCH(QString, select);
    QFETCH(QString, title);
    QFETCH(QStringList, entries);
    Channel channel;
    QVERIFY(channel.Load());
    channel.Select(select);
    const int row = channel.SelectedRow();
    // Read before the command, because afterwards the entry may bear another title and could not
    // be found by its old one.
    const int position = channel.Position(row);
    const QString caption = channel.Caption();
    channel.SetFields(
        {title, "%BASE%/pics/new.jpg", "%BASE%/thumbs/new.jpg", "#00ff00", "#0000FF"});
    const ImageFields typed = channel.ShownFields();

    QCOMPARE(channel.Press("bnEdit"), QStringList());
    QCOMPARE(channel.Requests(), (QStringList{"/pics/new.jpg", "/thumbs/new.jpg"}));

    QCOMPARE(Channel::StoredImage(position), typed);
    QCOMPARE(channel.Entries(), entries);
    // The positions are those from loading in each row of the table: Edit changes an image where
    // it stands and neither moves nor renumbers any.
    QCOMPARE(channel.Positions(), (QList<int>{1, 2, 0}));
    QCOMPARE(channel.SelectedRow(), row);
    QCOMPARE(channel.Caption(), caption);
    QVERIFY(channel.Modified());
    QCOMPARE(dmGlobal->GetImageCount(), 3);
}

void TestImages::deleteRenumbers_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<QStringList>("stored");

    // Beach has position 2, the last, so alps keeps 1 and Sunset keeps 0.
    QTest::newRow("highest position") << "Beach" << QStringList{"alps", "Sunset"}
                                      << QList<int>{1, 0} << QStringList{"Sunset", "alps"};
    // Positions above the deleted one move down by one: alps goes from 1 to 0 and Beach from 2 to
    // 1.
    QTest::newRow("position 0") << "Sunset" << QStringList{"alps", "Beach"} << QList<int>{0, 1}
                                << QStringList{"alps", "Beach"};
    // alps has position 1, so Sunset below it keeps 0 and Beach goes from 2 to 1.
    QTest::newRow("middle position") << "alps" << QStringList{"Beach", "Sunset"} << QList<int>{1, 0}
                                     << QStringList{"Sunset", "Beach"};
}

void TestImages::deleteRenumbers()
{
    QFETCH(QString, select);
    QFETCH(QStringList, entries);
    QFETCH(QList<int>, positions);
    QFETCH(QStringList, stored);
    Channel channel;
    QVERIFY(channel.Load());
    channel.Select(select);
    const QString caption = channel.Caption();
    // Kept for two purposes: to show that the display outlives the image, and as the expected
    // content when Add brings it back.
    const ImageFields shown = channel.ShownFields();

    // The empty list also means that Delete asks no question first.
    QCOMPARE(channel.Press("bnDelete"), QStringList());
    QCOMPARE(channel.Entries(), entries);
    QCOMPARE(channel.Positions(), positions);
    QCOMPARE(Channel::StoredTitles(), stored);
    QVERIFY(channel.EntriesMatchDocument());
    QVERIFY(channel.Modified());
    // Nothing is selected; the display still shows the deleted image, and the buttons keep
    // their state.
    QCOMPARE(channel.SelectedRow(), -1);
    QCOMPARE(channel.Caption(), caption);
    QCOMPARE(channel.ShownFields(), shown);
    QVERIFY(channel.EditEnabled());
    QVERIFY(channel.DeleteEnabled());

    // Edit and Delete do nothing without a selection.
    QCOMPARE(channel.Press("bnEdit"), QStringList());
    QCOMPARE(channel.Press("bnDelete"), QStringList());
    QCOMPARE(channel.Entries(), entries);
    QCOMPARE(Channel::StoredTitles(), stored);
    // The fields still hold an address that Edit could check, so an empty list shows that it stops
    // before any probe.
    QVERIFY(channel.Requests().isEmpty());

    // Add brings the deleted image back from the fields that still show it.
    QCOMPARE(channel.Press("bnAdd"), QStringList());
    // Two images remain at positions 0 and 1, so the returning one is appended at 2, wherever it
    // was stored before.
    QCOMPARE(Channel::StoredImage(2), shown);
    QCOMPARE(channel.Entries().value(channel.SelectedRow()), select);
    QCOMPARE(channel.Position(channel.SelectedRow()), 2);
    QVERIFY(channel.EntriesMatchDocument());
}

void TestImages::imageCommandsAfterAFailedLoadWorkOnTheOpenFile()
{
    Channel channel;
    QVERIFY(channel.Load());
    const TControlFile* open = channel.editor.window().ControlFile();
    channel.Select(QStringLiteral("Beach"));
    // The drop handler is called directly, so the failure arrives here as an exception and no box
    // appears.
    bool failed = false;
    try {
        channel.editor.window().JvDragDrop1Drop(
            {GuiTest::Fixture(QStringLiteral("images/broken.xml"))});
    } catch (const std::exception&) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(channel.editor.window().ControlFile(), open);
    channel.SetFields({"Glacier", kOk, kOkThumb, "#000000", "#FFFFFF"});

    // The file that stayed open takes every command as before the failed load.
    QCOMPARE(channel.Press("bnEdit"), QStringList());
    // Beach was selected before the failed load, and Edit changes that entry. This shows that the
    // selection outlived the failure as well.
    QCOMPARE(channel.Entries(), (QStringList{"alps", "Glacier", "Sunset"}));
    channel.SetFields({"Moraine", kOk, kOkThumb, "#000000", "#FFFFFF"});
    QCOMPARE(channel.Press("bnAdd"), QStringList());
    QCOMPARE(channel.Entries(), (QStringList{"alps", "Glacier", "Moraine", "Sunset"}));
    channel.Select(QStringLiteral("alps"));
    QCOMPARE(channel.Press("bnDelete"), QStringList());
    QCOMPARE(channel.Entries(), (QStringList{"Glacier", "Moraine", "Sunset"}));
    QVERIFY(channel.EntriesMatchDocument());
}

void TestImages::cancelCountsAsNotFound_data()
{
    QTest::addColumn<ImageFields>("fields");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("requests");

    // A cancelled image probe ends the command, so the thumbnail is not requested. In the
    // thumbnail row the image is found first, and both addresses appear.
    QTest::newRow("image") << ImageFields{"Glacier", "%BASE%/pics/silent.jpg", kOkThumb, "#000000",
                                          "#FFFFFF"}
                           << QStringLiteral("Checking the image address…") << kImageMissing
                           << QStringList{"/pics/silent.jpg"};
    QTest::newRow("thumbnail") << ImageFields{"Glacier", kOk, "%BASE%/thumbs/silent.jpg", "#000000",
                                              "#FFFFFF"}
                               << QStringLiteral("Checking the thumbnail address…") << kThumbMissing
                               << QStringList{"/pics/ok.jpg", "/thumbs/silent.jpg"};
    // The server finds the image, but only long after the cancel: that late answer is dropped.
    QTest::newRow("found after the cancel")
        << ImageFields{"Glacier", "%BASE%/pics/late.jpg", "", "#000000", "#FFFFFF"}
        << QStringLiteral("Checking the image address…") << kImageMissing
        << QStringList{"/pics/late.jpg"};
}

void TestImages::cancelCountsAsNotFound()
{
    QFETCH(ImageFields, fields);
    QFETCH(QString, label);
    QFETCH(QString, message);
    QFETCH(QStringList, requests);
    Channel channel;
    // This server never answers: only the cancel ends the wait (the probe's own time-outs
    // are far longer than the test).
    channel.server.setResponseFor("/pics/silent.jpg", HttpReply::hang());
    channel.server.setResponseFor("/thumbs/silent.jpg", HttpReply::hang());
    // The headers come after five seconds, much later than the cancel.
    channel.server.setResponseFor(
        "/pics/late.jpg",
        HttpReply().pause(std::chrono::seconds(5)).send(HttpReply::statusHead(200)));
    QVERIFY(channel.Load());
    channel.SetFields(fields);

    QString shownLabel;
    bool applicationModal = false;
    // Set up before the press, because the command waits in the modal box and Press does not
    // return until that box is gone. The handler runs during that wait.
    GuiTest::WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QProgressDialog*>(modal);
        if (!box)
            return;
        shownLabel = box->labelText();
        // Application-modal means the user cannot change the fields or start another command while
        // the probe is out.
        applicationModal = box->windowModality() == Qt::ApplicationModal;
        // QProgressDialog gives no access to its cancel button, so it is searched for by its text.
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Cancel"))
                button->click();
    });
    // The user gets the same message as for a missing file; there is no separate text for a
    // cancel.
    QCOMPARE(channel.Press("bnAdd"), QStringList{message});

    QVERIFY(!GuiTest::Watchdog());
    QCOMPARE(shownLabel, label);
    QVERIFY(applicationModal);
    QCOMPARE(channel.Requests(), requests);
    QCOMPARE(channel.Entries(), (QStringList{"alps", "Beach", "Sunset"}));
    QCOMPARE(dmGlobal->GetImageCount(), 3);
    // The box must be gone as well, or it would go on blocking the window.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestImages::windowRunsWhileAProbeWaits()
{
    Channel channel;
    // A delay of 1.5 seconds leaves the box time to appear and still ends in a good answer.
    channel.server.setResponseFor(
        "/pics/slow.jpg",
        HttpReply().pause(std::chrono::milliseconds(1500)).send(HttpReply::statusHead(200)));
    QVERIFY(channel.Load());
    channel.SetFields({"Glacier", "%BASE%/pics/slow.jpg", "", "#000000", "#FFFFFF"});

    // Timers of the GUI thread keep firing while the probe waits, and the box that shows
    // the wait closes by itself when the answer comes.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    bool boxShown = false;
    // This handler only takes note of the box and does not touch it, so any closing is the
    // program's own doing.
    GuiTest::WhenModal(
        [&](QWidget* modal) { boxShown = qobject_cast<QProgressDialog*>(modal) != nullptr; });

    QCOMPARE(channel.Press("bnAdd"), QStringList());
    ticker.stop();

    QVERIFY(boxShown);
    QVERIFY(!GuiTest::Watchdog());
    // About 75 ticks of 20 ms fit into the 1500 ms delay. One is enough here, so a slow machine
    // does not fail the test.
    QVERIFY2(ticks > 0, "the event loop stood still during the probe");
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(channel.Entries(), (QStringList{"alps", "Beach", "Glacier", "Sunset"}));
}

// How the user can end the wait in the box: each must end the request itself, not only the
// wait for it, so that the server sees the connection closed.
void TestImages::cancelClosesTheConnection_data()
{
    // The number picks the branch in the test: 0 clicks the button, 1 presses the key, and
    // anything else closes the box.
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel button") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("box closed") << 2;
}

void TestImages::cancelClosesTheConnection()
{
    QFETCH(int, how);
    Channel channel;
    channel.server.setResponseFor("/pics/silent.jpg", HttpReply::hang());
    QVERIFY(channel.Load());
    channel.SetFields({"Glacier", "%BASE%/pics/silent.jpg", "", "#000000", "#FFFFFF"});

    bool requestSeenFirst = false;
    GuiTest::WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QProgressDialog*>(modal);
        if (!box)
            return;
        // Waits until the request has reached the server. A cancel that came earlier might leave
        // no connection whose closing could be seen.
        requestSeenFirst = channel.server.waitForRequests(1, std::chrono::seconds(5));
        if (how == 0) {
            for (QPushButton* button : box->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Cancel"))
                    button->click();
        } else if (how == 1) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            box->close();
        }
    });
    QCOMPARE(channel.Press("bnAdd"), QStringList{kImageMissing});
    QVERIFY(!GuiTest::Watchdog());
    QVERIFY(requestSeenFirst);
    // The server's reply to this address never ends by itself, so a connection closed within one
    // second was given up by the editor.
    QVERIFY2(channel.server.waitForClosed(1, std::chrono::seconds(1)),
             "the request ran on after the cancel");
}

// Twenty checks cancelled against a server that never answers leave nothing behind that a
// new check has to wait for.
void TestImages::aCheckNeverWaitsBehindCancelledOnes()
{
    Channel channel;
    channel.server.setResponseFor("/pics/silent.jpg", HttpReply::hang());
    // A second server for the last check only. Its request count starts at 0, and the twenty
    // silent requests do not touch it.
    HttpTestServer prompt;
    QVERIFY(channel.Load());
    for (int i = 0; i < 20; ++i) {
        channel.SetFields({"Glacier", "%BASE%/pics/silent.jpg", "", "#000000", "#FFFFFF"});
        // Set up anew for each round, since each press brings up its own box.
        GuiTest::WhenModal([](QWidget* modal) {
            if (auto* box = qobject_cast<QProgressDialog*>(modal))
                QTest::keyClick(box, Qt::Key_Escape);
        });
        QCOMPARE(channel.Press("bnAdd"), QStringList{kImageMissing});
        QVERIFY(!GuiTest::Watchdog());
    }

    channel.SetFields(
        {"Glacier", QString::fromStdString(prompt.url("/pics/ok.jpg")), "", "#000000", "#FFFFFF"});
    // A box may show on a slow machine, but it must close by itself: one that is still open
    // after three seconds is cancelled, and the image is then not added.
    GuiTest::WhenModal([](QWidget*) {}, 3000);
    // An empty list means the image was found and added. A check that was stuck would be cancelled
    // and return the message for a missing image.
    QCOMPARE(channel.Press("bnAdd"), QStringList());
    // No thumbnail was given, so one request is the whole check.
    QCOMPARE(prompt.requestCount(), std::size_t{1});
    QCOMPARE(channel.Entries(), (QStringList{"alps", "Beach", "Glacier", "Sunset"}));
}

// The class is declared in a .cpp file, so the code that moc generates for it has to be included
// here.
NIMRA_GUI_TEST_MAIN(TestImages)
#include "tst_images.moc"
