// The generation-580 still planner: a planning context filled by the stages Init (geometry that
// does not depend on the zoom), Input (the zoom window and the super-resolution crop), MfFlow
// (registration output and the anchor, blend and final IPE stages of one flow) and Ipe (stage
// flags, IPE crop and PPS windows), then copied into the caller's records by FillIPECfg,
// FillZirHdrMapping and the entry points' own fills. Each stage logs its own failure; its caller
// adds a line naming the stage.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <limits>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudichecks.h"
#include "zerur/geometry/zurudigrid.h"
#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudistage.h"
#include "zerur/geometry/zurudistill.h"
#include "zerur/geometry/zurudistill580ctx.h"

ZERUR_LOG_UNIT("zerur/geometry/zurudistill580.cpp");

using namespace ZurUdi;
using namespace ZurUdiStill580;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr uint32_t kChip480 = 0x40800u;
constexpr uint32_t kChip608 = 0x60800u;
constexpr float kLevels[4] = {1.0f, 0.25f, 0.0625f, 0.015625f};
constexpr float kPassRatios[4] = {1.0f, 4.0f, 16.0f, 64.0f};
constexpr float kMaxRegDownscale = 16.0f;  // largest BPS registration downscale
constexpr float kMinBpsDs = 1.05f;         // smallest BPS registration downscale other than none
constexpr float kMaxPpsUs = 10.0f;
constexpr float kMaxPpsDs = 16.0f;
constexpr float kMaxOutputRange = 16.0f;
constexpr ZeRurRoi1x1 kUnitRoi = {{0.0f, 0.0f}, {1.0f, 1.0f}};

bool IsHdrExposure(MFFLOW f) { return f == MFFLOW_HDR_EXP1 || f == MFFLOW_HDR_EXP2 || f == MFFLOW_HDR_EXP3; }

}  // namespace

