// Loads channel control files of growing size through the document store and reads
// every image's title, the way the model does after a load. Prints the times per size;
// they should grow in proportion to the number of images.
//
//   store_bench [image counts...]        default: 1000 10000 100000

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "document/dGlobal.h"

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 10000, 100000};

    const auto folder = std::filesystem::temp_directory_path() / "nimra-store-bench";
    std::filesystem::create_directories(folder);

    TdmGlobal store;
    dmGlobal = &store;
    std::printf("%8s %11s %13s %12s %13s %12s %13s\n", "images", "file bytes", "load wall ms",
                "load cpu ms", "read wall ms", "read cpu ms", "read us/image");
    for (int size : sizes) {
        const auto path = folder / ("channel-" + std::to_string(size) + ".xml");
        const std::string bytes = bench::ChannelFile(size);
        std::ofstream(path, std::ios::binary) << bytes;

        store.ControlFile.SetActive(false); // the previous tree is freed outside the timing
        const bench::Stopwatch load;
        store.ControlFile.SetFileName(path.string());
        store.ControlFile.SetActive(true);
        const double loadWall = load.WallMs(), loadCpu = load.CpuMs();

        const bench::Stopwatch read;
        const int32_t count = store.GetImageCount();
        std::size_t characters = 0;
        for (int32_t i = 0; i < count; ++i)
            characters += store.GetImageValue(i, "title").size();
        const double readWall = read.WallMs(), readCpu = read.CpuMs();

        if (count != size || characters == 0) {
            std::fprintf(stderr, "expected %d images, found %d\n", size, count);
            return 1;
        }
        std::printf("%8d %11zu %13.1f %12.1f %13.1f %12.1f %13.3f\n", size, bytes.size(), loadWall,
                    loadCpu, readWall, readCpu, 1000.0 * readCpu / size);
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(folder);
    dmGlobal = nullptr;
    return 0;
}
