/*
 * Keeps one map entry per address: Ask puts it in and submits a probe, and Deliver fills in the
 * answer and emits one signal for the whole bunch. The engine's callback touches no member; it
 * only puts the address and result into the inbox, which calls Deliver.
 */
#include "ui/addimages/AddressChecks.h"

#include <utility>

namespace {

// Answers that come close behind each other wait for a bunch: the rows and the table are
// updated a few times a second, not once for every answer.
constexpr int kMinimumPauseMs = 40;

} // namespace

TAddressChecks::TAddressChecks(http::Engine& engine, QObject* parent)
    : QObject(parent), FEngine(engine),
      FInbox(
          this, [this](std::vector<Arrived> arrived) { Deliver(std::move(arrived)); },
          kMinimumPauseMs)
{
}

TAddressChecks::~TAddressChecks()
{
    CancelAll();
}

void TAddressChecks::Ask(const std::string& url)
{
    // The entry goes in before the request, so asking again for the same address, answered or not,
    // stops here and FRunning counts it once.
    auto [at, added] = FEntries.try_emplace(url);
    if (!added)
        return;
    ++FRunning;
    http::Request request;
    request.method = http::Method::Probe;
    request.url = url;
    request.timeouts = FTimeouts;
    at->second.id =
        FEngine.Submit(std::move(request), [inbox = FInbox.Poster(), url](http::Result result) {
            inbox.Put({url, std::move(result)});
        });
}

const TAddressChecks::Answer* TAddressChecks::Find(const std::string& url) const
{
    const auto at = FEntries.find(url);
    return at == FEntries.end() ? nullptr : &at->second.answer;
}

void TAddressChecks::CancelAll()
{
    // The destructor calls this again after an explicit cancel; a closed inbox means there is
    // nothing left to do.
    if (!FInbox.IsOpen())
        return;
    // Closed before the engine cancels, so that results arriving meanwhile no longer reach
    // Deliver.
    FInbox.Close();
    std::vector<http::RequestId> running;
    for (const auto& [url, entry] : FEntries)
        if (!entry.answer.done)
            running.push_back(entry.id);
    FEngine.Cancel(running);
}

void TAddressChecks::Deliver(std::vector<Arrived> arrived)
{
    std::vector<std::string> urls;
    urls.reserve(arrived.size());
    for (Arrived& one : arrived) {
        Answer& answer = FEntries[one.first].answer;
        // FRunning must fall once per address, so a result for a finished entry is dropped.
        if (answer.done)
            continue;
        answer.done = true;
        answer.found = one.second.Found();
        answer.reason = std::move(one.second.reason);
        --FRunning;
        urls.push_back(std::move(one.first));
    }
    if (!urls.empty())
        emit answered(urls);
}
