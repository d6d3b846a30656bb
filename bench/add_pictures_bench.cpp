// Pictures from this computer: the three costs of "Add Pictures", each against a yardstick
// run in turns with it in the same process.
//
//   --thumbs   thumbnails (200 × 150) of 100 generated 4000 × 3000 JPEGs, ours (the dialog's
//              queue: cores + 1 decoded at once) against one `vipsthumbnail` run over the same
//              files; peak memory of each
//   --upload   100 pictures of 2 MB and their thumbnails to the local sshd over sftp, ours (one
//              connection, a temporary name and a rename each) against OpenSSH's `sftp -b`
//              putting the same files; needs root and the user nimra-publish
//   --many     the dialog with 1,000 files: time to show it, the longest stall of the GUI
//              thread while the thumbnails are made, the time until they all are, peak memory
//   --large    three progressive 8192 × 8192 JPEGs (about 1 MB each) asked of the dialog's
//              queue at once: the peak memory, against the same three decoded at once on
//              threads of their own without the picture pool's memory bound
//
// Without an option all three run. --runs=N pairs (default 3). Wall times: the yardsticks are
// other processes, whose processor time is printed beside.

#include "BenchSupport.h"
#include "ServerProcess.h"
#include "publish/PictureUpload.h"
#include "ui/addpictures/AddPicturesDialog.h"
#include "ui/addpictures/ThumbnailQueue.h"
#include "ui/common/PictureMemory.h"
#include "ui/common/PicturePool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QThreadPool>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace testsupport;

namespace {

constexpr int kPictures = 100;
const QSize kBox(200, 150);

// Forgets the peak so far: the next reading of VmHWM covers only what follows.
void ResetPeak()
{
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

double PeakMiB()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    double peak = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            peak = std::atof(line + 6) / 1024.0;
    std::fclose(status);
    return peak;
}

struct Children {
    double cpuMs = 0;
    double peakMiB = 0;
};

Children ChildrenSoFar()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return {usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 +
                usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3,
            usage.ru_maxrss / 1024.0};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A photograph's kind of content: smooth light and colour with fine grain, about 2 to 3 MB
// as a JPEG of quality 90.
QStringList GeneratedPhotos(const QString& folder)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < kPictures; ++i) {
        const QString path = folder + QStringLiteral("/photo-%1.jpg").arg(i, 3, 10, QChar(u'0'));
        paths.append(path);
        if (QFile::exists(path))
            continue;
        QImage picture(4000, 3000, QImage::Format_RGB32);
        quint32 state = 2654435761u * quint32(i + 1);
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                state = state * 1664525u + 1013904223u;
                const int grain = int(state >> 28) - 8;
                const int r = std::clamp((x * 255 / 4000 + i * 9) % 256 + grain, 0, 255);
                const int g = std::clamp((y * 255 / 3000 + i * 5) % 256 + grain, 0, 255);
                const int b = std::clamp(((x + y) * 255 / 7000) % 256 + grain, 0, 255);
                line[x] = qRgb(r, g, b);
            }
        }
        QImageWriter writer(path, "jpeg");
        writer.setQuality(90);
        writer.write(picture);
        std::fprintf(stderr, "\rgenerated %d of %d", i + 1, kPictures);
    }
    std::fprintf(stderr, "\n");
    return paths;
}

// A progressive JPEG of 8192 × 8192: smooth, so that it stays small on disk, while its
// decoder holds the coefficients of the whole picture from the first scan to the last.
QStringList GeneratedLarge(const QString& folder)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        const QString path = folder + QStringLiteral("/large-%1.jpg").arg(i);
        paths.append(path);
        if (QFile::exists(path))
            continue;
        QImage picture(8192, 8192, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = qRgb((x / 32 + i * 40) % 256, (y / 32) % 256, ((x + y) / 64) % 256);
        }
        QImageWriter writer(path, "jpeg");
        writer.setQuality(85);
        writer.setProgressiveScanWrite(true);
        writer.write(picture);
    }
    return paths;
}

// Every file of paths through the dialog's queue; the thumbnails' total size.
qint64 OurThumbnails(const QStringList& paths)
{
    TThumbnailQueue queue;
    int left = int(paths.size());
    qint64 bytes = 0;
    QEventLoop loop;
    QObject::connect(&queue, &TThumbnailQueue::made, &loop,
                     [&](const std::vector<std::pair<int, MadeThumbnail>>& made) {
                         for (const auto& [row, thumbnail] : made) {
                             if (!thumbnail.failure.isEmpty())
                                 std::fprintf(stderr, "thumbnail: %s\n",
                                              qPrintable(thumbnail.failure));
                             bytes += thumbnail.bytes.size();
                         }
                         left -= int(made.size());
                         if (left == 0)
                             loop.quit();
                     });
    for (int i = 0; i < paths.size(); ++i)
        queue.Ask(i, paths[i], kBox, QSize(48, 36));
    loop.exec();
    return bytes;
}

