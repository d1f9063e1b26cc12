// Output checks and text dumps of the generation-680 and 780 still plans.
#include <cstdio>

#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudicheckhelpers.h"
#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudistill2.h"
#include "zerur/geometry/zurudiutils.h"
#include "zerur/warp/zerurwarp.h"

// Checks finished still plans against what the call asked for and writes requests and plans as
// text. Each check turns the call's flags into a list of parts that must be filled and parts that
// must be zero, adds up the failures of the helper checks without stopping at the first, and
// answers 1 or 0 with one log line. The dumps take no such flags for the stages: they look at
// sizes in the plan and leave out optional stages whose size is zero. Plans are only read here.
// The chip version is global state, so it has to be set before a generation-680 check or an input
// dump runs.
ZERUR_LOG_UNIT("zerur/geometry/zurudistill2checks.cpp");

namespace {


// The chips of the flow with a ZIR registration warp.
bool IsRegistrationWarpChip() {
    // Read anew on each call, so the 680 check and the input dump follow the version set at that
    // moment.
    const uint32_t v = ZeRurChipInfo::s_zorvaVersion;
    return v == 0x50700u || v == 0x50800u || v == 0x60600u;
}

// Null and a zero on either side both count as absent, so 1920 x 0 is not given. The null test has
// to come first, because the other two read through the pointer.
bool Given(const ZeRurImageSize_t* s) { return s != nullptr && s->widthPixels != 0u && s->heightLines != 0u; }

// The seven flags are positional and all bool, so swapping two of them still builds. The order is
// first ICA, striping, second ICA, video, display, application, dsx.
uint32_t Stage(const VorEzu2IpeFrameCfg& cfg, bool ica1, bool striping, bool ica2, bool video, bool display,
               bool application, bool dsx) {
    return Validate_ZurUdiStillIPEFrameConfig(&cfg, ica1, striping, ica2, video, display, application, dsx);
}

// One rule covers both regions and their results are added, so a fault in each raises the count
// separately.
uint32_t CropAndScale(const VorEzu2CropAndScale& cs, bool mustBeZero) {
    return Validate_ZeRurROI(&cs.inputImageRoi, mustBeZero) + Validate_ZeRurROI(&cs.outputImageRoi, mustBeZero);
}

uint32_t GridRoi(const ZurUdiGridRoi& grid) {
    // Only bit 0 switches the grid on: a value of 2 counts as off. The regions of a grid that is
    // off are not looked at and may hold anything.
    if ((grid.enabled & 1u) == 0u) return 0u;
    return Validate_ZurUdiROI(&grid.cropRoi, false) + Validate_ZurUdiROI(&grid.outRoi, false);
}

// The caller passes its own name, so the log entry shows the check that failed and not this
// helper.
int Verdict(const char* fn, uint32_t failures) {
    if (failures == 0u) return 1;
    ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "failed %d times", static_cast<int>(failures));
    return 0;
}

}  // namespace

// A part that is not present is not skipped: the flag is inverted into the "must be zero"
// argument, so leftovers in an unused stage count as failures. A stage called with all flags false
// therefore has to have its mappings, main input size, output windows and dsx cleared.
uint32_t Validate_ZurUdiStillIPEFrameConfig(const VorEzu2IpeFrameCfg* cfg, bool ica1Present, bool stripingPresent,
                                            bool ica2Present, bool videoPresent, bool displayPresent,
                                            bool applicationPresent, bool dsxPresent) {
    const VorEzu2IpeStripingConfig& s = cfg->ipeStripingInputs;
    uint32_t failures = Validate_ZurUdiIcaPassMapping(&cfg->ica1Mapping, !ica1Present, 0u, 4u);
    failures += Validate_ImageDimensions(&s.mainInputSize, !stripingPresent);
    failures += Validate_ZurUdiIcaPassMapping(&cfg->ica2Mapping, !ica2Present, 0u, 4u);
    failures += Validate_ZurUdiROI(&s.videoOutCropWindow, !videoPresent);
    failures += Validate_ZurUdiROI(&s.displayOutCropWindow, !displayPresent);
    failures += Validate_ZurUdiROI(&s.applicationOutCropWindow, !applicationPresent);
    // The detailed striping check makes sense only for a planned stage, as an unused one has a
    // zero input size.
    if (stripingPresent) failures += Validate_IpeStripingConfig(s);
    failures += Validate_ZurUdiCropAndScale(&s.dsx, !dsxPresent);
    return failures;
}

