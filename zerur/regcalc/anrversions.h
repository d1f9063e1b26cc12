#pragma once
// What differs between the IPE versions of the ANR calculator, as traits of the register record
// type: whether the record carries the AI modules, its category-map type, and the unit, function
// and lines under which its set validator reports the AI consistency checks.
#include "zerur/core/zerurlog.h"
#include "zerur/regcalc/anrregisters.h"

// The lines an ANR pass unit's messages carry; 0 where the version has no such message.
struct AnrPassLines {
    // The multi-pass flow.
    int nullContext;
    int nullFw;
    int size;
    // The flows of the versions with AI modules: the register and category-map arrays, a refused
    // optical centre, a failed AI step and the AI step's coefficient rule per module.
    int nullRegs = 0;
    int nullCatmap = 0;
    int centreFail = 0;
    int aiFail = 0;
    int aiMods[3] = {};
    // The set validator's AI consistency checks.
    int setCylpfMod0 = 0;
    int setCylpfMod1 = 0;
    int setDcBlend2Mod2 = 0;
    int setLowerPassMod2 = 0;
};

// One table per unit, in the field order above.
inline constexpr AnrPassLines kAnrPass17xLines = {29, 30, 113};
inline constexpr AnrPassLines kAnrPass480Lines = {29, 30, 113};
inline constexpr AnrPassLines kAnrPass640Lines = {29, 30, 113};
inline constexpr AnrPassLines kAnrPass680Lines = {29, 30, 113};
inline constexpr AnrPassLines kAnrPass690Lines = {33, 34, 120};
// IPE 692 reports with the lines of IPE 690.
inline constexpr AnrPassLines kAnrPass692Lines = kAnrPass690Lines;
inline constexpr AnrPassLines kAnrPass670Lines = {32, 35, 114, 33, 34, 153, 165, {44, 85, 126}, 183, 188, 194, 200};
inline constexpr AnrPassLines kAnrPass780Lines = {168, 171, 250, 169, 170, 289, 301, {44, 85, 126}, 319, 324, 330, 336};
inline constexpr AnrPassLines kAnrPass880Lines = {32, 35, 114, 33, 34, 153, 165, {44, 85, 126}, 183, 188, 194, 200};

struct AnrAiSetSite {
    ZeRurLogSite unit;
    const char* function;
    AnrPassLines lines;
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

inline constexpr AnrAiSetSite kAnr670AiSet = {
    {"zerur/regcalc/Process_AnrPass670"}, "ANR_ValidateZeRurRegs670", kAnrPass670Lines};
inline constexpr AnrAiSetSite kAnr780AiSet = {
    {"zerur/regcalc/Process_AnrPass780"}, "ANR_ValidateZeRurRegs780", kAnrPass780Lines};
inline constexpr AnrAiSetSite kAnr880AiSet = {
    {"zerur/regcalc/Process_AnrPass880"}, "ANR_ValidateZeRurRegs880", kAnrPass880Lines};

template <>
struct AnrVersion<IPEANRRegCmd670> : AnrAiVersion<IPEANRCatmapData670, kAnr670AiSet> {};
template <>
struct AnrVersion<IPEANRRegCmd780> : AnrAiVersion<IPEANRCatmapData, kAnr780AiSet> {};
template <>
struct AnrVersion<IPEANRRegCmd880> : AnrAiVersion<IPEANRCatmapData, kAnr880AiSet> {};

// Where a version's multi-pass flow reports its own messages. The AI step of the versions with AI
// modules reports its coefficient rule from the AI unit.
struct AnrFlowSite {
    ZeRurLogSite unit;
    const char* function;
    AnrPassLines lines;
    ZeRurLogSite aiUnit = {};
};

inline constexpr AnrFlowSite kAnr17xFlow = {
    {"zerur/regcalc/Process_AnrPass17x"}, "ANR_FlowProcessZeRur17x", kAnrPass17xLines};
inline constexpr AnrFlowSite kAnr480Flow = {
    {"zerur/regcalc/Process_AnrPass480"}, "ANR_FlowProcessZeRur480", kAnrPass480Lines};
inline constexpr AnrFlowSite kAnr640Flow = {
    {"zerur/regcalc/Process_AnrPass640"}, "ANR_FlowProcessZeRur640", kAnrPass640Lines};
inline constexpr AnrFlowSite kAnr680Flow = {
    {"zerur/regcalc/Process_AnrPass680"}, "ANR_FlowProcessZeRur680", kAnrPass680Lines};
inline constexpr AnrFlowSite kAnr690Flow = {
    {"zerur/regcalc/Process_AnrPass690"}, "ANR_FlowProcessZeRur690", kAnrPass690Lines};
inline constexpr AnrFlowSite kAnr692Flow = {
    {"zerur/regcalc/Process_AnrPass692"}, "ANR_FlowProcessZeRur692", kAnrPass692Lines};
inline constexpr AnrFlowSite kAnr670Flow = {
    {"zerur/regcalc/Process_AnrPass670"}, "ANR_FlowProcessZeRur670", kAnrPass670Lines, {"zerur/regcalc/Process_AnrAi"}};
// IPE 780 reports its AI step from its own unit.
inline constexpr AnrFlowSite kAnr780Flow = {{"zerur/regcalc/Process_AnrPass780"},
                                            "ANR_FlowProcessZeRur780",
                                            kAnrPass780Lines,
                                            {"zerur/regcalc/Process_AnrPass780"}};
inline constexpr AnrFlowSite kAnr880Flow = {
    {"zerur/regcalc/Process_AnrPass880"}, "ANR_FlowProcessZeRur880", kAnrPass880Lines, {"zerur/regcalc/Process_AnrAi"}};
