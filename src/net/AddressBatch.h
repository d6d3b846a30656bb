#pragma once

// The one way the editor checks addresses: many at once on the network engine, with the rules
// of a single address check, keeping with each answer the image it belongs to. Each distinct
// address is asked once; its answer stands for every item that names it. Add and Edit ask a
// batch of one, the batch features and Check All larger ones.

#include "net/HttpEngine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace http {

enum class AddressKind { Image, Thumbnail };

// One address to check, and where it came from.
struct BatchItem {
    std::int32_t position = -1; // the image's position in the file
    std::string title;
    AddressKind kind = AddressKind::Image;
    std::string url;
};

struct BatchAnswer {
    BatchItem item;
    Result result;
};

class AddressBatch {
public:
    // progress(answered, addresses) runs after each answer, counting the distinct addresses
    // answered so far and asked in all (an answer for many items counts once, as it was asked
    // once), finished(answers) once after the last, in the order of the items; both on the
    // engine's worker thread (finished of an empty batch at once, within Start). Neither runs after
    // Cancel or the destructor has returned, and neither runs under a lock of the batch: either may
    // call Cancel.
    using Progress = std::function<void(std::size_t answered, std::size_t addresses)>;
    using Finished = std::function<void(std::vector<BatchAnswer> answers)>;
    // answered(url, result) runs once for each distinct address as its answer comes, before
    // progress, under the same promises.
    using Answered = std::function<void(const std::string& url, const Result& result)>;

    AddressBatch(Engine& engine, std::vector<BatchItem> items, TProbeTimeouts timeouts = {});
    // Cancels what is still running.
    ~AddressBatch();
    AddressBatch(const AddressBatch&) = delete;
    AddressBatch& operator=(const AddressBatch&) = delete;

    std::size_t Total() const;
    // The distinct addresses among the items: the requests the batch sends.
    std::size_t Addresses() const;
    void Start(Progress progress, Finished finished, Answered answered = {});
    // Aborts every transfer of the batch at once.
    void Cancel();

private:
    struct State;
    friend RequestId AskAddress(Engine& engine, std::string url, const TProbeTimeouts& timeouts,
                                std::function<void(const Result& result)> done);
    // One request for each distinct address; the answers go into state, and its callbacks run
    // as Start promises.
    static std::vector<RequestId> Send(Engine& engine, const std::shared_ptr<State>& state,
                                       const TProbeTimeouts& timeouts);
    Engine& FEngine;
    std::shared_ptr<State> FState;
    TProbeTimeouts FTimeouts;
};

// A batch of one that nobody holds: it lives until its answer, which done takes on the
// engine's worker thread (a cancel included). Gives the request's id, which a caller that
// gives up hands to Engine::Cancel; done then has a Cancelled result.
RequestId AskAddress(Engine& engine, std::string url, const TProbeTimeouts& timeouts,
                     std::function<void(const Result& result)> done);

// "image", "thumbnail": the word the report uses.
const char* KindText(AddressKind kind);

} // namespace http
