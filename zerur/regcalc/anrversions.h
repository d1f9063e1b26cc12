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
