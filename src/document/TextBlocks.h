#pragma once

// Blocks for the text of tree nodes too long to sit in the node itself. Most are web
// addresses and titles of 16 to 64 bytes, three for each image of a channel; the general
// allocator would round each up and add its own header (a 37-byte address takes 48
// bytes). These come in steps of 8 bytes from slot pools instead; longer text goes to the
// general allocator.

#include <cstddef>
#include <type_traits>

#include "document/SlotPool.h"

namespace xml::text_blocks {

template <std::size_t N>
struct Block {
    alignas(8) unsigned char bytes[N];
};

template <std::size_t N>
using Pool = SlotPool<Block<N>>;

inline std::size_t Rounded(std::size_t size)
{
    return (size + 7) & ~std::size_t{7};
}

// Calls use with the pooled block size for size, as a constant (0: not pooled).
template <class Use>
decltype(auto) ForSize(std::size_t size, Use use)
{
    using std::integral_constant;
    switch (Rounded(size)) {
    case 16:
        return use(integral_constant<std::size_t, 16>{});
    case 24:
        return use(integral_constant<std::size_t, 24>{});
    case 32:
        return use(integral_constant<std::size_t, 32>{});
    case 40:
        return use(integral_constant<std::size_t, 40>{});
    case 48:
        return use(integral_constant<std::size_t, 48>{});
    case 56:
        return use(integral_constant<std::size_t, 56>{});
    case 64:
        return use(integral_constant<std::size_t, 64>{});
    default:
        return use(integral_constant<std::size_t, 0>{});
    }
}

inline char* Allocate(std::size_t size)
{
    return ForSize(size, [size](auto pooled) {
        if constexpr (pooled == 0)
            return static_cast<char*>(::operator new(size));
        else
            return static_cast<char*>(Pool<pooled>::Allocate(pooled));
    });
}

// Blocks for a reader that makes many texts in a row on one thread: each size's slots come
// a page at a time, without a lock for every block (see SlotPool::Run). Freed as any other.
// The runs of the seven sizes sit in one array, found by the size itself: every text's size
// is its own, and a jump to the right pool's code would be guessed wrong half the time.
class Runs {
public:
    Runs() = default;
    ~Runs()
    {
        for (std::size_t i = 0; i < kSizes; ++i)
            kPools[i].giveBack(FRuns[i]);
    }
    Runs(const Runs&) = delete;
    Runs& operator=(const Runs&) = delete;

    char* Allocate(std::size_t size)
    {
        // 9 to 64 bytes are pooled (as in ForSize); a size below 9 wraps round to a large one.
        if (!NIMRA_SLOT_POOL || size - 9 > 64 - 9)
            return text_blocks::Allocate(size);
        const std::size_t index = (size - 9) / 8;
        return static_cast<char*>(TakeSlot(FRuns[index], (index + 2) * 8, kPools[index].fill));
    }

private:
    static constexpr std::size_t kSizes = 7; // 16 to 64 bytes
    struct PoolOfSize {
        void (*fill)(RunSlots&);
        void (*giveBack)(RunSlots&) noexcept;
    };
    template <std::size_t N>
    static constexpr PoolOfSize kPool{&Pool<N>::FillRun, &Pool<N>::ReturnRun};
    static constexpr PoolOfSize kPools[kSizes] = {kPool<16>, kPool<24>, kPool<32>, kPool<40>,
                                                  kPool<48>, kPool<56>, kPool<64>};
    static_assert(Pool<16>::kSlotSize == 16 && Pool<64>::kSlotSize == 64);

    RunSlots FRuns[kSizes];
};

// size: the same as given to Allocate.
inline void Free(char* block, std::size_t size) noexcept
{
    ForSize(size, [block](auto pooled) {
        if constexpr (pooled == 0)
            ::operator delete(block);
        else
            Pool<pooled>::Free(block, pooled);
    });
}

} // namespace xml::text_blocks
