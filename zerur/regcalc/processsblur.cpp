/*
 * Turns the SBLUR tuning of passes 0 and 1 into register records and switches, adjusting the BLUR
 * records on the way, and checks the finished result. The steps of a pass feed one another:
 * choosing the map source fills RADIUS_LUT and MAP_LUT_EN, the link to BLUR acts on MAP_LUT_EN,
 * the shape copy reads RADIUS_LUT, and the weight boost reads the copied MASK_WEIGHTS. Pass 0 goes
 * first, because it may change the BLUR firmware entry that pass 1 then reads. The ranges, map
 * table and switches of the BLUR calculation are inputs, so they have to be final beforehand.
 */
#include "zerur/regcalc/processsblur.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/regcalcpointers.h"
#include "zerur/regcalc/zerurcommonutils.h"

ZERUR_LOG_UNIT("zerur/regcalc/processsblur.cpp");

namespace {

// Radii run from 0 to 16, so MASK_WEIGHTS and WEIGHT_BOOST have 17 entries and this is also their
// last index.
constexpr uint32_t kMaxRadius = 16u;
constexpr uint32_t kMapValues = 256u;
// The two counts fit r + 1 entries for radius r: 2 + 3 + ... + 17 = 152, and 135 without the 17
// entries of radius 16.
constexpr uint32_t kMaskEntries = 152u;
constexpr uint32_t kHeartMaskEntries = 135u;  // radii 1 to 15: the heart has no rows for radius 16
constexpr uint32_t kMaxHeartRadius = 15u;
// A ratio of 1.0 in the scale of WEIGHT_BOOST, which multiplies ratios by 64; it is also the
// lowest value the table gets. The cap below equals the limit ValidatePass applies.
constexpr uint32_t kWeightBoostBase = 64u;
constexpr uint32_t kMaxWeightBoost = 1023u;

// The pointers refer to the generated constant tables and own nothing. `entries` applies to `left`
// and `right` only: `weights` and `sri` are copied at the full size of their register arrays, so
// those tables must be at least that long for every kind.
struct ShapeTables {
    const int32_t* left;
    const uint32_t* right;
    uint32_t entries;  // mask entries the kind has; the rest of the register tables is zeroed
    const uint32_t* weights;
    const int32_t* sri;
};

// CopyShapeTables takes its copy length from this constant and not from the table, so a generated
// table of another size has to stop the build here; a shorter one would be read past its end.
static_assert(sizeof(MASK_LEFT_heart) / sizeof(MASK_LEFT_heart[0]) == kHeartMaskEntries, "heart mask rows");

// The context's checks of the output check, which the calculation runs first too; messages under
// the caller's name.
uint32_t ContextFailures(const char* fn, const ZERUR_CONTEXT_SBLUR* sblurCtx) {
    // The results are added up instead of returning at the first failure, so one call covers a bad
    // mode and a bad shape together.
    uint32_t failed =
        ZeRurRegCheck::MaxD(ZeRurCheckSite{kZeRurLogSite, __LINE__, fn}, "sblurCtx->workMode", sblurCtx->workMode, 2);
    failed += ZeRurRegCheck::MaxD(ZeRurCheckSite{kZeRurLogSite, __LINE__, fn}, "sblurCtx->shape", sblurCtx->shape, 3);
    return failed;
}

// The tables of a shape kind, or null for an unsupported shape.
const ShapeTables* Shape(uint32_t shape) {
    // The index is the shape number of ZERUR_CONTEXT_SBLUR, so the rows must keep that order. The
    // two disks differ in masks and weights but share one SRI mask.
    static const ShapeTables kShapes[4] = {
        {MASK_LEFT_disk1, MASK_RIGHT_disk1, kMaskEntries, MASK_WEIGHTS_disk1, SRI_MASK_disk},
        {MASK_LEFT_disk2, MASK_RIGHT_disk2, kMaskEntries, MASK_WEIGHTS_disk2, SRI_MASK_disk},
        {MASK_LEFT_heart, MASK_RIGHT_heart, kHeartMaskEntries, MASK_WEIGHTS_heart, SRI_MASK_heart},
        {MASK_LEFT_rhombus, MASK_RIGHT_rhombus, kMaskEntries, MASK_WEIGHTS_rhombus, SRI_MASK_rhombus},
    };
    return shape < 4u ? &kShapes[shape] : nullptr;
}

// Used for a pass that the work mode leaves out. The register record is not cleared with it, since
// ValidatePass does not look at the registers once EN is 0.
void ClearPass(_SblurPassParameters* fw) {
    fw->EN = 0u;
    fw->MAP_BOOST_EN = 0u;
    fw->WEIGHT_BOOST_EN = 0u;
    fw->MAP_LUT_EN = 0u;
    fw->SRI_EN = 0u;
}

// Spreads the DC4 pass's map range starts evenly from its first start to the SBLUR start radius.
uint32_t RespaceDc4MapRanges(uint32_t startRadius, BLUR10_REG_TAG* dc4Reg) {
    // The range registers hold four times the map value, so this is the first start divided by 4
    // and rounded to nearest: 40 gives 10 and 42 gives 11.
    const uint32_t d =
        ZeRurSaturateToUint32(std::fma(static_cast<float>(dc4Reg->MAP_RANGE_START_0_LUMA), 0.25f, 0.5f));
    // The check in SBLUR_CalcRadLut does not cover this, because it rounds down. With a register
    // of 42 and a start radius of 10 it compares 10 with 10 and passes, while d is 11 here.
    // RADIUS_LUT has already been filled by then.
    if (startRadius < d) {
        // The difference below would wrap.
        ZERUR_LOG_ERROR_IN_AT("SBLUR_ProcessZeRurPass", __LINE__,
                              "blur_val_to_start_radius (%u) must not be smaller than the DC4 map range start (%u)",
                              startRadius, dc4Reg->MAP_RANGE_START_0_LUMA);
        return NC_LIB_INVALID_INPUT;
    }
    // One third of the distance, rounded. For a register of 40 and a start radius of 100, d is 10
    // and e is 30, so the starts become 40, 160 and 280; one more step would land on 400, the
    // start radius times 4.
    const uint32_t e = ZeRurSaturateToUint32(static_cast<float>(startRadius - d) / 3.0f + 0.5f);
    dc4Reg->MAP_RANGE_START_0_LUMA = 4u * d;
    dc4Reg->MAP_RANGE_START_0_CHROMA = 4u * d;
    dc4Reg->MAP_RANGE_START_1_LUMA = 4u * (d + e);
    dc4Reg->MAP_RANGE_START_1_CHROMA = 4u * (d + e);
    dc4Reg->MAP_RANGE_START_2_LUMA = 4u * (d + 2u * e);
    dc4Reg->MAP_RANGE_START_2_CHROMA = 4u * (d + 2u * e);
    return NC_LIB_SUCCESS;
}

// Reads the table as it stands, so the radius table of the pass has to be written before this is
// called. A table of zeros gives 0.
uint32_t MaxRadius(const SBLUR10_REG_TAG* reg) {
    uint32_t r = 0u;
    for (uint32_t v = 0; v < kMapValues; ++v) r = std::max(r, reg->RADIUS_LUT[v]);
    return r;
}

}  // namespace