int Run(const std::string& command)
{
    return Shell(command);
}

void Thumbs(int runs, const QString& folder)
{
    const QStringList photos = GeneratedPhotos(folder + QStringLiteral("/photos"));
    const QString out = folder + QStringLiteral("/vips");
    QDir().mkpath(out);
    std::string vips =
        "vipsthumbnail --size 200x150 -o '" + out.toStdString() + "/%s_t.jpg[Q=85,strip]'";
    for (const QString& photo : photos)
        vips += " '" + photo.toStdString() + "'";
    std::vector<double> ratios;
    double oursBest = 1e18, vipsBest = 1e18, oursPeak = 0, oursCpu = 1e18, vipsCpu = 1e18;
    qint64 oursBytes = 0;
    for (int i = 0; i < runs; ++i) {
        double ours = 0, theirs = 0;
        const auto timeOurs = [&] {
            ResetPeak();
            const bench::Stopwatch watch;
            oursBytes = OurThumbnails(photos);
            ours = watch.WallMs();
            oursCpu = std::min(oursCpu, watch.CpuMs());
            oursPeak = std::max(oursPeak, PeakMiB());
        };
        const auto timeVips = [&] {
            const Children before = ChildrenSoFar();
            const bench::Stopwatch watch;
            if (Run(vips) != 0)
                std::fprintf(stderr, "vipsthumbnail failed\n");
            theirs = watch.WallMs();
            vipsCpu = std::min(vipsCpu, ChildrenSoFar().cpuMs - before.cpuMs);
        };
        if (i % 2 == 0) {
            timeOurs();
            timeVips();
        } else {
            timeVips();
            timeOurs();
        }
        oursBest = std::min(oursBest, ours);
        vipsBest = std::min(vipsBest, theirs);
        ratios.push_back(ours / theirs);
    }
    std::printf("  thumbnails of %d 4000x3000 JPEGs into 200x150 (%d threads; %d runs each)\n",
                kPictures, PicturePool::Threads().maxThreadCount(), runs);
    std::printf("  %-24s %10s %10s %12s\n", "", "wall ms", "cpu ms", "peak MiB");
    std::printf("  %-24s %10.0f %10.0f %12.1f\n", "ours", oursBest, oursCpu, oursPeak);
    std::printf("  %-24s %10.0f %10.0f %12.1f\n", "vipsthumbnail", vipsBest, vipsCpu,
                ChildrenSoFar().peakMiB);
    std::printf("  median ratio of the pairs (wall): %.2f; thumbnails %.1f KB each\n",
                Median(ratios), double(oursBytes) / kPictures / 1024.0);
}

publish::BatchResult UploadOnce(const publish::Settings& settings, const std::string& folder,
                                const std::vector<publish::PictureFile>& files)
{
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<publish::BatchResult> result;
    publish::PictureUpload::Start(http::Engine::Shared(), settings, folder, files, nullptr,
                                  [&](publish::BatchResult r) {
                                      const std::lock_guard lock(mutex);
                                      result = std::move(r);
                                      ended.notify_all();
                                  });
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return result.has_value(); });
    return *result;
}

