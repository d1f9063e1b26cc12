#include "platform/vexomutex.h"

#include <new>

#include "platform/vexoosutils.h"

namespace Vexo {

Mutex* Mutex::Create(const char* name) {
    Mutex* mutex = new (std::nothrow) Mutex();
    if (mutex != nullptr && name != nullptr) OsUtils::StrLCpy(mutex->m_name, name, sizeof mutex->m_name);
    return mutex;
}

void Mutex::Destroy() { delete this; }

void Mutex::Lock() { m_mutex.lock(); }

void Mutex::Unlock() { m_mutex.unlock(); }

}  // namespace Vexo
