// Loading time of a channel control file against its number of images; the complexity
// report should come out as O(N).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/dGlobal.h"
#include "model/uControlFile.h"

namespace {

std::string WriteChannel(int64_t images)
{
    const auto name =
        std::filesystem::temp_directory_path() / ("bench-model-" + std::to_string(images) + ".xml");
    std::ofstream out(name, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<provider>\n  <title>Bench</title>\n"
           "  <images>\n";
    for (int64_t i = 0; i < images; ++i) {
        // Every other image is untitled, so that half the records derive and write a title.
        out << "    <image><title>" << (i % 2 ? "Image " + std::to_string(i) : "")
            << "</title><loc>http://example.com/pics/" << i
            << ".jpg</loc><thumb>http://example.com/thumbs/" << i
            << ".jpg</thumb><background>#000000</background><font>#FFFFFF</font></image>\n";
    }
    out << "  </images>\n</provider>\n";
    return name.string();
}

void BM_LoadControlFile(benchmark::State& state)
{
    const std::string name = WriteChannel(state.range(0));
    TdmGlobal store;
    dmGlobal = &store;
    for (auto _ : state) {
        TControlFile ctl(name);
        benchmark::DoNotOptimize(ctl.Images().Count());
    }
    dmGlobal = nullptr;
    std::filesystem::remove(name);
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_LoadControlFile)
    ->RangeMultiplier(2)
    ->Range(12500, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
