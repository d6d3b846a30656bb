// An address check (HEAD) while pictures go up: the engine's one thread carries both, so a
// check waits for whatever that thread does for the upload. The pictures' bytes come read
// already (the thumbnail task reads each file once); a slow disk delays that read only.
//
// Checks of a file on a local lighttpd, one after the other, for as long as the work beside
// them lasts (at least 40): alone; beside a batch of 8 pictures of 32 MB going up to the
// same lighttpd over WebDAV; beside the same batch while 8 MB of a picture are read from a
// slow disk (a pipe that yields 1 MB every 100 ms) on a thread of its own, as the thumbnail
// task reads; and, for comparison, the same slow read done on the engine's thread, where the
// upload used to read each picture. Prints the count, median, 90th percentile and worst time
// of a check in each run.

#include "BenchSupport.h"
#include "ServerProcess.h"
#include "net/HttpEngine.h"
#include "publish/PictureUpload.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testsupport;

namespace {

constexpr int kChecks = 40;
constexpr int kPictures = 8;
constexpr std::size_t kPictureBytes = std::size_t{32} * 1024 * 1024;

double CheckMs(const std::string& url)
{
    http::Request probe;
    probe.method = http::Method::Probe;
    probe.url = url;
    std::promise<http::Outcome> answered;
    const bench::Stopwatch watch;
    http::Engine::Shared().Submit(std::move(probe), [&answered](const http::Result& result) {
        answered.set_value(result.outcome);
    });
    if (answered.get_future().get() != http::Outcome::Found)
        std::fprintf(stderr, "the check failed\n");
    return watch.WallMs();
}

struct Figures {
    std::size_t count = 0;
    double medianMs = 0;
    double p90Ms = 0;
    double worstMs = 0;
};

// Checks one after the other until busy says the work beside them is over.
Figures Checks(const std::string& url, const std::function<bool()>& busy)
{
    std::vector<double> times;
    while (times.size() < std::size_t(kChecks) || (busy && busy()))
        times.push_back(CheckMs(url));
    std::sort(times.begin(), times.end());
    return {times.size(), times[times.size() / 2], times[times.size() * 9 / 10], times.back()};
}

// A disk that yields 1 MB every 100 ms, 8 MB in all: a pipe fed by a thread.
void SlowRead(const std::string& pipe)
{
    std::thread writer([&pipe] {
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        const std::string block(1024 * 1024, 'x');
        for (int i = 0; fd >= 0 && i < 8; ++i) {
            if (::write(fd, block.data(), block.size()) < 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (fd >= 0)
            ::close(fd);
    });
    const int fd = ::open(pipe.c_str(), O_RDONLY);
    std::vector<char> buffer(64 * 1024);
    while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    if (fd >= 0)
        ::close(fd);
    writer.join();
}

} // namespace

int main()
{
    ScratchDir dir;
    const std::string site = dir.path("site");
    ::mkdir(site.c_str(), 0755);
    WriteFile(site + "/checked.jpg", std::string(50 * 1024, 'c'));
    WebServer web(dir, site, "publisher", "bench");
    const std::string checked = web.url("/checked.jpg");

    publish::Settings settings;
    settings.user = "publisher";
    settings.password = "bench";
    settings.plainConfirmed = true;
    std::vector<publish::PictureFile> files;
    for (int i = 0; i < kPictures; ++i) {
        const std::string name = "big-" + std::to_string(i) + ".jpg";
        files.push_back({std::make_shared<const std::string>(kPictureBytes, char('a' + i)), name,
                         std::make_shared<const std::string>(10 * 1024, 't'),
                         "big-" + std::to_string(i) + "_t.jpg"});
    }

    enum class Disk { None, OwnThread, EngineThread };
    const auto beside = [&](Disk disk) {
        std::system(("rm -rf '" + site + "/pictures'").c_str());
        std::atomic<bool> uploading{true};
        std::atomic<bool> reading{disk != Disk::None};
        std::promise<void> ended;
        auto batch = publish::PictureUpload::Start(
            http::Engine::Shared(), settings, web.url("/pictures/"), files, nullptr,
            [&](const publish::BatchResult& result) {
                if (result.result.status != publish::Status::Answered)
                    std::fprintf(stderr, "upload: %s\n", result.result.message.c_str());
                uploading = false;
                ended.set_value();
            });
        const std::string pipe = dir.path("slow-disk");
        std::optional<std::thread> reader;
        if (disk != Disk::None) {
            ::unlink(pipe.c_str());
            ::mkfifo(pipe.c_str(), 0600);
        }
        if (disk == Disk::OwnThread) {
            reader.emplace([&pipe, &reading] {
                SlowRead(pipe);
                reading = false;
            });
        } else if (disk == Disk::EngineThread) {
            // As the upload read each picture before: in an answer, on the engine's thread.
            http::Request request;
            request.method = http::Method::Probe;
            request.url = checked;
            http::Engine::Shared().Submit(std::move(request),
                                          [&pipe, &reading](const http::Result&) {
                                              SlowRead(pipe);
                                              reading = false;
                                          });
        }
        const Figures figures = Checks(checked, [&] { return uploading || reading; });
        if (reader)
            reader->join();
        ended.get_future().wait();
        return figures;
    };

    Checks(checked, nullptr); // the first connection and the server's caches
    const Figures alone = Checks(checked, nullptr);
    const Figures withUpload = beside(Disk::None);
    const Figures withSlowDisk = beside(Disk::OwnThread);
    const Figures onEngine = beside(Disk::EngineThread);
    std::printf("  HEAD checks of a local file (lighttpd), one after the other\n");
    std::printf("  %-58s %6s %9s %9s %9s\n", "", "checks", "median ms", "p90 ms", "worst ms");
    const auto row = [](const char* name, const Figures& f) {
        std::printf("  %-58s %6zu %9.2f %9.2f %9.2f\n", name, f.count, f.medianMs, f.p90Ms,
                    f.worstMs);
    };
    row("alone", alone);
    row("beside 8 x 32 MB going up over WebDAV", withUpload);
    row("the same, and 8 MB read from a slow disk (its own thread)", withSlowDisk);
    row("the same, the slow read on the engine's thread (as before)", onEngine);
    return 0;
}
