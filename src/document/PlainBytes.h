#pragma once

// Finding, eight bytes at a time, how much of a text UTF-8 output copies as it stands:
// printable ASCII, and in text outside markup none of the characters that become
// references.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xml::plain {

inline constexpr std::uint64_t kEachByte = 0x0101010101010101;
inline constexpr std::uint64_t kHighBits = kEachByte * 0x80;

// A high bit in each byte that, with the bits of mask set, equals c, and perhaps in some
// bytes after the first such.
constexpr std::uint64_t BytesEqual(std::uint64_t word, unsigned char mask, unsigned char c)
{
    const std::uint64_t x = (word | (kEachByte * mask)) ^ (kEachByte * c);
    return (x - kEachByte) & ~x & kHighBits;
}

// A high bit in each byte that is not plain, and perhaps in some bytes after the first
// such. A tab is plain but flagged: counts stop at it and the caller looks again.
template <bool Escape>
constexpr std::uint64_t NotPlainBytes(std::uint64_t word)
{
    // Below 0x20 borrows into the high bit; from 0x80 on it is set already.
    std::uint64_t flagged = ((word - kEachByte * 0x20) | word) & kHighBits;
    // & is 0x26 and ' 0x27; < is 0x3C and > 0x3E.
    static_assert(('&' | 1) == '\'' && ('<' | 2) == '>');
    if constexpr (Escape)
        flagged |= BytesEqual(word, 0, '"') | BytesEqual(word, 1, '\'') | BytesEqual(word, 2, '>');
    return flagged;
}

// How far past the size they are given the functions below may read: bytes must lie in
// a buffer with that many more after them.
inline constexpr std::size_t kReadsPast = 15;

// How many of the size bytes at bytes are plain; it may count fewer, never more.
template <bool Escape>
std::size_t PrefixByWords(const char* bytes, std::size_t size)
{
    static_assert(std::endian::native == std::endian::little, "the first byte must be the lowest");
    for (std::size_t at = 0; at < size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        if (const std::uint64_t flagged = NotPlainBytes<Escape>(word))
            return std::min(size, at + static_cast<std::size_t>(std::countr_zero(flagged)) / 8);
    }
    return size;
}

#if defined(__SSE2__)
// The same, sixteen bytes at a time, in a third of the instructions.
template <bool Escape>
std::size_t PrefixByVectors(const char* bytes, std::size_t size)
{
    for (std::size_t at = 0; at < size; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        // Signed: from 0x80 on a byte is below 0x20 too.
        __m128i flagged = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
        if constexpr (Escape) {
            const auto equal = [&v](char mask, char c) {
                return _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(mask)), _mm_set1_epi8(c));
            };
            flagged = _mm_or_si128(flagged, _mm_or_si128(equal(0, '"'), equal(1, '\'')));
            flagged = _mm_or_si128(flagged, equal(2, '>'));
        }
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(flagged)))
            return std::min(size, at + static_cast<std::size_t>(std::countr_zero(mask)));
    }
    return size;
}
#endif

template <bool Escape>
std::size_t Prefix(const char* bytes, std::size_t size)
{
#if defined(__SSE2__)
    return PrefixByVectors<Escape>(bytes, size);
#else
    return PrefixByWords<Escape>(bytes, size);
#endif
}

} // namespace xml::plain
