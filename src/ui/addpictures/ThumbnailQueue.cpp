#include "ui/addpictures/ThumbnailQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

constexpr int kMinimumPauseMs = 40;

// The pool's threads yield to the GUI thread: on a machine with few cores, a thread of the
// same weight decoding beside it can keep it waiting for a whole time slice. Linux gives each
// thread its own nice value.
void YieldToTheWindow()
{
#ifdef __linux__
    thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
    }
#endif
}

} // namespace

QThreadPool& TThumbnailQueue::Pool()
{
    // Owned by the application, so that its threads are joined before the process ends.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool(QCoreApplication::instance());
        made->setMaxThreadCount(QThread::idealThreadCount() + 1);
        made->setObjectName(QStringLiteral("ThumbnailPool"));
        return made;
    }();
    return *pool;
}

TThumbnailQueue::TThumbnailQueue(QObject* parent)
    : QObject(parent),
      FInbox(
          this, [this](std::vector<Arrived> arrived) { Deliver(std::move(arrived)); },
          kMinimumPauseMs)
{
}

TThumbnailQueue::~TThumbnailQueue() = default;

void TThumbnailQueue::Ask(int row, const QString& path, QSize box, QSize previewBox)
{
    if (row >= int(FGeneration.size()))
        FGeneration.resize(std::size_t(row) + 1, 0);
    const unsigned generation = ++FGeneration[std::size_t(row)];
    ++FWaiting;
    Pool().start([inbox = FInbox.Poster(), row, generation, path, box, previewBox] {
        // Nobody waits any more: nothing is decoded.
        if (!inbox.IsOpen())
            return;
        YieldToTheWindow();
        inbox.Put({row, generation, PictureThumbnail::Make(path, box, previewBox)});
    });
}

void TThumbnailQueue::Clear()
{
    // Requests asked so far answer nobody; new ones go through the inbox opened again.
    FInbox.Reset();
    FWaiting = 0;
}

void TThumbnailQueue::Deliver(std::vector<Arrived> arrived)
{
    std::vector<std::pair<int, MadeThumbnail>> newest;
    for (Arrived& one : arrived) {
        --FWaiting;
        if (one.generation == FGeneration[std::size_t(one.row)])
            newest.emplace_back(one.row, std::move(one.thumbnail));
    }
    if (!newest.empty())
        emit made(newest);
}