// Builds a staircase over the 256 map values: radius 0 below the start, then radii 1, 2, 3 and so
// on in runs of equal length. With a start of 100 the runs are 10 long, so 100 to 109 get radius 1
// and the last run, 250 to 255, is cut short at radius 16.
uint32_t SBLUR_CalcRadLut(const SBLUR_Veldarium_v10_TAG* veldarium, const BLUR10_REG_TAG* blurReg, unsigned passIdx,
                          SBLUR10_REG_TAG* reg) {
    const uint32_t s = veldarium->blur_val_to_start_radius;
    // Pass 0 is compared with its third range start, pass 1 with its first. The register is in
    // quarters, hence the shift in the test: a start radius of 70 just satisfies a register of
    // 280.
    const uint32_t start = passIdx == 0u ? blurReg->MAP_RANGE_START_2_LUMA : blurReg->MAP_RANGE_START_0_LUMA;
    if (s < (start >> 2)) {
        ZERUR_LOG_ERROR("blur_val_to_start_radius (%u) must not be smaller than map_range_start_all_passes_2 (%u)", s,
                        start);
        return NC_LIB_INVALID_INPUT;
    }
    if (s >= kMapValues) {
        // The table has 256 entries; a larger start would write past it.
        ZERUR_LOG_ERROR("blur_val_to_start_radius (%u) must be at most 255", s);
        return NC_LIB_INVALID_INPUT;
    }
    // The length of one run: a sixteenth of the 256 - s values from the start upwards, with a half
    // added to round to nearest. A start of 140 gives 7.25 and so 7, a start of 152 gives 6.5 and
    // so 7. For starts from 249 on the step is 0.
    const int32_t step =
        static_cast<int32_t>(ZeRurSaturateToUint32(std::fma(static_cast<float>(255u - s + 1u), 0.0625f, 0.5f)));
    const int32_t first = static_cast<int32_t>(s);
    for (int32_t v = 0; v < first; ++v) reg->RADIUS_LUT[v] = 0u;
    int32_t end = first - 1;  // last entry given a radius so far
    // A step that was rounded up can reach 255 early: start 152 with step 7 gets there within
    // radius 15, whose run begins at 250, and the loop ends without using radius 16. With a step
    // of 0 each run is empty, `hi` stays at s - 1 and the loop writes nothing.
    for (uint32_t r = 1; r <= kMaxRadius; ++r) {
        const int32_t lo = first + static_cast<int32_t>(r - 1u) * step;
        const int32_t hi = first + static_cast<int32_t>(r) * step - 1;
        for (int32_t v = lo; v <= std::min(hi, 255); ++v) reg->RADIUS_LUT[v] = r;
        end = std::max(end, std::min(hi, 255));
        if (hi >= 255) break;
    }
    // A step that was rounded down leaves values over: start 140 with step 7 ends radius 16 at
    // 251, and 252 to 255 are filled here. With a step of 0 this line gives radius 16 to
    // everything from the start upwards.
    for (int32_t v = end + 1; v <= 255; ++v) reg->RADIUS_LUT[v] = kMaxRadius;
    return NC_LIB_SUCCESS;
}

