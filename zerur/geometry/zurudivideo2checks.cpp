// Checks and text dumps of the second-generation video and ZIR records.
#include <cmath>
#include <cstdio>

#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudicheckhelpers.h"
#include "zerur/geometry/zurudiai.h"
#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudiutils.h"
#include "zerur/geometry/zurudivideo2.h"

// Accumulates rule failures over the request, stream and frame records of the second-generation
// video calculators and prints the same records as text. The two checks add up what the shared
// helpers return, go on after a failure so that one call reports the broken rules together, and
// turn the sum into 1 for valid or 0 for invalid. The dumps write section headers and loose values
// themselves and hand nested records to the shared dump functions, with a key prefix per member.
// No state is kept between calls.
ZERUR_LOG_UNIT("zerur/geometry/zurudivideo2checks.cpp");

namespace {

// A ratio counts as a failure when it is NaN or infinite as well as when it leaves the range.
uint32_t RatioRange(const char* fn, const char* name, float v, float min, float max) {
    // The finite test comes first because a zero divisor in the caller gives infinity, or NaN for
    // 0 / 0, and NaN would pass the two ordered comparisons. The limits themselves are accepted:
    // with 0.99899 to 3.0 a ratio of exactly 3.0 passes.
    if (std::isfinite(v) && !(v < min || v > max)) return 0u;
    ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "VALIDATE_MIN_MAX_PARAM failed param: %s minVal: %f, maxVal: %f, actualVal: %f",
                          name, static_cast<double>(min), static_cast<double>(max), static_cast<double>(v));
    return 1u;
}

// Selects the "absent" form of the image size check. A half-filled size such as 1920 x 0 counts as
// absent here and then fails, because an absent size must be zero on both sides.
bool AnySideZero(const ZeRurImageSize_t& s) { return s.widthPixels == 0u || s.heightLines == 0u; }

void Line(FILE* file, const char* name, float v) { std::fprintf(file, "%s = %f\n", name, static_cast<double>(v)); }

}  // namespace

int Validate_VorEzu2Init(const VorEzu2InitIn* initIn, const VorEzu2StreamCfg* streamConfig) {
    static const char* const fn = __func__;
    // Counts failures instead of returning at the first one, so the later checks still run on a
    // record that has already failed.
    uint32_t failures = 0u;
    // Compared as signed 0..1, which refuses what an unsigned comparison above 1 refuses.
    failures += ZurUdiCheck::RangeI(fn, "(int32_t)initIn->hdrMode", static_cast<int32_t>(initIn->hdrMode), 0, 1);
    failures += Validate_ImageDimensions(&initIn->inputImageSize, false);
    const float w = static_cast<float>(initIn->inputImageSize.widthPixels);
    const float h = static_cast<float>(initIn->inputImageSize.heightLines);
    const bool hdrOn = initIn->hdrMode == ZURUDI_HDR_MULTI_EXPOSURE;
    // In HDR the least field of view is four times the normal one less 7.99 pixels: 112.01 x 96.01
    // instead of 30 x 26.
    const float minX = hdrOn ? 4.0f * 30.0f - 7.99f : 30.0f;
    const float minY = hdrOn ? 4.0f * 26.0f - 7.99f : 26.0f;
    failures += ZurUdiCheck::RangeF(fn, "initIn->inputMaxFov.x", initIn->inputMaxFov.x, minX, w);
    failures += ZurUdiCheck::RangeF(fn, "initIn->inputMaxFov.y", initIn->inputMaxFov.y, minY, h);
    failures += Validate_ImageDimensions(&initIn->videoOutSize, false);
    failures += Validate_ImageDimensions(&initIn->displayOutSize, AnySideZero(initIn->displayOutSize));
    // On a chip without the application output capability the size is checked as absent, so a
    // request that still asks for that output fails instead of being ignored.
    const bool appAbsent =
        AnySideZero(initIn->applicationOutSize) || (ZeRurChipInfo::s_capabilities & ZurUdi::kCapApplicationOutput) == 0u;
    failures += Validate_ImageDimensions(&initIn->applicationOutSize, appAbsent);
    failures += ZurUdiCheck::RangeF(fn, "initIn->maxInitVsr", initIn->maxInitVsr, 1.0f, 1.25f);
    const uint32_t passes = streamConfig->numPasses;
    failures += ZurUdiCheck::RangeU(fn, "streamConfig->numPasses", passes, 1u, 3u);
    failures += Validate_ImageDimensions(&streamConfig->mctfFullInput, false);
    failures += Validate_ImageDimensions(&streamConfig->mctfFullRef, false);
    // The pass count decides which reference sizes must exist. With one pass both the DC4 and DC16
    // sizes must be zero, with two DC4 must be filled and DC16 zero, with three both must be
    // filled. A count above 3 has already failed and is treated like three here.
    failures += Validate_ImageDimensions(&streamConfig->mctfDC4Input, passes < 2u);
    failures += Validate_ImageDimensions(&streamConfig->mctfDC4Ref, passes < 2u);
    failures += Validate_ImageDimensions(&streamConfig->mctfDC16Input, passes < 3u);
    failures += Validate_ImageDimensions(&streamConfig->mctfDC16Ref, passes < 3u);
    // The lower bound sits just under 1 so that a field of view that was not upscaled survives
    // float division; 1920 / 1920 gives 1 and passes. The upper bound of 3 has no such slack.
    failures += RatioRange(fn, "vsrX", streamConfig->mctfFullMaxFov.x / initIn->inputMaxFov.x, 0.99899f, 3.0f);
    failures += RatioRange(fn, "vsrY", streamConfig->mctfFullMaxFov.y / initIn->inputMaxFov.y, 0.99899f, 3.0f);
    if (failures == 0u) return 1;
    ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "failed %u times", failures);
    return 0;
}

