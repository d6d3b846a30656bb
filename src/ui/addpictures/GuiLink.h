#pragma once

// Calls from any thread onto the GUI thread of one object, and nowhere once it has gone: the
// engine's and the workers' callbacks keep a copy of the link, the object owns it.
//
//   FLink = TGuiLink(this);
//   job = Start(..., [link = FLink](Result r) { link.Post([r](auto* self) { ... }); });

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

class TGuiLink {
public:
    TGuiLink() = default;
    explicit TGuiLink(QObject* owner) : FState(std::make_shared<State>()) { FState->owner = owner; }

    // Queues call for the owner's thread; dropped when the owner has gone (or Cut was called).
    void Post(std::function<void()> call) const
    {
        if (!FState)
            return;
        const std::lock_guard lock(FState->mutex);
        if (FState->owner)
            QMetaObject::invokeMethod(FState->owner, std::move(call), Qt::QueuedConnection);
    }
    // No call reaches the owner from now on; the owner calls it before it goes.
    void Cut() const
    {
        if (!FState)
            return;
        const std::lock_guard lock(FState->mutex);
        FState->owner = nullptr;
    }

private:
    struct State {
        std::mutex mutex;
        QObject* owner = nullptr;
    };
    std::shared_ptr<State> FState;
};
