#pragma once

// The child pointers of a tree node, in 16 bytes. Most elements of a channel file hold a
// single text, so one child sits in the list itself; more go into a block that grows by
// doubling. The list stores the pointers only: the node that holds it owns the children.
//
// The block's size is not stored: a list of n > 1 pointers has a block of
// max(4, n rounded up to a power of two) slots, or of exactly n after ShrinkToFit (one
// flag bit). Where erasing leaves the block larger than that, the extra room is only
// lost until the next growth, never overrun.
//
// A block of up to eight pointers comes from the text blocks' pools (TextBlocks.h), where
// a file's hundred thousand image elements, five children each, cost no allocator call
// and no allocator header apiece. The pool must get a block back at the size it gave it,
// which erasing would hide, so three bits of the edit count keep the block's size.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "document/TextBlocks.h"

namespace xml {

class Node;

class ChildList {
public:
    ChildList() noexcept { FOne = nullptr; }
    ~ChildList() { FreeBlock(); }
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;

    std::size_t Size() const noexcept { return FSize & kSizeMask; }
    bool Empty() const noexcept { return Size() == 0; }
    Node* operator[](std::size_t position) const noexcept { return Data()[position]; }
    Node* Back() const noexcept { return Data()[Size() - 1]; }

    // One bit that the owner of the list may use as it likes; the list only keeps it.
    bool Marked() const noexcept { return (FSize & kMarkFlag) != 0; }
    void SetMarked(bool value) noexcept
    {
        FSize = value ? (FSize | kMarkFlag) : (FSize & ~kMarkFlag);
    }

    // Counts every change to the list (added, removed). What a caller learnt about the
    // children holds for as long as this count stays the same.
    std::uint32_t Edits() const noexcept { return FEdits >> kBlockBits; }

    void PushBack(Node* child)
    {
        const std::size_t size = Size();
        if (size == kSizeMask)
            throw std::length_error("too many children");
        if (size + 1 <= Capacity()) {
            Data()[size] = child;
            SetSize(size + 1);
        } else {
            Node** block = MoveToBlock(std::max<std::size_t>(4, std::bit_ceil(size + 1)));
            block[size] = child;
            SetSize(size + 1);
        }
        CountEdit();
    }

    // Fills an empty list with count pointers at once, in a block of exactly that size: for a
    // reader that learns an element's children before it makes the element's list, and
    // takes the blocks from runs of its own.
    void Assign(Node* const* children, std::size_t count, text_blocks::Runs& blocks)
    {
        if (count > kSizeMask)
            throw std::length_error("too many children");
        if (count > 1) {
            FMany = reinterpret_cast<Node**>(blocks.Allocate(count * sizeof(Node*)));
            std::memcpy(FMany, children, count * sizeof(Node*));
            SetBlockSlots(count);
        } else if (count == 1) {
            FOne = children[0];
        }
        SetSize(count, true);
        CountEdit();
    }

    // Removes the pointer at position, keeping the order of the others.
    void Erase(std::size_t position) noexcept
    {
        Node** data = Data();
        const std::size_t size = Size();
        std::memmove(data + position, data + position + 1, (size - position - 1) * sizeof(Node*));
        Shorten(size - 1);
    }

    // Keeps the first count pointers.
    void Truncate(std::size_t count) noexcept
    {
        if (count < Size())
            Shorten(count);
    }
    void Set(std::size_t position, Node* child) noexcept { Data()[position] = child; }

    // Gives the block back to the allocator down to the pointers in use: a finished
    // element's list stops growing, so the room kept for growth would be lost.
    void ShrinkToFit()
    {
        if (OnHeap() && !Exact()) {
            MoveToBlock(Size());
            SetSize(Size(), true);
        }
    }

    // Empties the list; the caller takes over the children.
    template <class Sink>
    void MoveAllTo(Sink& sink)
    {
        for (std::size_t i = 0; i < Size(); ++i)
            sink.push_back(Data()[i]);
        FreeBlock();
        FOne = nullptr;
        FSize &= kMarkFlag;
    }

private:
    static constexpr std::uint32_t kExactFlag = 0x80000000u;
    static constexpr std::uint32_t kMarkFlag = 0x40000000u;
    static constexpr std::uint32_t kSizeMask = ~(kExactFlag | kMarkFlag);
    // The low bits of FEdits: 0 for a block from the general allocator, else the pooled
    // block's slots less one (2 to 8 slots). The edits are counted above them.
    static constexpr unsigned kBlockBits = 3;
    static constexpr std::uint32_t kBlockMask = (1u << kBlockBits) - 1;
    static constexpr std::size_t kPooledSlots = 8;
    static_assert(kPooledSlots * sizeof(Node*) <= 64, "the text pools end at 64 bytes");

    void CountEdit() noexcept { FEdits += 1u << kBlockBits; }
    // Which allocator the block about to be installed came from: a size of up to
    // kPooledSlots pointers is one of the text pools' sizes (TextBlocks.h).
    void SetBlockSlots(std::size_t count) noexcept
    {
        const std::uint32_t code =
            count <= kPooledSlots ? static_cast<std::uint32_t>(count - 1) : 0;
        FEdits = (FEdits & ~kBlockMask) | code;
    }
    static Node** AllocateBlock(std::size_t count)
    {
        return reinterpret_cast<Node**>(text_blocks::Allocate(count * sizeof(Node*)));
    }

    bool Exact() const noexcept { return (FSize & kExactFlag) != 0; }
    bool OnHeap() const noexcept { return Size() > 1; }
    std::size_t Capacity() const noexcept
    {
        const std::size_t size = Size();
        if (size <= 1)
            return 1;
        return Exact() ? size : std::max<std::size_t>(4, std::bit_ceil(size));
    }
    void SetSize(std::size_t size, bool exact = false) noexcept
    {
        FSize = static_cast<std::uint32_t>(size) | (exact ? kExactFlag : 0) | (FSize & kMarkFlag);
    }

    Node** Data() noexcept { return OnHeap() ? FMany : &FOne; }
    Node* const* Data() const noexcept { return OnHeap() ? FMany : &FOne; }

    // Copies the pointers into a new block of capacity slots, which then holds the list;
    // the caller sets the size, which must be two or more from then on.
    Node** MoveToBlock(std::size_t capacity)
    {
        Node** block = AllocateBlock(capacity);
        std::memcpy(block, Data(), Size() * sizeof(Node*));
        FreeBlock();
        FMany = block;
        SetBlockSlots(capacity);
        return block;
    }

    // The list may fall back into the object itself: a single pointer always lives there.
    void Shorten(std::size_t size) noexcept
    {
        if (OnHeap() && size <= 1) {
            Node* single = size == 1 ? FMany[0] : nullptr;
            FreeBlock();
            FOne = single;
            SetSize(size);
        } else {
            SetSize(size, Exact());
        }
        CountEdit();
    }

    void FreeBlock() noexcept
    {
        if (!OnHeap())
            return;
        // A general block is freed whatever size is given, as long as it is no pool's.
        const std::uint32_t code = FEdits & kBlockMask;
        const std::size_t bytes = code == 0 ? 0 : (code + 1) * sizeof(Node*);
        text_blocks::Free(reinterpret_cast<char*>(FMany), bytes);
    }

    union {
        Node* FOne;
        Node** FMany;
    };
    std::uint32_t FSize = 0;  // the count, kExactFlag and kMarkFlag
    std::uint32_t FEdits = 0; // the count of edits, and the block's size (kBlockBits)
};

static_assert(sizeof(ChildList) == 16);

} // namespace xml
