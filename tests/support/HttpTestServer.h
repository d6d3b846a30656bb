#pragma once

// HttpTestServer: a real HTTP server on 127.0.0.1 for tests, answering from a script.
//
// It listens on an ephemeral port of the loopback interface, reads one request head per
// connection, records it, answers with the HttpReply the script picks for it, then closes
// the connection. Plain C++ and POSIX sockets; usable from GoogleTest and QtTest alike.
//
//   testsupport::HttpTestServer server;                     // listening once constructed
//   std::string url = server.url("/pics/a.jpg");            // "http://127.0.0.1:<port>/pics/a.jpg"
//
//   server.setResponse(HttpReply::status(404));             // every request from now on ...
//   server.setResponseFor("/pics/a.jpg", HttpReply::status(200));  // ... but this target
//   server.queueResponse(HttpReply::hang());                // the next unrouted request only
//
//   ... let the code under test probe url ...
//
//   server.waitForRequests(1, std::chrono::seconds(5));     // for probes on another thread
//   std::vector<HttpRequest> seen = server.requests();
//   seen[0].method == "HEAD";  seen[0].target == "/pics/a.jpg";
//   seen[0].header("referer") == url;                       // names match in any case
//
// Which reply a request gets: the reply set for its exact target (path and query as sent),
// else the oldest queued reply, else the reply of setResponse, which starts as
// "200 OK" with an empty body.
//
// Replies are built from steps that run in order, then the connection is closed:
//   HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")   exactly these bytes
//   HttpReply::status(301, {{"Location", "/b"}})       status line, headers, Content-Length: 0
//   HttpReply::continueThen(200)                       "100 Continue", then a final 200
//   HttpReply::hang()                                  read the request, never answer
//   HttpReply::reset()                                 abort the connection (TCP RST)
//   HttpReply::close()                                 close without sending a byte
//   HttpReply().trickle(head, 100ms)                   one byte every 100 ms
//   HttpReply().send(head).sendBytes(1'000'000)        a head, then a million bytes of body
//   HttpReply().send(head).sendForever("x")            body bytes until the client goes away
//   HttpReply().send(head).pause(50ms).hold()          steps combine freely
//
// The destructor stops the server within a fraction of a second, also while replies are
// hanging, trickling or streaming: every wait is bounded by the stop signal.
//
// Requests are counted while they wait for their answer (from the request head read to the
// first byte of the reply, or to the close for a reply that never answers): the client is
// surely still waiting for each of them, so peakWaiting() is a floor of how many requests
// the client had running at one moment. A client that gives up on a request and sends the
// next one at once may be served before the thread of the old one sees the close; so before
// a request counts, every waiting connection of every server is checked for a close the
// client has already made. A ConnectionGauge handed to several servers (ports
// standing for hosts) counts them together. closedCount() and waitForClosed() tell when a
// connection is over: a hanging reply ends when the client closes its side.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One request head as the server read it.
struct HttpRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string version; // e.g. "HTTP/1.1"
    HttpHeaders headers; // in the order sent; names as sent, values without surrounding blanks
    std::string head;    // the raw bytes up to and including the blank line

    // The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
    // How many headers of that name were sent.
    std::size_t headerCount(std::string_view name) const;
};

class HttpReply {
public:
    enum class StepKind { Send, Trickle, Pause, SendBytes, SendForever, Hold, Reset };
    struct Step {
        StepKind kind = StepKind::Send;
        std::string bytes;                 // Send, Trickle, SendForever (pattern)
        std::chrono::milliseconds delay{}; // Trickle (per byte), Pause
        std::uint64_t count = 0;           // SendBytes
        char fill = 'x';                   // SendBytes
    };

    static HttpReply raw(std::string bytes);
    // "HTTP/1.1 <code> <reason>", the given headers, "Content-Length: 0" unless given or
    // the status has no body (1xx, 204, 304), "Connection: close", blank line.
    static HttpReply status(int code, const HttpHeaders& headers = {});
    static HttpReply continueThen(int code, const HttpHeaders& headers = {});
    static HttpReply hang();
    static HttpReply reset();
    static HttpReply close();

    // The text status() sends, for building replies step by step.
    static std::string statusHead(int code, const HttpHeaders& headers = {});

    HttpReply& send(std::string bytes);
    HttpReply& trickle(std::string bytes, std::chrono::milliseconds perByte);
    HttpReply& pause(std::chrono::milliseconds duration);
    HttpReply& sendBytes(std::uint64_t count, char fill = 'x');
    HttpReply& sendForever(std::string pattern);
    // Keep the connection open, sending nothing, until the client closes it or the server stops.
    HttpReply& hold();
    // Abort the connection with a TCP reset; later steps are not run.
    HttpReply& resetConnection();

    const std::vector<Step>& steps() const { return steps_; }

private:
    std::vector<Step> steps_;
};

// Requests waiting for an answer from one or more servers, and the most at one moment.
class ConnectionGauge {
public:
    void opened();
    void closed();
    std::size_t current() const;
    std::size_t peak() const;
    // The peak starts again from the present count.
    void resetPeak();

private:
    mutable std::mutex mutex_;
    std::size_t current_ = 0;
    std::size_t peak_ = 0;
};

class HttpTestServer {
public:
    explicit HttpTestServer(std::shared_ptr<ConnectionGauge> shared = nullptr);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by path; a path without a leading "/" gets one.
    std::string url(std::string_view path = "/") const;

    void setResponse(HttpReply reply);
    void setResponseFor(std::string target, HttpReply reply);
    void queueResponse(HttpReply reply);

    std::vector<HttpRequest> requests() const;
    std::size_t requestCount() const;
    // Connections accepted, whether or not a whole request arrived on them.
    std::size_t connectionCount() const;
    // Connections this server has finished with: answered and closed, or left by the client.
    std::size_t closedCount() const;
    // True once at least count connections were closed; false when timeout passed first.
    bool waitForClosed(std::size_t count, std::chrono::milliseconds timeout) const;
    std::size_t waiting() const;
    // The most requests this server held unanswered at one moment.
    std::size_t peakWaiting() const;
    // Bytes of request heads read so far, over all connections.
    std::size_t bytesReceived() const;
    // True once at least count such bytes were read; false when timeout passed first.
    bool waitForBytes(std::size_t count, std::chrono::milliseconds timeout) const;
    // Forgets the requests, the connections and the bytes seen so far (closed, peak); the
    // script stays.
    void clearRequests();
    // True once at least count requests were recorded; false when timeout passed first.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    struct Waiter; // a request counted as waiting; the server's own bookkeeping

private:
    void acceptLoop();
    void serve(int fd);
    HttpReply pickReply(const std::string& target);
    bool runSteps(int fd, const HttpReply& reply, Waiter& waiter);
    bool sendAll(int fd, std::string_view data);
    bool waitStopped(std::chrono::milliseconds duration); // true when stopping
    bool waitFor(int fd, short events);                   // false when stopping or on error

    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable requestSeen_;
    std::vector<HttpRequest> requests_;
    std::size_t connections_ = 0;
    std::size_t closed_ = 0;
    std::shared_ptr<ConnectionGauge> shared_;
    ConnectionGauge own_;
    // Connections served one after another would otherwise leave a finished thread each
    // until the server stops; the acceptor joins those that have ended.
    std::vector<std::thread::id> finished_;
    std::size_t bytesReceived_ = 0;
    HttpReply defaultReply_;
    std::map<std::string, HttpReply> routes_;
    std::deque<HttpReply> queued_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;

    std::thread acceptor_;
};

} // namespace testsupport
