/*
 * Tests URLExists, which asks by HTTP whether an address exists and reports through a callback,
 * against servers on the loopback interface. Exists turns the callback into a plain return value,
 * and TimedProbe adds the time taken. Tests with an HttpTestServer script its reply if the default
 * will not do, run the probe, then often read the server's request and connection counts, since a
 * right answer reached by the wrong traffic must fail too. Tables of named cases cover answers,
 * schemes and misbehaving servers; one test builds its own listening socket because it needs
 * connections left unaccepted.
 */
#include "HttpTestServer.h"
#include "util/uGlobals.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testsupport::HttpReply;
using testsupport::HttpTestServer;

namespace {

// Short enough to keep the suite quick, long enough for a loaded shared machine to answer
// a well-behaved server.
const TProbeTimeouts kPatient{2000ms, 5000ms};
// For servers that never finish: the probe must give up on its own.
const TProbeTimeouts kImpatient{1000ms, 700ms};
// Room for a busy machine between the time-out and the return; only a hang exceeds it.
constexpr auto kSlack = 10s;

// URLExists answered, waited for: the probe as one image check sees it.
bool Exists(const std::string& url, const TProbeTimeouts& timeouts)
{
    // Shared ownership matters because this function can give up first. The callback holds its own
    // reference, so a late answer still writes to a live promise instead of a destroyed local.
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> found = answer->get_future();
    URLExists(url, timeouts, [answer](bool exists) { answer->set_value(exists); });
    // A backstop beyond both time-outs: with kPatient it is 2 s + 5 s + 60 s = 67 s. A lost
    // callback then becomes a recorded failure instead of blocking the suite, and ADD_FAILURE
    // fails the test even where false is the expected result.
    if (found.wait_for(timeouts.connect + timeouts.total + 60s) != std::future_status::ready) {
        ADD_FAILURE() << "no answer for " << url;
        return false;
    }
    return found.get();
}

struct Timed {
    bool result;
    // Measured by the caller, so it includes the time until the callback's answer is picked up.
    // The cast drops fractions of a millisecond.
    std::chrono::milliseconds elapsed;
};

Timed TimedProbe(const std::string& url, const TProbeTimeouts& timeouts)
{
    // The steady clock cannot jump when the system time is adjusted, which would distort the
    // limits checked by the callers.
    const auto start = std::chrono::steady_clock::now();
    const bool result = Exists(url, timeouts);
    return {result, std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)};
}

// Failure messages name the table row instead of dumping its bytes.
template <typename Case>
requires requires(const Case& c)
{
    c.name;
}
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// case structs. The constraint keeps it away from types without a name member, such as Timed.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// ---- Outcome by the server's answer

struct StatusCase {
    // Becomes the last part of the generated test name, so it must be unique within its table and
    // use only letters, digits and underscores.
    const char* name;
    HttpReply reply;
    bool exists;
};

class URLExistsStatus : public testing::TestWithParam<StatusCase> {};

