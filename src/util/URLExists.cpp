#include "net/HttpEngine.h"
#include "util/uGlobals.h"

// The rules of the request live in the engine, shared with every other check; this reduces
// its answer to the one bit the image checks ask for.
std::uint64_t URLExists(const std::string& url, const TProbeTimeouts& timeouts,
                        const std::function<void(bool found)>& done)
{
    http::Request request;
    request.method = http::Method::Probe;
    request.url = url;
    request.timeouts = timeouts;
    try {
        return http::Engine::Shared().Submit(
            std::move(request), [done](const http::Result& result) { done(result.Found()); });
    } catch (...) {
        // Not even sent: the caller still gets its one answer.
        try {
            done(false);
        } catch (...) {
        }
        return 0;
    }
}
