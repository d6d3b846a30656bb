// The picture preview on the image page, in the real window, fetching from a real server on
// the loopback interface: what the panel shows for each kind of answer, a selection that
// moves on while a fetch is under way, the cache, the caption strip that follows the colour
// fields, and New and Load clearing the panel. The preview must never touch the model.
#include "GuiTest.h"
#include "HeapInUse.h"
#include "TestPictures.h"

#include "ui/preview/CaptionStrip.h"
#include "ui/FrmMain.h"
#include "ui/preview/ImagePreview.h"
#include "ui/common/PictureDecoder.h"
#include "HttpTestServer.h"
#include "model/uControlFile.h"
#include "net/HttpEngine.h"

#include <QAccessible>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

using GuiTest::Editor;
using testsupport::HttpReply;
using testsupport::HttpTestServer;
using namespace std::chrono_literals;

namespace {

const QColor kOrange(255, 128, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 160, 0);

// Generous for a loaded 2-core machine; a preview that never settles still fails.
constexpr int kSettleMs = 15000;

struct Image {
    QString title;
    QString loc;   // a path on the test server ("/pics/a.png"), or a whole address
    QString thumb; // the same; empty for none
    QString bg = QStringLiteral("#000000");
    QString fg = QStringLiteral("#FFFFFF");
};

// A 200 answer carrying bytes, after an optional delay.
HttpReply Serving(const QByteArray& body, const char* type = "image/png",
                  std::chrono::milliseconds delay = 0ms)
{
    HttpReply reply;
    if (delay > 0ms)
        reply.pause(delay);
    reply.send(HttpReply::statusHead(
                   200, {{"Content-Type", type}, {"Content-Length", std::to_string(body.size())}}) +
               body.toStdString());
    return reply;
}

// Where pixel lies on the way from background to font colour (0 to 1), or -1 when it is no
// blend of the two.
double BlendTowards(QColor pixel, QColor background, QColor font)
{
    const int d[3] = {font.red() - background.red(), font.green() - background.green(),
                      font.blue() - background.blue()};
    const int p[3] = {pixel.red() - background.red(), pixel.green() - background.green(),
                      pixel.blue() - background.blue()};
    const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double t = (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / length;
    for (int i = 0; i < 3; ++i)
        if (std::abs(p[i] - t * d[i]) > 12)
            return -1;
    return t < -0.05 ? -1 : t;
}

QByteArray Png(QColor colour, QSize size = QSize(120, 80))
{
    return TestPictures::Encoded(size, colour, "PNG");
}

// A PNG whose left part (share of the width) is in one colour, the rest in another.
QByteArray SplitPng(QColor left, QColor right, double share, QSize size = QSize(120, 80))
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(right);
    QPainter(&picture).fillRect(0, 0, int(size.width() * share), size.height(), left);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

QByteArray Bytes(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// The editor on the image page, a loopback server, and a channel of images on it.
class Gallery {
public:
    HttpTestServer server;
    HttpTestServer beacon; // answers the probes of Delivered()
    Editor editor;

    QString Address(const QString& path) const
    {
        if (path.isEmpty() || path.startsWith(QStringLiteral("http")))
            return path;
        return QString::fromStdString(server.url(path.toStdString()));
    }

    // Loads a channel of these images by dropping it on the window, and shows the image page.
    bool Load(const QList<Image>& images, bool showPage = true)
    {
        QString entries;
        for (const Image& image : images)
            entries += QStringLiteral("<image><title>%1</title><loc>%2</loc><thumb>%3</thumb>"
                                      "<background>%4</background><font>%5</font></image>\n")
                           .arg(image.title, Address(image.loc).toHtmlEscaped(),
                                Address(image.thumb).toHtmlEscaped(), image.bg, image.fg);
        QFile file(FDir.filePath(QStringLiteral("channel%1.xml").arg(++FFiles)));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<provider>"
                                  "<title>Preview</title><images>\n%1</images></provider>\n")
                       .arg(entries)
                       .toUtf8());
        file.close();
        editor.window().JvDragDrop1Drop({file.fileName()});
        if (showPage)
            editor.control<QTabWidget>("PageControl1")
                ->setCurrentWidget(editor.control<QWidget>("tsChannelImages"));
        return editor.window().ControlFile() != nullptr;
    }

    ImagePreview* Preview() const { return editor.control<ImagePreview>("ImagePreview"); }
    QLabel* PictureLabel() const { return editor.control<QLabel>("lPreviewPicture"); }
    CaptionStrip* Strip() const { return editor.control<CaptionStrip>("pnPreviewCaption"); }
    QListView* List() const { return editor.control<QListView>("lbImages"); }
    QLineEdit* Field(const char* name) const { return editor.control<QLineEdit>(name); }

    void Select(const QString& title) const
    {
        const int row = GuiTest::ShownTitles(List()).indexOf(title);
        if (row < 0)
            qFatal("no entry %s", qPrintable(title));
        GuiTest::ClickRow(List(), row);
    }

    // Waits until the panel no longer says it is loading.
    bool Settled() const
    {
        QElapsedTimer waited;
        waited.start();
        while (Preview()->CurrentState() == ImagePreview::State::Loading &&
               waited.elapsed() < kSettleMs)
            QTest::qWait(10);
        return Preview()->CurrentState() != ImagePreview::State::Loading;
    }

    // The picture the label shows, null when it shows none.
    QImage ShownPicture() const { return PictureLabel()->pixmap().toImage(); }

    // The GET targets the server received, in order.
    QStringList Fetches() const
    {
        QStringList targets;
        for (const testsupport::HttpRequest& request : server.requests())
            targets.append(QString::fromStdString(request.method + " " + request.target));
        return targets;
    }

    bool Modified() const { return editor.window().ControlFile()->IsModified(); }

    // Waits until every answer the network engine has given so far has reached the window:
    // the engine answers on one worker thread, in turn, and posts to the window in order, so
    // an answer asked for now comes in after all of them.
    bool Delivered() const
    {
        auto arrived = std::make_shared<bool>(false); // touched on this thread only
        http::Request request;
        request.url = beacon.url("/");
        http::Engine::Shared().Submit(std::move(request), [arrived](http::Result) {
            QMetaObject::invokeMethod(
                qApp, [arrived] { *arrived = true; }, Qt::QueuedConnection);
        });
        QElapsedTimer waited;
        waited.start();
        while (!*arrived && waited.elapsed() < kSettleMs)
            QTest::qWait(5);
        return *arrived;
    }

    // Every connection the server accepted is over: answered, or given up by the editor.
    bool AllClosed() const
    {
        return server.waitForClosed(server.connectionCount(), std::chrono::milliseconds(kSettleMs));
    }

private:
    QTemporaryDir FDir;
    int FFiles = 0;
};

class TestPreview : public QObject {
    Q_OBJECT

private slots:
    void panelSitsInTheFreeAreaWithoutTabStop();
    void panelShowsEachAnswer_data();
    void panelShowsEachAnswer();
    void silentServerShowsLoadingThenTimeOut();
    void laterSelectionWins_data();
    void laterSelectionWins();
    void slowDecodeKeepsOnlyTheNewestWaiting();
    void cacheServesWithoutRequest();
    void typedAddressIsFetchedWhenTheFieldIsLeft();
    void hiddenPageFetchesNothing();
    void captionFollowsTheColourFields_data();
    void captionFollowsTheColourFields();
    void pickedColourReachesTheCaption();
    void newAndLoadClearThePanel();
    void closingWhileLoadingIsSafe();
    void aGoingWindowIsNotCalledByItsFields();
    void transferCancelledElsewhereIsReported();
    void contrastLineFollowsTheColourFields_data();
    void contrastLineFollowsTheColourFields();
    void suggestColoursSitsUnderTheCaptionWithItsKey();
    void suggestedColoursGoThroughEditAndUndo();
};

void TestPreview::panelSitsInTheFreeAreaWithoutTabStop()
{
    Gallery gallery;
    ImagePreview* preview = gallery.Preview();
    QCOMPARE(preview->parentWidget(), gallery.editor.control<QWidget>("tsChannelImages"));
    QCOMPARE(preview->geometry(), QRect(159, 192, 386, 216));
    QCOMPARE(preview->accessibleName(), QStringLiteral("Image preview"));
    // Between Add/Edit above and Delete below, touching neither.
    for (const char* button : {"bnAdd", "bnEdit", "bnDelete"})
        QVERIFY2(!preview->geometry().intersects(
                     gallery.editor.control<QPushButton>(button)->geometry()),
                 button);

    QCOMPARE(preview->focusPolicy(), Qt::NoFocus);
    for (QWidget* part : preview->findChildren<QWidget*>())
        QVERIFY2(part->focusPolicy() == Qt::NoFocus, qPrintable(part->objectName()));

    // Tabbing round the page never lands in the panel.
    QVERIFY(gallery.Load({{"a", "/a.png", ""}}));
    QApplication::setActiveWindow(&gallery.editor.window());
    gallery.List()->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused != preview && !preview->isAncestorOf(focused));
    }
}

