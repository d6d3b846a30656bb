/*
 * Keeps one entry per address from the asking to the answer. Ask queues a new address, and a zero
 * timer sends the queue as one batch; its answers pass through the inbox to Deliver, which fills
 * the entries and emits answered. The open inbox is the sign that asking goes on: once CancelAll
 * closes it, no further batch is sent.
 */
#include "ui/common/AddressAnswers.h"

#include <QTimer>

namespace {

// Answers that come close behind each other wait for a bunch: the rows and the table are
// updated a few times a second, not once for every answer.
constexpr int kMinimumPauseMs = 40;

} // namespace

TAddressAnswers::TAddressAnswers(http::Engine& engine, QObject* parent)
    : QObject(parent), FEngine(engine),
      FInbox(
          this, [this](std::vector<Arrived> arrived) { Deliver(std::move(arrived)); },
          kMinimumPauseMs)
{
}

TAddressAnswers::~TAddressAnswers()
{
    CancelAll();
}

void TAddressAnswers::Ask(const std::string& url)
{
    if (!FAnswers.try_emplace(url).second)
        return;
    ++FRunning;
    // Given up: it stays unanswered, as the others do.
    if (!FInbox.IsOpen())
        return;
    // Only the first address of a bunch starts the timer: a, b and c asked in one turn give one
    // SendAsked with three items.
    if (FAsked.empty())
        QTimer::singleShot(0, this, &TAddressAnswers::SendAsked);
    http::BatchItem item;
    item.url = url;
    FAsked.push_back(std::move(item));
}

void TAddressAnswers::SendAsked()
{
    if (FAsked.empty() || !FInbox.IsOpen())
        return;
    auto batch = std::make_unique<http::AddressBatch>(FEngine, std::move(FAsked), FTimeouts);
    // Ask starts the next timer only when it finds this list empty, so that is not left to the
    // move.
    FAsked.clear();
    http::AddressBatch& started = *FBatches.emplace_back(std::move(batch));
    started.Start({}, {},
                  [inbox = FInbox.Poster()](const std::string& url, const http::Result& result) {
                      inbox.Put({url, result});
                  });
}

const TAddressAnswers::Answer* TAddressAnswers::Find(const std::string& url) const
{
    const auto at = FAnswers.find(url);
    return at == FAnswers.end() ? nullptr : &at->second;
}

void TAddressAnswers::CancelAll()
{
    if (!FInbox.IsOpen())
        return;
    FInbox.Close();
    FAsked.clear();
    for (const std::unique_ptr<http::AddressBatch>& batch : FBatches)
        batch->Cancel();
}

void TAddressAnswers::Deliver(std::vector<Arrived> arrived)
{
    std::vector<std::string> urls;
    urls.reserve(arrived.size());
    for (Arrived& one : arrived) {
        Answer& answer = FAnswers[one.first];
        // A second answer for an address must not lower FRunning again, as Ask raised it only
        // once.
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