// The final stage is required in every flow. Anchor, blend and registration crop follow
// isMultiFrame, and the pass count decides the 1/64 size. The chip version then decides which of
// two layouts the registration and equalisation parts must have.
int Validate_ZurUdiStillCalcFrameOutput(bool isMultiFrame, bool isHdr, bool noxScaling, unsigned numPasses,
                                        const ZeRurImageSize_t* dispSize, const VorEzu2StillMFFrameConfig* stillConfig) {
    // Handed to the range checks and to Verdict, so their log entries share this function's name.
    static const char* const fn = __func__;
    const VorEzu2StillMFFrameConfig& c = *stillConfig;
    uint32_t failures = Validate_ImageDimensions(&c.bpsOutSizeFull, false);
    failures += Validate_ImageDimensions(&c.bpsOutSizeDS4, false);
    failures += Validate_ImageDimensions(&c.bpsOutSizeDS16, false);
    // Three passes or fewer demand 0 x 0 here; four passes demand a real size.
    failures += Validate_ImageDimensions(&c.bpsOutSizeDS64, numPasses <= 3u);
    failures += CropAndScale(c.bpsOutFullCrop, false);
    failures += CropAndScale(c.bpsRegCropAndScale, !isMultiFrame);
    // HDR expects a display window even when the caller gave no display size: isHdr with a null
    // dispSize still yields true.
    const bool display = isHdr || Given(dispSize);
    failures += Stage(c.mfFinal, true, true, false, true, display, false, false);
    failures += Stage(c.mfAnchor, isMultiFrame, isMultiFrame, false, false, false, false, false);
    failures += Stage(c.mfBlend, isMultiFrame, isMultiFrame, isMultiFrame, false, false, false, false);
    static const char* const kCoarseNames[4] = {"stillConfig->coarse2fullScale.x", "stillConfig->coarse2fullScale.y",
                                                "stillConfig->coarseCenter.x", "stillConfig->coarseCenter.y"};
    const float coarse[4] = {c.coarse2fullScale.x, c.coarse2fullScale.y, c.coarseCenter.x, c.coarseCenter.y};
    // Cleared only for a multi-frame plan on a registration warp chip. A single frame on such a
    // chip, and each plan on other chips, falls through to the exact zero test below.
    bool coarseMustBeZero = true;
    if (IsRegistrationWarpChip()) {
        // These chips must leave the equalisation stage empty even for multi-frame; on the others
        // it goes with isMultiFrame.
        failures += Stage(c.mfEqualization, false, false, false, false, false, false, false);
        failures += Validate_ImageDimensions(&c.zirIcaMapping.inputValidSize, !isMultiFrame);
        failures += Validate_ImageDimensions(&c.zirIcaMapping.outputImageRoi.imageSize, !isMultiFrame);
        failures += Stage(c.noxAlgmUsCfg, noxScaling, noxScaling, false, true, false, false, false);
        if (isMultiFrame) {
            coarseMustBeZero = false;
            // The lower bound lies just above zero, so coarse values left at 0 fail all four
            // tests.
            failures += ZurUdiCheck::MinF(fn, kCoarseNames[0], coarse[0], 0.00005f);
            failures += ZurUdiCheck::MinF(fn, kCoarseNames[1], coarse[1], 0.00005f);
            failures += ZurUdiCheck::RangeF(fn, kCoarseNames[2], coarse[2], 0.00005f, 16384.0f);
            failures += ZurUdiCheck::RangeF(fn, kCoarseNames[3], coarse[3], 0.00005f, 16384.0f);
        }
    } else {
        failures += Stage(c.mfEqualization, isMultiFrame, isMultiFrame, false, true, false, false, false);
        // The constant true means the warp sizes must be zero on these chips, multi-frame or not.
        failures += Validate_ImageDimensions(&c.zirIcaMapping.inputValidSize, true);
        failures += Validate_ImageDimensions(&c.zirIcaMapping.outputImageRoi.imageSize, true);
        failures += Stage(c.noxAlgmUsCfg, false, false, false, false, false, false, false);
    }
    if (coarseMustBeZero) {
        for (int i = 0; i < 4; ++i) failures += ZurUdiCheck::EqualF(fn, kCoarseNames[i], coarse[i], 0.0f);
    }
    // The input region check covers its image size; the size is checked once more on its own.
    failures += Validate_ZeRurROI_ICA(&c.zirIcaMapping.inputImageRoi, !isMultiFrame);
    failures += Validate_ImageDimensions(&c.zirIcaMapping.inputImageRoi.imageSize, !isMultiFrame);
    failures += GridRoi(c.icaGridRoi);
    failures += Stage(c.noxDsCfg, noxScaling, noxScaling, false, true, false, false, false);
    failures += Stage(c.noxUsCfg, noxScaling, noxScaling, false, true, false, false, false);
    failures += Validate_ResidualFovs(&c.residualFovs);
    // The total counts failed tests, not separate faults: a bad registration input size is tested
    // twice above and can add more than one.
    return Verdict(fn, failures);
}