void TestPreview::panelShowsEachAnswer_data()
{
    QTest::addColumn<QString>("loc");
    QTest::addColumn<QString>("thumb");
    QTest::addColumn<QString>("message");     // empty when a picture is shown
    QTest::addColumn<QColor>("colour");       // of the picture shown
    QTest::addColumn<QSize>("size");          // of the picture shown; empty: fitted
    QTest::addColumn<QStringList>("fetches"); // what the server was asked for

    const QStringList locOnly{"GET /pics/a"};
    const QStringList thumbOnly{"GET /thumbs/a"};

    QTest::newRow("png at its own size") << "/pics/a"
                                         << ""
                                         << "" << kOrange << QSize(120, 80) << locOnly;
    QTest::newRow("large jpeg fitted")
        << "/pics/big.jpg"
        << ""
        << "" << kBlue << QSize() << QStringList{"GET /pics/big.jpg"};
    QTest::newRow("thumbnail before the image") << "/pics/a"
                                                << "/thumbs/a"
                                                << "" << kGreen << QSize(60, 40) << thumbOnly;
    QTest::newRow("redirect followed")
        << "/pics/moved"
        << ""
        << "" << kOrange << QSize(120, 80) << QStringList{"GET /pics/moved", "GET /pics/a"};
    QTest::newRow("404") << "/pics/missing"
                         << ""
                         << "No preview: 404 Not Found" << QColor() << QSize()
                         << QStringList{"GET /pics/missing"};
    // The thumbnail is what the channel's users get: no falling back to the image.
    QTest::newRow("missing thumbnail, image there")
        << "/pics/a"
        << "/thumbs/missing"
        << "No preview: 404 Not Found" << QColor() << QSize() << QStringList{"GET /thumbs/missing"};
    QTest::newRow("text bytes") << "/pics/text"
                                << ""
                                << "No preview: not an image" << QColor() << QSize()
                                << QStringList{"GET /pics/text"};
    QTest::newRow("truncated png")
        << "/pics/cut.png"
        << ""
        << "No preview: not an image" << QColor() << QSize() << QStringList{"GET /pics/cut.png"};
    QTest::newRow("30000 x 30000 declared") << "/pics/huge.png"
                                            << ""
                                            << "No preview: picture too large to show" << QColor()
                                            << QSize() << QStringList{"GET /pics/huge.png"};
    QTest::newRow("body over 32 MB") << "/pics/endless"
                                     << ""
                                     << "No preview: larger than 32 MB" << QColor() << QSize()
                                     << QStringList{"GET /pics/endless"};
    // The first request and five redirects followed.
    QTest::newRow("redirect loop") << "/pics/loop"
                                   << ""
                                   << "No preview: too many redirects" << QColor() << QSize()
                                   << QStringList(6, "GET /pics/loop");
}

