// Quitting the editor after use: the built program is started with a channel file whose
// pictures live on a loopback server of this benchmark, used through its window by a driver
// loaded into it (exit_driver: help pages visited, every picture previewed, Check All Images
// run, for a number of rounds), and Exit is pressed. The time from the press to the end of
// the process is taken from outside: the driver prints the moment it presses Exit, this
// program waits for the process and reads the same clock (CLOCK_MONOTONIC).
//
//   QT_QPA_PLATFORM=offscreen exit_bench [--runs=5] [--rounds=0,1,3] [--images=20] [--verbose=1]
//
// Rounds 0 is the plain case: the file loaded, Exit at once. Prints, per number of rounds,
// each run's milliseconds from Exit to the process's end, then the median and the maximum.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QImage>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "HttpTestServer.h"

using testsupport::HttpReply;
using testsupport::HttpTestServer;

extern char** environ;

namespace {

long long MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::string Png(int i)
{
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return HttpReply::statusHead(200, {{"Content-Type", "image/png"},
                                       {"Content-Length", std::to_string(bytes.size())}}) +
           bytes.toStdString();
}

// A channel of images, each with a thumbnail, all on the server.
std::string WriteChannel(const std::filesystem::path& folder, HttpTestServer& server, int images)
{
    std::filesystem::create_directories(folder);
    const std::string name = (folder / "exit-channel.xml").string();
    std::ofstream out(name);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<provider>\n  <title>Exit</title>\n"
        << "  <images>\n";
    for (int i = 0; i < images; ++i) {
        const std::string thumb = "/thumbs/" + std::to_string(i) + ".png";
        server.setResponseFor(thumb, HttpReply().send(Png(i)));
        out << "    <image><title>Image " << i << "</title><loc>"
            << server.url("/pics/" + std::to_string(i) + ".jpg") << "</loc><thumb>"
            << server.url(thumb)
            << "</thumb><background>#000000</background><font>#FFFFFF</font></image>\n";
    }
    out << "  </images>\n</provider>\n";
    return name;
}

struct Run {
    bool ok = false;
    double exitMs = -1;
    bool stuck = false;
};

Run Launch(const std::string& program, const std::string& driver, const std::string& channel,
           int rounds, bool verbose)
{
    Run run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    if (!verbose)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own: the browser engine's helpers go with it if it has to be ended.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    environment.push_back("LD_PRELOAD=" + driver);
    environment.push_back("NIMRA_EXIT_ROUNDS=" + std::to_string(rounds));
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string programArg = program, channelArg = channel;
    char* argv[] = {programArg.data(), channelArg.data(), nullptr};

    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return run;
    }
    // The driver's lines up to "exit <ns>"; the end of the output is the end of the process
    // (or of its last helper holding the pipe), so the process itself is waited for.
    std::string output;
    long long pressed = -1;
    char buffer[256];
    ssize_t n;
    while (pressed < 0 && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<size_t>(n));
        std::istringstream lines(output);
        std::string word;
        while (lines >> word) {
            if (word == "exit")
                lines >> pressed;
            else if (word == "stuck")
                run.stuck = true;
            else if (verbose)
                continue;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const long long ended = MonotonicNs();
    if (verbose)
        std::fprintf(stderr, "driver said:\n%s\n", output.c_str());
    ::close(pipeFds[0]);
    ::kill(-pid, SIGKILL); // helpers that outlived it, if any
    if (pressed < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.ok = true;
    run.exitMs = static_cast<double>(ended - pressed) / 1e6;
    return run;
}

std::vector<int> Rounds(const std::string& text)
{
    std::vector<int> rounds;
    std::stringstream in(text.empty() ? "0,1,3" : text);
    std::string item;
    while (std::getline(in, item, ','))
        rounds.push_back(std::atoi(item.c_str()));
    return rounds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // for QImage's PNG writer
    const std::string runsText = bench::Option(argc, argv, "runs");
    const int runs = runsText.empty() ? 5 : std::max(1, std::atoi(runsText.c_str()));
    const std::string imagesText = bench::Option(argc, argv, "images");
    const int images = imagesText.empty() ? 20 : std::max(1, std::atoi(imagesText.c_str()));
    const bool verbose = bench::Option(argc, argv, "verbose") == "1";

    HttpTestServer server;
    server.setResponse(HttpReply::status(200)); // the checks' HEAD requests
    const std::filesystem::path folder = bench::ScratchFolder(argc, argv, "exit_bench");
    const std::string channel = WriteChannel(folder, server, images);

    std::printf("# exit_bench: ms from pressing Exit to the end of the process, %d runs each;\n"
                "# a round = every help page, every one of %d pictures, Check All Images\n",
                runs, images);
    std::printf("%7s %s\n", "rounds", "runs, then median and maximum");
    int failures = 0;
    for (int rounds : Rounds(bench::Option(argc, argv, "rounds"))) {
        std::vector<double> times;
        std::printf("%7d", rounds);
        for (int i = 0; i < runs; ++i) {
            const Run run = Launch(NIMRA_PROGRAM, NIMRA_EXIT_DRIVER, channel, rounds, verbose);
            if (!run.ok) {
                std::printf("  failed");
                ++failures;
                continue;
            }
            times.push_back(run.exitMs);
            std::printf(" %7.0f%s", run.exitMs, run.stuck ? "*" : "");
            std::fflush(stdout);
        }
        if (!times.empty()) {
            std::sort(times.begin(), times.end());
            std::printf("   median %5.0f   max %5.0f", times[times.size() / 2], times.back());
        }
        std::printf("\n");
    }
    std::filesystem::remove_all(folder);
    std::printf("# * a step of the driver did not finish in time (see --verbose=1)\n");
    return failures == 0 ? 0 : 1;
}
