#pragma once

// Storage for tree nodes. A file of 100,000 images is over a million nodes of the same
// size; the general allocator would add its own bookkeeping and rounding to each, an
// eighth of the tree. Here nodes sit side by side in large pages, and a freed node's
// place is taken by the next. When the last node of the program is freed (the document
// closed) the pages go back to the system.
//
// Builds with AddressSanitizer take every node from the general allocator instead, so
// that the sanitizer still sees each node on its own.

#include <cstddef>

namespace xml::pool {

void* Allocate(std::size_t size);
void Free(void* block, std::size_t size) noexcept;

}  // namespace xml::pool
