// Many images at once from pasted or dropped addresses, on the real window against real
// servers on 127.0.0.1 (several ports standing for several hosts): the rows' states, the
// requests the servers saw, the file after "Add" compared with the file that adding the same
// rows one by one with Add makes, and Cancel while the checks run.
#include "GuiTest.h"

#include "ui/addimages/AddImagesDialog.h"
#include "ui/common/Dialogs.h"
#include "ui/FrmMain.h"
#include "ui/addimages/ImageListAddresses.h"
#include "HttpTestServer.h"
#include "model/uControlFile.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <map>
#include <set>

using GuiTest::Editor;
using testsupport::HttpReply;
using testsupport::HttpTestServer;
using namespace std::chrono_literals;

namespace {

const QString kExamplePattern = QStringLiteral("{folder}/thumbs/{stem}_t{ext}");

void Remember(const QString& rule, const QString& pattern = kExamplePattern)
{
    // The program's own settings (organisation and application names).
    QSettings settings;
    settings.setValue(QStringLiteral("AddImages/thumbnailRule"), rule);
    settings.setValue(QStringLiteral("AddImages/thumbnailPattern"), pattern);
}

// One row of the dialog as the user reads it.
QString RowText(const TAddImagesModel& rows, int row)
{
    QStringList cells;
    for (int column = 0; column < TAddImagesModel::Columns; ++column)
        cells.append(rows.index(row, column).data().toString());
    return cells.join(u'|');
}

QStringList RowTexts(const TAddImagesModel& rows)
{
    QStringList texts;
    for (int row = 0; row < rows.rowCount(); ++row)
        texts.append(RowText(rows, row));
    return texts;
}

bool ChecksDone(TAddImagesDialog* dialog)
{
    return QTest::qWaitFor([dialog] { return dialog->Rows().Checking() == 0; }, 20000);
}

// Runs action on the "Add Images" dialog when it opens; fails instead of hanging when it
// does not open or stays open.
struct DialogSeen {
    bool opened = false;
};
std::shared_ptr<DialogSeen> WhenAddImages(std::function<void(TAddImagesDialog*)> action)
{
    auto seen = std::make_shared<DialogSeen>();
    GuiTest::WhenModal(
        [seen, action](QWidget* modal) {
            if (auto* dialog = qobject_cast<TAddImagesDialog*>(modal)) {
                seen->opened = true;
                action(dialog);
            }
        },
        30000);
    return seen;
}

QPushButton* Button(TAddImagesDialog* dialog, const char* name)
{
    return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
}

// The window with a channel of two images loaded from a file.
struct Channel {
    Editor editor;
    QTemporaryDir dir;
    QString fileName;

    explicit Channel(const QString& images)
    {
        fileName = dir.filePath(QStringLiteral("channel.xml"));
        QFile file(fileName);
        if (file.open(QIODevice::WriteOnly))
            file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<provider>\r\n"
                                      "  <title>Batch</title>\r\n  <images>\r\n%1  </images>\r\n"
                                      "</provider>\r\n")
                           .arg(images)
                           .toUtf8());
        file.close();
        editor.window().JvDragDrop1Drop({fileName});
        // The picture preview would fetch from the same servers; these tests count requests.
        editor.control<QWidget>("ImagePreview")->hide();
        editor.control<QTabWidget>("PageControl1")
            ->setCurrentWidget(editor.control<QWidget>("tsChannelImages"));
    }

    QListView* List() const { return editor.control<QListView>("lbImages"); }

    void Paste(const QString& text) const
    {
        QApplication::clipboard()->setText(text);
        List()->setFocus();
        QTest::keyClick(List(), Qt::Key_V, Qt::ControlModifier);
    }

    QByteArray Save(const QString& name) const
    {
        const QString path = dir.filePath(name);
        Dialogs::setNextFileName(path);
        editor.window().bnSaveClick();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

QString Image(const QString& title, const std::string& loc)
{
    return QStringLiteral("    <image>\r\n      <title>%1</title>\r\n      <loc>%2</loc>\r\n"
                          "      <thumb></thumb>\r\n      <background>#000000</background>\r\n"
                          "      <font>#FFFFFF</font>\r\n    </image>\r\n")
        .arg(title, QString::fromStdString(loc));
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A 200 answer carrying a PNG whose left part (share of the width) is in one colour and the
// rest in another.
HttpReply Picture(QColor left, QColor right, double share)
{
    QImage picture(QSize(90, 60), QImage::Format_RGB32);
    picture.fill(right);
    QPainter(&picture).fillRect(0, 0, int(90 * share), 60, left);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    HttpReply reply;
    reply.send(HttpReply::statusHead(200, {{"Content-Type", "image/png"},
                                           {"Content-Length", std::to_string(bytes.size())}}) +
               bytes.toStdString());
    return reply;
}

} // namespace

class TestAddImages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        GuiTest::ResetWatchdog();
        Dialogs::resetSeam();
        Remember(QStringLiteral("none"));
    }

    void batchIsAddOneRowAtATime();
    void cancelEndsEveryCheckAndAddsNothing_data();
    void cancelEndsEveryCheckAndAddsNothing();
    void dropAndPasteOpenTheSameRows();
    void titlesMadeUniqueAndColoursForAllRows();
    void thumbnailRulePreviewedAppliedAndRemembered();
    void menuEntryAndPlaceholder();
    void pasteAfterAFailedLoadAddsToTheOpenFile();
    void batchIsOneStepOfTheHistory();
    void batchSelectsAndShowsItsFirstImageSoEditChangesIt();
    void coloursFromEachPicture();
    void leftOutRowsAreCopiedToPasteAgain();
};

