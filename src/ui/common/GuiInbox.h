#pragma once

// Answers that workers hand in one by one (probes, fetches, decodes), delivered to their
// owner on the GUI thread in bunches: a thousand quick answers cost a few updates of the
// window, not a thousand. It follows the rule of TGuiLink: once the inbox is closed (its owner
// destroyed it, called Close or Reset) nothing handed in through an earlier sender reaches the
// owner, whenever it arrives.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ui/common/GuiLink.h"

template <typename T>
class TGuiInbox {
    struct Queue {
        std::mutex mutex;
        std::vector<T> items;
    };

public:
    using Deliver = std::function<void(std::vector<T> items)>;

    // A worker's handle: cheap to copy, safe on any thread.
    class Sender {
    public:
        Sender() = default;
        // Hands item in; false when the inbox is closed (the item is dropped).
        bool Put(T item) const
        {
            if (!FQueue || !FPost.IsOpen())
                return false;
            {
                const std::lock_guard lock(FQueue->mutex);
                FQueue->items.push_back(std::move(item));
            }
            // One call waits at most; it takes whatever has come in by the time it runs.
            return FPost.PostOnce(0, [inbox = FInbox] { inbox->Arrived(); });
        }
        // False once nobody will take an answer: work not begun need not be done.
        bool IsOpen() const { return FPost.IsOpen(); }

    private:
        friend class TGuiInbox;
        Sender(std::shared_ptr<Queue> queue, TGuiPost post, TGuiInbox* inbox)
            : FQueue(std::move(queue)), FPost(std::move(post)), FInbox(inbox)
        {
        }
        std::shared_ptr<Queue> FQueue;
        TGuiPost FPost;
        // Used only in calls that run on the GUI thread while the link is open, and so while
        // the inbox exists.
        TGuiInbox* FInbox = nullptr;
    };

    // deliver runs on context's thread. Bunches come at least pauseMs apart: answers that
    // follow each other closely wait for the next bunch.
    TGuiInbox(QObject* context, Deliver deliver, int pauseMs = 0)
        : FContext(context), FDeliver(std::move(deliver)), FPauseMs(pauseMs)
    {
        Open();
        FPause.setSingleShot(true);
        QObject::connect(&FPause, &QTimer::timeout, [this] { Arrived(); });
    }
    ~TGuiInbox() { Close(); }
    TGuiInbox(const TGuiInbox&) = delete;
    TGuiInbox& operator=(const TGuiInbox&) = delete;

    Sender Poster() const { return Sender(FQueue, FLink->Poster(), const_cast<TGuiInbox*>(this)); }
    bool IsOpen() const { return FLink->IsOpen(); }
    // GUI thread: drops what has come in and all that comes through the senders handed out.
    void Close()
    {
        FLink->Close();
        FPause.stop();
        const std::lock_guard lock(FQueue->mutex);
        FQueue->items.clear();
    }
    // GUI thread: closes, and opens again for new senders.
    void Reset()
    {
        Close();
        Open();
    }

private:
    void Open()
    {
        FQueue = std::make_shared<Queue>();
        FLink = std::make_unique<TGuiLink>(FContext);
        FSinceDelivery.invalidate();
    }

    void Arrived()
    {
        if (FPauseMs > 0 && FSinceDelivery.isValid()) {
            if (const qint64 since = FSinceDelivery.elapsed(); since < FPauseMs) {
                if (!FPause.isActive())
                    FPause.start(int(FPauseMs - since));
                return;
            }
        }
        std::vector<T> items;
        {
            const std::lock_guard lock(FQueue->mutex);
            items.swap(FQueue->items);
        }
        if (items.empty())
            return;
        FSinceDelivery.start();
        FDeliver(std::move(items));
    }

    QObject* FContext;
    Deliver FDeliver;
    int FPauseMs;
    std::shared_ptr<Queue> FQueue;
    std::unique_ptr<TGuiLink> FLink;
    QElapsedTimer FSinceDelivery;
    QTimer FPause;
};