namespace ZurUdiStill580 {

// Every float NaN, every size, count and flag 0.
void ResetCtx(StillCtx580& c) {
    c = StillCtx580{};
    const FLOAT2 nan2 = {kNaN, kNaN};
    const ROI nanRoi = ERROR_ROI;
    c.srScale = c.fovcScale = c.ipeDsLimit = kNaN;
    for (ROI* roi : {&c.dzWIN_OUT, &c.ROI_OUT, &c.ldOnSensor, &c.bpsInCrop, &c.ipeCrop, &c.icaGridCropRoi,
                   &c.icaGridOutRoi}) {
        *roi = nanRoi;
    }
    for (int k = 0; k < 4; ++k) {
        c.bpsOutRoi[k] = c.bpsFovRoi[k] = c.icaInRoi[k] = c.ipeRoi[k] = c.regRefRoi[k] = c.regRefCrop[k] = nanRoi;
        c.icaScale[k] = c.regRefIcaScale[k] = c.regRefInvScale[k] = nan2;
    }
    c.fullResSize = c.dmeIcaScale = c.coarse2fullScale = c.coarseCenter = nan2;
    c.hdrCoarse2fullScale = c.hdrCoarseCenter = nan2;
    for (uint32_t f = 0; f < kNumFlows; ++f) {
        c.bpsRegRoi[f] = c.hdrRegRoi[f] = nanRoi;
        c.hdrRegIcaScale[f] = nan2;
        PpsCfg580& pps = c.ppsCfg[f];
        pps.mainPpsIn = pps.dispPpsIn = pps.mainPpsFov = pps.dispPpsFov = nanRoi;
    }
}

ZeRurRoi1x1 Divided(const ROI& r, const FLOAT2& s) { return {ToZeRur(r.Offset / s), ToZeRur(r.Size / s)}; }
ZeRurRoi1x1 Roi1x1(const FLOAT2& offset, const FLOAT2& size) { return {ToZeRur(offset), ToZeRur(size)}; }

// ---------------------------------------------------------------------------------------------
// Init and Input
// ---------------------------------------------------------------------------------------------
uint32_t Init(bool isMultiFrame, const ZeRurIcaGrid_t* ldFullOutToIn, const DIM& regOutSize, StillCtx580& c) {
    const FLOAT2 ldOut = ToFloat2(c.ldOutSize);
    c.ldOnSensor = OUT_2_IN_ROI_Translate(c.sensorSize, c.ldOutSize, Whole(ldOut), ldFullOutToIn);
    if (IsNaN(c.ldOnSensor)) {
        ZERUR_LOG_ERROR("OUT_2_IN_ROI_Translate failed");
        return NC_LIB_GENERAL_ERROR;
    }
    // The LD output enlarged, with its own aspect ratio, until it spans its sensor region.
    const float s = std::fmax(c.ldOnSensor.Size.x / ldOut.x, c.ldOnSensor.Size.y / ldOut.y);
    c.fullResSize = ToFloat2(ceil_pxl<2u, 2u>(ldOut * s));
    const DIM whole = {floor_to(c.fullResSize.x + kPixelEpsilon, 1u), floor_to(c.fullResSize.y + kPixelEpsilon, 1u)};
    if (std::fabs(static_cast<float>(whole.x) - c.fullResSize.x) >= kRangeTolerance ||
        std::fabs(static_cast<float>(whole.y) - c.fullResSize.y) >= kRangeTolerance) {
        ZERUR_LOG_ERROR("Cannot convert (%g, %g) to integer pixels", static_cast<double>(c.fullResSize.x),
                        static_cast<double>(c.fullResSize.y));
        c.ipeDim[0] = {0u, 0u};
    } else {
        c.ipeDim[0] = whole;
    }
    // Later steps divide by the IPE size: a 0 x 0 one ends the plan here.
    if (!NonZero(c.ipeDim[0])) return NC_LIB_GENERAL_ERROR;
    for (int k = 1; k < 4; ++k) c.ipeDim[k] = ceil_pxl<2u, 2u>(c.fullResSize * kLevels[k]);

    if (isMultiFrame) {
        const FLOAT2 bound = ZeRurChipInfo::s_zorvaVersion == kChip480 ? ToFloat2(regOutSize) : ToFloat2(DMEmaxIN);
        const FSIZE r(Crop_size(ldOut, bound, nullptr));
        c.dmeInSize = ceil_pxl<2u, 2u>(r);
        c.dmeIcaScale = ToFloat2(ICA) / r;
        c.coarse2fullScale = c.fullResSize / r;
        c.coarseCenter = r * 0.5f;
    }
    const FLOAT2 sensor = ToFloat2(c.sensorSize);
    c.bpsOutDim[0] = c.sensorSize;
    for (int k = 1; k < 4; ++k) c.bpsOutDim[k] = ceil_pxl<2u, 2u>(sensor * kLevels[k]);
    if (!c.srEnabled) {
        c.bpsInCrop = Whole(sensor);
        for (int k = 0; k < 4; ++k) {
            c.bpsOutRoi[k] = Whole(c.bpsOutDim[k]);
            c.bpsFovRoi[k] = Whole(sensor * kLevels[k]);
        }
    }
    for (int k = 0; k < 4; ++k) {
        c.icaInDim[k] = ceil_pxl<2u, 2u>(c.fullResSize * kLevels[k]);
        c.icaInRoi[k] = Whole(c.fullResSize * kLevels[k]);
        c.ipeRoi[k] = Whole(c.ipeDim[k]);
        c.icaScale[k] = ToFloat2(ICA) / c.fullResSize * kPassRatios[k];
    }
    if (isMultiFrame) {
        for (int k = 0; k < 4; ++k) {
            c.regRefDim[k] = c.ipeDim[k];
            c.regRefRoi[k] = Whole(c.regRefDim[k]);
            c.regRefCrop[k] = c.regRefRoi[k];
        }
        c.regRefIcaScale[0] = ToFloat2(ICA) / ToFloat2(c.regRefDim[0]);
        c.regRefInvScale[0] = ToFloat2(c.regRefDim[0]) / ToFloat2(ICA);
        for (int k = 1; k < 4; ++k) {
            c.regRefIcaScale[k] = c.icaScale[k];
            c.regRefInvScale[k] = c.regRefInvScale[0] * kLevels[k];
        }
    }
    if (c.mfFlow == MFFLOW_HDR_EXP1) {
        const FLOAT2 full = ToFloat2(c.icaInDim[0]);
        const FLOAT2 q = ToFloat2(ceil_pxl<2u, 2u>(full * 0.25f));
        c.hdrCoarse2fullScale = full / q;
        c.hdrCoarseCenter = q * 0.5f;
    }
    return NC_LIB_SUCCESS;
}

uint32_t Input(const ZeRurIcaGrid_t* ldFullOutToIn, StillCtx580& c) {
    const ROI zSensor = OUT_2_IN_ROI_Translate(c.sensorSize, c.ldOutSize, c.dzWIN_OUT, ldFullOutToIn);
    if (IsNaN(zSensor)) {
        ZERUR_LOG_ERROR("OUT_2_IN_ROI_Translate failed");
        return NC_LIB_GENERAL_ERROR;
    }
    // The zoomed sensor region must not be larger than the full-resolution image.
    const FSIZE snapped(Clamp<16u>(zSensor.Size.x), Clamp<16u>(zSensor.Size.y));
    const FLOAT2 e2e = c.fullResSize / snapped;
    if (e2e.x < 1.0f || e2e.y < 1.0f) {
        ZERUR_LOG_ERROR("End-2-End IPE US factor (%f, %f) is less than 1", static_cast<double>(e2e.x),
                        static_cast<double>(e2e.y));
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 ldOut = ToFloat2(c.ldOutSize);
    const float zoom = std::fmax(ldOut.x / c.dzWIN_OUT.Size.x, ldOut.y / c.dzWIN_OUT.Size.y);
    const float z = std::fmin(c.srScale, zoom);
    ROI roiOut = Non_Aligned_ROI_Crop(c.dzWIN_OUT, ldOut / z, ldOut);
    ZERUR_CHECK(ROI_Fix(&roiOut, Whole(ldOut)), "ROI_Fix failed on ROI_OUT");
    if (!c.srEnabled) {
        c.icaGridRoiEnabled = false;
        c.ROI_OUT = roiOut;
        return NC_LIB_SUCCESS;
    }
    const ROI r = OUT_2_IN_ROI_Translate(c.sensorSize, c.ldOutSize, roiOut, ldFullOutToIn);
    if (IsNaN(r)) {
        ZERUR_LOG_ERROR("OUT_2_IN_ROI_Translate failed");
        return NC_LIB_GENERAL_ERROR;
    }
    c.bpsInCrop = Aligned_ROI_Crop<2u>(r, ldOut / c.srScale, ToFloat2(c.sensorSize));
    // The crop logs its own failure; planning on from the error region would divide by NaN.
    if (IsNaN(c.bpsInCrop)) return NC_LIB_GENERAL_ERROR;
    const DIM d4 = ceil_pxl<2u, 2u>(c.bpsInCrop.Size * 0.25f);
    const DIM d16 = ceil_pxl<2u, 2u>(ToFloat2(d4) * 0.25f);
    const DIM d64 = ceil_pxl<2u, 2u>(ToFloat2(d4) * 0.0625f);
    c.bpsOutRoi[0] = Whole(c.bpsInCrop.Size);
    c.bpsOutRoi[1] = Whole(d4);
    c.bpsOutRoi[2] = Whole(d16);
    c.bpsOutRoi[3] = Whole(d64);
    c.bpsFovRoi[0].Offset = r.Offset - c.bpsInCrop.Offset;
    c.bpsFovRoi[0].Size = r.Size;
    for (int k = 1; k < 4; ++k) {
        c.bpsFovRoi[k].Offset = c.bpsFovRoi[0].Offset * kLevels[k];
        c.bpsFovRoi[k].Size = FSIZE(c.bpsFovRoi[0].Size * kLevels[k]);
    }
    c.icaGridRoiEnabled = true;
    c.icaGridCropRoi = r;
    c.icaGridOutRoi = roiOut;
    c.ROI_OUT = roiOut;
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Ipe and PPSout_Config
// ---------------------------------------------------------------------------------------------
// The window of one IPE output: aspect-correct and centred in `window`, shrunk about its centre,
// rounded to whole pixels inside `bound`, and the PPS scale from it to the output.
void PPSout_Config(const ROI& bound, const ROI& window, const FLOAT2& outSize, const FLOAT2& shrink, ROI* pixWindow,
                   ROI* fovWindow, FLOAT2* scale) {
    ROI W = Crop_center(outSize, window, nullptr);
    const FLOAT2 n = W.Size / shrink;
    W.Offset = W.Offset + (W.Size - n) * 0.5f;
    W.Offset = f2min(W.Offset, bound.Offset + bound.Size - n);
    W.Size = FSIZE(n);
    *fovWindow = W;
    const FLOAT2 o = {std::trunc(W.Offset.x + 0.5f), std::trunc(W.Offset.y + 0.5f)};
    // An offset rounded left grows the size, one rounded right shrinks it.
    const FLOAT2 rounded = {o.x >= W.Offset.x ? std::floor(W.Size.x) : std::ceil(W.Size.x),
                            o.y >= W.Offset.y ? std::floor(W.Size.y) : std::ceil(W.Size.y)};
    const FSIZE size(ToFloat2(ceil_pxl<1u, 1u>(rounded)));
    const FLOAT2 far = bound.Offset + bound.Size - size;
    pixWindow->Offset = {std::fmax(o.x, bound.Offset.x) - std::fmax(o.x - far.x, 0.0f),
                         std::fmax(o.y, bound.Offset.y) - std::fmax(o.y - far.y, 0.0f)};
    pixWindow->Size = size;
    *scale = outSize / pixWindow->Size;
}

void SetStageFlags(StillCtx580& c, MFFLOW flow, ZurUdiMultiFrameMode mode, bool fromBps, bool pps, bool ica1Off,
                   bool ica2Off) {
    c.icaFromBps[flow][mode] = fromBps;
    c.ppsEnabled[flow][mode] = pps;
    c.ica1Off[flow][mode] = ica1Off;
    c.ica2Off[flow][mode] = ica2Off;
}

namespace {

// The messages of the final stage's steps are Ipe's own.
constexpr const char* kIpe = "Ipe";

struct OutputPlan {
    bool requested;
    FLOAT2 size;  // requested size corrected for the full-resolution aspect ratio
    ROI pix;
    ROI fov;
    FLOAT2 scale;
};

// What the final stage of flows 0, 1 and 5 plans before it writes the context: the compensated
// zoom window in full-resolution pixels (cropF), the IPE crop around it, and the PPS window of the
// main and the display output.
struct FinalStagePlan {
    ROI cropF;
    ROI crop;
    OutputPlan outputs[2];
};

// The zoom window shrunk about its centre by the field-of-view compensation, mapped from ROI_OUT
// into the full-resolution image, and the IPE crop: that window grown to 8-pixel edges.
uint32_t PlanIpeCrop(const StillCtx580& c, FinalStagePlan& plan) {
    ROI window;
    window.Size = FSIZE(c.dzWIN_OUT.Size / c.fovcScale);
    window.Offset = c.dzWIN_OUT.Offset + (c.dzWIN_OUT.Size - window.Size) * 0.5f;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kIpe, ZERUR_CALL_STATUS,
                     ROI_Convert(&c.ldOutSize, c.ROI_OUT, window, c.fullResSize, c.fullResSize, 0.0f, &plan.cropF,
                                 nullptr),
                     "ROI_Convert failed");
    plan.crop = plan.cropF;
    if (plan.cropF.Size.x > 0.0f && plan.cropF.Size.y > 0.0f) {
        plan.crop = Aligned_ROI_Crop<8u>(plan.cropF, ToFloat2(MinIPEout), ToFloat2(c.ipeDim[0]));
        // The crop logs its own failure; the error region would reach the outputs as NaN.
        if (IsNaN(plan.crop)) return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

// The largest PPS upscale of the outputs (at least 1), within the PPS's limit of 10.
uint32_t LargestUpscale(const FinalStagePlan& plan, FLOAT2* maxScale) {
    const FLOAT2 one = {1.0f, 1.0f};
    *maxScale = f2max(f2max(plan.outputs[0].scale, plan.outputs[1].scale), one);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kIpe, NC_LIB_GENERAL_ERROR,
                     Input_Range(*maxScale, one, FLOAT2{kMaxPpsUs, kMaxPpsUs}, maxScale),
                     "Input_Range failed on PPSus");
    return NC_LIB_SUCCESS;
}

// The PPS window of each requested output inside the IPE crop. An output whose PPS downscale falls
// just short of the floor is refitted onto it; then every downscale must be within the PPS's limit.
uint32_t PlanPpsWindows(const StillCtx580& c, FinalStagePlan& plan) {
    const FLOAT2 ldOut = ToFloat2(c.ldOutSize);
    const FLOAT2 ipe = ToFloat2(c.ipeDim[0]);
    const float r = (ldOut.x / ldOut.y) / (ipe.x / ipe.y);
    OutputPlan* outputs = plan.outputs;
    outputs[0] = {NonZero(c.mainOutSize), ToFloat2(c.mainOutSize), ERROR_ROI, ERROR_ROI, {1.0f, 1.0f}};
    outputs[1] = {NonZero(c.dispOutSize), ToFloat2(c.dispOutSize), ERROR_ROI, ERROR_ROI, {1.0f, 1.0f}};
    for (OutputPlan& output : plan.outputs) {
        if (r >= 1.0f) {
            output.size.y *= r;
        } else {
            output.size.x /= r;
        }
        if (output.requested) {
            PPSout_Config(plan.crop, plan.cropF, output.size, {1.0f, 1.0f}, &output.pix, &output.fov, &output.scale);
        }
    }
    FLOAT2 maxScale;
    if (LargestUpscale(plan, &maxScale) != NC_LIB_SUCCESS) return NC_LIB_GENERAL_ERROR;
    const float lim = c.ipeDsLimit;
    for (OutputPlan& output : plan.outputs) {
        if (!output.requested) continue;
        const FLOAT2 a = f2max(maxScale / output.scale, 1.0f);
        const FLOAT2 t = {lim + Clamp<16u>(a.x - lim), lim + Clamp<16u>(a.y - lim)};
        if ((1.0f < t.x && t.x < lim) || (1.0f < t.y && t.y < lim)) {
            const FLOAT2 shrink = {std::fmax(lim / t.x, 1.0f), std::fmax(lim / t.y, 1.0f)};
            PPSout_Config(plan.crop, plan.cropF, output.size, shrink, &output.pix, &output.fov, &output.scale);
        }
    }
    if (LargestUpscale(plan, &maxScale) != NC_LIB_SUCCESS) return NC_LIB_GENERAL_ERROR;
    static const char* const kDsMessages[2] = {"Input_Range failed on sPPSds", "Input_Range failed on dPPSds"};
    for (int i = 0; i < 2; ++i) {
        if (!outputs[i].requested) continue;
        const FLOAT2 ds = f2max(maxScale / outputs[i].scale, 1.0f);
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kIpe, NC_LIB_GENERAL_ERROR,
                         Input_Range(ds, FLOAT2{1.0f, 1.0f}, FLOAT2{kMaxPpsDs, kMaxPpsDs}, nullptr), "%s",
                         kDsMessages[i]);
    }
    return NC_LIB_SUCCESS;
}

}  // namespace

uint32_t Ipe(MFFLOW flow, ZurUdiMultiFrameMode mode, StillCtx580& c) {
    const bool single = c.numFrames[flow] == 1u;
    const bool skip = mode == ZURUDI_MF_ANCHOR || single;
    if ((skip && mode != ZURUDI_MF_FINAL) || (!skip && mode == ZURUDI_MF_BLEND)) {
        SetStageFlags(c, flow, mode, true, false, false, mode != ZURUDI_MF_BLEND);
        return NC_LIB_SUCCESS;
    }
    if (IsHdrExposure(flow)) {
        // The exposure leaves the IPE whole, at full size and at 1/4, for the blend.
        SetStageFlags(c, flow, ZURUDI_MF_FINAL, skip, false, !skip, true);
        const ROI w = Whole(c.ipeDim[0]);
        c.ppsCfg[flow] = {w, c.ipeDim[0], w, c.ipeDim[1], w, w};
        return NC_LIB_SUCCESS;
    }
    FinalStagePlan plan;
    uint32_t status = PlanIpeCrop(c, plan);
    if (status != NC_LIB_SUCCESS) return status;
    status = PlanPpsWindows(c, plan);
    if (status != NC_LIB_SUCCESS) return status;
    SetStageFlags(c, flow, ZURUDI_MF_FINAL, skip, true, false, true);
    c.ipeCrop = plan.crop;
    PpsCfg580& pps = c.ppsCfg[flow];
    pps = PpsCfg580{};
    const OutputPlan& mainOut = plan.outputs[0];
    if (mainOut.requested) {
        pps.mainPpsIn = mainOut.pix;
        pps.mainPpsOut = c.mainOutSize;
        pps.mainPpsFov = mainOut.fov;
    }
    const OutputPlan& dispOut = plan.outputs[1];
    if (dispOut.requested) {
        pps.dispPpsIn = dispOut.pix;
        pps.dispPpsOut = c.dispOutSize;
        pps.dispPpsFov = dispOut.fov;
    }
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// MfFlow
// ---------------------------------------------------------------------------------------------
// The BPS registration output of a multi-frame flow.
uint32_t Reg(MFFLOW flow, const DIM& regOutSize, StillCtx580& c) {
    const FLOAT2 reg = ToFloat2(regOutSize);
    const FLOAT2 f = c.bpsOutRoi[0].Size / reg;
    if (f.x > kMaxRegDownscale || f.y > kMaxRegDownscale) {
        ZERUR_LOG_ERROR("BPS registration downscale (%f, %f) is bigger than max MNDS DS %f", static_cast<double>(f.x),
                        static_cast<double>(f.y), static_cast<double>(kMaxRegDownscale));
        return NC_LIB_GENERAL_ERROR;
    }
    if (f.x < 1.0f || f.y < 1.0f) {
        ZERUR_LOG_ERROR("BPS registration downscale (%f, %f) is less than 1", static_cast<double>(f.x),
                        static_cast<double>(f.y));
        return NC_LIB_GENERAL_ERROR;
    }
    // No scaling at all is accepted; otherwise both axes need the minimum downscale.
    if (!((f.x >= kMinBpsDs && f.y >= kMinBpsDs) || (f.x == 1.0f && f.y == 1.0f))) {
        ZERUR_LOG_ERROR("BPS REG_OUT downscale factor (%f, %f) is less than minBPSds limit %f", static_cast<double>(f.x),
                        static_cast<double>(f.y), static_cast<double>(kMinBpsDs));
        return NC_LIB_GENERAL_ERROR;
    }
    ROI window;
    window.Offset = c.bpsFovRoi[0].Offset / f;
    const FLOAT2 size = c.bpsFovRoi[0].Size / f;
    // A window beyond the registration output would leave it as NaN: refuse it here.
    if (size.x > reg.x + kRangeTolerance || size.y > reg.y + kRangeTolerance) {
        ZERUR_LOG_ERROR("Input is bigger than limit");
        return NC_LIB_GENERAL_ERROR;
    }
    window.Size = FSIZE(f2min(size, reg));
    c.bpsRegOutSize[flow] = regOutSize;
    c.bpsRegRoi[flow] = window;
    return NC_LIB_SUCCESS;
}

// The registration image of an HDR exposure.
uint32_t RegHdr(MFFLOW flow, StillCtx580& c) {
    const FSIZE h(ToFloat2(c.icaInDim[0]) * 0.25f);
    const DIM g = ceil_pxl<2u, 2u>(h);
    ROI dsxOutRoi = Whole(h);
    ZERUR_CHECK(ROI_Fix(&dsxOutRoi, Whole(g)), "ROI_Fix failed on dsxOutRoi");
    c.hdrRegSize[flow] = g;
    c.hdrRegRoi[flow] = dsxOutRoi;
    c.hdrRegDs4Size[flow] = g;
    c.hdrRegIcaScale[flow] = ToFloat2(ICA) / ToFloat2(g);
    return NC_LIB_SUCCESS;
}

uint32_t MfFlow(MFFLOW flow, uint32_t numFrames, const DIM& regOutSize, StillCtx580& c) {
    c.numFrames[flow] = numFrames;
    if (numFrames != 1u) {
        ZERUR_CHECK(Reg(flow, regOutSize, c), "Reg failed");
        ZERUR_CHECK(Ipe(flow, ZURUDI_MF_ANCHOR, c), "Ipe ZURUDI_MF_ANCHOR failed");
        ZERUR_CHECK(Ipe(flow, ZURUDI_MF_BLEND, c), "Ipe ZURUDI_MF_BLEND failed");
    }
    ZERUR_CHECK(Ipe(flow, ZURUDI_MF_FINAL, c), "Ipe ZURUDI_MF_FINAL failed");
    if (c.mfFlow == MFFLOW_HDR_EXP1) ZERUR_CHECK(RegHdr(flow, c), "RegHdr failed");
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// FillIPECfg and FillZirHdrMapping
// ---------------------------------------------------------------------------------------------
uint32_t SanitizeAgainst(ZeRurRoi1x1& roi, const FLOAT2& size, const char* message) {
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, "FillIPECfg", ZERUR_CALL_STATUS, SanitizeRoiForSize(roi, FSIZE(size)),
                     "%s", message);
    return NC_LIB_SUCCESS;
}

namespace {

// ICA1 of one stage, unless it is off: per pass, the input buffer in units of its valid region (the
// BPS outputs or the full-resolution pyramid) and the output window; the full pass of a stage with
// the PPS writes the IPE crop.
uint32_t FillIca1(const StillCtx580& c, MFFLOW flow, ZurUdiMultiFrameMode mode, ZurUdiIcaPassMapping& ica1) {
    ica1 = {};
    if (c.ica1Off[flow][mode]) return NC_LIB_SUCCESS;
    const FLOAT2 ica = ToFloat2(ICA);
    const bool fromBps = c.icaFromBps[flow][mode];
    const bool pps = c.ppsEnabled[flow][mode];
    // The zoom window in LD output pixels, not normalised.
    ica1.dzFOV = Roi1x1(c.dzWIN_OUT.Offset, c.dzWIN_OUT.Size);
    ica1.numPasses = 4u;
    for (int k = 0; k < 4; ++k) {
        ZurUdiIcaMapping& mapping = ica1.passMapping[k];
        const DIM S = fromBps ? dround(c.bpsOutRoi[k].Size) : c.icaInDim[k];
        const ROI& V = fromBps ? c.bpsFovRoi[k] : c.icaInRoi[k];
        mapping.inputImageSize = ToImageSize(S);
        mapping.inputValidSize = ToImageSize(GetIcaValidSize(V));
        mapping.inputImageRoi = Roi1x1((V.Offset * -1.0f) / V.Size, ToFloat2(S) / V.Size);
        if (k == 0) {
            mapping.outputImageSize = ToImageSize(dround(pps ? c.ipeCrop.Size : c.ipeRoi[0].Size));
            if (pps) {
                mapping.outputImageRoi = Divided(c.ipeCrop, ToFloat2(c.ipeDim[0]));
                const uint32_t status = SanitizeAgainst(mapping.outputImageRoi, ToFloat2(c.ipeDim[0]),
                                                        "SanitizeRoiForSize of ica1Full.outputImageRoi failed");
                if (status != NC_LIB_SUCCESS) return status;
            } else {
                mapping.outputImageRoi =
                    Roi1x1({0.0f, 0.0f}, ToFloat2(mapping.outputImageSize) * c.icaScale[0] / ica);
            }
        } else {
            mapping.outputImageSize = ToImageSize(dround(c.ipeRoi[k].Size));
            mapping.outputImageRoi = Roi1x1({0.0f, 0.0f}, ToFloat2(mapping.outputImageSize) * c.icaScale[k] / ica);
        }
    }
    return NC_LIB_SUCCESS;
}

// ICA2 of one stage, unless it is off: the alignment warp of the blend frames onto the
// registration reference pyramid.
void FillIca2(const StillCtx580& c, MFFLOW flow, ZurUdiMultiFrameMode mode, const ZeRurRoi1x1& dzFOV,
              ZurUdiIcaPassMapping& ica2) {
    ica2 = {};
    if (c.ica2Off[flow][mode]) return;
    const FLOAT2 ica = ToFloat2(ICA);
    ica2.dzFOV = dzFOV;
    ica2.numPasses = 4u;
    for (int k = 0; k < 4; ++k) {
        ZurUdiIcaMapping& mapping = ica2.passMapping[k];
        mapping.inputImageSize = ToImageSize(c.icaInDim[k]);
        mapping.inputValidSize = ToImageSize(GetIcaValidSize(c.icaInRoi[k]));
        mapping.inputImageRoi = Roi1x1({0.0f, 0.0f}, ToFloat2(c.icaInDim[k]) / (c.regRefInvScale[k] * ica));
        mapping.outputImageSize = ToImageSize(dround(c.regRefRoi[k].Size));
        const FLOAT2 outSize = ToFloat2(mapping.outputImageSize);
        mapping.outputImageRoi = k == 0 ? Divided(c.regRefCrop[0], outSize)
                                        : Roi1x1({0.0f, 0.0f}, outSize * c.regRefIcaScale[k] / ica);
    }
}

// The striping inputs: the main input, the temporal filter's crop (the ICA1 full output of a stage
// with the PPS) and, for the final stage, the PPS windows over the main input, each sanitised.
uint32_t FillStriping(const StillCtx580& c, MFFLOW flow, ZurUdiMultiFrameMode mode, const ZurUdiIcaPassMapping& ica1,
                      ZurUdiIpeStripingConfig& striping) {
    striping = {};
    striping.mainInputSize = ToImageSize(c.ipeDim[0]);
    const bool pps = c.ppsEnabled[flow][mode];
    striping.tfCropWindow = pps && !c.ica1Off[flow][mode] ? ica1.passMapping[0].outputImageRoi : kUnitRoi;
    if (mode != ZURUDI_MF_FINAL) return NC_LIB_SUCCESS;

    const PpsCfg580& ppsCfg = c.ppsCfg[flow];
    const FLOAT2 M = FSIZE(ToFloat2(c.ipeDim[0]));
    struct Window {
        ZeRurRoi1x1* field;
        const ROI* value;
        const char* message;
    };
    const Window windows[4] = {
        {&striping.videoOutCropWindow, &ppsCfg.mainPpsIn,
         "SanitizeRoiForSize of ipeStripingInputs.videoOutCropWindow failed"},
        {&striping.videoOutFOV, &ppsCfg.mainPpsFov, "SanitizeRoiForSize of ipeStripingInputs.videoOutFOV failed"},
        {&striping.displayOutCropWindow, &ppsCfg.dispPpsIn,
         "SanitizeRoiForSize of ipeStripingInputs.displayOutCropWindow failed"},
        {&striping.displayOutFOV, &ppsCfg.dispPpsFov, "SanitizeRoiForSize of ipeStripingInputs.displayOutFOV failed"},
    };
    for (const Window& window : windows) {
        *window.field = Divided(*window.value, M);
        const uint32_t status = SanitizeAgainst(*window.field, M, window.message);
        if (status != NC_LIB_SUCCESS) return status;
    }
    return NC_LIB_SUCCESS;
}

}  // namespace

uint32_t FillIPECfg(const StillCtx580& c, MFFLOW flow, ZurUdiMultiFrameMode mode, ZurUdiStillIPEFrameConfig& cfg) {
    const uint32_t status = FillIca1(c, flow, mode, cfg.ica1Mapping);
    if (status != NC_LIB_SUCCESS) return status;
    FillIca2(c, flow, mode, cfg.ica1Mapping.dzFOV, cfg.ica2Mapping);
    return FillStriping(c, flow, mode, cfg.ica1Mapping, cfg.ipeStripingInputs);
}

void FillZirHdrMapping(const StillCtx580& c, MFFLOW flow, ZurUdiIcaMapping& mapping) {
    mapping = {};
    const DIM size = c.hdrRegSize[flow];
    if (!NonZero(size)) return;
    mapping.inputImageSize = ToImageSize(size);
    mapping.inputValidSize = ToImageSize(GetIcaValidSize(c.hdrRegRoi[flow]));
    mapping.inputImageRoi = Divided(c.hdrRegRoi[flow], ToFloat2(size));
    mapping.outputImageSize = ToImageSize(c.hdrRegDs4Size[flow]);
    mapping.outputImageRoi =
        Roi1x1({0.0f, 0.0f}, ToFloat2(c.hdrRegDs4Size[flow]) * c.hdrRegIcaScale[flow] / ToFloat2(ICA));
}

}  // namespace ZurUdiStill580

namespace {

// ---------------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------------
// Pointer checks in order; the first missing one is logged.
uint32_t RequirePointers(const char* function, std::initializer_list<std::pair<const char*, const void*>> pointers) {
    for (const auto& pointer : pointers) {
        if (pointer.second == nullptr) {
            ZERUR_LOG_ERROR_IN_AT(function, __LINE__, "NULL pointer: %s", pointer.first);
            return NC_LIB_INVALID_INPUT;
        }
    }
    return NC_LIB_SUCCESS;
}

bool ZoomInRange(const ZeRurRoi1x1& zoom, const char* function) {
    if (zoom.offset.x + zoom.size.x > 1.0f || zoom.offset.y + zoom.size.y > 1.0f) {
        ZERUR_LOG_ERROR_IN_AT(function, __LINE__, "zoomWindow exceeds ranges offset (%g, %g) size (%g, %g)",
                              static_cast<double>(zoom.offset.x), static_cast<double>(zoom.offset.y),
                              static_cast<double>(zoom.size.x), static_cast<double>(zoom.size.y));
        return false;
    }
    return true;
}

bool LdGridInUse(const ZeRurIcaGrid_t* grid, const ZeRurImageSize_t* ldFullOutSize) {
    return ldFullOutSize != nullptr && grid != nullptr && grid->enable != 0u;
}

// The zoom window in LD output pixels, fitted into the image.
uint32_t ZoomWindowPixels(const ZeRurRoi1x1& zoom, const DIM& ldOut, const char* function, ROI* out) {
    const FLOAT2 ld = ToFloat2(ldOut);
    out->Offset = ToFloat2(zoom.offset) * ld;
    out->Size = FSIZE(ToFloat2(zoom.size) * ld);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, function, ZERUR_CALL_STATUS, ROI_Fix(out, Whole(ld)),
                     "ROI_Fix failed on dzWIN_OUT");
    return NC_LIB_SUCCESS;
}

// The call inputs that come straight from the request: the outputs, the field-of-view compensation
// and the PPS downscale floor.
void SetRequestedOutputs(const ZurUdiIpeParams& ipe, float fovcRatio, uint32_t overrideFlags, StillCtx580& c) {
    c.mainOutSize = ToDim(ipe.mainOutSize);
    c.dispOutSize = ToDim(ipe.dispOutSize);
    c.fovcScale = 1.0f / (1.0f - fovcRatio);
    c.ipeDsLimit = (overrideFlags & ZURUDI_OVERRIDE_DISABLE_S580_IPEDS_CONSTRAINTS) != 0u ? 1.0f : kMinBpsDs;
}

// The fill steps log under the name FillExp, whichever step logs.
constexpr const char* kFillExp = "FillExp";

// The BPS output sizes (the full one must fit the sensor), the crop from the sensor to the full
// output, and the scale from the full output to the registration image of the flow.
uint32_t FillBpsOutputs(const StillCtx580& c, ZurUdiStillMFFrameConfig& out) {
    const MFFLOW f = c.mfFlow;
    const DIM full = dround(c.bpsOutRoi[0].Size);
    out.bpsOutSizeFull = ToImageSize(full);
    out.bpsOutSizeDS4 = ToImageSize(dround(c.bpsOutRoi[1].Size));
    out.bpsOutSizeDS16 = ToImageSize(dround(c.bpsOutRoi[2].Size));
    out.bpsOutSizeDS64 = ToImageSize(dround(c.bpsOutRoi[3].Size));
    if (full.x > c.sensorSize.x || full.y > c.sensorSize.y) {
        ZERUR_LOG_ERROR_IN_AT(kFillExp, __LINE__, "bpsOutSizeFull (%u, %u) exceeds sensor IN (%u, %u)", full.x, full.y,
                              c.sensorSize.x, c.sensorSize.y);
        return NC_LIB_GENERAL_ERROR;
    }
    out.bpsOutFullCrop = {Divided(c.bpsInCrop, ToFloat2(c.sensorSize)), ToImageSize(c.sensorSize),
                          Divided(c.bpsOutRoi[0], ToFloat2(full)), ToImageSize(full)};
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillExp, ZERUR_CALL_STATUS, SanitizeCropAndScale(out.bpsOutFullCrop),
                     "Failed bpsOutFullCrop check");
    if (NonZero(c.bpsRegOutSize[f])) {
        out.bpsRegCropAndScale = {kUnitRoi, ToImageSize(full), kUnitRoi, ToImageSize(c.bpsRegOutSize[f])};
    } else if (f == MFFLOW_HDR_EXP1) {
        out.bpsRegCropAndScale = {kUnitRoi, ToImageSize(full), kUnitRoi, ToImageSize(c.bpsOutDim[0])};
    } else {
        out.bpsRegCropAndScale = {};
    }
    return NC_LIB_SUCCESS;
}

// The LD grid's crop on the sensor and its output window, normalised to their images.
uint32_t FillIcaGridRoi(const StillCtx580& c, ZurUdiStillMFFrameConfig& out) {
    out.icaGridRoi = {};
    out.icaGridRoi.enabled = c.icaGridRoiEnabled ? 1u : 0u;
    if (!c.icaGridRoiEnabled) return NC_LIB_SUCCESS;
    const FLOAT2 sensor = ToFloat2(c.sensorSize);
    out.icaGridRoi.cropRoi = Divided(c.icaGridCropRoi, sensor);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillExp, ZERUR_CALL_STATUS,
                     SanitizeRoiForSize(out.icaGridRoi.cropRoi, FSIZE(sensor)),
                     "SanitizeRoiForSize of icaGridRoi.cropRoi failed");
    const FLOAT2 ldOut = ToFloat2(c.ldOutSize);
    out.icaGridRoi.outRoi = Divided(c.icaGridOutRoi, ldOut);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillExp, ZERUR_CALL_STATUS,
                     SanitizeRoiForSize(out.icaGridRoi.outRoi, FSIZE(ldOut)),
                     "SanitizeRoiForSize of icaGridRoi.outRoi failed");
    return NC_LIB_SUCCESS;
}

