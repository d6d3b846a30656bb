#include "net/AddressBatch.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace http {

struct AddressBatch::State {
    std::mutex mutex;
    std::condition_variable idle; // a callback has returned
    std::vector<BatchItem> items;
    std::vector<Result> results;
    // One request per distinct address: the items that name each one, in their order.
    std::vector<std::vector<std::size_t>> users;
    std::vector<RequestId> ids;
    std::size_t checked = 0;           // items answered
    std::size_t addressesAnswered = 0; // distinct addresses answered
    bool cancelled = false;
    // The threads inside a callback of the batch now. Entered under the lock together with
    // the check for a cancel, so that Cancel can wait for them.
    std::vector<std::thread::id> running;
    Progress progress;
    Finished finished;
    Answered answered;

    void Leave()
    {
        {
            const std::lock_guard lock(mutex);
            running.erase(std::find(running.begin(), running.end(), std::this_thread::get_id()));
        }
        idle.notify_all();
    }

    // Leaves when the callback returns or throws.
    struct Inside {
        State& state;
        ~Inside() { state.Leave(); }
    };
};

const char* KindText(AddressKind kind)
{
    return kind == AddressKind::Image ? "image" : "thumbnail";
}

AddressBatch::AddressBatch(Engine& engine, std::vector<BatchItem> items, TProbeTimeouts timeouts)
    : FEngine(engine), FState(std::make_shared<State>()), FTimeouts(timeouts)
{
    FState->items = std::move(items);
    FState->results.resize(FState->items.size());
    // A file whose thousands of images share a few addresses asks each of them once.
    std::unordered_map<std::string_view, std::size_t> requestOf;
    for (std::size_t i = 0; i < FState->items.size(); ++i) {
        const auto [at, added] = requestOf.try_emplace(FState->items[i].url, FState->users.size());
        if (added)
            FState->users.emplace_back();
        FState->users[at->second].push_back(i);
    }
}

AddressBatch::~AddressBatch()
{
    Cancel();
}

std::size_t AddressBatch::Total() const
{
    return FState->items.size();
}

std::size_t AddressBatch::Addresses() const
{
    return FState->users.size();
}

// Callers of the batch take locks of their own in these callbacks and may call Cancel from
// them, so the batch's lock is never held while one runs.
void AddressBatch::Start(Progress progress, Finished finished, Answered answered)
{
    {
        const std::lock_guard lock(FState->mutex);
        FState->progress = std::move(progress);
        FState->finished = std::move(finished);
        FState->answered = std::move(answered);
    }
    if (FState->users.empty()) {
        // Nothing to wait for; the answer still comes as promised, once.
        // Kept here: finished may destroy the batch.
        const std::shared_ptr<State> state = FState;
        Finished done;
        {
            const std::lock_guard lock(state->mutex);
            if (state->cancelled)
                return;
            done = state->finished;
            state->running.push_back(std::this_thread::get_id());
        }
        const State::Inside inside{*state};
        if (done)
            done({});
        return;
    }
    std::vector<RequestId> ids = Send(FEngine, FState, FTimeouts);
    bool cancelled = false;
    {
        const std::lock_guard lock(FState->mutex);
        cancelled = FState->cancelled;
        if (!cancelled) {
            FState->ids = std::move(ids);
            return;
        }
    }
    // Cancelled while the requests went out (from a callback of an early answer): the
    // rest end now too.
    FEngine.Cancel(ids);
}

std::vector<RequestId> AddressBatch::Send(Engine& engine, const std::shared_ptr<State>& state,
                                          const TProbeTimeouts& timeouts)
{
    std::vector<RequestId> ids;
    ids.reserve(state->users.size());
    for (std::size_t i = 0; i < state->users.size(); ++i) {
        Request request;
        request.method = Method::Probe;
        request.url = state->items[state->users[i].front()].url;
        request.timeouts = timeouts;
        ids.push_back(engine.Submit(std::move(request), [state, i](Result result) {
            std::size_t checked = 0;
            std::size_t addressesAnswered = 0;
            std::vector<BatchAnswer> answers;
            Progress progress;
            Answered answered;
            std::optional<Result> shown;
            {
                const std::lock_guard lock(state->mutex);
                if (state->cancelled)
                    return;
                // The answer stands for every item that names the address.
                const std::vector<std::size_t>& users = state->users[i];
                answered = state->answered;
                if (answered)
                    shown = result;
                for (std::size_t k = 1; k < users.size(); ++k)
                    state->results[users[k]] = result;
                state->results[users.front()] = std::move(result);
                checked = state->checked += users.size();
                addressesAnswered = ++state->addressesAnswered;
                progress = state->progress;
                state->running.push_back(std::this_thread::get_id());
                if (checked == state->items.size()) {
                    answers.reserve(state->items.size());
                    for (std::size_t k = 0; k < state->items.size(); ++k)
                        answers.push_back({state->items[k], std::move(state->results[k])});
                }
            }
            const State::Inside inside{*state};
            if (answered)
                answered(state->items[state->users[i].front()].url, *shown);
            if (progress)
                progress(addressesAnswered, state->users.size());
            if (checked != state->items.size())
                return;
            Finished finished;
            {
                // progress may have cancelled the batch.
                const std::lock_guard lock(state->mutex);
                if (state->cancelled)
                    return;
                finished = state->finished;
            }
            if (finished)
                finished(std::move(answers));
        }));
    }
    return ids;
}

RequestId AskAddress(Engine& engine, std::string url, const TProbeTimeouts& timeouts,
                     std::function<void(const Result& result)> done)
{
    auto state = std::make_shared<AddressBatch::State>();
    state->items.push_back({-1, {}, AddressKind::Image, std::move(url)});
    state->results.resize(1);
    state->users.push_back({0});
    state->finished = [done = std::move(done)](std::vector<BatchAnswer> answers) {
        if (done)
            done(answers.front().result);
    };
    // Nobody cancels this batch: the engine's Cancel of its one request ends it.
    return AddressBatch::Send(engine, state, timeouts).front();
}

void AddressBatch::Cancel()
{
    std::vector<RequestId> ids;
    {
        const std::lock_guard lock(FState->mutex);
        if (!FState->cancelled) {
            FState->cancelled = true;
            ids.swap(FState->ids);
        }
    }
    FEngine.Cancel(ids);
    // Once Cancel returns no callback runs any more: one that has started is waited for,
    // unless this is that callback calling.
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(FState->mutex);
    FState->idle.wait(lock, [&] {
        return std::all_of(FState->running.begin(), FState->running.end(),
                           [&](std::thread::id id) { return id == self; });
    });
}

} // namespace http
