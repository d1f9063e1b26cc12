#pragma once
// The units the TF and LRME code logs as: one implementation serves every IPE version and logs
// as that version's unit would.
#include "zerur/core/zerurlog.h"

inline constexpr ZeRurLogSite kTfSite17x = {"zerur/regcalc/processtf17x.cpp"};
inline constexpr ZeRurLogSite kTfSite640 = {"zerur/regcalc/processtf640.cpp"};
inline constexpr ZeRurLogSite kTfSite480 = {"zerur/regcalc/processtf480.cpp"};
inline constexpr ZeRurLogSite kTfSite680 = {"zerur/regcalc/processtf680.cpp"};
inline constexpr ZeRurLogSite kTfSite670 = {"zerur/regcalc/processtf670.cpp"};
inline constexpr ZeRurLogSite kTfSite780 = {"zerur/regcalc/processtf780.cpp"};
inline constexpr ZeRurLogSite kTfSite880 = {"zerur/regcalc/processtf880.cpp"};
