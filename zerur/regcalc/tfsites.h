#pragma once
// The units the TF and LRME code logs as: one implementation serves every IPE version and logs
// as that version's unit would, at that unit's lines.
#include "zerur/core/zerurlog.h"

inline constexpr ZeRurLogSite kTfSite17x = {"zerur/regcalc/processtf17x.cpp"};
inline constexpr ZeRurLogSite kTfSite640 = {"zerur/regcalc/processtf640.cpp"};
inline constexpr ZeRurLogSite kTfSite480 = {"zerur/regcalc/processtf480.cpp"};
inline constexpr ZeRurLogSite kTfSite680 = {"zerur/regcalc/processtf680.cpp"};
inline constexpr ZeRurLogSite kTfSite670 = {"zerur/regcalc/processtf670.cpp"};
inline constexpr ZeRurLogSite kTfSite780 = {"zerur/regcalc/processtf780.cpp"};
inline constexpr ZeRurLogSite kTfSite880 = {"zerur/regcalc/processtf880.cpp"};

// The lines a TF unit's messages carry; 0 where the version has no such message.
struct TfLines {
    int pointers[6];     // the record pointers in checking order
    int blender;         // blender-mode restriction
    int numPasses;       // "numOfPasses <= ..."
    int passIndex;       // "curPassScalingRatioLog4 < numOfPasses"
    int frames[2];       // frame-count checks of options 3 and 4
    int confidence;      // the full flow's confidence check (IPE 670 and later)
    int aiFailed;        // "TF_CalcAiParams failed"
    int aiCoefficients;  // an AI modifier's coefficient rule, "... Coefficients must comply: ..."
};

// One table per unit, in the field order above.
inline constexpr TfLines kTfLines17x = {{1304, 1305, 1306, 1307, 1308, 0}, 656, 312, 313, {0, 0}, 0, 0, 0};
inline constexpr TfLines kTfLines640 = {{1304, 1305, 1306, 1307, 1308, 0}, 656, 312, 313, {0, 0}, 0, 0, 0};
inline constexpr TfLines kTfLines480 = {{1372, 1373, 1374, 1375, 1376, 1425}, 693, 312, 313, {0, 0}, 0, 0, 0};
inline constexpr TfLines kTfLines680 = {{1626, 1627, 1628, 1629, 1630, 1700}, 824, 325, 326, {1636, 1641}, 0, 0, 0};
inline constexpr TfLines kTfLines670 = {
    {1702, 1703, 1704, 1705, 1706, 1707}, 824, 325, 326, {1713, 1718}, 1724, 1725, 819};
inline constexpr TfLines kTfLines780 = {
    {1702, 1703, 1704, 1705, 1706, 1707}, 824, 325, 326, {1713, 1718}, 1724, 1725, 819};
inline constexpr TfLines kTfLines880 = {
    {1702, 1703, 1704, 1705, 1706, 1707}, 824, 325, 326, {1713, 1718}, 1724, 1725, 819};

// The lines of the messages every version shares, logged under the shared helpers' names: the
// refinement restrictions, the warp confidence and the LNR range assertions.
struct TfSharedLines {
    int refBlockNumY = 272, refBlockSizeX = 273, refBlockSizeY = 274;
    int refOffsetX = 277, refOffsetY = 278, refHeight = 280, refWidth = 281;
    int warpConfidence = 127, lnrEndH = 38, lnrEndV = 42;
};
inline constexpr TfSharedLines kTfSharedLines{};
