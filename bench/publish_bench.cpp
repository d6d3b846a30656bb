// Publishing a file of 100,000 images to each local server, timed in turns with curl.
//
// WebDAV (lighttpd): a publish is three requests, PUT of the file under a hidden name, MOVE
// over the file, GET of the public address (compared with the saved bytes). curl does the
// same three in one process (`--next`), so the ratio is that of the same work.
//
// sftp (sshd) and ftp with TLS (vsftpd): against `curl -T` of the file alone; a publish does
// more there (sftp: the look for the old file, the move aside, the rename and the removal;
// both: the GET), on one login. Needs root and the user nimra-publish (scripts/setup.sh).
//
// Prints the minimum wall time of each and the median of the paired ratios, then the time a
// Cancel half a second into a slowed upload takes to end the job. BENCH_SERVERS (default
// "webdav,sftp,ftps") picks the servers.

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
constexpr int kRepeats = 9;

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
// removal included.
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

// Runs ours and theirs in turns, the order swapped each pair.
void Compare(const char* name, const publish::Settings& settings,
             const std::shared_ptr<const std::string>& bytes, const std::string& curl,
             const char* curlWhat)
{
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
            if (Shell(curl) != 0) {
                std::fprintf(stderr, "curl failed: %s\n", curl.c_str());
                std::exit(1);
            }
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
    std::printf("%-7s %6.1f MB  publish %7.1f ms  %-22s %7.1f ms  median ratio %.2f  (%.2f to "
                "%.2f)\n",
                name, static_cast<double>(bytes->size()) / 1e6, bestOurs, curlWhat, bestCurl,
                ratios[ratios.size() / 2], ratios.front(), ratios.back());
}

// The password reaches curl through a config file, not its arguments.
std::string CurlConfig(const ScratchDir& dir, const publish::Settings& settings)
{
    const std::string config = dir.path("curl.conf");
    WriteFile(config, "user = \"" + settings.user + ":" + settings.password + "\"\n");
    return config;
}

bool Wanted(const char* server)
{
    const char* wanted = std::getenv("BENCH_SERVERS");
    return !wanted || std::string(wanted).find(server) != std::string::npos;
}

} // namespace

int main()
{
    ScratchDir dir;
    const std::string site = dir.path("site");
    ::mkdir(site.c_str(), 0755);
    const std::string file = bench::WriteChannelFile(dir.path("local"), kImages);
    const auto bytes = std::make_shared<const std::string>(ReadFile(file));

    if (Wanted("webdav")) {
        const std::string davPassword = "bench-" + std::to_string(FreePort());
        WebServer dav(dir, site, "publisher", davPassword);
        publish::Settings settings;
        settings.uploadAddress = dav.url("/channel.xml");
        settings.user = "publisher";
        settings.password = davPassword;
        settings.plainConfirmed = true;
        settings.publicAddress = dav.url("/channel.xml");
        // The same three steps: PUT under a hidden name, MOVE over the file, GET.
        const std::string config = CurlConfig(dir, settings);
        const std::string hidden = dav.url("/.channel.xml.curl.publishing");
        const std::string curl = "curl -sS -f -K '" + config + "' -T '" + file + "' '" + hidden +
                                 "' -o /dev/null" + " --next -sS -f -K '" + config +
                                 "' -X MOVE -H 'Destination: " + settings.uploadAddress +
                                 "' -H 'Overwrite: T' '" + hidden + "' -o /dev/null" +
                                 " --next -sS -f -H 'Cache-Control: no-cache' '" +
                                 settings.publicAddress + "' -o /dev/null";
        Compare("webdav", settings, bytes, curl, "curl PUT, MOVE, GET");
    }
    if (!PublishUser::Available()) {
        std::printf("sftp and ftp skipped: needs root and the user nimra-publish\n");
        return 0;
    }
    PublishUser::Own(site);
    PublishUser::Login login;
    WebServer web(dir, site);
    if (Wanted("sftp")) {
        SshServer ssh(dir);
        WriteFile(dir.path("known_hosts"),
                  "[127.0.0.1]:" + std::to_string(ssh.port()) + " " + ssh.hostKeyLine() + "\n");
        publish::Settings settings;
        settings.uploadAddress =
            "sftp://127.0.0.1:" + std::to_string(ssh.port()) + site + "/channel.xml";
        settings.user = PublishUser::kName;
        settings.password = login.password();
        settings.knownHostsFile = dir.path("known_hosts");
        settings.publicAddress = web.url("/channel.xml");
        const std::string curl = "curl -sS -K '" + CurlConfig(dir, settings) + "' --insecure -T '" +
                                 file + "' '" + settings.uploadAddress + "' -o /dev/null";
        Compare("sftp", settings, bytes, curl, "curl -T");
    }
    if (Wanted("ftps")) {
        TestCertificates tls(dir);
        FtpServer ftp(dir, site, tls);
        publish::Settings settings;
        settings.uploadAddress = "ftps://127.0.0.1:" + std::to_string(ftp.port()) + "/channel.xml";
        settings.user = PublishUser::kName;
        settings.password = login.password();
        settings.caFile = tls.caFile;
        settings.publicAddress = web.url("/channel.xml");
        // curl's ftp:// with --ssl-reqd is the same explicit TLS.
        const std::string curl = "curl -sS -K '" + CurlConfig(dir, settings) +
                                 "' --ssl-reqd --tls-max 1.2 --cacert '" + tls.caFile + "' -T '" +
                                 file + "' 'ftp://127.0.0.1:" + std::to_string(ftp.port()) +
                                 "/channel.xml' -o /dev/null";
        Compare("ftps", settings, bytes, curl, "curl -T");
    }
    return 0;
}
