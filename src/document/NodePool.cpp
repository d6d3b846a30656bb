#include "NodePool.h"

#include <mutex>
#include <new>
#include <vector>

#include "XmlTree.h"

#if defined(__SANITIZE_ADDRESS__)
#define NIMRA_NODE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIMRA_NODE_POOL 0
#endif
#endif
#ifndef NIMRA_NODE_POOL
#define NIMRA_NODE_POOL 1
#endif

namespace xml::pool {

namespace {

constexpr std::size_t kSlot = sizeof(Node);
// Pages stay below the size the C library maps on its own, so that a closed document's
// pages are kept for the next one like any other freed memory instead of being unmapped
// and faulted in again.
constexpr std::size_t kSlotsPerPage = (64 * 1024 - 64) / kSlot;

struct FreeSlot {
    FreeSlot* next;
};
static_assert(kSlot >= sizeof(FreeSlot) && kSlot % alignof(Node) == 0 &&
              alignof(Node) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

// The tree is used by one thread at a time, but nothing stops two threads from holding
// documents of their own; the lock is not contended in the editor.
class Pool {
public:
    void* Take() {
        const std::lock_guard lock(FMutex);
        ++FLive;
        if (FFree) {
            FreeSlot* slot = FFree;
            FFree = slot->next;
            return slot;
        }
        if (FUnused == 0) {
            FPages.push_back(static_cast<std::byte*>(::operator new(kSlot * kSlotsPerPage)));
            FUnused = kSlotsPerPage;
        }
        --FUnused;
        return FPages.back() + FUnused * kSlot;
    }

    void Give(void* block) noexcept {
        const std::lock_guard lock(FMutex);
        auto* slot = static_cast<FreeSlot*>(block);
        slot->next = FFree;
        FFree = slot;
        if (--FLive == 0) Release();
    }

private:
    void Release() noexcept {
        for (std::byte* page : FPages) ::operator delete(page);
        FPages.clear();
        FPages.shrink_to_fit();
        FFree = nullptr;
        FUnused = 0;
    }

    std::mutex FMutex;
    std::vector<std::byte*> FPages;
    FreeSlot* FFree = nullptr;
    std::size_t FUnused = 0;  // slots never used at the start of the newest page
    std::size_t FLive = 0;
};

Pool& ThePool() {
    // Never destroyed: nodes of static documents may outlive any other static object.
    static Pool* pool = new Pool;
    return *pool;
}

}  // namespace

void* Allocate(std::size_t size) {
    if (!NIMRA_NODE_POOL || size != kSlot) return ::operator new(size);
    return ThePool().Take();
}

void Free(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (!NIMRA_NODE_POOL || size != kSlot) return ::operator delete(block, size);
    ThePool().Give(block);
}

}  // namespace xml::pool
