// "Check All Images" on the real window: the button, the progress box, the report and what a
// row of it selects, against real servers on the loopback interface, several ports standing
// for several hosts.
#include "GuiTest.h"

#include "ui/checkall/CheckAllImages.h"
#include "ui/checkall/CheckAllReport.h"
#include "ui/common/Dialogs.h"
#include "ui/FrmMain.h"
#include "HttpTestServer.h"
#include "document/dGlobal.h"
#include "model/uControlFile.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using GuiTest::Editor;
using testsupport::ConnectionGauge;
using testsupport::HttpReply;
using testsupport::HttpTestServer;
using namespace std::chrono_literals;

namespace {

const QString kCaption = QStringLiteral("Check All Images");

// Watches for the first modal widget of type T within timeoutMs and calls action with it; a
// modal widget still open after that is rejected and timedOut turns true, so that a test
// fails instead of hanging. stopped ends the watch early.
struct Watch {
    bool timedOut = false;
    bool stopped = false;
    bool seen = false;
};

template <typename T>
std::shared_ptr<Watch> WhenDialog(std::function<void(T*)> action, int timeoutMs = 15000)
{
    auto watch = std::make_shared<Watch>();
    auto* poll = new QTimer(qApp);
    QElapsedTimer started;
    started.start();
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (watch->stopped) {
            poll->stop();
            poll->deleteLater();
        } else if (auto* wanted = qobject_cast<T*>(modal)) {
            poll->stop();
            poll->deleteLater();
            watch->seen = true;
            action(wanted);
        } else if (started.elapsed() > timeoutMs) {
            poll->stop();
            poll->deleteLater();
            watch->timedOut = true;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    });
    poll->start();
    return watch;
}

QStringList RowTexts(const QTreeWidget* table)
{
    QStringList rows;
    for (int i = 0; i < table->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = table->topLevelItem(i);
        QStringList columns;
        for (int c = 0; c < table->columnCount(); ++c)
            columns.append(item->text(c));
        rows.append(columns.join(u'|'));
    }
    return rows;
}

// What the report showed when it opened.
struct SeenReport {
    bool shown = false;
    QString caption;
    QString summary;
    QStringList rows;
};

SeenReport Read(TCheckAllReport* report)
{
    return {true, report->windowTitle(),
            report->findChild<QLineEdit*>(QStringLiteral("edSummary"))->text(),
            RowTexts(report->findChild<QTreeWidget*>(QStringLiteral("tvNotFound")))};
}

struct Image {
    QString title;
    QString loc;
    QString thumb;
    QString background = QStringLiteral("#000000");
    QString font = QStringLiteral("#FFFFFF");
};

} // namespace

// The editor with a channel whose addresses name the servers of the test.
class Channel {
public:
    Editor editor;

    bool Load(const QList<Image>& images)
    {
        QString body;
        for (const Image& image : images)
            body += QStringLiteral("<image><title>%1</title><loc>%2</loc><thumb>%3</thumb>"
                                   "<background>%4</background><font>%5</font></image>\n")
                        .arg(image.title, image.loc, image.thumb, image.background, image.font);
        QFile file(FDir.filePath(QStringLiteral("channel.xml")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<provider>"
                                  "<title>Checks</title><images>\n%1</images></provider>\n")
                       .arg(body)
                       .toUtf8());
        file.close();
        FFileName = file.fileName();
        editor.window().JvDragDrop1Drop({FFileName});
        return editor.window().ControlFile() != nullptr;
    }