void TestPreview::panelShowsEachAnswer()
{
    QFETCH(QString, loc);
    QFETCH(QString, thumb);
    QFETCH(QString, message);
    QFETCH(QColor, colour);
    QFETCH(QSize, size);
    QFETCH(QStringList, fetches);

    Gallery gallery;
    HttpTestServer& server = gallery.server;
    server.setResponse(HttpReply::status(404));
    server.setResponseFor("/pics/a", Serving(Png(kOrange)));
    server.setResponseFor("/thumbs/a", Serving(Png(kGreen, QSize(60, 40))));
    server.setResponseFor(
        "/pics/big.jpg",
        Serving(TestPictures::Encoded(QSize(2000, 1500), kBlue, "JPEG"), "image/jpeg"));
    server.setResponseFor("/pics/moved", HttpReply::status(301, {{"Location", "/pics/a"}}));
    server.setResponseFor("/pics/text", Serving("<html>Not a picture</html>", "text/html"));
    const QByteArray png = Png(kOrange, QSize(300, 300));
    server.setResponseFor("/pics/cut.png", Serving(png.left(png.size() / 2)));
    server.setResponseFor("/pics/huge.png", Serving(TestPictures::DeclaredPng(30000, 30000)));
    server.setResponseFor("/pics/endless",
                          HttpReply()
                              .send("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                    "Connection: close\r\n\r\n")
                              .sendForever("\x89PNG"));
    server.setResponseFor("/pics/loop", HttpReply::status(302, {{"Location", "/pics/loop"}}));

    QVERIFY(gallery.Load({{"a", loc, thumb}}));
    QVERIFY(gallery.Settled());

    ImagePreview* preview = gallery.Preview();
    QCOMPARE(gallery.PictureLabel()->text(), message);
    QCOMPARE(preview->Message(), message);
    if (message.isEmpty()) {
        QCOMPARE(preview->CurrentState(), ImagePreview::State::Shown);
        const QImage shown = gallery.ShownPicture();
        QVERIFY(!shown.isNull());
        const QSize area = preview->PictureArea();
        if (size.isValid()) {
            QCOMPARE(shown.size(), size);
        } else {
            // Scaled down into the area, touching it on one side, aspect kept (4:3).
            QVERIFY(shown.width() <= area.width() && shown.height() <= area.height());
            QVERIFY(shown.width() == area.width() || shown.height() == area.height());
            QVERIFY(qAbs(shown.width() * 3 - shown.height() * 4) <= 4);
        }
        const QColor middle = TestPictures::Middle(shown);
        QVERIFY2(qAbs(middle.red() - colour.red()) + qAbs(middle.green() - colour.green()) +
                         qAbs(middle.blue() - colour.blue()) <=
                     24,
                 qPrintable(middle.name()));
    } else {
        QCOMPARE(preview->CurrentState(), ImagePreview::State::Failed);
        QVERIFY(gallery.ShownPicture().isNull());
    }
    QCOMPARE(gallery.Fetches(), fetches);
    QVERIFY(!gallery.Modified());
}

void TestPreview::silentServerShowsLoadingThenTimeOut()
{
    Gallery gallery;
    gallery.server.setResponse(HttpReply::hang());
    gallery.Preview()->SetTimeouts({10s, 2s});
    QVERIFY(gallery.Load({{"a", "/pics/silent", ""}}));

    // Loading is said at once, and the window goes on working while the server is silent.
    QCOMPARE(gallery.PictureLabel()->text(), QStringLiteral("Loading preview…"));
    QVERIFY(gallery.server.waitForRequests(1, 10s));
    gallery.Field("edTitle")->setText(QStringLiteral("still typing"));
    QCOMPARE(gallery.Strip()->ShownText(), QStringLiteral("still typing"));
    QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Loading);

    // The fetch gives up after its time-out (30 s unless set); the deadline leaves room for
    // a loaded machine.
    QTRY_COMPARE_WITH_TIMEOUT(gallery.PictureLabel()->text(),
                              QStringLiteral("No preview: no answer within 2 s"), kSettleMs);
    QVERIFY(!gallery.Modified());
}

void TestPreview::laterSelectionWins_data()
{
    QTest::addColumn<bool>("secondKept");
    QTest::newRow("second fetched") << false;
    QTest::newRow("second from the cache") << true;
}

