#include "ui/addpictures/ThumbnailQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <mutex>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 kMinimumPauseMs = 40;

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

struct Arrived {
    int row;
    unsigned generation;
    MadeThumbnail thumbnail;
};

} // namespace

// Shared with the tasks, which may outlive the queue.
struct TThumbnailQueue::Link {
    std::mutex mutex;
    TThumbnailQueue* owner = nullptr; // null once the queue is gone or cleared
    std::vector<Arrived> arrived;
    bool posted = false;
};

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

TThumbnailQueue::TThumbnailQueue(QObject* parent) : QObject(parent), FLink(std::make_shared<Link>())
{
    FLink->owner = this;
    FPause.setSingleShot(true);
    connect(&FPause, &QTimer::timeout, this, &TThumbnailQueue::Deliver);
    FSinceDelivery.start();
}

TThumbnailQueue::~TThumbnailQueue()
{
    const std::lock_guard lock(FLink->mutex);
    FLink->owner = nullptr;
    FLink->arrived.clear();
}

void TThumbnailQueue::Ask(int row, const QString& path, QSize box, QSize previewBox)
{
    if (row >= int(FGeneration.size()))
        FGeneration.resize(std::size_t(row) + 1, 0);
    const unsigned generation = ++FGeneration[std::size_t(row)];
    ++FWaiting;
    std::weak_ptr<Link> weak = FLink;
    Pool().start([weak, row, generation, path, box, previewBox] {
        {
            // Nobody waits any more: nothing is decoded.
            const auto link = weak.lock();
            if (!link)
                return;
            const std::lock_guard lock(link->mutex);
            if (!link->owner)
                return;
        }
        YieldToTheWindow();
        MadeThumbnail thumbnail = PictureThumbnail::Make(path, box, previewBox);
        const auto link = weak.lock();
        if (!link)
            return;
        const std::lock_guard lock(link->mutex);
        if (!link->owner)
            return;
        link->arrived.push_back({row, generation, std::move(thumbnail)});
        if (!link->posted) {
            link->posted = true;
            QMetaObject::invokeMethod(
                link->owner, [owner = link->owner] { owner->Deliver(); }, Qt::QueuedConnection);
        }
    });
}

void TThumbnailQueue::Clear()
{
    {
        const std::lock_guard lock(FLink->mutex);
        FLink->owner = nullptr;
        FLink->arrived.clear();
    }
    // Requests of the old link answer nobody; new ones go through a new link.
    FLink = std::make_shared<Link>();
    FLink->owner = this;
    FWaiting = 0;
}

void TThumbnailQueue::Deliver()
{
    if (const qint64 since = FSinceDelivery.elapsed(); since < kMinimumPauseMs) {
        if (!FPause.isActive())
            FPause.start(int(kMinimumPauseMs - since));
        return;
    }
    FSinceDelivery.restart();
    std::vector<Arrived> arrived;
    {
        const std::lock_guard lock(FLink->mutex);
        FLink->posted = false;
        arrived.swap(FLink->arrived);
    }
    std::vector<std::pair<int, MadeThumbnail>> newest;
    for (Arrived& one : arrived) {
        --FWaiting;
        if (one.generation == FGeneration[std::size_t(one.row)])
            newest.emplace_back(one.row, std::move(one.thumbnail));
    }
    if (!newest.empty())
        emit made(newest);
}