// Twenty-odd pasted lines over two servers and a closed port: a thumbnail pattern, 404s, an
// https address, a title twice in the batch, a title and an address the file already has,
// lines that are no address, control characters and a zero byte.
void TestAddImages::batchIsAddOneRowAtATime()
{
    HttpTestServer a;
    HttpTestServer b;
    std::string closed;
    {
        HttpTestServer gone;
        closed = gone.url("/pics/gone.jpg");
    }
    a.setResponseFor("/pics/missing.jpg", HttpReply::status(404));
    b.setResponseFor("/pics/thumbs/p05_t.jpg", HttpReply::status(404));
    b.setResponseFor("/pics/p16.jpg", HttpReply::status(500));
    const auto A = [&](const char* path) { return Q(a.url(path)); };
    const auto B = [&](const char* path) { return Q(b.url(path)); };
    Remember(QStringLiteral("pattern"));

    const QStringList pasted = {
        A("/pics/p01.jpg"),
        A("/pics/p02.jpg"),
        A("/pics/missing.jpg"),
        B("/pics/p04.jpg"),
        B("/pics/p05.jpg"),
        QStringLiteral("https://127.0.0.1:%1/pics/secure.jpg").arg(a.port()),
        B("/gallery/p01.jpg"),
        A("/pics/SUNSET.JPG"),
        Q(closed),
        QStringLiteral("pics/p10.jpg"),
        A("/pics/p01.jpg"),
        A("/old/sunset.jpg"),
        A("/pics/p13.jpg"),
        B("/pics/p14.jpg"),
        A("/pics/p15.jpg"),
        B("/pics/p16.jpg"),
        A("/pics/bad\u0001.jpg"),
        A("/pics/nul") + QChar(0) + ".jpg",
        B("/pics/p19.jpg"),
        A("/pics/p20.jpg"),
    };
    // Windows line ends, blanks around the lines, blank lines between them.
    const QString clipboard = "  " + pasted.mid(0, 10).join("\r\n") + " \r\n\r\n\t" +
                              pasted.mid(10).join("\r\n") + "\r\n";

    const QString ready = QStringLiteral("ready");
    const QString notFound = QStringLiteral("I can't find the image you pointed too (%1)");
    const QString thumbNotFound =
        QStringLiteral("I can't find the thumbnail you pointed too. (%1)");
    const QString whole = QStringLiteral("Make sure you enter the WHOLE path for the image URL");
    const QString unique = QStringLiteral("You're Image title must be unique");
    const auto thumb = [](const QString& image) {
        const int slash = int(image.lastIndexOf(u'/'));
        const QString name = image.mid(slash + 1);
        return image.left(slash) + "/thumbs/" + name.left(name.lastIndexOf(u'.')) + "_t" +
               name.mid(name.lastIndexOf(u'.'));
    };
    const auto row = [&](const QString& title, const QString& image, const QString& state) {
        return QStringList{title, image, thumb(image), "#000000", "#FFFFFF", state}.join(u'|');
    };
    const QStringList expected = {
        row("p01.jpg", pasted[0], ready),
        row("p02.jpg", pasted[1], ready),
        row("missing.jpg", pasted[2], notFound.arg("404 Not Found")),
        row("p04.jpg", pasted[3], ready),
        row("p05.jpg", pasted[4], thumbNotFound.arg("404 Not Found")),
        row("secure.jpg", pasted[5], whole),
        row("p01.jpg", pasted[6], unique),    // the later of two rows with one title
        row("SUNSET.JPG", pasted[7], unique), // the list has sunset.jpg
        row("gone.jpg", pasted[8], notFound.arg("connection refused")),
        row("p10.jpg", pasted[9], whole),
        row("p01.jpg", pasted[10], unique),    // the same address again: asked once
        row("sunset.jpg", pasted[11], unique), // an address the file has
        row("p13.jpg", pasted[12], ready),
        row("p14.jpg", pasted[13], ready),
        row("p15.jpg", pasted[14], ready),
        row("p16.jpg", pasted[15], notFound.arg("500 Internal Server Error")),
        row(QStringLiteral("bad\u0001.jpg"), pasted[16],
            notFound.arg("the address holds a control character")),
        row(QStringLiteral("nul") + QChar(0) + ".jpg", pasted[17],
            notFound.arg("the address holds a zero byte")),
        row("p19.jpg", pasted[18], ready),
        row("p20.jpg", pasted[19], ready),
    };

    const QString start =
        Image("Harbour", a.url("/old/harbour.jpg")) + Image("sunset.jpg", a.url("/old/sunset.jpg"));
    std::size_t added = 0;
    QByteArray batchBytes;
    QVariantList batchEntries; // titles, carried positions and selection of the list
    {
        Channel channel(start);
        QStringList seenRows;
        QString summary;
        QString addText;
        QString preview;
        bool isDefault = false;
        int repeatedMarks = 0;
        auto seen = WhenAddImages([&](TAddImagesDialog* dialog) {
            QVERIFY(ChecksDone(dialog));
            const TAddImagesModel& rows = dialog->Rows();
            seenRows = RowTexts(rows);
            for (int r = 0; r < rows.rowCount(); ++r)
                if (rows.index(r, TAddImagesModel::ImageColumn).data(Qt::DecorationRole).isValid())
                    ++repeatedMarks;
            summary = dialog->findChild<QLabel*>("lSummary")->text();
            preview = dialog->findChild<QLabel*>("lThumbnailPreview")->text();
            QPushButton* add = Button(dialog, "bnAddImages");
            addText = GuiTest::ShownText(add->text());
            isDefault = add->isDefault();
            QTest::keyClick(dialog->findChild<QTableView*>("tvImages"), Qt::Key_Return);
            added = dialog->Accepted().size();
        });
        channel.Paste(clipboard);
        QVERIFY(seen->opened);
        QVERIFY(!GuiTest::Watchdog());
        QCOMPARE(seenRows, expected);
        QCOMPARE(addText, QStringLiteral("Add 8 Images"));
        QVERIFY(isDefault);
        QCOMPARE(summary, QStringLiteral("8 of 20 rows ready; 12 left out; 2 addresses already "
                                         "in the file or above"));
        QCOMPARE(repeatedMarks, 2);
        QCOMPARE(preview, "First row: " + thumb(pasted[0]));
        QCOMPARE(added, std::size_t{8});

        // Each address asked once, with HEAD and itself as Referer; nothing for the lines that
        // fail before their probe, no thumbnail for an image that was not found.
        std::multiset<QString> asked;
        for (const HttpTestServer* server : {&a, &b})
            for (const auto& request : server->requests()) {
                QCOMPARE(Q(request.method), QStringLiteral("HEAD"));
                QCOMPARE(Q(request.header("referer").value_or("")), Q(server->url(request.target)));
                asked.insert(Q(server->url(request.target)));
            }
        std::multiset<QString> wanted;
        for (const int i : {0, 1, 2, 3, 4, 6, 7, 12, 13, 14, 15, 18, 19})
            wanted.insert(pasted[i]);
        for (const int i : {0, 1, 3, 4, 6, 7, 12, 13, 14, 18, 19})
            wanted.insert(thumb(pasted[i]));
        wanted.insert(pasted[11]);
        wanted.insert(thumb(pasted[11]));
        QCOMPARE(asked, wanted);

        QCOMPARE(GuiTest::ShownTitles(channel.List()).size(), 10);
        batchEntries = {GuiTest::ShownTitles(channel.List()),
                        QVariant::fromValue(GuiTest::CarriedPositions(channel.List()))};
        // The first image of the batch (position 2, after the file's two) is selected, and the
        // fields Edit writes from show that image, not the one selected before.
        QCOMPARE(GuiTest::ShownImage(channel.editor), GuiTest::ImageShownAt(channel.editor, 2));
        QCOMPARE(channel.editor.control<QLineEdit>("edTitle")->text(), QStringLiteral("p01.jpg"));
        QVERIFY(channel.editor.window().ControlFile()->IsModified());
        batchBytes = channel.Save(QStringLiteral("batch.xml"));
    }
    QVERIFY(!batchBytes.isEmpty());

    // The same ready rows, in the order pasted, through the fields and Add, one at a time.
    Channel channel(start);
    for (const int i : {0, 1, 3, 12, 13, 14, 18, 19}) {
        const QString image = pasted[i];
        channel.editor.control<QLineEdit>("edTitle")->setText(
            image.mid(image.lastIndexOf(u'/') + 1));
        channel.editor.control<QLineEdit>("edImageURL")->setText(image);
        channel.editor.control<QLineEdit>("edThumbURL")->setText(thumb(image));
        channel.editor.control<QLineEdit>("edBGColour")->setText(QStringLiteral("#000000"));
        channel.editor.control<QLineEdit>("edFGColour")->setText(QStringLiteral("#FFFFFF"));
        channel.editor.control<QPushButton>("bnAdd")->click();
    }
    QVERIFY(Dialogs::shownMessages().isEmpty());
    const QVariantList entries = {GuiTest::ShownTitles(channel.List()),
                                  QVariant::fromValue(GuiTest::CarriedPositions(channel.List()))};
    QCOMPARE(entries, batchEntries);
    // A single Add selects the entry it added and leaves the fields as they were typed.
    QCOMPARE(GuiTest::SelectedRow(channel.List()),
             int(GuiTest::ShownTitles(channel.List()).indexOf(QStringLiteral("p20.jpg"))));
    QCOMPARE(channel.Save(QStringLiteral("one-by-one.xml")), batchBytes);
}

