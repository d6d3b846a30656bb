// The channel model's own work on generated channel files, against pugixml loading and
// saving the same bytes in the same run (when the build found pugixml).
//
//   model_bench [--sizes=1000,10000,100000] [--repeat=5] [--folder=DIR]
//   [--only=load,heap,save,add,delete]
//
// Every figure is the minimum over the repeats, in wall and in processor time of this
// process. Saving goes into --folder (default: a folder under the system's temporary
// folder), so the disk behind it counts: name a tmpfs folder to see the processor's part
// alone.

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "BenchSupport.h"
#include "document/FileAccess.h"
#include "document/XmlReader.h"
#include "document/XmlWriter.h"
#include "document/dGlobal.h"
#include "model/uControlFile.h"

#ifdef NIMRA_BENCH_PUGIXML
#include <pugixml.hpp>
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kBatch = 1000; // images added, or deleted, per timed step

struct Row {
    Row(const char* op, int n, bench::Timing timing) : operation(op), images(n), ours(timing) {}
    const char* operation;
    int images;
    bench::Timing ours;
    std::optional<bench::Timing> pugi; // the reference for the same bytes, if any
    const char* pugiWhat = "";
    std::optional<double> pairedRatio; // median over runs taken in turns with the reference
};

void PrintHeader()
{
    std::printf("%-34s %8s %10s %10s %10s %10s %7s %8s  %s\n", "operation", "images", "wall ms",
                "cpu ms", "ref wall", "ref cpu", "cpu x", "paired x", "reference");
}

void Print(const Row& row)
{
    std::printf("%-34s %8d %10.2f %10.2f", row.operation, row.images, row.ours.wallMs,
                row.ours.cpuMs);
    if (row.pugi) {
        std::printf(" %10.2f %10.2f %7.2f", row.pugi->wallMs, row.pugi->cpuMs,
                    row.ours.cpuMs / row.pugi->cpuMs);
        if (row.pairedRatio)
            std::printf(" %8.2f", *row.pairedRatio);
        else
            std::printf(" %8s", "-");
        std::printf("  %s\n", row.pugiWhat);
    } else {
        std::printf(" %10s %10s %7s %8s\n", "-", "-", "-", "-");
    }
    std::fflush(stdout);
}

// Loads the file into the store the way the window does; the previous object and tree are
// released before the clock starts.
std::unique_ptr<TControlFile> Load(const std::string& name)
{
    dmGlobal->ControlFile.SetActive(false);
    return std::make_unique<TControlFile>(name);
}

#ifdef NIMRA_BENCH_PUGIXML
// pugixml writes through this into a file descriptor, so that the reference can do the
// same flush to disk and rename as the editor's safe save.
struct FdWriter : pugi::xml_writer {
    int fd;
    explicit FdWriter(int f) : fd(f) {}
    void write(const void* data, size_t size) override
    {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd, p, size);
            if (n <= 0)
                std::abort();
            p += n;
            size -= static_cast<size_t>(n);
        }
    }
};

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override
    {
        text.append(static_cast<const char*>(data), size);
    }
};

