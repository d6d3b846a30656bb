// The batch of address checks on its own engine, against a real server on the loopback
// interface: answers in the order of the items, the promise of one finished, and Cancel, also
// from inside the batch's own callbacks, after which nothing more arrives.
#include "HttpTestServer.h"
#include "net/AddressBatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testsupport::HttpReply;
using testsupport::HttpTestServer;

namespace {

const TProbeTimeouts kPatient{5s, 20s};
// Generous for a loaded machine; only a hang or a lost answer exceeds it.
constexpr auto kDeadline = 20s;

// What the batch's callbacks reported, in the order they ran.
class Seen {
public:
    void Progress(std::size_t checked, std::size_t total)
    {
        const std::lock_guard lock(mutex_);
        progress_.emplace_back(checked, total);
        changed_.notify_all();
    }
    void Finished(std::vector<http::BatchAnswer> answers)
    {
        const std::lock_guard lock(mutex_);
        ++finishedCalls_;
        answers_ = std::move(answers);
        progressBeforeFinished_ = progress_.size();
        changed_.notify_all();
    }
    bool WaitFinished(std::chrono::milliseconds timeout = kDeadline)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return finishedCalls_ > 0; });
    }
    bool WaitProgress(std::size_t count, std::chrono::milliseconds timeout = kDeadline)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return progress_.size() >= count; });
    }
    std::vector<std::pair<std::size_t, std::size_t>> ProgressCalls()
    {
        const std::lock_guard lock(mutex_);
        return progress_;
    }
    int FinishedCalls()
    {
        const std::lock_guard lock(mutex_);
        return finishedCalls_;
    }
    std::size_t ProgressBeforeFinished()
    {
        const std::lock_guard lock(mutex_);
        return progressBeforeFinished_;
    }
    std::vector<http::BatchAnswer> Answers()
    {
        const std::lock_guard lock(mutex_);
        return answers_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::size_t, std::size_t>> progress_;
    int finishedCalls_ = 0;
    std::size_t progressBeforeFinished_ = 0;
    std::vector<http::BatchAnswer> answers_;
};

http::BatchItem Item(std::int32_t position, std::string url,
                     http::AddressKind kind = http::AddressKind::Image)
{
    return {position, "Image " + std::to_string(position), kind, std::move(url)};
}

// Waits until the engine answers a request made after everything before it: the worker is
// alive and every callback it owed before has run.
bool EngineAnswers(http::Engine& engine, const std::string& url)
{
    auto answered = std::make_shared<std::atomic<bool>>(false);
    http::Request request;
    request.url = url;
    request.timeouts = kPatient;
    engine.Submit(std::move(request), [answered](http::Result) { *answered = true; });
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (!*answered && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    return *answered;
}

TEST(AddressBatch, AnswersComeInTheOrderOfTheItems)
{
    HttpTestServer server;
    // The first item answers last.
    server.setResponseFor("/slow.jpg", HttpReply().pause(300ms).send(HttpReply::statusHead(200)));
    server.setResponseFor("/missing.jpg", HttpReply::status(404));
    server.setResponseFor("/moved.jpg", HttpReply::status(302, {{"Location", "/new.jpg"}}));
    const std::vector<http::BatchItem> items = {
        Item(3, server.url("/slow.jpg")),
        Item(0, server.url("/missing.jpg"), http::AddressKind::Thumbnail),
        Item(7, "https://127.0.0.1:" + std::to_string(server.port()) + "/a.jpg"),
        Item(1, server.url("/moved.jpg")),
        Item(2, server.url("/found.jpg")),
    };
    http::Engine engine;
    http::AddressBatch batch(engine, items, kPatient);
    EXPECT_EQ(batch.Total(), items.size());
    Seen seen;
    batch.Start([&](std::size_t checked, std::size_t total) { seen.Progress(checked, total); },
                [&](std::vector<http::BatchAnswer> answers) { seen.Finished(std::move(answers)); });
    ASSERT_TRUE(seen.WaitFinished());

    const std::vector<http::BatchAnswer> answers = seen.Answers();
    ASSERT_EQ(answers.size(), items.size());
    const http::Outcome outcomes[] = {http::Outcome::Found, http::Outcome::NotFound,
                                      http::Outcome::NotChecked, http::Outcome::Redirected,
                                      http::Outcome::Found};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(answers[i].item.position, items[i].position) << i;
        EXPECT_EQ(answers[i].item.title, items[i].title) << i;
        EXPECT_EQ(answers[i].item.kind, items[i].kind) << i;
        EXPECT_EQ(answers[i].item.url, items[i].url) << i;
        EXPECT_EQ(answers[i].result.outcome, outcomes[i]) << i << ": " << answers[i].result.reason;
    }
    // One progress per answer, counting up, and finished after the last of them.
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {
        {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}};
    EXPECT_EQ(seen.ProgressCalls(), expected);
    EXPECT_EQ(seen.ProgressBeforeFinished(), 5u);
    // Asking again after the end changes nothing.
    batch.Cancel();
    EXPECT_EQ(seen.FinishedCalls(), 1);
    EXPECT_EQ(server.requestCount(), 4u);
}

