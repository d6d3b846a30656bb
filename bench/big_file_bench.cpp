// The GUI thread's time for what a user does to a large file in the real window (offscreen):
// Delete, undo (Ctrl+Z), redo (Ctrl+Y), a switch of pages each way and Ctrl+S, each timed from
// the command until its events are handled and the window is painted again; and the recovery
// copy: the longest time one of its pieces holds the GUI thread, all of its pieces together,
// and, for comparison, the whole copy at once as it was taken before (snapshot, then the
// bytes Save writes).
//
//   QT_QPA_PLATFORM=offscreen big_file_bench [--sizes=20000,100000] [--repeat=5]
//
// Wall time is what the user waits; "thread" is the GUI thread's own processor time, the
// steadier figure on a machine shared with other work. Minimum, median and maximum of the
// repeats.

#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "BenchSupport.h"
#include "WindowControl.h"
#include "ui/FrmMain.h"
#include "ui/recovery/RecoveryCopy.h"
#include "model/uControlFile.h"

namespace fs = std::filesystem;
using bench::Control;

namespace {

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Sample {
    double wall;
    double thread;
};

// The command, then everything it left for the event loop, then a paint of the window.
Sample Timed(TFormMain& window, const std::function<void()>& command)
{
    const bench::Stopwatch watch;
    const double thread = ThreadCpuMs();
    command();
    QCoreApplication::processEvents();
    window.repaint();
    return {watch.WallMs(), ThreadCpuMs() - thread};
}

struct Row {
    std::vector<double> wall, thread;
    void Add(const Sample& s)
    {
        wall.push_back(s.wall);
        thread.push_back(s.thread);
    }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void Print(const char* what, const Row& row)
{
    const auto [wallMin, wallMax] = std::minmax_element(row.wall.begin(), row.wall.end());
    const auto [cpuMin, cpuMax] = std::minmax_element(row.thread.begin(), row.thread.end());
    std::printf("  %-34s wall %7.1f / %7.1f / %7.1f   thread %7.1f / %7.1f / %7.1f ms\n", what,
                *wallMin, Median(row.wall), *wallMax, *cpuMin, Median(row.thread), *cpuMax);
}

void SelectRow(QListView* list, int row)
{
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    TApplication::PrepareToolkit();
    TApplication app(argc, argv);
    TApplicationObjects objects;
    TFormMain& window = objects.FormMain();
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        std::fprintf(stderr, "the window never became active\n");
        return 2;
    }
    auto* pages = Control<QTabWidget>(window, "PageControl1");
    auto* imagesPage = Control<QWidget>(window, "tsChannelImages");
    auto* settingsPage = Control<QWidget>(window, "tsChannelSettings");
    auto* list = Control<QListView>(window, "lbImages");
    auto* deleteButton = Control<QPushButton>(window, "bnDelete");
    auto* recovery = window.findChild<TRecoveryCopy*>();

    const fs::path folder = bench::ScratchFolder(argc, argv, "big-file-bench");
    const bool ownFolder = bench::Option(argc, argv, "folder").empty();
    const std::vector<int> sizes =
        bench::ParseSizes(bench::Option(argc, argv, "sizes"), {20000, 100000});
    const std::string repeatText = bench::Option(argc, argv, "repeat");
    const int repeats = repeatText.empty() ? 5 : std::max(1, std::atoi(repeatText.c_str()));

    std::printf("# big_file_bench: offscreen, %d repeats; min / median / max\n", repeats);
    for (const int images : sizes) {
        const std::string file = bench::WriteChannelFile(folder, images);
        window.JvDragDrop1Drop({QString::fromStdString(file)});
        pages->setCurrentWidget(imagesPage);
        QCoreApplication::processEvents();
        if (!window.ControlFile() || window.ControlFile()->Images().Count() != images) {
            std::fprintf(stderr, "the file did not load\n");
            return 1;
        }
        std::printf("images %d\n", images);

        Row del, undo, redo, toSettings, toImages, save, piece, pieces, copyWall, before;
        int starts = 0;
        for (int r = 0; r < repeats; ++r) {
            // Delete an image from the middle of the list, take it back, make it again.
            SelectRow(list, images / 2 + r);
            list->setFocus();
            del.Add(Timed(window, [&] { deleteButton->click(); }));
            undo.Add(Timed(window, [&] { QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier); }));
            redo.Add(Timed(window, [&] { QTest::keyClick(list, Qt::Key_Y, Qt::ControlModifier); }));

            // The copy of this unsaved work: each piece as the event loop runs it.
            const bench::Stopwatch copyWatch;
            double longest = 0;
            double all = 0;
            const double first = ThreadCpuMs();
            const bench::Stopwatch firstWall;
            recovery->WriteNow();
            longest = std::max(longest, firstWall.WallMs());
            all += ThreadCpuMs() - first;
            while (recovery->CopyStarts() != 0) {
                starts = std::max(starts, recovery->CopyStarts());
                const bench::Stopwatch one;
                const double cpu = ThreadCpuMs();
                QCoreApplication::processEvents();
                longest = std::max(longest, one.WallMs());
                all += ThreadCpuMs() - cpu;
            }
            piece.Add({longest, longest});
            pieces.Add({copyWatch.WallMs(), all});
            // What one copy held the GUI thread for before it went in pieces.
            before.Add(Timed(window, [&] {
                const std::string tree = window.ControlFile()->Snapshot();
                const std::string bytes = window.ControlFile()->SaveToBytes();
                if (tree.empty() || bytes.empty())
                    std::exit(1);
            }));

            toSettings.Add(Timed(window, [&] { pages->setCurrentWidget(settingsPage); }));
            toImages.Add(Timed(window, [&] { pages->setCurrentWidget(imagesPage); }));
            list->setFocus();
            save.Add(Timed(window, [&] { QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier); }));
            if (window.HasUnsavedWork()) {
                std::fprintf(stderr, "Ctrl+S left unsaved work\n");
                return 1;
            }
        }
        Print("Delete", del);
        Print("undo (Ctrl+Z)", undo);
        Print("redo (Ctrl+Y)", redo);
        Print("page switch to Channel Settings", toSettings);
        Print("page switch to Channel Images", toImages);
        Print("Ctrl+S", save);
        Print("recovery copy: longest piece", piece);
        Print("recovery copy: all pieces", pieces);
        Print("recovery copy at once (before)", before);
        if (starts > 1)
            std::printf("  (a copy started again %d times)\n", starts);
        window.bnNewChannelClick();
        QCoreApplication::processEvents();
    }
    if (ownFolder)
        fs::remove_all(folder);
    return 0;
}
