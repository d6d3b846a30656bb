// The window's transfers on the process's one network engine, against a real server on the
// loopback interface: closing the window ends its own transfers and no one else's, and the
// picture preview of an address that redirects says that Add and Edit refuse that address.
#include "GuiTest.h"
#include "TestPictures.h"

#include "ui/common/Dialogs.h"
#include "ui/FrmMain.h"
#include "ui/preview/ImagePreview.h"
#include "HttpTestServer.h"
#include "net/HttpEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

using GuiTest::Editor;
using testsupport::HttpReply;
using testsupport::HttpTestServer;
using namespace std::chrono_literals;

namespace {

// Generous for a loaded 2-core machine; a preview that never settles still fails.
constexpr int kSettleMs = 15000;

HttpReply Png()
{
    const QByteArray body = TestPictures::Encoded(QSize(60, 40), QColor(0, 0, 255), "PNG");
    return HttpReply().send(
        HttpReply::statusHead(
            200, {{"Content-Type", "image/png"}, {"Content-Length", std::to_string(body.size())}}) +
        body.toStdString());
}

// An answer of the engine, kept for the test thread.
struct Answer {
    std::atomic<bool> arrived{false};
    std::atomic<http::Outcome> outcome{http::Outcome::Failed};
};

} // namespace

// The editor on the image page with a channel whose images live on the test's server.
class Channel {
public:
    HttpTestServer server;
    Editor editor;

    QString Address(const char* path) const { return QString::fromStdString(server.url(path)); }

    // Images titled by their paths; each path is the image's address on the server.
    bool Load(const QStringList& paths)
    {
        QString images;
        for (const QString& path : paths)
            images += QStringLiteral("<image><title>%1</title><loc>%2</loc><thumb></thumb>"
                                     "<background>#000000</background><font>#FFFFFF</font>"
                                     "</image>\n")
                          .arg(path, Address(path.toLatin1().constData()));
        QFile file(FDir.filePath(QStringLiteral("channel.xml")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<provider>"
                                  "<title>Transfers</title><images>\n%1</images></provider>\n")
                       .arg(images)
                       .toUtf8());
        file.close();
        editor.window().LoadDroppedFiles({file.fileName()});
        editor.control<QTabWidget>("PageControl1")
            ->setCurrentWidget(editor.control<QWidget>("tsChannelImages"));
        return editor.window().ControlFile() != nullptr;
    }

    ImagePreview* Preview() const { return editor.control<ImagePreview>("ImagePreview"); }

    void Select(const QString& title) const
    {
        auto* list = editor.control<QListView>("lbImages");
        GuiTest::ClickRow(list, GuiTest::ShownTitles(list).indexOf(title));
    }

    bool Settled() const
    {
        QElapsedTimer waited;
        waited.start();
        while (Preview()->CurrentState() == ImagePreview::State::Loading &&
               waited.elapsed() < kSettleMs)
            QTest::qWait(20);
        return Preview()->CurrentState() != ImagePreview::State::Loading;
    }

private:
    QTemporaryDir FDir;
};

class TestWindowTransfers : public QObject {
    Q_OBJECT

private slots:
    void closingEndsOnlyTheWindowsOwnTransfers();
    void previewOfARedirectingAddressSaysAddRefusesIt_data();
    void previewOfARedirectingAddressSaysAddRefusesIt();
};

