// The picture preview in the real window, offscreen, against a server on the loopback
// interface that answers every picture after a delay: a run of selections, one image after
// the other, and how long the GUI thread was kept from its events meanwhile.
//
//   QT_QPA_PLATFORM=offscreen preview_bench [--images=100] [--delay-ms=20] [--picture=1600x1200]
//                                           [--pace=settle|5] [--suggest]
//
// --pace=settle selects the next image once the panel shows the previous one; a number
// selects the next one every that many milliseconds whether or not the picture came
// (a key held down in the list). Each image has an address of its own, so every selection
// fetches and decodes. --suggest presses "Suggest Colours" once each picture shows (with
// --pace=settle), as a user who takes the colours of every picture, and times each press.
// After the run the program decodes one picture as the preview does (at a reduced size) and
// as a whole, and suggests colours from its bytes as "From each picture" does: the work the
// decoding threads take from the GUI thread.
//
// The stall is measured by a 10 ms timer on the GUI thread: its lateness is the time the
// thread spent elsewhere. On a machine shared with other work part of that lateness is the
// thread waiting for a processor; the processor time the GUI thread itself used between two
// ticks is printed beside it, the share of the stall that is our own work. Memory: the peak
// resident size of the process, the bytes the picture cache holds and its bound.

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QImageReader>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "app/Application.h"
#include "BenchSupport.h"
#include "WindowControl.h"
#include "HttpTestServer.h"
#include "ui/FrmMain.h"
#include "ui/common/ImageEntries.h"
#include "ui/preview/ImagePreview.h"
#include "ui/common/PictureDecoder.h"
#include "ui/captions/CaptionColours.h"

using testsupport::HttpReply;
using testsupport::HttpTestServer;

namespace {

using bench::Control;

std::string Jpeg(QSize size)
{
    // A gradient, so that the file and its decoding cost what a photograph's would.
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "JPEG").write(picture);
    return bytes.toStdString();
}

std::string ChannelFile(const HttpTestServer& server, int images)
{
    std::string entries;
    for (int i = 0; i < images; ++i) {
        char title[32];
        std::snprintf(title, sizeof title, "Image %04d", i);
        entries += std::string("<image><title>") + title + "</title><loc>" +
                   server.url("/pics/" + std::to_string(i) + ".jpg") +
                   "</loc><thumb></thumb><background>#000000</background>"
                   "<font>#FFFFFF</font></image>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<provider><title>Bench</title><images>\n" +
           entries + "</images></provider>\n";
}

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Series {
    std::vector<double> values;
    double Worst() const
    {
        return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    }
    double Percentile(double p) const
    {
        if (values.empty())
            return 0;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
    }
};

} // namespace