    QByteArray FileBytes() const
    {
        QFile file(FFileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList StoredImages() const
    {
        QStringList values;
        for (int i = 0; i < dmGlobal->GetImageCount(); ++i)
            for (const char* name : {"title", "loc", "thumb", "background", "font"})
                values.append(QString::fromStdString(dmGlobal->GetImageValue(i, name)));
        return values;
    }

    QPushButton* Button() const { return editor.control<QPushButton>("bnCheckAllImages"); }
    QListView* List() const { return editor.control<QListView>("lbImages"); }
    TCheckAllImages* Check() const
    {
        return editor.window().findChild<TCheckAllImages*>(QStringLiteral("CheckAllImages"));
    }

    // Presses the button with an answer ready for one message box.
    void Press() const
    {
        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::Ok);
        // The picture preview would fetch the selected entry's picture from the same servers
        // as soon as the page shows; these tests count the check's own requests and
        // connections, so the panel stays out of view.
        editor.control<QWidget>("ImagePreview")->hide();
        editor.control<QTabWidget>("PageControl1")
            ->setCurrentWidget(editor.control<QWidget>("tsChannelImages"));
        Button()->click();
    }

private:
    QTemporaryDir FDir;
    QString FFileName;
};

class TestCheckAll : public QObject {
    Q_OBJECT

private slots:
    void init() { GuiTest::ResetWatchdog(); }