void TestAddImages::cancelEndsEveryCheckAndAddsNothing_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel button") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("closing the dialog") << 2;
}

void TestAddImages::cancelEndsEveryCheckAndAddsNothing()
{
    QFETCH(int, how);
    HttpTestServer a;
    HttpTestServer b;
    a.setResponse(HttpReply::hang());
    b.setResponse(HttpReply::hang());
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines.append(Q((i % 2 ? a : b).url("/pics/" + std::to_string(i) + ".jpg")));

    Channel channel(Image("Harbour", "http://127.0.0.1:1/harbour.jpg"));
    bool running = false;
    QString cancelText;
    bool cancelIsLast = false;
    auto seen = WhenAddImages([&](TAddImagesDialog* dialog) {
        running = a.waitForRequests(4, 10s) && b.waitForRequests(4, 10s);
        QPushButton* cancel = Button(dialog, "bnCancel");
        cancelText = GuiTest::ShownText(cancel->text());
        // Bottom right: no other button of the dialog lies right of or below it.
        cancelIsLast = true;
        for (QPushButton* other : dialog->findChildren<QPushButton*>())
            if (other != cancel && (other->geometry().right() > cancel->geometry().right() ||
                                    other->geometry().top() > cancel->geometry().top()))
                cancelIsLast = false;
        if (how == 0)
            cancel->click();
        else if (how == 1)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
    });
    channel.Paste(lines.join(u'\n'));
    QVERIFY(seen->opened);
    QVERIFY(!GuiTest::Watchdog());
    QVERIFY(running);
    QCOMPARE(cancelText, QStringLiteral("Cancel"));
    QVERIFY(cancelIsLast);
    QVERIFY2(a.waitForClosed(4, 2s) && b.waitForClosed(4, 2s),
             "a connection stayed open after the cancel");
    // The requests waiting for a turn were never sent.
    QTest::qWait(200);
    QCOMPARE(a.requestCount() + b.requestCount(), std::size_t{8});
    QCOMPARE(GuiTest::ShownTitles(channel.List()), QStringList{"Harbour"});
    QCOMPARE(channel.editor.window().ControlFile()->Images().Count(), 1);
    QVERIFY(!channel.editor.window().ControlFile()->IsModified());
}