// A file whose images share their addresses: each distinct address is asked once, and its
// answer stands on every item that names it; the count goes up by one address an answer,
// however many items it answers, as the requests went out.
TEST(AddressBatch, EachDistinctAddressIsAskedOnceAndAnsweredForEveryItemThatNamesIt)
{
    HttpTestServer server;
    server.setResponseFor("/gone.jpg", HttpReply::status(404));
    const std::string found = server.url("/found.jpg"), gone = server.url("/gone.jpg");
    const std::vector<http::BatchItem> items = {
        Item(0, found), Item(0, gone, http::AddressKind::Thumbnail),  Item(1, found),
        Item(2, gone),  Item(2, found, http::AddressKind::Thumbnail), Item(3, gone),
    };
    http::Engine engine;
    http::AddressBatch batch(engine, items, kPatient);
    EXPECT_EQ(batch.Total(), items.size());
    Seen seen;
    batch.Start([&](std::size_t checked, std::size_t total) { seen.Progress(checked, total); },
                [&](std::vector<http::BatchAnswer> answers) { seen.Finished(std::move(answers)); });
    ASSERT_TRUE(seen.WaitFinished());

    EXPECT_EQ(server.requestCount(), 2u);
    const std::vector<http::BatchAnswer> answers = seen.Answers();
    ASSERT_EQ(answers.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(answers[i].item.position, items[i].position) << i;
        EXPECT_EQ(answers[i].item.kind, items[i].kind) << i;
        EXPECT_EQ(answers[i].item.url, items[i].url) << i;
        EXPECT_EQ(answers[i].result.outcome,
                  items[i].url == found ? http::Outcome::Found : http::Outcome::NotFound)
            << i;
        if (items[i].url == gone) {
            EXPECT_EQ(answers[i].result.reason, "404 Not Found") << i;
        }
    }
    // Two answers, three items each: two addresses asked, two answered.
    EXPECT_EQ(batch.Addresses(), 2u);
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {{1, 2}, {2, 2}};
    EXPECT_EQ(seen.ProgressCalls(), expected);
    EXPECT_EQ(seen.FinishedCalls(), 1);
}

TEST(AddressBatch, AnEmptyBatchFinishesOnceAtOnce)
{
    http::Engine engine;
    http::AddressBatch batch(engine, {});
    EXPECT_EQ(batch.Total(), 0u);
    Seen seen;
    batch.Start([&](std::size_t checked, std::size_t total) { seen.Progress(checked, total); },
                [&](std::vector<http::BatchAnswer> answers) { seen.Finished(std::move(answers)); });
    // Within Start: there is nothing to wait for.
    EXPECT_EQ(seen.FinishedCalls(), 1);
    EXPECT_TRUE(seen.Answers().empty());
    EXPECT_TRUE(seen.ProgressCalls().empty());
    batch.Cancel();
    EXPECT_EQ(seen.FinishedCalls(), 1);

    // Cancelled before it started: not even that.
    http::AddressBatch cancelled(engine, {});
    Seen none;
    cancelled.Cancel();
    cancelled.Start(
        [&](std::size_t checked, std::size_t total) { none.Progress(checked, total); },
        [&](std::vector<http::BatchAnswer> answers) { none.Finished(std::move(answers)); });
    EXPECT_EQ(none.FinishedCalls(), 0);
}

