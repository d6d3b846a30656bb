/*
 * Runs http::Engine against scripted servers in the same process and checks the outcome, status,
 * reason text and traffic of its transfers. Probe or Fetch builds a request, Submit takes it with
 * a callback from Answers, and that callback stores the result under a slot number and wakes the
 * test thread waiting for it. The servers' counts of requests and connections then show what
 * really went over the wire. Callbacks point into their Answers, so an Answers must live until the
 * engine has given its last answer. RunOne wraps this for a single request; the tests of
 * cancelling, limits and shutdown use the pieces directly.
 */
#include "HttpTestServer.h"
#include "net/HttpEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testsupport::ConnectionGauge;
using testsupport::HttpReply;
using testsupport::HttpTestServer;

namespace {

// The second value bounds the wait for an answer. kImpatient's 700ms there is what the
// never_answers case reads back as "0.7 s".
const TProbeTimeouts kPatient{2000ms, 5000ms};
const TProbeTimeouts kImpatient{1000ms, 700ms};
// Generous for a loaded machine; only a hang or a transfer left running exceeds it. Shorter
// than the 30 s time-outs of the silent servers below, so that a cancel or a shutdown that
// waits for them still fails.
constexpr auto kDeadline = 15s;

// Collects the answers of many requests, counting how often each id's callback ran.
class Answers {
public:
    // Call this before Submit: it creates the slot with a count of 0, so that WaitAll already
    // knows an answer is due. Slots may be asked for in any order, but For(5) on an empty object
    // also creates slots 0 to 4, and WaitAll then waits for those too.
    std::function<void(http::Result)> For(std::size_t slot)
    {
        {
            const std::lock_guard lock(mutex_);
            if (results_.size() <= slot) {
                results_.resize(slot + 1);
                calls_.resize(slot + 1, 0);
            }
        }
        // The callback keeps the slot number and not a reference to the element, since a later For
        // can resize the vectors and move their contents. It holds a plain this, which does not
        // keep the object alive.
        return [this, slot](http::Result result) {
            const std::lock_guard lock(mutex_);
            results_[slot] = std::move(result);
            ++calls_[slot];
            // Notified with the lock still held, so a waiter cannot return and let this object go
            // between the store and the notification.
            changed_.notify_all();
        };
    }
    // Covers the slots created so far and is true at once when there are none. A time-out of 0ms
    // only looks at the present state, which is how the shutdown test shows that the answers are
    // already there.
    bool WaitAll(std::chrono::milliseconds timeout = kDeadline)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (int calls : calls_) {
                if (calls == 0)
                    return false;
            }
            return true;
        });
    }
    // The slot must have gone through For first, because calls_ is indexed without a range check.
    // Returns false when the time runs out.
    bool Wait(std::size_t slot, std::chrono::milliseconds timeout = kDeadline)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return calls_[slot] > 0; });
    }
    // Gives a copy taken under the lock. Before the callback has run this is a default-made
    // Result, so wait for the slot first.
    http::Result Get(std::size_t slot)
    {
        const std::lock_guard lock(mutex_);
        return results_[slot];
    }
    // Shows a callback that ran twice, which the stored result alone would hide because the second
    // answer overwrites the first.
    int Calls(std::size_t slot)
    {
        const std::lock_guard lock(mutex_);
        return calls_[slot];
    }

private:
    // Guards both vectors: the test thread grows and reads them while the engine's thread writes
    // to them.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<http::Result> results_;
    // Kept as long as results_, index for index; 0 means not answered yet.
    std::vector<int> calls_;
};

// Builds an address check, which reaches the server as a HEAD request and does not follow
// redirects.
http::Request Probe(std::string url, TProbeTimeouts timeouts = kPatient)
{
    http::Request request;
    request.method = http::Method::Probe;
    request.url = std::move(url);
    request.timeouts = timeouts;
    return request;
}

// Starts from Probe for the address and time-outs, then overrides the method. A body longer than
// maxBytes ends the transfer as TooLarge, with nothing of it in the result.
http::Request Fetch(std::string url, std::size_t maxBytes, TProbeTimeouts timeouts = kPatient)
{
    http::Request request = Probe(std::move(url), timeouts);
    request.method = http::Method::Fetch;
    request.maxBytes = maxBytes;
    return request;
}