void TestAddImages::dropAndPasteOpenTheSameRows()
{
    HttpTestServer a;
    const QStringList addresses = {Q(a.url("/pics/a.jpg")), Q(a.url("/pics/b.jpg"))};
    Channel channel(Image("Harbour", a.url("/old/harbour.jpg")));
    QWidget& window = channel.editor.window();
    const QPoint overList = channel.List()->mapTo(&window, channel.List()->rect().center());

    const auto drop = [&](QMimeData* data, QPoint at) {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(&window, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(&window, &move);
        QDropEvent dropped(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(&window, &dropped);
        return move.isAccepted() && dropped.isAccepted();
    };
    const auto rowsOf = [](QStringList& into) {
        return WhenAddImages([&into](TAddImagesDialog* dialog) {
            QVERIFY(ChecksDone(dialog));
            into = RowTexts(dialog->Rows());
            dialog->reject();
        });
    };

    QStringList dropped;
    auto seen = rowsOf(dropped);
    QMimeData links;
    links.setData(QStringLiteral("text/uri-list"),
                  ("# from a web page\r\n" + addresses.join("\r\n") + "\r\n").toUtf8());
    QVERIFY(drop(&links, overList));
    QVERIFY(
        QTest::qWaitFor([&] { return seen->opened && !QApplication::activeModalWidget(); }, 30000));

    QStringList pasted;
    seen = rowsOf(pasted);
    channel.Paste(addresses.join(u'\n'));
    QVERIFY(seen->opened);
    QCOMPARE(dropped.size(), 2);
    QCOMPARE(pasted, dropped);
    QVERIFY(dropped[0].startsWith("a.jpg|" + addresses[0]));

    // Elsewhere on the window links are refused, and a file dropped on the list still loads.
    QVERIFY(!drop(&links, channel.editor.control<QWidget>("bnAdd")->mapTo(&window, QPoint(5, 5))));
    QTest::qWait(100);
    QVERIFY(!QApplication::activeModalWidget());
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(GuiTest::Fixture(QStringLiteral("images_bAc.xml")))});
    QVERIFY(drop(&file, overList));
    QCOMPARE(GuiTest::ShownTitles(channel.List()), QStringList({"A", "b", "c"}));
    QVERIFY(!GuiTest::Watchdog());
}

