#include "ui/captions/PictureColours.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <utility>

#include "ui/common/TextConvert.h"

// Shared with the engine's worker and the decoding threads, which may outlive the owner.
struct TPictureColours::Link {
    std::mutex mutex;
    TPictureColours* owner = nullptr; // null once the owner is gone or cancelled
    QThreadPool* decoders = nullptr;
    std::vector<std::pair<std::string, Answer>> arrived;
    bool posted = false; // one pending delivery at a time, however fast answers come

    bool Cancelled()
    {
        const std::lock_guard lock(mutex);
        return !owner;
    }

    // Hands an answer to the owner's thread; from any thread.
    void Arrive(std::string key, Answer answer)
    {
        const std::lock_guard lock(mutex);
        if (!owner)
            return;
        answer.done = true;
        arrived.emplace_back(std::move(key), std::move(answer));
        if (!posted) {
            posted = true;
            // The lock keeps the owner alive until the call is queued; Qt drops the call if
            // the owner goes before it is delivered.
            QMetaObject::invokeMethod(
                owner, [to = owner] { to->Deliver(); }, Qt::QueuedConnection);
        }
    }

    // Decodes a fetched body and suggests, on the pool; from any thread.
    static void Suggest(const std::shared_ptr<Link>& link, std::string key, std::string body)
    {
        const std::lock_guard lock(link->mutex);
        if (!link->owner)
            return;
        link->decoders->start([link, key = std::move(key), body = std::move(body)]() mutable {
            if (link->Cancelled())
                return;
            const TSuggestedColours suggested =
                SuggestCaptionColours(QByteArray::fromRawData(body.data(), qsizetype(body.size())));
            link->Arrive(std::move(key),
                         {true, suggested.ok, suggested.colours, ToStd(suggested.failure)});
        });
    }
};

TPictureColours::TPictureColours(http::Engine& engine, QObject* parent)
    : QObject(parent), FEngine(engine), FLink(std::make_shared<Link>())
{
    FLink->owner = this;
    FLink->decoders = &FDecoders;
    FDecoders.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

TPictureColours::~TPictureColours()
{
    CancelAll();
    FDecoders.clear();
    FDecoders.waitForDone();
}

void TPictureColours::AskAddress(const std::string& url)
{
    if (!FAnswers.try_emplace(url).second)
        return;
    ++FWaiting;
    FQueue.push_back({url, {}});
    Pump();
}

void TPictureColours::AskFile(const QString& path)
{
    const std::string key = ToStd(path);
    if (!FAnswers.try_emplace(key).second)
        return;
    ++FWaiting;
    FQueue.push_back({key, path});
    Pump();
}

const TPictureColours::Answer* TPictureColours::Find(const std::string& key) const
{
    const auto at = FAnswers.find(key);
    return at == FAnswers.end() ? nullptr : &at->second;
}

void TPictureColours::Pump()
{
    while (FHeld < kHeld && !FQueue.empty() && !FLink->Cancelled()) {
        const Job job = std::move(FQueue.front());
        FQueue.pop_front();
        ++FHeld;
        Start(job);
    }
}

void TPictureColours::Start(const Job& job)
{
    if (!job.file.isEmpty()) {
        FDecoders.start([link = FLink, key = job.key, path = job.file]() mutable {
            if (link->Cancelled())
                return;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                link->Arrive(std::move(key), {true, false, {}, ToStd(file.errorString())});
                return;
            }
            // Mapped, not read: the decoder reads only what it needs of a large file.
            const qint64 size = file.size();
            uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
            const QByteArray bytes =
                mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size)
                       : file.readAll();
            const TSuggestedColours suggested = SuggestCaptionColours(bytes);
            link->Arrive(std::move(key),
                         {true, suggested.ok, suggested.colours, ToStd(suggested.failure)});
        });
        return;
    }
    http::Request request;
    request.method = http::Method::Fetch;
    request.url = job.key;
    request.timeouts = FTimeouts;
    FFetching[job.key] = FEngine.Submit(
        std::move(request), [link = FLink, key = job.key](http::Result result) mutable {
            if (!result.Found()) {
                link->Arrive(std::move(key), {true, false, {}, std::move(result.reason)});
                return;
            }
            Link::Suggest(link, std::move(key), std::move(result.body));
        });
}

void TPictureColours::CancelAll()
{
    {
        const std::lock_guard lock(FLink->mutex);
        if (!FLink->owner)
            return;
        FLink->owner = nullptr;
        FLink->arrived.clear();
    }
    FQueue.clear();
    std::vector<http::RequestId> running;
    running.reserve(FFetching.size());
    for (const auto& [key, id] : FFetching)
        running.push_back(id);
    FFetching.clear();
    FEngine.Cancel(running);
    FDecoders.clear();
}

void TPictureColours::Deliver()
{
    std::vector<std::pair<std::string, Answer>> arrived;
    {
        const std::lock_guard lock(FLink->mutex);
        FLink->posted = false;
        if (!FLink->owner)
            return;
        arrived.swap(FLink->arrived);
    }
    std::vector<std::string> keys;
    keys.reserve(arrived.size());
    for (auto& [key, answer] : arrived) {
        Answer& kept = FAnswers[key];
        if (kept.done)
            continue;
        kept = std::move(answer);
        FFetching.erase(key);
        --FHeld;
        --FWaiting;
        keys.push_back(key);
    }
    Pump();
    if (!keys.empty())
        emit answered(keys);
}
