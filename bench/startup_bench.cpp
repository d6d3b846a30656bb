// Start-up of the editor: from the moment a process is started to the main window's first
// expose and first paint. Each run is a fresh process that goes through the program's own
// start-up (the application object, the window, then the store, RunApplication), watched
// by an application-wide event filter that ends the loop once the window has painted.
//
//   QT_QPA_PLATFORM=offscreen startup_bench [--runs=10] [--verbose=1] [--defer-help=1]
//
// "help shown" is the moment the help view has been shown, its browser engine started.
// --defer-help=1 tries out starting the help browser late in a window that does not: its
// view is kept hidden while the window is shown and shown once the window has painted.
//
// Prints, per run and as the minimum and median, the milliseconds from the launch to:
// main() entered, the application object made, the window's show event (sent once the
// window and all its children, the help browser among them, are shown), its first expose
// and first paint; and how many processes of its own (the help browser's) it had then.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Application.h"
#include "BenchSupport.h"

extern char** environ;

namespace {

constexpr const char* kLaunchVariable = "NIMRA_STARTUP_LAUNCH_NS";
constexpr const char* kDeferVariable = "NIMRA_STARTUP_DEFER_HELP";

long long MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Processes whose parent is this one: the help browser's renderer, once it has started.
int ChildProcesses()
{
    const std::string self = std::to_string(::getpid());
    int count = 0;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
                continue;
            std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto close = line.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(line.substr(close + 2));
            std::string state, parent;
            rest >> state >> parent;
            if (parent == self)
                ++count;
        }
        ::closedir(proc);
    }
    return count;
}

class StartupWatch : public QObject {
public:
    StartupWatch(long long launchNs, bool deferHelp) : FLaunch(launchNs), FDeferHelp(deferHelp) {}

    double Since() const { return static_cast<double>(MonotonicNs() - FLaunch) / 1e6; }

    double main = 0, application = 0, show = -1, expose = -1, paint = -1, helpShown = -1;
    double rssAtPaint = -1;
    int childrenAtPaint = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool isMainWindow = watched->inherits("TFormMain");
        const bool isHelp = watched->objectName() == QLatin1String("wbHelp");
        // --defer-help: the help view is kept hidden while the window is shown (it is
        // polished just before), and shown once the window has painted.
        if (FDeferHelp && isHelp && event->type() == QEvent::Polish) {
            FHelp = qobject_cast<QWidget*>(watched);
            if (FHelp)
                FHelp->hide();
        }
        // The browser's engine starts while its view is being shown; it has started once the
        // events queued by that have been handled.
        if (isHelp && event->type() == QEvent::Show && helpShown < 0)
            QTimer::singleShot(0, this, [this] {
                helpShown = Since();
                QuitWhenDone();
            });
        if (isMainWindow && event->type() == QEvent::Show && show < 0)
            show = Since();
        if (event->type() == QEvent::Expose && expose < 0) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed())
                expose = Since();
        }
        if (isMainWindow && event->type() == QEvent::Paint && paint < 0) {
            paint = Since();
            rssAtPaint = bench::PeakRssMiB();
            childrenAtPaint = ChildProcesses();
            if (FHelp)
                QTimer::singleShot(0, FHelp, &QWidget::show);
            QuitWhenDone();
            // A help view that never comes must not hold the run up.
            QTimer::singleShot(5000, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    void QuitWhenDone()
    {
        if (paint >= 0 && helpShown >= 0)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    long long FLaunch;
    bool FDeferHelp;
    QWidget* FHelp = nullptr;
};

int RunOnce(long long launchNs)
{
    StartupWatch watch(launchNs, std::getenv(kDeferVariable) != nullptr);
    watch.main = watch.Since();
    TApplication::PrepareToolkit();
    // Started without a file: its name only, as from a desktop launcher.
    static int fakeArgc = 1;
    static char name[] = "channel-administrator";
    static char* fakeArgv[] = {name, nullptr};
    TApplication app(fakeArgc, fakeArgv);
    watch.application = watch.Since();
    app.installEventFilter(&watch);
    // A window that never paints must not hang the benchmark.
    QTimer::singleShot(20000, &app, &QCoreApplication::quit);
    RunApplication(app, QCoreApplication::arguments());
    std::printf("%.2f %.2f %.2f %.2f %.2f %d %.1f %.2f\n", watch.main, watch.application,
                watch.show, watch.expose, watch.paint, watch.childrenAtPaint, watch.rssAtPaint,
                watch.helpShown);
    return watch.paint < 0 ? 1 : 0;
}

struct Run {
    double main, application, show, expose, paint;
    int children;
    double rss, helpShown;
};

bool Launch(Run& run, bool verbose, bool deferHelp)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // Qt and the browser engine talk a lot on start; only the figures matter here.
    if (!verbose)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kLaunchVariable, std::strlen(kLaunchVariable)) != 0)
            environment.emplace_back(*e);
    if (deferHelp)
        environment.push_back(std::string(kDeferVariable) + "=1");
    environment.push_back(std::string(kLaunchVariable) + "=");
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};

    const long long launch = MonotonicNs();
    environment.back() += std::to_string(launch);
    envp[environment.size() - 1] = environment.back().data();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    std::string output;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    std::istringstream in(output);
    return static_cast<bool>(in >> run.main >> run.application >> run.show >> run.expose >>
                             run.paint >> run.children >> run.rss >> run.helpShown);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* launch = std::getenv(kLaunchVariable))
        return RunOnce(std::atoll(launch));

    const std::string runsText = bench::Option(argc, argv, "runs");
    const int runs = runsText.empty() ? 10 : std::max(1, std::atoi(runsText.c_str()));
    const bool verbose = bench::Option(argc, argv, "verbose") == "1";
    const bool deferHelp = bench::Option(argc, argv, "defer-help") == "1";
    std::printf("# startup_bench: ms from process launch, %d fresh processes%s\n", runs,
                deferHelp ? "; help view hidden until the first paint, then shown" : "");
    std::printf("%5s %9s %12s %9s %9s %9s %14s %12s %11s\n", "run", "main()", "application",
                "shown", "expose", "paint", "children@paint", "MiB@paint", "help shown");
    std::vector<double> expose, paint, show;
    for (int i = 0; i < runs; ++i) {
        Run run{};
        if (!Launch(run, verbose, deferHelp)) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
        std::printf("%5d %9.1f %12.1f %9.1f %9.1f %9.1f %14d %12.1f %11.1f\n", i + 1, run.main,
                    run.application, run.show, run.expose, run.paint, run.children, run.rss,
                    run.helpShown);
        std::fflush(stdout);
        show.push_back(run.show);
        expose.push_back(run.expose);
        paint.push_back(run.paint);
    }
    std::printf(
        "shown min %.1f median %.1f; expose min %.1f median %.1f; first paint min %.1f median %.1f ms\n",
        *std::min_element(show.begin(), show.end()), Median(show),
        *std::min_element(expose.begin(), expose.end()), Median(expose),
        *std::min_element(paint.begin(), paint.end()), Median(paint));
    return 0;
}
