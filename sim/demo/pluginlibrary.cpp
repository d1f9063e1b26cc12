/*
 * Hands out the entry point only after the library has loaded and the checks have passed; a
 * failure leaves m_entry null, and the destructor closes what was opened, after which the entry
 * point must not be called.
 */
#include "sim/demo/pluginlibrary.h"

#include <dlfcn.h>

#include <cstdio>

namespace zubdemo {

PluginLibrary::PluginLibrary(const char* path) {
    // RTLD_NOW reports unresolved functions here rather than at their first call.
    m_library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (m_library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return;
    }
    auto entry = reinterpret_cast<PFN_ZubNodeEntry>(dlsym(m_library, "ZubNodeEntry"));
    if (entry == nullptr) {
        std::fprintf(stderr, "%s lacks ZubNodeEntry\n", path);
        return;
    }
    // The node must be the one of the library that made the set manager.
    if (reinterpret_cast<void*>(entry) != dlsym(RTLD_DEFAULT, "ZubNodeEntry")) {
        std::fprintf(stderr, "%s is not the plug-in this host is linked against\n", path);
        return;
    }
    m_entry = entry;
}

PluginLibrary::~PluginLibrary() {
    if (m_library != nullptr) dlclose(m_library);
}

}  // namespace zubdemo
