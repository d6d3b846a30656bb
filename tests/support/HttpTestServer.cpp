/*
 * Runs a scripted HTTP server on the loopback interface. An acceptor thread gives each accepted
 * connection a worker thread, which reads one request head, picks a reply, records the request,
 * runs the reply's steps and closes the socket. The script, the records and the thread lists are
 * shared under mutex_, and one condition variable wakes the tests that wait for requests, bytes or
 * closes. Requests still without an answer sit in a process-wide list under a mutex of its own,
 * and no thread here holds both mutexes at once. Blocking waits also poll an event descriptor,
 * which the destructor makes readable to end them.
 */
#include "HttpTestServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// A request head larger than this is not one the code under test sends; reading stops
// there so that a runaway client cannot grow the server without bound.
constexpr std::size_t kMaxRequestHead = 64 * 1024;
constexpr std::size_t kChunk = 16 * 1024;

// Folds ASCII letters alone and ignores the locale; other bytes, such as '-' or those above 127,
// pass unchanged.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A code without a case here gets the phrase "Status", so 418 goes out as "HTTP/1.1 418 Status".
const char* ReasonPhrase(int code)
{
    switch (code) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 407:
        return "Proxy Authentication Required";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Expects a head that ends in a blank line. The views below point into head, so each value is
// copied into the request before head itself is moved there at the end.
HttpRequest ParseHead(std::string head)
{
    HttpRequest request;
    std::string_view rest(head);
    // Returns the next line without its CRLF and advances rest past it. Once rest is used up it
    // returns an empty line, which also ends the header loop.
    auto nextLine = [&rest]() {
        const std::size_t end = rest.find("\r\n");
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
        return line;
    };
    std::string_view requestLine = nextLine();
    const std::size_t sp1 = requestLine.find(' ');
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 6 - 3 - 1 = 2
    // characters from position 4. Without a first space the search starts at npos and finds
    // nothing, which leaves target and version empty.
    const std::size_t sp2 = requestLine.find(' ', sp1 == std::string_view::npos ? sp1 : sp1 + 1);
    request.method = std::string(requestLine.substr(0, sp1));
    if (sp1 != std::string_view::npos) {
        request.target = std::string(
            requestLine.substr(sp1 + 1, sp2 == std::string_view::npos ? sp2 : sp2 - sp1 - 1));
    }
    if (sp2 != std::string_view::npos)
        request.version = std::string(requestLine.substr(sp2 + 1));
    for (std::string_view line = nextLine(); !line.empty(); line = nextLine()) {
        const std::size_t colon = line.find(':');
        // A line without a colon is left out of headers but can still be seen in request.head.
        if (colon == std::string_view::npos)
            continue;
        request.headers.emplace_back(std::string(line.substr(0, colon)),
                                     std::string(Trim(line.substr(colon + 1))));
    }
    request.head = std::move(head);
    return request;
}

HttpReply::Step MakeStep(HttpReply::StepKind kind)
{
    HttpReply::Step step{};
    step.kind = kind;
    return step;
}

} // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (EqualsNoCase(key, name))
            return value;
    }
    return std::nullopt;
}

std::size_t HttpRequest::headerCount(std::string_view name) const
{
    std::size_t n = 0;
    for (const auto& entry : headers) {
        if (EqualsNoCase(entry.first, name))
            ++n;
    }
    return n;
}

// ---- HttpReply

std::string HttpReply::statusHead(int code, const HttpHeaders& headers)
{
    std::string text = "HTTP/1.1 " + std::to_string(code) + " " + ReasonPhrase(code) + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : headers) {
        text += name + ": " + value + "\r\n";
        hasLength = hasLength || EqualsNoCase(name, "Content-Length");
    }
    // Interim (1xx) replies get neither Content-Length nor "Connection: close", because the final
    // reply follows on the same connection. A 204 or 304 gets "Connection: close" but no length.
    const bool bodyless = code < 200 || code == 204 || code == 304;
    if (!hasLength && !bodyless)
        text += "Content-Length: 0\r\n";
    if (code >= 200)
        text += "Connection: close\r\n";
    return text + "\r\n";
}

