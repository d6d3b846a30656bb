#include "util/HttpEngine.h"
#include "util/uGlobals.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Shared with the engine's callback, which may run after a caller that gave up is gone.
struct Answer {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    bool found = false;
};

bool Probe(const std::string& url, const TProbeTimeouts& timeouts)
{
    http::Request request;
    request.method = http::Method::Probe;
    request.url = url;
    request.timeouts = timeouts;
    auto answer = std::make_shared<Answer>();
    http::Engine::Shared().Submit(std::move(request), [answer](http::Result result) {
        const std::lock_guard lock(answer->mutex);
        answer->done = true;
        answer->found = result.Found();
        answer->ready.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    answer->ready.wait(lock, [&] { return answer->done; });
    return answer->found;
}

} // namespace

// The rules of the request live in the engine, shared with every other check; this is the
// blocking form that callers of old still use. A cancelled or refused request is false.
bool URLExists(const std::string& url, const TProbeTimeouts& timeouts)
{
    try {
        return Probe(url, timeouts);
    } catch (...) {
        return false;
    }
}
