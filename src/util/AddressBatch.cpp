/*
 * Probes a list of addresses through the engine and hands back the answers together once the last
 * is in. Each request's callback shares ownership of the state, so a result arriving after the
 * batch is gone still finds valid memory. One mutex guards that state and stays held while
 * progress and finished run from a result; they must not call Cancel or destroy the batch there,
 * as both take the same mutex.
 */
#include "util/AddressBatch.h"

#include <mutex>

namespace http {

struct AddressBatch::State {
    std::mutex mutex;
    std::vector<BatchItem> items;
    std::vector<Result> results;
    std::vector<RequestId> ids;
    std::size_t checked = 0;
    bool cancelled = false;
    Progress progress;
    Finished finished;
};

const char* KindText(AddressKind kind)
{
    return kind == AddressKind::Image ? "image" : "thumbnail";
}

AddressBatch::AddressBatch(Engine& engine, std::vector<BatchItem> items, TProbeTimeouts timeouts)
    : FEngine(engine), FState(std::make_shared<State>()), FTimeouts(timeouts)
{
    FState->items = std::move(items);
    // One slot per item up front: results may arrive in any order, and each goes to its own index.
    FState->results.resize(FState->items.size());
}

AddressBatch::~AddressBatch()
{
    Cancel();
}

std::size_t AddressBatch::Total() const
{
    return FState->items.size();
}

void AddressBatch::Start(Progress progress, Finished finished)
{
    std::vector<Request> requests;
    {
        const std::lock_guard lock(FState->mutex);
        FState->progress = std::move(progress);
        FState->finished = std::move(finished);
        for (const BatchItem& item : FState->items) {
            Request request;
            request.method = Method::Probe;
            request.url = item.url;
            request.timeouts = FTimeouts;
            requests.push_back(std::move(request));
        }
    }
    if (requests.empty()) {
        // Nothing to wait for; the answer still comes as promised, once.
        if (FState->finished)
            FState->finished({});
        return;
    }
    // Submitted without holding the lock, because the callbacks take it and a result may come
    // before the loop ends.
    std::vector<RequestId> ids;
    ids.reserve(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        ids.push_back(FEngine.Submit(std::move(requests[i]), [state = FState, i](Result result) {
            // The callbacks hold the lock while they run, so that Cancel returning means no
            // callback runs any more.
            const std::lock_guard lock(state->mutex);
            if (state->cancelled)
                return;
            state->results[i] = std::move(result);
            ++state->checked;
            if (state->progress)
                state->progress(state->checked, state->items.size());
            // With three items arriving as 2, 0, 1, checked goes 1, 2, 3; only the third builds
            // the answers, in item order.
            if (state->checked == state->items.size() && state->finished) {
                std::vector<BatchAnswer> answers;
                answers.reserve(state->items.size());
                for (std::size_t k = 0; k < state->items.size(); ++k)
                    answers.push_back({state->items[k], std::move(state->results[k])});
                state->finished(std::move(answers));
            }
        }));
    }
    const std::lock_guard lock(FState->mutex);
    FState->ids = std::move(ids);
}

void AddressBatch::Cancel()
{
    std::vector<RequestId> ids;
    {
        const std::lock_guard lock(FState->mutex);
        if (FState->cancelled)
            return;
        FState->cancelled = true;
        ids.swap(FState->ids);
    }
    // Called after the lock is released: a callback waiting for it can proceed, see cancelled and
    // return.
    FEngine.Cancel(ids);
}

} // namespace http
