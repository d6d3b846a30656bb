#pragma once

// The text a tree node owns, in 16 bytes: up to 15 bytes sit in the object itself, longer
// text in a block of its length (see TextBlocks.h). A file of 100,000 images holds over a million
// nodes, nearly all with a short name or a short text, so this is half of a std::string
// and most nodes need no second allocation.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "document/ShortCopy.h"
#include "document/TextBlocks.h"

namespace xml {

class CompactText {
public:
    using Runs = text_blocks::Runs;

    CompactText() noexcept { Clear(); }
    explicit CompactText(std::string_view text) { Assign(text, text_blocks::Allocate); }
    // The same with a long text's block from runs (see TextBlocks.h).
    CompactText(std::string_view text, Runs& runs)
    {
        Assign(text, [&runs](std::size_t size) { return runs.Allocate(size); });
    }
    ~CompactText() { Release(); }
    CompactText(const CompactText&) = delete;
    CompactText& operator=(const CompactText&) = delete;
    CompactText(CompactText&& other) noexcept
    {
        std::memcpy(FBytes, other.FBytes, sizeof FBytes);
        other.Clear();
    }
    CompactText& operator=(CompactText&& other) noexcept
    {
        if (this != &other) {
            Release();
            std::memcpy(FBytes, other.FBytes, sizeof FBytes);
            other.Clear();
        }
        return *this;
    }

    CompactText& operator=(std::string_view text)
    {
        // text may be a view of this object's own bytes: copy before letting them go.
        CompactText replacement(text);
        std::swap(FBytes, replacement.FBytes);
        return *this;
    }

    std::string_view View() const noexcept
    {
        if (OnHeap())
            return {HeapData(), HeapSize()};
        return {reinterpret_cast<const char*>(FBytes),
                kInlineCapacity - static_cast<std::size_t>(Tag())};
    }

private:
    static constexpr std::size_t kInlineCapacity = 15;
    // The last byte tells the forms apart: inline, it holds the room left (0 to 15); on the
    // heap, the first eight bytes hold the block's address and the next four its length.
    static constexpr unsigned char kHeapTag = 0xFF;

    unsigned char Tag() const noexcept { return FBytes[kInlineCapacity]; }
    bool OnHeap() const noexcept { return Tag() == kHeapTag; }
    char* HeapData() const noexcept
    {
        char* data;
        std::memcpy(&data, FBytes, sizeof data);
        return data;
    }
    std::uint32_t HeapSize() const noexcept
    {
        std::uint32_t size;
        std::memcpy(&size, FBytes + sizeof(char*), sizeof size);
        return size;
    }

    void Clear() noexcept
    {
        std::memset(FBytes, 0, sizeof FBytes);
        FBytes[kInlineCapacity] = kInlineCapacity;
    }

    // The bytes after the text are left as they are: nothing reads them.
    template <class Allocator>
    void Assign(std::string_view text, Allocator allocate)
    {
        if (text.size() <= kInlineCapacity) {
            if (!text.empty())
                CopyShort(reinterpret_cast<char*>(FBytes), text.data(), text.size());
            FBytes[kInlineCapacity] = static_cast<unsigned char>(kInlineCapacity - text.size());
            return;
        }
        if (text.size() > UINT32_MAX)
            throw std::length_error("text too long");
        const auto size = static_cast<std::uint32_t>(text.size());
        char* block = allocate(size);
        // Nearly every long text of a file is an address or title of up to 64 bytes.
        if (size <= 64)
            CopyShort(block, text.data(), size);
        else
            std::memcpy(block, text.data(), size);
        std::memcpy(FBytes, &block, sizeof block);
        std::memcpy(FBytes + sizeof block, &size, sizeof size);
        FBytes[kInlineCapacity] = kHeapTag;
    }

    void Release() noexcept
    {
        if (OnHeap())
            text_blocks::Free(HeapData(), HeapSize());
    }

    alignas(8) unsigned char FBytes[kInlineCapacity + 1];
};

static_assert(sizeof(CompactText) == 16);

} // namespace xml
