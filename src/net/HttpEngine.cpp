// The scheduler: one worker thread, one libcurl multi handle, the limits per process and per
// host, cancellation and shutdown. What a transfer sets and how it is judged lives with its
// kind (Transfer.cpp and the request files).
#include "net/HttpEngine.h"

#include "net/Transfer.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace http {

namespace {

void Deliver(const std::function<void(Result)>& done, Result result)
{
    if (!done)
        return;
    // A failing callback must not take the worker, and every other transfer, with it.
    try {
        done(std::move(result));
    } catch (...) {
    }
}

Result CancelledResult()
{
    Result result;
    result.outcome = Outcome::Cancelled;
    result.reason = "cancelled";
    return result;
}

} // namespace

// The callers and the worker thread meet only in the fields under the mutex: callers leave
// requests and cancellations there, and Run takes them over at the start of each round. Callbacks
// run without the mutex held, so they may submit or cancel in turn.
struct Engine::Worker {
    const std::size_t maxTransfers;
    const int maxPerHost;

    // Shared with the callers.
    std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> incoming;
    std::vector<RequestId> cancels;
    RequestId cancelBelow = 0; // every id under it is cancelled
    RequestId nextId = 1;
    bool stopping = false;
    bool stopped = false;

    CURLM* multi = nullptr;
    std::thread thread;

    // The worker's own.
    std::deque<std::unique_ptr<Transfer>> waiting;
    // The transfers whose easy handle is in multi. Their number is held below maxTransfers before
    // another one starts.
    std::vector<std::unique_ptr<Transfer>> active;
    // Running transfers by host key, raised in StartWaiting and lowered in Release.
    std::map<std::string, int> perHost;
    RequestId appliedBelow = 0;

    // Limits below 1 become 1, as a limit of 0 would leave every transfer waiting for ever.
    Worker(int transfers, int hostTransfers)
        : maxTransfers(static_cast<std::size_t>(std::max(1, transfers))),
          maxPerHost(std::max(1, hostTransfers))
    {
        if (GlobalInitOnce())
            multi = curl_multi_init();
        // The thread starts in the constructor's body, when all members, also those declared after
        // it, are initialized. Without a multi handle there is no thread, and stopped makes Submit
        // answer by itself.
        if (multi)
            thread = std::thread([this] { Run(); });
        else
            stopped = true;
    }

    ~Worker()
    {
        Stop();
        if (multi)
            curl_multi_cleanup(multi);
    }

    void Wake()
    {
        if (multi)
            curl_multi_wakeup(multi);
    }