void TestAddImages::titlesMadeUniqueAndColoursForAllRows()
{
    HttpTestServer a;
    HttpTestServer b;
    Channel channel(Image("Sunset.jpg", a.url("/old/sunset.jpg")));
    const QStringList lines = {Q(a.url("/x/sunset.jpg")), Q(b.url("/y/sunset.jpg")),
                               Q(b.url("/z/SUNSET.jpg")), Q(a.url("/pics/dawn.jpg"))};
    QStringList before;
    QStringList after;
    QStringList coloured;
    auto seen = WhenAddImages([&](TAddImagesDialog* dialog) {
        QVERIFY(ChecksDone(dialog));
        TAddImagesModel& rows = dialog->Rows();
        for (int r = 0; r < rows.rowCount(); ++r)
            before.append(rows.State(r));
        Button(dialog, "bnMakeTitlesUnique")->click();
        for (int r = 0; r < rows.rowCount(); ++r)
            after.append(rows.index(r, 0).data().toString() + "|" + rows.State(r));

        // One colour for every row, then a bad one typed into a single row.
        auto* font = dialog->findChild<QLineEdit*>("edAllFGColour");
        font->selectAll();
        QTest::keyClicks(font, "#ff8000");
        QVERIFY(rows.setData(rows.index(2, TAddImagesModel::BGColumn), "#12345"));
        QVERIFY(rows.setData(rows.index(3, TAddImagesModel::BGColumn), "black"));
        for (int r = 0; r < rows.rowCount(); ++r)
            coloured.append(rows.index(r, TAddImagesModel::FGColumn).data().toString() + "|" +
                            rows.index(r, TAddImagesModel::BGColumn).data().toString() + "|" +
                            rows.State(r));
        dialog->reject();
    });
    channel.Paste(lines.join(u'\n'));
    QVERIFY(seen->opened);
    const QString unique = QStringLiteral("You're Image title must be unique");
    QCOMPARE(before, QStringList({unique, unique, unique, "ready"}));
    QCOMPARE(after, QStringList({"sunset.jpg (2)|ready", "sunset.jpg (3)|ready",
                                 "SUNSET.jpg (4)|ready", "dawn.jpg|ready"}));
    const QString background =
        QStringLiteral("Double check the Desktop Background Colour format - should be #xxxxxx "
                       "where each x is a letter from a-f or a number from 0-9");
    QCOMPARE(coloured, QStringList({"#ff8000|#000000|ready", "#ff8000|#000000|ready",
                                    "#ff8000|#12345|ready", "#ff8000|black|" + background}));
    // Nothing was added: the dialog was cancelled.
    QCOMPARE(channel.editor.window().ControlFile()->Images().Count(), 1);
}

// The pattern is previewed on the first row while it is typed, asks nothing until Return, and
// the rule comes back the next time.
void TestAddImages::thumbnailRulePreviewedAppliedAndRemembered()
{
    HttpTestServer a;
    Channel channel(Image("Harbour", a.url("/old/harbour.jpg")));
    const QStringList lines = {Q(a.url("/pics/a.jpg")), Q(a.url("/pics/b.png"))};
    QStringList previews;
    QStringList thumbsWhileTyping;
    QStringList thumbsAfterReturn;
    bool stillOpen = false;
    auto seen = WhenAddImages([&](TAddImagesDialog* dialog) {
        QVERIFY(ChecksDone(dialog));
        TAddImagesModel& rows = dialog->Rows();
        const auto thumbs = [&rows] {
            return QStringList{rows.index(0, TAddImagesModel::ThumbColumn).data().toString(),
                               rows.index(1, TAddImagesModel::ThumbColumn).data().toString()};
        };
        auto* preview = dialog->findChild<QLabel*>("lThumbnailPreview");
        previews.append(preview->text());
        dialog->findChild<QComboBox*>("cbThumbnailRule")->setCurrentIndex(1);
        previews.append(preview->text());
        dialog->findChild<QComboBox*>("cbThumbnailRule")->setCurrentIndex(2);
        auto* pattern = dialog->findChild<QLineEdit*>("edThumbnailPattern");
        pattern->setFocus();
        pattern->selectAll();
        QTest::keyClicks(pattern, "{folder}/t/{stem}.jpg");
        previews.append(preview->text());
        thumbsWhileTyping = thumbs();
        QTest::keyClick(pattern, Qt::Key_Return);
        stillOpen = dialog->isVisible();
        thumbsAfterReturn = thumbs();
        QVERIFY(ChecksDone(dialog));
        dialog->reject();
    });
    channel.Paste(lines.join(u'\n'));
    QVERIFY(seen->opened);
    QCOMPARE(previews, QStringList({"No thumbnail addresses", "First row: " + lines[0],
                                    "First row: " + Q(a.url("/pics/t/a.jpg"))}));
    // Choosing the pattern rule applied the remembered pattern; the typing asked nothing.
    QCOMPARE(thumbsWhileTyping,
             QStringList({Q(a.url("/pics/thumbs/a_t.jpg")), Q(a.url("/pics/thumbs/b_t.png"))}));
    QVERIFY(stillOpen);
    QCOMPARE(thumbsAfterReturn,
             QStringList({Q(a.url("/pics/t/a.jpg")), Q(a.url("/pics/t/b.jpg"))}));
    QStringList asked;
    for (const auto& request : a.requests())
        asked.append(Q(request.target));
    asked.sort();
    QCOMPARE(asked, QStringList({"/pics/a.jpg", "/pics/b.png", "/pics/t/a.jpg", "/pics/t/b.jpg",
                                 "/pics/thumbs/a_t.jpg", "/pics/thumbs/b_t.png"}));

    // The next dialog starts with the rule and the pattern of this one.
    QString rule;
    QString text;
    seen = WhenAddImages([&](TAddImagesDialog* dialog) {
        rule = dialog->findChild<QComboBox*>("cbThumbnailRule")->currentText();
        text = dialog->findChild<QLineEdit*>("edThumbnailPattern")->text();
        dialog->reject();
    });
    channel.Paste(lines.join(u'\n'));
    QVERIFY(seen->opened);
    QCOMPARE(rule, QStringLiteral("From a pattern"));
    QCOMPARE(text, QStringLiteral("{folder}/t/{stem}.jpg"));
    QVERIFY(!GuiTest::Watchdog());
}