    void buttonBesideDelete();
    void enabledWhileAFileIsOpen();
    void emptyListSaysSo();
    void allAnsweredSaysSo();
    void reportsEveryAddressThatDidNotAnswer();
    void eachAddressIsAskedOnceAndReportedOnEveryImageThatUsesIt();
    void rowSelectsTheImageItCarries_data();
    void rowSelectsTheImageItCarries();
    void copyPutsTheWholeReportOnTheClipboard();
    void progressCountsAndLimitsHold();
    void progressCountsTheAddressesAskedNotTheImages();
    void cancelEndsEveryConnectionAndShowsNoReport_data();
    void cancelEndsEveryConnectionAndShowsNoReport();
    void hardToReadCaptionsFollowTheAddresses();
    void hardToReadCaptionsAloneStillOpenTheReport();
};

void TestCheckAll::buttonBesideDelete()
{
    Channel channel;
    QPushButton* button = channel.Button();
    QCOMPARE(button->text(), kCaption);
    QCOMPARE(button->geometry(), QRect(404, 414, 141, 25));
    QCOMPARE(button->parentWidget(), channel.editor.control<QWidget>("tsChannelImages"));
    QCOMPARE(channel.editor.control<QPushButton>("bnDelete")->nextInFocusChain(), button);
}

void TestCheckAll::enabledWhileAFileIsOpen()
{
    Channel channel;
    QVERIFY(channel.Button()->isEnabled());
    QVERIFY(channel.Load({{"One", "http://127.0.0.1:1/a.jpg", ""}}));
    QVERIFY(channel.Button()->isEnabled());

    // A failed load leaves the open file open.
    const TControlFile* open = channel.editor.window().ControlFile();
    QTemporaryDir dir;
    QFile broken(dir.filePath(QStringLiteral("broken.xml")));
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
    QVERIFY(channel.Button()->isEnabled());

    channel.editor.window().bnNewChannelClick();
    QVERIFY(channel.Button()->isEnabled());
}

void TestCheckAll::emptyListSaysSo()
{
    Channel channel;
    HttpTestServer server;
    channel.editor.window().bnNewChannelClick();
    channel.Press();
    QCOMPARE(GuiTest::AllSeen(), QList<QStringList>{GuiTest::InformationBox(
                                     kCaption, "There are no images to check.")});
    QCOMPARE(server.connectionCount(), std::size_t{0});
}

void TestCheckAll::allAnsweredSaysSo()
{
    Channel channel;
    HttpTestServer server;
    QVERIFY(channel.Load({{"One", QString::fromStdString(server.url("/1.jpg")), ""},
                          {"Two", QString::fromStdString(server.url("/2.jpg")),
                           QString::fromStdString(server.url("/2t.jpg"))}}));
    channel.Press();
    QCOMPARE(GuiTest::AllSeen(),
             QList<QStringList>{GuiTest::InformationBox(kCaption, "All 3 addresses answered.")});
    QCOMPARE(server.requestCount(), std::size_t{3});
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

namespace {

// Two hosts (two ports) and a closed port; every kind of answer the report names.
struct Mixed {
    HttpTestServer a;
    HttpTestServer b;
    std::string closed;
    QList<Image> images;

    Mixed()
    {
        {
            HttpTestServer gone;
            closed = gone.url("/gone.jpg");
        }
        a.setResponse(HttpReply::status(200));
        a.setResponseFor("/moved.jpg", HttpReply::status(302, {{"Location", "/new/moved.jpg"}}));
        a.setResponseFor("/silent.jpg", HttpReply::hang());
        b.setResponse(HttpReply::status(200));
        b.setResponseFor("/missing.jpg", HttpReply::status(404));
        // Listed in the file in another order than the report sorts them.
        images = {
            {"Zeta", A("/z.jpg"), B("/zt.jpg")},
            {"Gamma", A("/silent.jpg"), ""},
            {"alpha", A("/a.jpg"), B("/missing.jpg")},
            {"Epsilon", QString::fromStdString(closed), ""},
            {"delta", QStringLiteral("https://127.0.0.1:%1/d.jpg").arg(a.port()), ""},
            {"Beta", A("/moved.jpg"), ""},
        };
    }
    QString A(const char* path) const { return QString::fromStdString(a.url(path)); }
    QString B(const char* path) const { return QString::fromStdString(b.url(path)); }

    QStringList ExpectedRows() const
    {
        return {
            "alpha|thumbnail|" + B("/missing.jpg") + "|404 Not Found",
            "Beta|image|" + A("/moved.jpg") + "|redirected to /new/moved.jpg",
            QStringLiteral("delta|image|https://127.0.0.1:%1/d.jpg|https is not checked")
                .arg(a.port()),
            "Epsilon|image|" + QString::fromStdString(closed) + "|connection refused",
            "Gamma|image|" + A("/silent.jpg") + "|no answer within 1 s",
        };
    }
};

// Short bounds, so that the silent server's address is given up on quickly.
const TProbeTimeouts kShort{2000ms, 1000ms};

} // namespace

void TestCheckAll::reportsEveryAddressThatDidNotAnswer()
{
    Mixed hosts;
    Channel channel;
    QVERIFY(channel.Load(hosts.images));
    channel.Check()->SetTimeouts(kShort);
    const QStringList before = channel.StoredImages();
    const QByteArray fileBefore = channel.FileBytes();

    SeenReport seen;
    auto watch = WhenDialog<TCheckAllReport>([&](TCheckAllReport* report) {
        seen = Read(report);
        report->reject();
    });
    channel.Press();
    QVERIFY(!watch->timedOut);
    QVERIFY(seen.shown);
    QCOMPARE(seen.caption, kCaption);
    // Eight addresses: six images and two thumbnails; three answered.
    QCOMPARE(seen.summary, QStringLiteral("3 of 8 addresses answered; 5 did not"));
    QCOMPARE(seen.rows, hosts.ExpectedRows());
    QVERIFY(GuiTest::AllSeen().isEmpty());

    // Every request: HEAD, with the address itself as Referer.
    QCOMPARE(hosts.a.requestCount() + hosts.b.requestCount(), std::size_t{6});
    for (const HttpTestServer* server : {&hosts.a, &hosts.b})
        for (const auto& request : server->requests()) {
            QCOMPARE(QString::fromStdString(request.method), QStringLiteral("HEAD"));
            QCOMPARE(QString::fromStdString(request.header("referer").value_or("")),
                     QString::fromStdString(server->url(request.target)));
        }

    // Nothing in the file or the model changed.
    QCOMPARE(channel.StoredImages(), before);
    QVERIFY(!channel.editor.window().ControlFile()->IsModified());
    QCOMPARE(channel.FileBytes(), fileBefore);
}

// Many images on a few addresses: each address is asked once in a run, and one that did not
// answer is reported on every image that names it, as image or as thumbnail.
void TestCheckAll::eachAddressIsAskedOnceAndReportedOnEveryImageThatUsesIt()
{
    HttpTestServer server;
    server.setResponse(HttpReply::status(200));
    server.setResponseFor("/gone.jpg", HttpReply::status(404));
    const QString shared = QString::fromStdString(server.url("/shared.jpg"));
    const QString thumb = QString::fromStdString(server.url("/thumbs/shared.jpg"));
    const QString gone = QString::fromStdString(server.url("/gone.jpg"));
    Channel channel;
    QVERIFY(channel.Load({{"One", shared, thumb},
                          {"Two", gone, thumb},
                          {"Three", shared, ""},
                          {"Four", gone, gone},
                          {"Five", shared, thumb}}));

    for (int run = 1; run <= 2; ++run) {
        SeenReport seen;
        auto watch = WhenDialog<TCheckAllReport>([&](TCheckAllReport* report) {
            seen = Read(report);
            report->reject();
        });
        channel.Press();
        QVERIFY(!watch->timedOut);
        QVERIFY(seen.shown);
        // Nine addresses of the file, three of them distinct: three requests a run.
        QCOMPARE(server.requestCount(), std::size_t(3 * run));
        QCOMPARE(seen.summary, QStringLiteral("6 of 9 addresses answered; 3 did not"));
        QStringList rows = seen.rows;
        rows.sort();
        QCOMPARE(rows, QStringList({"Four|image|" + gone + "|404 Not Found",
                                    "Four|thumbnail|" + gone + "|404 Not Found",
                                    "Two|image|" + gone + "|404 Not Found"}));
    }
}

void TestCheckAll::rowSelectsTheImageItCarries_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("double-click") << false;
    QTest::newRow("Enter") << true;
}

void TestCheckAll::rowSelectsTheImageItCarries()
{
    QFETCH(bool, byKey);
    Mixed hosts;
    Channel channel;
    QVERIFY(channel.Load(hosts.images));
    channel.Check()->SetTimeouts(kShort);
    channel.List()->setCurrentIndex(channel.List()->model()->index(0, 0));

    // "delta" is the third row of the report, the fifth image of the file, and the fourth
    // entry of the list box (alpha, Beta, delta, ...): only the carried position names it.
    auto watch = WhenDialog<TCheckAllReport>([&](TCheckAllReport* report) {
        auto* table = report->findChild<QTreeWidget*>(QStringLiteral("tvNotFound"));
        QTreeWidgetItem* item = table->topLevelItem(2);
        if (byKey) {
            table->setCurrentItem(item);
            QTest::keyClick(table, Qt::Key_Return);
        } else {
            const QRect rect = table->visualItemRect(item);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rect.center());
        }
    });
    channel.Press();
    QVERIFY(!watch->timedOut);
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    const int row = GuiTest::SelectedRow(channel.List());
    QCOMPARE(GuiTest::CarriedPosition(channel.List(), row), 4);
    QCOMPARE(GuiTest::ShownTitles(channel.List()).value(row), QStringLiteral("delta"));
    // Its fields show, as after a click, so Edit can mend it.
    QCOMPARE(channel.editor.control<QLineEdit>("edImageURL")->text(), hosts.images[4].loc);
    QVERIFY(channel.editor.control<QPushButton>("bnEdit")->isEnabled());
    QVERIFY(!channel.editor.window().ControlFile()->IsModified());
}