void TestPreview::laterSelectionWins()
{
    QFETCH(bool, secondKept);
    Gallery gallery;
    // The first never answers: its transfer ends only when the editor gives it up.
    gallery.server.setResponseFor("/pics/first", HttpReply::hang());
    gallery.server.setResponseFor("/pics/second", Serving(Png(kBlue), "image/png", 100ms));
    QVERIFY(gallery.Load({{"first", "/pics/first", ""}, {"second", "/pics/second", ""}}));
    if (secondKept) {
        // The load's own fetch of the first image must reach the server before the selection
        // moves on, or cancelling it leaves nothing to count.
        QVERIFY(gallery.server.waitForRequests(1, 10s));
        gallery.Select(QStringLiteral("second"));
        QVERIFY(gallery.Settled());
    }
    gallery.Select(QStringLiteral("first"));
    QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Loading);
    QVERIFY(gallery.server.waitForRequests(secondKept ? 3 : 1, 10s));

    gallery.Select(QStringLiteral("second"));
    QVERIFY(gallery.Settled());
    QCOMPARE(gallery.Preview()->Address(), gallery.Address(QStringLiteral("/pics/second")));
    QCOMPARE(TestPictures::Middle(gallery.ShownPicture()), kBlue);

    // The first transfer was given up, and what the engine answered for it has reached the
    // window: the second picture stays.
    QVERIFY(gallery.AllClosed());
    QVERIFY(gallery.Delivered());
    QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Shown);
    QCOMPARE(gallery.Preview()->Address(), gallery.Address(QStringLiteral("/pics/second")));
    QCOMPARE(TestPictures::Middle(gallery.ShownPicture()), kBlue);
    QVERIFY(!gallery.Preview()->Cache().Keys().contains(gallery.Address("/pics/first")));
}

// A decoder that holds the first picture it gets until it is opened, as a large photograph
// on a slow machine would, and notes the colour of every picture it decoded.
class SlowDecoder {
public:
    DecodedPicture Decode(const QByteArray& bytes, QSize area)
    {
        {
            std::unique_lock lock(FMutex);
            ++FEntered;
            FChanged.wait(lock, [&] { return FOpen; });
        }
        DecodedPicture decoded = PictureDecoder::Decode(bytes, area);
        const std::lock_guard lock(FMutex);
        FDecoded.append(TestPictures::Middle(decoded.picture));
        return decoded;
    }
    void Open()
    {
        {
            const std::lock_guard lock(FMutex);
            FOpen = true;
        }
        FChanged.notify_all();
    }
    int Entered()
    {
        const std::lock_guard lock(FMutex);
        return FEntered;
    }
    QList<QColor> Decoded()
    {
        const std::lock_guard lock(FMutex);
        return FDecoded;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FOpen = false;
    int FEntered = 0;
    QList<QColor> FDecoded;
};

// The user goes down the list while the first picture is still decoding. Each fetch that
// finishes meanwhile holds its body until a decode takes it; only the newest is worth
// keeping, so memory stays at about one body however many selections come, and the panel
// ends on the last selection without ever showing one before it.
void TestPreview::slowDecodeKeepsOnlyTheNewestWaiting()
{
    constexpr int kImages = 16;
    constexpr qsizetype kBody = 2 * 1024 * 1024;
    SlowDecoder decoder; // outlives the window, whose decoding thread uses it
    QStringList shown;   // the address of each picture shown, in turn; outlives the window too
    Gallery gallery;
    // However the test ends, the decoding thread is let go before the window waits for it.
    const std::unique_ptr<SlowDecoder, void (*)(SlowDecoder*)> opener(
        &decoder, [](SlowDecoder* d) { d->Open(); });
    QList<Image> images;
    QList<QColor> colours;
    for (int i = 0; i < kImages; ++i) {
        const QColor hue = QColor::fromHsv(i * 360 / kImages, 255, 255);
        colours.append(QColor(hue.red(), hue.green(), hue.blue()));
        // A small picture in a large body: the PNG reader stops at the picture's end.
        QByteArray body = Png(colours.last());
        body.append(QByteArray(kBody - body.size(), '\0'));
        const QString path = QStringLiteral("/pics/%1").arg(i);
        gallery.server.setResponseFor(path.toStdString(), Serving(body));
        images.append({QStringLiteral("Image %1").arg(i, 2, 10, QLatin1Char('0')), path, ""});
    }
    ImagePreview* preview = gallery.Preview();
    preview->SetDecoder(
        [&decoder](const QByteArray& bytes, QSize area) { return decoder.Decode(bytes, area); });
    QObject::connect(preview, &ImagePreview::stateChanged, preview, [&shown, preview] {
        if (preview->CurrentState() == ImagePreview::State::Shown)
            shown.append(preview->Address());
    });

    QVERIFY(gallery.Load(images));
    QTRY_COMPARE_WITH_TIMEOUT(decoder.Entered(), 1, kSettleMs);
    const std::size_t heapBefore = HeapInUse::Bytes();
    std::size_t heapPeak = heapBefore;
    for (int i = 1; i < kImages; ++i) {
        gallery.Select(images[i].title);
        // Its body is in and handed to the panel before the selection moves on.
        QVERIFY(
            gallery.server.waitForClosed(std::size_t(i) + 1, std::chrono::milliseconds(kSettleMs)));
        QVERIFY(gallery.Delivered());
        QCOMPARE(preview->CurrentState(), ImagePreview::State::Loading);
        heapPeak = std::max(heapPeak, HeapInUse::Bytes());
    }
    // The held decode has its body; one more at most waits (a downloaded body may take up
    // to twice its size). A queue of every finished fetch would hold fifteen: 30 and more.
    const double grownBodies = double(heapPeak - heapBefore) / double(kBody);
    QVERIFY2(grownBodies < 8, qPrintable(QStringLiteral("%1 bodies").arg(grownBodies)));

    decoder.Open();
    QVERIFY(gallery.Settled());
    QCOMPARE(preview->CurrentState(), ImagePreview::State::Shown);
    QCOMPARE(preview->Address(), gallery.Address(images.last().loc));
    QCOMPARE(TestPictures::Middle(gallery.ShownPicture()), colours.last());
    // The first, then the newest: nothing in between was decoded, and the first, stale once
    // decoded, never showed.
    QCOMPARE(decoder.Decoded(), (QList<QColor>{colours.first(), colours.last()}));
    QCOMPARE(shown, QStringList{gallery.Address(images.last().loc)});
    QCOMPARE(preview->Cache().Keys(), QStringList{gallery.Address(images.last().loc)});
    QCOMPARE(gallery.server.requestCount(), std::size_t(kImages));
}

void TestPreview::cacheServesWithoutRequest()
{
    Gallery gallery;
    gallery.server.setResponseFor("/pics/a", Serving(Png(kOrange)));
    gallery.server.setResponseFor("/pics/b", Serving(Png(kBlue)));
    gallery.server.setResponseFor("/pics/c", Serving(Png(kGreen)));
    QVERIFY(gallery.Load({{"a", "/pics/a", ""}, {"b", "/pics/b", ""}, {"c", "/pics/c", ""}}));
    QVERIFY(gallery.Settled());
    gallery.Select(QStringLiteral("b"));
    QVERIFY(gallery.Settled());
    QCOMPARE(gallery.Fetches(), (QStringList{"GET /pics/a", "GET /pics/b"}));

    // Shown at once, within the click, without asking the server.
    gallery.Select(QStringLiteral("a"));
    QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Shown);
    QCOMPARE(TestPictures::Middle(gallery.ShownPicture()), kOrange);
    gallery.Select(QStringLiteral("b"));
    QCOMPARE(TestPictures::Middle(gallery.ShownPicture()), kBlue);
    // A picture not kept is fetched; a request sent anyway for a or b went out before it.
    gallery.Select(QStringLiteral("c"));
    QVERIFY(gallery.Settled());
    QCOMPARE(TestPictures::Middle(gallery.ShownPicture()), kGreen);
    QCOMPARE(gallery.Fetches(), (QStringList{"GET /pics/a", "GET /pics/b", "GET /pics/c"}));
    QVERIFY(!gallery.Modified());
}

