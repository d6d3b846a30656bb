// Many new images at once on the real window, offscreen, against local servers (ports
// standing for hosts) that answer every HEAD after a delay:
//  1. checks: N pasted addresses (no thumbnails) checked in the "Add Images" dialog; the wall
//     time until every row has its state, against the ideal for 8 at a time
//     (N x delay / 8), and the GUI thread's longest stall meanwhile (the worst lateness of a
//     10 ms timer, as in check_all_bench); and how long the dialog takes to open;
//  2. opening: --lines addresses of about 100 bytes each (1 MB for 10,000) pasted at once:
//     from the paste to the dialog on screen with every row;
//  3. adding: N ready rows added to a file of --file images, from the press of the add
//     button to the list showing them.
//
//   QT_QPA_PLATFORM=offscreen add_images_bench [--addresses=2000] [--delay=50] [--hosts=4]
//                                              [--lines=10000] [--file=10000] [--runs=1]

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "BenchSupport.h"
#include "HttpTestServer.h"
#include "ui/addimages/AddImagesDialog.h"
#include "ui/common/Dialogs.h"
#include "ui/FrmMain.h"
#include "model/uControlFile.h"

using testsupport::HttpReply;
using testsupport::HttpTestServer;

namespace {

int Option(int argc, char** argv, const char* name, int fallback)
{
    const std::string value = bench::Option(argc, argv, name);
    return value.empty() ? fallback : std::atoi(value.c_str());
}

// The worst lateness of a 10 ms timer on the GUI thread while it runs.
class StallMeter {
public:
    StallMeter()
    {
        FTicker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTicker, &QTimer::timeout,
                         [this] { FWorst = std::max(FWorst, FSince.restart() - 10); });
        FSince.start();
        FTicker.start(10);
    }
    qint64 Worst() const { return FWorst; }

private:
    QTimer FTicker;
    QElapsedTimer FSince;
    qint64 FWorst = 0;
};

// Pastes the addresses on the window's image list and runs action on the dialog once it is
// up; the paste returns when the dialog has closed.
void PasteAndRun(TFormMain& window, const QStringList& addresses,
                 const std::function<void(TAddImagesDialog*)>& action)
{
    QApplication::clipboard()->setText(addresses.join(u'\n'));
    auto* list = window.findChild<QListView*>(QStringLiteral("lbImages"));
    auto* poll = new QTimer(qApp);
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (auto* dialog = qobject_cast<TAddImagesDialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            action(dialog);
        }
    });
    poll->start();
    QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
}

void WaitForChecks(TAddImagesDialog* dialog)
{
    while (dialog->Rows().Checking() > 0)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

} // namespace