// Submits one request and blocks until its answer. If none comes within 30 s the test is marked
// failed but goes on, with a default-made Result.
http::Result RunOne(http::Engine& engine, http::Request request)
{
    // Shared with the callback, so that a request that outlives a failed wait hits nothing.
    auto answers = std::make_shared<Answers>();
    // record alone only points at the Answers; capturing the shared pointer beside it is what
    // keeps the object alive for a late answer.
    engine.Submit(std::move(request),
                  [answers, record = answers->For(0)](http::Result r) { record(std::move(r)); });
    EXPECT_TRUE(answers->Wait(0, 30s)) << "no answer";
    return answers->Get(0);
}

// GoogleTest finds this by argument-dependent lookup and prints a parameter by its name instead of
// as raw bytes. The constraint limits it to types with a name member, such as ProbeCase and
// HostileCase.
template <typename Case>
requires requires(const Case& c)
{
    c.name;
}
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// The address is built while the server still listens, and the server is destroyed on return. The
// port is therefore one that was just in use and now has no listener, so a connection to it is
// refused.
std::string ClosedPortUrl()
{
    HttpTestServer gone;
    return gone.url("/a.jpg");
}

// ---- What a probe reports, and whether it reached the server

struct ProbeCase {
    const char* name;
    // Runs after the server has started, because the address contains the port it was given.
    std::function<std::string(HttpTestServer&)> setUp; // scripts the server, gives the address
    TProbeTimeouts timeouts;
    http::Outcome outcome;
    // 0 when no status line was read. A status that did arrive is kept even if the transfer then
    // fails, as in closes_inside_headers.
    long status;
    std::string reason;
    std::size_t requests; // what the server must have seen
};

class HttpEngineProbe : public testing::TestWithParam<ProbeCase> {};