// The warp from the BPS registration output to the motion-estimation input, and the coarse scale
// and centre (zero for a plan without multi-frame sizes).
uint32_t FillCvpMapping(const StillCtx580& c, ZurUdiStillMFFrameConfig& out) {
    const MFFLOW f = c.mfFlow;
    out.cvpIcaMapping = {};
    if (NonZero(c.bpsRegOutSize[f])) {
        const DIM reg = c.bpsRegOutSize[f];
        out.cvpIcaMapping.inputImageSize = ToImageSize(reg);
        out.cvpIcaMapping.inputImageRoi = Divided(c.bpsRegRoi[f], ToFloat2(reg));
        out.cvpIcaMapping.inputValidSize = ToImageSize(GetIcaValidSize(c.bpsRegRoi[f]));
        out.cvpIcaMapping.outputImageSize = ToImageSize(c.dmeInSize);
        out.cvpIcaMapping.outputImageRoi = Roi1x1({0.0f, 0.0f}, ToFloat2(c.dmeInSize) * c.dmeIcaScale / ToFloat2(ICA));
    }
    const bool noCoarse = std::isnan(c.coarse2fullScale.x);
    out.coarse2fullScale = noCoarse ? ZeRurFloat2_t{0.0f, 0.0f} : ToZeRur(c.coarse2fullScale);
    out.coarseCenter = noCoarse ? ZeRurFloat2_t{0.0f, 0.0f} : ToZeRur(c.coarseCenter);
    return NC_LIB_SUCCESS;
}

