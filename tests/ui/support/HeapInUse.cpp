#include "HeapInUse.h"

#if defined(__SANITIZE_ADDRESS__)
#define NIMRA_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIMRA_HEAP_FROM_SANITIZER 1
#endif
#endif

#ifdef NIMRA_HEAP_FROM_SANITIZER
// The sanitizer runtimes of GCC and Clang both have it; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

std::size_t HeapInUse::Bytes()
{
#ifdef NIMRA_HEAP_FROM_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}
