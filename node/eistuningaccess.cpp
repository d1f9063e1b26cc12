#include "node/eistuningaccess.h"

#include <atomic>

namespace EisTuning {

namespace {

// Reads records through the tuning registry's typed accessors. The registry and the EIS, ICA and
// LDC record types are not part of the build yet: until they are, every lookup finds nothing.
class RegistrySource final : public Source {
public:
    const void* GetEisRecord(void*, EisVersion, const ModeLevel*, uint32_t) override { return nullptr; }
    const void* GetGridRecord(void*, GridSource, const ModeLevel*, uint32_t) override { return nullptr; }
    bool ReadGridView(GridSource, const void*, GridView*) override { return false; }
};

RegistrySource g_registrySource;
std::atomic<Source*> g_source{nullptr};

}  // namespace

const char* EisVersionText(EisVersion version) {
    switch (version) {
        case EisVersion::V13: return "1_3_0";
        case EisVersion::V14: return "1_4_0";
        case EisVersion::V15: return "1_5_0";
        case EisVersion::V16: return "1_6_0";
        default: return "none";
    }
}

Source& ActiveSource() {
    Source* source = g_source.load();
    return source != nullptr ? *source : g_registrySource;
}

Source* SetSource(Source* source) { return g_source.exchange(source); }

}  // namespace EisTuning