// The IPE stages: anchor and blend of a multi-frame flow (zero for a single frame), and the final
// stage.
uint32_t FillStages(const StillCtx580& c, ZurUdiStillMFFrameConfig& out) {
    const MFFLOW f = c.mfFlow;
    if (c.numFrames[f] >= 2u) {
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillExp, ZERUR_CALL_STATUS,
                         FillIPECfg(c, f, ZURUDI_MF_ANCHOR, out.mfAnchor), "Failed to fill IPE Anchor configuration");
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillExp, ZERUR_CALL_STATUS,
                         FillIPECfg(c, f, ZURUDI_MF_BLEND, out.mfBlend), "Failed to fill IPE Blend configuration");
    } else {
        out.mfAnchor = {};
        out.mfBlend = {};
    }
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillExp, ZERUR_CALL_STATUS,
                     FillIPECfg(c, f, ZURUDI_MF_FINAL, out.mfFinal), "Failed to fill IPE Final configuration");
    return NC_LIB_SUCCESS;
}

using FillStep = uint32_t (*)(const StillCtx580&, ZurUdiStillMFFrameConfig&);
constexpr FillStep kFillSteps[] = {FillBpsOutputs, FillIcaGridRoi, FillCvpMapping, FillStages};

// The plan of the call's flow copied into the caller's record, step by step; the first failure
// ends the copy.
uint32_t FillExp(const StillCtx580& c, ZurUdiStillMFFrameConfig& out) {
    for (const FillStep step : kFillSteps) {
        const uint32_t status = step(c, out);
        if (status != NC_LIB_SUCCESS) return status;
    }
    return NC_LIB_SUCCESS;
}