// Cancel from outside while requests hang, and the destructor: every transfer ends at once,
// and neither callback runs afterwards, although the engine still answers each request.
TEST(AddressBatch, NothingArrivesAfterCancel)
{
    for (const bool byDestructor : {false, true}) {
        SCOPED_TRACE(byDestructor ? "destructor" : "Cancel");
        HttpTestServer server;
        server.setResponse(HttpReply::hang());
        server.setResponseFor("/quick.jpg", HttpReply::status(200));
        http::Engine engine;
        Seen seen;
        auto batch = std::make_unique<http::AddressBatch>(
            engine,
            std::vector<http::BatchItem>{Item(0, server.url("/quick.jpg")),
                                         Item(1, server.url("/a.jpg")),
                                         Item(2, server.url("/b.jpg"))},
            kPatient);
        batch->Start(
            [&](std::size_t checked, std::size_t total) { seen.Progress(checked, total); },
            [&](std::vector<http::BatchAnswer> answers) { seen.Finished(std::move(answers)); });
        ASSERT_TRUE(seen.WaitProgress(1));
        ASSERT_TRUE(server.waitForRequests(3, kDeadline));
        if (byDestructor)
            batch.reset();
        else
            batch->Cancel();
        EXPECT_TRUE(server.waitForClosed(3, kDeadline)) << "a transfer went on after the cancel";
        // The engine has delivered its Cancelled answers to the batch by now.
        ASSERT_TRUE(EngineAnswers(engine, server.url("/quick.jpg")));
        EXPECT_EQ(seen.ProgressCalls().size(), 1u);
        EXPECT_EQ(seen.FinishedCalls(), 0);
    }
}

// A callback that cancels its own batch, as a window closing from a progress update would:
// the engine's only worker runs the callback, so a lock held around it would stop every
// later transfer of the process.
TEST(AddressBatch, CancelFromInsideACallback)
{
    struct Case {
        const char* name;
        bool inFinished; // else in the first progress
    };
    for (const Case c : {Case{"progress", false}, Case{"finished", true}}) {
        SCOPED_TRACE(c.name);
        HttpTestServer server;
        server.setResponseFor("/b.jpg", HttpReply().pause(200ms).send(HttpReply::statusHead(200)));
        auto engine = std::make_unique<http::Engine>();
        auto batch = std::make_unique<http::AddressBatch>(
            *engine,
            std::vector<http::BatchItem>{Item(0, server.url("/a.jpg")),
                                         Item(1, server.url("/b.jpg"))},
            kPatient);
        Seen seen;
        std::atomic<int> cancels{0};
        batch->Start(
            [&](std::size_t checked, std::size_t total) {
                seen.Progress(checked, total);
                if (!c.inFinished) {
                    batch->Cancel();
                    ++cancels;
                }
            },
            [&](std::vector<http::BatchAnswer> answers) {
                seen.Finished(std::move(answers));
                if (c.inFinished) {
                    batch->Cancel();
                    ++cancels;
                }
            });
        // The callback that cancels has begun; the engine's next answer shows whether the
        // worker came out of it.
        ASSERT_TRUE(c.inFinished ? seen.WaitFinished() : seen.WaitProgress(1));
        const bool workerFree = EngineAnswers(*engine, server.url("/after.jpg"));
        if (!workerFree) {
            // The worker is stuck inside the callback: neither it nor the batch can be
            // joined, so both are left behind for the process's end.
            ADD_FAILURE() << "the engine's worker hangs in Cancel inside a callback";
            batch.release();
            engine.release();
            return;
        }
        EXPECT_EQ(cancels, 1);
        if (c.inFinished) {
            EXPECT_EQ(seen.FinishedCalls(), 1);
            EXPECT_EQ(seen.ProgressCalls().size(), 2u);
        } else {
            // The second answer came after the cancel: no progress, no finished for it.
            EXPECT_TRUE(server.waitForClosed(2, kDeadline));
            ASSERT_TRUE(EngineAnswers(*engine, server.url("/after.jpg")));
            EXPECT_EQ(seen.ProgressCalls().size(), 1u);
            EXPECT_EQ(seen.FinishedCalls(), 0);
        }
        batch.reset();
    }
}

} // namespace

