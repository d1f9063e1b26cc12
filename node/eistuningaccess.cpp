/*
 * Fetches stabilisation and lens-distortion records from a camera's tuning set manager, condenses
 * the grid part of a distortion record into a GridView, and returns records to the manager they
 * came from. Calls go through ActiveSource(), which yields an installed source or else the
 * registry-backed one defined here. Records travel as untyped pointers, so the same EisVersion or
 * GridSource must accompany a record from fetch through reading to give-back: that value alone
 * picks the cast. The tables in a GridView are pointers taken from the record, not copies, so they
 * are of use only while the record is held.
 */
#include "node/eistuningaccess.h"

#include <atomic>
#include <cstddef>
#include <iterator>

#include "node/eisv3cameras.h"
#include "tuning/generated/eis_1_3_0.h"
#include "tuning/generated/eis_1_4_0.h"
#include "tuning/generated/eis_1_5_0.h"
#include "tuning/generated/eis_1_6_0.h"
#include "tuning/generated/ica_2_0_0.h"
#include "tuning/generated/ica_3_0_0.h"
#include "tuning/generated/ldc_1_1_1.h"
#include "tuning/registry/tuningsetmanager.h"

namespace EisTuning {

namespace {

// The node's branches hold the default mode and at most a sensor mode.
constexpr uint32_t kMaxBranchLevels = 2;

// The framework's tuning branch from the node's; false when the branch cannot be handed on.
bool ToTuningModes(const ModeLevel* branch, uint32_t levels, TuningMode (&modes)[kMaxBranchLevels]) {
    // A branch with too many levels is refused rather than cut short, since a shortened branch
    // would name a different mode.
    if (branch == nullptr || levels == 0 || levels > kMaxBranchLevels) return false;
    for (uint32_t i = 0; i < levels; ++i) modes[i] = {branch[i].modeType, branch[i].subMode, 0};
    return true;
}

// The first element of a counted list, or null when the list is empty.
template <typename T>
const T* First(uint32_t count, const T* items) {
    // A null list with a non-zero count also comes out as null, so callers need just one test
    // after each step.
    return count != 0 ? items : nullptr;
}

// A float of the tuning file as an unsigned value; values outside the unsigned range (and NaN)
// are clamped instead of converted, which would be undefined.
uint32_t FloatToUnsigned(float value) {
    // The negated comparison is deliberate in form: every comparison with NaN is false, so NaN
    // leaves here together with zero and negative values.
    if (!(value > 0.0f)) return 0;
    // The limit is 2^32, which a float holds exactly; 4294967295 would round up to it. The largest
    // float below the limit, 4294967040, still converts.
    if (value >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}

// ICA 2.0: the first region of the chain lens position -> lens zoom -> exposure.
bool ReadIca20(const ica_2_0_0::veldarium_ica20Type& record, GridView* view) {
    // The flags are stored before any step that can fail, so after a false result the caller still
    // sees that the grids were marked valid.
    view->inputToOutputValid = record.veldarium_ica20_reserve.distorted_input_to_undistorted_ldc_grid_valid;
    view->outputToInputValid = record.veldarium_ica20_reserve.undistorted_to_lens_distorted_output_ld_grid_valid;
    // A cleared flag counts as success without tables: the four pointers stay null, and callers
    // must check the flags before using them.
    if (view->inputToOutputValid == 0 || view->outputToInputValid == 0) return true;
    const auto& core = record.veldarium_ica20_core;
    const auto* position = First(core.mod_ica20_lens_posn_dataCount, core.mod_ica20_lens_posn_data);
    if (position == nullptr) return false;
    const auto* zoom = First(position->lens_posn_data.mod_ica20_lens_zoom_dataCount,
                             position->lens_posn_data.mod_ica20_lens_zoom_data);
    if (zoom == nullptr) return false;
    const auto* exposure = First(zoom->lens_zoom_data.mod_ica20_aec_dataCount, zoom->lens_zoom_data.mod_ica20_aec_data);
    if (exposure == nullptr) return false;
    const ica_2_0_0::ica20_rgn_dataType& region = exposure->ica20_rgn_data;
    view->in2outX = region.distorted_input_to_undistorted_ldc_grid_x_tab.distorted_input_to_undistorted_ldc_grid_x;
    view->in2outY = region.distorted_input_to_undistorted_ldc_grid_y_tab.distorted_input_to_undistorted_ldc_grid_y;
    view->out2inX = region.ctc_grid_x_tab.ctc_grid_x;
    view->out2inY = region.ctc_grid_y_tab.ctc_grid_y;
    return true;
}

// ICA 3.0: as ICA 2.0, with the grid geometry and the calibration domain.
bool ReadIca30(const ica_3_0_0::veldarium_ica30Type& record, GridView* view) {
    view->inputToOutputValid = record.veldarium_ica30_reserve.ld_i2u_grid_valid;
    view->outputToInputValid = record.veldarium_ica30_reserve.ld_u2i_grid_valid;
    // Stored ahead of the validity test, so a geometry value in the view does not mean that tables
    // are present.
    view->largeGeometry = record.veldarium_ica30_reserve.ld_i2u_grid_geometry;
    if (view->inputToOutputValid == 0 || view->outputToInputValid == 0) return true;
    const auto& core = record.veldarium_ica30_core;
    const auto* position = First(core.mod_ica30_lens_posn_dataCount, core.mod_ica30_lens_posn_data);
    if (position == nullptr) return false;
    const auto* zoom = First(position->lens_posn_data.mod_ica30_lens_zoom_dataCount,
                             position->lens_posn_data.mod_ica30_lens_zoom_data);
    if (zoom == nullptr) return false;
    const auto* exposure = First(zoom->lens_zoom_data.mod_ica30_aec_dataCount, zoom->lens_zoom_data.mod_ica30_aec_data);
    if (exposure == nullptr) return false;
    const ica_3_0_0::ica30_rgn_dataType& region = exposure->ica30_rgn_data;
    view->in2outX = region.ld_i2u_grid_x_tab.ld_i2u_grid_x;
    view->in2outY = region.ld_i2u_grid_y_tab.ld_i2u_grid_y;
    view->out2inX = region.ctc_grid_x_tab.ctc_grid_x;
    view->out2inY = region.ctc_grid_y_tab.ctc_grid_y;
    // The record keeps this value as a float and the view as an integer, so 2.9 is stored as 2.
    view->calibDomain = FloatToUnsigned(region.ldc_calib_domain);
    return true;
}

// LDC 1.1: the region reached from the first root by following the first child once per
// control variable after the first. A record without control variables, or whose tree ends
// before that depth, has no region to read.
bool ReadLdc11(const ldc_1_1_1::veldarium_ldc11Type& record, GridView* view) {
    const auto& reserve = record.veldarium_ldc11_reserve;
    // One flag covers both directions in this record; copying it into both fields lets callers
    // test the view alike for each source.
    view->inputToOutputValid = reserve.grid_valid;
    view->outputToInputValid = reserve.grid_valid;
    view->largeGeometry = reserve.i2u_grid_geometry;
    view->calibDomain = reserve.calib_domain;
    view->undistortedWidth = reserve.image_size_undistorted_x;
    view->undistortedHeight = reserve.image_size_undistorted_y;
    // Geometry, calibration domain and undistorted size are already in the view at this point,
    // even when the grids are not valid.
    if (reserve.grid_valid == 0) return true;
    const uint32_t depth = record.control_variables.control_var_typeCount;
    if (depth == 0) return false;
    const auto& core = record.veldarium_ldc11_core;
    const ldc_1_1_1::triggerType* node = First(core.mod_ldc11_trigger_dataCount, core.mod_ldc11_trigger_data);
    // With a depth of 3 the loop runs for levels 1 and 2: from the root to its first child, then
    // to that child's first child. First() gives null for a node without children, which ends the
    // loop before the next dereference.
    for (uint32_t level = 1; node != nullptr && level < depth; ++level) node = First(node->triggerCount, node->trigger);
    if (node == nullptr) return false;
    const ldc_1_1_1::ldc11_rgn_dataType* region = First(node->regionCount, node->region);
    if (region == nullptr) return false;
    view->in2outX = region->i2u_grid_x_tab.i2u_grid_x;
    view->in2outY = region->i2u_grid_y_tab.i2u_grid_y;
    view->out2inX = region->u2i_grid_x_tab.u2i_grid_x;
    view->out2inY = region->u2i_grid_y_tab.u2i_grid_y;
    return true;
}

// The module of a record of the registry, for the set manager's give-back.
template <typename ClassT, typename RecordT>
ParameterModule* ModuleOf(void* record) {
    // The pointer first becomes the record type it was made from, then ClassT, then
    // ParameterModule by implicit conversion. Steps between related classes can shift the address,
    // so a direct cast from void* to ParameterModule* could point to the wrong place.
    return static_cast<ClassT*>(static_cast<RecordT*>(record));
}

// Gives a record of the registry back to its set manager.
template <typename ClassT, typename RecordT>
void GiveBack(TuningSetManager* manager, const void* record) {
    // A null record is accepted, so a camera whose lookup found nothing can be passed like the
    // others.
    if (manager == nullptr || record == nullptr) return;
    manager->GiveBackRecord(const_cast<void*>(record), &ModuleOf<ClassT, RecordT>);
}

// The give-back of each kind of record the node reads, by EisVersion and by GridSource.
using GiveBackFunction = void (*)(TuningSetManager* manager, const void* record);
// Indexed by the numeric value of EisVersion, so the entries must follow the order of the enum;
// the null entry stands for None.
constexpr GiveBackFunction kEisGiveBack[] = {
    nullptr,
    &GiveBack<eis_1_3_0::veldarium_eis13TypeClass, eis_1_3_0::veldarium_eis13Type>,
    &GiveBack<eis_1_4_0::veldarium_eis14TypeClass, eis_1_4_0::veldarium_eis14Type>,
    &GiveBack<eis_1_5_0::veldarium_eis15TypeClass, eis_1_5_0::veldarium_eis15Type>,
    &GiveBack<eis_1_6_0::veldarium_eis16TypeClass, eis_1_6_0::veldarium_eis16Type>,
};
// Indexed by the numeric value of GridSource in the same way.
constexpr GiveBackFunction kGridGiveBack[] = {
    nullptr,
    &GiveBack<ica_2_0_0::veldarium_ica20TypeClass, ica_2_0_0::veldarium_ica20Type>,
    &GiveBack<ica_3_0_0::veldarium_ica30TypeClass, ica_3_0_0::veldarium_ica30Type>,
    &GiveBack<ldc_1_1_1::veldarium_ldc11TypeClass, ldc_1_1_1::veldarium_ldc11Type>,
};
// V16 has the value 4, so five entries are expected. The check compares length, not order, and a
// version added after V16 must be named here in its place.
static_assert(std::size(kEisGiveBack) == static_cast<size_t>(EisVersion::V16) + 1,
              "one give-back per EIS version");
static_assert(std::size(kGridGiveBack) == static_cast<size_t>(GridSource::Ldc11) + 1,
              "one give-back per grid source");

// Reads records through the tuning registry's typed accessors. The set manager the framework
// hands out for tuning data is the camera's TuningSetManager.
class RegistrySource final : public Source {
public:
    const void* GetEisRecord(void* setManager, EisVersion version, const ModeLevel* branch,
                             uint32_t levels) override {
        auto* manager = static_cast<TuningSetManager*>(setManager);
        TuningMode modes[kMaxBranchLevels] = {};
        if (manager == nullptr || !ToTuningModes(branch, levels, modes)) return nullptr;
        switch (version) {
            case EisVersion::V13: return manager->GetModule_eis13_sw(modes, levels, nullptr);
            case EisVersion::V14: return manager->GetModule_eis14_sw(modes, levels, nullptr);
            case EisVersion::V15: return manager->GetModule_eis15_sw(modes, levels, nullptr);
            case EisVersion::V16: return manager->GetModule_eis16_sw(modes, levels, nullptr);
            // None ends here; the null result is later accepted by the give-back as nothing to
            // return.
            default: return nullptr;
        }
    }

    const void* GetGridRecord(void* setManager, GridSource source, const ModeLevel* branch,
                              uint32_t levels) override {
        auto* manager = static_cast<TuningSetManager*>(setManager);
        TuningMode modes[kMaxBranchLevels] = {};
        if (manager == nullptr || !ToTuningModes(branch, levels, modes)) return nullptr;
        // The accessor chosen here, the cast in ReadGridView and the entry in kGridGiveBack must
        // agree on the record type for each source.
        switch (source) {
            case GridSource::Ica20: return manager->GetModule_ica20_ipe_module1(modes, levels, nullptr);
            case GridSource::Ica30: return manager->GetModule_ica30_ipe_module1(modes, levels, nullptr);
            case GridSource::Ldc11: return manager->GetModule_ldc11_sw_v2(modes, levels, nullptr);
            default: return nullptr;
        }
    }

    void GiveBackEisRecord(void* setManager, EisVersion version, const void* record) override {
        const auto index = static_cast<size_t>(version);
        // Two tests are needed: None is inside the table but has a null entry, and an enum value
        // made from an arbitrary number may lie past the end.
        if (index < std::size(kEisGiveBack) && kEisGiveBack[index] != nullptr) {
            kEisGiveBack[index](static_cast<TuningSetManager*>(setManager), record);
        }
    }

    void GiveBackGridRecord(void* setManager, GridSource source, const void* record) override {
        const auto index = static_cast<size_t>(source);
        if (index < std::size(kGridGiveBack) && kGridGiveBack[index] != nullptr) {
            kGridGiveBack[index](static_cast<TuningSetManager*>(setManager), record);
        }
    }

    bool ReadGridView(GridSource source, const void* record, GridView* view) override {
        if (record == nullptr || view == nullptr) return false;
        *view = {};
        // The reset above leaves zero in fields a source does not supply; ICA 2.0 never sets
        // largeGeometry, so it reads as 27 x 35 points.
        switch (source) {
            case GridSource::Ica20: return ReadIca20(*static_cast<const ica_2_0_0::veldarium_ica20Type*>(record), view);
            case GridSource::Ica30: return ReadIca30(*static_cast<const ica_3_0_0::veldarium_ica30Type*>(record), view);
            case GridSource::Ldc11: return ReadLdc11(*static_cast<const ldc_1_1_1::veldarium_ldc11Type*>(record), view);
            default: return false;
        }
    }
};

RegistrySource g_registrySource;
// Null stands for the registry source, so no setup call is needed. The pointer is not owned: a
// source that is replaced is not deleted here.
std::atomic<Source*> g_source{nullptr};

}  // namespace

void Source::GiveBackEisRecord(void*, EisVersion, const void*) {}
void Source::GiveBackGridRecord(void*, GridSource, const void*) {}

void GiveBackRecords(EISV3Cameras& cameras, EisVersion version, GridSource source) {
    // Looked up once, so all cameras give back to the same source even if another is installed
    // during the loop.
    Source& active = ActiveSource();
    const bool ldc = source == GridSource::Ldc11;
    for (ZubEISSensorData& camera : cameras.m_perCameraData) {
        active.GiveBackEisRecord(camera.pTuningSetManager, version, camera.pEISVeldarium);
        // The source decides which of the two fields holds the grid record as well as its type, so
        // it must be the one used for the lookup.
        active.GiveBackGridRecord(camera.pTuningSetManager, source, ldc ? camera.pLDCVeldarium : camera.pICAVeldarium);
        // With the pointers cleared, a second call passes null records and the registry source
        // returns nothing twice.
        camera.pEISVeldarium = nullptr;
        camera.pICAVeldarium = nullptr;
        camera.pLDCVeldarium = nullptr;
    }
}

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
    // Loaded once into a local, so the null test and the dereference see the same pointer even
    // when another thread swaps the source.
    Source* source = g_source.load();
    return source != nullptr ? *source : g_registrySource;
}

// The swap is one atomic step, so the result is exactly the source that was replaced. A null
// result means the registry source was in use, and passing it back restores that.
Source* SetSource(Source* source) { return g_source.exchange(source); }

}  // namespace EisTuning