// Per axis the scale from the largest crop of the LD output with the output's aspect ratio to it.
FLOAT2 OutputScale(const DIM& out, const DIM& ldOut) {
    FLOAT2 scale = {kNaN, kNaN};
    (void)Crop_size(ToFloat2(out), ToFloat2(ldOut), &scale);
    return scale;
}

// The HDR warp of exposure flow e onto the first exposure.
void FillExposureMapping(const StillCtx580& c, MFFLOW e, const ZurUdiStillIPEHDRBlendFrameConfig& blend,
                         ZurUdiIcaPassMapping& mapping) {
    const FLOAT2 F = FSIZE(ToFloat2(c.ppsCfg[MFFLOW_HDR_EXP2].mainPpsOut));
    const FLOAT2 G = FSIZE(F * 0.25f);
    mapping = {};
    mapping.numPasses = 2u;
    const DIM fe = c.ppsCfg[e].mainPpsOut;
    const DIM de = c.ppsCfg[e].dispPpsOut;
    mapping.passMapping[0] = {Roi1x1({0.0f, 0.0f}, ToFloat2(fe) / F), ToImageSize(fe), ToImageSize(dround(F)),
                        Roi1x1({0.0f, 0.0f}, F / ToFloat2(blend.ipeSizeFull)), blend.ipeSizeFull};
    mapping.passMapping[1] = {Roi1x1({0.0f, 0.0f}, ToFloat2(de) / G), ToImageSize(de), ToImageSize(dround(G)),
                        Roi1x1({0.0f, 0.0f}, G / ToFloat2(blend.ipeSizeDS4)), blend.ipeSizeDS4};
}

