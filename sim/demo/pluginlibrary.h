#pragma once
// The plug-in as the framework loads it: dlopen, then its entry point ZubNodeEntry, which must be
// the one of the library this host is linked against (the one that made the set manager).
#include "platform/zubnodeinterface.h"

namespace zubdemo {

class PluginLibrary {
public:
    // Loads the plug-in at `path` and finds its entry point; says on standard error why it cannot.
    explicit PluginLibrary(const char* path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Null when the plug-in did not load or is not the one linked.
    PFN_ZubNodeEntry Entry() const { return m_entry; }

private:
    void* m_library = nullptr;
    PFN_ZubNodeEntry m_entry = nullptr;
};

}  // namespace zubdemo