// The features that show each answer as it comes (Add Images, Add Pictures) hear of each
// distinct address once, with its result, before the count that includes it goes up.
TEST(AddressBatch, EachDistinctAddressIsReportedOnceAsItsAnswerComes)
{
    HttpTestServer server;
    server.setResponseFor("/gone.jpg", HttpReply::status(404));
    const std::string found = server.url("/found.jpg"), gone = server.url("/gone.jpg");
    http::Engine engine;
    http::AddressBatch batch(engine, {Item(0, found), Item(1, gone), Item(2, found)}, kPatient);
    std::mutex mutex;
    std::vector<std::pair<std::string, http::Outcome>> answered;
    std::vector<std::size_t> answeredBeforeProgress;
    Seen seen;
    batch.Start(
        [&](std::size_t checked, std::size_t total) {
            {
                const std::lock_guard lock(mutex);
                answeredBeforeProgress.push_back(answered.size());
            }
            seen.Progress(checked, total);
        },
        [&](std::vector<http::BatchAnswer> answers) { seen.Finished(std::move(answers)); },
        [&](const std::string& url, const http::Result& result) {
            const std::lock_guard lock(mutex);
            answered.emplace_back(url, result.outcome);
        });
    ASSERT_TRUE(seen.WaitFinished());

    const std::lock_guard lock(mutex);
    std::sort(answered.begin(), answered.end());
    const std::vector<std::pair<std::string, http::Outcome>> expected = {
        {found, http::Outcome::Found}, {gone, http::Outcome::NotFound}};
    EXPECT_EQ(answered, expected);
    EXPECT_EQ(answeredBeforeProgress, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(server.requestCount(), 2u);
}

// Add and Edit ask one address as a batch of one that nobody holds: its answer comes once,
// and the request's id lets a caller that gives up end it on the engine, which answers
// Cancelled at once.
TEST(AddressBatch, ABatchOfOneAnswersOnceAndEndsByItsRequestsId)
{
    struct Case {
        const char* name;
        const char* path;
        bool cancel;
        http::Outcome outcome;
    };
    for (const Case c : {Case{"found", "/found.jpg", false, http::Outcome::Found},
                         Case{"missing", "/missing.jpg", false, http::Outcome::NotFound},
                         Case{"given up", "/hangs.jpg", true, http::Outcome::Cancelled}}) {
        SCOPED_TRACE(c.name);
        HttpTestServer server;
        server.setResponseFor("/missing.jpg", HttpReply::status(404));
        server.setResponseFor("/hangs.jpg", HttpReply::hang());
        http::Engine engine;
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<http::Outcome> outcomes;
        const http::RequestId id =
            http::AskAddress(engine, server.url(c.path), kPatient, [&](const http::Result& result) {
                const std::lock_guard lock(mutex);
                outcomes.push_back(result.outcome);
                changed.notify_all();
            });
        EXPECT_NE(id, 0u);
        if (c.cancel) {
            ASSERT_TRUE(server.waitForRequests(1, kDeadline));
            engine.Cancel(id);
        }
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kDeadline, [&] { return !outcomes.empty(); }));
        lock.unlock();
        // Anything owed before this request has been delivered by the time it answers.
        ASSERT_TRUE(EngineAnswers(engine, server.url("/found.jpg")));
        lock.lock();
        EXPECT_EQ(outcomes, std::vector<http::Outcome>{c.outcome});
    }
}
