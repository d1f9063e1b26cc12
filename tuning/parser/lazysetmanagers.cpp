#include "tuning/parser/lazysetmanagers.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "tuning/parser/parametersetmanager.h"

namespace {

// The list and its lock, made on first use and never destroyed, so that a set manager destroyed
// while the process ends still finds them.
struct Listed {
    std::mutex mutex;
    std::vector<ParameterSetManager*> managers;
    // How many are listed, read without the lock: offers are rare, lookups are not.
    std::atomic<uint32_t> count{0};
};

Listed& List() {
    static Listed* const list = new Listed();
    return *list;
}

}  // namespace

void LazySetManagers::Add(ParameterSetManager* manager) {
    Listed& list = List();
    std::lock_guard<std::mutex> lock(list.mutex);
    if (manager->m_lazyListed) return;
    list.managers.push_back(manager);
    manager->m_lazyListed = true;
    list.count.fetch_add(1, std::memory_order_release);
}

void LazySetManagers::Remove(ParameterSetManager* manager) {
    Listed& list = List();
    {
        std::lock_guard<std::mutex> lock(list.mutex);
        if (!manager->m_lazyListed) return;
        list.managers.erase(std::find(list.managers.begin(), list.managers.end(), manager));
        manager->m_lazyListed = false;
        list.count.fetch_sub(1, std::memory_order_release);
    }
    // Offers already under way finish first; no new one finds it.
    while (manager->m_offers.load(std::memory_order_acquire) != 0) std::this_thread::yield();
}

void LazySetManagers::GiveBack(const ParameterSetManager* except, ParameterModule* module, const ModuleName& key) {
    Listed& list = List();
    if (module == nullptr || list.count.load(std::memory_order_acquire) == 0) return;
    // Each set manager asked is held on the list (its offer count raised) rather than under the
    // list's lock, which no one holds while waiting for anything else.
    std::vector<ParameterSetManager*> asked;
    {
        std::lock_guard<std::mutex> lock(list.mutex);
        asked.reserve(list.managers.size());
        for (ParameterSetManager* manager : list.managers) {
            if (manager == except || !manager->IsLazyFileMode()) continue;
            manager->m_offers.fetch_add(1, std::memory_order_acq_rel);
            asked.push_back(manager);
        }
    }
    bool taken = false;
    for (ParameterSetManager* manager : asked) {
        if (!taken) taken = manager->GiveBackIfCounted(module, key);
        manager->m_offers.fetch_sub(1, std::memory_order_acq_rel);
    }
}