void TestPreview::typedAddressIsFetchedWhenTheFieldIsLeft()
{
    Gallery gallery;
    gallery.server.setResponseFor("/pics/a", Serving(Png(kOrange)));
    gallery.server.setResponseFor("/pics/typed", Serving(Png(kBlue)));
    QVERIFY(gallery.Load({{"a", "/pics/a", ""}}));
    QVERIFY(gallery.Settled());

    QApplication::setActiveWindow(&gallery.editor.window());
    QLineEdit* image = gallery.Field("edImageURL");
    image->setFocus(Qt::MouseFocusReason);
    image->selectAll();
    QTest::keyClicks(image, gallery.Address(QStringLiteral("/pics/typed")));
    // Nothing is fetched while typing.
    QCOMPARE(gallery.Fetches(), QStringList{"GET /pics/a"});
    QTest::keyClick(image, Qt::Key_Tab);
    QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Loading);
    QVERIFY(gallery.Settled());
    QCOMPARE(TestPictures::Middle(gallery.ShownPicture()), kBlue);
    QCOMPARE(gallery.Fetches(), (QStringList{"GET /pics/a", "GET /pics/typed"}));
    // Typed, not added or edited: the document keeps the old address.
    QVERIFY(!gallery.Modified());
    QCOMPARE(gallery.editor.window().ControlFile()->Images().ImageURL(0),
             gallery.Address(QStringLiteral("/pics/a")).toStdString());
}

void TestPreview::hiddenPageFetchesNothing()
{
    Gallery gallery;
    gallery.server.setResponse(Serving(Png(kOrange)));
    QVERIFY(gallery.Load({{"a", "/pics/a", ""}}, false));
    QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Empty);

    // The page comes into view: now the picture is fetched, once. A request sent while the
    // page was hidden would have gone out before this one.
    auto* pages = gallery.editor.control<QTabWidget>("PageControl1");
    pages->setCurrentWidget(gallery.editor.control<QWidget>("tsChannelImages"));
    QVERIFY(gallery.Settled());
    QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Shown);
    pages->setCurrentWidget(gallery.editor.control<QWidget>("tsChannelSettings"));
    pages->setCurrentWidget(gallery.editor.control<QWidget>("tsChannelImages"));
    QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Shown);
    QCOMPARE(gallery.Fetches(), QStringList{"GET /pics/a"});
}

void TestPreview::captionFollowsTheColourFields_data()
{
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("font");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QColor>("shownBackground");
    QTest::addColumn<QColor>("shownFont");

    QTest::newRow("#FF8000 on navy") << "#FF8000"
                                     << "#000080" << true << kOrange << QColor(0, 0, 128);
    QTest::newRow("lower case, no #") << "ff8000"
                                      << "#ffffff" << true << kOrange << QColor(Qt::white);
    // Read as the file's colour rule reads it, not as a web colour: #FFF is 0x000FFF.
    QTest::newRow("three digits") << "#FFF"
                                  << "#000000" << true << QColor(0, 15, 255) << QColor(Qt::black);
    QTest::newRow("red background") << "red"
                                    << "#FFFFFF" << false << QColor() << QColor();
    QTest::newRow("red font") << "#FF8000"
                              << "red" << false << QColor() << QColor();
    QTest::newRow("trailing blank") << "#FF8000 "
                                    << "#FFFFFF" << false << QColor() << QColor();
}