int Validate_VorEzu2CalcFrame(ZurUdiHdrFlowMode hdrMode, const VorEzu2CalcFrameIn* calcFrameIn,
                              const VorEzu2FrameCfg* frameCfg, bool useMinFov) {
    static const char* const fn = __func__;
    const ZeRurROI_t& fov = calcFrameIn->inputFov;
    uint32_t failures = Validate_ImageDimensions(&fov.imageSize, false);
    // Without the caller's own minimum the limits are 28.01 x 24.01, which is 1.99 pixels under
    // the 30 x 26 that stream set-up demands outside HDR.
    const float minX = useMinFov ? ZurUdi::MinFov.x : 30.0f - 1.99f;
    const float minY = useMinFov ? ZurUdi::MinFov.y : 26.0f - 1.99f;
    const float w = static_cast<float>(fov.imageSize.widthPixels);
    const float h = static_cast<float>(fov.imageSize.heightLines);
    // The upper limit is what remains of the image right of the offset: an offset of 100 in a 1920
    // wide image allows about 1820.001. A negative offset would widen that limit, which is why the
    // offsets are checked separately below.
    failures += ZurUdiCheck::RangeF(fn, "calcFrameIn->inputFov.size.x", fov.size.x, minX, w - fov.offset.x + 0.00101f);
    failures += ZurUdiCheck::RangeF(fn, "calcFrameIn->inputFov.size.y", fov.size.y, minY, h - fov.offset.y + 0.00101f);
    failures += ZurUdiCheck::MinF(fn, "calcFrameIn->inputFov.offset.x", fov.offset.x, 0.0f);
    failures += ZurUdiCheck::MinF(fn, "calcFrameIn->inputFov.offset.y", fov.offset.y, 0.0f);
    failures += ZurUdiCheck::RangeF(fn, "calcFrameIn->vsrLimit", calcFrameIn->vsrLimit, 1.0f, 3.0f);
    failures += Validate_ZurUdiIcaPassMapping(&frameCfg->vsrConfig.ica1Mapping, false, 1u, 3u);
    // Without HDR the second ICA of the VSR stage has to be entirely zero; the other three pass
    // mappings are required in both modes.
    failures += Validate_ZurUdiIcaPassMapping(&frameCfg->vsrConfig.ica2Mapping, hdrMode == ZURUDI_HDR_NONE, 1u, 3u);
    failures += Validate_IpeStripingConfig(frameCfg->vsrConfig.ipeStripingInputs);
    failures += Validate_ZurUdiIcaPassMapping(&frameCfg->mctfConfig.ica1Mapping, false, 1u, 3u);
    failures += Validate_ZurUdiIcaPassMapping(&frameCfg->mctfConfig.ica2Mapping, false, 1u, 3u);
    failures += Validate_IpeStripingConfig(frameCfg->mctfConfig.ipeStripingInputs);
    failures += Validate_ResidualFovs(&frameCfg->residualFovs);
    if (failures == 0u) return 1;
    ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "failed %d times", static_cast<int>(failures));
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------------------------
void Dump_ZurUdiVideoStreamInput(const VorEzu2InitIn* initIn, const ZeRurAiIpeInitIn* aiInitIn, FILE* file) {
    // A video request whose maxInitVsr is 0 counts as unset, and the AI request is printed in its
    // place under the same key names. When the video request is set, the size, field of view and
    // pass count of the AI request are left out.
    if (initIn != nullptr && initIn->maxInitVsr != 0.0f) {
        std::fprintf(file, "HDR = %d\n", initIn->hdrMode == ZURUDI_HDR_MULTI_EXPOSURE ? 1 : 0);
        DumpImageDimensions(&initIn->inputImageSize, "inputImageSize_", file);
        DumpZeRurFloat2(&initIn->inputMaxFov, "inputMaxFov_", file, "");
        DumpImageDimensions(&initIn->videoOutSize, "videoOutSize_", file);
        if (!ZurUdiCheck::IsZeroSize(initIn->displayOutSize)) DumpImageDimensions(&initIn->displayOutSize, "displayOutSize_", file);
        if (!ZurUdiCheck::IsZeroSize(initIn->applicationOutSize)) {
            DumpImageDimensions(&initIn->applicationOutSize, "applicationOutSize_", file);
        }
        Line(file, "maxInitVsr", initIn->maxInitVsr);
    } else if (aiInitIn != nullptr) {
        DumpImageDimensions(&aiInitIn->inputImageSize, "inputImageSize_", file);
        DumpZeRurFloat2(&aiInitIn->inputMaxFov, "inputMaxFov_", file, "");
        std::fprintf(file, "numPasses = %u\n", aiInitIn->numPasses);
    }
    // Independent of the branch above: a set video request is still followed by the segmentation
    // input when the AI request carries a non-zero stmpUs.
    if (aiInitIn != nullptr && aiInitIn->stmpUs != 0u) {
        DumpImageDimensions(&aiInitIn->segIn, "segIn_", file);
        std::fprintf(file, "stmpUs = %u\n", aiInitIn->stmpUs);
    }
}

