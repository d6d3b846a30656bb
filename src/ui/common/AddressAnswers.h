#pragma once

// The answers of address batches on the GUI thread, for the features that ask as their rows
// need: the addresses asked in one turn of the event loop go out as one http::AddressBatch,
// each address only once however often it is asked, and the answers come back in bunches, so
// that a thousand quick answers cost a few updates of a table.

#include <QObject>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/AddressBatch.h"
#include "ui/common/GuiInbox.h"

class TAddressAnswers : public QObject {
    Q_OBJECT

public:
    struct Answer {
        bool done = false;
        bool found = false;
        std::string reason; // why it was not found, as the engine names it
    };

    explicit TAddressAnswers(http::Engine& engine, QObject* parent = nullptr);
    // Cancels every batch still running.
    ~TAddressAnswers() override;

    void SetTimeouts(const TProbeTimeouts& timeouts) { FTimeouts = timeouts; }

    // Asks for the address unless it was asked before; it goes out with the others asked
    // before the event loop turns.
    void Ask(const std::string& url);
    // The answer so far; null for an address never asked.
    const Answer* Find(const std::string& url) const;
    // Addresses asked and not answered yet.
    std::size_t Running() const { return FRunning; }
    // Aborts every batch at once; no answer is reported afterwards.
    void CancelAll();

signals:
    // The addresses whose answers came in since the last report.
    void answered(const std::vector<std::string>& urls);

private:
    using Arrived = std::pair<std::string, http::Result>;
    void SendAsked();
    void Deliver(std::vector<Arrived> arrived);

    http::Engine& FEngine;
    TProbeTimeouts FTimeouts;
    std::unordered_map<std::string, Answer> FAnswers;
    std::vector<http::BatchItem> FAsked; // not sent yet
    std::vector<std::unique_ptr<http::AddressBatch>> FBatches;
    std::size_t FRunning = 0;
    TGuiInbox<Arrived> FInbox;
};