void TestAddImages::menuEntryAndPlaceholder()
{
    HttpTestServer a;
    Channel channel{QString()};
    QWidget* placeholder = channel.editor.control<QWidget>("lbImagesPlaceholder");
    QVERIFY(placeholder->isVisible());

    // The menu entry asks for the addresses, then opens the same dialog with them.
    QStringList entries;
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* action : menu->actions())
            entries.append(GuiTest::ShownText(action->text()));
        GuiTest::WhenModal([&](QWidget* modal) {
            auto* ask = qobject_cast<QInputDialog*>(modal);
            QVERIFY(ask);
            ask->findChild<QPlainTextEdit*>()->setPlainText(Q(a.url("/pics/a.jpg")) + "\r\n\r\n " +
                                                            Q(a.url("/pics/b.jpg")));
            WhenAddImages([](TAddImagesDialog* dialog) {
                QVERIFY(ChecksDone(dialog));
                QCOMPARE(dialog->Rows().Ready(), 2);
                Button(dialog, "bnAddImages")->click();
            });
            ask->accept();
        });
        menu->setActiveAction(
            menu->actions().value(entries.indexOf(TImageListAddresses::kMenuEntry)));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    emit channel.List()->customContextMenuRequested(QPoint(10, 10));
    QVERIFY(QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }, 30000));
    // Undo and Redo first (tst_undo_keys), then the entries of addresses and of pictures
    // from this computer.
    QCOMPARE(entries, QStringList({"Undo", "Redo", "", TImageListAddresses::kMenuEntry,
                                   QStringLiteral("Add Pictures from This Computer…")}));
    QCOMPARE(GuiTest::ShownTitles(channel.List()), QStringList({"a.jpg", "b.jpg"}));
    QVERIFY(!placeholder->isVisible());
    QVERIFY(!GuiTest::Watchdog());

    Dialogs::setNextAnswer(QMessageBox::Yes);
    channel.editor.window().bnNewChannelClick();
    QVERIFY(placeholder->isVisible());
}