// The preview waits for a picture that never comes, and someone else in the process waits on
// the same engine. Closing the window ends the preview's request; the other one runs on.
void TestWindowTransfers::closingEndsOnlyTheWindowsOwnTransfers()
{
    Channel channel;
    channel.server.setResponse(HttpReply::hang());
    channel.server.setResponseFor("/done", HttpReply::status(200));
    QVERIFY(channel.Load({"/pics/a"}));
    QVERIFY(channel.server.waitForRequests(1, 10s));
    QCOMPARE(channel.Preview()->CurrentState(), ImagePreview::State::Loading);

    http::Engine& engine = http::Engine::Shared();
    auto other = std::make_shared<Answer>();
    http::Request request;
    request.method = http::Method::Fetch;
    request.url = channel.server.url("/elsewhere");
    const http::RequestId otherId = engine.Submit(request, [other](http::Result result) {
        other->outcome = result.outcome;
        other->arrived = true;
    });
    QVERIFY(channel.server.waitForRequests(2, 10s));

    channel.editor.window().close();
    QVERIFY(!channel.editor.window().isVisible());
    // The preview's connection is given up at once.
    QVERIFY(channel.server.waitForClosed(1, 10s));
    // A request after the close has been through the engine's worker, which handles
    // cancellations and new requests in order: a cancellation of the other request would
    // have come by now.
    auto later = std::make_shared<Answer>();
    request.url = channel.server.url("/done");
    engine.Submit(request, [later](http::Result result) {
        later->outcome = result.outcome;
        later->arrived = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(later->arrived, 10000);
    QCOMPARE(later->outcome.load(), http::Outcome::Found);
    QVERIFY2(!other->arrived, "closing the window ended a transfer it did not start");
    QCOMPARE(channel.server.closedCount(), std::size_t(2)); // the preview's and /done

    engine.Cancel(otherId);
    QTRY_VERIFY_WITH_TIMEOUT(other->arrived, 10000);
    QCOMPARE(other->outcome.load(), http::Outcome::Cancelled);
}

void TestWindowTransfers::previewOfARedirectingAddressSaysAddRefusesIt_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("redirects");
    QTest::newRow("served where it is") << QByteArray("/pics/here") << false;
    QTest::newRow("moved for good (301)") << QByteArray("/pics/moved") << true;
    QTest::newRow("found elsewhere (302), two hops") << QByteArray("/pics/hop") << true;
}

// The preview follows redirects and shows the picture; the check of Add does not and refuses
// the address. The status line under the picture says so, also when the picture comes back
// from the preview's cache.
void TestWindowTransfers::previewOfARedirectingAddressSaysAddRefusesIt()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, redirects);
    Channel channel;
    channel.server.setResponse(Png());
    channel.server.setResponseFor("/pics/moved",
                                  HttpReply::status(301, {{"Location", "/pics/here"}}));
    channel.server.setResponseFor("/pics/hop",
                                  HttpReply::status(302, {{"Location", "/pics/moved"}}));
    QVERIFY(channel.Load({QString::fromLatin1(path), "/pics/other"}));
    channel.Select(QString::fromLatin1(path));
    QVERIFY(channel.Settled());
    ImagePreview* preview = channel.Preview();
    QCOMPARE(preview->CurrentState(), ImagePreview::State::Shown);
    auto* status = preview->findChild<QLabel*>(QStringLiteral("lPreviewStatus"));
    QVERIFY2(status, "the preview has no status line");
    const QString expected =
        redirects ? QStringLiteral("This address redirects: Add and Edit will refuse it.")
                  : QString();
    QCOMPARE(status->text(), expected);
    QCOMPARE(status->isVisible(), redirects);

    // Away and back: the picture is the cache's now, and the line holds.
    channel.Select(QStringLiteral("/pics/other"));
    QVERIFY(channel.Settled());
    QCOMPARE(status->text(), QString());
    QVERIFY(!status->isVisible());
    channel.Select(QString::fromLatin1(path));
    QVERIFY(channel.Settled());
    QCOMPARE(status->text(), expected);
    QCOMPARE(status->isVisible(), redirects);

    // What the line promises: Add refuses the address the preview shows.
    channel.editor.control<QLineEdit>("edTitle")->setText(QStringLiteral("Another"));
    if (redirects)
        Dialogs::setNextAnswer(QMessageBox::Ok);
    channel.editor.control<QPushButton>("bnAdd")->click();
    QCOMPARE(Dialogs::pendingAnswers(), 0);
    const auto& shown = Dialogs::shownMessages();
    QCOMPARE(shown.size(), redirects ? 1 : 0);
    if (redirects) {
        QCOMPARE(shown.first().caption, QStringLiteral("Error"));
        QCOMPARE(shown.first().text, QStringLiteral("I can't find the image you pointed too"));
    }
}

NIMRA_GUI_TEST_MAIN(TestWindowTransfers)
#include "tst_window_transfers.moc"