int main(int argc, char** argv)
{
    const int addressCount = Option(argc, argv, "addresses", 2000);
    const int delayMs = Option(argc, argv, "delay", 50);
    const int hostCount = std::max(1, Option(argc, argv, "hosts", 4));
    const int lineCount = Option(argc, argv, "lines", 10000);
    const int fileImages = Option(argc, argv, "file", 10000);
    const int runs = std::max(1, Option(argc, argv, "runs", 1));

    TApplication::PrepareToolkit();
    TApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QSettings(QStringLiteral("Nimra"), QStringLiteral("Channel Administrator"))
        .setValue(QStringLiteral("AddImages/thumbnailRule"), QStringLiteral("none"));

    std::vector<std::unique_ptr<HttpTestServer>> hosts;
    for (int h = 0; h < hostCount; ++h) {
        hosts.push_back(std::make_unique<HttpTestServer>());
        hosts.back()->setResponse(
            HttpReply().pause(std::chrono::milliseconds(delayMs)).send(HttpReply::statusHead(200)));
    }
    HttpTestServer quick;
    const auto addresses = [&](int count, const std::string& folder, bool spread) {
        QStringList list;
        for (int i = 0; i < count; ++i) {
            const HttpTestServer& host = spread ? *hosts[std::size_t(i % hostCount)] : quick;
            list.append(QString::fromStdString(host.url(folder + std::to_string(i) + ".jpg")));
        }
        return list;
    };

    QTemporaryDir dir;
    // A file as the editor writes it, with titles out of order.
    const std::string file = bench::WriteChannelFile(dir.path().toStdString(), fileImages);

    TApplicationObjects objects;
    TFormMain& window = objects.FormMain();
    window.show();
    window.findChild<QTabWidget*>(QStringLiteral("PageControl1"))
        ->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("tsChannelImages")));
    // The help panel's browser engine starts after the first paint and holds the GUI thread
    // for a while: that belongs to start-up, so it is let finish first.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    const double idealMs = double(addressCount) * delayMs / 8.0;
    std::printf("1. %d addresses, %d hosts, each HEAD answered after %d ms; ideal for 8 at a "
                "time %.0f ms, goal within %.0f ms (1.25 x)\n",
                addressCount, hostCount, delayMs, idealMs, 1.25 * idealMs);
    std::printf("%-5s %10s %12s %10s %16s %8s\n", "run", "open ms", "checked ms", "x ideal",
                "worst stall ms", "ready");
    for (int run = 1; run <= runs; ++run) {
        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::Yes);
        window.bnNewChannelClick();
        const QStringList pasted = addresses(addressCount, "/r" + std::to_string(run) + "/", true);
        qint64 openMs = 0;
        qint64 checkedMs = 0;
        qint64 worst = 0;
        int ready = 0;
        QElapsedTimer wall;
        StallMeter stalls;
        wall.start();
        PasteAndRun(window, pasted, [&](TAddImagesDialog* dialog) {
            openMs = wall.elapsed();
            WaitForChecks(dialog);
            checkedMs = wall.elapsed();
            worst = stalls.Worst();
            ready = dialog->Rows().Ready();
            dialog->reject();
        });
        std::printf("%-5d %10lld %12lld %10.2f %16lld %8d\n", run, (long long)openMs,
                    (long long)checkedMs, double(checkedMs) / idealMs, (long long)worst, ready);
    }

    std::printf("\n2. %d pasted lines of about 100 bytes\n", lineCount);
    std::printf("%-5s %10s %10s %16s\n", "run", "bytes", "open ms", "worst stall ms");
    for (int run = 1; run <= runs; ++run) {
        QStringList lines =
            addresses(lineCount, "/a-rather-long-folder-name/" + std::string(40, 'x') + "/", true);
        qsizetype bytes = 0;
        for (const QString& line : lines)
            bytes += line.size() + 1;
        qint64 openMs = 0;
        qint64 worst = 0;
        QElapsedTimer wall;
        StallMeter stalls;
        wall.start();
        PasteAndRun(window, lines, [&](TAddImagesDialog* dialog) {
            openMs = wall.elapsed();
            // A few seconds of answers with the dialog up: it must keep up with them.
            QElapsedTimer shown;
            shown.start();
            while (shown.elapsed() < 3000)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            worst = stalls.Worst();
            dialog->reject();
        });
        std::printf("%-5d %10lld %10lld %16lld\n", run, (long long)bytes, (long long)openMs,
                    (long long)worst);
    }

    std::printf("\n3. %d ready rows added to a file of %d images\n", addressCount, fileImages);
    std::printf("%-5s %10s %10s\n", "run", "add ms", "images");
    for (int run = 1; run <= runs; ++run) {
        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::Yes);
        window.JvDragDrop1Drop({QString::fromStdString(file)});
        const QStringList pasted =
            addresses(addressCount, "/new" + std::to_string(run) + "/", false);
        QElapsedTimer add;
        PasteAndRun(window, pasted, [&](TAddImagesDialog* dialog) {
            WaitForChecks(dialog);
            add.start();
            dialog->findChild<QPushButton*>(QStringLiteral("bnAddImages"))->click();
        });
        const qint64 addMs = add.elapsed();
        std::printf("%-5d %10lld %10d\n", run, (long long)addMs,
                    window.ControlFile()->Images().Count());
    }
    return 0;
}
