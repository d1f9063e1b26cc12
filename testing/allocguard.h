#pragma once
// Records the allocator's outstanding-block count at construction; tests compare at the end
// so that every VexoCalloc block was given back with VexoFree.
#include <cstdint>

#include "platform/vexoalloc.h"

namespace zubtest {

class AllocGuard {
public:
    AllocGuard() : m_start(Vexo::Alloc::Outstanding()) {}
    ~AllocGuard() { Vexo::Alloc::FailAllocationAfter(0); }
    // Blocks obtained since construction and not yet given back.
    int64_t Leaked() const { return Vexo::Alloc::Outstanding() - m_start; }

private:
    int64_t m_start;
};

}  // namespace zubtest