void Upload(int runs)
{
    if (!PublishUser::Available()) {
        std::printf("  upload: needs root and the user nimra-publish (scripts/setup.sh)\n");
        return;
    }
    PublishUser::Password(); // a locked account logs in by no means at all
    ScratchDir dir;
    const std::string site = dir.path("site");
    ::mkdir(site.c_str(), 0755);
    PublishUser::Own(site);
    SshServer ssh(dir);
    const std::string key = dir.path("key");
    Shell("ssh-keygen -q -t ed25519 -N '' -C bench -f '" + key + "'");
    ssh.Authorize(ReadFile(key + ".pub").substr(0, ReadFile(key + ".pub").find('\n')));
    const std::string knownHosts = dir.path("known_hosts");
    WriteFile(knownHosts,
              "[127.0.0.1]:" + std::to_string(ssh.port()) + " " + ssh.hostKeyLine() + "\n");

    // 100 pictures of 2 MB and thumbnails of 10 KB, the same files for both.
    const std::string local = dir.path("local");
    ::mkdir(local.c_str(), 0755);
    std::vector<publish::PictureFile> files;
    std::string batch = dir.path("batch");
    std::string commands;
    const char* size = std::getenv("BENCH_PICTURE_BYTES");
    std::string state(size ? std::size_t(std::atol(size)) : 2 * 1024 * 1024, '\0');
    quint32 seed = 7;
    for (int i = 0; i < kPictures; ++i) {
        for (char& c : state) {
            seed = seed * 1664525u + 1013904223u;
            c = char(seed >> 24);
        }
        const std::string name = "photo-" + std::to_string(i) + ".jpg";
        const std::string thumbName = "photo-" + std::to_string(i) + "_t.jpg";
        WriteFile(local + "/" + name, state);
        auto thumb = std::make_shared<const std::string>(state.substr(0, 10 * 1024));
        WriteFile(local + "/" + thumbName, *thumb);
        files.push_back({std::make_shared<const std::string>(state), name, thumb, thumbName});
        commands += "put '" + local + "/" + name + "' '" + site + "/sftp/" + name + "'\n";
        commands +=
            "put '" + local + "/" + thumbName + "' '" + site + "/sftp/thumbs/" + thumbName + "'\n";
    }
    WriteFile(batch, commands);
    publish::Settings settings;
    settings.user = PublishUser::kName;
    settings.keyFile = key;
    settings.knownHostsFile = knownHosts;
    const std::string folder =
        "sftp://127.0.0.1:" + std::to_string(ssh.port()) + site + "/pictures/";
    const std::string sftp = "sftp -q -b '" + batch + "' -i '" + key + "' -P " +
                             std::to_string(ssh.port()) + " -o UserKnownHostsFile='" + knownHosts +
                             "' -o BatchMode=yes " + PublishUser::kName + "@127.0.0.1 >/dev/null";
    const auto clear = [&] {
        // Other test processes on this machine lock the shared account when they end; the key
        // logs in only while it is unlocked.
        Shell(std::string("passwd -q -u ") + PublishUser::kName + " >/dev/null 2>&1");
        Shell("rm -rf '" + site + "/pictures' '" + site + "/sftp'; mkdir -p '" + site +
              "/sftp/thumbs'; chown -R " + PublishUser::kName + " '" + site + "'");
    };
    std::vector<double> ratios;
    double oursBest = 1e18, sftpBest = 1e18;
    for (int i = 0; i < runs; ++i) {
        double ours = 0, theirs = 0;
        const auto timeOurs = [&] {
            clear();
            const bench::Stopwatch watch;
            const publish::BatchResult result = UploadOnce(settings, folder, files);
            ours = watch.WallMs();
            int uploaded = 0;
            for (const auto& picture : result.pictures)
                uploaded += picture.uploaded;
            if (uploaded != kPictures)
                std::fprintf(stderr, "ours: %d uploaded; %s\n", uploaded,
                             result.result.message.c_str());
        };
        const auto timeSftp = [&] {
            clear();
            const bench::Stopwatch watch;
            if (Shell(sftp) != 0)
                std::fprintf(stderr, "sftp -b failed\n");
            theirs = watch.WallMs();
        };
        if (i % 2 == 0) {
            timeOurs();
            timeSftp();
        } else {
            timeSftp();
            timeOurs();
        }
        oursBest = std::min(oursBest, ours);
        sftpBest = std::min(sftpBest, theirs);
        ratios.push_back(ours / theirs);
    }
    std::printf("  %d pictures of 2 MB and thumbnails of 10 KB over sftp to the local sshd (%d "
                "runs each)\n",
                kPictures, runs);
    std::printf("  %-24s %10.0f ms\n", "ours", oursBest);
    std::printf("  %-24s %10.0f ms\n", "sftp -b", sftpBest);
    std::printf("  median ratio of the pairs (wall): %.2f\n", Median(ratios));
}

// The gaps between the beats of a 5 ms timer on the GUI thread while until() is false: the
// longest, and how many were longer than 50 ms.
struct Stalls {
    qint64 longest = 0;
    int over50 = 0;
    double longestWorkMs = 0; // the GUI thread's own processor time within one gap
};

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

