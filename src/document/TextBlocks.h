#pragma once

// Blocks for the text of tree nodes too long to sit in the node itself. Most are web
// addresses and titles of 16 to 64 bytes, three for each image of a channel; the general
// allocator would round each up and add its own header (a 37-byte address takes 48
// bytes). These come in steps of 8 bytes from slot pools instead; longer text goes to the
// general allocator.

#include <cstddef>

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

inline char* Allocate(std::size_t size)
{
    switch (Rounded(size)) {
    case 16:
        return static_cast<char*>(Pool<16>::Allocate(16));
    case 24:
        return static_cast<char*>(Pool<24>::Allocate(24));
    case 32:
        return static_cast<char*>(Pool<32>::Allocate(32));
    case 40:
        return static_cast<char*>(Pool<40>::Allocate(40));
    case 48:
        return static_cast<char*>(Pool<48>::Allocate(48));
    case 56:
        return static_cast<char*>(Pool<56>::Allocate(56));
    case 64:
        return static_cast<char*>(Pool<64>::Allocate(64));
    default:
        return static_cast<char*>(::operator new(size));
    }
}

// Blocks for a reader that makes many texts in a row on one thread: each size's slots come
// a page at a time, without a lock for every block (see SlotPool::Run). Freed as any other.
class Runs {
public:
    char* Allocate(std::size_t size)
    {
        switch (Rounded(size)) {
        case 16:
            return static_cast<char*>(F16.Take());
        case 24:
            return static_cast<char*>(F24.Take());
        case 32:
            return static_cast<char*>(F32.Take());
        case 40:
            return static_cast<char*>(F40.Take());
        case 48:
            return static_cast<char*>(F48.Take());
        case 56:
            return static_cast<char*>(F56.Take());
        case 64:
            return static_cast<char*>(F64.Take());
        default:
            return static_cast<char*>(::operator new(size));
        }
    }

private:
    Pool<16>::Run F16;
    Pool<24>::Run F24;
    Pool<32>::Run F32;
    Pool<40>::Run F40;
    Pool<48>::Run F48;
    Pool<56>::Run F56;
    Pool<64>::Run F64;
};

// size: the same as given to Allocate.
inline void Free(char* block, std::size_t size) noexcept
{
    switch (Rounded(size)) {
    case 16:
        return Pool<16>::Free(block, 16);
    case 24:
        return Pool<24>::Free(block, 24);
    case 32:
        return Pool<32>::Free(block, 32);
    case 40:
        return Pool<40>::Free(block, 40);
    case 48:
        return Pool<48>::Free(block, 48);
    case 56:
        return Pool<56>::Free(block, 56);
    case 64:
        return Pool<64>::Free(block, 64);
    default:
        return ::operator delete(block);
    }
}

} // namespace xml::text_blocks
