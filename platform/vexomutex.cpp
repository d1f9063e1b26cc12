#include "platform/vexomutex.h"

#include <new>

#include "platform/vexoosutils.h"

namespace Vexo {

std::atomic<MutexSeam*> Mutex::s_seam{nullptr};

Mutex* Mutex::Create(const char* name) {
    Mutex* mutex = new (std::nothrow) Mutex();
    if (mutex != nullptr && name != nullptr) OsUtils::StrLCpy(mutex->m_name, name, sizeof mutex->m_name);
    return mutex;
}

void Mutex::Destroy() { delete this; }

void Mutex::Lock() {
    if (MutexSeam* seam = s_seam.load(std::memory_order_acquire)) seam->BeforeLock(this);
    m_mutex.lock();
}

void Mutex::Unlock() {
    m_mutex.unlock();
    if (MutexSeam* seam = s_seam.load(std::memory_order_acquire)) seam->AfterUnlock(this);
}

}  // namespace Vexo
