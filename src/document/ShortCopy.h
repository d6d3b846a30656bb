#pragma once

// Copying or comparing a few bytes without a call to memcpy or memcmp: two loads of the
// widest size that fits, which overlap in the middle, read neither before nor past the
// bytes given.

#include <cstddef>
#include <cstring>

namespace xml {

namespace short_copy {

template <std::size_t Width>
inline void Pair(char* to, const char* from, std::size_t size)
{
    char head[Width];
    char tail[Width];
    std::memcpy(head, from, Width);
    std::memcpy(tail, from + size - Width, Width);
    std::memcpy(to, head, Width);
    std::memcpy(to + size - Width, tail, Width);
}

template <std::size_t Width>
inline bool PairEqual(const char* a, const char* b, std::size_t size)
{
    return std::memcmp(a, b, Width) == 0 &&
           std::memcmp(a + size - Width, b + size - Width, Width) == 0;
}

} // namespace short_copy

// size: at most 64.
inline void CopyShort(char* to, const char* from, std::size_t size)
{
    if (size >= 16) {
        std::size_t at = 0;
        for (; size - at > 32; at += 16)
            std::memcpy(to + at, from + at, 16);
        short_copy::Pair<16>(to + at, from + at, size - at);
    } else if (size >= 8) {
        short_copy::Pair<8>(to, from, size);
    } else if (size >= 4) {
        short_copy::Pair<4>(to, from, size);
    } else if (size >= 2) {
        short_copy::Pair<2>(to, from, size);
    } else if (size == 1) {
        *to = *from;
    }
}

// Whether the size bytes at a and at b are the same; meant for names, which are short.
inline bool SameShort(const char* a, const char* b, std::size_t size)
{
    if (size > 16)
        return std::memcmp(a, b, size) == 0;
    if (size >= 8)
        return short_copy::PairEqual<8>(a, b, size);
    if (size >= 4)
        return short_copy::PairEqual<4>(a, b, size);
    if (size >= 2)
        return short_copy::PairEqual<2>(a, b, size);
    return size == 0 || *a == *b;
}

} // namespace xml