void TestPreview::captionFollowsTheColourFields()
{
    QFETCH(QString, background);
    QFETCH(QString, font);
    QFETCH(bool, valid);
    QFETCH(QColor, shownBackground);
    QFETCH(QColor, shownFont);

    Gallery gallery;
    gallery.server.setResponse(Serving(Png(kOrange)));
    QVERIFY(gallery.Load({{"Sunset", "/pics/a", ""}}));
    QApplication::setActiveWindow(&gallery.editor.window());

    // Typed as the user types, key by key, before any Add or Edit.
    for (const auto& [name, text] : {std::pair{"edBGColour", background}, {"edFGColour", font}}) {
        QLineEdit* field = gallery.Field(name);
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    CaptionStrip* strip = gallery.Strip();
    const QImage drawn = strip->grab().toImage();
    const QColor corner = drawn.pixelColor(1, 1);
    if (valid) {
        QVERIFY(strip->ColoursValid());
        QCOMPARE(strip->ShownText(), QStringLiteral("Sunset"));
        QCOMPARE(corner, shownBackground);
        // The title is drawn in the font colour: every pixel of the strip is the background,
        // the font colour or a blend of the two (the edges of the letters), and the letters
        // reach well towards the font colour.
        double strongest = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const double t = BlendTowards(drawn.pixelColor(x, y), shownBackground, shownFont);
                QVERIFY2(t >= 0, qPrintable(drawn.pixelColor(x, y).name()));
                strongest = std::max(strongest, t);
            }
        QVERIFY2(strongest >= 0.5, qPrintable(QString::number(strongest)));
    } else {
        QVERIFY(!strip->ColoursValid());
        QCOMPARE(strip->ShownText(), QStringLiteral("colour not valid"));
        QCOMPARE(corner, strip->palette().color(QPalette::Button));
    }
    // Quietly: no message box, and nothing reaches the document.
    QVERIFY(Dialogs::shownMessages().isEmpty());
    QVERIFY(!gallery.Modified());
    QCOMPARE(gallery.editor.window().ControlFile()->Images().BGColour(0), std::string("#000000"));
}

void TestPreview::pickedColourReachesTheCaption()
{
    Gallery gallery;
    gallery.server.setResponse(Serving(Png(kOrange)));
    QVERIFY(gallery.Load({{"Sunset", "/pics/a", "", "red", "#FFFFFF"}}));
    QCOMPARE(gallery.Strip()->ShownText(), QStringLiteral("colour not valid"));

    Dialogs::setNextColour(kOrange);
    gallery.editor.control<QToolButton>("sbBGColour")->click();
    QCOMPARE(gallery.Field("edBGColour")->text(), QStringLiteral("#FF8000"));
    QVERIFY(gallery.Strip()->ColoursValid());
    QCOMPARE(gallery.Strip()->grab().toImage().pixelColor(1, 1), kOrange);
    QVERIFY(!gallery.Modified());
}

void TestPreview::newAndLoadClearThePanel()
{
    Gallery gallery;
    gallery.server.setResponseFor("/pics/a", Serving(Png(kOrange)));
    // Never answers: only the editor giving up ends it.
    gallery.server.setResponseFor("/pics/slow", HttpReply::hang());
    QVERIFY(gallery.Load({{"a", "/pics/a", "", "#FF8000", "#000000"}}));
    QVERIFY(gallery.Settled());
    QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Shown);

    gallery.editor.window().bnNewChannelClick();
    QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Empty);
    QVERIFY(gallery.ShownPicture().isNull());
    QCOMPARE(gallery.PictureLabel()->text(), QString());
    QCOMPARE(gallery.Strip()->ShownText(), QString());

    // Load of a file without images: empty; of one with images: its first image.
    QVERIFY(gallery.Load({}));
    QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Empty);
    QVERIFY(gallery.Load({{"slow", "/pics/slow", ""}}));
    QCOMPARE(gallery.PictureLabel()->text(), QStringLiteral("Loading preview…"));
    QVERIFY(gallery.server.waitForRequests(2, 10s));
    // New while a fetch is under way: the transfer ends, and what the engine answered for it
    // does not come back to the panel.
    gallery.editor.window().bnNewChannelClick();
    QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Empty);
    QVERIFY(gallery.AllClosed());
    QVERIFY(gallery.Delivered());
    QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Empty);
    QVERIFY(gallery.ShownPicture().isNull());
}

void TestPreview::closingWhileLoadingIsSafe()
{
    {
        Gallery gallery;
        gallery.server.setResponse(Serving(Png(kOrange), "image/png", 300ms));
        QVERIFY(gallery.Load({{"a", "/pics/a", ""}}));
        QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Loading);
        QVERIFY(gallery.server.waitForRequests(1, 10s));
    }
    // Whatever was still on its way finds no window; the loop runs on unharmed, and the next
    // window fetches as the first did. (The engine answers in turn: the old transfer's answer
    // comes before the new one's.)
    Gallery next;
    next.server.setResponse(Serving(Png(kBlue)));
    QVERIFY(next.Load({{"b", "/pics/b", ""}}));
    QVERIFY(next.Settled());
    QCOMPARE(TestPictures::Middle(next.ShownPicture()), kBlue);
}