namespace {

// The function the pass's messages name.
constexpr const char* kPassFunction = "SBLUR_ProcessZeRurPass";

// One pass of the calculation: its tuning records, context and the records it writes. The BLUR
// records of the pass come first in arrays that the DC4 pass continues.
struct SblurPass {
    unsigned passIdx;
    const SBLUR_Veldarium_v10_TAG* veldarium;
    const ZERUR_CONTEXT_SBLUR* sblurCtx;
    const BLUR_Veldarium_TAG* blurVeldarium;
    BLUR10_REG_TAG* blurReg;
    // Pass 0 in work mode 0 reaches the DC4 entry as blurFw[1], so this must point into an array
    // and not at a lone record. The same holds for `veldarium` in work mode 1.
    _BlurPassParameters* blurFw;
    SBLUR10_REG_TAG* reg;
    _SblurPassParameters* fw;
};

// Where the pass's map table and radius table come from, by pass and work mode. `runs` is false
// when the pass has no SBLUR (its entry cleared).
uint32_t SelectMapSource(const SblurPass& pass, bool& runs) {
    const SBLUR_Veldarium_v10_TAG* veldarium = pass.veldarium;
    _SblurPassParameters* fw = pass.fw;
    runs = true;
    if (pass.passIdx == 0u && pass.sblurCtx->workMode == 0) {
        fw->MAP_LUT_EN = veldarium->map_lut_en;
        _BlurModuleCfg& dc4Cfg = pass.blurFw[1].moduleCfg;
        // In this mode SBLUR itself does not run on DC4, and the BLUR pass there stays on only
        // when the full pass takes its map from it. Pass 1 later sees the EN cleared here.
        if (pass.blurVeldarium->use_map_from_lower_pass == 0u) {
            dc4Cfg.EN = 0u;
        } else {
            if (dc4Cfg.EN == 0u) {
                ZERUR_LOG_ERROR_IN_AT(kPassFunction, __LINE__,
                                      "Blur DC4 disabled while full pass use_map_from_lower_pass is enabled");
                return NC_LIB_INVALID_INPUT;
            }
            if (dc4Cfg.JBU_EN == 0u) {
                ZERUR_LOG_ERROR_IN_AT(
                    kPassFunction, __LINE__,
                    "JBU is disabled on DC4 while blur full pass is set to use map from previous pass");
                return NC_LIB_INVALID_INPUT;
            }
            // DC4's own map table and upsampling are switched off, while LinkToBlur turns
            // upsampling on for pass 0 and moves the map table to SBLUR if the tuning enables it.
            dc4Cfg.BLEND_OUTPUT_SELECT = 1u;
            dc4Cfg.MAP_LUT_EN = 0u;
            dc4Cfg.UPSAMPLE_DC4_EN = 0u;
        }
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kPassFunction, ZERUR_CALL_STATUS,
                         SBLUR_CalcRadLut(veldarium, pass.blurReg, 0u, pass.reg), "SBLUR_CalcRadLut failed on pass %u",
                         0u);
    } else if (pass.passIdx == 0u && pass.sblurCtx->workMode == 1) {
        fw->MAP_LUT_EN = veldarium->map_lut_en;
        // Every map value gets radius 0 on the full pass; in this mode the radii come from pass 1.
        // The zeros also mean that the radius limit of the heart cannot fail for pass 0.
        std::memset(pass.reg->RADIUS_LUT, 0, sizeof(pass.reg->RADIUS_LUT));
        if (pass.blurVeldarium->use_map_from_lower_pass != 0u && veldarium[1].map_lut_en != 0u) {
            // The map table is applied at DC4.
            fw->MAP_LUT_EN = 0u;
            // Clearing the SBLUR switch alone would not do: LinkToBlur turns BLUR's switch off
            // only when SBLUR takes the table over, so the table would still be enabled in pass 0
            // as well as at DC4.
            pass.blurFw->moduleCfg.MAP_LUT_EN = 0u;
        }
    } else if (pass.passIdx == 1u && pass.sblurCtx->workMode == 1) {
        fw->MAP_LUT_EN = veldarium->map_lut_en;
        // This has to run before RespaceDc4MapRanges, which rewrites MAP_RANGE_START_0_LUMA, the
        // register the start radius is checked against.
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kPassFunction, ZERUR_CALL_STATUS,
                         SBLUR_CalcRadLut(veldarium, pass.blurReg, 1u, pass.reg), "SBLUR_CalcRadLut failed on pass %u",
                         1u);
        return RespaceDc4MapRanges(veldarium->blur_val_to_start_radius, pass.blurReg);
    } else {
        // Reached by pass 1 in work mode 0 and by both passes in any other mode than 0 and 1. It
        // counts as success; the caller stops on `runs` without touching the registers.
        ClearPass(fw);
        runs = false;
    }
    return NC_LIB_SUCCESS;
}