// The rule has two parts: the final status is 2xx, and the final head carries no Location in any
// letter case. Interim answers count for neither: a 100 with Location followed by a plain 200
// gives true, while a 100 followed by a 200 with Location gives false.
TEST_P(URLExistsStatus, OnlyFinal2xxWithoutLocationCounts)
{
    // A new server for each row lets the counts below start from zero.
    HttpTestServer server;
    server.setResponse(GetParam().reply);
    EXPECT_EQ(Exists(server.url("/pics/a.jpg"), kPatient), GetParam().exists);
    // One request per call: a redirect answer must not lead to a second one.
    ASSERT_TRUE(server.waitForRequests(1, 1s));
    EXPECT_EQ(server.requestCount(), 1u);
    // Also catches an extra connection that was opened without a request being sent on it.
    EXPECT_EQ(server.connectionCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, URLExistsStatus,
    testing::Values(
        StatusCase{"ok_200", HttpReply::status(200), true},
        StatusCase{"no_content_204", HttpReply::status(204), true},
        StatusCase{"partial_206", HttpReply::status(206), true},
        StatusCase{"http10_200_no_length", HttpReply::raw("HTTP/1.0 200 OK\r\n\r\n"), true},
        StatusCase{"moved_301", HttpReply::status(301, {{"Location", "/pics/b.jpg"}}), false},
        StatusCase{"found_302", HttpReply::status(302, {{"Location", "/pics/b.jpg"}}), false},
        StatusCase{"found_302_to_https",
                   HttpReply::status(302, {{"Location", "https://127.0.0.1/"}}), false},
        StatusCase{"multiple_choices_300_no_location", HttpReply::status(300), false},
        StatusCase{"not_modified_304", HttpReply::status(304), false},
        StatusCase{"unauthorized_401", HttpReply::status(401), false},
        StatusCase{"not_found_404", HttpReply::status(404), false},
        StatusCase{"proxy_auth_407", HttpReply::status(407), false},
        StatusCase{"server_error_500", HttpReply::status(500), false},
        StatusCase{"ok_200_with_location", HttpReply::status(200, {{"Location", "/pics/b.jpg"}}),
                   false},
        StatusCase{"ok_200_with_lower_case_location",
                   HttpReply::status(200, {{"location", "/pics/b.jpg"}}), false},
        StatusCase{"no_content_204_with_location", HttpReply::status(204, {{"LOCATION", "/b"}}),
                   false},
        StatusCase{"continue_then_200", HttpReply::continueThen(200), true},
        StatusCase{"continue_then_404", HttpReply::continueThen(404), false},
        StatusCase{"continue_with_location_then_200",
                   HttpReply::raw("HTTP/1.1 100 Continue\r\nLocation: /elsewhere\r\n\r\n" +
                                  HttpReply::statusHead(200)),
                   true},
        StatusCase{"continue_then_200_with_location",
                   HttpReply::continueThen(200, {{"Location", "/b"}}), false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What goes over the wire

TEST(URLExistsRequest, IsOneHeadWithRefererAndHostAndNoBody)
{
    // No reply is scripted, so this relies on the server's default answer being one that counts as
    // existing.
    HttpTestServer server;
    const std::string url = server.url("/pics/sunset.jpg?size=large&v=2");
    ASSERT_TRUE(Exists(url, kPatient));

    const auto seen = server.requests();
    // Must be an ASSERT: it leaves the test before seen[0] could index an empty list.
    ASSERT_EQ(seen.size(), 1u);
    const auto& request = seen[0];
    EXPECT_EQ(request.method, "HEAD");
    // The request line carries only path and query, whereas the Referer below must repeat the
    // whole address, scheme and host included.
    EXPECT_EQ(request.target, "/pics/sunset.jpg?size=large&v=2");
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(request.header("Referer"), url);
    EXPECT_EQ(request.headerCount("Referer"), 1u);
    EXPECT_EQ(request.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_FALSE(request.header("Content-Length").has_value());
    EXPECT_FALSE(request.header("Transfer-Encoding").has_value());
    EXPECT_FALSE(request.header("Cookie").has_value());
}

TEST(URLExistsRequest, EachCallOpensAFreshConnection)
{
    HttpTestServer server;
    // The held reply leaves the connection open, so a client that kept connections could reuse it;
    // three connections then show that none was. The cookie likewise gives the second and third
    // probes something to send back if state were shared between calls.
    server.setResponse(
        HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nSet-Cookie: id=1\r\n\r\n").hold());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Exists(server.url("/a.jpg"), kPatient));
    EXPECT_EQ(server.connectionCount(), 3u);
    for (const auto& request : server.requests())
        EXPECT_FALSE(request.header("Cookie").has_value());
}

// Proxy settings of the session must not divert the probe: the editor connects directly.
TEST(URLExistsRequest, IgnoresProxyVariables)
{
    HttpTestServer target;
    HttpTestServer proxy;
    proxy.setResponse(HttpReply::status(404));
    // Restores the environment when the test ends, even by an early return, because the variables
    // belong to the whole process and later tests would inherit them. Set each name only once per
    // guard: restoring runs in the order of saving, so a second entry for a name would win over
    // the original value.
    struct EnvGuard {
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        void set(const char* name, const char* value)
        {
            // The old value is copied before the change because setenv may invalidate this
            // pointer. An empty optional means the variable was unset, which differs from being
            // set to an empty string.
            const char* old = std::getenv(name);
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            value ? setenv(name, value, 1) : unsetenv(name);
        }
        ~EnvGuard()
        {
            for (auto& [name, value] : saved)
                value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    } env;
    env.set("NO_PROXY", nullptr);
    env.set("no_proxy", nullptr);
    env.set("http_proxy", proxy.url("/").c_str());
    env.set("HTTP_PROXY", proxy.url("/").c_str());
    env.set("ALL_PROXY", proxy.url("/").c_str());

    // The proxy answers 404, so a diverted probe shows up both here as false and in the proxy's
    // connection count.
    EXPECT_TRUE(Exists(target.url("/a.jpg"), kPatient));
    EXPECT_EQ(proxy.connectionCount(), 0u);
    EXPECT_EQ(target.requestCount(), 1u);
}

// Several probes may run at once on worker threads; each must get its own answer.
TEST(URLExistsRequest, ConcurrentProbesOnThreads)
{
    HttpTestServer server;
    server.setResponse(HttpReply::status(404));
    // The pause makes the positive answers arrive later than the negative ones, so probes overlap
    // and a mixed-up result becomes visible.
    server.setResponseFor("/found.jpg", HttpReply().pause(100ms).send(HttpReply::statusHead(200)));
    constexpr int kThreads = 8;
    // Not a vector of bool: that packs several elements into one byte, and threads writing
    // neighbouring ones would race. The -1 marks a slot that was never written, which matches
    // neither expected value.
    std::vector<int> results(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop changes it while threads run. The rest
        // is captured by reference and outlives the threads, as they are joined before the results
        // are read. Odd indexes ask for the existing picture: thread 3 expects 1, thread 4 expects
        // 0.
        threads.emplace_back([&, i] {
            results[static_cast<size_t>(i)] =
                Exists(server.url(i % 2 ? "/found.jpg" : "/missing.jpg"), kPatient);
        });
    }
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(results[static_cast<size_t>(i)], i % 2) << "thread " << i;
    EXPECT_EQ(server.requestCount(), static_cast<size_t>(kThreads));
}

// ---- Addresses that must fail before anything is sent

struct SchemeCase {
    const char* name;
    const char* prefix; // followed by 127.0.0.1:<port>/a.jpg
    bool exists;
};

class URLExistsScheme : public testing::TestWithParam<SchemeCase> {};

TEST_P(URLExistsScheme, OnlyPlainHttpReachesTheServer)
{
    HttpTestServer server;
    const std::string url =
        std::string(GetParam().prefix) + "127.0.0.1:" + std::to_string(server.port()) + "/a.jpg";
    EXPECT_EQ(Exists(url, kPatient), GetParam().exists);
    // The port is open and would accept a connection whatever the scheme, so a count of zero shows
    // that the address was refused before connecting, not after a failed exchange.
    EXPECT_EQ(server.connectionCount(), GetParam().exists ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, URLExistsScheme,
    testing::Values(SchemeCase{"http", "http://", true},
                    SchemeCase{"http_mixed_case", "HtTp://", true},
                    SchemeCase{"https", "https://", false},
                    SchemeCase{"https_upper_case", "HTTPS://", false},
                    SchemeCase{"ftp", "ftp://", false}, SchemeCase{"gopher", "gopher://", false},
                    SchemeCase{"telnet", "telnet://", false}, SchemeCase{"dict", "dict://", false},
                    SchemeCase{"ws", "ws://", false}, SchemeCase{"scp", "scp://", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(URLExistsAddress, MalformedOrSmuggledAddressesSendNothing)
{
    HttpTestServer server;
    const std::string base = server.url("/a.jpg");
    // The last entry needs its explicit length of 9, the zero byte plus the eight characters of
    // "/missing"; without it the string would end at the zero byte and add nothing to the base.
    // Entries built on base point at the live server, so a truncated or split address would be
    // counted there.
    const std::string cases[] = {
        "",
        "http://",
        "http:///a.jpg",
        "not an address",
        "file:///etc/hostname",
        // Would become a second request header if the Referer were taken unchecked.
        base + "\r\nX-Injected: yes",
        // libcurl reads C strings: without a check it would probe the shorter "/a.jpg".
        base + std::string("\0/missing", 9),
    };
    for (const std::string& url : cases) {
        EXPECT_FALSE(Exists(url, kPatient)) << url;
    }
    EXPECT_EQ(server.connectionCount(), 0u);
}

TEST(URLExistsAddress, ClosedPortFailsAtOnce)
{
    // The inner scope destroys the server before the probe runs, leaving an address whose port was
    // just in use but no longer has a listener.
    std::string url;
    {
        HttpTestServer gone;
        url = gone.url("/a.jpg");
    }
    // The connect time-out equals kSlack, so a probe that waited for it would take at least 10 s
    // and fail the check below; only a prompt refusal passes.
    const Timed probe = TimedProbe(url, TProbeTimeouts{10s, 30s});
    EXPECT_FALSE(probe.result);
    EXPECT_LT(probe.elapsed, kSlack);
}

// A listener whose accept queue is full drops further connection attempts, so the probe
// hangs in connect: only the connect time-out can end it before the total one.
TEST(URLExistsAddress, ConnectTimeoutBoundsAConnectionNeverAccepted)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // On Linux a backlog of 0 still holds one completed connection, which the first filler takes
    // up. Nothing here calls accept, so that place is not freed.
    ASSERT_EQ(::listen(listener, 0), 0);
    // The port was left at zero for bind, so the system picked one. This writes it back into
    // address, which the fillers and the URL then use.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        // Non-blocking, because a blocking connect on the second or third filler would stall the
        // test itself.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    // Once the first has connected the queue is full and the others stay pending.
    pollfd first{fillers.front(), POLLOUT, 0};
    ASSERT_EQ(::poll(&first, 1, 5000), 1);

    const std::string url =
        "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/a.jpg";
    // The two limits are far apart so that the elapsed time tells which one fired: the connect
    // limit ends within 10.5 s, the total one not before 20 s.
    const Timed probe = TimedProbe(url, TProbeTimeouts{500ms, 20s});
    EXPECT_FALSE(probe.result);
    EXPECT_LT(probe.elapsed, 500ms + kSlack);

    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

// ---- Servers that misbehave: false within the time-out, never a crash or a hang

struct HostileCase {
    const char* name;
    // A function rather than a finished reply, so the script is built when the test runs. The
    // struct serves two suites with opposite expectations: false for broken heads, true for odd
    // bodies.
    std::function<HttpReply()> reply;
};

class URLExistsHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(URLExistsHostile, GivesFalseWithinTheTimeout)
{
    HttpTestServer server;
    server.setResponse(GetParam().reply());
    // On loopback the connection is made almost at once, so the 700 ms total is the limit that
    // applies, and the check below allows 10.7 s.
    const Timed probe = TimedProbe(server.url("/a.jpg"), kImpatient);
    EXPECT_FALSE(probe.result);
    EXPECT_LT(probe.elapsed, kImpatient.total + kSlack);
    // The request did get through: what failed was the answer.
    EXPECT_EQ(server.requestCount(), 1u);
}

// A complete head that would count as existing if it arrived in time, so the row that trickles it
// fails for its slowness alone. Being at namespace scope, it needs no capture in that row's
// lambda.
const std::string kOkHead = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Servers, URLExistsHostile,
    testing::Values(
        HostileCase{"never_answers", [] { return HttpReply::hang(); }},
        HostileCase{"closes_without_answer", [] { return HttpReply::close(); }},
        HostileCase{"resets_connection", [] { return HttpReply::reset(); }},
        HostileCase{
            "resets_inside_headers",
            [] { return HttpReply().send("HTTP/1.1 200 OK\r\nContent-Le").resetConnection(); }},
        HostileCase{"closes_inside_headers",
                    [] { return HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n"); }},
        HostileCase{"stops_inside_headers",
                    [] { return HttpReply().send("HTTP/1.1 200 OK\r\nContent-Le").hold(); }},
        HostileCase{"trickles_headers_slower_than_timeout",
                    [] { return HttpReply().trickle(kOkHead, 100ms); }},
        HostileCase{"status_line_then_headers_without_end",
                    [] {
                        // A 200 in the status line is not enough: the blank line that ends the
                        // head never comes, so the probe must not report success early.
                        return HttpReply()
                            .send("HTTP/1.1 200 OK\r\n")
                            .sendForever("X-Filler: abcdefgh\r\n");
                    }},
        HostileCase{
            "header_line_without_end",
            [] { return HttpReply().send("HTTP/1.1 200 OK\r\nX-Long: ").sendForever("a"); }},
        HostileCase{"continue_forever",
                    [] { return HttpReply().sendForever("HTTP/1.1 100 Continue\r\n\r\n"); }},
        HostileCase{"not_http_text", [] { return HttpReply::raw("SSH-2.0-OpenSSH_9.2p1\r\n"); }},
        HostileCase{"not_http_binary",
                    [] {
                        // The length is given because the data contains zero bytes; read as a C
                        // string it would stop after three.
                        return HttpReply::raw(
                            std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x00", 10));
                    }},
        HostileCase{"not_http_forever",
                    [] { return HttpReply().sendForever(std::string("\0\xff\x13", 3)); }},
        HostileCase{"html_without_status_line",
                    [] { return HttpReply::raw("<html><body>200 OK</body></html>"); }},
        HostileCase{"bad_status_code",
                    [] { return HttpReply::raw("HTTP/1.1 2OO OK\r\nContent-Length: 0\r\n\r\n"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A server streaming header lines at full speed must not keep the probe busy until the
// total time-out: real response heads are a few kilobytes.
TEST(URLExistsHostileHead, EndlessHeadIsCutOffLongBeforeTheTimeout)
{
    HttpTestServer server;
    // Each reply defeats a different simple limit: many short lines, one line that never ends, and
    // complete interim heads without a final one. A cap on line length alone would miss the first,
    // and a cap that restarts with each head would miss the third.
    const HttpReply replies[] = {
        HttpReply().send("HTTP/1.1 200 OK\r\n").sendForever("X-Filler: abcdefgh\r\n"),
        HttpReply().send("HTTP/1.1 200 OK\r\nX-Long: ").sendForever("a"),
        HttpReply().sendForever("HTTP/1.1 100 Continue\r\n\r\n"),
    };
    for (const HttpReply& reply : replies) {
        server.setResponse(reply);
        // With a total of 60 s, finishing under the 10 s slack cannot be the time-out's doing; the
        // probe has to stop because of how much it received.
        const Timed probe = TimedProbe(server.url("/a.jpg"), TProbeTimeouts{2s, 60s});
        EXPECT_FALSE(probe.result);
        // These replies have no name, so the bytes of the last step, the repeated part, identify
        // the one that failed.
        EXPECT_LT(probe.elapsed, kSlack) << reply.steps().back().bytes;
    }
}

// A HEAD answer has no body whatever its headers announce. A 2xx whose headers promise a
// huge body, or a server that sends body bytes anyway, still answered the question: the
// resource exists. The probe must decide on the head alone and not read what follows,
// which a server streaming without end would otherwise turn into a time-out.
class URLExistsBodyOnHead : public testing::TestWithParam<HostileCase> {};

// No time is measured because the result is enough: a probe that read an endless body would run
// into the 5 s total and report false.
TEST_P(URLExistsBodyOnHead, DecidesOnTheHeadWithoutReadingTheBody)
{
    HttpTestServer server;
    server.setResponse(GetParam().reply());
    EXPECT_TRUE(Exists(server.url("/a.jpg"), kPatient));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, URLExistsBodyOnHead,
    testing::Values(
        HostileCase{"announces_terabyte_then_waits",
                    [] {
                        return HttpReply()
                            .send(HttpReply::statusHead(200, {{"Content-Length", "1099511627776"}}))
                            .hold();
                    }},
        HostileCase{"announces_chunked_then_waits",
                    [] {
                        return HttpReply()
                            .send(HttpReply::statusHead(200, {{"Transfer-Encoding", "chunked"}}))
                            .hold();
                    }},
        HostileCase{"sends_ten_megabytes",
                    [] {
                        // Announced and sent sizes agree, 10 × 1024 × 1024 bytes, so this is what
                        // a server does when it treats HEAD like GET. The other rows either send
                        // no body at all or never finish one.
                        return HttpReply()
                            .send(HttpReply::statusHead(200, {{"Content-Length", "10485760"}}))
                            .sendBytes(10485760);
                    }},
        HostileCase{"sends_body_forever",
                    [] {
                        return HttpReply()
                            .send(HttpReply::statusHead(200, {{"Content-Length", "1099511627776"}}))
                            .sendForever("0123456789");
                    }},
        HostileCase{"sends_body_without_length_forever",
                    [] { return HttpReply().send("HTTP/1.1 200 OK\r\n\r\n").sendForever("x"); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