// A failed load leaves the open file open: a paste afterwards adds to it.
void TestAddImages::pasteAfterAFailedLoadAddsToTheOpenFile()
{
    HttpTestServer a;
    Channel channel(Image("Harbour", a.url("/old/harbour.jpg")));
    const TControlFile* open = channel.editor.window().ControlFile();
    QFile broken(channel.dir.filePath(QStringLiteral("broken.xml")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("<provider><images><image>");
    broken.close();
    bool failed = false;
    try {
        channel.editor.window().JvDragDrop1Drop({broken.fileName()});
    } catch (const std::exception&) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(channel.editor.window().ControlFile(), open);

    Dialogs::resetSeam();
    auto seen = WhenAddImages([](TAddImagesDialog* dialog) {
        QVERIFY(ChecksDone(dialog));
        Button(dialog, "bnAddImages")->click();
    });
    channel.Paste(Q(a.url("/pics/a.jpg")));
    QVERIFY(seen->opened);
    QVERIFY(!GuiTest::Watchdog());
    QCOMPARE(GuiTest::ShownTitles(channel.List()), QStringList({"a.jpg", "Harbour"}));
    QCOMPARE(channel.editor.window().ControlFile()->Images().Count(), 2);
}

// However many rows it adds, a batch is one step: one undo gives the bytes from before it,
// one redo the bytes it made, and the list follows both.
void TestAddImages::batchIsOneStepOfTheHistory()
{
    HttpTestServer server;
    QStringList lines;
    for (const char* name : {"/pics/one.jpg", "/pics/two.jpg", "/pics/three.jpg"})
        lines.append(Q(server.url(name)));

    Channel channel(Image("Harbour", server.url("/old/harbour.jpg")));
    const QByteArray before = channel.Save(QStringLiteral("before.xml"));
    auto seen = WhenAddImages([](TAddImagesDialog* dialog) {
        QVERIFY(ChecksDone(dialog));
        Button(dialog, "bnAddImages")->click();
    });
    channel.Paste(lines.join(u'\n'));
    QVERIFY(seen->opened);
    QVERIFY(!GuiTest::Watchdog());
    const QStringList afterBatch = {"Harbour", "one.jpg", "three.jpg", "two.jpg"};
    QCOMPARE(GuiTest::ShownTitles(channel.List()), afterBatch);
    const QByteArray batch = channel.Save(QStringLiteral("batch.xml"));
    QVERIFY(batch != before);

    // The keys act while the window is the active one, as it is again once the dialog closed.
    channel.editor.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&channel.editor.window()));
    // One of the new images shown in the box: the undo takes it out of the box too.
    GuiTest::ClickRow(channel.List(), afterBatch.indexOf(QStringLiteral("three.jpg")));
    channel.List()->setFocus();
    QTest::keyClick(channel.List(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(GuiTest::ShownTitles(channel.List()), QStringList{"Harbour"});
    QCOMPARE(GuiTest::ShownImage(channel.editor), GuiTest::ImageShownAt(channel.editor, -1));
    QCOMPARE(channel.Save(QStringLiteral("undone.xml")), before);

    QTest::keyClick(channel.List(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(GuiTest::ShownTitles(channel.List()), afterBatch);
    // The redo shows the last image of the batch where it now is.
    QCOMPARE(GuiTest::ShownImage(channel.editor), GuiTest::ImageShownAt(channel.editor, 3));
    QCOMPARE(channel.Save(QStringLiteral("redone.xml")), batch);
}

// After a batch the list's selection and the fields agree: the first image added is selected
// and shown, and Edit writes into that image, never into the one selected before.
void TestAddImages::batchSelectsAndShowsItsFirstImageSoEditChangesIt()
{
    HttpTestServer server;
    QStringList lines;
    for (const char* name : {"/pics/zulu.jpg", "/pics/alpha.jpg"})
        lines.append(Q(server.url(name)));
    Channel channel(Image("Harbour", server.url("/old/harbour.jpg")));
    QCOMPARE(GuiTest::ShownImage(channel.editor), GuiTest::ImageShownAt(channel.editor, 0));
    auto seen = WhenAddImages([](TAddImagesDialog* dialog) {
        QVERIFY(ChecksDone(dialog));
        Button(dialog, "bnAddImages")->click();
    });
    channel.Paste(lines.join(u'\n'));
    QVERIFY(seen->opened);
    QVERIFY(!GuiTest::Watchdog());
    QCOMPARE(GuiTest::ShownTitles(channel.List()),
             QStringList({"alpha.jpg", "Harbour", "zulu.jpg"}));
    // zulu.jpg came first in the batch: position 1.
    QCOMPARE(GuiTest::ShownImage(channel.editor), GuiTest::ImageShownAt(channel.editor, 1));

    channel.editor.control<QLineEdit>("edTitle")->setText(QStringLiteral("Zulu"));
    channel.editor.control<QPushButton>("bnEdit")->click();
    QVERIFY(Dialogs::shownMessages().isEmpty());
    const TImagesList& images = channel.editor.window().ControlFile()->Images();
    QCOMPARE(QString::fromStdString(images.Title(0)), QStringLiteral("Harbour"));
    QCOMPARE(QString::fromStdString(images.ImageURL(0)), Q(server.url("/old/harbour.jpg")));
    QCOMPARE(QString::fromStdString(images.Title(1)), QStringLiteral("Zulu"));
}

// The colour rule "From each picture": each row's picture is fetched once through the engine
// and the row gets its suggested pair; a picture that gives none leaves the row its fixed
// colours and says why; a colour typed into a row stays; the fixed rule takes them back.
void TestAddImages::coloursFromEachPicture()
{
    HttpTestServer server;
    const QColor sky(0x87, 0xCE, 0xEB);
    const QColor navy(0, 0, 128);
    server.setResponseFor("/p/sky.png", Picture(navy, sky, 0.3));
    server.setResponseFor("/p/navy.png", Picture(navy, sky, 0.8));
    server.setResponseFor("/p/thumbs/sky_t.png",
                          Picture(QColor(255, 128, 0), QColor(255, 128, 0), 1));
    server.setResponseFor("/p/page.png", HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Type: "
                                                        "text/html\r\nContent-Length: 5\r\n"
                                                        "Connection: close\r\n\r\nhello"));
    server.setResponseFor("/p/missing.png", HttpReply::status(404));
    Channel channel(Image("Harbour", server.url("/old/harbour.jpg")));
    const QStringList lines = {Q(server.url("/p/sky.png")), Q(server.url("/p/navy.png")),
                               Q(server.url("/p/page.png")), Q(server.url("/p/missing.png"))};

    QStringList fixedRows;
    QStringList pictureRows;
    QString pageTip;
    bool fieldsEnabled = true;
    QStringList backAgain;
    QStringList afterThumbnails;
    auto seen = WhenAddImages([&](TAddImagesDialog* dialog) {
        QVERIFY(ChecksDone(dialog));
        TAddImagesModel& rows = dialog->Rows();
        const auto colours = [&rows] {
            QStringList texts;
            for (int r = 0; r < rows.rowCount(); ++r)
                texts.append(rows.index(r, TAddImagesModel::BGColumn).data().toString() + "/" +
                             rows.index(r, TAddImagesModel::FGColumn).data().toString() + "|" +
                             rows.State(r));
            return texts;
        };
        fixedRows = colours();
        auto* rule = dialog->findChild<QComboBox*>("cbColourRule");
        QCOMPARE(rule->itemText(1), QStringLiteral("From each picture"));
        rule->setCurrentIndex(1);
        fieldsEnabled = dialog->findChild<QLineEdit*>("edAllBGColour")->isEnabled();
        QVERIFY(ChecksDone(dialog));
        pictureRows = colours();
        pageTip = rows.index(2, TAddImagesModel::BGColumn).data(Qt::ToolTipRole).toString();

        // The fixed rule gives every row the fields' colours again; back to the pictures,
        // nothing is fetched twice.
        rule->setCurrentIndex(0);
        backAgain = colours();
        rule->setCurrentIndex(1);
        QVERIFY(ChecksDone(dialog));

        // With a thumbnail the colours come from the thumbnail, the picture the preview
        // shows: {folder}/thumbs/{stem}_t{ext} gives an orange one for the first row.
        auto* thumbnails = dialog->findChild<QComboBox*>("cbThumbnailRule");
        thumbnails->setCurrentIndex(2);
        QVERIFY(ChecksDone(dialog));
        afterThumbnails.append(rows.index(0, TAddImagesModel::BGColumn).data().toString());
        thumbnails->setCurrentIndex(0);
        QVERIFY(ChecksDone(dialog));

        // A colour typed into a row is that row's.
        QVERIFY(rows.setData(rows.index(1, TAddImagesModel::FGColumn), "#FFFF80"));
        Button(dialog, "bnAddImages")->click();
    });
    channel.Paste(lines.join(u'\n'));
    QVERIFY(seen->opened);
    QVERIFY(!GuiTest::Watchdog());

    const QString notFound =
        QStringLiteral("I can't find the image you pointed too (404 Not Found)");
    QCOMPARE(fixedRows, QStringList({"#000000/#FFFFFF|ready", "#000000/#FFFFFF|ready",
                                     "#000000/#FFFFFF|ready", "#000000/#FFFFFF|" + notFound}));
    QVERIFY(!fieldsEnabled);
    // Sky with some navy: the sky, and black on it; navy with some sky: navy, and white.
    QCOMPARE(pictureRows, QStringList({"#87CEEB/#000000|ready", "#000080/#FFFFFF|ready",
                                       "#000000/#FFFFFF|ready", "#000000/#FFFFFF|" + notFound}));
    QCOMPARE(pageTip, QStringLiteral("Not taken from the picture: not an image"));
    QCOMPARE(backAgain, fixedRows);
    QCOMPARE(afterThumbnails, QStringList{"#FF8000"});

    // Each picture was fetched once, whichever rule asked for it.
    std::map<std::string, int> gets;
    for (const auto& request : server.requests())
        if (request.method == "GET")
            ++gets[request.target];
    QCOMPARE(gets, (std::map<std::string, int>{{"/p/missing.png", 1},
                                               {"/p/navy.png", 1},
                                               {"/p/page.png", 1},
                                               {"/p/sky.png", 1},
                                               {"/p/thumbs/navy_t.png", 1},
                                               {"/p/thumbs/page_t.png", 1},
                                               {"/p/thumbs/sky_t.png", 1},
                                               {"/p/thumbs/missing_t.png", 1}}));

    // Added as they stood: the suggested pairs, the typed font colour, the fixed colours.
    const TImagesList& images = channel.editor.window().ControlFile()->Images();
    QCOMPARE(images.Count(), 4);
    QStringList added;
    for (int i = 1; i < images.Count(); ++i)
        added.append(Q(images.Title(i) + " " + images.BGColour(i) + "/" + images.FGColour(i)));
    QCOMPARE(added, QStringList({"sky.png #87CEEB/#000000", "navy.png #000080/#FFFF80",
                                 "page.png #000000/#FFFFFF"}));
}

// The refused rows go to the clipboard with their reasons; pasted again as they are, the
// reasons are skipped and only those addresses come back.
void TestAddImages::leftOutRowsAreCopiedToPasteAgain()
{
    HttpTestServer server;
    server.setResponseFor("/pics/gone.jpg", HttpReply::status(404));
    const QString good = Q(server.url("/pics/good.jpg"));
    const QString gone = Q(server.url("/pics/gone.jpg"));
    const QString https = QStringLiteral("https://example.com/pics/a.jpg");
    Channel channel(Image("Harbour", server.url("/old/harbour.jpg")));

    QString copied;
    QString copiedSign;
    bool enabledBefore = true;
    auto seen = WhenAddImages([&](TAddImagesDialog* dialog) {
        QVERIFY(ChecksDone(dialog));
        QPushButton* copy = Button(dialog, "bnCopyLeftOut");
        QVERIFY(copy->isEnabled());
        copy->click();
        copied = QApplication::clipboard()->text();
        copiedSign = dialog->findChild<QLabel*>("lCopied")->text();
        dialog->reject();
    });
    channel.Paste(QStringList({good, gone, https, good}).join(u'\n'));
    QVERIFY(seen->opened);
    QVERIFY(!GuiTest::Watchdog());
    QCOMPARE(copied,
             QStringLiteral("# I can't find the image you pointed too (404 Not Found)\n") + gone +
                 QStringLiteral("\n# Make sure you enter the WHOLE path for the image URL\n") +
                 https + QStringLiteral("\n# You're Image title must be unique\n") + good +
                 QStringLiteral("\n"));
    QCOMPARE(copiedSign, QStringLiteral("Copied 3 rows"));

    QStringList again;
    auto pasted = WhenAddImages([&](TAddImagesDialog* dialog) {
        enabledBefore = Button(dialog, "bnCopyLeftOut")->isEnabled();
        for (int row = 0; row < dialog->Rows().rowCount(); ++row)
            again.append(QString::fromStdString(dialog->Rows().Image(row).imageURL));
        dialog->reject();
    });
    channel.Paste(copied);
    QVERIFY(pasted->opened);
    QCOMPARE(again, QStringList({gone, https, good}));
    // The https row is refused without a request: Copy is there before any answer.
    QVERIFY(enabledBefore);
}

NIMRA_GUI_TEST_MAIN(TestAddImages)
#include "tst_add_images.moc"