[[gnu::noinline]] void PugiSafeSave(const pugi::xml_document& doc, const fs::path& target)
{
    const fs::path temporary =
        target.parent_path() / ("." + target.filename().string() + ".pugi.tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        std::abort();
    FdWriter writer(fd);
    doc.save(writer, "", pugi::format_raw);
    ::fsync(fd);
    ::close(fd);
    ::rename(temporary.c_str(), target.c_str());
    const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
}
#endif

// The floor that expat sets: the same bytes through the parser with handlers that do
// nothing, read from a file as the store reads it (in pieces of 1 MiB).
[[gnu::noinline]] void ExpatAlone(const std::string& file)
{
    xml::file::ChunkReader reader(file);
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetElementHandler(
        parser, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
    std::string piece;
    bool last = false;
    while (!last) {
        piece.clear();
        last = reader.ReadInto(piece, 1 << 20) == 0;
        if (XML_Parse(parser, piece.data(), static_cast<int>(piece.size()), last) != XML_STATUS_OK)
            std::abort();
    }
    XML_ParserFree(parser);
}

// The reader before the fast one, into the tree: what loading cost before, same run.
[[gnu::noinline]] std::unique_ptr<xml::Document> ExpatReader(const std::string& file)
{
    return xml::ParseFileWithExpat(file, 1 << 20);
}

[[gnu::noinline]] std::unique_ptr<xml::Document> FastReader(const std::string& file)
{
    return xml::ParseFile(file);
}

// A reader into the tree; freeing the tree is left out, as for the load constructor.
bench::Timing TimeReader(std::unique_ptr<xml::Document> (*read)(const std::string&),
                         const std::string& file, int repeats)
{
    std::unique_ptr<xml::Document> document;
    return bench::MinOf(
        repeats, [&] { document.reset(); }, [&] { document = read(file); });
}

void BenchLoad(const std::string& file, int images, int repeats)
{
    std::unique_ptr<TControlFile> control;
    const auto releaseOurs = [&] {
        control.reset();
        dmGlobal->ControlFile.SetActive(false);
    };
    const auto loadOurs = [&] { control = std::make_unique<TControlFile>(file); };
#ifdef NIMRA_BENCH_PUGIXML
    // Both contenders start from a heap that holds neither file.
    std::unique_ptr<pugi::xml_document> doc;
    const auto releaseBoth = [&] {
        releaseOurs();
        doc.reset();
    };
    const bench::PairedTiming paired =
        bench::Paired(repeats, releaseBoth, loadOurs, releaseBoth, [&] {
            doc = std::make_unique<pugi::xml_document>();
            if (!doc->load_file(file.c_str()))
                std::abort();
        });
    Row row{"load: TControlFile(name)", images, paired.ours};
    row.pugi = paired.reference;
    row.pugiWhat = "pugixml load_file";
    row.pairedRatio = paired.medianRatio;
    doc.reset();
    loadOurs();
#else
    Row row{"load: TControlFile(name)", images, bench::MinOf(repeats, releaseOurs, loadOurs)};
#endif
    if (control->Images().Count() != images) {
        std::fprintf(stderr, "loaded %d images, expected %d\n", control->Images().Count(), images);
        std::exit(1);
    }
    Row floor{"load: expat alone, no-op handlers", images,
              bench::MinOf(repeats, nullptr, [&] { ExpatAlone(file); })};
    floor.pugi = row.pugi;
    floor.pugiWhat = row.pugiWhat;
    Row fast{"load: the store's reader alone (ParseFile)", images,
             TimeReader(&FastReader, file, repeats)};
    fast.pugi = row.pugi;
    fast.pugiWhat = row.pugiWhat;
    Row expat{"load: the expat reader alone (before)", images,
              TimeReader(&ExpatReader, file, repeats)};
    expat.pugi = row.pugi;
    expat.pugiWhat = row.pugiWhat;
    Print(row);
    Print(fast);
    Print(expat);
    Print(floor);
}

// What holding the loaded file costs, each measured from its own empty start.
void BenchHeap(const std::string& file, int images)
{
    dmGlobal->ControlFile.SetActive(false);
    double before = bench::HeapInUseMiB();
    auto control = std::make_unique<TControlFile>(file);
    std::printf("# heap holding %d images: document and model %.1f MiB", images,
                bench::HeapInUseMiB() - before);
    control.reset();
    dmGlobal->ControlFile.SetActive(false);
#ifdef NIMRA_BENCH_PUGIXML
    before = bench::HeapInUseMiB();
    auto doc = std::make_unique<pugi::xml_document>();
    if (!doc->load_file(file.c_str()))
        std::abort();
    std::printf(", pugixml %.1f MiB", bench::HeapInUseMiB() - before);
#endif
    std::printf("\n");
}

void BenchSave(const std::string& file, const fs::path& folder, int images, int repeats)
{
    const auto control = Load(file);
    const fs::path target = folder / ("saved-" + std::to_string(images) + ".xml");

    Row safe{"save: SaveToFile (fsync+rename)", images,
             bench::MinOf(repeats, nullptr, [&] { control->SaveToFile(target.string()); })};
    Row inMemory{"save: serialise to memory", images, bench::MinOf(repeats, nullptr, [&] {
                     const std::string bytes = xml::Serialize(*dmGlobal->ControlFile.Tree());
                     if (bytes.empty())
                         std::abort();
                 })};
#ifdef NIMRA_BENCH_PUGIXML
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str()))
        std::abort();
    safe.pugi = bench::MinOf(repeats, nullptr, [&] { PugiSafeSave(doc, folder / "pugi.xml"); });
    safe.pugiWhat = "pugixml save + fsync + rename";
    inMemory.pugi = bench::MinOf(repeats, nullptr, [&] {
        StringWriter writer;
        doc.save(writer, "", pugi::format_raw);
        if (writer.text.empty())
            std::abort();
    });
    inMemory.pugiWhat = "pugixml save to memory";
    Row plain{"save: pugixml save_file, no fsync", images, bench::MinOf(repeats, nullptr, [&] {
                  doc.save_file((folder / "pugi-plain.xml").c_str(), "", pugi::format_raw);
              })};
#endif
    Print(safe);
    Print(inMemory);
#ifdef NIMRA_BENCH_PUGIXML
    Print(plain);
#endif
}