// One body for all the cases: a fresh server and engine, a single probe, then both sides compared,
// the result the caller gets and the request the server saw.
TEST_P(HttpEngineProbe, GivesTheOutcomeAndItsReason)
{
    const ProbeCase& c = GetParam();
    HttpTestServer server;
    http::Engine engine;
    const http::Result result = RunOne(engine, Probe(c.setUp(server), c.timeouts));
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.reason, c.reason);
    // Found() is narrower than a 200 status: ok_200_with_location has status 200 and is still not
    // Found.
    EXPECT_EQ(result.Found(), c.outcome == http::Outcome::Found);
    EXPECT_TRUE(result.body.empty());
    // An exact count, so a followed redirect or a second try after a failure would show up as 2.
    EXPECT_EQ(server.requestCount(), c.requests);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.method, "HEAD");
        EXPECT_EQ(request.version, "HTTP/1.1");
        // The probe names its own address as the referrer. A fixed /a.jpg is enough here because
        // the cases that reach the server all ask for that path.
        EXPECT_EQ(request.header("referer"), server.url("/a.jpg"));
    }
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, HttpEngineProbe,
    testing::Values(
        ProbeCase{"ok_200",
                  [](HttpTestServer& s) {
                      s.setResponse(HttpReply::status(200));
                      return s.url("/a.jpg");
                  },
                  kPatient, http::Outcome::Found, 200, "200 OK", 1},
        ProbeCase{"not_found_404",
                  [](HttpTestServer& s) {
                      s.setResponse(HttpReply::status(404));
                      return s.url("/a.jpg");
                  },
                  kPatient, http::Outcome::NotFound, 404, "404 Not Found", 1},
        ProbeCase{"status_line_text_as_sent",
                  [](HttpTestServer& s) {
                      // The wording is not the usual "Gone", which proves that the reason comes
                      // from the status line as sent and not from a table of codes.
                      s.setResponse(HttpReply::raw(
                          "HTTP/1.1 410 Gone Away For Good\r\nContent-Length: 0\r\n\r\n"));
                      return s.url("/a.jpg");
                  },
                  kPatient, http::Outcome::NotFound, 410, "410 Gone Away For Good", 1},
        ProbeCase{"found_302",
                  [](HttpTestServer& s) {
                      // This server would answer /moved/b.jpg as well, so following the redirect
                      // would raise the request count to 2.
                      s.setResponse(HttpReply::status(302, {{"Location", "/moved/b.jpg"}}));
                      return s.url("/a.jpg");
                  },
                  kPatient, http::Outcome::Redirected, 302, "redirected to /moved/b.jpg", 1},
        ProbeCase{"ok_200_with_location",
                  [](HttpTestServer& s) {
                      // A Location header makes the answer a redirect whatever the status, and the
                      // lower-case spelling shows that its name is matched without regard to case.
                      s.setResponse(HttpReply::status(200, {{"location", "http://x.test/"}}));
                      return s.url("/a.jpg");
                  },
                  kPatient, http::Outcome::Redirected, 200, "redirected to http://x.test/", 1},
        ProbeCase{"not_modified_304_without_location",
                  [](HttpTestServer& s) {
                      // A status in the 300s is not enough for Redirected: without a Location it
                      // counts as NotFound.
                      s.setResponse(HttpReply::status(304));
                      return s.url("/a.jpg");
                  },
                  kPatient, http::Outcome::NotFound, 304, "304 Not Modified", 1},
        ProbeCase{"https_is_not_sent",
                  [](HttpTestServer& s) {
                      // Points at the live server's port, so that an attempt to connect would
                      // reach it; the case expects no request there.
                      return "https://127.0.0.1:" + std::to_string(s.port()) + "/a.jpg";
                  },
                  kPatient, http::Outcome::NotChecked, 0, "https is not checked", 0},
        ProbeCase{"refused", [](HttpTestServer&) { return ClosedPortUrl(); }, kPatient,
                  http::Outcome::Refused, 0, "connection refused", 0},
        ProbeCase{"never_answers",
                  [](HttpTestServer& s) {
                      // The server reads the request and stays silent, hence one request seen but
                      // status 0.
                      s.setResponse(HttpReply::hang());
                      return s.url("/a.jpg");
                  },
                  kImpatient, http::Outcome::TimedOut, 0, "no answer within 0.7 s", 1},
        ProbeCase{"closes_without_answer",
                  [](HttpTestServer& s) {
                      s.setResponse(HttpReply::close());
                      return s.url("/a.jpg");
                  },
                  kPatient, http::Outcome::Failed, 0, "closed without an answer", 1},
        ProbeCase{"closes_inside_headers",
                  [](HttpTestServer& s) {
                      // The empty line that ends the headers is missing. The 200 was read and is
                      // reported, yet the outcome is Failed because the head never became
                      // complete.
                      s.setResponse(HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n"));
                      return s.url("/a.jpg");
                  },
                  kPatient, http::Outcome::Failed, 200, "the answer ended inside its headers", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Addresses refused before anything is sent, each with its reason.
TEST(HttpEngineAddress, BadAddressesAreAnsweredWithoutARequest)
{
    // None of the bad addresses should lead here; the server is present so that the connection
    // count at the end can prove it.
    HttpTestServer server;
    const std::string base = server.url("/a.jpg");
    struct Case {
        std::string url;
        std::string reason;
    };
    // The zero byte needs the explicit length 3, since a string made from the bare literal would
    // stop at the zero and add nothing. Port 99999 is above the largest TCP port, 65535.
    const Case cases[] = {
        {"", "empty address"},
        {base + std::string("\0/b", 3), "the address holds a zero byte"},
        {base + "\r\nX-Injected: yes", "the address holds a control character"},
        {"ftp://127.0.0.1/a.jpg", "not an http address"},
        {"not an address", "not an http address"},
        {"http:///a.jpg", "not a valid address"},
        {"http://", "not a valid address"},
        {"http://127.0.0.1:99999/a.jpg", "not a valid address"},
    };
    http::Engine engine;
    for (const Case& c : cases) {
        http::Result result;
        // True means refused, with the reason written to result. The same address then goes
        // through Submit, which must give the same reason through the callback.
        ASSERT_TRUE(http::Engine::RefuseAddress(Probe(c.url), result)) << c.url;
        EXPECT_EQ(result.reason, c.reason) << c.url;
        const http::Result sent = RunOne(engine, Probe(c.url));
        EXPECT_EQ(sent.outcome, http::Outcome::Failed) << c.url;
        EXPECT_EQ(sent.reason, c.reason) << c.url;
    }
    http::Result fine;
    EXPECT_FALSE(http::Engine::RefuseAddress(Probe(base), fine));
    // Counts connections and not requests, so even a connection opened and dropped without a
    // request would fail the test.
    EXPECT_EQ(server.connectionCount(), 0u);
}

// A file transfer hands its decoded path, its commands and its headers to the server as lines
// of a protocol: a line break in any of them would send a line of its own.
TEST(HttpEngineAddress, FileTransfersRefuseControlCharactersInCommandsAndDecodedPaths)
{
    HttpTestServer server;
    struct Case {
        const char* name;
        std::function<void(http::Request&)> change;
        std::string reason;
    };
    // Each case spoils one field of an otherwise good request. In the last one the address as
    // written has only printable characters; %0D%0A turns into CR LF once the path is decoded.
    const Case cases[] = {
        {"command", [](http::Request& r) { r.commands = {"DELE a.xml\r\nDELE b.xml"}; },
         "a command holds a control character"},
        {"header", [](http::Request& r) { r.headers = {"Destination: /b.xml\nX-Injected: yes"}; },
         "a command holds a control character"},
        {"method", [](http::Request& r) { r.customMethod = "MOVE\r"; },
         "a command holds a control character"},
        {"decoded path",
         [&](http::Request& r) { r.url = server.url("/a.xml%0D%0AX-Injected:%20y"); },
         "the address holds a control character"},
    };
    http::Engine engine;
    for (const Case& c : cases) {
        // Both methods are run with the four cases, eight refusals in all, so a check made for
        // only one of them would be noticed.
        for (http::Method method : {http::Method::Upload, http::Method::Look}) {
            http::Request request;
            request.method = method;
            request.url = server.url("/a.xml");
            c.change(request);
            http::Result result;
            ASSERT_TRUE(http::Engine::RefuseAddress(request, result)) << c.name;
            EXPECT_EQ(result.reason, c.reason) << c.name;
            EXPECT_EQ(RunOne(engine, request).reason, c.reason) << c.name;
        }
    }
    // An address check sends its path as written: nothing is decoded there.
    http::Result probe;
    EXPECT_FALSE(http::Engine::RefuseAddress(Probe(server.url("/a%0D%0A.jpg")), probe));
    EXPECT_EQ(server.connectionCount(), 0u);
}

// Whole seconds carry no decimals and trailing zeros are dropped: 1250ms gives "1.25 s" and 5ms
// gives "0.005 s".
TEST(HttpEngineText, SecondsAsReasonsNameThem)
{
    EXPECT_EQ(http::SecondsText(30000ms), "30 s");
    EXPECT_EQ(http::SecondsText(10000ms), "10 s");
    EXPECT_EQ(http::SecondsText(700ms), "0.7 s");
    EXPECT_EQ(http::SecondsText(1250ms), "1.25 s");
    EXPECT_EQ(http::SecondsText(5ms), "0.005 s");
}

// ---- Fetch: GET, redirects followed, body capped

TEST(HttpEngineFetch, ReturnsTheBodyAfterRedirects)
{
    // The first path redirects to the second with a relative Location, which has to be resolved
    // against the address just fetched. Two requests, the second for /b.jpg, show that the
    // redirect was followed once.
    HttpTestServer server;
    server.setResponseFor("/a.jpg", HttpReply::status(302, {{"Location", "/b.jpg"}}));
    server.setResponseFor(
        "/b.jpg", HttpReply::raw(HttpReply::statusHead(200, {{"Content-Length", "5"}}) + "hello"));
    http::Engine engine;
    const http::Result result = RunOne(engine, Fetch(server.url("/a.jpg"), 1024));
    EXPECT_EQ(result.outcome, http::Outcome::Found);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "hello");
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[1].target, "/b.jpg");
}

TEST(HttpEngineFetch, StopsAtTheCapAndAfterFiveRedirects)
{
    struct Case {
        const char* name;
        HttpReply reply;
        http::Outcome outcome;
        std::string reason;
    };
    // The cap is 1024 bytes, which the reason calls 1 KB. The 4096 announced bytes exceed it
    // before a body arrives, while the streamed answer has no length and must be counted as it
    // comes. The redirect loop points /a.jpg at itself, so only the limit on redirects ends it.
    const Case cases[] = {
        // Announced too large: refused on the head.
        {"announced", HttpReply::raw(HttpReply::statusHead(200, {{"Content-Length", "4096"}})),
         http::Outcome::TooLarge, "larger than 1 KB"},
        // Not announced: cut off once the cap is passed, long before the server stops.
        {"streamed",
         HttpReply().send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n").sendForever("0123456789"),
         http::Outcome::TooLarge, "larger than 1 KB"},
        {"redirect_loop", HttpReply::status(302, {{"Location", "/a.jpg"}}), http::Outcome::Failed,
         "too many redirects"},
        {"missing", HttpReply::status(404), http::Outcome::NotFound, "404 Not Found"},
    };
    http::Engine engine;
    for (const Case& c : cases) {
        // A new server for each case, so that the closed connections counted below belong to this
        // case alone.
        HttpTestServer server;
        server.setResponse(c.reply);
        const http::Result result = RunOne(engine, Fetch(server.url("/a.jpg"), 1024, {2s, 20s}));
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.reason, c.reason) << c.name;
        // Bytes received before the cap was passed are not handed out as a partial body.
        EXPECT_TRUE(result.body.empty()) << c.name;
        // Every connection is over: nothing keeps streaming into a dropped transfer.
        EXPECT_TRUE(server.waitForClosed(server.connectionCount(), kDeadline)) << c.name;
    }
}