void TestPreview::aGoingWindowIsNotCalledByItsFields()
{
    // The window goes while an address field has the focus and a typed address: the field
    // reports editingFinished as it is destroyed, after the window's own members are gone.
    auto gallery = std::make_unique<Gallery>();
    gallery->server.setResponse(Serving(Png(kOrange)));
    QVERIFY(gallery->Load({{"a", "/pics/a", ""}}));
    QVERIFY(gallery->Settled());
    QApplication::setActiveWindow(&gallery->editor.window());
    QLineEdit* image = gallery->Field("edImageURL");
    image->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(image->hasFocus());
    image->selectAll();
    QTest::keyClicks(image, gallery->Address(QStringLiteral("/pics/typed")));
    // Only a call into the window reaches its preview from the field.
    int reached = 0;
    connect(gallery->Preview(), &ImagePreview::stateChanged, this, [&reached] { ++reached; });
    connect(image, &QLineEdit::editingFinished, this, [&reached] { reached += 100; });
    gallery.reset();
    // The field did report (100), and nothing of the window answered it (0).
    QCOMPARE(reached, 100);
}

void TestPreview::transferCancelledElsewhereIsReported()
{
    // Closing the window cancels every transfer of the engine; the panel must not keep
    // saying it is loading a picture that will never come.
    Gallery gallery;
    gallery.server.setResponse(HttpReply::hang());
    QVERIFY(gallery.Load({{"a", "/pics/a", ""}}));
    QVERIFY(gallery.server.waitForRequests(1, 10s));
    QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Loading);
    http::Engine::Shared().CancelAll();
    QTRY_COMPARE_WITH_TIMEOUT(gallery.PictureLabel()->text(),
                              QStringLiteral("No preview: cancelled"), kSettleMs);

    // Selecting the image again asks again.
    gallery.server.setResponse(Serving(Png(kOrange)));
    gallery.editor.window().lbImagesClick();
    QVERIFY(gallery.Settled());
    QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Shown);
}

void TestPreview::contrastLineFollowsTheColourFields_data()
{
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("warned");

    QTest::newRow("black on white") << "#FFFFFF"
                                    << "#000000"
                                    << "Contrast 21.00:1" << false;
    QTest::newRow("#767676 on white") << "#FFFFFF"
                                      << "#767676"
                                      << "Contrast 4.54:1" << false;
    QTest::newRow("#777777 on white")
        << "#FFFFFF"
        << "#777777"
        << "The caption may be hard to read (contrast 4.48:1; 4.5:1 or more reads well)." << true;
    QTest::newRow("white on pale sky")
        << "#87CEEB"
        << "#FFFFFF"
        << "The caption may be hard to read (contrast 1.74:1; 4.5:1 or more reads well)." << true;
    // As the file's colour rule reads them: #FFF is 0x000FFF, a blue, not white.
    QTest::newRow("three digits, lower case, no #") << "fff"
                                                    << "#ffffff"
                                                    << "Contrast 8.36:1" << false;
    QTest::newRow("a colour that does not read") << "red"
                                                 << "#FFFFFF"
                                                 << "" << false;
    QTest::newRow("a trailing blank") << "#000000"
                                      << "#FFFFFF "
                                      << "" << false;
}

