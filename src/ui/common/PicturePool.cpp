/*
 * Runs picture work on one shared thread pool and keeps the memory reserved by decodes within a
 * fixed bound. Reserve blocks on a process-wide budget until its bytes fit and hands back a Lease,
 * whose destructor returns them and wakes the waiters. TPictureTasks puts one owner's tasks on the
 * same pool and tracks them in a state shared with the queued closures, so that they can be
 * dropped or waited for.
 */
#include "ui/common/PicturePool.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <utility>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace PicturePool {

namespace {

struct Budget {
    std::mutex mutex;
    std::condition_variable freed;
    std::int64_t reserved = 0;
    std::int64_t peak = 0;
};

Budget& TheBudget()
{
    static Budget budget;
    return budget;
}

// The pool's threads yield to the GUI thread: on a machine with few cores, a thread of the
// same weight decoding beside it can keep it waiting for a whole time slice. Linux gives each
// thread its own nice value.
void YieldToTheWindow()
{
#ifdef __linux__
    thread_local bool lowered = false;
    if (!lowered) {
        // Set once per pool thread, before its first task.
        lowered = true;
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
    }
#endif
}

} // namespace

QThreadPool& Threads()
{
    // Made on the first call, which must come after the application object exists, since that
    // becomes the pool's parent.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool(QCoreApplication::instance());
        made->setMaxThreadCount(QThread::idealThreadCount() + 1);
        made->setObjectName(QStringLiteral("PicturePool"));
        return made;
    }();
    return *pool;
}

Lease::~Lease()
{
    if (FBytes == 0)
        return;
    Budget& budget = TheBudget();
    {
        const std::lock_guard lock(budget.mutex);
        budget.reserved -= FBytes;
    }
    // Waiters want different amounts, so all are woken: a single one woken might still not fit
    // while another would.
    budget.freed.notify_all();
}

Lease& Lease::operator=(Lease&& other) noexcept
{
    if (this != &other) {
        // The old bytes move into gone and are returned when it leaves this block.
        Lease gone(std::move(*this));
        FBytes = std::exchange(other.FBytes, 0);
    }
    return *this;
}

std::optional<Lease> Reserve(std::int64_t bytes)
{
    // A size of 0, for a picture of unknown size, still counts as 1, because a Lease of 0 bytes
    // means an empty one.
    bytes = std::max<std::int64_t>(bytes, 1);
    // Tested before the wait, which could otherwise never end.
    if (bytes > kMemoryBytes)
        return std::nullopt;
    Budget& budget = TheBudget();
    std::unique_lock lock(budget.mutex);
    // With 200 MB reserved of 256, a request for 100 waits while one for 50 goes ahead, even if it
    // came later.
    budget.freed.wait(lock, [&] { return budget.reserved + bytes <= kMemoryBytes; });
    budget.reserved += bytes;
    budget.peak = std::max(budget.peak, budget.reserved);
    return Lease(bytes);
}

std::int64_t Reserved()
{
    const std::lock_guard lock(TheBudget().mutex);
    return TheBudget().reserved;
}

std::int64_t PeakReserved()
{
    const std::lock_guard lock(TheBudget().mutex);
    return TheBudget().peak;
}

void RunOnPool(std::function<void()> task)
{
    Threads().start([task = std::move(task)] {
        YieldToTheWindow();
        task();
    });
}

} // namespace PicturePool

TPictureTasks::TPictureTasks() : FState(std::make_shared<State>()) {}

TPictureTasks::~TPictureTasks()
{
    // Clear comes first, so that no queued task can begin once the wait has seen none running.
    Clear();
    WaitForRunning();
}

void TPictureTasks::Start(std::function<void()> task)
{
    std::uint64_t cleared = 0;
    {
        const std::lock_guard lock(FState->mutex);
        cleared = FState->cleared;
    }
    PicturePool::RunOnPool([state = FState, cleared, task = std::move(task)] {
        {
            const std::lock_guard lock(state->mutex);
            // A task started at count 0 is dropped once Clear has made it 1. The test and the
            // increment of running share one lock, so after Clear a task is either already counted
            // or will never run.
            if (state->cleared != cleared)
                return;
            ++state->running;
        }
        task();
        {
            const std::lock_guard lock(state->mutex);
            --state->running;
        }
        state->ended.notify_all();
    });
}

void TPictureTasks::Clear()
{
    const std::lock_guard lock(FState->mutex);
    ++FState->cleared;
}

// Must not be called from one of this owner's own tasks: that task is counted in running, so the
// wait would not end.
void TPictureTasks::WaitForRunning()
{
    std::unique_lock lock(FState->mutex);
    FState->ended.wait(lock, [this] { return FState->running == 0; });
}