HttpReply HttpReply::raw(std::string bytes)
{
    HttpReply reply;
    reply.send(std::move(bytes));
    return reply;
}

HttpReply HttpReply::status(int code, const HttpHeaders& headers)
{
    return raw(statusHead(code, headers));
}

HttpReply HttpReply::continueThen(int code, const HttpHeaders& headers)
{
    // Both heads go out in one Send step, so the client may receive the 100 and the final status
    // in a single read.
    return raw(statusHead(100) + statusHead(code, headers));
}

HttpReply HttpReply::hang()
{
    HttpReply reply;
    reply.hold();
    return reply;
}

HttpReply HttpReply::reset()
{
    HttpReply reply;
    reply.resetConnection();
    return reply;
}

HttpReply HttpReply::close()
{
    // With no steps to run, serve() goes straight to closing the connection.
    return HttpReply();
}

HttpReply& HttpReply::send(std::string bytes)
{
    auto step = MakeStep(StepKind::Send);
    step.bytes = std::move(bytes);
    steps_.push_back(std::move(step));
    return *this;
}

HttpReply& HttpReply::trickle(std::string bytes, std::chrono::milliseconds perByte)
{
    auto step = MakeStep(StepKind::Trickle);
    step.bytes = std::move(bytes);
    step.delay = perByte;
    steps_.push_back(std::move(step));
    return *this;
}

HttpReply& HttpReply::pause(std::chrono::milliseconds duration)
{
    auto step = MakeStep(StepKind::Pause);
    step.delay = duration;
    steps_.push_back(std::move(step));
    return *this;
}

HttpReply& HttpReply::sendBytes(std::uint64_t count, char fill)
{
    auto step = MakeStep(StepKind::SendBytes);
    step.count = count;
    step.fill = fill;
    steps_.push_back(std::move(step));
    return *this;
}

HttpReply& HttpReply::sendForever(std::string pattern)
{
    // An empty pattern would never fill the chunk that runSteps() builds from it, and that loop
    // would not end.
    if (pattern.empty())
        pattern = "x";
    auto step = MakeStep(StepKind::SendForever);
    step.bytes = std::move(pattern);
    steps_.push_back(std::move(step));
    return *this;
}

HttpReply& HttpReply::hold()
{
    steps_.push_back(MakeStep(StepKind::Hold));
    return *this;
}

HttpReply& HttpReply::resetConnection()
{
    steps_.push_back(MakeStep(StepKind::Reset));
    return *this;
}

// ---- HttpTestServer

void ConnectionGauge::opened()
{
    std::lock_guard lock(mutex_);
    // The count goes up before the comparison, so the new request is part of the peak: with 2
    // waiting and a peak of 2, a third makes both 3.
    peak_ = std::max(peak_, ++current_);
}

void ConnectionGauge::closed()
{
    std::lock_guard lock(mutex_);
    // The count is unsigned; going below zero would wrap it to a huge number.
    if (current_ > 0)
        --current_;
}

std::size_t ConnectionGauge::current() const
{
    std::lock_guard lock(mutex_);
    return current_;
}

std::size_t ConnectionGauge::peak() const
{
    std::lock_guard lock(mutex_);
    return peak_;
}

void ConnectionGauge::resetPeak()
{
    std::lock_guard lock(mutex_);
    peak_ = current_;
}

HttpTestServer::HttpTestServer(std::shared_ptr<ConnectionGauge> shared)
    : shared_(std::move(shared)), defaultReply_(HttpReply::status(200))
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname() below reads back which one it took.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listenFd_ < 0 || wakeFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The close() calls may overwrite errno, so it is saved first. The descriptors are closed
        // by hand because the destructor does not run when the constructor throws.
        const int error = errno;
        if (listenFd_ >= 0)
            ::close(listenFd_);
        if (wakeFd_ >= 0)
            ::close(wakeFd_);
        throw std::runtime_error("HttpTestServer: cannot listen on 127.0.0.1: errno " +
                                 std::to_string(error));
    }
    port_ = ntohs(address.sin_port);
    // Started last, since the thread uses the descriptors and the members set up before it.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpTestServer::~HttpTestServer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The event counter stays readable from now on, so every poll below wakes at once.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    // The acceptor goes first: once it has ended, nothing adds to workers_ any more.
    acceptor_.join();
    std::vector<std::thread> workers;
    {
        // The threads are moved out and joined without the lock, because each worker still needs
        // mutex_ at the end of serve(); joining while holding it would deadlock.
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& worker : workers)
        worker.join();
    ::close(listenFd_);
    ::close(wakeFd_);
}