// ---- Cancel, limits, shutdown

TEST(HttpEngineCancel, AbortsTheTransferAndTheServerSeesTheConnectionClosed)
{
    HttpTestServer server;
    server.setResponse(HttpReply::hang());
    Answers answers; // outlives the engine, whose destructor still answers
    http::Engine engine;
    const http::RequestId id =
        engine.Submit(Probe(server.url("/a.jpg"), TProbeTimeouts{30s, 30s}), answers.For(0));
    // Waits until the server holds the request, so that Cancel meets a running transfer and not
    // one still in the queue.
    ASSERT_TRUE(server.waitForRequests(1, kDeadline));
    EXPECT_EQ(server.closedCount(), 0u);

    engine.Cancel(id);
    // The request's own time-outs are 30 s and the deadline is 15 s, so a close seen in time comes
    // from Cancel.
    EXPECT_TRUE(server.waitForClosed(1, kDeadline)) << "the connection stayed open after Cancel";
    ASSERT_TRUE(answers.Wait(0, kDeadline));
    EXPECT_EQ(answers.Get(0).outcome, http::Outcome::Cancelled);
    EXPECT_FALSE(answers.Get(0).Found());

    // Cancelling again, or an id that was never given, changes nothing.
    engine.Cancel(id);
    engine.Cancel(id + 1000);
    // The server is still silent, so TimedOut is the right answer here: it shows that the engine
    // keeps working after the needless cancels.
    const http::Result next = RunOne(engine, Probe(server.url("/a.jpg"), kImpatient));
    EXPECT_EQ(next.outcome, http::Outcome::TimedOut);
    EXPECT_EQ(answers.Calls(0), 1);
}