// Unlike the 680 check this one does not depend on the chip version. The registration crop and the
// registration warp input region are required in each flow, and the flags for still, display and
// application outputs say which windows the final stage must carry.
int Validate_VorEzu2StillCalcFrameOutput(bool isHdr, bool isMmf, bool noxScaling, bool stillOutPresent,
                                         bool dispOutPresent, bool appOutPresent, unsigned numPasses,
                                         const VorEzu2StillFrameConfig* stillConfig) {
    const VorEzu2StillFrameConfig& c = *stillConfig;
    uint32_t failures = Validate_ImageDimensions(&c.bpsOutSizeFull, false);
    failures += Validate_ImageDimensions(&c.bpsOutSizeDS4, false);
    failures += Validate_ImageDimensions(&c.bpsOutSizeDS16, false);
    failures += Validate_ImageDimensions(&c.bpsOutSizeDS64, numPasses <= 3u);
    failures += CropAndScale(c.bpsOutFullCrop, false);
    failures += CropAndScale(c.bpsRegCropAndScale, false);
    // HDR needs the video window even without a still output, and it alone needs the dsx part of
    // the final stage.
    failures += Stage(c.mfFinal, true, true, false, isHdr || stillOutPresent, dispOutPresent, appOutPresent, isHdr);
    // The three multi-frame stages are all or nothing: with isMmf false they must be empty, with
    // it true each needs its first ICA, striping and dsx. Only blend has a second ICA.
    failures += Stage(c.mfAnchor, isMmf, isMmf, false, false, false, false, isMmf);
    failures += Stage(c.mfBlend, isMmf, isMmf, isMmf, false, false, false, isMmf);
    failures += Stage(c.mfEqualization, isMmf, isMmf, false, isMmf, false, false, isMmf);
    failures += Validate_ZeRurROI(&c.zirIcaInputRoi, false);
    failures += GridRoi(c.icaGridRoi);
    failures += Stage(c.noxDsCfg, noxScaling, noxScaling, false, noxScaling, false, false, false);
    failures += Stage(c.noxUsCfg, noxScaling, noxScaling, false, noxScaling, false, false, false);
    failures += Validate_ResidualFovs(&c.residualFovs);
    return Verdict(__func__, failures);
}

// ---------------------------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------------------------
namespace {

void StageDump(const VorEzu2IpeFrameCfg& cfg, const char* tag, unsigned expNumber, FILE* file) {
    char name[64];
    // The number is already counted from 1, giving names such as EXP_1_ANCHOR. The longest tag
    // used, NOX_ALGM_US, with a ten-digit number takes 26 characters, well within the buffer;
    // anything longer would be cut, not overrun.
    std::snprintf(name, sizeof name, "EXP_%u_%s", expNumber, tag);
    Dump_IPEFrameConfig(&cfg, name, file);
}

// The lines the two generations share up to the grid region.
void BpsDump(const ZeRurImageSize_t sizes[4], bool alwaysDs64, const VorEzu2CropAndScale& fullCrop, FILE* file) {
    // The labels go by position, so callers must fill the array in the order full, 1/4, 1/16,
    // 1/64.
    DumpImageDimensions(&sizes[0], "bpsOutSizeFull_", file);
    DumpImageDimensions(&sizes[1], "bpsOutSizeDS4_", file);
    DumpImageDimensions(&sizes[2], "bpsOutSizeDS16_", file);
    // The 680 dump leaves this line out for three-pass plans; the 780 dump always writes it, even
    // as zeros.
    if (alwaysDs64 || sizes[3].heightLines != 0u) DumpImageDimensions(&sizes[3], "bpsOutSizeDS64_", file);
    DumpVorEzu2CropAndScale(&fullCrop, "bpsOutFullCrop_", file);
}

}  // namespace