void TestCheckAll::copyPutsTheWholeReportOnTheClipboard()
{
    Mixed hosts;
    Channel channel;
    QVERIFY(channel.Load(hosts.images));
    channel.Check()->SetTimeouts(kShort);
    QApplication::clipboard()->setText(QStringLiteral("before"));

    QString buttonText;
    QKeySequence shortcut;
    auto watch = WhenDialog<TCheckAllReport>([&](TCheckAllReport* report) {
        auto* copy = report->findChild<QPushButton*>(QStringLiteral("bnCopy"));
        buttonText = copy->text();
        // Alt+C is the button's access key. (Under the offscreen platform a synthetic Alt+C
        // does not reach the shortcut map, so the button is pressed directly.)
        shortcut = copy->shortcut();
        copy->click();
        report->reject();
    });
    channel.Press();
    QVERIFY(!watch->timedOut);
    QCOMPARE(buttonText, QStringLiteral("&Copy"));
    QCOMPARE(shortcut, QKeySequence(Qt::ALT | Qt::Key_C));

    QStringList lines{QStringLiteral("3 of 8 addresses answered; 5 did not")};
    for (const QString& row : hosts.ExpectedRows())
        lines.append(QString(row).replace(u'|', u'\t'));
    QCOMPARE(QApplication::clipboard()->text(), lines.join(u'\n') + u'\n');
}

