#include "ui/addimages/AddressChecks.h"

#include <mutex>
#include <utility>

namespace {

constexpr qint64 kMinimumPauseMs = 40;

} // namespace

// Shared with the engine's callbacks, which run on its worker and may outlive the checks.
struct TAddressChecks::Link {
    std::mutex mutex;
    TAddressChecks* owner = nullptr; // null once the checks are gone or cancelled
    std::vector<std::pair<std::string, http::Result>> arrived;
    bool posted = false; // one pending delivery at a time, however fast answers come
};

TAddressChecks::TAddressChecks(http::Engine& engine, QObject* parent)
    : QObject(parent), FEngine(engine), FLink(std::make_shared<Link>())
{
    FLink->owner = this;
    FPause.setSingleShot(true);
    connect(&FPause, &QTimer::timeout, this, &TAddressChecks::Deliver);
    FSinceDelivery.start();
}

TAddressChecks::~TAddressChecks()
{
    CancelAll();
}

void TAddressChecks::Ask(const std::string& url)
{
    auto [at, added] = FEntries.try_emplace(url);
    if (!added)
        return;
    ++FRunning;
    http::Request request;
    request.method = http::Method::Probe;
    request.url = url;
    request.timeouts = FTimeouts;
    at->second.id = FEngine.Submit(std::move(request), [link = FLink, url](http::Result result) {
        const std::lock_guard lock(link->mutex);
        if (!link->owner)
            return;
        link->arrived.emplace_back(url, std::move(result));
        if (!link->posted) {
            link->posted = true;
            // Queued to the owner's thread; the lock keeps the owner alive until it is
            // posted, and Qt drops the call if the owner goes before delivery.
            QMetaObject::invokeMethod(
                link->owner, [owner = link->owner] { owner->Deliver(); }, Qt::QueuedConnection);
        }
    });
}

const TAddressChecks::Answer* TAddressChecks::Find(const std::string& url) const
{
    const auto at = FEntries.find(url);
    return at == FEntries.end() ? nullptr : &at->second.answer;
}

void TAddressChecks::CancelAll()
{
    {
        const std::lock_guard lock(FLink->mutex);
        if (!FLink->owner)
            return;
        FLink->owner = nullptr;
        FLink->arrived.clear();
    }
    std::vector<http::RequestId> running;
    for (const auto& [url, entry] : FEntries)
        if (!entry.answer.done)
            running.push_back(entry.id);
    FEngine.Cancel(running);
}

void TAddressChecks::Deliver()
{
    // Answers that come close behind each other wait for a bunch: the rows and the table
    // are updated a few times a second, not once for every answer.
    if (const qint64 since = FSinceDelivery.elapsed(); since < kMinimumPauseMs) {
        if (!FPause.isActive())
            FPause.start(int(kMinimumPauseMs - since));
        return;
    }
    FSinceDelivery.restart();
    std::vector<std::pair<std::string, http::Result>> arrived;
    {
        const std::lock_guard lock(FLink->mutex);
        FLink->posted = false;
        if (!FLink->owner)
            return;
        arrived.swap(FLink->arrived);
    }
    std::vector<std::string> urls;
    urls.reserve(arrived.size());
    for (auto& [url, result] : arrived) {
        Answer& answer = FEntries[url].answer;
        if (answer.done)
            continue;
        answer.done = true;
        answer.found = result.Found();
        answer.reason = std::move(result.reason);
        --FRunning;
        urls.push_back(url);
    }
    if (!urls.empty())
        emit answered(urls);
}