void Dump_VorEzu2StreamCfg(const VorEzu2StreamCfg* cfg, FILE* file) {
    std::fprintf(file, "numPasses = %u\n", cfg->numPasses);
    DumpImageDimensions(&cfg->mctfFullInput, "mctfFullInput_", file);
    DumpImageDimensions(&cfg->mctfDC4Input, "mctfDC4Input_", file);
    DumpImageDimensions(&cfg->mctfDC16Input, "mctfDC16Input_", file);
    DumpImageDimensions(&cfg->mctfFullRef, "mctfFullRef_", file);
    DumpImageDimensions(&cfg->mctfDC4Ref, "mctfDC4Ref_", file);
    DumpImageDimensions(&cfg->mctfDC16Ref, "mctfDC16Ref_", file);
    DumpZeRurFloat2(&cfg->mctfFullMaxFov, "mctfFullMaxFov_", file, "");
    DumpZeRurFloat2(&cfg->vsrFullMaxFov, "vsrFullMaxFov_", file, "");
}

void Dump_VorEzu2FrameIn(const VorEzu2CalcFrameIn* calcFrameIn, FILE* file, const VorEzu2ZirCalcFrameIn* zirFrameIn,
                         const ZeRurROI_t* segInRoi) {
    if (calcFrameIn == nullptr) return;
    // The 64-bit frame number is narrowed to match %lu, so where unsigned long has 32 bits the
    // section names repeat after 2^32 frames.
    const unsigned long frame = static_cast<unsigned long>(calcFrameIn->frameNum);
    std::fprintf(file, "[FRAME_%lu]\nframeNum = %lu\n", frame, frame);
    std::fprintf(file, "[FRAME_%lu_INPUTS]\n", frame);
    DumpZeRurROI(&calcFrameIn->inputFov, "inputFov_", file);
    Line(file, "vsrLimit", calcFrameIn->vsrLimit);
    // A region whose width is 0 is taken as unused and leaves no keys in the dump.
    if (zirFrameIn != nullptr && zirFrameIn->dmmFov.size.x != 0.0f) DumpZeRurROI(&zirFrameIn->dmmFov, "dmmFov_", file);
    if (segInRoi != nullptr && segInRoi->size.x != 0.0f) DumpZeRurROI(segInRoi, "segInRoi_", file);
}

