#pragma once

// The one way back to the GUI thread for work that ends on another thread (the network
// engine's worker, a decode task), and the one way for the window to wait for such work.
//
// The rule when the waiting side goes away: a TGuiLink belongs to an object on the GUI thread
// (a window, a dialog, a wait on the stack). Workers hold a TGuiPost, a copy of which they
// may keep as long as they like. A call posted through it runs on the GUI thread, in the
// order posted, as long as the link is open; once the link is closed (its owner destroyed
// it, or called Close) every call posted before or after is dropped without running. So a
// callback never reaches an object that is gone, and nothing a worker does can keep a window
// alive or make it wait.

#include <QEventLoop>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace gui_link_detail {
struct State;
}

// A worker's handle on a link: cheap to copy, safe on any thread.
class TGuiPost {
public:
    TGuiPost() = default;
    // Runs call on the GUI thread unless the link is closed by then. False when the link was
    // already closed (the call is dropped at once).
    bool Post(std::function<void()> call) const;
    // Posts call unless a call posted with the same key is still waiting to run: progress
    // that arrives faster than the window paints is shown once per turn of the event loop,
    // with the values it reads when it runs.
    bool PostOnce(int key, std::function<void()> call) const;
    // False once the link is closed: work whose answer nobody will take need not be begun.
    bool IsOpen() const;

private:
    friend class TGuiLink;
    explicit TGuiPost(std::shared_ptr<gui_link_detail::State> state) : FState(std::move(state)) {}
    std::shared_ptr<gui_link_detail::State> FState;
};

class TGuiLink {
public:
    // Calls run in the thread and context of context (the GUI thread's objects).
    explicit TGuiLink(QObject* context);
    ~TGuiLink();
    TGuiLink(const TGuiLink&) = delete;
    TGuiLink& operator=(const TGuiLink&) = delete;

    TGuiPost Poster() const { return TGuiPost(FState); }
    // GUI thread. Once it returns, no call posted through this link runs.
    void Close();
    bool IsOpen() const;

private:
    std::shared_ptr<gui_link_detail::State> FState;
};

// The newest of a value that a worker updates faster than the window paints (bytes sent,
// addresses checked): the worker sets it and posts with PostOnce, the call gets it.
template <typename T>
class TLatest {
public:
    void Set(T value)
    {
        const std::lock_guard lock(FMutex);
        FValue = std::move(value);
    }
    T Get() const
    {
        const std::lock_guard lock(FMutex);
        return FValue;
    }

private:
    mutable std::mutex FMutex;
    T FValue{};
};

// A wait on the GUI thread for work on another: the window keeps painting (and, unless
// excluded, takes input such as a progress box's Cancel) until Finish or Stop. The worker
// ends it through the wait's own link, for example
//     post.Post([&wait] { wait.Finish(); });
// which is safe however late it comes: leaving the wait closes the link, so nothing the
// worker posts afterwards runs.
class TGuiWait {
public:
    TGuiWait();
    ~TGuiWait();
    TGuiWait(const TGuiWait&) = delete;
    TGuiWait& operator=(const TGuiWait&) = delete;

    // For the worker: what it posts runs on the GUI thread while the wait lasts.
    TGuiPost Poster() const { return FLink.Poster(); }

    // GUI thread: waits until Finish or Stop, or returns at once when either came already.
    // True when the work finished, false when the wait was stopped first.
    bool Exec(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
    // GUI thread: the work is done; ends Exec (or makes the next one return at once).
    void Finish();
    // GUI thread: ends Exec without the work finishing (Cancel, a time-out). A later Exec
    // waits again.
    void Stop();
    bool Finished() const { return FFinished; }
    // Closes the link: nothing the worker posts from now on runs.
    void Close() { FLink.Close(); }

private:
    QEventLoop FLoop;
    TGuiLink FLink;
    bool FFinished = false;
};