void Dump_ZurUdiStillFrameInput(bool isMfExp1, bool isMfExp2, bool isMfExp3, float maxSR, float fovcRatio,
                                const ZeRurImageSize_t* sensorSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                                const VorEzu2IpeParams* ipeParams, const ZeRurImageSize_t* regOutSize,
                                const ZeRurImageSize_t* regOutExp2Size, const ZeRurImageSize_t* regOutExp3Size,
                                const ZeRurROI_t* zoomWindow, unsigned overrideFlags, float noxMLds, FILE* file) {
    std::fprintf(file, "[INPUT]\n");
    // This is the flag plus one, so it prints 1 for a single frame and 2 for multi-frame, not the
    // true number of frames.
    std::fprintf(file, "%s = %d\n", "mfFramesNum", static_cast<int>(isMfExp1) + 1);
    // A null registration size means the exposure is not in use and prints 0. A pointer to a 0 x 0
    // size still counts as in use here, though its size line further down is dropped.
    std::fprintf(file, "%s = %d\n", "mfFramesNumExp2", regOutExp2Size != nullptr ? static_cast<int>(isMfExp2) + 1 : 0);
    std::fprintf(file, "%s = %d\n", "mfFramesNumExp3", regOutExp3Size != nullptr ? static_cast<int>(isMfExp3) + 1 : 0);
    std::fprintf(file, "%s = %f\n", "maxSR", static_cast<double>(maxSR));
    std::fprintf(file, "%s = %f\n", "fovcRatio", static_cast<double>(fovcRatio));
    DumpImageDimensions(sensorSize, "sensorSize_", file);
    ZeRurDumpIcaGridStruct(file, ldFullOutToIn, "ldFullOutToIn_", 15);
    DumpImageDimensions(&ipeParams->outSize, "outSize_", file);
    DumpImageDimensions(&ipeParams->dispSize, "dispSize_", file);
    if (ZeRurChipInfo::s_zorvaVersion == 0x70800u) DumpImageDimensions(&ipeParams->appSize, "appSize_", file);
    if (regOutSize != nullptr) DumpImageDimensions(regOutSize, "regOutSize_", file);
    if (regOutExp2Size != nullptr && regOutExp2Size->heightLines != 0u) {
        DumpImageDimensions(regOutExp2Size, "regOutExp2Size_", file);
    }
    if (regOutExp3Size != nullptr && regOutExp3Size->heightLines != 0u) {
        DumpImageDimensions(regOutExp3Size, "regOutExp3Size_", file);
    }
    DumpZeRurROI(zoomWindow, "zoomWindow_", file);
    // Written only when the override is set and the chip is one it applies to, so a dump without
    // this line means it had no effect.
    if ((overrideFlags & ZURUDI_OVERRIDE_DISABLE_S580_IPEDS_CONSTRAINTS) != 0u && IsRegistrationWarpChip()) {
        std::fprintf(file, "disableIPEDSConstraints = %u\n", 1u);
    }
    // Zero means the scaling is off. The second value comes from a global setting and not from the
    // request, so it shows the setting at the time of the dump.
    if (noxMLds != 0.0f) {
        std::fprintf(file, "%s = %f\n", "noxMLds", static_cast<double>(noxMLds));
        std::fprintf(file, "%s = %f\n", "debug_icaVsTrambUs", static_cast<double>(ZurUdi::g_ZurUdi_NoxIcaVsTrambUs));
    }
}

void Dump_ZurUdiStillDzFOVs(const VorEzu2ResidualFovs* fovs, unsigned expIndex, bool hdrFinal, FILE* file) {
    if (hdrFinal) {
        std::fprintf(file, "[HDR_FINAL_RESIDUAL_DZ]\n");
    } else {
        // The index counts from 0 and the heading from 1; the HDR heading does not use the index.
        std::fprintf(file, "[EXP_%u_RESIDUAL_DZ]\n", expIndex + 1u);
    }
    Dump_ZurUdiResidualFovs(fovs, file);
}