void Dump_VorEzu2FrameCfg(const VorEzu2FrameCfg* cfg, FILE* file) {
    if (cfg == nullptr) return;
    // The MCTF stage is printed with an empty tag and the VSR stage with "VSR_", which keeps the
    // section names of the two stages of one frame apart.
    Dump_ZurUdiVideoIpeFrameCfg(&cfg->mctfConfig, "", file);
    Dump_ZurUdiResidualFovs(&cfg->residualFovs, file);
    Dump_ZurUdiVideoIpeFrameCfg(&cfg->vsrConfig, "VSR_", file);
}

void Dump_VorEzu2ZirCalcFrameIn(const VorEzu2ZirCalcFrameIn* zirFrameIn, FILE* file) {
    std::fprintf(file, "[FRAME_%lu_ZIR_INPUT]\n", static_cast<unsigned long>(zirFrameIn->frameNum));
    DumpZeRurROI(&zirFrameIn->ipeFov, "ipeFov_", file);
    DumpZeRurROI(&zirFrameIn->dmmFov, "dmmFov_", file);
    Line(file, "vsrLimit", zirFrameIn->vsrLimit);
    // Follows ipeConfig into the stream state, so unlike the plain frame dump this one needs a
    // request whose stream record is still alive.
    const VorEzu2StreamState& state = zirFrameIn->ipeConfig->state;
    const ZurUdi::ROID& fovd = state.vsrPps.cropd;
    Line(file, "vsrMaxFovd_Domain_x", fovd.Domain.x);
    Line(file, "vsrMaxFovd_Domain_y", fovd.Domain.y);
    Line(file, "vsrMaxFovd_Size_x", fovd.Size.x);
    Line(file, "vsrMaxFovd_Size_y", fovd.Size.y);
    Line(file, "vsrMaxFovd_Offset_x", fovd.Offset.x);
    Line(file, "vsrMaxFovd_Offset_y", fovd.Offset.y);
    Line(file, "baseVsrUs", state.baseVsrUs);
    std::fprintf(file, "numPasses = %u\n", state.numPasses);
}

void Dump_VorEzu2ZirFrameCfg(const VorEzu2ZirCalcFrameIn* zirFrameIn, const VorEzu2IcaMapping* zirIcaMapping,
                             FILE* file) {
    // The mapping is tested before zirFrameIn is read, so a frame without a ZIR mapping leaves no
    // empty section behind.
    if (zirIcaMapping == nullptr) return;
    std::fprintf(file, "[FRAME_%lu_ZIR_ICA]\n", static_cast<unsigned long>(zirFrameIn->frameNum));
    DumpZurUdiIcaMapping(zirIcaMapping, file);
}

void Dump_VorEzu2FrameCfg(const VorEzu2Zir31CalcFrameIn* zir31FrameIn, FILE* file) {
    const unsigned long frame = static_cast<unsigned long>(zir31FrameIn->frameNum);
    std::fprintf(file, "[FRAME_%lu]\nframeNum = %lu\n", frame, frame);
    std::fprintf(file, "[FRAME_%lu_INPUTS]\n", frame);
    DumpZeRurROI(&zir31FrameIn->ipeFov, "ipeFov_", file);
    Line(file, "vsrLimit", zir31FrameIn->vsrLimit);
}

void Dump_VorEzu2Zir31FrameCfg(const VorEzu2Zir31CalcFrameOut* out, unsigned long frameNum, FILE* file) {
    std::fprintf(file, "[FRAME_%lu_ZIR]\n", frameNum);
    DumpZeRurFloat2(&out->usFactor, "usFactor_", file, "");
    DumpZeRurFloat2(&out->usOffset, "usOffset_", file, "");
}