void TestPreview::contrastLineFollowsTheColourFields()
{
    QFETCH(QString, background);
    QFETCH(QString, font);
    QFETCH(QString, line);
    QFETCH(bool, warned);

    Gallery gallery;
    gallery.server.setResponse(Serving(Png(kOrange)));
    QVERIFY(gallery.Load({{"Sunset", "/pics/a", ""}}));
    auto* contrast = gallery.editor.control<QLabel>("lPreviewContrast");
    QCOMPARE(contrast->text(), QStringLiteral("Contrast 21.00:1")); // the loaded #000000/#FFFFFF
    QApplication::setActiveWindow(&gallery.editor.window());

    // Typed key by key, before any Add or Edit: the line follows each keystroke.
    for (const auto& [name, text] : {std::pair{"edBGColour", background}, {"edFGColour", font}}) {
        QLineEdit* field = gallery.Field(name);
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    QCOMPARE(contrast->text(), line);
    QCOMPARE(gallery.Preview()->ContrastLine(), line);
    // A label of its own, read by a screen reader as it is shown.
    QCOMPARE(QAccessible::queryAccessibleInterface(contrast)->text(QAccessible::Name), line);
    // A warning is set off in its colour; the line that reads well is in the window's.
    QCOMPARE(contrast->palette().color(QPalette::WindowText) !=
                 gallery.Preview()->palette().color(QPalette::WindowText),
             warned);
    // Quietly: no box, nothing refused, nothing in the document.
    QVERIFY(Dialogs::shownMessages().isEmpty());
    QVERIFY(!gallery.Modified());
}

void TestPreview::suggestColoursSitsUnderTheCaptionWithItsKey()
{
    Gallery gallery;
    gallery.server.setResponseFor("/pics/a", Serving(SplitPng(kBlue, kOrange, 0.3)));
    gallery.server.setResponseFor("/pics/gone", HttpReply::status(404));
    ImagePreview* preview = gallery.Preview();
    auto* suggest = gallery.editor.control<QPushButton>("bnSuggestColours");
    auto* contrast = gallery.editor.control<QLabel>("lPreviewContrast");

    // In the preview area, the line under the caption strip and the button beside it; the
    // button is reached with Alt+G, for the panel takes no focus.
    QCOMPARE(suggest->parentWidget(), preview);
    QCOMPARE(suggest->text(), QStringLiteral("Su&ggest Colours"));
    QCOMPARE(QKeySequence::mnemonic(suggest->text()), QKeySequence(Qt::ALT | Qt::Key_G));
    QVERIFY(!suggest->toolTip().isEmpty());
    QCOMPARE(QAccessible::queryAccessibleInterface(suggest)->text(QAccessible::Name),
             QStringLiteral("Suggest Colours"));

    // Nothing to take colours from until a picture shows.
    QVERIFY(!suggest->isEnabled());
    QVERIFY(gallery.Load({{"a", "/pics/a", ""}, {"gone", "/pics/gone", ""}}));
    const QRect strip = gallery.Strip()->geometry();
    QVERIFY(contrast->geometry().top() > strip.bottom());
    QVERIFY(suggest->geometry().top() > strip.bottom());
    QVERIFY(!contrast->geometry().intersects(suggest->geometry()));
    QVERIFY(preview->rect().contains(suggest->geometry()));
    QVERIFY(preview->rect().contains(contrast->geometry()));
    QVERIFY(gallery.PictureLabel()->geometry().bottom() < strip.top());
    QVERIFY(gallery.Settled());
    QVERIFY(suggest->isEnabled());
    gallery.Select(QStringLiteral("gone"));
    QVERIFY(gallery.Settled());
    QCOMPARE(preview->CurrentState(), ImagePreview::State::Failed);
    QVERIFY(!suggest->isEnabled());
    preview->SuggestColours(); // even asked directly, it fills nothing
    QCOMPARE(gallery.Field("edBGColour")->text(), QStringLiteral("#000000"));
    QCOMPARE(gallery.Field("edFGColour")->text(), QStringLiteral("#FFFFFF"));

    // Alt+G is the button's own shortcut, whatever has the focus. (Under the offscreen
    // platform a synthetic Alt+G does not reach the shortcut map, so the button is pressed
    // directly; the screenshot script presses the real key under Xvfb.) Pressing it leaves
    // the focus where it was.
    QCOMPARE(suggest->shortcut(), QKeySequence(Qt::ALT | Qt::Key_G));
    gallery.Select(QStringLiteral("a"));
    QVERIFY(gallery.Settled());
    gallery.editor.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&gallery.editor.window()));
    gallery.Field("edTitle")->setFocus();
    QTest::mouseClick(suggest, Qt::LeftButton);
    QCOMPARE(gallery.Field("edBGColour")->text(), QStringLiteral("#FF8000"));
    QCOMPARE(gallery.Field("edFGColour")->text(), QStringLiteral("#000000"));
    QCOMPARE(QApplication::focusWidget(), gallery.Field("edTitle"));
}

void TestPreview::suggestedColoursGoThroughEditAndUndo()
{
    // A picture of 70 % pale sky and 30 % navy: the sky is taken, whole (the average would be
    // a dull blue), and black reads better on it than white.
    Gallery gallery;
    gallery.server.setResponseFor(
        "/pics/a.png", Serving(SplitPng(QColor(0, 0, 128), QColor(0x87, 0xCE, 0xEB), 0.3)));
    QVERIFY(gallery.Load({{"Sky", "/pics/a.png", ""}, {"Other", "/pics/b.png", ""}}));
    const QString file = gallery.editor.window().SavedName();
    QVERIFY(!file.isEmpty());
    // The file as the editor writes it (Save writes the channel fields too).
    gallery.editor.window().SaveNow();
    const QByteArray before = Bytes(file);
    gallery.Select(QStringLiteral("Sky"));
    QVERIFY(gallery.Settled());
    QCOMPARE(gallery.Preview()->CurrentState(), ImagePreview::State::Shown);

    QTest::mouseClick(gallery.editor.control<QPushButton>("bnSuggestColours"), Qt::LeftButton);
    QCOMPARE(gallery.Field("edBGColour")->text(), QStringLiteral("#87CEEB"));
    QCOMPARE(gallery.Field("edFGColour")->text(), QStringLiteral("#000000"));
    QCOMPARE(gallery.Strip()->Background(), QColor(0x87, 0xCE, 0xEB));
    QCOMPARE(gallery.Preview()->ContrastLine(), QStringLiteral("Contrast 12.06:1"));
    // Only the fields: the file has not changed.
    QVERIFY(!gallery.Modified());
    QCOMPARE(gallery.editor.window().ControlFile()->Images().BGColour(0), std::string("#000000"));

    // Edit applies them as any typed colours (its check asks the server for the address).
    QTest::mouseClick(gallery.editor.control<QPushButton>("bnEdit"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(gallery.Modified(), kSettleMs);
    QVERIFY(Dialogs::shownMessages().isEmpty());
    gallery.editor.window().SaveNow();
    const QByteArray edited = Bytes(file);
    QVERIFY2(edited.contains("<background>#87CEEB</background><font>#000000</font>"),
             edited.constData());
    QCOMPARE(edited.count("#87CEEB"), 1);

    // Ctrl+Z takes the Edit back: saved again, the file is what it was.
    gallery.editor.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&gallery.editor.window()));
    gallery.List()->setFocus();
    QTest::keyClick(gallery.List(), Qt::Key_Z, Qt::ControlModifier);
    gallery.editor.window().SaveNow();
    QCOMPARE(Bytes(file), before);
}

NIMRA_GUI_TEST_MAIN(TestPreview)
#include "tst_preview.moc"
