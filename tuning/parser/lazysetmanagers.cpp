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
    // The set managers listed now, asked in turn. Each is asked only while it is still listed,
    // its offer count raised for that offer alone (under the list's lock, which no one holds
    // while waiting for anything else): one that leaves the list waits for an offer made to it,
    // never for one still to come behind an offer to another.
    std::vector<ParameterSetManager*> listed;
    {
        std::lock_guard<std::mutex> lock(list.mutex);
        listed = list.managers;
    }
    for (ParameterSetManager* manager : listed) {
        if (manager == except) continue;
        {
            // Compared before it is touched: one that left may be gone.
            std::lock_guard<std::mutex> lock(list.mutex);
            if (std::find(list.managers.begin(), list.managers.end(), manager) == list.managers.end() ||
                !manager->IsLazyFileMode()) {
                continue;
            }
            manager->m_offers.fetch_add(1, std::memory_order_acq_rel);
        }
        const bool taken = manager->GiveBackIfCounted(module, key);
        manager->m_offers.fetch_sub(1, std::memory_order_acq_rel);
        if (taken) return;
    }
}
