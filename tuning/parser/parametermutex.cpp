#include "tuning/parser/parametermutex.h"

#include "tuning/parser/parameterlogging.h"

void ParameterMutex::Lock(bool shared) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(m_mutex);
    if (shared) {
        m_condition.wait(guard, [&] { return m_writeCount == 0 || m_writeOwner == self; });
        ++m_readers[self];
        return;
    }
    m_condition.wait(guard, [&] {
        const bool writerFree = m_writeCount == 0 || m_writeOwner == self;
        const bool readersFree =
            m_readers.empty() || (m_readers.size() == 1 && m_readers.begin()->first == self);
        return writerFree && readersFree;
    });
    if (m_writeCount > 0 && m_writeOwner == self) {
        ++m_writeCount;
    } else {
        m_writeCount = 1;
        m_writeOwner = self;
    }
}

bool ParameterMutex::HeldByThisThread() {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(m_mutex);
    return (m_writeCount > 0 && m_writeOwner == self) || m_readers.count(self) != 0;
}

void ParameterMutex::Unlock(bool shared) {
    const std::thread::id self = std::this_thread::get_id();
    bool unlockedFree = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (shared) {
            auto it = m_readers.find(self);
            if (it != m_readers.end() && --it->second == 0) m_readers.erase(it);
        } else if (m_writeCount == 0) {
            unlockedFree = true;
        } else {
            --m_writeCount;
        }
        if (m_writeCount == 0) m_writeOwner = std::thread::id();
    }
    // Every unlock wakes all waiters; each re-checks its own condition.
    m_condition.notify_all();
    // Logged outside m_mutex: the logger may be slow and takes locks of its own.
    if (unlockedFree) {
        ParameterLogging::Write(nullptr, ParameterLogging::LogError, __FILE__, __LINE__,
                                "ParameterMutex::Unlock called when lock count is zero\n");
    }
}

ParameterMutexLock::ParameterMutexLock(ParameterMutex* mutex, bool shared)
    : m_mutex(mutex), m_shared(shared), m_locked(false) {
    if (m_mutex != nullptr) {
        m_mutex->Lock(m_shared);
        m_locked = true;
    }
}

ParameterMutexLock::~ParameterMutexLock() {
    if (m_locked) m_mutex->Unlock(m_shared);
}
