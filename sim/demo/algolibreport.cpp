#include "sim/demo/algolibreport.h"

#include <cctype>

namespace zubdemo {

namespace {

// The node's names for the library's functions, as its line prints them, and the names the
// library exports them by.
struct Function {
    const char* node;
    const char* exported;
};
constexpr Function kFunctions[] = {
    {"m_eisGetEISAlgoVersion", "eis_get_lib_version"},
    {"m_eis3Initialize", "eis3_initialize"},
    {"m_eis3Process", "eis3_process"},
    {"m_eis3ProcessDist", "eis3_process_distortion_correction"},
    {"m_eis3processStab", "eis3_process_stabilize"},
    {"m_eis3Deinitialize", "eis3_deinitialize"},
    {"m_eis3GetTimeInterval", "eis3_get_time_intervals"},
    {"m_eis3GetTotalMarginEx", "eis3_get_stabilization_margin_ex"},
    {"m_eis3GetStabilizationCropRatioEx", "eis3_get_stabilization_crop_ratio_ex"},
    {"m_eisUtilsLogInit", "eis_utils_log_init"},
    {"m_eisUtilsLogWrite", "eis_utils_log_write"},
    {"m_eisUtilsLogOpen", "eis_utils_log_open"},
    {"m_eisUtilsLogIsOpened", "eis_utils_log_is_opened"},
    {"m_eisUtilsLogClose", "eis_utils_log_close"},
    {"m_eisUtilsLogFlush", "eis_utils_log_flush"},
    {"m_eisUtilsLogDestroy", "eis_utils_log_destroy"},
    {"m_eisUtilsConvertToWindowRegionsDeployment", "eis_utility_convert_to_window_regions_deployment"},
    {"m_eisVexoUtilityToIsVeldariumInfo", "eis_utility_convert_veldarium_to_is_tuning"},
    {"m_eisUtilityCalcAlignmentMatrix", "eis_utility_calc_alignment_matrix"},
    {"m_eisVexoUtilityConvertStabilizeToGrid", "eis_utility_convert_output_stabilize_to_single_grid"},
    {"m_eisGetReqMarginAndFrameDelay", "eis3_get_requested_margins_and_frame_delay"},
};

constexpr char kMissing[] = "Error Initializing one or more function pointers in Library: ";
constexpr char kInitFailed[] = "Algorithm Init Failed for exposure type: ";
constexpr char kNull[] = " (nil)";

bool NameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += i == 0 ? "" : i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace

std::vector<std::string> MissingFunctions(const std::string& nodeLine) {
    std::vector<std::string> names;
    const size_t start = nodeLine.find(kMissing);
    if (start == std::string::npos) return names;
    // Each function's value follows its name and a space; the entries are not always separated,
    // so a name is what runs back from " (nil)" to its "m_".
    for (size_t at = nodeLine.find(kNull, start); at != std::string::npos; at = nodeLine.find(kNull, at + 1)) {
        size_t begin = at;
        while (begin > start && NameCharacter(nodeLine[begin - 1])) --begin;
        const size_t name = nodeLine.find("m_", begin);
        if (name == std::string::npos || name >= at) continue;
        const std::string node = nodeLine.substr(name, at - name);
        std::string exported = node;
        for (const Function& f : kFunctions) {
            if (node == f.node) exported = f.exported;
        }
        names.push_back(exported);
    }
    return names;
}

std::string ExplainAlgorithmError(const std::string& nodeLine, const std::string& library) {
    const std::vector<std::string> missing = MissingFunctions(nodeLine);
    if (!missing.empty()) {
        const bool one = missing.size() == 1;
        return "the algorithm library " + library + " lacks " + (one ? "the function " : "the functions ") +
               Joined(missing) + ", which the node needs (the node's line above shows " + (one ? "it" : "them") +
               " as \"(nil)\")";
    }
    const size_t init = nodeLine.find(kInitFailed);
    if (init != std::string::npos) {
        return "the algorithm library " + library + " refused to initialise the stream's algorithm (its eis3_initialize "
               "failed, for exposure type " + nodeLine.substr(init + sizeof kInitFailed - 1) +
               "): the node has no algorithm instance, and the stream is not set up";
    }
    return std::string();
}

}  // namespace zubdemo
