// "Check All Images" on the real window, offscreen: a channel of N images, each with a
// thumbnail, whose addresses spread over several local servers (ports standing for hosts)
// that answer every HEAD after a delay. Prints the whole check's wall time against the
// ideal for 8 transfers at a time (2 N x delay / 8), and the GUI thread's longest stall
// while it ran: the worst lateness of a 10 ms timer.
//
//   QT_QPA_PLATFORM=offscreen check_all_bench [--images=1000] [--delay=50] [--hosts=4] [--runs=1]

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "HttpTestServer.h"
#include "ui/common/Dialogs.h"
#include "ui/FrmMain.h"

using testsupport::HttpReply;
using testsupport::HttpTestServer;

namespace {

int Option(int argc, char** argv, const char* name, int fallback)
{
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
            return std::atoi(argv[i] + prefix.size());
    }
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    const int images = Option(argc, argv, "images", 1000);
    const int delayMs = Option(argc, argv, "delay", 50);
    const int hostCount = std::max(1, Option(argc, argv, "hosts", 4));
    const int runs = std::max(1, Option(argc, argv, "runs", 1));

    TApplication::PrepareToolkit();
    TApplication app(argc, argv);

    std::vector<std::unique_ptr<HttpTestServer>> hosts;
    for (int h = 0; h < hostCount; ++h) {
        hosts.push_back(std::make_unique<HttpTestServer>());
        hosts.back()->setResponse(
            HttpReply().pause(std::chrono::milliseconds(delayMs)).send(HttpReply::statusHead(200)));
    }

    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("bench.xml")).toStdString();
    {
        std::ofstream out(file);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<provider><title>Bench</title><images>\n";
        for (int i = 0; i < images; ++i) {
            const auto& image = hosts[static_cast<std::size_t>(i % hostCount)];
            const auto& thumb = hosts[static_cast<std::size_t>((i + 1) % hostCount)];
            out << "<image><title>Image " << i << "</title><loc>"
                << image->url("/pics/" + std::to_string(i) + ".jpg") << "</loc><thumb>"
                << thumb->url("/thumbs/" + std::to_string(i) + ".jpg")
                << "</thumb><background>#000000</background><font>#FFFFFF</font></image>\n";
        }
        out << "</images></provider>\n";
    }

    TApplicationObjects objects;
    TFormMain& window = objects.FormMain();
    window.show();
    window.JvDragDrop1Drop({QString::fromStdString(file)});
    window.findChild<QTabWidget*>(QStringLiteral("PageControl1"))
        ->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("tsChannelImages")));
    auto* button = window.findChild<QPushButton*>(QStringLiteral("bnCheckAllImages"));
    // The help panel's browser engine starts after the first paint and holds the GUI thread
    // for a while: that belongs to start-up, not to the check, so it is let finish first.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    const int addresses = 2 * images;
    const double idealMs = static_cast<double>(addresses) * delayMs / 8.0;
    std::printf("%d images with thumbnails (%d addresses), %d hosts, each HEAD answered after "
                "%d ms\n",
                images, addresses, hostCount, delayMs);
    std::printf("ideal for 8 at a time: %.0f ms; goal: within %.0f ms (1.25 x)\n", idealMs,
                1.25 * idealMs);
    std::printf("%-5s %12s %10s %16s %14s\n", "run", "wall ms", "x ideal", "worst stall ms",
                "answered");

    for (int run = 1; run <= runs; ++run) {
        for (auto& host : hosts)
            host->clearRequests();
        // A 10 ms timer on the GUI thread: how late its ticks come is how long the thread
        // was kept from its events.
        QElapsedTimer sinceTick;
        qint64 worstStall = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { worstStall = std::max(worstStall, sinceTick.restart() - 10); });

        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::Ok); // the "all answered" box
        QElapsedTimer wall;
        sinceTick.start();
        ticker.start(10);
        wall.start();
        button->click();
        const qint64 wallMs = wall.elapsed();
        ticker.stop();

        std::size_t requests = 0;
        for (const auto& host : hosts)
            requests += host->requestCount();
        const bool allAnswered = Dialogs::shownMessages().size() == 1 &&
                                 Dialogs::shownMessages().front().text ==
                                     QStringLiteral("All %1 addresses answered.").arg(addresses);
        std::printf("%-5d %12lld %10.2f %16lld %14s\n", run, static_cast<long long>(wallMs),
                    static_cast<double>(wallMs) / idealMs, static_cast<long long>(worstStall),
                    allAnswered && requests == static_cast<std::size_t>(addresses) ? "all"
                                                                                   : "NOT ALL");
    }
    return 0;
}
