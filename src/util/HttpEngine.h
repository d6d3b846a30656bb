#pragma once

// The one place where the editor talks HTTP: a single worker thread that owns one libcurl
// multi handle and runs every transfer of the process, however many features ask at once.
// Requests come from any thread; each answer arrives through a callback on the worker.

#include "util/uGlobals.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace http {

enum class Method {
    // HEAD with the rules of an address check: Referer equal to the address, HTTP/1.1,
    // redirects not followed, plain http only, no proxy, a fresh connection, the time-outs.
    // Found only for a final 2xx without Location.
    Probe,
    // GET over http or https, at most 5 redirects followed, the same time-outs, and the
    // body capped at maxBytes (the transfer is aborted past the cap).
    Fetch,
};

struct Request {
    Method method = Method::Probe;
    std::string url;
    TProbeTimeouts timeouts;
    std::size_t maxBytes = 32u * 1024 * 1024; // Fetch only
};

enum class Outcome {
    Found,
    NotFound,   // a final status that is not a success ("404 Not Found")
    Redirected, // a Location where a probe does not follow it
    TimedOut,
    Refused,
    NotChecked, // https under a probe: nothing is sent
    TooLarge,   // a fetch past its cap
    Cancelled,
    Failed, // everything else: bad address, broken answer, reset, unknown host
};

struct Result {
    Outcome outcome = Outcome::Failed;
    long status = 0;    // the final HTTP status, 0 when none
    std::string reason; // one line for people: "404 Not Found", "connection refused", ...
    std::string body;   // Fetch only
    // Fetch only: the address answered with a Location (followed or not), which a probe of
    // it reports as Redirected.
    bool redirected = false;
    bool Found() const { return outcome == Outcome::Found; }
};

using RequestId = std::uint64_t;

class Engine {
public:
    // At most maxTransfers transfers run at once, at most maxPerHost of them to one host
    // name and port; the others wait their turn, and their time-outs start when they run.
    explicit Engine(int maxTransfers = 8, int maxPerHost = 4);
    // Aborts everything (each callback gets Cancelled) and joins the worker without
    // waiting for any server.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // done runs exactly once on the worker thread: with the result, or with Cancelled.
    // After Shutdown, it runs at once on the caller's thread with Cancelled.
    RequestId Submit(Request request, std::function<void(Result)> done);
    // Aborts the transfer at once; an id that has already been answered is ignored.
    void Cancel(RequestId id);
    void Cancel(const std::vector<RequestId>& ids);
    void CancelAll();
    // Aborts everything and stops the worker; later requests are answered Cancelled.
    void Shutdown();

    // The process's engine, made on first use and never moved, so any thread may keep it.
    static Engine& Shared();
    // Called when the application quits: nothing may keep the process alive afterwards.
    static void ShutdownShared();

    // Checks an address without a request: empty, not http, a zero byte, control
    // characters, no host. True, with result filled in, when the address is refused.
    static bool RefuseAddress(const Request& request, Result& result);

private:
    struct Worker;
    std::unique_ptr<Worker> FWorker;
};

// "30 s", "0.5 s": a time-out as the reasons name it.
std::string SecondsText(std::chrono::milliseconds duration);

} // namespace http
