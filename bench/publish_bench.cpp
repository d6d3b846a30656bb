// Publishing a file of 100,000 images to each local server (sftp through sshd, ftp with TLS
// through vsftpd, WebDAV through lighttpd), timed in turns with `curl -T` of the same file
// to the same server. A publish does more than curl's upload: the rename over the file and
// the fetch and compare of the public address are in its time.
//
// Needs root and the user nimra-publish (scripts/setup.sh) for sftp and ftp; prints the
// minimum wall time of each and the median of the paired ratios.

#include "BenchSupport.h"
#include "ServerProcess.h"
#include "publish/PublishJob.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

constexpr int kImages = 100000;
constexpr int kRepeats = 7;

publish::Status PublishOnce(const publish::Settings& settings,
                            const std::shared_ptr<const std::string>& bytes)
{
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<publish::Result> result;
    publish::Job::Start(http::Engine::Shared(), settings, bytes, nullptr, [&](publish::Result r) {
        const std::lock_guard lock(mutex);
        result = std::move(r);
        ended.notify_all();
    });
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return result.has_value(); });
    if (result->status != publish::Status::Published)
        std::fprintf(stderr, "publish: %s\n", result->message.c_str());
    return result->status;
}

// Cancel during a slowed upload: the time until the job has ended, the temporary file's
// removal (a new connection) included.
void TimeCancel(const char* name, publish::Settings settings,
                const std::shared_ptr<const std::string>& bytes)
{
    settings.maxBytesPerSecond = 1024 * 1024;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    auto job =
        publish::Job::Start(http::Engine::Shared(), settings, bytes, nullptr, [&](publish::Result) {
            const std::lock_guard lock(mutex);
            done = true;
            ended.notify_all();
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const bench::Stopwatch watch;
    job->Cancel();
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return done; });
    std::printf("%-7s cancel during the upload: ended after %.0f ms\n", name, watch.WallMs());
}

void Compare(const char* name, const publish::Settings& settings, const std::string& file,
             const std::string& curlAddress, const std::string& curlArguments,
             const ScratchDir& dir)
{
    const auto bytes = std::make_shared<const std::string>(ReadFile(file));
    // The password reaches curl through a config file, not its arguments.
    const std::string config = dir.path("curl.conf");
    WriteFile(config, "user = \"" + settings.user + ":" + settings.password + "\"\n");
    const std::string curl = "curl -sS -K '" + config + "' " + curlArguments + " -T '" + file +
                             "' '" + curlAddress + "' -o /dev/null";
    std::vector<double> ratios;
    double bestOurs = 1e300, bestCurl = 1e300;
    for (int i = 0; i < kRepeats; ++i) {
        double ours = 0, theirs = 0;
        const auto runOurs = [&] {
            const bench::Stopwatch watch;
            if (PublishOnce(settings, bytes) != publish::Status::Published)
                std::exit(1);
            ours = watch.WallMs();
        };
        const auto runCurl = [&] {
            const bench::Stopwatch watch;
            if (Shell(curl) != 0)
                std::exit(1);
            theirs = watch.WallMs();
        };
        if (i % 2 == 0) {
            runOurs();
            runCurl();
        } else {
            runCurl();
            runOurs();
        }
        bestOurs = std::min(bestOurs, ours);
        bestCurl = std::min(bestCurl, theirs);
        ratios.push_back(ours / theirs);
    }
    TimeCancel(name, settings, bytes);
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-7s %6.1f MB  publish %7.0f ms  curl -T %7.0f ms  median ratio %.2f\n", name,
                static_cast<double>(bytes->size()) / 1e6, bestOurs, bestCurl,
                ratios[ratios.size() / 2]);
}

} // namespace

int main()
{
    ScratchDir dir;
    const std::string site = dir.path("site");
    ::mkdir(site.c_str(), 0755);
    const std::string file = bench::WriteChannelFile(dir.path("local"), kImages);

    {
        const std::string davPassword = "bench-" + std::to_string(FreePort());
        WebServer dav(dir, site, "publisher", davPassword);
        publish::Settings settings;
        settings.uploadAddress = dav.url("/channel.xml");
        settings.user = "publisher";
        settings.password = davPassword;
        settings.plainConfirmed = true;
        settings.publicAddress = dav.url("/channel.xml");
        Compare("webdav", settings, file, settings.uploadAddress, "", dir);
    }
    if (!PublishUser::Available()) {
        std::printf("sftp and ftp skipped: needs root and the user nimra-publish\n");
        return 0;
    }
    PublishUser::Own(site);
    WebServer web(dir, site);
    {
        SshServer ssh(dir);
        WriteFile(dir.path("known_hosts"),
                  "[127.0.0.1]:" + std::to_string(ssh.port()) + " " + ssh.hostKeyLine() + "\n");
        publish::Settings settings;
        settings.uploadAddress =
            "sftp://127.0.0.1:" + std::to_string(ssh.port()) + site + "/channel.xml";
        settings.user = PublishUser::kName;
        settings.password = PublishUser::Password();
        settings.knownHostsFile = dir.path("known_hosts");
        settings.publicAddress = web.url("/channel.xml");
        Compare("sftp", settings, file, settings.uploadAddress, "--insecure", dir);
    }
    {
        TestCertificates tls(dir);
        FtpServer ftp(dir, site, tls);
        publish::Settings settings;
        settings.uploadAddress = "ftps://127.0.0.1:" + std::to_string(ftp.port()) + "/channel.xml";
        settings.user = PublishUser::kName;
        settings.password = PublishUser::Password();
        settings.caFile = tls.caFile;
        settings.publicAddress = web.url("/channel.xml");
        // curl's ftp:// with --ssl-reqd is the same explicit TLS.
        Compare("ftps", settings, file,
                "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/channel.xml",
                "--ssl-reqd --tls-max 1.2 --cacert '" + tls.caFile + "'", dir);
    }
    return 0;
}
