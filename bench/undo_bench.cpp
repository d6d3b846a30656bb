// What undoing costs: 1,000 Deletes kept as steps and then 1,000 undos on files of 1,000 to
// 100,000 images (time per step, and the memory each kept step holds), and the part of a
// recovery copy made on the GUI thread (the exact copy of the document and the bytes Save
// would write).
//
//   undo_bench [--sizes=1000,10000,100000] [--steps=1000]

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "document/dGlobal.h"
#include "model/uControlFile.h"

namespace {

std::vector<int> Sizes(int argc, char** argv, int& steps)
{
    std::vector<int> sizes = {1000, 10000, 100000};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--sizes=", 8) == 0) {
            sizes.clear();
            for (const char* p = argv[i] + 8; *p;) {
                sizes.push_back(std::atoi(p));
                while (*p && *p != ',')
                    ++p;
                if (*p == ',')
                    ++p;
            }
        } else if (std::strncmp(argv[i], "--steps=", 8) == 0) {
            steps = std::atoi(argv[i] + 8);
        }
    }
    return sizes;
}

} // namespace

int main(int argc, char** argv)
{
    int steps = 1000;
    const std::vector<int> sizes = Sizes(argc, argv, steps);
    const auto folder = std::filesystem::temp_directory_path() / "nimra-undo-bench";
    TdmGlobal store;
    dmGlobal = &store;

    std::printf("step object: %zu bytes (kept in the history besides the removed element)\n",
                sizeof(TRemovedImage));
    std::printf("%9s %14s %14s %14s %14s %14s %12s\n", "images", "delete us/step", "undo us/step",
                "heap B/step", "RSS B/step", "file bytes", "same bytes");
    for (const int images : sizes) {
        const std::string name = bench::WriteChannelFile(folder, images);
        auto file = std::make_unique<TControlFile>(name);
        const std::string before = file->SaveToBytes();
        const int kept = std::min(steps, images);

        std::mt19937 random(21);
        std::vector<int32_t> positions;
        std::vector<TRemovedImage> removed;
        removed.reserve(static_cast<std::size_t>(kept));
        positions.reserve(static_cast<std::size_t>(kept));
        const double heapBefore = bench::HeapInUseMiB();
        const double rssBefore = bench::CurrentRssMiB();
        const bench::Stopwatch deleting;
        for (int i = 0; i < kept; ++i) {
            const int32_t position =
                std::uniform_int_distribution<int32_t>(0, file->Images().Count() - 1)(random);
            positions.push_back(position);
            removed.push_back(file->Images().TakeImage(position));
        }
        const double deleteMs = deleting.WallMs();
        // The vector of steps itself was reserved before: what grew is what the steps hold.
        // A removed element keeps the memory it had in the document, so nothing new is asked
        // of the allocator; a copy of the file per step would be the file's size each.
        const double heldBytes = (bench::HeapInUseMiB() - heapBefore) * 1024 * 1024 / kept;
        const double rssBytes = (bench::CurrentRssMiB() - rssBefore) * 1024 * 1024 / kept;

        const bench::Stopwatch undoing;
        for (int i = kept; i > 0; --i)
            file->Images().RestoreImage(positions[i - 1], std::move(removed[i - 1]));
        const double undoMs = undoing.WallMs();
        const bool same = file->SaveToBytes() == before;
        std::printf("%9d %14.1f %14.1f %14.0f %14.0f %14zu %12s\n", images, deleteMs * 1000 / kept,
                    undoMs * 1000 / kept, heldBytes, rssBytes, before.size(), same ? "yes" : "NO");
    }

    std::printf("\n%9s %16s %16s %14s\n", "images", "snapshot ms", "save bytes ms",
                "GUI thread ms");
    for (const int images : sizes) {
        const std::string name = bench::WriteChannelFile(folder, images);
        auto file = std::make_unique<TControlFile>(name);
        std::size_t sink = 0;
        const bench::Timing snapshot =
            bench::MinOf(5, nullptr, [&] { sink += file->Snapshot().size(); });
        const bench::Timing save =
            bench::MinOf(5, nullptr, [&] { sink += file->SaveToBytes().size(); });
        std::printf("%9d %16.1f %16.1f %14.1f\n", images, snapshot.wallMs, save.wallMs,
                    snapshot.wallMs + save.wallMs + (sink == 0 ? 1 : 0));
    }
    std::filesystem::remove_all(folder);
    dmGlobal = nullptr;
    return 0;
}
