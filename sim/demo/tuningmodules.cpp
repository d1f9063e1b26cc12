/*
 * Looks up four tuning modules under one all-zero mode and keeps just their names and version
 * text, so no record outlives its lookup. The lens record name comes from the use case alone,
 * whether or not the manager holds that module.
 */
#include "sim/demo/tuningmodules.h"

#include <cstdio>

#include "node/eistuningaccess.h"
#include "tuning/generated/eis_1_6_0.h"
#include "tuning/generated/ica_2_0_0.h"
#include "tuning/generated/ica_3_0_0.h"
#include "tuning/generated/ldc_1_1_1.h"
#include "tuning/registry/tuningsetmanager.h"

namespace zubdemo {

namespace {

template <typename Record>
void Found(const char* name, Record* record, std::vector<FoundModule>* list) {
    if (record == nullptr) return;
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d.%d", record->module_version.major_revision,
                  record->module_version.minor_revision, record->module_version.incr_revision);
    // The version is copied but the name stays a bare pointer, so it must outlive the list, as
    // string literals do.
    list->push_back({name, text});
    // Comes last because the version is read from the record.
    record->Release();
}

}  // namespace

std::vector<FoundModule> ModulesFound(TuningSetManager& manager) {
    const TuningMode root[] = {{0, 0, 0}};
    std::vector<FoundModule> list;
    Found("eis16_sw", manager.GetModule_eis16_sw(root, 1, nullptr), &list);
    Found("ica20_ipe_module1", manager.GetModule_ica20_ipe_module1(root, 1, nullptr), &list);
    Found("ica30_ipe_module1", manager.GetModule_ica30_ipe_module1(root, 1, nullptr), &list);
    Found("ldc11_sw_v2", manager.GetModule_ldc11_sw_v2(root, 1, nullptr), &list);
    return list;
}

std::string ModuleList(const std::vector<FoundModule>& modules) {
    std::string text;
    // The separator is chosen before the entry is appended, so the first gets none.
    for (const FoundModule& m : modules) text += (text.empty() ? "" : ", ") + std::string(m.name) + " " + m.version;
    return text;
}

const char* LensRecordName(uint32_t usecase) {
    switch (EisTuning::SelectGridSource(usecase)) {
        case EisTuning::GridSource::Ica20: return "ica20_ipe_module1";
        case EisTuning::GridSource::Ica30: return "ica30_ipe_module1";
        case EisTuning::GridSource::Ldc11: return "ldc11_sw_v2";
        // Callers must check for null before building a string.
        default: return nullptr;
    }
}

}  // namespace zubdemo
