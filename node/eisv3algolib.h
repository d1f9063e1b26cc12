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

// The library's functions: the type and member of each and the name the library exports it by,
// in the order the node's error line lists them.
#define EISV3_ALGO_FUNCTIONS(X) \
    X(PFN_eis_get_lib_version, m_eisGetEISAlgoVersion, "eis_get_lib_version") \
    X(PFN_eis3_initialize, m_eis3Initialize, "eis3_initialize") \
    X(PFN_eis3_process, m_eis3Process, "eis3_process") \
    X(PFN_eis3_process_distortion_correction, m_eis3ProcessDist, "eis3_process_distortion_correction") \
    X(PFN_eis3_process_stabilize, m_eis3processStab, "eis3_process_stabilize") \
    X(PFN_eis3_deinitialize, m_eis3Deinitialize, "eis3_deinitialize") \
    X(PFN_eis3_get_time_intervals, m_eis3GetTimeInterval, "eis3_get_time_intervals") \
    X(PFN_eis3_get_stabilization_margin_ex, m_eis3GetTotalMarginEx, "eis3_get_stabilization_margin_ex") \
    X(PFN_eis3_get_stabilization_crop_ratio_ex, m_eis3GetStabilizationCropRatioEx, \
      "eis3_get_stabilization_crop_ratio_ex") \
    X(PFN_eis_utils_log_init, m_eisUtilsLogInit, "eis_utils_log_init") \
    X(PFN_eis_utils_log_write, m_eisUtilsLogWrite, "eis_utils_log_write") \
    X(PFN_eis_utils_log_open, m_eisUtilsLogOpen, "eis_utils_log_open") \
    X(PFN_eis_utils_log_is_opened, m_eisUtilsLogIsOpened, "eis_utils_log_is_opened") \
    X(PFN_eis_utils_log_close, m_eisUtilsLogClose, "eis_utils_log_close") \
    X(PFN_eis_utils_log_flush, m_eisUtilsLogFlush, "eis_utils_log_flush") \
    X(PFN_eis_utils_log_destroy, m_eisUtilsLogDestroy, "eis_utils_log_destroy") \
    X(PFN_eis_utility_convert_to_window_regions_deployment, m_eisUtilsConvertToWindowRegionsDeployment, \
      "eis_utility_convert_to_window_regions_deployment") \
    X(PFN_eis_utility_convert_tuning, m_eisVexoUtilityToIsVeldariumInfo, kEisTuningConverterName) \
    X(PFN_eis_utility_calc_alignment_matrix, m_eisUtilityCalcAlignmentMatrix, "eis_utility_calc_alignment_matrix") \
    X(PFN_eis_utility_convert_output_stabilize_to_single_grid, m_eisVexoUtilityConvertStabilizeToGrid, \
      "eis_utility_convert_output_stabilize_to_single_grid") \
    X(PFN_eis3_get_requested_margins_and_frame_delay, m_eisGetReqMarginAndFrameDelay, \
      "eis3_get_requested_margins_and_frame_delay")

struct EISV3AlgoLib {
    // Map the library named by pEIS3LibName, resolve every function and check the version.
    // Failures are logged with `identifier` and notified to the framework for `session`; the
    // library stays mapped after a missing function or version mismatch (Unload unmaps it).
    uint32_t Load(const char* identifier, ZubHandle session);
    uint32_t Unload(const char* identifier);

    void* m_hEISAlgoLib = nullptr;
#define EISV3_ALGO_MEMBER(type, member, name) type member = nullptr;
    EISV3_ALGO_FUNCTIONS(EISV3_ALGO_MEMBER)
#undef EISV3_ALGO_MEMBER
};
