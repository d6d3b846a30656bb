#include "ui/common/GuiLink.h"

#include <set>
#include <utility>

namespace gui_link_detail {

struct State {
    std::mutex mutex;
    // Written on the GUI thread only; read by posters under the mutex, so that the context
    // cannot go between the check and the post.
    QObject* context = nullptr;
    bool open = true;
    std::set<int> pending; // keys of PostOnce calls not run yet

    bool IsOpen()
    {
        const std::lock_guard lock(mutex);
        return open;
    }
};

} // namespace gui_link_detail

using gui_link_detail::State;

namespace {

bool PostLocked(const std::shared_ptr<State>& state, std::function<void()> call)
{
    if (!state->open)
        return false;
    // Queued to the context: should the context go before the call is delivered, Qt drops
    // the call with it. The check when it runs covers a link closed since.
    QMetaObject::invokeMethod(
        state->context,
        [state, call = std::move(call)] {
            if (state->IsOpen())
                call();
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace

bool TGuiPost::Post(std::function<void()> call) const
{
    if (!FState)
        return false;
    const std::lock_guard lock(FState->mutex);
    return PostLocked(FState, std::move(call));
}

bool TGuiPost::PostOnce(int key, std::function<void()> call) const
{
    if (!FState)
        return false;
    const std::lock_guard lock(FState->mutex);
    if (!FState->open)
        return false;
    if (!FState->pending.insert(key).second)
        return true; // the call already waiting will show the latest state
    return PostLocked(FState, [state = FState, key, call = std::move(call)] {
        {
            const std::lock_guard lock(state->mutex);
            state->pending.erase(key);
        }
        call();
    });
}

bool TGuiPost::IsOpen() const
{
    return FState && FState->IsOpen();
}

TGuiLink::TGuiLink(QObject* context) : FState(std::make_shared<State>())
{
    FState->context = context;
}

TGuiLink::~TGuiLink()
{
    Close();
}

void TGuiLink::Close()
{
    const std::lock_guard lock(FState->mutex);
    FState->open = false;
    FState->pending.clear();
}

bool TGuiLink::IsOpen() const
{
    return FState->IsOpen();
}

TGuiWait::TGuiWait() : FLink(&FLoop) {}

TGuiWait::~TGuiWait()
{
    FLink.Close();
}

bool TGuiWait::Exec(QEventLoop::ProcessEventsFlags flags)
{
    if (!FFinished)
        FLoop.exec(flags);
    return FFinished;
}

void TGuiWait::Finish()
{
    FFinished = true;
    FLoop.quit();
}

void TGuiWait::Stop()
{
    FLoop.quit();
}
