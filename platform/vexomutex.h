#pragma once
// Stand-in for the framework's platform mutex: created by name, locked, unlocked, destroyed.
#include <atomic>
#include <mutex>

namespace Vexo {

class Mutex;

// A test seam: told of every lock before the mutex is taken and of every unlock once it is let
// go, on the locking thread. A host that runs calls one thread at a time (a stepped simulator)
// parks a thread there that asks for a mutex another paused thread holds, and may pause one
// that lets a mutex go. Unset (null) but in such a host's runs, and then costs one load.
class MutexSeam {
public:
    virtual void BeforeLock(Mutex* mutex) = 0;
    virtual void AfterUnlock(Mutex* mutex) = 0;

protected:
    ~MutexSeam() = default;
};

class Mutex {
public:
    // A new mutex with the given name (for diagnostics); null when it cannot be made.
    static Mutex* Create(const char* name);
    // Releases the mutex; it must not be held.
    void Destroy();
    void Lock();
    void Unlock();
    const char* Name() const { return m_name; }

    // The seam every mutex reports to (null: none). Set while no thread holds or waits for one.
    static void SetSeam(MutexSeam* seam) { s_seam.store(seam, std::memory_order_release); }

private:
    Mutex() = default;
    ~Mutex() = default;
    static std::atomic<MutexSeam*> s_seam;
    std::mutex m_mutex;
    char m_name[64] = {};
};

}  // namespace Vexo
