// Loads channel control files of growing size through the document store and reads
// every image's title, the way the model does after a load. Prints the times per size;
// they should grow in proportion to the number of images.
//
//   store_bench [image counts...]        default: 1000 10000 100000

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dGlobal.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string ChannelFile(int images) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<provider>\r\n"
                      "  <title>Benchmark</title>\r\n  <description>Line one\r\nLine two</description>\r\n"
                      "  <subscription>0</subscription>\r\n  <images>";
    for (int i = 0; i < images; ++i) {
        const std::string n = std::to_string(i);
        xml += "<image>\r\n      <title>Image " + n + " &#38; more</title>\r\n"
               "      <loc>http://example.com/pictures/" + n + ".jpg</loc>\r\n"
               "      <thumb>http://example.com/thumbs/" + n + ".jpg</thumb>\r\n"
               "      <background>#000000</background>\r\n      <font>#FFFFFF</font>\r\n    </image>";
    }
    xml += "</images>\r\n</provider>\r\n";
    return xml;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 10000, 100000};

    const auto folder = std::filesystem::temp_directory_path() / "nimra-store-bench";
    std::filesystem::create_directories(folder);

    TdmGlobal store;
    dmGlobal = &store;
    std::printf("%10s %12s %12s %12s %14s\n", "images", "file bytes", "load ms", "read ms", "read us/image");
    for (int size : sizes) {
        const auto path = folder / ("channel-" + std::to_string(size) + ".xml");
        const std::string bytes = ChannelFile(size);
        std::ofstream(path, std::ios::binary) << bytes;

        auto start = Clock::now();
        store.ControlFile.SetActive(false);
        store.ControlFile.SetFileName(path.string());
        store.ControlFile.SetActive(true);
        const double load = MillisecondsSince(start);

        start = Clock::now();
        const int32_t count = store.GetImageCount();
        std::size_t characters = 0;
        for (int32_t i = 0; i < count; ++i) characters += store.GetImageValue(i, "title").size();
        const double read = MillisecondsSince(start);

        if (count != size || characters == 0) {
            std::fprintf(stderr, "expected %d images, found %d\n", size, count);
            return 1;
        }
        std::printf("%10d %12zu %12.1f %12.1f %14.3f\n", size, bytes.size(), load, read, 1000.0 * read / size);
        std::filesystem::remove(path);
    }
    std::filesystem::remove(folder);
    dmGlobal = nullptr;
    return 0;
}
