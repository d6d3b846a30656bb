#pragma once

// The address probes of a batch of new images, all asked at once on the network engine (its
// limits decide how many run). Each address is asked once, however many rows name it; the
// answers reach the GUI thread in bunches, so a thousand quick answers cost a few updates.

#include <QObject>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/HttpEngine.h"
#include "ui/common/GuiInbox.h"

class TAddressChecks : public QObject {
    Q_OBJECT

public:
    struct Answer {
        bool done = false;
        bool found = false;
        std::string reason; // why it was not found, as the engine names it
    };

    explicit TAddressChecks(http::Engine& engine, QObject* parent = nullptr);
    // Cancels every request still running.
    ~TAddressChecks() override;

    void SetTimeouts(const TProbeTimeouts& timeouts) { FTimeouts = timeouts; }

    // Asks for the address unless it was asked before.
    void Ask(const std::string& url);
    // The answer so far; null for an address never asked.
    const Answer* Find(const std::string& url) const;
    // Requests asked and not answered yet.
    std::size_t Running() const { return FRunning; }
    // Aborts every request at once; no answer is reported afterwards.
    void CancelAll();

signals:
    // The addresses whose answers came in since the last report.
    void answered(const std::vector<std::string>& urls);

private:
    struct Entry {
        Answer answer;
        http::RequestId id = 0;
    };
    using Arrived = std::pair<std::string, http::Result>;
    void Deliver(std::vector<Arrived> arrived);

    http::Engine& FEngine;
    TProbeTimeouts FTimeouts;
    std::unordered_map<std::string, Entry> FEntries;
    std::size_t FRunning = 0;
    TGuiInbox<Arrived> FInbox;
};
