/*
 * Picks the heap counter at compile time: the sanitizer runtime's own when address or thread
 * sanitizing is on, found through GCC's macros or Clang's feature test, otherwise glibc's
 * mallinfo2.
 */
#include "testing/heapusage.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZUB_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZUB_SANITIZER_HEAP 1
#endif
#endif

#if defined(ZUB_SANITIZER_HEAP)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace zubtest {

size_t HeapBytesInUse() {
#if defined(ZUB_SANITIZER_HEAP)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace zubtest