    void Stop()
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        Wake();
        // A callback may call this on the worker itself, which cannot join its own thread; the
        // loop then ends after the callback returns. A second call finds nothing left to join.
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
    }

    void Release(Transfer& transfer)
    {
        // A transfer that never started has no handle and was not counted for its host, so there
        // is nothing to give back.
        if (!transfer.easy)
            return;
        // Removing a running transfer closes its connection at once.
        curl_multi_remove_handle(multi, transfer.easy);
        curl_easy_cleanup(transfer.easy);
        transfer.easy = nullptr;
        if (--perHost[transfer.hostKey] <= 0)
            perHost.erase(transfer.hostKey);
    }

    void Finish(std::unique_ptr<Transfer> transfer, Result result)
    {
        // The slot and the connection are given up before the callback runs, however long that
        // takes.
        Release(*transfer);
        Deliver(transfer->done, std::move(result));
    }

    // The callbacks called from here can't disturb the iteration: a Submit or Cancel made in them
    // changes incoming and cancels, not waiting or active. Each transfer is moved out and its
    // entry erased before it is answered.
    void CancelWhere(const std::function<bool(RequestId)>& matches)
    {
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (matches((*it)->id)) {
                auto transfer = std::move(*it);
                it = waiting.erase(it);
                Finish(std::move(transfer), CancelledResult());
            } else {
                ++it;
            }
        }
        for (auto it = active.begin(); it != active.end();) {
            if (matches((*it)->id)) {
                auto transfer = std::move(*it);
                it = active.erase(it);
                Finish(std::move(transfer), CancelledResult());
            } else {
                ++it;
            }
        }
    }

    // Starts waiting transfers in their order, skipping those whose host is busy.
    void StartWaiting()
    {
        for (auto it = waiting.begin(); it != waiting.end() && active.size() < maxTransfers;) {
            Transfer& transfer = **it;
            // Read once: a long queue for a full host is passed over again at every turn.
            Result refused;
            if (transfer.hostKey.empty() &&
                !ParseRequest(transfer.request, refused, transfer.hostKey)) {
                auto done = std::move(*it);
                it = waiting.erase(it);
                Finish(std::move(done), std::move(refused));
                continue;
            }
            // With a limit of 4, a fifth transfer to one host stays in its place while a later one
            // to another host starts.
            if (perHost[transfer.hostKey] >= maxPerHost) {
                ++it;
                continue;
            }
            transfer.easy = curl_easy_init();
            if (!transfer.easy || !Configure(transfer) ||
                curl_multi_add_handle(multi, transfer.easy) != CURLM_OK) {
                // The handle is cleaned up and cleared here because the transfer has not been
                // counted yet: Release, called by Finish, would otherwise lower a count that was
                // not raised.
                if (transfer.easy)
                    curl_easy_cleanup(transfer.easy);
                transfer.easy = nullptr;
                auto done = std::move(*it);
                it = waiting.erase(it);
                Result failed;
                failed.reason = "the request could not be made";
                Finish(std::move(done), std::move(failed));
                continue;
            }
            ++perHost[transfer.hostKey];
            active.push_back(std::move(*it));
            it = waiting.erase(it);
        }
    }

    // Takes the finished transfers out of active and answers them or queues them again. True when
    // at least one slot came free.
    bool Collect()
    {
        bool any = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            const auto it = std::find_if(active.begin(), active.end(), [&](const auto& t) {
                return t->easy == message->easy_handle;
            });
            if (it == active.end())
                continue;
            auto transfer = std::move(*it);
            active.erase(it);
            any = true;
            // The message belongs to libcurl and does not outlive the removal of its handle, so
            // its result is read before Release or Finish runs.
            if (RetryAfter(*transfer, message->data.result)) {
                // First in line again, on a new handle with what the retry changes.
                Release(*transfer);
                transfer->Reset();
                waiting.push_front(std::move(transfer));
                continue;
            }
            // Judged before Finish, which destroys the easy handle that the verdict may still be
            // read from.
            Result result = Judge(*transfer, message->data.result);
            Finish(std::move(transfer), std::move(result));
        }
        return any;
    }

    void Run()
    {
        for (;;) {
            std::vector<RequestId> cancelled;
            RequestId below = 0;
            bool stop = false;
            {
                const std::lock_guard lock(mutex);
                // Requests and cancellations are taken under one lock, and the requests join
                // waiting first. A cancellation therefore finds its transfer even when both came
                // since the last round.
                for (auto& transfer : incoming)
                    waiting.push_back(std::move(transfer));
                incoming.clear();
                cancelled.swap(cancels);
                below = cancelBelow;
                stop = stopping;
                // Set under the lock that Submit checks it with: a request is either in incoming
                // by now and cancelled after the loop, or answered by Submit. None is lost between
                // the two.
                if (stop)
                    stopped = true;
            }
            if (stop)
                break;
            // Ids are given in order, so a CancelAll needs applying only once.
            if (below > appliedBelow || !cancelled.empty()) {
                appliedBelow = below;
                std::sort(cancelled.begin(), cancelled.end());
                CancelWhere([&](RequestId id) {
                    return id < below || std::binary_search(cancelled.begin(), cancelled.end(), id);
                });
            }
            StartWaiting();
            int running = 0;
            curl_multi_perform(multi, &running);
            if (Collect())
                continue; // free slots: start the next ones before sleeping
            // Sleeps until a socket is ready, a libcurl timer is due, Wake is called or a second
            // has passed. A Wake that came just before the call still ends it at once.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // Nothing new can arrive now that stopped is set.
        for (auto& transfer : incoming)
            waiting.push_back(std::move(transfer));
        incoming.clear();
        CancelWhere([](RequestId) { return true; });
    }
};

Engine::Engine(int maxTransfers, int maxPerHost)
    : FWorker(std::make_unique<Worker>(maxTransfers, maxPerHost))
{
}

// Defined here because Worker is an incomplete type in the header, and the unique_ptr needs the
// whole type to delete it.
Engine::~Engine() = default;

RequestId Engine::Submit(Request request, std::function<void(Result)> done)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    RequestId id = 0;
    {
        // The id is drawn and the transfer queued under one lock, so the queue is in the order of
        // the ids and CancelAll can rely on a single bound.
        const std::lock_guard lock(FWorker->mutex);
        id = FWorker->nextId++;
        transfer->id = id;
        if (!FWorker->stopped) {
            FWorker->incoming.push_back(std::move(transfer));
            transfer.reset();
        }
    }
    // Still owned here means that the worker has stopped. The callback runs after the lock is
    // released, so it may call Submit again.
    if (transfer)
        Deliver(transfer->done, CancelledResult());
    else
        FWorker->Wake();
    return id;
}

void Engine::Cancel(RequestId id)
{
    {
        const std::lock_guard lock(FWorker->mutex);
        FWorker->cancels.push_back(id);
    }
    FWorker->Wake();
}

void Engine::Cancel(const std::vector<RequestId>& ids)
{
    {
        const std::lock_guard lock(FWorker->mutex);
        FWorker->cancels.insert(FWorker->cancels.end(), ids.begin(), ids.end());
    }
    FWorker->Wake();
}

void Engine::CancelAll()
{
    {
        const std::lock_guard lock(FWorker->mutex);
        // With ids 1 to 5 given out, nextId is 6: those five are cancelled, and the next request,
        // number 6, runs.
        FWorker->cancelBelow = FWorker->nextId;
    }
    FWorker->Wake();
}

void Engine::Shutdown()
{
    FWorker->Stop();
}

Engine& Engine::Shared()
{
    static Engine engine;
    return engine;
}

void Engine::ShutdownShared()
{
    Shared().Shutdown();
}

bool Engine::RefuseAddress(const Request& request, Result& result)
{
    std::string hostKey;
    // The same check that StartWaiting makes before a transfer starts; the host key is of no use
    // here.
    return !ParseRequest(request, result, hostKey);
}

} // namespace http