// Three hosts answer slowly. The box shows at once and counts up; no more than 8 requests
// wait at once, no more than 4 at one host.
void TestCheckAll::progressCountsAndLimitsHold()
{
    auto all = std::make_shared<ConnectionGauge>();
    std::vector<std::unique_ptr<HttpTestServer>> hosts;
    QList<Image> images;
    for (int h = 0; h < 3; ++h) {
        hosts.push_back(std::make_unique<HttpTestServer>(all));
        hosts.back()->setResponse(HttpReply().pause(150ms).send(HttpReply::statusHead(200)));
    }
    // Every address its own: a shared one is asked once (eachAddressIsAskedOnce...).
    for (int i = 0; i < 12; ++i)
        images.append(
            {QStringLiteral("Image %1").arg(i, 2, 10, QLatin1Char('0')),
             QString::fromStdString(hosts[i % 3]->url("/i" + std::to_string(i) + ".jpg")),
             QString::fromStdString(hosts[(i + 1) % 3]->url("/t" + std::to_string(i) + ".jpg"))});
    Channel channel;
    QVERIFY(channel.Load(images));

    QString caption;
    bool modal = false;
    int maximum = 0;
    QStringList labels;
    auto watch = WhenDialog<QProgressDialog>([&](QProgressDialog* box) {
        caption = box->windowTitle();
        modal = box->windowModality() == Qt::ApplicationModal;
        maximum = box->maximum();
        // Samples the label while the check runs.
        auto* sampler = new QTimer(box);
        QObject::connect(sampler, &QTimer::timeout, box, [&labels, box] {
            if (labels.isEmpty() || labels.last() != box->labelText())
                labels.append(box->labelText());
        });
        sampler->start(5);
    });
    channel.Press();
    QVERIFY(!watch->timedOut);
    QCOMPARE(caption, kCaption);
    QVERIFY(modal);
    QCOMPARE(maximum, 24);
    QCOMPARE(labels.value(0), QStringLiteral("Checked 0 of 24 addresses"));
    QVERIFY2(labels.size() >= 3, qPrintable(labels.join(", ")));
    for (const QString& label : labels) {
        QVERIFY(label.startsWith(QStringLiteral("Checked ")));
        QVERIFY(label.endsWith(QStringLiteral(" of 24 addresses")));
    }
    QCOMPARE(GuiTest::AllSeen(),
             QList<QStringList>{GuiTest::InformationBox(kCaption, "All 24 addresses answered.")});

    QVERIFY(all->peak() <= 8);
    QVERIFY(all->peak() >= 5); // the requests did run side by side
    for (const auto& host : hosts) {
        QVERIFY(host->peakWaiting() <= 4);
        QCOMPARE(host->requestCount(), std::size_t{8});
    }
}

// Eight images on three addresses: the box counts the three requests it sends and their
// answers, never the images an answer stands for.
void TestCheckAll::progressCountsTheAddressesAskedNotTheImages()
{
    HttpTestServer server;
    server.setResponse(HttpReply().pause(150ms).send(HttpReply::statusHead(200)));
    const QString shared = QString::fromStdString(server.url("/shared.jpg"));
    const QString thumb = QString::fromStdString(server.url("/thumb.jpg"));
    const QString own = QString::fromStdString(server.url("/own.jpg"));
    QList<Image> images;
    for (int i = 0; i < 7; ++i)
        images.append({QStringLiteral("Image %1").arg(i), shared, thumb});
    images.append({QStringLiteral("Own"), own, ""});
    Channel channel;
    QVERIFY(channel.Load(images));

    int maximum = 0;
    QStringList labels;
    auto watch = WhenDialog<QProgressDialog>([&](QProgressDialog* box) {
        maximum = box->maximum();
        auto* sampler = new QTimer(box);
        QObject::connect(sampler, &QTimer::timeout, box, [&labels, box] {
            if (labels.isEmpty() || labels.last() != box->labelText())
                labels.append(box->labelText());
        });
        sampler->start(5);
    });
    channel.Press();
    QVERIFY(!watch->timedOut);
    QCOMPARE(server.requestCount(), std::size_t{3});
    QCOMPARE(maximum, 3);
    QVERIFY2(!labels.isEmpty(), "the progress box was not seen");
    QCOMPARE(labels.first(), QStringLiteral("Checked 0 of 3 addresses"));
    for (const QString& label : labels)
        QVERIFY2(QRegularExpression(QStringLiteral("^Checked [0-3] of 3 addresses$"))
                     .match(label)
                     .hasMatch(),
                 qPrintable(labels.join(", ")));
}