// SBLUR runs on an enabled BLUR pass that upsamples with the joint filter; the map table moves
// to SBLUR when SBLUR applies it.
uint32_t LinkToBlur(const SblurPass& pass) {
    _BlurModuleCfg& blurCfg = pass.blurFw->moduleCfg;
    // Set ahead of the checks, so the entry can read as enabled after an error. The records may be
    // used only when the calculation has returned NC_LIB_SUCCESS.
    pass.fw->EN = 1u;
    if (blurCfg.EN == 0u) {
        ZERUR_LOG_ERROR_IN_AT(kPassFunction, __LINE__, "SBlur cannot be enabled without Blur.");
        return NC_LIB_INVALID_INPUT;
    }
    blurCfg.UPSAMPLE_DC4_EN = 1u;
    const auto& jfilter = pass.blurFw->jfilterCfg;
    // Unlike UPSAMPLE_DC4_EN, which is forced on above, these three are only tested: SBLUR does
    // not repair a BLUR setup that lacks the joint filter, it refuses it.
    if (blurCfg.JBU_EN != 1u || jfilter.jFilterEn != 1u || jfilter.jFilterMode != 1u) {
        ZERUR_LOG_ERROR_IN_AT(kPassFunction, __LINE__,
                              "The next Blur parameters should be set to 1 when SBLUR is enabled, moduleCfg.JBU_EN: "
                              "%u, jfilterCfg.jFilterEn: %u, jfilterCfg.jFilterMode: %u",
                              blurCfg.JBU_EN, jfilter.jFilterEn, jfilter.jFilterMode);
        return NC_LIB_INVALID_INPUT;
    }
    // The table should take effect once, so BLUR's switch goes off as SBLUR takes the copy.
    // Without the switch MAP_LUT stays unwritten, which is why ValidatePass checks it only when
    // MAP_LUT_EN is set.
    if (pass.fw->MAP_LUT_EN != 0u) {
        blurCfg.MAP_LUT_EN = 0u;
        std::memcpy(pass.reg->MAP_LUT, pass.blurReg->map_lut, sizeof(pass.reg->MAP_LUT));
    }
    return NC_LIB_SUCCESS;
}

// Boost switches and thresholds of the light points.
void WriteBoosts(const SblurPass& pass) {
    const SBLUR_Veldarium_v10_TAG* veldarium = pass.veldarium;
    SBLUR10_REG_TAG* reg = pass.reg;
    pass.fw->MAP_BOOST_EN = veldarium->light_points_depth_map_boost_en;
    pass.fw->WEIGHT_BOOST_EN = veldarium->light_points_boost_en;
    // On for every pass that runs, whatever the tuning says, so ValidatePass also checks the sums
    // of SRI_MASK for each of them.
    pass.fw->SRI_EN = 1u;
    reg->MAP_RESAMPLE_METHOD = 1u;
    reg->LUMA_RESAMPLE_METHOD = 1u;
    reg->BRIGHTNESS_THRESH_FORMAP = veldarium->light_points_depth_map_boost_thresh;
    reg->MAP_BOOST = veldarium->light_points_depth_map_boost_value;
    reg->BRIGHTNESS_THRESH_FORWEIGHT = veldarium->brightness_thresh_forweight;
}

