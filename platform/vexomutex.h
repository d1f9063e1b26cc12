#pragma once
// Stand-in for the framework's platform mutex: created by name, locked, unlocked, destroyed.
#include <mutex>

namespace Vexo {

class Mutex {
public:
    // A new mutex with the given name (for diagnostics); null when it cannot be made.
    static Mutex* Create(const char* name);
    // Releases the mutex; it must not be held.
    void Destroy();
    void Lock();
    void Unlock();
    const char* Name() const { return m_name; }

private:
    Mutex() = default;
    ~Mutex() = default;
    std::mutex m_mutex;
    char m_name[64] = {};
};

}  // namespace Vexo