void TestCheckAll::cancelEndsEveryConnectionAndShowsNoReport_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Esc") << true;
}

void TestCheckAll::cancelEndsEveryConnectionAndShowsNoReport()
{
    QFETCH(bool, byKey);
    HttpTestServer a;
    HttpTestServer b;
    a.setResponse(HttpReply::hang());
    b.setResponse(HttpReply::hang());
    QList<Image> images;
    for (int i = 0; i < 30; ++i)
        images.append(
            {QStringLiteral("Image %1").arg(i),
             QString::fromStdString((i % 2 ? a : b).url("/i" + std::to_string(i) + ".jpg")), ""});
    Channel channel;
    QVERIFY(channel.Load(images));
    const QStringList before = channel.StoredImages();

    bool allRunning = false;
    auto watch = WhenDialog<QProgressDialog>([&](QProgressDialog* box) {
        allRunning = a.waitForRequests(4, 5s) && b.waitForRequests(4, 5s);
        if (byKey) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            for (QPushButton* button : box->findChildren<QPushButton*>())
                button->click();
        }
    });
    // The report could only show inside the command; one that did is closed and noticed.
    auto report = WhenDialog<TCheckAllReport>([](TCheckAllReport* r) { r->reject(); });
    channel.Press();
    report->stopped = true;
    QVERIFY(!watch->timedOut);
    QVERIFY(allRunning);
    QVERIFY2(a.waitForClosed(4, 15s) && b.waitForClosed(4, 15s),
             "a connection stayed open after the cancel");
    QCOMPARE(a.requestCount() + b.requestCount(), std::size_t{8});

    QVERIFY(!report->seen);
    QVERIFY(GuiTest::AllSeen().isEmpty());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(channel.StoredImages(), before);
    QVERIFY(!channel.editor.window().ControlFile()->IsModified());
}