TEST(HttpEngineCancel, ANewRequestNeverWaitsBehindCancelledOnes)
{
    HttpTestServer silent;
    silent.setResponse(HttpReply::hang());
    HttpTestServer prompt;
    Answers answers; // outlives the engine, whose destructor still answers
    // Kept apart from answers so that its WaitAll covers just the two new requests. It too is
    // declared before the engine and so outlives it.
    Answers fresh;
    http::Engine engine;
    constexpr std::size_t kCancelled = 20;
    std::vector<http::RequestId> ids;
    for (std::size_t i = 0; i < kCancelled; ++i)
        ids.push_back(
            engine.Submit(Probe(silent.url("/a.jpg"), TProbeTimeouts{30s, 30s}), answers.For(i)));
    // Four are running (one host), sixteen wait for a slot.
    ASSERT_TRUE(silent.waitForRequests(4, kDeadline));
    // The ids cover both states, four transfers in progress and sixteen that have not started;
    // each must be answered Cancelled exactly once.
    for (http::RequestId id : ids)
        engine.Cancel(id);
    ASSERT_TRUE(answers.WaitAll(kDeadline));
    for (std::size_t i = 0; i < kCancelled; ++i) {
        EXPECT_EQ(answers.Get(i).outcome, http::Outcome::Cancelled) << i;
        EXPECT_EQ(answers.Calls(i), 1) << i;
    }
    EXPECT_TRUE(silent.waitForClosed(silent.connectionCount(), kDeadline));
    EXPECT_EQ(silent.requestCount(), 4u) << "a cancelled request that was waiting still ran";

    // The same host again, and another: both answer at once.
    silent.setResponse(HttpReply::status(200));
    // Needs a slot on the host whose four were just cancelled. If they still held their slots,
    // this request would wait up to 30 s and miss the 15 s deadline.
    engine.Submit(Probe(silent.url("/a.jpg")), fresh.For(0));
    engine.Submit(Probe(prompt.url("/a.jpg")), fresh.For(1));
    ASSERT_TRUE(fresh.WaitAll(kDeadline));
    EXPECT_TRUE(fresh.Get(0).Found());
    EXPECT_TRUE(fresh.Get(1).Found());
}