// Adds kBatch images one by one as the window's Add command does: a new record, its five
// values through the setters, then AddImage.
void BenchAdd(const std::string& file, int images, int repeats)
{
    std::unique_ptr<TControlFile> control;
    const Row row{"add 1000: TImageRec + 5 setters", images,
                  bench::MinOf(
                      repeats,
                      [&] {
                          control.reset();
                          if (file.empty()) {
                              dmGlobal->ControlFile.SetActive(false);
                              dmGlobal->ControlFile.SetFileName({});
                              dmGlobal->ControlFile.SetActive(true);
                              control = std::make_unique<TControlFile>();
                          } else {
                              control = Load(file);
                          }
                      },
                      [&] {
                          for (int i = 0; i < kBatch; ++i) {
                              auto rec = std::make_unique<TImageRec>();
                              const std::string id = std::to_string(i);
                              rec->SetTitle("Added " + id);
                              rec->SetImageURL("http://example.com/added/" + id + ".jpg");
                              rec->SetThumbURL("http://example.com/added/thumb" + id + ".jpg");
                              rec->SetBGColour("#123456");
                              rec->SetFGColour("#654321");
                              control->Images().AddImage(std::move(rec));
                          }
                      })};
    if (control->Images().Count() != images + kBatch)
        std::abort();
    Print(row);
}

void BenchDelete(const std::string& file, int images, int repeats)
{
    std::unique_ptr<TControlFile> control;
    const Row row{"delete 1000: DeleteImage(0)", images,
                  bench::MinOf(
                      repeats,
                      [&] {
                          control.reset();
                          control = Load(file);
                      },
                      [&] {
                          for (int i = 0; i < kBatch; ++i)
                              control->Images().DeleteImage(0);
                      })};
    if (control->Images().Count() != images - kBatch ||
        dmGlobal->GetImageCount() != images - kBatch)
        std::abort();
    Print(row);
}

bool Wanted(const std::string& only, const char* what)
{
    return only.empty() ||
           ("," + only + ",").find("," + std::string(what) + ",") != std::string::npos;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> sizes =
        bench::ParseSizes(bench::Option(argc, argv, "sizes"), {1000, 10000, 100000});
    const std::string repeatText = bench::Option(argc, argv, "repeat");
    const int repeats = repeatText.empty() ? 5 : std::max(1, std::atoi(repeatText.c_str()));
    const std::string only = bench::Option(argc, argv, "only");
    const fs::path folder = bench::ScratchFolder(argc, argv, "model-bench");
    const bool ownFolder = bench::Option(argc, argv, "folder").empty();
    bench::KeepFreedMemory();

    TdmGlobal store;
    dmGlobal = &store;

    std::printf(
        "# model_bench: minimum of %d runs; 'cpu x' = our processor time / the reference's;\n"
        "# 'paired x' = the median of that ratio over runs taken in turns with the reference\n",
        repeats);
#ifndef NIMRA_BENCH_PUGIXML
    std::printf("# built without pugixml: no reference columns\n");
#endif
    PrintHeader();
    if (Wanted(only, "add"))
        BenchAdd({}, 0, repeats);
    for (int size : sizes) {
        const std::string file = bench::WriteChannelFile(folder, size);
        if (Wanted(only, "load"))
            BenchLoad(file, size, repeats);
        if (Wanted(only, "heap"))
            BenchHeap(file, size);
        if (Wanted(only, "save"))
            BenchSave(file, folder, size, repeats);
        if (Wanted(only, "add"))
            BenchAdd(file, size, repeats);
        if (Wanted(only, "delete") && size >= kBatch)
            BenchDelete(file, size, repeats);
    }
    std::printf("# peak RSS of this process: %.1f MiB\n", bench::PeakRssMiB());

    dmGlobal->ControlFile.SetActive(false);
    dmGlobal = nullptr;
    if (ownFolder)
        fs::remove_all(folder);
    return 0;
}
