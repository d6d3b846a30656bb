#pragma once

// Bytes the process's heap hands out at the moment: what the live data costs, apart from
// pages the allocator keeps. Under AddressSanitizer its own count, which leaves freed
// memory in quarantine out.

#include <cstddef>

namespace HeapInUse {

std::size_t Bytes();

} // namespace HeapInUse
