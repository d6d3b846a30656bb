#pragma once

// Blocks for the text of tree nodes too long to sit in the node itself. Most are web
// addresses and titles of 16 to 64 bytes, three for each image of a channel; the general
// allocator would round each up and add its own header (a 37-byte address takes 48
// bytes). These come in steps of 8 bytes from slot pools instead; longer text goes to the
// general allocator.

#include <cstddef>
#include <tuple>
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
class Runs {
public:
    char* Allocate(std::size_t size)
    {
        return ForSize(size, [this, size](auto pooled) {
            if constexpr (pooled == 0)
                return static_cast<char*>(::operator new(size));
            else
                return static_cast<char*>(std::get<typename Pool<pooled>::Run>(FRuns).Take());
        });
    }

private:
    std::tuple<Pool<16>::Run, Pool<24>::Run, Pool<32>::Run, Pool<40>::Run, Pool<48>::Run,
               Pool<56>::Run, Pool<64>::Run>
        FRuns;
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
