#pragma once

// Caption colours for many pictures at once, off the GUI thread: a picture on the web is
// fetched through the network engine (its limits decide how many transfer at once), a file
// on this computer is read, and each is decoded at a reduced size and suggested
// (SuggestCaptionColours) on the picture pool. Each address or file is asked once,
// however many rows name it; the answers reach the GUI thread in bunches. At most kHeld
// pictures are fetched or decoded at one time, so that ten thousand rows never hold ten
// thousand pictures in memory.

#include <QObject>
#include <QString>
#include <cstddef>
#include <deque>
#include <utility>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/captions/CaptionColours.h"
#include "ui/common/GuiInbox.h"
#include "ui/common/GuiLink.h"
#include "ui/common/PicturePool.h"
#include "net/HttpEngine.h"

class TPictureColours : public QObject {
    Q_OBJECT

public:
    struct Answer {
        bool done = false;
        bool ok = false;
        TCaptionColours colours;
        std::string reason; // why there are none: "404 Not Found", "not an image", ...
    };

    static constexpr std::size_t kHeld = 8;

    explicit TPictureColours(http::Engine& engine, QObject* parent = nullptr);
    // Cancels what is still running and waits only for a decode under way.
    ~TPictureColours() override;

    // The bounds on each fetch from now on.
    void SetTimeouts(const TProbeTimeouts& timeouts) { FTimeouts = timeouts; }

    // The picture at an address, fetched as the preview fetches it (http and https,
    // redirects followed, at most 32 MB). Its key is the address. Asks nothing twice.
    void AskAddress(const std::string& url);
    // A picture file on this computer. Its key is the path as UTF-8 (ToStd(path)).
    void AskFile(const QString& path);
    // The answer so far; null for a key never asked.
    const Answer* Find(const std::string& key) const;
    // Asked and not answered yet.
    std::size_t Waiting() const { return FWaiting; }
    // Ends every fetch and decode at once; no answer is reported afterwards.
    void CancelAll();

signals:
    // The keys whose answers came in since the last report.
    void answered(const std::vector<std::string>& keys);

private:
    struct Job {
        std::string key;
        QString file; // empty for an address
    };

    void Pump();
    void Start(const Job& job);
    using Arrived = std::pair<std::string, Answer>;
    void Decode(std::string key, std::string body);
    void Deliver(std::vector<Arrived> arrived);

    http::Engine& FEngine;
    TProbeTimeouts FTimeouts;
    TPictureTasks FDecoders; // on the picture pool
    TGuiLink FFetched;       // fetched bodies on their way to the decoders
    TGuiInbox<Arrived> FInbox;
    std::unordered_map<std::string, Answer> FAnswers;
    std::unordered_map<std::string, http::RequestId> FFetching;
    std::deque<Job> FQueue;
    std::size_t FHeld = 0;    // started and not answered
    std::size_t FWaiting = 0; // asked and not answered, queued ones included
};