// The captions under 4.5:1 come after the addresses that did not answer, in a table of their
// own sorted by title; Copy takes them too, and a row of them selects its image.
void TestCheckAll::hardToReadCaptionsFollowTheAddresses()
{
    Mixed hosts;
    // Three captions read badly (one of them with three digits, 0x000FFF on black); the
    // others read well or have a colour that does not read at all, which is no contrast.
    hosts.images[0].background = QStringLiteral("#87CEEB");   // Zeta: white on pale sky
    hosts.images[2].font = QStringLiteral("#FFF");            // alpha: 0x000FFF on black
    hosts.images[3].background = QStringLiteral("#FFFFFF");   // Epsilon
    hosts.images[3].font = QStringLiteral("#777777");         // 4.48:1
    hosts.images[5].background = QStringLiteral("#FFFFFF");   // Beta
    hosts.images[5].font = QStringLiteral("#767676");         // 4.54:1, reads well
    hosts.images[1].background = QStringLiteral("pale blue"); // Gamma: does not read
    Channel channel;
    QVERIFY(channel.Load(hosts.images));
    channel.Check()->SetTimeouts(kShort);
    QApplication::clipboard()->setText(QStringLiteral("before"));

    SeenReport seen;
    QStringList captions;
    bool headingShown = false;
    QString copied;
    auto watch = WhenDialog<TCheckAllReport>([&](TCheckAllReport* report) {
        seen = Read(report);
        auto* table = report->findChild<QTreeWidget*>(QStringLiteral("tvHardToRead"));
        captions = RowTexts(table);
        headingShown = report->findChild<QLabel*>(QStringLiteral("lHardToRead"))->isVisible();
        report->findChild<QPushButton*>(QStringLiteral("bnCopy"))->click();
        copied = report->findChild<QLabel*>(QStringLiteral("lCopied"))->text();
        // Enter on a caption's row closes the report and selects its image.
        table->setFocus();
        table->setCurrentItem(table->topLevelItem(1));
        QTest::keyClick(table, Qt::Key_Return);
    });
    channel.Press();
    QVERIFY(!watch->timedOut);
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    QCOMPARE(seen.summary, QStringLiteral("3 of 8 addresses answered; 5 did not"));
    QCOMPARE(seen.rows, hosts.ExpectedRows());
    const QStringList expectedCaptions = {
        "alpha|#000000|#FFF|2.51:1",
        "Epsilon|#FFFFFF|#777777|4.48:1",
        "Zeta|#87CEEB|#FFFFFF|1.74:1",
    };
    QCOMPARE(captions, expectedCaptions);
    QVERIFY(headingShown);
    QCOMPARE(copied, QStringLiteral("Copied 8 rows"));

    QStringList lines{QStringLiteral("3 of 8 addresses answered; 5 did not")};
    for (const QString& row : hosts.ExpectedRows())
        lines.append(QString(row).replace(u'|', u'\t'));
    lines.append(QStringLiteral("Captions that may be hard to read (contrast under 4.5:1)"));
    for (const QString& row : expectedCaptions)
        lines.append(QString(row).replace(u'|', u'\t'));
    QCOMPARE(QApplication::clipboard()->text(), lines.join(u'\n') + u'\n');

    // Epsilon, the fourth image of the file.
    const int row = GuiTest::SelectedRow(channel.List());
    QCOMPARE(GuiTest::CarriedPosition(channel.List(), row), 3);
    QCOMPARE(channel.editor.control<QLineEdit>("edFGColour")->text(), QStringLiteral("#777777"));
    QVERIFY(!channel.editor.window().ControlFile()->IsModified());
}

// Every address answered, but a caption reads badly: the report opens instead of the box,
// with the summary the box would have said and the captions alone.
void TestCheckAll::hardToReadCaptionsAloneStillOpenTheReport()
{
    Channel channel;
    HttpTestServer server;
    QVERIFY(channel.Load(
        {{"One", QString::fromStdString(server.url("/1.jpg")), ""},
         {"Two", QString::fromStdString(server.url("/2.jpg")), "", "#FFFF00", "#FFFFFF"}}));
    QApplication::clipboard()->setText(QStringLiteral("before"));

    SeenReport seen;
    QStringList captions;
    bool addressesShown = true;
    auto watch = WhenDialog<TCheckAllReport>([&](TCheckAllReport* report) {
        seen = Read(report);
        captions = RowTexts(report->findChild<QTreeWidget*>(QStringLiteral("tvHardToRead")));
        addressesShown = report->findChild<QTreeWidget*>(QStringLiteral("tvNotFound"))->isVisible();
        report->Copy();
        report->reject();
    });
    channel.Press();
    QVERIFY(!watch->timedOut);
    QVERIFY(GuiTest::AllSeen().isEmpty());
    QCOMPARE(seen.summary, QStringLiteral("All 2 addresses answered."));
    QVERIFY(seen.rows.isEmpty());
    QVERIFY(!addressesShown);
    QCOMPARE(captions, QStringList{"Two|#FFFF00|#FFFFFF|1.07:1"});
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("All 2 addresses answered.\n"
                            "Captions that may be hard to read (contrast under 4.5:1)\n"
                            "Two\t#FFFF00\t#FFFFFF\t1.07:1\n"));
    QCOMPARE(channel.Check()->LastNotAnswered(), 0);
}

NIMRA_GUI_TEST_MAIN(TestCheckAll)
#include "tst_check_all.moc"
