#pragma once
// Binding of the stabilisation algorithm library: mapping it from the components folder, its
// function table, the version check and unmapping. Knows nothing of the node that owns it.
#include <cstddef>
#include <cstdint>

#include "node/eisalgointerface.h"
#include "platform/zubnodeinterface.h"

extern "C" {
// Name of the stabilisation algorithm library (a plain name, mapped from the components folder).
extern const char* pEIS3LibName;
}

constexpr const char* kEISV3DefaultLibName = "com.vyr.eisv3";
// Longest library name accepted in pEIS3LibName.
constexpr size_t kEISV3MaxLibNameLength = 128;

// The algorithm version the node is built for.
constexpr uint32_t kEISV3AlgoMajor = 1;
constexpr uint32_t kEISV3AlgoMinor = 6;
constexpr uint32_t kEISV3AlgoPatch = 0;

struct EISV3AlgoLib {
    // Map the library named by pEIS3LibName, resolve every function and check the version.
    // Failures are logged with `identifier` and notified to the framework for `session`; the
    // library stays mapped after a missing function or version mismatch (Unload unmaps it).
    uint32_t Load(const char* identifier, ZubHandle session);
    uint32_t Unload(const char* identifier);

    void* m_hEISAlgoLib = nullptr;
    PFN_eis_get_lib_version m_eisGetEISAlgoVersion = nullptr;
    PFN_eis3_initialize m_eis3Initialize = nullptr;
    PFN_eis3_process m_eis3Process = nullptr;
    PFN_eis3_process_distortion_correction m_eis3ProcessDist = nullptr;
    PFN_eis3_process_stabilize m_eis3processStab = nullptr;
    PFN_eis3_deinitialize m_eis3Deinitialize = nullptr;
    PFN_eis3_get_time_intervals m_eis3GetTimeInterval = nullptr;
    PFN_eis3_get_stabilization_margin_ex m_eis3GetTotalMarginEx = nullptr;
    PFN_eis3_get_stabilization_crop_ratio_ex m_eis3GetStabilizationCropRatioEx = nullptr;
    PFN_eis_utils_log_init m_eisUtilsLogInit = nullptr;
    PFN_eis_utils_log_write m_eisUtilsLogWrite = nullptr;
    PFN_eis_utils_log_open m_eisUtilsLogOpen = nullptr;
    PFN_eis_utils_log_is_opened m_eisUtilsLogIsOpened = nullptr;
    PFN_eis_utils_log_close m_eisUtilsLogClose = nullptr;
    PFN_eis_utils_log_flush m_eisUtilsLogFlush = nullptr;
    PFN_eis_utils_log_destroy m_eisUtilsLogDestroy = nullptr;
    PFN_eis_utility_convert_output_stabilize_to_single_grid m_eisVexoUtilityConvertStabilizeToGrid = nullptr;
    PFN_eis_utility_convert_to_window_regions_deployment m_eisUtilsConvertToWindowRegionsDeployment = nullptr;
    PFN_eis_utility_calc_alignment_matrix m_eisUtilityCalcAlignmentMatrix = nullptr;
    PFN_eis3_get_requested_margins_and_frame_delay m_eisGetReqMarginAndFrameDelay = nullptr;
    PFN_eis_utility_convert_tuning m_eisVexoUtilityToIsVeldariumInfo = nullptr;
};
