// An address check (HEAD) while pictures go up: the engine's one thread carries both, so a
// check waits for whatever that thread does for the upload. The pictures' bytes come read
// already (the thumbnail task reads each file once); a slow disk delays that read only.
//
// Three runs of 40 checks of a file on a local lighttpd, one after the other: alone; beside
// a batch of 4 pictures of 32 MB going up to the same lighttpd over WebDAV; and beside the
// same batch while a picture is read from a slow disk (a pipe that yields 1 MB every 100 ms,
// read on a thread of its own as the thumbnail task does). Prints the median and the worst
// time of a check in each run.

#include "BenchSupport.h"
#include "ServerProcess.h"
#include "net/HttpEngine.h"
#include "publish/PictureUpload.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testsupport;

namespace {

constexpr int kChecks = 40;
constexpr int kPictures = 4;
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
    double medianMs = 0;
    double worstMs = 0;
};

Figures Checks(const std::string& url)
{
    std::vector<double> times;
    for (int i = 0; i < kChecks; ++i)
        times.push_back(CheckMs(url));
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// A disk that yields 1 MB every 100 ms: a pipe fed by a thread.
void SlowRead(const std::string& pipe, std::atomic<bool>& stop)
{
    std::thread writer([&pipe, &stop] {
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        const std::string block(1024 * 1024, 'x');
        while (fd >= 0 && !stop) {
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

    const auto beside = [&](bool slowDisk) {
        std::system(("rm -rf '" + site + "/pictures'").c_str());
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        auto batch = publish::PictureUpload::Start(
            http::Engine::Shared(), settings, web.url("/pictures/"), files, nullptr,
            [&](const publish::BatchResult& result) {
                if (result.result.status != publish::Status::Answered)
                    std::fprintf(stderr, "upload: %s\n", result.result.message.c_str());
                const std::lock_guard lock(mutex);
                done = true;
                ended.notify_all();
            });
        std::atomic<bool> stop{false};
        std::optional<std::thread> reader;
        const std::string pipe = dir.path("slow-disk");
        if (slowDisk) {
            ::unlink(pipe.c_str());
            ::mkfifo(pipe.c_str(), 0600);
            reader.emplace([&pipe, &stop] { SlowRead(pipe, stop); });
        }
        // The batch is under way before the first check.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const Figures figures = Checks(checked);
        bool stillRunning = false;
        {
            const std::lock_guard lock(mutex);
            stillRunning = !done;
        }
        if (!stillRunning)
            std::fprintf(stderr, "the upload ended before the checks did\n");
        stop = true;
        if (reader)
            reader->join();
        std::unique_lock lock(mutex);
        ended.wait(lock, [&] { return done; });
        return figures;
    };

    Checks(checked); // the first connection and the server's caches
    const Figures alone = Checks(checked);
    const Figures withUpload = beside(false);
    const Figures withSlowDisk = beside(true);
    std::printf("  %d HEAD checks of a local file (lighttpd), one after the other\n", kChecks);
    std::printf("  %-52s %10s %10s\n", "", "median ms", "worst ms");
    std::printf("  %-52s %10.2f %10.2f\n", "alone", alone.medianMs, alone.worstMs);
    std::printf("  %-52s %10.2f %10.2f\n", "beside 4 x 32 MB going up over WebDAV",
                withUpload.medianMs, withUpload.worstMs);
    std::printf("  %-52s %10.2f %10.2f\n", "the same, and a picture read from a slow disk",
                withSlowDisk.medianMs, withSlowDisk.worstMs);
    return 0;
}
