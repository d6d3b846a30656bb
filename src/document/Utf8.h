/*
 * Encodes, decodes and checks UTF-8 one character at a time. Next alone decides what is well
 * formed, and IsValid runs it over a whole text, so both agree on what is refused.
 */
#pragma once

// The few UTF-8 steps the reader and the writer share.

#include <cstddef>
#include <string>
#include <string_view>

namespace xml::utf8 {

// Above 0x10FFFF, so no decoded character can be mistaken for it.
inline constexpr char32_t kInvalid = 0xFFFFFFFF;

// Does not check c: surrogates and values past 0x10FFFF are encoded like the rest, so the caller
// must rule them out. U+20AC gives E2 82 AC.
inline void Append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes the character at pos and moves pos past it. A malformed, overlong or
// surrogate sequence gives kInvalid and moves pos by one byte.
inline char32_t Next(std::string_view s, std::size_t& pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // Reads without a check, so pos must be below s.size().
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length;
    char32_t c;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return kInvalid;
    }
    if (s.size() - pos < length) {
        ++pos;
        return kInvalid;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kInvalid;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes are
    // for. ED A0 80 gives D800, a surrogate, and is refused too.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return kInvalid;
    }
    pos += length;
    return c;
}

inline bool IsValid(std::string_view s)
{
    for (std::size_t pos = 0; pos < s.size();)
        if (Next(s, pos) == kInvalid)
            return false;
    return true;
}

} // namespace xml::utf8