// ---------------------------------------------------------------------------------------------
// ZurUdiStillCalcFrame, step by step over its request and the planning context
// ---------------------------------------------------------------------------------------------
// The entry point's messages are its own, whichever step logs them.
constexpr const char* kStillCalcFrame = "ZurUdiStillCalcFrame";

// The arguments of ZurUdiStillCalcFrame and what its steps derive from them alone.
struct StillRequest580 {
    ZurUdiStillFlowMode flowMode;
    ZurUdiHdrFlowMode hdrMode;
    const ZurUdiSensorData* sensorData;
    const ZeRurIcaGrid_t* ldFullOutToIn;
    const ZeRurImageSize_t* ldFullOutSize;
    const ZurUdiIpeParams* ipeParams;
    const ZeRurImageSize_t* regOutSize;
    const ZeRurRoi1x1* zoomWindow;
    float fovcRatio;
    uint32_t overrideFlags;
    ZurUdiStillMFFrameConfig* stillConfig;
    bool isMultiFrame;  // MFNR or MFSR
    bool isHdr;         // the first exposure of an HDR capture
};

using StillStep = uint32_t (*)(const StillRequest580&, StillCtx580&);

// The required arguments, a flow this planner takes, and a zoom window inside the image.
uint32_t CheckStillArguments(const StillRequest580& req, StillCtx580&) {
    const uint32_t status = RequirePointers(kStillCalcFrame, {{"sensorData", req.sensorData},
                                                              {"ipeParams", req.ipeParams},
                                                              {"zoomWindow", req.zoomWindow},
                                                              {"stillConfig", req.stillConfig}});
    if (status != NC_LIB_SUCCESS) return status;
    if ((req.isMultiFrame || req.isHdr) && req.regOutSize == nullptr) {
        ZERUR_LOG_ERROR_IN_AT(kStillCalcFrame, __LINE__, "NULL pointer: %s", "regOutSize");
        return NC_LIB_INVALID_INPUT;
    }
    if (req.isHdr && req.flowMode == ZURUDI_STILL_MFSR) {
        ZERUR_LOG_ERROR_IN_AT(kStillCalcFrame, __LINE__, "MFSR is not enabled with HDR mode");
        return NC_LIB_INVALID_INPUT;
    }
    return ZoomInRange(*req.zoomWindow, kStillCalcFrame) ? NC_LIB_SUCCESS : NC_LIB_INVALID_INPUT;
}

// The sensor and LD output sizes, the flow, the zoom window in LD output pixels and the
// super-resolution factor: 2 for MFSR when the zoom is at least 2 on both axes.
uint32_t PlaceStillZoom(const StillRequest580& req, StillCtx580& c) {
    c.sensorSize = ToDim(req.sensorData->sensorSize);
    const bool gridInUse = LdGridInUse(req.ldFullOutToIn, req.ldFullOutSize);
    if (gridInUse && !SameDim(c.sensorSize, ToDim(*req.ldFullOutSize))) {
        ZERUR_LOG_ERROR_IN_AT(kStillCalcFrame, __LINE__, "sensorSize %ux%u size should be equal to ldFullOutSize %ux%u",
                              c.sensorSize.x, c.sensorSize.y, req.ldFullOutSize->widthPixels,
                              req.ldFullOutSize->heightLines);
        return NC_LIB_INVALID_INPUT;
    }
    c.ldOutSize = gridInUse ? ToDim(*req.ldFullOutSize) : c.sensorSize;
    c.mfFlow = req.isHdr ? MFFLOW_HDR_EXP1 : req.isMultiFrame ? MFFLOW_MULTI : MFFLOW_SINGLE;
    const uint32_t status = ZoomWindowPixels(*req.zoomWindow, c.ldOutSize, kStillCalcFrame, &c.dzWIN_OUT);
    if (status != NC_LIB_SUCCESS) return status;
    const ZeRurFloat2_t& zoomSize = req.zoomWindow->size;
    const bool zoom2 = 1.0f / zoomSize.x >= 2.0f && 1.0f / zoomSize.y >= 2.0f;
    c.srScale = req.flowMode == ZURUDI_STILL_MFSR && zoom2 ? 2.0f : 1.0f;
    c.srEnabled = c.mfFlow != MFFLOW_SINGLE && c.srScale != 1.0f;
    return NC_LIB_SUCCESS;
}

