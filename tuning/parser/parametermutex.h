#pragma once
// ParameterMutex: the re-entrant reader-writer lock of the tuning framework, and its scope
// guard ParameterMutexLock.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

class ParameterMutex {
public:
    ParameterMutex() = default;
    ParameterMutex(const ParameterMutex&) = delete;
    ParameterMutex& operator=(const ParameterMutex&) = delete;

    // Takes the lock shared or exclusively. Re-entrant in both kinds; an exclusive holder may
    // also take it shared, and the only reader may take it exclusively.
    void Lock(bool shared);
    // Gives back one hold of the kind named; it must match the kind of the Lock.
    void Unlock(bool shared);
    // Whether the calling thread holds the lock, shared or exclusively.
    bool HeldByThisThread();

private:
    std::mutex m_mutex;                         // guards the members below
    int m_writeCount = 0;                       // nesting depth of the exclusive hold
    std::thread::id m_writeOwner;               // exclusive holder; none when m_writeCount is 0
    std::map<std::thread::id, uint32_t> m_readers;  // shared holds per thread
    std::condition_variable m_condition;        // every waiter waits here; every unlock wakes all
};

// Locks a ParameterMutex for the scope: shared or exclusively as asked.
class ParameterMutexLock {
public:
    ParameterMutexLock(ParameterMutex* mutex, bool shared);
    ~ParameterMutexLock();
    ParameterMutexLock(const ParameterMutexLock&) = delete;
    ParameterMutexLock& operator=(const ParameterMutexLock&) = delete;

private:
    ParameterMutex* m_mutex;
    bool m_shared;
    bool m_locked;
};
