/*
 * Checks HttpTestServer over real loopback TCP: what it records of a request, which reply it
 * picks, how the steps of a reply reach the wire, and how fast it shuts down. The usual path is to
 * start a server, script its replies, connect a RawClient, send raw bytes and read until the
 * server closes. Reading to the close doubles as synchronisation: records are looked at only after
 * a reply has ended or a wait call has returned.
 */
#include "HttpTestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using testsupport::HttpReply;
using testsupport::HttpTestServer;

namespace {

// A bare client, so that the server is checked without any HTTP library in between.
class RawClient {
public:
    explicit RawClient(std::uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    void send(const std::string& bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error here instead of a
        // SIGPIPE that would end the test program. ASSERT leaves only this function, so the
        // calling test runs on after a failed send.
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Everything until the server closes, or what came before the wait ran out.
    std::string readAll(std::chrono::milliseconds wait = 5s, bool* closed = nullptr)
    {
        std::string data;
        // One deadline covers the whole read: with 5s and a first piece after 2s, the next poll
        // waits at most 3s. A server that keeps sending cannot hold the test for ever.
        const auto end = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[4096];
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            // Zero is an orderly close, a negative result an error such as a reset; both count as
            // closed. A timeout leaves *closed untouched, so callers must start it at false.
            if (got <= 0) {
                if (closed)
                    *closed = true;
                lastError_ = got < 0 ? errno : 0;
                break;
            }
            data.append(buffer, static_cast<size_t>(got));
        }
        return data;
    }
    int lastError() const { return lastError_; }
    // True once there is something to read (or the server closed); false after timeout.
    bool waitReadable(std::chrono::milliseconds timeout)
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    int lastError_ = 0;
};

// Carries the cases checked below: spaces around a value, a lower-case name, and one header twice
// in different case. It is 97 bytes long.
const std::string kRequest =
    "HEAD /pics/a.jpg?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nreferer:  http://x/a \r\nX-Twice: 1\r\nx-twice: 2\r\n\r\n";

TEST(HttpTestServer, RecordsTheRequestHeadWithCaseInsensitiveHeaders)
{
    HttpTestServer server;
    RawClient client(server.port());
    ASSERT_TRUE(client.connected());
    client.send(kRequest);
    EXPECT_EQ(client.readAll(), HttpReply::statusHead(200));

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "HEAD");
    EXPECT_EQ(seen[0].target, "/pics/a.jpg?x=1");
    EXPECT_EQ(seen[0].version, "HTTP/1.1");
    EXPECT_EQ(seen[0].header("REFERER"), "http://x/a");
    // Of a repeated header the first value is returned, while headerCount counts both spellings.
    EXPECT_EQ(seen[0].header("x-TWICE"), "1");
    EXPECT_EQ(seen[0].headerCount("X-Twice"), 2u);
    EXPECT_FALSE(seen[0].header("Cookie").has_value());
    EXPECT_EQ(seen[0].head, kRequest);
}

TEST(HttpTestServer, HeadSplitAcrossWritesIsReassembled)
{
    HttpTestServer server;
    RawClient client(server.port());
    // Each piece is read by the server before the next is sent, so no read sees two.
    for (std::size_t i = 0; i < kRequest.size(); i += 7) {
        // The 97 bytes go out as 13 pieces of 7 and one of 6. The tenth piece ends between the CR
        // and LF of the referer line (bytes 69 and 70), so a line end is split too.
        client.send(kRequest.substr(i, 7));
        // waitForBytes takes a running total, not the size of a piece; min caps the last total,
        // 98, at 97.
        ASSERT_TRUE(server.waitForBytes(std::min(i + 7, kRequest.size()), 5s)) << "at " << i;
    }
    client.readAll();
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].head, kRequest);
}

TEST(HttpTestServer, PicksRouteThenQueueThenDefault)
{
    HttpTestServer server;
    server.setResponse(HttpReply::status(404));
    server.setResponseFor("/routed", HttpReply::status(204));
    server.queueResponse(HttpReply::status(500));
    server.queueResponse(HttpReply::status(301, {{"Location", "/b"}}));

    // Opens a new connection for each request, since the replies here end in a close; hence the
    // count of 5 below.
    const auto answer = [&](const std::string& target) {
        RawClient client(server.port());
        client.send("HEAD " + target + " HTTP/1.1\r\n\r\n");
        return client.readAll();
    };
    EXPECT_EQ(answer("/routed"), HttpReply::statusHead(204)); // the queue is left alone
    EXPECT_EQ(answer("/x"), HttpReply::statusHead(500));
    EXPECT_EQ(answer("/routed"), HttpReply::statusHead(204));
    EXPECT_EQ(answer("/y"), HttpReply::statusHead(301, {{"Location", "/b"}}));
    EXPECT_EQ(answer("/z"), HttpReply::statusHead(404));
    EXPECT_EQ(server.connectionCount(), 5u);
}

