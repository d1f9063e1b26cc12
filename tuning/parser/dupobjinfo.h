#pragma once
// DupObjInfo: the registry record of one shared loaded object (an array or a string that the
// entries of one duplicate group load once), identified by its loader call site and count.
#include <atomic>
#include <cstddef>
#include <cstdint>

class DupObjInfo {
public:
    DupObjInfo(uint32_t count, const char* file, uint32_t line) : m_count(count), m_file(file), m_line(line) {}

    // Objects of the framework allocator (Vexo::Alloc::kObject, given back as kObjectFree).
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // Drops one reference. On the last one the object address is cleared and true returned.
    bool Release();
    // Same call site (file text and line) as given.
    bool SameSite(const char* file, uint32_t line) const;

    void* m_object = nullptr;     // the shared object; null once released
    uint32_t m_count;             // element count
    const char* m_file;           // call-site source file
    uint32_t m_line;              // call-site line
    std::atomic<uint32_t> m_refCount{0};
};
