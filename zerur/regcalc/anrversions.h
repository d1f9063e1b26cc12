#pragma once
// What differs between the IPE versions of the ANR calculator, as traits of the register record
// type: whether the record carries the AI modules, its category-map type, and the unit, function
// and lines under which its set validator reports the AI consistency checks.
#include "zerur/core/zerurlog.h"
#include "zerur/regcalc/anrregisters.h"

struct AnrAiSetSite {
    ZeRurLogSite unit;
    const char* function;
    int cylpfMod0Line;
    int cylpfMod1Line;
    int dcBlend2Mod2Line;
    int lowerPassMod2Line;
};

template <typename T>
struct AnrVersion {
    static constexpr bool kHasAi = false;
};

// The versions with AI modules: their category-map record and the site of their set validator.
template <typename C, const AnrAiSetSite& site>
struct AnrAiVersion {
    static constexpr bool kHasAi = true;
    using Catmap = C;
    static constexpr const AnrAiSetSite& kAiSet = site;
};

inline constexpr AnrAiSetSite kAnr670AiSet = {{"zerur/regcalc/Process_AnrPass670"}, "ANR_ValidateZeRurRegs670", 183, 188,
                                              194, 200};
inline constexpr AnrAiSetSite kAnr780AiSet = {{"zerur/regcalc/Process_AnrPass780"}, "ANR_ValidateZeRurRegs780", 319, 324,
                                              330, 336};
inline constexpr AnrAiSetSite kAnr880AiSet = {{"zerur/regcalc/Process_AnrPass880"}, "ANR_ValidateZeRurRegs880", 183, 188,
                                              194, 200};

template <>
struct AnrVersion<IPEANRRegCmd670> : AnrAiVersion<IPEANRCatmapData670, kAnr670AiSet> {};
template <>
struct AnrVersion<IPEANRRegCmd780> : AnrAiVersion<IPEANRCatmapData, kAnr780AiSet> {};
template <>
struct AnrVersion<IPEANRRegCmd880> : AnrAiVersion<IPEANRCatmapData, kAnr880AiSet> {};

// Where a version's multi-pass flow reports its own messages. The flows of the versions with AI
// modules also check the register and category-map arrays and report a refused optical centre
// and a failed AI step; their AI step reports the coefficient rule from its own unit and lines.
struct AnrFlowSite {
    ZeRurLogSite unit;
    const char* function;
    int nullContextLine;
    int nullFwLine;
    int sizeLine;
    // Sites only the flows with AI modules report from.
    int nullRegsLine = 0;
    int nullCatmapLine = 0;
    int centreFailLine = 0;
    int aiFailLine = 0;
    ZeRurLogSite aiUnit = {};
    int aiModLines[3] = {};
};

inline constexpr AnrFlowSite kAnr17xFlow = {{"zerur/regcalc/Process_AnrPass17x"}, "ANR_FlowProcessZeRur17x", 29, 30, 113};
inline constexpr AnrFlowSite kAnr480Flow = {{"zerur/regcalc/Process_AnrPass480"}, "ANR_FlowProcessZeRur480", 29, 30, 113};
inline constexpr AnrFlowSite kAnr640Flow = {{"zerur/regcalc/Process_AnrPass640"}, "ANR_FlowProcessZeRur640", 29, 30, 113};
inline constexpr AnrFlowSite kAnr680Flow = {{"zerur/regcalc/Process_AnrPass680"}, "ANR_FlowProcessZeRur680", 29, 30, 113};
inline constexpr AnrFlowSite kAnr690Flow = {{"zerur/regcalc/Process_AnrPass690"}, "ANR_FlowProcessZeRur690", 33, 34, 120};
// IPE 692 reports with the lines of IPE 690.
inline constexpr AnrFlowSite kAnr692Flow = {{"zerur/regcalc/Process_AnrPass692"}, "ANR_FlowProcessZeRur692", 33, 34, 120};
inline constexpr AnrFlowSite kAnr670Flow = {{"zerur/regcalc/Process_AnrPass670"}, "ANR_FlowProcessZeRur670", 32, 35, 114,
                                            33, 34, 153, 165, {"zerur/regcalc/Process_AnrAi"}, {44, 85, 126}};
// IPE 780 reports its AI step from its own unit.
inline constexpr AnrFlowSite kAnr780Flow = {{"zerur/regcalc/Process_AnrPass780"}, "ANR_FlowProcessZeRur780", 168, 171, 250,
                                            169, 170, 289, 301, {"zerur/regcalc/Process_AnrPass780"}, {44, 85, 126}};
inline constexpr AnrFlowSite kAnr880Flow = {{"zerur/regcalc/Process_AnrPass880"}, "ANR_FlowProcessZeRur880", 32, 35, 114,
                                            33, 34, 153, 165, {"zerur/regcalc/Process_AnrAi"}, {44, 85, 126}};