// The input check, a main output, and the outputs within the PPS's range of scales.
uint32_t CheckStillRequest(const StillRequest580& req, StillCtx580& c) {
    if (!Validate_ZurUdiStillCalcFrameInput(req.flowMode, req.hdrMode, req.sensorData, req.ldFullOutToIn,
                                            req.ldFullOutSize, req.ipeParams, req.regOutSize, req.zoomWindow,
                                            req.fovcRatio)) {
        ZERUR_LOG_ERROR_IN_AT(kStillCalcFrame, __LINE__, "Validate_ZurUdiStillCalcFrameInput failed");
        return NC_LIB_INVALID_INPUT;
    }
    SetRequestedOutputs(*req.ipeParams, req.fovcRatio, req.overrideFlags, c);
    const DIM& mainOut = c.mainOutSize;
    const DIM& dispOut = c.dispOutSize;
    if (!NonZero(mainOut)) {
        ZERUR_LOG_ERROR_IN_AT(kStillCalcFrame, __LINE__, "%s",
                              NonZero(dispOut) ? "Please switch mainOut and dispOut"
                                                   : "mainOutSize and dispOutSize are not set");
        return NC_LIB_INVALID_INPUT;
    }
    FLOAT2 big = OutputScale(mainOut, c.ldOutSize);
    FLOAT2 small = big;
    if (NonZero(dispOut)) {
        const FLOAT2 sDisp = OutputScale(dispOut, c.ldOutSize);
        big = f2max(big, sDisp);
        small = f2min(small, sDisp);
    }
    const FLOAT2 range = big / small;
    if (range.x > kMaxOutputRange || range.y > kMaxOutputRange) {
        ZERUR_LOG_ERROR_IN_AT(
            kStillCalcFrame, __LINE__,
            "Range between biggest and smallest IPE outputs is too big: Still_out %ux%u, Disp_out %ux%u", mainOut.x,
            mainOut.y, dispOut.x, dispOut.y);
        return NC_LIB_INVALID_INPUT;
    }
    if (big.x > kMaxPpsUs || big.y > kMaxPpsUs) {
        ZERUR_LOG_ERROR_IN_AT(kStillCalcFrame, __LINE__,
                              "PPS upscale exceeds max PPS US limit: maxScale %fx%f, MaxPPSus %f",
                              static_cast<double>(big.x), static_cast<double>(big.y), static_cast<double>(kMaxPpsUs));
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// The stages Init, Input and MfFlow. The multi-frame sizes (motion estimation, coarse scale) are
// planned for the multi-frame flows, and for an HDR exposure on the chip whose output check asks
// for its coarse scale.
uint32_t PlanStill(const StillRequest580& req, StillCtx580& c) {
    const DIM reg = req.regOutSize != nullptr ? ToDim(*req.regOutSize) : DIM{0u, 0u};
    const bool multiFrameSizes = req.isMultiFrame || (req.isHdr && ZeRurChipInfo::s_zorvaVersion == kChip608);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kStillCalcFrame, NC_LIB_GENERAL_ERROR,
                     Init(multiFrameSizes, req.ldFullOutToIn, reg, c), "Init failed");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kStillCalcFrame, ZERUR_CALL_STATUS, Input(req.ldFullOutToIn, c),
                     "Input failed");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kStillCalcFrame, ZERUR_CALL_STATUS,
                     MfFlow(c.mfFlow, req.isMultiFrame ? 2u : 1u, reg, c), "MfFlow failed");
    return NC_LIB_SUCCESS;
}

// The plan copied into the caller's record, then the output check.
uint32_t FillStill(const StillRequest580& req, StillCtx580& c) {
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kStillCalcFrame, ZERUR_CALL_STATUS, FillExp(c, *req.stillConfig),
                     "FillExp failed");
    if (!Validate_ZurUdiStillCalcFrameOutput(req.isMultiFrame, req.isHdr, &req.ipeParams->dispOutSize,
                                             req.stillConfig)) {
        ZERUR_LOG_ERROR_IN_AT(kStillCalcFrame, __LINE__, "Validate_ZurUdiStillCalcFrameOutput failed");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

constexpr StillStep kStillSteps[] = {CheckStillArguments, PlaceStillZoom, CheckStillRequest, PlanStill, FillStill};

// ---------------------------------------------------------------------------------------------
// ZurUdiStillHdrCalcFrame, step by step over its request and the planning context
// ---------------------------------------------------------------------------------------------
constexpr const char* kHdrCalcFrame = "ZurUdiStillHdrCalcFrame";

// The arguments of ZurUdiStillHdrCalcFrame.
struct HdrRequest580 {
    const ZurUdiSensorData* sensorData;
    const ZeRurIcaGrid_t* ldFullOutToIn;
    const ZeRurImageSize_t* ldFullOutSize;
    const ZeRurImageSize_t* regOutSize[3];  // per exposure; the third optional
    const ZurUdiIpeParams* ipeParams;
    const ZeRurRoi1x1* zoomWindow;
    float fovcRatio;
    uint32_t overrideFlags;
    ZurUdiStillHDRBlendFrameConfig* hdrBlend;
    ZurUdiStillIPEFrameConfig* hdrLast;
    uint32_t numExposures;  // 3 when the third registration size is given, else 2
};

using HdrStep = uint32_t (*)(const HdrRequest580&, StillCtx580&);

// The required arguments, the zoom window inside the image and in LD output pixels, the input check
// and a main output.
uint32_t CheckHdrRequest(const HdrRequest580& req, StillCtx580& c) {
    uint32_t status = RequirePointers(kHdrCalcFrame, {{"sensorData", req.sensorData},
                                                      {"regOutSizeExp1", req.regOutSize[0]},
                                                      {"regOutSizeExp2", req.regOutSize[1]},
                                                      {"ipeParams", req.ipeParams},
                                                      {"zoomWindow", req.zoomWindow},
                                                      {"hdrBlend", req.hdrBlend},
                                                      {"hdrLast", req.hdrLast}});
    if (status != NC_LIB_SUCCESS) return status;
    if (!ZoomInRange(*req.zoomWindow, kHdrCalcFrame)) return NC_LIB_INVALID_INPUT;
    c.sensorSize = ToDim(req.sensorData->sensorSize);
    c.ldOutSize = LdGridInUse(req.ldFullOutToIn, req.ldFullOutSize) ? ToDim(*req.ldFullOutSize) : c.sensorSize;
    status = ZoomWindowPixels(*req.zoomWindow, c.ldOutSize, kHdrCalcFrame, &c.dzWIN_OUT);
    if (status != NC_LIB_SUCCESS) return status;
    if (!Validate_ZurUdiStillHdrCalcFrameInput(req.sensorData, req.ldFullOutToIn, req.ldFullOutSize,
                                               req.regOutSize[0], req.regOutSize[1], req.regOutSize[2],
                                               req.ipeParams, req.zoomWindow, req.fovcRatio)) {
        ZERUR_LOG_ERROR_IN_AT(kHdrCalcFrame, __LINE__, "Validate_ZurUdiStillHdrCalcFrameInput failed");
        return NC_LIB_INVALID_INPUT;
    }
    if (!NonZero(ToDim(req.ipeParams->mainOutSize))) {
        ZERUR_LOG_ERROR_IN_AT(kHdrCalcFrame, __LINE__, "%s",
                              NonZero(ToDim(req.ipeParams->dispOutSize))
                                  ? "HDR: Please switch mainOut and dispOut"
                                  : "HDR: mainOutSize and dispOutSize are not set");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// The exposures, each planned as a two-frame flow, and the final IPE stage of the blend.
uint32_t PlanHdrExposures(const HdrRequest580& req, StillCtx580& c) {
    c.mfFlow = MFFLOW_HDR_EXP1;
    c.srEnabled = false;
    c.srScale = 1.0f;
    SetRequestedOutputs(*req.ipeParams, req.fovcRatio, req.overrideFlags, c);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kHdrCalcFrame, NC_LIB_GENERAL_ERROR,
                     Init(true, req.ldFullOutToIn, ToDim(*req.regOutSize[0]), c), "Init failed");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kHdrCalcFrame, ZERUR_CALL_STATUS, Input(req.ldFullOutToIn, c),
                     "Input failed");
    static const char* const kExposureMessages[3] = {"MfFlow BpsReg_out failed", "MfFlow BpsReg_out_exp2 failed",
                                                     "MfFlow BpsReg_out_exp3 failed"};
    for (uint32_t e = 0; e < req.numExposures; ++e) {
        const MFFLOW flow = static_cast<MFFLOW>(MFFLOW_HDR_EXP1 + e);
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kHdrCalcFrame, ZERUR_CALL_STATUS,
                         MfFlow(flow, 2u, ToDim(*req.regOutSize[e]), c), "%s", kExposureMessages[e]);
    }
    c.numFrames[MFFLOW_HDR_BLEND] = req.numExposures;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kHdrCalcFrame, ZERUR_CALL_STATUS,
                     Ipe(MFFLOW_HDR_BLEND, ZURUDI_MF_FINAL, c), "Ipe ZURUDI_MF_FINAL failed");
    return NC_LIB_SUCCESS;
}