std::string HttpTestServer::url(std::string_view path) const
{
    std::string text = "http://127.0.0.1:" + std::to_string(port_);
    if (path.empty() || path.front() != '/')
        text += '/';
    return text.append(path);
}

void HttpTestServer::setResponse(HttpReply reply)
{
    std::lock_guard lock(mutex_);
    defaultReply_ = std::move(reply);
}

void HttpTestServer::setResponseFor(std::string target, HttpReply reply)
{
    std::lock_guard lock(mutex_);
    // A second reply for the same target replaces the first.
    routes_.insert_or_assign(std::move(target), std::move(reply));
}

void HttpTestServer::queueResponse(HttpReply reply)
{
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(reply));
}

std::vector<HttpRequest> HttpTestServer::requests() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can read it while workers go on recording.
    return requests_;
}

std::size_t HttpTestServer::requestCount() const
{
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::size_t HttpTestServer::connectionCount() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

std::size_t HttpTestServer::closedCount() const
{
    std::lock_guard lock(mutex_);
    return closed_;
}

bool HttpTestServer::waitForClosed(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // The same condition variable also signals new requests and bytes, so a wake-up proves nothing
    // by itself; the predicate is checked again under the lock each time.
    return requestSeen_.wait_for(lock, timeout, [&] { return closed_ >= count; });
}

std::size_t HttpTestServer::waiting() const
{
    // The gauge has its own lock, so mutex_ is not needed. A request whose client has just gone
    // may still be counted until its own thread or the check before another request notices.
    return own_.current();
}

std::size_t HttpTestServer::peakWaiting() const
{
    return own_.peak();
}

// A request counted as waiting, until it is answered or its connection is seen closed,
// whichever comes first: the server's thread or another server's check.
struct HttpTestServer::Waiter {
    // Lives on the stack of the serving thread, which must take it out of gWaiters before it
    // closes fd or leaves the scope. The shared gauge may be null, and unanswered changes only
    // under gWaitersMutex.
    int fd;
    ConnectionGauge* own;
    ConnectionGauge* shared;
    bool unanswered = true;
};

namespace {

// Every waiting request of every server in the process: the gauges may be shared.
std::mutex gWaitersMutex;
std::vector<HttpTestServer::Waiter*> gWaiters;

// Needs gWaitersMutex.
void StopCounting(HttpTestServer::Waiter& waiter)
{
    // The first step that sends, the closed-client check and the end of serve() may all come here
    // for the same request; the flag makes it leave the gauges exactly once.
    if (!waiter.unanswered)
        return;
    waiter.unanswered = false;
    waiter.own->closed();
    if (waiter.shared)
        waiter.shared->closed();
}

void Answered(HttpTestServer::Waiter& waiter)
{
    std::lock_guard lock(gWaitersMutex);
    StopCounting(waiter);
}

// Stops counting the requests whose client has closed its side already; needs
// gWaitersMutex. The fds stay open while they are listed, so none can be another's.
void ForgetClosedWaiters()
{
    for (HttpTestServer::Waiter* waiter : gWaiters) {
        if (!waiter->unanswered)
            continue;
        char byte;
        // Peeking leaves any byte in place for a later read, and MSG_DONTWAIT keeps the check from
        // blocking while the mutex is held. A result of 0 means the client has closed its side;
        // EAGAIN means it is still there and silent.
        const ssize_t got = ::recv(waiter->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            StopCounting(*waiter);
    }
}

} // namespace

void HttpTestServer::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
    connections_ = 0;
    closed_ = 0;
    // The peak restarts from the requests waiting now, not from zero. The shared gauge is left
    // alone, as other servers may be counting in it.
    own_.resetPeak();
    bytesReceived_ = 0;
}

std::size_t HttpTestServer::bytesReceived() const
{
    std::lock_guard lock(mutex_);
    return bytesReceived_;
}

bool HttpTestServer::waitForBytes(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return requestSeen_.wait_for(lock, timeout, [&] { return bytesReceived_ >= count; });
}

bool HttpTestServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return requestSeen_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

HttpReply HttpTestServer::pickReply(const std::string& target)
{
    std::lock_guard lock(mutex_);
    // A routed target leaves the queue untouched, so queued replies wait for requests without a
    // route. The reply is returned by value, so a later change to the script does not alter one
    // already running.
    if (const auto route = routes_.find(target); route != routes_.end())
        return route->second;
    if (!queued_.empty()) {
        HttpReply reply = std::move(queued_.front());
        queued_.pop_front();
        return reply;
    }
    return defaultReply_;
}

bool HttpTestServer::waitStopped(std::chrono::milliseconds duration)
{
    // A sleep that the stop signal can cut short: poll() returns 0 when the time has passed, and 1
    // as soon as wakeFd_ is readable.
    pollfd wake{wakeFd_, POLLIN, 0};
    return ::poll(&wake, 1, static_cast<int>(duration.count())) > 0;
}

bool HttpTestServer::waitFor(int fd, short events)
{
    pollfd fds[2] = {{fd, events, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        // The stop signal is looked at first, so it wins even when fd is ready too.
        if (ready < 0 || fds[1].revents != 0)
            return false;
        // A hang-up or error counts as ready, so that the caller's next recv() or send() reports
        // it.
        return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

void HttpTestServer::acceptLoop()
{
    while (waitFor(listenFd_, POLLIN)) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        // Held until the new thread is in workers_. A worker needs the same lock to put its id in
        // finished_, so an id listed there always has its thread in workers_ already.
        std::lock_guard lock(mutex_);
        ++connections_;
        for (const std::thread::id id : finished_) {
            const auto ended =
                std::find_if(workers_.begin(), workers_.end(),
                             [id](const std::thread& t) { return t.get_id() == id; });
            if (ended != workers_.end()) {
                // Joining under the lock cannot deadlock: a worker lists its id in its last locked
                // section and needs mutex_ no more after that.
                ended->join();
                workers_.erase(ended);
            }
        }
        finished_.clear();
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

bool HttpTestServer::sendAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test process. A send may take only part of the data; the loop goes on
        // with the rest.
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            data.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!waitFor(fd, POLLOUT))
                return false;
        } else {
            return false; // the client went away
        }
    }
    return true;
}

// Returns true when serve() should end the connection with an orderly shutdown, which includes a
// client that left or a server that is stopping, and false after a reset.
bool HttpTestServer::runSteps(int fd, const HttpReply& reply, Waiter& waiter)
{
    for (const HttpReply::Step& step : reply.steps()) {
        // Counting stops before the first byte goes out. Otherwise a client that sends one request
        // at a time could read its answer and ask again while the old request still counted,
        // giving a peak of 2. Pause and Hold send nothing, so the request goes on waiting through
        // them.
        if (step.kind != HttpReply::StepKind::Pause && step.kind != HttpReply::StepKind::Hold)
            Answered(waiter);
        switch (step.kind) {
        case HttpReply::StepKind::Send:
            if (!sendAll(fd, step.bytes))
                return true;
            break;
        case HttpReply::StepKind::Trickle:
            for (char c : step.bytes) {
                // The delay follows each byte, the last one too: "abc" at 100 ms a byte takes
                // about 300 ms.
                if (!sendAll(fd, std::string_view(&c, 1)) || waitStopped(step.delay))
                    return true;
            }
            break;
        case HttpReply::StepKind::Pause:
            if (waitStopped(step.delay))
                return true;
            break;
        case HttpReply::StepKind::SendBytes: {
            const std::string chunk(kChunk, step.fill);
            // A count of 40000 goes out as 16384, 16384 and 7232 bytes, so even a huge body needs
            // just one chunk of memory.
            for (std::uint64_t left = step.count; left > 0;) {
                const std::size_t n = left < kChunk ? static_cast<std::size_t>(left) : kChunk;
                if (!sendAll(fd, std::string_view(chunk).substr(0, n)))
                    return true;
                left -= n;
            }
            break;
        }
        case HttpReply::StepKind::SendForever: {
            std::string chunk;
            // The chunk holds whole repeats of the pattern, so the pattern runs on unbroken from
            // one chunk to the next: "abc" gives 16386 bytes, not 16384.
            while (chunk.size() < kChunk)
                chunk += step.bytes;
            while (sendAll(fd, chunk)) {
            }
            return true;
        }
        case HttpReply::StepKind::Hold: {
            char sink[4096];
            // What the client still sends is read and dropped, so that its close can show up as a
            // read of 0 bytes. Steps after a Hold are not run.
            while (waitFor(fd, POLLIN)) {
                const ssize_t got = ::recv(fd, sink, sizeof sink, 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                    break;
            }
            return true;
        }
        case HttpReply::StepKind::Reset: {
            // A zero linger time makes close() send RST instead of FIN.
            const linger abort{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            // Keeps serve() from calling shutdown(), which would send a FIN ahead of the reset.
            return false;
        }
        }
    }
    return true;
}

void HttpTestServer::serve(int fd)
{
    std::string head;
    char buffer[4096];
    std::size_t end = std::string::npos;
    // The size is checked before each read, so a head may pass the limit by up to one buffer less
    // a byte. A connection that ends without a blank line is closed without a reply or a recorded
    // request.
    while (end == std::string::npos && head.size() < kMaxRequestHead && waitFor(fd, POLLIN)) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0)
            break;
        // Search only where the new bytes can complete the blank line.
        const std::size_t from = head.size() < 3 ? 0 : head.size() - 3;
        head.append(buffer, static_cast<std::size_t>(got));
        // The blank line is 4 bytes long, so at most 3 of them can have come with earlier reads;
        // starting 3 bytes back finds it when it is split, as in "\r\n\r" and then "\n".
        end = head.find("\r\n\r\n", from);
        {
            std::lock_guard lock(mutex_);
            bytesReceived_ += static_cast<std::size_t>(got);
        }
        requestSeen_.notify_all();
    }
    if (end != std::string::npos) {
        // Bytes behind the head (a body) are left unread; the code under test sends HEAD.
        HttpRequest request = ParseHead(head.substr(0, end + 4));
        // Picked before the request is recorded: a test that waits for this request and then
        // changes the script affects later requests, not this one.
        const HttpReply reply = pickReply(request.target);
        Waiter waiter{fd, &own_, shared_.get()};
        {
            std::lock_guard lock(gWaitersMutex);
            ForgetClosedWaiters();
            own_.opened();
            if (shared_)
                shared_->opened();
            gWaiters.push_back(&waiter);
        }
        {
            // Recorded after the gauges were raised, so when waitForRequests() returns, this
            // request has already been counted as waiting.
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
        }
        requestSeen_.notify_all();
        if (runSteps(fd, reply, waiter))
            ::shutdown(fd, SHUT_WR);
        // Covers replies that never sent a byte, and takes the waiter off the list before the
        // descriptor is closed. After the close its number could belong to a new connection, which
        // another thread's check would then peek at by mistake.
        std::lock_guard lock(gWaitersMutex);
        StopCounting(waiter);
        gWaiters.erase(std::find(gWaiters.begin(), gWaiters.end(), &waiter));
    }
    ::close(fd);
    {
        std::lock_guard lock(mutex_);
        // Counted after the close, so waitForClosed() returns once the server's end of the socket
        // is really closed. Connections that brought no whole request count as well.
        ++closed_;
        finished_.push_back(std::this_thread::get_id());
    }
    requestSeen_.notify_all();
}

} // namespace testsupport
