#include "net/AddressBatch.h"
#include "util/uGlobals.h"

// The rules of the request live in the engine and the address batch, shared with every other
// check; this asks a batch of one and reduces its answer to the one bit the image checks ask
// for.
std::uint64_t URLExists(const std::string& url, const TProbeTimeouts& timeouts,
                        const std::function<void(bool found)>& done)
{
    try {
        return http::AskAddress(http::Engine::Shared(), url, timeouts,
                                [done](const http::Result& result) { done(result.Found()); });
    } catch (...) {
        // Not even sent: the caller still gets its one answer.
        try {
            done(false);
        } catch (...) {
        }
        return 0;
    }
}