// The blend record: the IPE warp of every exposure onto the first (the reference, without a
// mapping) and the ZIR warps of the exposures' registration images.
uint32_t FillHdrBlend(const HdrRequest580& req, StillCtx580& c) {
    *req.hdrBlend = {};
    ZurUdiStillIPEHDRBlendFrameConfig& ipe = req.hdrBlend->ipeHdrBlend;
    ipe.ipeSizeFull = ToImageSize(c.ppsCfg[MFFLOW_HDR_EXP1].mainPpsOut);
    ipe.ipeSizeDS4 = ToImageSize(c.ppsCfg[MFFLOW_HDR_EXP1].dispPpsOut);
    FillExposureMapping(c, MFFLOW_HDR_EXP2, ipe, ipe.expIcaMapping[1]);
    if (req.numExposures == 3u) FillExposureMapping(c, MFFLOW_HDR_EXP3, ipe, ipe.expIcaMapping[2]);
    ipe.ipeStripingInputs.mainInputSize = ipe.ipeSizeFull;
    ipe.ipeStripingInputs.tfCropWindow = kUnitRoi;
    ipe.ipeStripingInputs.videoOutFOV = kUnitRoi;
    ipe.ipeStripingInputs.videoOutCropWindow = kUnitRoi;

    ZurUdiStillEVAHDRBlendFrameConfig& zir = req.hdrBlend->zirHdrBlend;
    FillZirHdrMapping(c, MFFLOW_HDR_EXP1, zir.expCvpIcaMapping[0]);
    FillZirHdrMapping(c, MFFLOW_HDR_EXP2, zir.expCvpIcaMapping[1]);
    if (c.numFrames[MFFLOW_HDR_EXP3] != 0u) FillZirHdrMapping(c, MFFLOW_HDR_EXP3, zir.expCvpIcaMapping[2]);
    zir.coarse2fullScale = ToZeRur(c.hdrCoarse2fullScale);
    zir.coarseCenter = ToZeRur(c.hdrCoarseCenter);
    return NC_LIB_SUCCESS;
}

// The final IPE stage after the blend, then the output check.
uint32_t FillHdrLast(const HdrRequest580& req, StillCtx580& c) {
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kHdrCalcFrame, ZERUR_CALL_STATUS,
                     FillIPECfg(c, MFFLOW_HDR_BLEND, ZURUDI_MF_FINAL, *req.hdrLast),
                     "Failed to fill IPE HDR Final configuration");
    if (!Validate_ZurUdiStillHdrCalcFrameOutput(req.numExposures, req.hdrBlend, req.hdrLast)) {
        ZERUR_LOG_ERROR_IN_AT(kHdrCalcFrame, __LINE__, "Validate_ZurUdiStillHdrCalcFrameOutput failed");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

constexpr HdrStep kHdrSteps[] = {CheckHdrRequest, PlanHdrExposures, FillHdrBlend, FillHdrLast};

// The steps in order over a context whose floats are NaN and whose sizes, counts and flags are 0;
// the first failure ends the call.
template <typename Request, size_t N>
uint32_t RunSteps(uint32_t (*const (&steps)[N])(const Request&, StillCtx580&), const Request& req) {
    StillCtx580 c;
    ResetCtx(c);
    for (const auto step : steps) {
        const uint32_t status = step(req, c);
        if (status != NC_LIB_SUCCESS) return status;
    }
    return NC_LIB_SUCCESS;
}

}  // namespace

uint32_t ZurUdiStillCalcFrame(ZurUdiStillFlowMode flowMode, ZurUdiHdrFlowMode hdrMode,
                              const ZurUdiSensorData* sensorData, const ZeRurIcaGrid_t* ldFullOutToIn,
                              const ZeRurImageSize_t* ldFullOutSize, const ZurUdiIpeParams* ipeParams,
                              const ZeRurImageSize_t* regOutSize, const ZeRurRoi1x1* zoomWindow, float fovcRatio,
                              uint32_t overrideFlags, ZurUdiStillMFFrameConfig* stillConfig) {
    const bool isMultiFrame = flowMode == ZURUDI_STILL_MFNR || flowMode == ZURUDI_STILL_MFSR;
    const StillRequest580 req = {flowMode,
                                 hdrMode,
                                 sensorData,
                                 ldFullOutToIn,
                                 ldFullOutSize,
                                 ipeParams,
                                 regOutSize,
                                 zoomWindow,
                                 fovcRatio,
                                 overrideFlags,
                                 stillConfig,
                                 isMultiFrame,
                                 hdrMode == ZURUDI_HDR_MULTI_EXPOSURE};
    return RunSteps(kStillSteps, req);
}

uint32_t ZurUdiStillHdrCalcFrame(const ZurUdiSensorData* sensorData, const ZeRurIcaGrid_t* ldFullOutToIn,
                                 const ZeRurImageSize_t* ldFullOutSize, const ZeRurImageSize_t* regOutSizeExp1,
                                 const ZeRurImageSize_t* regOutSizeExp2, const ZeRurImageSize_t* regOutSizeExp3,
                                 const ZurUdiIpeParams* ipeParams, const ZeRurRoi1x1* zoomWindow, float fovcRatio,
                                 uint32_t overrideFlags, ZurUdiStillHDRBlendFrameConfig* hdrBlend,
                                 ZurUdiStillIPEFrameConfig* hdrLast) {
    const HdrRequest580 req = {sensorData,
                               ldFullOutToIn,
                               ldFullOutSize,
                               {regOutSizeExp1, regOutSizeExp2, regOutSizeExp3},
                               ipeParams,
                               zoomWindow,
                               fovcRatio,
                               overrideFlags,
                               hdrBlend,
                               hdrLast,
                               regOutSizeExp3 != nullptr ? 3u : 2u};
    return RunSteps(kHdrSteps, req);
}
