#pragma once

// The memory of one document: its nodes, their texts, child arrays and attributes, taken
// from large blocks one after the other and given back all at once when the document goes.
// Nothing here is shared with another document, so nothing needs a lock.
//
// Memory the tree stops using (a replaced text, a child array that grew, a removed node)
// stays in its block until the document goes: an edit leaves little behind, and a removed
// node stays valid for as long as its document lives, so that it can be put back. Builds
// with AddressSanitizer mark such memory, the unused rest of each block and a gap after
// every allocation as unaddressable, so that a use after retiring or past the end of an
// allocation is reported as it would be for the general allocator.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "document/ShortCopy.h"

#if defined(__SANITIZE_ADDRESS__)
#define NIMRA_ARENA_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIMRA_ARENA_CHECKS 1
#endif
#endif
#ifndef NIMRA_ARENA_CHECKS
#define NIMRA_ARENA_CHECKS 0
#endif

#if NIMRA_ARENA_CHECKS
#include <sanitizer/asan_interface.h>
#endif

namespace xml {

class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() { UnpoisonAll(); }

    // size bytes aligned for any object of the tree.
    void* Allocate(std::size_t size) { return Take(FObjects, size, kAlignment); }

    // A copy of text, without alignment: texts are the other half of a file's memory.
    [[gnu::always_inline]] std::string_view Copy(std::string_view text)
    {
        if (text.empty())
            return {};
        auto* bytes = static_cast<char*>(Take(FTexts, text.size(), kCheckedAlignment));
        // Nearly every text of a file is a name, an address or a title of up to 64 bytes.
        if (text.size() <= 64)
            CopyShort(bytes, text.data(), text.size());
        else
            std::memcpy(bytes, text.data(), text.size());
        return {bytes, text.size()};
    }

    // Memory the tree no longer uses; it stays until the arena goes.
    void Retire([[maybe_unused]] const void* block, [[maybe_unused]] std::size_t size) noexcept
    {
#if NIMRA_ARENA_CHECKS
        ASAN_POISON_MEMORY_REGION(block, size);
#endif
    }

private:
    // With checks, the blocks go back to the allocator readable again.
    void UnpoisonAll() noexcept
    {
#if NIMRA_ARENA_CHECKS
        for (const Block& block : FBlocks)
            ASAN_UNPOISON_MEMORY_REGION(block.bytes.get(), block.size);
#endif
    }

    static constexpr std::size_t kAlignment = 8;
    // With checks, texts too start on the sanitizer's granule of 8 bytes, so that each can be
    // marked on its own.
    static constexpr std::size_t kCheckedAlignment = NIMRA_ARENA_CHECKS ? 8 : 1;
    static constexpr std::size_t kGap = NIMRA_ARENA_CHECKS ? 16 : 0;
    // Below the size at which the C library maps memory of its own, so that a closed
    // document's blocks serve the next one like any other freed memory.
    static constexpr std::size_t kBlockSize = 64 * 1024 - 64;

    struct Block {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size;
    };
    // Where the next allocation of one kind goes in the newest block of that kind.
    struct Cursor {
        std::byte* next = nullptr;
        std::byte* end = nullptr;
    };

    // alignment: a power of two.
    void* Take(Cursor& cursor, std::size_t size, std::size_t alignment)
    {
        // The padding to the next multiple of alignment, added as an offset so that the
        // pointer keeps its provenance.
        std::byte* at =
            cursor.next + ((0 - reinterpret_cast<std::uintptr_t>(cursor.next)) & (alignment - 1));
        if (static_cast<std::size_t>(cursor.end - at) < size + kGap) [[unlikely]] {
            // A large allocation (a long text, the child array of a big container) gets a
            // block of its own, and the current block stays in use for small ones.
            if (size + kGap > kBlockSize / 4)
                return Usable(NewBlock(size + kGap), size);
            at = NewBlock(kBlockSize);
            cursor.end = at + kBlockSize;
        }
        cursor.next = at + size + kGap;
        return Usable(at, size);
    }

    static void* Usable(std::byte* at, [[maybe_unused]] std::size_t size)
    {
#if NIMRA_ARENA_CHECKS
        ASAN_UNPOISON_MEMORY_REGION(at, size);
#endif
        return at;
    }

    std::byte* NewBlock(std::size_t size)
    {
        // Room in the list first (doubling), so that the push cannot fail once the block is
        // allocated.
        if (FBlocks.size() == FBlocks.capacity())
            FBlocks.reserve(std::max<std::size_t>(8, 2 * FBlocks.size()));
        FBlocks.push_back({std::make_unique_for_overwrite<std::byte[]>(size), size});
        std::byte* start = FBlocks.back().bytes.get();
#if NIMRA_ARENA_CHECKS
        ASAN_POISON_MEMORY_REGION(start, size);
#endif
        return start;
    }

    Cursor FObjects;
    Cursor FTexts;
    std::vector<Block> FBlocks;
};

} // namespace xml