TEST(HttpTestServer, StatusHeadIsWellFormed)
{
    EXPECT_EQ(HttpReply::statusHead(200),
              "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // Neither 204 nor 100 announces a length, and 100 is an interim reply with the real one still
    // to come, so it announces no close either.
    EXPECT_EQ(HttpReply::statusHead(204), "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(HttpReply::statusHead(100), "HTTP/1.1 100 Continue\r\n\r\n");
    // A length given by the caller replaces the default one, whatever the case of its name.
    EXPECT_EQ(HttpReply::statusHead(200, {{"content-length", "5"}}),
              "HTTP/1.1 200 OK\r\ncontent-length: 5\r\nConnection: close\r\n\r\n");
}

TEST(HttpTestServer, StepsSendWhatTheySay)
{
    HttpTestServer server;
    // The steps write raw bytes with no status line added: 2 + 2 + 40000 = 40004 bytes, which
    // readAll must collect over many reads of at most 4096.
    server.setResponse(HttpReply().send("ab").trickle("cd", 5ms).pause(10ms).sendBytes(40000, 'z'));
    RawClient client(server.port());
    client.send(kRequest);
    bool closed = false;
    EXPECT_EQ(client.readAll(5s, &closed), "abcd" + std::string(40000, 'z'));
    EXPECT_TRUE(closed);
}

TEST(HttpTestServer, ResetAbortsTheConnection)
{
    HttpTestServer server;
    server.setResponse(HttpReply().send("HTTP/1.1 200").resetConnection().send("never"));
    RawClient client(server.port());
    client.send(kRequest);
    bool closed = false;
    const std::string got = client.readAll(5s, &closed);
    EXPECT_TRUE(closed);
    // A reset may discard bytes still under way, so the test does not ask whether the first step
    // arrived, only that nothing from after the reset did.
    EXPECT_EQ(got.find("never"), std::string::npos);
    EXPECT_EQ(client.lastError(), ECONNRESET);
}

TEST(HttpTestServer, HangKeepsTheConnectionOpenAndSilent)
{
    HttpTestServer server;
    server.setResponse(HttpReply::hang());
    RawClient client(server.port());
    client.send(kRequest);
    // Starts the 300ms of silence after the request has arrived; otherwise a server that was
    // merely slow to read could pass as a hanging one.
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    bool closed = false;
    EXPECT_EQ(client.readAll(300ms, &closed), "");
    EXPECT_FALSE(closed);
}

// Other tests rely on the destructor to end hanging and streaming replies promptly.
TEST(HttpTestServer, StopsPromptlyWhileRepliesAreStillRunning)
{
    // Held by pointer so that the destructor can be run and timed while all five clients are still
    // connected.
    auto server = std::make_unique<HttpTestServer>();
    server->setResponseFor("/hang", HttpReply::hang());
    server->setResponseFor("/stream", HttpReply().send("HTTP/1.1 200 OK\r\n\r\n").sendForever("x"));
    server->setResponseFor("/slow", HttpReply().trickle(std::string(100, 'x'), 1s));
    server->setResponseFor("/pause", HttpReply().pause(1h));
    RawClient idle(server->port()); // connected, never sends a request
    RawClient hang(server->port());
    RawClient stream(server->port()); // never reads, so the server's send buffer fills
    RawClient slow(server->port());
    RawClient pause(server->port());
    hang.send("HEAD /hang HTTP/1.1\r\n\r\n");
    stream.send("HEAD /stream HTTP/1.1\r\n\r\n");
    slow.send("HEAD /slow HTTP/1.1\r\n\r\n");
    pause.send("HEAD /pause HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(server->waitForRequests(4, 5s));
    // The replies are under way once their first bytes have come through.
    ASSERT_TRUE(stream.waitReadable(5s));
    ASSERT_TRUE(slow.waitReadable(5s));

    // The hour's pause and the endless stream cannot finish within 2s by themselves, so passing
    // means that the destructor cut them short.
    const auto start = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(HttpTestServer, WaitForRequestsTimesOutWithoutTraffic)
{
    HttpTestServer server;
    EXPECT_FALSE(server.waitForRequests(1, 50ms));
}

TEST(HttpTestServer, UrlNamesLoopbackAndPort)
{
    HttpTestServer server;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    EXPECT_NE(server.port(), 0);
    EXPECT_EQ(server.url("/a.jpg"), base + "/a.jpg");
    EXPECT_EQ(server.url("a.jpg"), base + "/a.jpg");
    EXPECT_EQ(server.url(), base + "/");
}

} // namespace