TEST(HttpEngineCancel, CancelAllTouchesOnlyEarlierRequests)
{
    HttpTestServer server;
    server.setResponse(HttpReply::hang());
    Answers answers; // outlives the engine, whose destructor still answers
    http::Engine engine;
    for (std::size_t i = 0; i < 6; ++i)
        engine.Submit(Probe(server.url("/a.jpg"), TProbeTimeouts{30s, 30s}), answers.For(i));
    // With four of the six running and two queued, CancelAll has to deal with both kinds.
    ASSERT_TRUE(server.waitForRequests(4, kDeadline));
    engine.CancelAll();
    // Changed only after CancelAll, so none of the six could have been answered with a 200. The
    // request submitted next must not be swept up by the earlier call.
    server.setResponse(HttpReply::status(200));
    engine.Submit(Probe(server.url("/a.jpg")), answers.For(6));
    ASSERT_TRUE(answers.WaitAll(kDeadline));
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(answers.Get(i).outcome, http::Outcome::Cancelled) << i;
    EXPECT_EQ(answers.Get(6).outcome, http::Outcome::Found);
}

// Three ports stand for three hosts. Each answer takes a while, so that every request the
// engine lets run at once is seen waiting at the servers together.
TEST(HttpEngineLimits, AtMostEightAtOnceAndFourPerHost)
{
    // One gauge shared by the three servers, so its peak is the number waiting across all of them
    // at one moment.
    auto all = std::make_shared<ConnectionGauge>();
    std::vector<std::unique_ptr<HttpTestServer>> hosts;
    for (int i = 0; i < 3; ++i) {
        hosts.push_back(std::make_unique<HttpTestServer>(all));
        hosts.back()->setResponse(HttpReply().pause(400ms).send(HttpReply::statusHead(200)));
    }
    Answers answers; // outlives the engine, whose destructor still answers
    http::Engine engine;
    // Dividing the index by 10 picks the host: requests 0 to 9 go to the first, 10 to 19 to the
    // second and 20 to 29 to the third.
    constexpr std::size_t kPerHost = 10;
    // Host by host, so that the first host alone could take every slot.
    for (std::size_t i = 0; i < kPerHost * hosts.size(); ++i)
        engine.Submit(Probe(hosts[i / kPerHost]->url("/a.jpg"), {5s, 20s}), answers.For(i));
    // Thirty answers of 400ms, eight at a time, need at least 1.5 s; the rest of the minute is
    // room for a loaded machine.
    ASSERT_TRUE(answers.WaitAll(60s));
    for (std::size_t i = 0; i < kPerHost * hosts.size(); ++i)
        EXPECT_TRUE(answers.Get(i).Found()) << i << ": " << answers.Get(i).reason;
    // An exact match checks both sides: the limit is never passed, and the engine does use all
    // eight slots.
    EXPECT_EQ(all->peak(), 8u);
    std::size_t busiest = 0;
    for (const auto& host : hosts) {
        EXPECT_LE(host->peakWaiting(), 4u);
        EXPECT_EQ(host->requestCount(), kPerHost);
        busiest = std::max(busiest, host->peakWaiting());
    }
    // The loop shows that no host went above four; this shows that at least one got there, so the
    // limit is not lower than stated.
    EXPECT_EQ(busiest, 4u);
}

