#pragma once

// What the benchmark programs share: generated channel files, a stopwatch that reads
// both wall and processor time, the minimum over repeated runs, and peak memory.
//
// On a machine shared with other work the processor time of this process and the
// minimum over several runs are the steadier figures; both are printed.

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

inline double CpuNowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Stopwatch {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = CpuNowMs();

    double WallMs() const
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall)
            .count();
    }
    double CpuMs() const { return CpuNowMs() - cpu; }
};

struct Timing {
    double wallMs = std::numeric_limits<double>::infinity();
    double cpuMs = std::numeric_limits<double>::infinity();
};

// Runs prepare (untimed), then the timed step, repeats times; keeps the smallest wall and
// processor times seen. The step's own result goes into sink so that it cannot be
// optimised away.
inline Timing MinOf(int repeats, const std::function<void()>& prepare,
                    const std::function<void()>& step)
{
    Timing best;
    for (int i = 0; i < repeats; ++i) {
        if (prepare)
            prepare();
        const Stopwatch watch;
        step();
        best.wallMs = std::min(best.wallMs, watch.WallMs());
        best.cpuMs = std::min(best.cpuMs, watch.CpuMs());
    }
    return best;
}

// Two contenders timed in turns, ours then the reference's and the other way round, so
// that both meet the same state of a shared machine; the processor speed a virtual machine
// gets can change by half from one second to the next. Gives each one's minimum and the
// median of the ratios of the pairs, the figure least moved by such changes.
struct PairedTiming {
    Timing ours;
    Timing reference;
    double medianRatio = 0; // of processor times, ours / the reference's
};

inline PairedTiming Paired(int repeats, const std::function<void()>& prepareOurs,
                           const std::function<void()>& ours,
                           const std::function<void()>& prepareReference,
                           const std::function<void()>& reference)
{
    PairedTiming result;
    std::vector<double> ratios;
    const auto timed = [](const std::function<void()>& prepare, const std::function<void()>& step,
                          Timing& best) {
        if (prepare)
            prepare();
        const Stopwatch watch;
        step();
        const double cpu = watch.CpuMs();
        best.wallMs = std::min(best.wallMs, watch.WallMs());
        best.cpuMs = std::min(best.cpuMs, cpu);
        return cpu;
    };
    for (int i = 0; i < repeats; ++i) {
        double a;
        double b;
        if (i % 2 == 0) {
            a = timed(prepareOurs, ours, result.ours);
            b = timed(prepareReference, reference, result.reference);
        } else {
            b = timed(prepareReference, reference, result.reference);
            a = timed(prepareOurs, ours, result.ours);
        }
        ratios.push_back(a / b);
    }
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    result.medianRatio = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    return result;
}

// Peak resident memory of this process so far, in MiB.
inline double PeakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Keeps memory that is freed in the process, for every contender alike. Left to itself
// the C library returns some freed memory to the system and keeps some, depending on what
// the process freed before (a large block freed raises the bar for both); on a virtual
// machine where a page fault is expensive, the repeats of one contender then pay for
// fresh pages and those of another do not. With this, every repeat after the first runs
// on memory already in the process, and the minimum measures the work itself.
inline void KeepFreedMemory()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

// Resident memory of this process at the moment, in MiB (Linux), or -1.
inline double CurrentRssMiB()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    long pages = 0, resident = 0;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
                           (1024.0 * 1024.0)
                     : -1;
}

// Bytes the C++ heap hands out at the moment (glibc), in MiB: what a data structure costs,
// apart from pages the allocator keeps.
inline double HeapInUseMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// A channel control file as the editor writes it (CR LF, two-blank indentation), with
// images whose titles do not come in sorted order, so that the window's sorted list box
// has real sorting to do.
inline std::string ChannelFile(int images)
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<provider>\r\n"
        "  <title>Benchmark channel</title>\r\n  <copyright>(c) Benchmarks</copyright>\r\n"
        "  <news>http://example.com/news.html</news>\r\n  <signup>http://example.com/signup.html</signup>\r\n"
        "  <description>Line one\r\nLine two &#38; more</description>\r\n"
        "  <legal>http://example.com/legal.html</legal>\r\n  <preview>http://example.com/preview.html</preview>\r\n"
        "  <subscription>0</subscription>\r\n  <images>";
    xml.reserve(xml.size() + static_cast<std::size_t>(images) * 300);
    const long long n = std::max(images, 1);
    for (int i = 0; i < images; ++i) {
        const std::string shuffled = std::to_string((static_cast<long long>(i) * 7919) % n);
        const std::string id = std::to_string(i);
        xml +=
            "<image>\r\n      <title>Sunset " + shuffled +
            " over the bay</title>\r\n"
            "      <loc>http://example.com/pictures/" +
            id +
            ".jpg</loc>\r\n"
            "      <thumb>http://example.com/thumbs/" +
            id +
            ".jpg</thumb>\r\n"
            "      <background>#102030</background>\r\n      <font>#FFFFFF</font>\r\n    </image>";
    }
    xml += "</images>\r\n</provider>\r\n";
    return xml;
}

// Writes the generated file for that many images into folder and returns its name.
inline std::string WriteChannelFile(const std::filesystem::path& folder, int images)
{
    std::filesystem::create_directories(folder);
    const auto path = folder / ("channel-" + std::to_string(images) + ".xml");
    std::ofstream out(path, std::ios::binary);
    const std::string bytes = ChannelFile(images);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(2);
    }
    return path.string();
}

// "1000,10000" -> {1000, 10000}; empty text gives the fallback.
inline std::vector<int> ParseSizes(std::string_view text, std::vector<int> fallback)
{
    if (text.empty())
        return fallback;
    std::vector<int> sizes;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        sizes.push_back(std::atoi(std::string(text.substr(start, comma - start)).c_str()));
        start = comma + 1;
    }
    return sizes;
}

// The value of --name=value among the arguments, or empty.
inline std::string Option(int argc, char** argv, std::string_view name)
{
    const std::string prefix = "--" + std::string(name) + "=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.substr(0, prefix.size()) == prefix)
            return std::string(arg.substr(prefix.size()));
    }
    return {};
}

inline std::filesystem::path ScratchFolder(int argc, char** argv, std::string_view program)
{
    const std::string chosen = Option(argc, argv, "folder");
    if (!chosen.empty())
        return chosen;
    return std::filesystem::temp_directory_path() /
           ("nimra-" + std::string(program) + "-" + std::to_string(::getpid()));
}

} // namespace bench
