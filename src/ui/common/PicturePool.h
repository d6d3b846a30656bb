#pragma once

// The one pool of threads for picture work (thumbnails, the preview's decodes, caption
// colours), and the bound on the memory of all pictures being decoded at once.
//
// The pool has as many threads as the machine has cores, plus one, below the GUI thread's
// priority. Its number alone does not bound memory: a progressive JPEG of 8192 x 8192 is a
// 1 MB file whose decoder holds some 200 MB of coefficients, so a few of them at once would
// take gigabytes. Each decode therefore reserves what it will take (PictureMemory) before it
// begins; one that would pass the bound waits until others have ended, and one that alone
// passes it is refused.

#include <QThreadPool>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace PicturePool {

// All pictures being decoded at once, decoders' buffers included.
constexpr std::int64_t kMemoryBytes = std::int64_t(256) * 1024 * 1024;

// The pool: cores + 1 threads, owned by the application (joined before the process ends).
QThreadPool& Threads();

// Runs task on the pool.
void RunOnPool(std::function<void()> task);

// Memory taken for one decode until it goes.
class Lease {
public:
    Lease() = default;
    explicit Lease(std::int64_t bytes) : FBytes(bytes) {}
    ~Lease();
    Lease(Lease&& other) noexcept : FBytes(other.FBytes) { other.FBytes = 0; }
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

private:
    std::int64_t FBytes = 0;
};

// Takes bytes of the bound, waiting while the decodes under way leave too little; empty when
// bytes alone pass the bound. Call it on a pool thread, never on the GUI thread.
std::optional<Lease> Reserve(std::int64_t bytes);
// What the decodes under way have reserved, and the most they ever had at once (benchmarks).
std::int64_t Reserved();
std::int64_t PeakReserved();

} // namespace PicturePool

// The tasks of one owner on the pool: Clear drops those not begun, and the owner going away
// waits for those under way (which may use what the owner lent them, a decoder for one).
class TPictureTasks {
public:
    TPictureTasks();
    ~TPictureTasks();
    TPictureTasks(const TPictureTasks&) = delete;
    TPictureTasks& operator=(const TPictureTasks&) = delete;

    void Start(std::function<void()> task);
    // Tasks started so far and not begun never run.
    void Clear();
    // Waits until no task of this owner runs.
    void WaitForRunning();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        std::uint64_t cleared = 0; // Clear calls so far: a task started before one is dropped
        int running = 0;
    };
    std::shared_ptr<State> FState;
};