// The shape kind's mask, weight and SRI tables into the registers.
uint32_t CopyShapeTables(const SblurPass& pass) {
    SBLUR10_REG_TAG* reg = pass.reg;
    // The cast turns a negative shape into a very large number, so the single upper bound in Shape
    // refuses it as well.
    const ShapeTables* shape = Shape(static_cast<uint32_t>(pass.sblurCtx->shape));
    if (shape == nullptr) {
        ZERUR_LOG_ERROR_IN_AT(kPassFunction, __LINE__, "shape is not supported: %d", pass.sblurCtx->shape);
        return NC_LIB_INVALID_INPUT;
    }
    // Only the heart has fewer entries. The limit concerns the radii in use and not the shape as
    // such: a start radius of 152 ends at radius 15 and passes, while 140 reaches 16 and fails.
    if (shape->entries < kMaskEntries) {
        const uint32_t radius = MaxRadius(reg);
        if (radius > kMaxHeartRadius) {
            ZERUR_LOG_ERROR_IN_AT(kPassFunction, __LINE__,
                                  "heart shape has no mask for radius %u: RADIUS_LUT must stay at most %u", radius,
                                  kMaxHeartRadius);
            return NC_LIB_INVALID_INPUT;
        }
    }
    std::memcpy(reg->SRI_MASK, shape->sri, sizeof(reg->SRI_MASK));
    // For the heart the copies below fill entries 0 to 134 only. The zeros give 135 to 151 a
    // defined value; otherwise they would keep whatever the record held before.
    std::memset(reg->MASK_LEFT, 0, sizeof(reg->MASK_LEFT));
    std::memset(reg->MASK_RIGHT, 0, sizeof(reg->MASK_RIGHT));
    std::memcpy(reg->MASK_LEFT, shape->left, shape->entries * sizeof(int32_t));
    std::memcpy(reg->MASK_RIGHT, shape->right, shape->entries * sizeof(uint32_t));
    std::memcpy(reg->MASK_WEIGHTS, shape->weights, sizeof(reg->MASK_WEIGHTS));
    return NC_LIB_SUCCESS;
}

// Weight boost per radius, in single precision: the widest mask's weight over the radius's.
void WriteWeightBoost(const SblurPass& pass) {
    SBLUR10_REG_TAG* reg = pass.reg;
    reg->WEIGHT_BOOST[0] = kWeightBoostBase;
    // The weights are read back from the registers, so CopyShapeTables has to come first. Because
    // of the factor 15, radius 16 itself starts from 15 x 64 = 960 before the tuning factor is
    // applied.
    const float widest = 15.0f * static_cast<float>(reg->MASK_WEIGHTS[kMaxRadius]);
    for (uint32_t k = 1; k <= kMaxRadius; ++k) {
        float t = widest / static_cast<float>(reg->MASK_WEIGHTS[k]);
        t = t * 64.0f;
        t = std::fma(t, pass.veldarium->weight_boost_factor, 0.5f);
        // With a tuning factor of 0.1, radius 16 gets 96; with 0.05 it would get 48 and is raised
        // to 64. A radius with half the weight of radius 16 would come to 1920 at factor 1 and is
        // held at 1023.
        reg->WEIGHT_BOOST[k] = std::min(std::max(ZeRurSaturateToUint32(t), kWeightBoostBase), kMaxWeightBoost);
    }
}

}  // namespace

uint32_t SBLUR_ProcessZeRurPass(unsigned passIdx, const SBLUR_Veldarium_v10_TAG* veldarium,
                                const ZERUR_CONTEXT_SBLUR* sblurCtx, const BLUR_Veldarium_TAG* blurVeldarium,
                                BLUR10_REG_TAG* blurReg, _BlurPassParameters* blurFw, SBLUR10_REG_TAG* reg,
                                _SblurPassParameters* fw) {
    // Only EN is written for a pass that is tuned off. Its other switches, its registers and the
    // BLUR records keep their contents.
    if (veldarium->en == 0u) {
        fw->EN = 0u;
        return NC_LIB_SUCCESS;
    }
    const _BlurModuleCfg& blurCfg = blurFw->moduleCfg;
    // Tested before this pass writes anything, and also for a pass that the work mode would leave
    // out. It returns NC_LIB_GENERAL_ERROR, whereas the setup errors found in the steps below
    // return NC_LIB_INVALID_INPUT.
    if (blurCfg.EN != 0u && blurCfg.JBU_EN != 0u && blurFw->jfilterCfg.jFilterMode == 1u &&
        blurFw->jfilterCfg.jFilterSimModifEn != 0u) {
        ZERUR_LOG_ERROR("RTL limitation: DC2 filter must be enabled if JBU is working in Joint Upscale mode");
        return NC_LIB_GENERAL_ERROR;
    }
    const SblurPass pass{passIdx, veldarium, sblurCtx, blurVeldarium, blurReg, blurFw, reg, fw};
    bool runs = false;
    uint32_t status = SelectMapSource(pass, runs);
    if (status != NC_LIB_SUCCESS || !runs) return status;
    status = LinkToBlur(pass);
    if (status != NC_LIB_SUCCESS) return status;
    WriteBoosts(pass);
    status = CopyShapeTables(pass);
    if (status != NC_LIB_SUCCESS) return status;
    WriteWeightBoost(pass);
    return NC_LIB_SUCCESS;
}

