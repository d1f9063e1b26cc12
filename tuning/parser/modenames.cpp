/*
 * Turns the numbers of a tuning mode into their display names by plain array indexing. A mode type
 * picks one mode name and, at the same index, one table of sub-mode names in which the sub mode is
 * then looked up. The position of a string in its array is therefore the whole mapping. Numbers
 * outside an array give null, and the strings are literals, so callers may keep the pointers and
 * must not free them.
 */
#include "tuning/parser/modenames.h"

#include <cstddef>

namespace {

// The index is the mode type, so 2 gives "Usecase". The order has to match kSubModeTables below.
constexpr const char* kModeNames[] = {"Default", "Sensor", "Usecase", "Feature1", "Feature2", "Scene", "Effect"};

constexpr const char* kUsecaseNames[] = {"Preview",  "Snapshot",          "Video",    "ZSL",
                                         "Liveshot", "SnapshotReprocess", "IDEALRAW", "IdealRawReprocess"};

constexpr const char* kFeature1Names[] = {"None",           "ISPHDR",      "ADRC",            "inSensorHDR3Exp",
                                          "MFHDRPreFusion", "MFHDRFusion", "MFHDRPostFusion", "FDProcess"};

// Inserting a name in the middle would shift the number of every name after it: "HDR10P" is 19
// only because 19 names stand before it.
constexpr const char* kFeature2Names[] = {"None",
                                          "OISCapture",
                                          "HLG",
                                          "HDR10",
                                          "MFNRBlend",
                                          "MFNRPostFilter",
                                          "AIDenoiserMFNRBlend",
                                          "AIDenoiserMFNRPostFilter",
                                          "NoxMFNRBlend",
                                          "NoxMFNRPostFilter",
                                          "NoxPostFusion",
                                          "MMFBlend",
                                          "MMFEqualization",
                                          "MMFPostFilter",
                                          "VBSE",
                                          "NoxMMFBlend",
                                          "NoxMMFEqualization",
                                          "NoxMMFPostFilter",
                                          "NoxShortExp",
                                          "HDR10P",
                                          "HDR10PStats",
                                          "BokehSB",
                                          "BokehESB",
                                          "ViULLMCTF1",
                                          "ViULLMCTF2"};

constexpr const char* kSceneNames[] = {"None",      "Landscape", "Snow",      "Beach",   "Sunset",   "Night",
                                       "Portrait",  "BackLight", "Sports",    "AntiShake", "Flowers", "CandleLight",
                                       "Fireworks", "Party",     "NightPortrait", "Theater", "Action", "AR",
                                       "FacePriority", "Barcode", "BestShot", "AICam"};

constexpr const char* kEffectNames[] = {"None",     "Mono",   "Sepia",   "Negative", "Solarize",   "Posterize",
                                        "Aqua",     "Emboss", "Sketch",  "Neon",     "Blackboard", "Whiteboard"};

// Keeps the length beside the pointer, since the arrays differ in length and a bare pointer would
// lose it.
struct SubModeTable {
    const char* const* names;
    size_t count;
};

// Taking the array by reference lets N be deduced, so a count can't drift from its array when
// names are added.
template <size_t N>
constexpr SubModeTable Table(const char* const (&names)[N]) {
    return SubModeTable{names, N};
}

// Indexed by mode type; Default and Sensor have no sub-mode names.
constexpr SubModeTable kSubModeTables[] = {
    {nullptr, 0},          {nullptr, 0},           Table(kUsecaseNames), Table(kFeature1Names),
    Table(kFeature2Names), Table(kSceneNames),     Table(kEffectNames),
};

// Compares the lengths only; the order of the two arrays still has to be kept in step by hand.
static_assert(sizeof(kModeNames) / sizeof(kModeNames[0]) == sizeof(kSubModeTables) / sizeof(kSubModeTables[0]),
              "one sub-mode table per mode type");

}  // namespace

namespace ModeNames {

const char* GetModeName(uint16_t modeType) {
    return modeType < sizeof(kModeNames) / sizeof(kModeNames[0]) ? kModeNames[modeType] : nullptr;
}

// For example, type 2 with sub mode 3 gives "ZSL", while type 2 with sub mode 8 is past the eight
// usecase names and gives null.
const char* GetSubModeName(uint16_t modeType, uint16_t subMode) {
    if (modeType >= sizeof(kSubModeTables) / sizeof(kSubModeTables[0])) {
        return nullptr;
    }
    const SubModeTable& table = kSubModeTables[modeType];
    // A count of 0 for Default and Sensor fails this test for any sub mode, so their null array is
    // not indexed.
    return subMode < table.count ? table.names[subMode] : nullptr;
}

}  // namespace ModeNames
