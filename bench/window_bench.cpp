// The real main window, offscreen: loading a generated channel file by dropping it on
// the window (LoadControlFile: the model's load constructor, then ShowControlFile), with
// the image list page on screen and painted, against the load constructor alone on the
// same file. Their difference is what showing the file costs.
//
//   QT_QPA_PLATFORM=offscreen window_bench [--sizes=1000,10000,100000] [--repeat=3] [--folder=DIR]
//   QT_QPA_PLATFORM=offscreen window_bench --rss=100000 [--save=whole]
//
// --rss loads and shows that one file once, saves it, and prints the peak resident memory
// of the process after the show and after the save (run it on its own: the other sizes would add
// their own peaks).

#include <QApplication>
#include <QListView>
#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/Application.h"
#include "BenchSupport.h"
#include "WindowControl.h"
#include "ui/FrmMain.h"
#include "ui/common/ImageEntries.h"
#include "document/FileAccess.h"
#include "document/XmlWriter.h"
#include "document/dGlobal.h"
#include "model/uControlFile.h"

namespace fs = std::filesystem;

namespace {

using bench::Control;

// Everything the window does after a drop until the list page stands painted on screen.
void DropAndPaint(TFormMain& window, const std::string& file)
{
    window.JvDragDrop1Drop({QString::fromStdString(file)});
    QCoreApplication::processEvents();
    window.repaint();
}

void Reset(TFormMain& window)
{
    window.bnNewChannelClick(); // frees the previous file outside the timing
    QCoreApplication::processEvents();
}

void Check(TFormMain& window, int images)
{
    const int shown = Control<QListView>(window, "lbImages")->model()->rowCount();
    if (shown != images || !window.ControlFile() ||
        window.ControlFile()->Images().Count() != images) {
        std::fprintf(stderr, "the window shows %d images, expected %d\n", shown, images);
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    TApplication::PrepareToolkit();
    TApplication app(argc, argv);
    TApplicationObjects objects;
    TFormMain& window = objects.FormMain();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was never exposed\n");
        return 2;
    }
    // The list box is on this page; on screen it has to lay out and paint its entries.
    auto* pages = Control<QTabWidget>(window, "PageControl1");
    pages->setCurrentWidget(Control<QWidget>(window, "tsChannelImages"));
    QCoreApplication::processEvents();

    const fs::path folder = bench::ScratchFolder(argc, argv, "window-bench");
    const bool ownFolder = bench::Option(argc, argv, "folder").empty();

    const std::string rss = bench::Option(argc, argv, "rss");
    if (!rss.empty()) {
        const int images = std::atoi(rss.c_str());
        const std::string file = bench::WriteChannelFile(folder, images);
        const double before = bench::PeakRssMiB();
        const double residentBefore = bench::CurrentRssMiB();
        const double heapBefore = bench::HeapInUseMiB();
        DropAndPaint(window, file);
        Check(window, images);
        const double heapShown = bench::HeapInUseMiB();
        const double peakShown = bench::PeakRssMiB();
        // Saved as the Save command saves, with the list still shown; --save=whole makes the
        // whole file in memory first and writes it then, as saving did before it streamed.
        const std::string saved = (folder / "saved.xml").string();
        if (bench::Option(argc, argv, "save") == "whole")
            xml::file::Replace(saved, xml::Serialize(*dmGlobal->ControlFile.Tree()));
        else
            window.ControlFile()->SaveToFile(saved);
        const double peakSaved = bench::PeakRssMiB();
        // The model's share: the window's list entries go, the document and records stay.
        ImageEntries::Fill(Control<QListView>(window, "lbImages"), {});
        const double heapModel = bench::HeapInUseMiB();
        std::printf(
            "images %d: peak RSS %.1f MiB (before the load, window shown: %.1f MiB resident, peak so far "
            "%.1f MiB with the generated file in memory)\n",
            images, peakShown, residentBefore, before);
        std::printf("peak RSS after saving the file: %.1f MiB (%.1f MB)\n", peakSaved,
                    peakSaved * 1.048576);
        std::printf(
            "heap in use after the load: +%.1f MiB, of which document and model %.1f MiB, list entries %.1f MiB\n",
            heapShown - heapBefore, heapModel - heapBefore, heapShown - heapModel);
        if (ownFolder)
            fs::remove_all(folder);
        return 0;
    }

    // Timing only: the memory figure above is taken as the C library manages memory by itself.
    bench::KeepFreedMemory();
    const std::vector<int> sizes =
        bench::ParseSizes(bench::Option(argc, argv, "sizes"), {1000, 10000, 100000});
    const std::string repeatText = bench::Option(argc, argv, "repeat");
    const int repeats = repeatText.empty() ? 3 : std::max(1, std::atoi(repeatText.c_str()));

    std::printf("# window_bench: minimum of %d runs, offscreen, image list page shown\n", repeats);
    std::printf("%8s %12s %12s %12s %12s %12s %12s\n", "images", "drop wall", "drop cpu",
                "model wall", "model cpu", "show wall", "show cpu");
    for (int images : sizes) {
        const std::string file = bench::WriteChannelFile(folder, images);

        // The load constructor alone, on the store the window uses; the window's own object
        // is left alone meanwhile and replaced by the drop that follows.
        std::unique_ptr<TControlFile> alone;
        const bench::Timing model = bench::MinOf(
            repeats,
            [&] {
                alone.reset();
                Reset(window);
                dmGlobal->ControlFile.SetActive(false);
            },
            [&] { alone = std::make_unique<TControlFile>(file); });
        alone.reset();

        const bench::Timing drop = bench::MinOf(
            repeats, [&] { Reset(window); }, [&] { DropAndPaint(window, file); });
        Check(window, images);

        std::printf("%8d %12.1f %12.1f %12.1f %12.1f %12.1f %12.1f\n", images, drop.wallMs,
                    drop.cpuMs, model.wallMs, model.cpuMs, drop.wallMs - model.wallMs,
                    drop.cpuMs - model.cpuMs);
        std::fflush(stdout);
    }
    std::printf("# peak RSS of this process: %.1f MiB\n", bench::PeakRssMiB());
    if (ownFolder)
        fs::remove_all(folder);
    return 0;
}