uint32_t SBLUR_ProcessZeRur(const SBLUR_Veldarium_v10_TAG* veldariumStructArray, const ZERUR_CONTEXT_SBLUR* sblurCtx,
                            const BLUR_Veldarium_TAG* blurVeldariumStructArray, BLUR10_REG_TAG* blurRegStructArray,
                            _BlurParameters* blurFwStruct, SBLUR10_REG_TAG* sblurRegStructArray,
                            _SblurParameters* fwStruct) {
    if (!ZeRurPointersPresent(ZERUR_SITE(), {{veldariumStructArray, "veldariumStructArray"},
                                             {sblurCtx, "sblurCtx"},
                                             {blurVeldariumStructArray, "blurVeldariumStructArray"},
                                             {blurRegStructArray, "blurRegStructArray"},
                                             {blurFwStruct, "blurFwStruct"},
                                             {sblurRegStructArray, "sblurRegStructArray"},
                                             {fwStruct, "fwStruct"}})) {
        return NC_LIB_INVALID_INPUT;
    }
    // A work mode or shape the output check refuses is refused here, before anything is written,
    // rather than taken as "off" and reported as success.
    if (ContextFailures(__func__, sblurCtx) != 0u) return NC_LIB_INVALID_INPUT;
    // The order matters in work mode 0: pass 0 may switch off BLUR entry 1, and the filter
    // limitation is then no longer tested for pass 1.
    for (unsigned pass = 0; pass < 2u; ++pass) {
        ZERUR_CHECK(SBLUR_ProcessZeRurPass(pass, &veldariumStructArray[pass], sblurCtx, &blurVeldariumStructArray[pass],
                                           &blurRegStructArray[pass], &blurFwStruct->passParams[pass],
                                           &sblurRegStructArray[pass], &fwStruct->passParams[pass]),
                    "Failed SBLUR processing for pass %u", pass);
    }
    // No step above handles these two entries, so their EN is cleared here instead of keeping what
    // the caller had in it.
    fwStruct->passParams[2].EN = 0u;
    fwStruct->passParams[3].EN = 0u;
    return NC_LIB_SUCCESS;
}

namespace {

// A group is `sets` runs of `setSize` consecutive entries beginning at `start`. The three groups
// join without a gap: 2 x 4 = 8, 8 + 3 x 6 = 26 and 26 + 4 x 8 = 58, which is the entry count
// ValidatePass uses for SRI_MASK.
struct SriGroup {
    uint32_t start;
    const char* indexName;
    uint32_t sets;
    uint32_t setSize;
};
constexpr SriGroup kSriGroups[3] = {
    {SRI_0_LUT_IDX, "SRI_0_LUT_IDX", 2u, 4u},
    {SRI_1_LUT_IDX, "SRI_1_LUT_IDX", 3u, 6u},
    {SRI_2_LUT_IDX, "SRI_2_LUT_IDX", 4u, 8u},
};

// "(pSriMask[<group> + <first>] + ... )" for `count` entries from `first` within the group, and
// their sum as a signed 32-bit value (wrapping, as the hardware adds).
int32_t SriSum(const int32_t* mask, const SriGroup& group, uint32_t first, uint32_t count, char* text,
               size_t size) {
    // Added as unsigned because overflow of a signed sum is undefined in C++; the cast on return
    // gives the signed value back.
    uint32_t sum = 0u;
    // snprintf returns the length it wanted to write, so `size - used` stays meaningful only while
    // the text fits. The longest text, eight terms of the last group, takes 247 characters of the
    // caller's 512. Larger sets or longer names need a new look at that buffer.
    size_t used = static_cast<size_t>(std::snprintf(text, size, "("));
    for (uint32_t i = 0; i < count; ++i) {
        sum += static_cast<uint32_t>(mask[group.start + first + i]);
        used += static_cast<size_t>(std::snprintf(text + used, size - used, "%spSriMask[%s + %u]", i ? " + " : "",
                                                  group.indexName, first + i));
    }
    std::snprintf(text + used, size - used, ")");
    return static_cast<int32_t>(sum);
}

// Requires each set to add up to 0 without its running sum ever falling below 0. The set 3, -1,
// -1, -1 passes with running sums 3, 2 and 1; the set -1, 1, 0, 0 has the right total but fails at
// its first entry.
uint32_t ValidateSriSums(const int32_t* mask) {
    char text[512];
    uint32_t failed = 0u;
    for (const SriGroup& g : kSriGroups) {
        for (uint32_t s = 0; s < g.sets; ++s) {
            const int32_t sum = SriSum(mask, g, s * g.setSize, g.setSize, text, sizeof(text));
            failed += ZeRurRegCheck::Equal(ZERUR_SITE(), text, sum, 0);
        }
    }
    for (const SriGroup& g : kSriGroups) {
        for (uint32_t s = 0; s < g.sets; ++s) {
            // Stops one short of the whole set, whose total has already been compared with 0
            // above.
            for (uint32_t n = 1; n < g.setSize; ++n) {
                const int32_t sum = SriSum(mask, g, s * g.setSize, n, text, sizeof(text));
                failed += ZeRurRegCheck::MinD(ZERUR_SITE(), text, sum, 0);
            }
        }
    }
    return failed;
}

// `group` and `names` run in parallel and in a fixed order: first line, last line, first pixel,
// last pixel.
uint32_t ValidateCropGroup(const uint32_t* group, const char* const* names) {
    uint32_t failed = 0u;
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), names[0], group[0], 4154u);
    failed += ZeRurRegCheck::MinMaxU(ZERUR_SITE(), names[1], group[1], 24u, 336u);
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), names[2], group[2], 330u);
    failed += ZeRurRegCheck::MinMaxU(ZERUR_SITE(), names[3], group[3], 5u, 335u);
    return failed;
}