Stalls Beats(const std::function<bool()>& until)
{
    Stalls stalls;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double lastCpu = ThreadCpuMs();
    QEventLoop loop;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        stalls.longest = std::max(stalls.longest, now - last);
        stalls.over50 += now - last > 50;
        last = now;
        const double cpu = ThreadCpuMs();
        stalls.longestWorkMs = std::max(stalls.longestWorkMs, cpu - lastCpu);
        lastCpu = cpu;
        if (until())
            loop.quit();
    });
    beat.start();
    loop.exec();
    return stalls;
}

void Many(const QString& folder)
{
    const QStringList photos = GeneratedPhotos(folder + QStringLiteral("/photos"));
    QStringList paths;
    for (int i = 0; i < 1000; ++i)
        paths.append(photos[i % photos.size()]);
    // What the machine does to an idle GUI thread, for comparison.
    QElapsedTimer idle;
    idle.start();
    const Stalls quiet = Beats([&] { return idle.elapsed() > 5000; });

    ResetPeak();
    QElapsedTimer clock;
    clock.start();
    publish::Settings login;
    login.user = "nobody";
    // Nothing listens on port 1: the listing fails at once.
    TAddPicturesDialog dialog(paths, {},
                              {QStringLiteral("sftp://127.0.0.1:1/site/pictures/"),
                               QStringLiteral("http://127.0.0.1:1/pictures/")},
                              login, {}, [](const std::vector<TNewImage>&) {}, {});
    dialog.show();
    QCoreApplication::processEvents();
    const qint64 shown = clock.elapsed();
    const Stalls busy = Beats([&] { return dialog.Rows().Making() == 0; });
    std::printf("  the dialog with 1,000 files (100 different 4000x3000 JPEGs)\n");
    std::printf("  shown after %lld ms; all thumbnails after %lld ms; peak %.1f MiB\n", shown,
                clock.elapsed(), PeakMiB());
    std::printf("  GUI thread: longest stall %lld ms, %d stalls over 50 ms, longest work of its "
                "own between two beats %.1f ms (idle for 5 s before: %lld ms, %d, %.1f ms)\n",
                busy.longest, busy.over50, busy.longestWorkMs, quiet.longest, quiet.over50,
                quiet.longestWorkMs);
}

void Large(const QString& folder)
{
    const QStringList paths = GeneratedLarge(folder + QStringLiteral("/large"));
    QFile first(paths[0]);
    first.open(QIODevice::ReadOnly);
    const QByteArray head = first.readAll();
    std::printf("  three progressive 8192x8192 JPEGs (%.1f MB each on disk; the decoder's "
                "coefficients %.0f MiB each) asked at once, thumbnails 200x150\n",
                double(head.size()) / 1e6,
                double(PictureMemory::JpegCoefficients(head)) / (1024.0 * 1024.0));
    ResetPeak();
    const double before = PeakMiB();
    const bench::Stopwatch watch;
    OurThumbnails(paths);
    std::printf("  %-40s peak %7.1f MiB (%.1f before), most reserved at once %.0f MiB, %.0f ms\n",
                "ours (the picture pool, bound 256 MiB)", PeakMiB(), before,
                double(PicturePool::PeakReserved()) / (1024.0 * 1024.0), watch.WallMs());

    ResetPeak();
    const double unboundBefore = PeakMiB();
    const bench::Stopwatch unboundWatch;
    std::vector<std::thread> threads;
    for (const QString& path : paths)
        threads.emplace_back([path] {
            QImageReader reader(path);
            reader.setAllocationLimit(PictureThumbnail::kAllocationLimitMB);
            reader.setScaledSize(PictureThumbnail::Fitted(reader.size(), kBox));
            QImage picture;
            reader.read(&picture);
        });
    for (std::thread& thread : threads)
        thread.join();
    std::printf("  %-40s peak %7.1f MiB (%.1f before), %.0f ms\n", "three at once, no memory bound",
                PeakMiB(), unboundBefore, unboundWatch.WallMs());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int runs = 3;
    bool thumbs = false, upload = false, many = false, large = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--runs=", 0) == 0)
            runs = std::max(1, std::atoi(arg.c_str() + 7));
        thumbs = thumbs || arg == "--thumbs";
        upload = upload || arg == "--upload";
        many = many || arg == "--many";
        large = large || arg == "--large";
    }
    if (!thumbs && !upload && !many && !large)
        thumbs = upload = many = large = true;
    const QString folder = QDir::tempPath() + QStringLiteral("/nimra-add-pictures-bench");
    if (thumbs)
        Thumbs(runs, folder);
    if (upload)
        Upload(runs);
    if (many)
        Many(folder);
    if (large)
        Large(folder);
    return 0;
}