int main(int argc, char** argv)
{
    const std::string imagesText = bench::Option(argc, argv, "images");
    const int images = imagesText.empty() ? 100 : std::max(2, std::atoi(imagesText.c_str()));
    const std::string delayText = bench::Option(argc, argv, "delay-ms");
    const int delayMs = delayText.empty() ? 20 : std::atoi(delayText.c_str());
    const std::string pace = bench::Option(argc, argv, "pace");
    const int paceMs = pace.empty() || pace == "settle" ? 0 : std::atoi(pace.c_str());
    int width = 1600, height = 1200;
    if (const std::string picture = bench::Option(argc, argv, "picture"); !picture.empty())
        std::sscanf(picture.c_str(), "%dx%d", &width, &height);
    bool suggest = false;
    for (int i = 1; i < argc; ++i)
        suggest = suggest || std::string(argv[i]) == "--suggest";

    TApplication::PrepareToolkit();
    TApplication app(argc, argv);

    HttpTestServer server;
    const std::string jpeg = Jpeg(QSize(width, height));

    server.setResponse(
        HttpReply()
            .pause(std::chrono::milliseconds(delayMs))
            .send(HttpReply::statusHead(200, {{"Content-Type", "image/jpeg"},
                                              {"Content-Length", std::to_string(jpeg.size())}}) +
                  jpeg));

    const auto folder = bench::ScratchFolder(argc, argv, "preview_bench");
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "channel.xml").string();
    {
        std::ofstream out(file, std::ios::binary);
        out << ChannelFile(server, images);
    }

    TApplicationObjects objects;
    TFormMain& window = objects.FormMain();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was never exposed\n");
        return 2;
    }
    auto* pages = Control<QTabWidget>(window, "PageControl1");
    pages->setCurrentWidget(Control<QWidget>(window, "tsChannelImages"));
    window.JvDragDrop1Drop({QString::fromStdString(file)});
    auto* list = Control<QListView>(window, "lbImages");
    auto* preview = Control<ImagePreview>(window, "ImagePreview");
    if (list->model()->rowCount() != images) {
        std::fprintf(stderr, "the list shows %d images, expected %d\n", list->model()->rowCount(),
                     images);
        return 1;
    }
    // The first image is selected by the load; wait for it so the run starts from rest.
    QElapsedTimer settle;
    settle.start();
    while (preview->CurrentState() == ImagePreview::State::Loading && settle.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double rssBefore = bench::PeakRssMiB();

    Series lateness; // ms past each tick's due time
    Series busy;     // GUI thread processor time between two ticks, ms
    double lastCpu = 0;
    QElapsedTimer clock;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    qint64 due = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = ThreadCpuMs();
        lateness.values.push_back(double(std::max<qint64>(0, now - due)) / 1e6);
        busy.values.push_back(cpu - lastCpu);
        lastCpu = cpu;
        due = now + 10'000'000;
    });

    auto* suggestButton = Control<QPushButton>(window, "bnSuggestColours");
    Series pressMs; // one press of "Suggest Colours" on the GUI thread, ms
    int suggested = 0;
    const auto press = [&] {
        if (!suggest || preview->CurrentState() != ImagePreview::State::Shown)
            return;
        QElapsedTimer timer;
        timer.start();
        suggestButton->click();
        pressMs.values.push_back(double(timer.nsecsElapsed()) / 1e6);
        ++suggested;
    };

    int next = 1; // row 0 is already shown
    int shown = 0, failed = 0;
    QElapsedTimer run;
    QTimer driver;
    driver.setInterval(paceMs > 0 ? paceMs : 1);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        const bool settled = preview->CurrentState() != ImagePreview::State::Loading;
        if (paceMs == 0 && !settled)
            return;
        if (paceMs == 0)
            press();
        if (paceMs == 0 && next > 1) {
            shown += preview->CurrentState() == ImagePreview::State::Shown;
            failed += preview->CurrentState() == ImagePreview::State::Failed;
        }
        if (next >= images) {
            if (settled) {
                driver.stop();
                QCoreApplication::exit(0);
            }
            return;
        }
        // As a click on the entry does: the selection, then the window's handler.
        ImageEntries::SelectSilently(list, next++);
        window.lbImagesClick();
    });

    clock.start();
    lastCpu = ThreadCpuMs();
    due = 10'000'000;
    ticker.start();
    run.start();
    driver.start();
    app.exec();
    ticker.stop();
    const double wallMs = double(run.nsecsElapsed()) / 1e6;
    if (paceMs == 0) {
        shown += preview->CurrentState() == ImagePreview::State::Shown;
        failed += preview->CurrentState() == ImagePreview::State::Failed;
    }

    // After the run and its memory figures: decoding a whole picture would raise the peak.
    const double rssAfter = bench::PeakRssMiB();
    // One picture decoded as the decoding thread decodes it, and as a whole for comparison,
    // and the colours suggested from its bytes: each the best of three.
    const QByteArray bytes = QByteArray::fromRawData(jpeg.data(), qsizetype(jpeg.size()));
    const auto bestOfThree = [](auto work) {
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer timer;
            timer.start();
            work();
            best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
        }
        return best;
    };
    const double reducedMs = bestOfThree([&] { PictureDecoder::Decode(bytes, QSize(386, 158)); });
    const double wholeMs = bestOfThree([&] {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAllocationLimit(PictureDecoder::kAllocationLimitMB);
        reader.read();
    });
    const double fromBytesMs = bestOfThree([&] { SuggestCaptionColours(bytes); });

    const PictureCache& cache = preview->Cache();
    std::printf("preview_bench: %d selections, pictures %dx%d JPEG (%zu bytes) served after %d ms, "
                "pace %s\n",
                images - 1, width, height, jpeg.size(), delayMs,
                paceMs == 0 ? "settle" : (std::to_string(paceMs) + " ms").c_str());
    std::printf("  one picture off the GUI thread: decoded for the preview %.1f ms (as a whole "
                "%.1f ms), colours suggested from its bytes %.1f ms\n",
                reducedMs, wholeMs, fromBytesMs);
    std::printf("  run %.0f ms wall, %zu requests at the server\n", wallMs, server.requestCount());
    if (suggest)
        std::printf("  Suggest Colours pressed %d times: worst %.2f ms, median %.2f ms on the GUI "
                    "thread\n",
                    suggested, pressMs.Worst(), pressMs.Percentile(0.5));
    if (paceMs == 0)
        std::printf("  pictures shown %d, failed %d\n", shown, failed);
    std::printf(
        "  GUI thread lateness of a 10 ms timer: worst %.1f ms, p99 %.1f ms, median %.1f ms "
        "(%zu ticks)\n",
        lateness.Worst(), lateness.Percentile(0.99), lateness.Percentile(0.5),
        lateness.values.size());
    std::printf("  GUI thread processor time between two ticks: worst %.1f ms, p99 %.1f ms, "
                "median %.1f ms\n",
                busy.Worst(), busy.Percentile(0.99), busy.Percentile(0.5));
    std::printf("  cache %.1f MiB in %d pictures, bound %.1f MiB\n",
                double(cache.Bytes()) / 1048576.0, cache.Count(),
                double(cache.MaxBytes()) / 1048576.0);
    std::printf(
        "  peak resident memory %.1f MiB before the run, %.1f MiB after (growth %.1f MiB)\n",
        rssBefore, rssAfter, rssAfter - rssBefore);
    return failed > 0 ? 1 : 0;
}
