/*
 * Takes pictures by address or path and works out a stored answer for each, with a signal naming
 * the keys that are done. An ask records an unfinished answer and queues a job, which Pump starts
 * once a slot is free. A file goes straight to a decoder task, an address through a fetch and then
 * Decode. Both paths end in the inbox, from which Deliver stores the answers, frees the slots and
 * pumps again. Once CancelAll has closed the inbox, Pump starts nothing more.
 */
#include "ui/captions/PictureColours.h"

#include <QFile>

#include <utility>

#include "ui/common/TextConvert.h"

namespace {

TPictureColours::Answer Suggested(const QByteArray& bytes)
{
    const TSuggestedColours suggested = SuggestCaptionColours(bytes);
    return {true, suggested.ok, suggested.colours, ToStd(suggested.failure)};
}

TPictureColours::Answer Failed(std::string reason)
{
    return {true, false, {}, std::move(reason)};
}

} // namespace

TPictureColours::TPictureColours(http::Engine& engine, QObject* parent)
    : QObject(parent), FEngine(engine), FFetched(this),
      FInbox(this, [this](std::vector<Arrived> arrived) { Deliver(std::move(arrived)); })
{
}

TPictureColours::~TPictureColours()
{
    CancelAll();
    // FDecoders waits for the decodes under way as it goes.
}

void TPictureColours::AskAddress(const std::string& url)
{
    // The entry goes in before any work starts, so a key that is queued, running or already failed
    // is not asked again.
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
    // With ten jobs asked at once, eight start and two stay queued until Deliver lowers FHeld.
    while (FHeld < kHeld && !FQueue.empty() && FInbox.IsOpen()) {
        const Job job = std::move(FQueue.front());
        FQueue.pop_front();
        ++FHeld;
        Start(job);
    }
}

void TPictureColours::Start(const Job& job)
{
    if (!job.file.isEmpty()) {
        FDecoders.Start([inbox = FInbox.Poster(), key = job.key, path = job.file]() mutable {
            if (!inbox.IsOpen())
                return;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                inbox.Put({std::move(key), Failed(ToStd(file.errorString()))});
                return;
            }
            // Mapped, not read: the decoder reads only what it needs of a large file.
            const qint64 size = file.size();
            uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
            // fromRawData does not copy: bytes points into the mapping, so file must stay open
            // until Suggested has returned.
            const QByteArray bytes =
                mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size)
                       : file.readAll();
            inbox.Put({std::move(key), Suggested(bytes)});
        });
        return;
    }
    http::Request request;
    request.method = http::Method::Fetch;
    request.url = job.key;
    request.timeouts = FTimeouts;
    // The id stays here until Deliver stores the answer, so it is still listed while the fetched
    // body is being decoded.
    FFetching[job.key] =
        FEngine.Submit(std::move(request), [inbox = FInbox.Poster(), fetched = FFetched.Poster(),
                                            this, key = job.key](http::Result result) mutable {
            if (!result.Found()) {
                inbox.Put({std::move(key), Failed(std::move(result.reason))});
                return;
            }
            // The decoders belong to the GUI side: the body goes there first, and goes no
            // further once the colours are cancelled.
            fetched.Post([this, key = std::move(key), body = std::move(result.body)]() mutable {
                Decode(std::move(key), std::move(body));
            });
        });
}

void TPictureColours::Decode(std::string key, std::string body)
{
    FDecoders.Start(
        [inbox = FInbox.Poster(), key = std::move(key), body = std::move(body)]() mutable {
            if (!inbox.IsOpen())
                return;
            // The array only borrows body, which the task owns until Suggested is done.
            inbox.Put({std::move(key),
                       Suggested(QByteArray::fromRawData(body.data(), qsizetype(body.size())))});
        });
}

void TPictureColours::CancelAll()
{
    if (!FInbox.IsOpen())
        return;
    // Closed before anything is cancelled, so that Pump cannot start a queued job in a slot that
    // comes free.
    FInbox.Close();
    FFetched.Close();
    FQueue.clear();
    std::vector<http::RequestId> running;
    running.reserve(FFetching.size());
    for (const auto& [key, id] : FFetching)
        running.push_back(id);
    FFetching.clear();
    FEngine.Cancel(running);
    FDecoders.Clear();
}

void TPictureColours::Deliver(std::vector<Arrived> arrived)
{
    std::vector<std::string> keys;
    keys.reserve(arrived.size());
    for (Arrived& one : arrived) {
        Answer& kept = FAnswers[one.first];
        // A finished answer is kept as it is; counting it again would take FHeld and FWaiting down
        // twice for one job.
        if (kept.done)
            continue;
        kept = std::move(one.second);
        FFetching.erase(one.first);
        --FHeld;
        --FWaiting;
        keys.push_back(std::move(one.first));
    }
    Pump();
    if (!keys.empty())
        emit answered(keys);
}
