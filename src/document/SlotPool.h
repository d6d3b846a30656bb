#pragma once

// Storage for the many small objects of one class that a large file brings: over a
// million tree nodes, a hundred thousand image records. The general allocator adds its
// own bookkeeping and rounding to each block, up to half again for objects this small;
// here the objects sit side by side in pages, and a freed object's place is taken by the
// next. When the last object of the class is freed (the document closed) the pages go
// back to the allocator.
//
// A class opts in with
//     static void* operator new(std::size_t size) { return SlotPool<T>::Allocate(size); }
//     static void operator delete(void* p, std::size_t size) noexcept { SlotPool<T>::Free(p, size);
//     }
// Blocks of any other size (a derived class) come from the general allocator. Builds with
// AddressSanitizer use the general allocator for every block, so that the sanitizer still
// sees each object on its own.

#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define NIMRA_SLOT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIMRA_SLOT_POOL 0
#endif
#endif
#ifndef NIMRA_SLOT_POOL
#define NIMRA_SLOT_POOL 1
#endif

namespace xml {

// The slots a run holds, alike for the pools of every class, so that runs of several pools
// can sit side by side in an array (see TextBlocks.h).
struct RunSlots {
    void* freed = nullptr;     // freed slots, taken first; each holds the next one's address
    std::byte* next = nullptr; // then never used ones, up to end
    std::byte* end = nullptr;
};

// A slot of size bytes from run, which refill fills when it is empty.
inline void* TakeSlot(RunSlots& run, std::size_t size, void (*refill)(RunSlots&))
{
    if (!run.freed && run.next == run.end)
        refill(run);
    if (run.freed) {
        void* slot = run.freed;
        std::memcpy(&run.freed, slot, sizeof(void*));
        return slot;
    }
    void* slot = run.next;
    run.next += size;
    return slot;
}

template <class T>
class SlotPool {
    struct FreeSlot {
        FreeSlot* next;
    };

public:
    // Slots for a reader that makes a long row of objects on one thread: taken from the
    // pool a page's worth at a time, under one lock for all of them instead of one for each.
    // An object made in a slot of the run (placement new) is deleted as any other, and the
    // slots left when the run ends go back to the pool.
    class Run {
    public:
        Run() = default;
        ~Run() { ReturnRun(FSlots); }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

        void* Take()
        {
            if (!NIMRA_SLOT_POOL)
                return ::operator new(sizeof(T));
            return TakeSlot(FSlots, kSlotSize, &FillRun);
        }

        // A slot taken and not used after all.
        void Untake(void* slot) noexcept
        {
            if (!NIMRA_SLOT_POOL)
                return ::operator delete(slot);
            std::memcpy(slot, &FSlots.freed, sizeof(void*));
            FSlots.freed = slot;
        }

        void Return() noexcept { ReturnRun(FSlots); }

    private:
        RunSlots FSlots;
    };

    // The same for a run kept by its owner: fills an empty run from the pool, and gives back
    // what is left of one (the run is then empty).
    static void FillRun(RunSlots& run)
    {
        FreeSlot* freed = nullptr;
        Instance().TakeRun(freed, run.next, run.end);
        run.freed = freed;
    }
    static void ReturnRun(RunSlots& run) noexcept
    {
        if (run.freed || run.next != run.end)
            Instance().GiveRun(static_cast<FreeSlot*>(run.freed), run.next, run.end);
        run = RunSlots{};
    }
    // A slot holds an object, or the link of a freed one.
    static constexpr std::size_t kSlotSize = sizeof(T) < sizeof(void*) ? sizeof(void*) : sizeof(T);

    static void* Allocate(std::size_t size)
    {
        if (!NIMRA_SLOT_POOL || size != sizeof(T))
            return ::operator new(size);
        return Instance().Take();
    }

    static void Free(void* block, std::size_t size) noexcept
    {
        if (!block)
            return;
        if (!NIMRA_SLOT_POOL || size != sizeof(T))
            return ::operator delete(block);
        Instance().Give(block);
    }

private:
    static_assert(sizeof(FreeSlot) == sizeof(void*));
    // Pages stay below the size the C library maps on its own, so that a closed document's
    // pages are kept for the next one like any other freed memory, instead of being
    // unmapped and faulted in again.
    static constexpr std::size_t kSlotsPerPage = (64 * 1024 - 64) / kSlotSize;
    static_assert(kSlotSize % alignof(T) == 0 && kSlotSize % alignof(FreeSlot) == 0 &&
                  alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    static SlotPool& Instance()
    {
        // Never destroyed: objects held by static objects may outlive any other static.
        static SlotPool* pool = new SlotPool;
        return *pool;
    }

    // The objects are used by one thread at a time, but nothing stops two threads from
    // holding documents of their own; the lock is not contended in the editor.
    void* Take()
    {
        const std::lock_guard lock(FMutex);
        ++FLive;
        if (FFree) {
            FreeSlot* slot = FFree;
            FFree = slot->next;
            return slot;
        }
        if (FUnused == 0) {
            FPages.push_back(static_cast<std::byte*>(::operator new(kSlotSize* kSlotsPerPage)));
            FUnused = kSlotsPerPage;
        }
        --FUnused;
        return FPages.back() + FUnused * kSlotSize;
    }

    // Up to a page's worth of slots at once: freed ones first, so that a pool that never
    // empties still uses its freed slots again; else the newest page's unused ones, or a new
    // page's.
    void TakeRun(FreeSlot*& freed, std::byte*& begin, std::byte*& end)
    {
        const std::lock_guard lock(FMutex);
        if (FFree) {
            FreeSlot* last = FFree;
            std::size_t count = 1;
            for (; count < kSlotsPerPage && last->next; ++count)
                last = last->next;
            freed = FFree;
            FFree = last->next;
            last->next = nullptr;
            FLive += count;
            return;
        }
        if (FUnused == 0) {
            FPages.push_back(static_cast<std::byte*>(::operator new(kSlotSize* kSlotsPerPage)));
            FUnused = kSlotsPerPage;
        }
        begin = FPages.back();
        end = begin + FUnused * kSlotSize;
        FLive += FUnused;
        FUnused = 0;
    }

    void GiveRun(FreeSlot* freed, std::byte* begin, std::byte* end) noexcept
    {
        const std::lock_guard lock(FMutex);
        std::size_t count = 0;
        while (freed) {
            FreeSlot* next = freed->next;
            freed->next = FFree;
            FFree = freed;
            freed = next;
            ++count;
        }
        for (std::byte* slot = begin; slot != end; slot += kSlotSize) {
            auto* free = reinterpret_cast<FreeSlot*>(slot);
            free->next = FFree;
            FFree = free;
            ++count;
        }
        FLive -= count;
        if (FLive == 0)
            Release();
    }

    void Give(void* block) noexcept
    {
        const std::lock_guard lock(FMutex);
        auto* slot = static_cast<FreeSlot*>(block);
        slot->next = FFree;
        FFree = slot;
        if (--FLive == 0)
            Release();
    }

    void Release() noexcept
    {
        for (std::byte* page : FPages)
            ::operator delete(page);
        FPages.clear();
        FPages.shrink_to_fit();
        FFree = nullptr;
        FUnused = 0;
    }

    std::mutex FMutex;
    std::vector<std::byte*> FPages;
    FreeSlot* FFree = nullptr;
    std::size_t FUnused = 0; // slots never used at the start of the newest page
    std::size_t FLive = 0;
};

} // namespace xml