// A silent host holds its own slots until its time-out; other hosts go on.
TEST(HttpEngineLimits, ASilentHostDoesNotStallTheOthers)
{
    HttpTestServer silent;
    silent.setResponse(HttpReply::hang());
    HttpTestServer prompt;
    // Never waited for: these requests are still open when the test ends, and the engine's
    // destructor answers them. That is why both Answers are declared before the engine.
    Answers stuck;
    Answers quick;
    http::Engine engine;
    for (std::size_t i = 0; i < 8; ++i)
        engine.Submit(Probe(silent.url("/a.jpg"), TProbeTimeouts{30s, 30s}), stuck.For(i));
    ASSERT_TRUE(silent.waitForRequests(4, kDeadline));
    for (std::size_t i = 0; i < 6; ++i)
        engine.Submit(Probe(prompt.url("/a.jpg")), quick.For(i));
    ASSERT_TRUE(quick.WaitAll(kDeadline));
    // Eight were submitted to the silent host, so four are still queued behind its own limit while
    // the other host has answered all six.
    EXPECT_EQ(silent.requestCount(), 4u);
    EXPECT_EQ(prompt.requestCount(), 6u);
}

// A hostile server costs the slots of its own requests until their time-out; requests to
// another host are answered meanwhile, and the hostile ones end within their bounds.
struct HostileCase {
    const char* name;
    // Makes a new reply when the test runs, so the table holds no ready-made replies.
    std::function<HttpReply()> reply;
};

class HttpEngineHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(HttpEngineHostile, CostsItsOwnSlotsOnly)
{
    HttpTestServer hostile;
    hostile.setResponse(GetParam().reply());
    HttpTestServer prompt;
    Answers bad;
    Answers good;
    http::Engine engine;
    // The second value is the total. Eight requests at four a time make two rounds, 2 * 1500ms = 3
    // s, and with the 15 s deadline the limit below is 18 s.
    const TProbeTimeouts bounds{1000ms, 1500ms};
    const auto start = std::chrono::steady_clock::now();
    // The hostile requests go in first, so they are ahead in the queue and would hold up the good
    // ones if slots were not limited per host.
    for (std::size_t i = 0; i < 8; ++i)
        engine.Submit(Probe(hostile.url("/a.jpg"), bounds), bad.For(i));
    for (std::size_t i = 0; i < 8; ++i)
        engine.Submit(Probe(prompt.url("/a.jpg"), bounds), good.For(i));
    ASSERT_TRUE(good.WaitAll(kDeadline));
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_TRUE(good.Get(i).Found()) << i << ": " << good.Get(i).reason;
    // Two rounds of four, each bounded by the total time-out, plus room for a loaded machine.
    ASSERT_TRUE(bad.WaitAll(2 * bounds.total + kDeadline));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * bounds.total + kDeadline);
    for (std::size_t i = 0; i < 8; ++i) {
        // The outcome differs between the servers, so only the common part is checked: not Found,
        // and with a reason to show.
        EXPECT_FALSE(bad.Get(i).Found()) << i;
        EXPECT_FALSE(bad.Get(i).reason.empty()) << i;
    }
    EXPECT_LE(hostile.peakWaiting(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, HttpEngineHostile,
    testing::Values(
        HostileCase{"never_answers", [] { return HttpReply::hang(); }},
        HostileCase{"endless_headers",
                    [] {
                        // The empty line that closes the headers never comes, so the end has to
                        // come from the engine and not from the server.
                        return HttpReply()
                            .send("HTTP/1.1 200 OK\r\n")
                            .sendForever("X-Filler: abcdefgh\r\n");
                    }},
        HostileCase{"trickled_bytes",
                    [] {
                        // Data keeps arriving every 100ms, so a time-out that restarted with each
                        // piece would not fire; the bound on the whole transfer has to end it.
                        return HttpReply().trickle("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
                                                   100ms);
                    }},
        HostileCase{"reset", [] { return HttpReply::reset(); }},
        HostileCase{"huge_body",
                    [] {
                        // The announced length is 2 to the 40th, too large for 32 bits. The probe
                        // is a HEAD request, whose answer has no body, yet this server sends one
                        // without end.
                        return HttpReply()
                            .send("HTTP/1.1 404 Not Found\r\nContent-Length: 1099511627776\r\n\r\n")
                            .sendForever("x");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Waiting for a slot is not part of a request's time-out.
TEST(HttpEngineLimits, TimeOutsStartWhenTheTransferRuns)
{
    HttpTestServer slow;
    slow.setResponse(HttpReply().pause(1500ms).send(HttpReply::statusHead(200)));
    Answers answers;
    // One transfer at a time in all and one per host, so the second request cannot start until the
    // first is done.
    http::Engine engine(1, 1);
    engine.Submit(Probe(slow.url("/a.jpg")), answers.For(0));
    // It waits about 1500ms for the slot and then 1500ms for its answer, some 3000ms after Submit.
    // That is past its 2500ms total if the clock started at Submit, but within it when counted
    // from its own start.
    engine.Submit(Probe(slow.url("/b.jpg"), TProbeTimeouts{1000ms, 2500ms}), answers.For(1));
    ASSERT_TRUE(answers.WaitAll(20s));
    EXPECT_TRUE(answers.Get(0).Found());
    EXPECT_TRUE(answers.Get(1).Found()) << answers.Get(1).reason;
}

TEST(HttpEngineShutdown, DestructorReturnsAtOnceWhileServersNeverAnswer)
{
    HttpTestServer server;
    server.setResponse(HttpReply::hang());
    Answers answers;
    // Held by pointer so that the test can destroy the engine at a chosen moment, time it and
    // still look at the answers afterwards.
    auto engine = std::make_unique<http::Engine>();
    for (std::size_t i = 0; i < 6; ++i)
        engine->Submit(Probe(server.url("/a.jpg"), TProbeTimeouts{30s, 30s}), answers.For(i));
    ASSERT_TRUE(server.waitForRequests(4, kDeadline));
    const auto start = std::chrono::steady_clock::now();
    engine.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kDeadline);
    // No waiting here: the callbacks of the four running and the two queued requests must have run
    // before the destructor returned.
    ASSERT_TRUE(answers.WaitAll(0ms)) << "a callback did not run before the engine went";
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(answers.Get(i).outcome, http::Outcome::Cancelled) << i;
    EXPECT_TRUE(server.waitForClosed(4, kDeadline));
}

TEST(HttpEngineShutdown, LaterRequestsAreAnsweredCancelledAtOnce)
{
    HttpTestServer server;
    Answers answers;
    http::Engine engine;
    engine.Shutdown();
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    auto record = answers.For(0);
    // Capturing locals by reference works because this callback runs inside Submit, before the
    // call returns.
    engine.Submit(Probe(server.url("/a.jpg")), [&](http::Result result) {
        ranOn = std::this_thread::get_id();
        record(std::move(result));
    });
    ASSERT_TRUE(answers.Wait(0, 0ms));
    EXPECT_EQ(answers.Get(0).outcome, http::Outcome::Cancelled);
    // After Shutdown the callback runs on the thread that called Submit, unlike the usual answers,
    // which come on the worker. A caller that holds a lock its callback also takes would block
    // itself here.
    EXPECT_EQ(ranOn, caller);
    EXPECT_EQ(server.connectionCount(), 0u);
}

TEST(HttpEngineCallbacks, EachRunsOnceOnTheWorkerThread)
{
    HttpTestServer server;
    server.setResponseFor("/404", HttpReply::status(404));
    Answers answers; // outlives the engine, whose destructor still answers
    http::Engine engine;
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    for (std::size_t i = 0; i < 12; ++i) {
        auto record = answers.For(i);
        // Indices 0, 3, 6 and 9 ask for /404 and the other eight for /a.jpg, so both kinds of
        // answer are mixed in one run.
        engine.Submit(Probe(server.url(i % 3 ? "/a.jpg" : "/404")), [&, record](http::Result r) {
            {
                const std::lock_guard lock(mutex);
                threads.push_back(std::this_thread::get_id());
            }
            // Recorded after the thread id is stored, so once WaitAll returns the list already has
            // its twelve entries.
            record(std::move(r));
            // Thrown last, when the answer is already recorded. The engine has to catch it,
            // because an exception that leaves a thread's function ends the whole program.
            throw std::runtime_error("a callback that fails does not stop the engine");
        });
    }
    ASSERT_TRUE(answers.WaitAll());
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(answers.Calls(i), 1) << i;
        EXPECT_EQ(answers.Get(i).Found(), i % 3 != 0) << i;
    }
    const std::lock_guard lock(mutex);
    ASSERT_EQ(threads.size(), 12u);
    for (const auto& id : threads) {
        // All twelve ids are equal, so callbacks do not run at the same time as one another; they
        // still run beside the test thread, and what they share with it needs a lock.
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

} // namespace
