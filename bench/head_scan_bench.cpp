// Opening a large file whose XML declaration never ends ("<?xml version="1.0">") and whose
// addresses hold "?": the start of the file is read a piece at a time while the end of the
// declaration is looked for, and each look must cover only the new piece, not the whole
// head again. Prints the opening of that file (which fails) beside the opening of the same
// file with a proper declaration; the two should take about the same time.
//
//   head_scan_bench [--images=80000] [--repeat=3]

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "document/dGlobal.h"

namespace {

// Every picture address of xml with a query: "....jpg?size=large&amp;v=2".
std::string WithQueries(const std::string& xml)
{
    std::string out;
    out.reserve(xml.size() + xml.size() / 8);
    std::size_t from = 0;
    for (std::size_t at = xml.find(".jpg<"); at != std::string::npos;
         at = xml.find(".jpg<", from)) {
        out.append(xml, from, at + 4 - from).append("?size=large&#38;v=2");
        from = at + 4;
    }
    out.append(xml, from);
    return out;
}

double OpenMs(TdmGlobal& store, const std::filesystem::path& path, int repeat, bool& failed)
{
    double best = 1e300;
    for (int i = 0; i < repeat; ++i) {
        store.ControlFile.SetActive(false);
        store.ControlFile.SetFileName(path.string());
        const bench::Stopwatch watch;
        try {
            store.ControlFile.SetActive(true);
            failed = false;
        } catch (const EDocumentError&) {
            failed = true;
        }
        best = std::min(best, watch.CpuMs());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string imagesOption = bench::Option(argc, argv, "images");
    const std::string repeatOption = bench::Option(argc, argv, "repeat");
    const int images = imagesOption.empty() ? 80000 : std::stoi(imagesOption);
    const int repeat = repeatOption.empty() ? 3 : std::stoi(repeatOption);
    const auto folder = bench::ScratchFolder(argc, argv, "head_scan_bench");
    std::filesystem::create_directories(folder);

    const std::string proper = WithQueries(bench::ChannelFile(images));
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    std::string unended = proper;
    unended.replace(0, declaration.size(), "<?xml version=\"1.0\">");
    const auto properPath = folder / "proper.xml";
    const auto unendedPath = folder / "unended.xml";
    std::ofstream(properPath, std::ios::binary) << proper;
    std::ofstream(unendedPath, std::ios::binary) << unended;

    TdmGlobal store;
    dmGlobal = &store;
    bool properFailed = false;
    bool unendedFailed = false;
    const double properMs = OpenMs(store, properPath, repeat, properFailed);
    const double unendedMs = OpenMs(store, unendedPath, repeat, unendedFailed);
    std::printf("%zu bytes, %d images, minimum of %d, cpu ms\n", proper.size(), images, repeat);
    std::printf("  proper declaration   %10.1f  %s\n", properMs,
                properFailed ? "failed" : "loaded");
    std::printf("  declaration unended  %10.1f  %s\n", unendedMs,
                unendedFailed ? "failed" : "loaded");
    std::printf("  ratio                %10.2f\n", unendedMs / properMs);
    dmGlobal = nullptr;
    std::filesystem::remove_all(folder);
    return properFailed || !unendedFailed ? 1 : 0;
}