uint32_t ValidatePass(const SBLUR10_REG_TAG* reg, const _SblurPassParameters* fw) {
    uint32_t failed = ZeRurRegCheck::MaxU(ZERUR_SITE(), "fwModuleCfg->EN", fw->EN, 1u);
    // The calculation does not fill the registers of a disabled pass, so checking their contents
    // would report failures that mean nothing.
    if (fw->EN == 0u) return failed;
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), "fwModuleCfg->MAP_BOOST_EN", fw->MAP_BOOST_EN, 1u);
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), "fwModuleCfg->WEIGHT_BOOST_EN", fw->WEIGHT_BOOST_EN, 1u);
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), "fwModuleCfg->MAP_LUT_EN", fw->MAP_LUT_EN, 1u);
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), "fwModuleCfg->SRI_EN", fw->SRI_EN, 1u);

    // The calculation above does not write the crop, padding, RESET_INIT_EN and LUT_SEL fields;
    // they are checked as the caller supplied them.
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), "regStruct->MAP_IN_CROP_EN", reg->MAP_IN_CROP_EN, 1u);
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), "regStruct->DC_IN_CROP_EN", reg->DC_IN_CROP_EN, 1u);
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), "regStruct->MAP_OUT_CROP_EN", reg->MAP_OUT_CROP_EN, 1u);
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), "regStruct->DC_OUT_CROP_EN", reg->DC_OUT_CROP_EN, 1u);
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), "regStruct->BRIGHTNESS_THRESH_FORMAP", reg->BRIGHTNESS_THRESH_FORMAP,
                                  1023u);
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), "regStruct->MAP_BOOST", reg->MAP_BOOST, 1023u);
    failed += ZeRurRegCheck::LutMinMaxD(ZERUR_SITE(), "regStruct->MASK_LEFT", reg->MASK_LEFT, kMaskEntries, -16, 0);
    failed += ZeRurRegCheck::LutMaxU(ZERUR_SITE(), "regStruct->MASK_RIGHT", reg->MASK_RIGHT, kMaskEntries, 17u);
    failed += ZeRurRegCheck::LutMaxU(ZERUR_SITE(), "regStruct->MASK_WEIGHTS", reg->MASK_WEIGHTS, 17u, 131071u);
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), "regStruct->BRIGHTNESS_THRESH_FORWEIGHT",
                                  reg->BRIGHTNESS_THRESH_FORWEIGHT, 1023u);
    failed += ZeRurRegCheck::LutMaxU(ZERUR_SITE(), "regStruct->WEIGHT_BOOST", reg->WEIGHT_BOOST, 17u, 1023u);
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), "regStruct->MAP_RESAMPLE_METHOD", reg->MAP_RESAMPLE_METHOD, 3u);
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), "regStruct->LUMA_RESAMPLE_METHOD", reg->LUMA_RESAMPLE_METHOD, 3u);
    failed += ZeRurRegCheck::LutMinMaxD(ZERUR_SITE(), "regStruct->SRI_MASK", reg->SRI_MASK, 58u, -131072, 131071);
    static const char* const kMapIn[4] = {"regStruct->MAP_IN_CROP_FIRST_LINE", "regStruct->MAP_IN_CROP_LAST_LINE",
                                          "regStruct->MAP_IN_CROP_FIRST_PIXEL", "regStruct->MAP_IN_CROP_LAST_PIXEL"};
    static const char* const kDcIn[4] = {"regStruct->DC_IN_CROP_FIRST_LINE", "regStruct->DC_IN_CROP_LAST_LINE",
                                         "regStruct->DC_IN_CROP_FIRST_PIXEL", "regStruct->DC_IN_CROP_LAST_PIXEL"};
    static const char* const kMapOut[4] = {"regStruct->MAP_OUT_CROP_FIRST_LINE", "regStruct->MAP_OUT_CROP_LAST_LINE",
                                           "regStruct->MAP_OUT_CROP_FIRST_PIXEL",
                                           "regStruct->MAP_OUT_CROP_LAST_PIXEL"};
    static const char* const kDcOut[4] = {"regStruct->DC_OUT_CROP_FIRST_LINE", "regStruct->DC_OUT_CROP_LAST_LINE",
                                          "regStruct->DC_OUT_CROP_FIRST_PIXEL", "regStruct->DC_OUT_CROP_LAST_PIXEL"};
    const uint32_t mapIn[4] = {reg->MAP_IN_CROP_FIRST_LINE, reg->MAP_IN_CROP_LAST_LINE, reg->MAP_IN_CROP_FIRST_PIXEL,
                               reg->MAP_IN_CROP_LAST_PIXEL};
    const uint32_t dcIn[4] = {reg->DC_IN_CROP_FIRST_LINE, reg->DC_IN_CROP_LAST_LINE, reg->DC_IN_CROP_FIRST_PIXEL,
                              reg->DC_IN_CROP_LAST_PIXEL};
    const uint32_t mapOut[4] = {reg->MAP_OUT_CROP_FIRST_LINE, reg->MAP_OUT_CROP_LAST_LINE,
                                reg->MAP_OUT_CROP_FIRST_PIXEL, reg->MAP_OUT_CROP_LAST_PIXEL};
    const uint32_t dcOut[4] = {reg->DC_OUT_CROP_FIRST_LINE, reg->DC_OUT_CROP_LAST_LINE, reg->DC_OUT_CROP_FIRST_PIXEL,
                               reg->DC_OUT_CROP_LAST_PIXEL};
    if (reg->MAP_IN_CROP_EN != 0u) failed += ValidateCropGroup(mapIn, kMapIn);
    if (reg->DC_IN_CROP_EN != 0u) failed += ValidateCropGroup(dcIn, kDcIn);
    if (reg->MAP_OUT_CROP_EN != 0u) failed += ValidateCropGroup(mapOut, kMapOut);
    if (reg->DC_OUT_CROP_EN != 0u) failed += ValidateCropGroup(dcOut, kDcOut);
    static constexpr int32_t kPadding[] = {0, 2, 4, 6, 8, 10, 12, 14, 16};
    failed += ZeRurRegCheck::SeveralValid(ZERUR_SITE(), "regStruct->ZERO_PADDING_LEFT", reg->ZERO_PADDING_LEFT,
                                          kPadding, 9u);
    failed += ZeRurRegCheck::SeveralValid(ZERUR_SITE(), "regStruct->ZERO_PADDING_RIGHT", reg->ZERO_PADDING_RIGHT,
                                          kPadding, 9u);
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), "regStruct->RESET_INIT_EN", reg->RESET_INIT_EN, 1u);
    failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), "regStruct->LUT_SEL", reg->LUT_SEL, 2u);
    if (fw->MAP_LUT_EN != 0u) {
        failed += ZeRurRegCheck::LutMaxU(ZERUR_SITE(), "regStruct->MAP_LUT", reg->MAP_LUT, kMapValues, 255u);
    }
    // The limit here is wider than what SBLUR_CalcRadLut produces, whose radii end at 16.
    failed += ZeRurRegCheck::LutMaxU(ZERUR_SITE(), "regStruct->RADIUS_LUT", reg->RADIUS_LUT, kMapValues, 31u);
    if (fw->SRI_EN != 0u) failed += ValidateSriSums(reg->SRI_MASK);
    return failed;
}

}  // namespace

uint32_t SBLUR_ValidateZeRurOutputs(const ZERUR_CONTEXT_SBLUR* sblurCtx, const SBLUR10_REG_TAG* regStructArray,
                                    const _SblurParameters* fwStruct) {
    // There is no early return: failures of the context and of both passes are added up, so a bad
    // context does not hide bad registers.
    uint32_t failed = ContextFailures(__func__, sblurCtx);
    for (uint32_t pass = 0; pass < 2u; ++pass) failed += ValidatePass(&regStructArray[pass], &fwStruct->passParams[pass]);
    return failed;
}