void Dump_ZurUdiStillMFFrameConfig(const VorEzu2StillMFFrameConfig* cfg, unsigned expIndex, FILE* file) {
    const unsigned e = expIndex + 1u;
    std::fprintf(file, "[EXP_%u]\n", e);
    const ZeRurImageSize_t sizes[4] = {cfg->bpsOutSizeFull, cfg->bpsOutSizeDS4, cfg->bpsOutSizeDS16,
                                       cfg->bpsOutSizeDS64};
    BpsDump(sizes, false, cfg->bpsOutFullCrop, file);
    DumpZeRurFloat2(&cfg->coarse2fullScale, "coarse2fullScale_", file, "");
    DumpZeRurFloat2(&cfg->coarseCenter, "coarseCenter_", file, "");
    DumpZurUdiGridROI(&cfg->icaGridRoi, file);
    std::fprintf(file, "[EXP_%u_BPS_REG]\n", e);
    DumpVorEzu2CropAndScale(&cfg->bpsRegCropAndScale, "bpsRegCropAndScale_", file);
    // The blend input width stands for the whole multi-frame group, so the anchor is written or
    // dropped with it. The equalisation stage has its own test, because it may be empty in a valid
    // multi-frame plan.
    if (cfg->mfBlend.ipeStripingInputs.mainInputSize.widthPixels != 0u) {
        StageDump(cfg->mfAnchor, "ANCHOR", e, file);
        StageDump(cfg->mfBlend, "BLEND", e, file);
        if (cfg->mfEqualization.ipeStripingInputs.mainInputSize.widthPixels != 0u) {
            StageDump(cfg->mfEqualization, "NEQ", e, file);
        }
    }
    StageDump(cfg->mfFinal, "FINAL", e, file);
    // A zero width of the video residual field marks a plan without residual zoom data, and the
    // section is left out.
    if (cfg->residualFovs.vidResFov.size.x != 0.0f) Dump_ZurUdiStillDzFOVs(&cfg->residualFovs, expIndex, false, file);
    if (cfg->zirIcaMapping.inputImageRoi.imageSize.widthPixels != 0u) {
        std::fprintf(file, "[EXP_%u_ZIR_ICA]\n", e);
        DumpZurUdiIcaMapping(&cfg->zirIcaMapping, file);
    }
    if (cfg->noxDsCfg.ipeStripingInputs.mainInputSize.widthPixels != 0u) StageDump(cfg->noxDsCfg, "NOX_DS", e, file);
    if (cfg->noxUsCfg.ipeStripingInputs.mainInputSize.widthPixels != 0u) StageDump(cfg->noxUsCfg, "NOX_US", e, file);
    if (cfg->noxAlgmUsCfg.ipeStripingInputs.mainInputSize.widthPixels != 0u) {
        StageDump(cfg->noxAlgmUsCfg, "NOX_ALGM_US", e, file);
    }
}

void Dump_VorEzu2StillFrameConfig(const VorEzu2StillFrameConfig* cfg, unsigned expIndex, FILE* file) {
    const unsigned e = expIndex + 1u;
    std::fprintf(file, "[EXP_%u]\n", e);
    const ZeRurImageSize_t sizes[4] = {cfg->bpsOutSizeFull, cfg->bpsOutSizeDS4, cfg->bpsOutSizeDS16,
                                       cfg->bpsOutSizeDS64};
    // Passing true keeps the 1/64 line in the text even when the size is zero.
    BpsDump(sizes, true, cfg->bpsOutFullCrop, file);
    DumpZurUdiGridROI(&cfg->icaGridRoi, file);
    std::fprintf(file, "[EXP_%u_BPS_REG]\n", e);
    DumpVorEzu2CropAndScale(&cfg->bpsRegCropAndScale, "bpsRegCropAndScale_", file);
    // The equalisation stage is written with the anchor and blend stages only: a plan without a
    // blend stage has none.
    if (cfg->mfBlend.ipeStripingInputs.mainInputSize.widthPixels != 0u) {
        StageDump(cfg->mfAnchor, "ANCHOR", e, file);
        StageDump(cfg->mfBlend, "BLEND", e, file);
        StageDump(cfg->mfEqualization, "NEQ", e, file);
    }
    StageDump(cfg->mfFinal, "FINAL", e, file);
    if (cfg->residualFovs.vidResFov.size.x != 0.0f) Dump_ZurUdiStillDzFOVs(&cfg->residualFovs, expIndex, false, file);
    if (cfg->zirIcaInputRoi.imageSize.heightLines != 0u) {
        std::fprintf(file, "[EXP_%u_ZIR_ICA]\n", e);
        DumpZeRurROI(&cfg->zirIcaInputRoi, "inputImageRoi_", file);
    }
    // Each of these two stages is tested by its own input width, so one may appear without the
    // other.
    if (cfg->noxDsCfg.ipeStripingInputs.mainInputSize.widthPixels != 0u) StageDump(cfg->noxDsCfg, "NOX_DS", e, file);
    if (cfg->noxUsCfg.ipeStripingInputs.mainInputSize.widthPixels != 0u) StageDump(cfg->noxUsCfg, "NOX_US", e, file);
}
