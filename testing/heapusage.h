#pragma once
// Bytes the process has allocated and not yet freed, through any allocator call (the framework
// allocator's and the standard library's alike), for tests that bound what an object keeps.
// Under a sanitizer its allocator counts them; otherwise the C library's heap statistics do.
#include <cstddef>

namespace zubtest {

size_t HeapBytesInUse();

}  // namespace zubtest
