// AI stream geometry: the AI IPE runs of a stream, the per-frame mappings of the category map and
// the segmentation window, the NSP and AWB input runs, and the check and dumps of the AI set-up.
#include "zerur/geometry/zurudiai.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudichecks.h"
#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudiplan.h"
#include "zerur/geometry/zurudistage.h"
#include "zerur/geometry/zurudiutils.h"

// Plans how a segmentation category map is brought to the sizes the IPE passes need, and how the
// NSP and AWB inputs are produced. The stream set-up runs a fixed list of steps over one shared
// plan and fills up to three IPE runs, each later run fed by an output of the first. The per-frame
// functions start from the full-pass mapping in that filled record, so the set-up must have
// succeeded before they are called. The NSP and AWB set-ups are independent of it: each sizes a
// single reducing run and then checks the planned result exactly. The remaining functions validate
// and print the records.
ZERUR_LOG_UNIT("zerur/geometry/zurudiai.cpp");

namespace {

using namespace ZurUdi;
using ZurUdi::still2::Float;
using ZurUdi::still2::MakeRoid;
using ZurUdi::still2::WholeRoid;

// Entry i is 4 to the power i, the nominal reduction of pass i. The same index is used for the
// plan's per-pass arrays, and ChooseAiPassCount computes the same power for its smallest pass, so
// the two must change together.
constexpr uint32_t kPassesArr[ZURUDI_MAX_ICA_PASSES] = {1u, 4u, 16u, 64u};
// Smallest CMUS input side for the CMUS factors 1, 2 and 4 (indexed by log2 of the factor).
constexpr uint32_t kMinCatMap[3] = {6u, 6u, 4u};
// Least side in pixels that the field of view may have once divided by the STMP factor. At the
// largest factor, 64, this asks for a field of view of at least 128 pixels per side.
constexpr uint32_t kMinStmpFov = 2u;
constexpr uint32_t kMinStmpUs = 8u;
constexpr uint32_t kMaxStmpUs = 64u;


// IPE_Scale puts its first output in the video slot; the AI runs want it as the display output.
void SwapVideoAndDisplay(VorEzu2IpeStripingConfig& s) {
    // Crop window and size describe one output together, so both pairs trade places; swapping one
    // alone would leave an output with the other's crop. A second call undoes the first, so a run
    // is swapped once, after IPE_Scale has filled it.
    std::swap(s.videoOutCropWindow, s.displayOutCropWindow);
    std::swap(s.videoOutSize, s.displayOutSize);
}

// Index into kMinCatMap: factor 1 gives 0, 2 gives 1 and 4 gives 2. Values between these round
// down, and 0 or anything above 4 still lands inside the table.
uint32_t Log2Index(uint32_t factor) { return factor >= 4u ? 2u : factor >= 2u ? 1u : 0u; }

// The category map's region on the VSR stage. A stream state or DSX window that is not usable (a
// zero input size or upscale, a field of view or offset that is not finite) gives an infinite or
// NaN region, or one of no size, which would be returned as a mapping. 0 or 0x4000002.
uint32_t CheckAiFrameRegion(const FLOAT2& offset, const FLOAT2& size) {
    // A NaN fails isfinite, and a zero or negative size fails the comparison with 0. The offset
    // may have either sign, since the region can begin outside the view.
    if (std::isfinite(offset.x) && std::isfinite(offset.y) && size.x > 0.0f && size.y > 0.0f && std::isfinite(size.x) &&
        std::isfinite(size.y)) {
        return NC_LIB_SUCCESS;
    }
    ZERUR_LOG_ERROR_IN_AT("VorEzu2AiIpeCalcFrame", __LINE__,
                          "aiIcaFull output region (%g,%g) %gx%g is not a finite region of positive size",
                          static_cast<double>(offset.x), static_cast<double>(offset.y), static_cast<double>(size.x),
                          static_cast<double>(size.y));
    return NC_LIB_INVALID_INPUT;
}

// ---------------------------------------------------------------------------------------------
// AI stream set-up, step by step over one plan
// ---------------------------------------------------------------------------------------------
// The set-up's messages are its own, whichever step logs them.
constexpr const char* kAiIpeInit = "ZeRurAiIpeInit";

// The AI stream set-up being planned: the request, the record being filled, and what each step
// leaves for the later ones.
struct AiIpeInitPlan {
    // Members are initialised in the order of their declaration, not of this list. fov is computed
    // from maxFov, so maxFov must stay declared before it.
    AiIpeInitPlan(const ZeRurAiIpeInitIn& request, ZeRurAiIpeCfg& record)
        : in(request),
          cfg(record),
          input(ToFloat2(request.inputImageSize)),
          maxFov(ToFloat2(request.inputMaxFov)),
          segIn(ToFloat2(request.segIn)),
          fov(Clamp<16u>(static_cast<const FLOAT2&>(maxFov))),
          stmpUs(static_cast<float>(request.stmpUs)) {}

    // Both are references to the caller's records, so the plan must not outlive the call. A step
    // that writes through cfg changes the caller's record at once, even if a later step fails.
    const ZeRurAiIpeInitIn& in;
    ZeRurAiIpeCfg& cfg;
    const FLOAT2 input;   // the input image
    const FSIZE maxFov;   // the largest field of view ("vsrMaxFovSize")
    const FSIZE segIn;    // the category map
    const FSIZE fov;      // the field of view on the 1/16-pixel grid
    const float stmpUs;
    ROID ipeInd;          // the whole category map, the input of AI IPE1
    ROID inFovd;          // the field of view centred in the input image
    // Zero until ChooseAiPassCount has run. The steps after it use the count as a loop bound and
    // to tell planned passes from absent ones.
    uint32_t numPasses = 0u;
    float fullUS = 0.0f;  // the full pass's CMUS factor
    // Per pass, 0 beyond the pass count: the reduction of the field of view to the pass output, the
    // pass output's even size and the pass's CMUS factor.
    float reduction[ZURUDI_MAX_ICA_PASSES] = {};
    DIM passSize[ZURUDI_MAX_ICA_PASSES] = {};
    uint32_t cmus[ZURUDI_MAX_ICA_PASSES] = {};
    // Where the field of view lies in each AI IPE1 output (the CMUS inputs of 1:1, 1:4 and 1:16).
    ROID ipe1Out[3];
};

using AiIpeInitStep = uint32_t (*)(AiIpeInitPlan&);

// The category map, the field of view and the input image within their limits, and the field of
// view centred inside the input.
uint32_t CheckAiImages(AiIpeInitPlan& plan) {
    const ZeRurAiIpeInitIn& in = plan.in;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kAiIpeInit, ZERUR_CALL_STATUS,
                     Image_Validation(ToDim(in.segIn), MinImage, MaxImage), "Image_Validation failed on segIn (%ux%u)",
                     in.segIn.widthPixels, in.segIn.heightLines);
    plan.ipeInd = WholeRoid(plan.segIn);
    // The field of view may be fractional, so it is rounded up to even sides before the limits are
    // applied. Holding the input to at least that size keeps the centring offset below from going
    // negative, and later steps can divide by the input size.
    const DIM evenFov = ceil_pxl<2u, 2u>(plan.maxFov);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kAiIpeInit, ZERUR_CALL_STATUS,
                     Image_Validation(evenFov, MinImage, ToDim(in.inputImageSize)),
                     "Image_Validation failed on vsrMaxFovSize (%gx%g)", static_cast<double>(plan.maxFov.x),
                     static_cast<double>(plan.maxFov.y));
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kAiIpeInit, ZERUR_CALL_STATUS,
                     Image_Validation(ToDim(in.inputImageSize), evenFov, MaxImage),
                     "Image_Validation failed on inputImageSize (%ux%u)", in.inputImageSize.widthPixels,
                     in.inputImageSize.heightLines);
    // Half of the spare size goes to each side: an input 1920 wide with a field of view 1600 wide
    // gives an offset of 160.
    plan.inFovd = MakeRoid((plan.input - plan.fov) * 0.5f, plan.fov, plan.input);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kAiIpeInit, ZERUR_CALL_STATUS, ROID_Fix(&plan.inFovd, ROI_INSIDE),
                     "ROID_Fix failed on inFovd");
    return NC_LIB_SUCCESS;
}

// The pass count: the request's, or the video stream's when the AI flow rides on one, whose field of
// view must be the request's. The smallest pass must still hold a minimum image.
uint32_t ChooseAiPassCount(AiIpeInitPlan& plan) {
    const ZeRurAiIpeInitIn& in = plan.in;
    // Without a stream record the request must name a count from 1 to 4. With one, a request of 0
    // takes over the stream's count, and any other value must equal it.
    if (in.ipeConfig == nullptr) {
        if (in.numPasses < 1u || in.numPasses > 4u) {
            ZERUR_LOG_ERROR_IN_AT(kAiIpeInit, __LINE__, "numPasses is out of [1, 4] range: %u", in.numPasses);
            return NC_LIB_REQUEST_DOES_NOT_FIT;
        }
        plan.numPasses = in.numPasses;
    } else {
        const VorEzu2StreamState& st = in.ipeConfig->state;
        if (in.numPasses != 0u && in.numPasses != st.vsrNumPasses) {
            ZERUR_LOG_ERROR_IN_AT(kAiIpeInit, __LINE__, "ipeNumPasses and initCtx.vsr.numPasses are different");
            return NC_LIB_REQUEST_DOES_NOT_FIT;
        }
        // The stream's count indexes the pass tables below: a video stream has one to three passes.
        if (st.vsrNumPasses < 1u || st.vsrNumPasses > 3u) {
            ZERUR_LOG_ERROR_IN_AT(kAiIpeInit, __LINE__, "initCtx.vsr.numPasses is out of [1, 3] range: %u",
                                  st.vsrNumPasses);
            return NC_LIB_REQUEST_DOES_NOT_FIT;
        }
        const ROID& fovd = st.vsrIca.fovd;
        const ROID& inFovd = plan.inFovd;
        // The stream holds the same placement from the other side, as the input seen from the
        // field of view. Size and domain therefore trade places and the offset changes sign: 160
        // here must meet -160 there. The comparison is exact, so both placements have to come from
        // the same rounding.
        if (inFovd.Domain.x != fovd.Size.x || inFovd.Domain.y != fovd.Size.y || inFovd.Size.x != fovd.Domain.x ||
            inFovd.Size.y != fovd.Domain.y || inFovd.Offset.x != -fovd.Offset.x || inFovd.Offset.y != -fovd.Offset.y) {
            ZERUR_LOG_ERROR_IN_AT(kAiIpeInit, __LINE__, "inFovd and initCtx.vsr.ica.fovd are different");
            return NC_LIB_REQUEST_DOES_NOT_FIT;
        }
        plan.numPasses = st.vsrNumPasses;
    }
    // The last pass is reduced by 4 to the power of the count less one, so three passes divide the
    // field of view by 16. Both branches above leave a count of at least 1, so the unsigned
    // subtraction cannot wrap.
    const float smallest = std::pow(4.0f, static_cast<float>(plan.numPasses - 1u));
    if (Below(ceil_pxl<2u, 2u>(plan.maxFov / smallest), MinImage)) {
        ZERUR_LOG_ERROR_IN_AT(kAiIpeInit, __LINE__,
                              "vsrMaxFovSize (%g,%g) is smaller than MinImage * 4 ^ (numPasses - 1)",
                              static_cast<double>(plan.maxFov.x), static_cast<double>(plan.maxFov.y));
        return NC_LIB_REQUEST_DOES_NOT_FIT;
    }
    return NC_LIB_SUCCESS;
}

// The category map must keep the input's aspect ratio within 2 pixels on one of the two fits: the
// input fitted inside the map, or covering it.
uint32_t CheckAiMapAspect(AiIpeInitPlan& plan) {
    const FLOAT2& input = plan.input;
    const FSIZE& map = plan.segIn;
    // The smaller axis scale fits the input inside the map and leaves a gap; the larger one covers
    // the map and overshoots it. Both divide by the input size, which CheckAiImages has already
    // bounded.
    const float inner = std::fmin(map.x / input.x, map.y / input.y);
    const FLOAT2 gap = map - FLOAT2{Clamp<16u>(inner * input.x), Clamp<16u>(inner * input.y)};
    const float cover = std::fmax(map.x / input.x, map.y / input.y);
    const FLOAT2 overshoot = FLOAT2{Clamp<16u>(cover * input.x), Clamp<16u>(cover * input.y)} - map;
    const bool innerOff = gap.x >= 2.0f || gap.y >= 2.0f;
    const bool coverOff = overshoot.x >= 2.0f || overshoot.y >= 2.0f;
    // One good fit is enough. An input of 1600x800 with a map of 800x600 fails both: fitted
    // inside, it is 800x400 and leaves a gap of 200 lines; covering, it is 1200x600 and 400 pixels
    // too wide. The message then offers those two sizes as closer maps.
    if (!(innerOff && coverOff)) return NC_LIB_SUCCESS;
    const ZeRurAiIpeInitIn& in = plan.in;
    // The deviation is rounded down to an even number before it is applied, so an even map side
    // gives an even suggestion.
    const FLOAT2 innerFit = map - Float(floor_pxl<2u, 2u>(gap));
    const FLOAT2 coverFit = map + Float(floor_pxl<2u, 2u>(overshoot));
    ZERUR_LOG_ERROR_IN_AT(kAiIpeInit, __LINE__,
                          "segIn (%ux%ux) AR different from inputImageSize (%ux%u): %ux%u or %ux%u AR is closer",
                          in.segIn.widthPixels, in.segIn.heightLines, in.inputImageSize.widthPixels,
                          in.inputImageSize.heightLines, ZeRurSaturateToUint32(innerFit.x + 0.5f),
                          ZeRurSaturateToUint32(innerFit.y + 0.5f), ZeRurSaturateToUint32(coverFit.x + 0.5f),
                          ZeRurSaturateToUint32(coverFit.y + 0.5f));
    return NC_LIB_REQUEST_DOES_NOT_FIT;
}

// The STMP factor within its range, and the field of view it reduces at 1:1 at least two pixels.
uint32_t CheckAiStmp(AiIpeInitPlan& plan) {
    const float stmpUs = plan.stmpUs;
    // The range test comes first, so the divisions further down cannot meet a factor of zero.
    if (stmpUs < static_cast<float>(kMinStmpUs) || stmpUs > static_cast<float>(kMaxStmpUs)) {
        ZERUR_LOG_ERROR_IN_AT(kAiIpeInit, __LINE__, "stmpUs (%g) is out of [%u, %u] range",
                              static_cast<double>(stmpUs), kMinStmpUs, kMaxStmpUs);
        return NC_LIB_INVALID_INPUT;
    }
    const FSIZE& fov = plan.fov;
    if (fov.x / stmpUs < static_cast<float>(kMinStmpFov) || fov.y / stmpUs < static_cast<float>(kMinStmpFov)) {
        ZERUR_LOG_ERROR_IN_AT(
            kAiIpeInit, __LINE__,
            "STMP scaler input size for IPE pass 1:1 is too small: maxFov/stmpUs >/= MinStmpFov (%gx%g/%g >/= %u)",
            static_cast<double>(fov.x), static_cast<double>(fov.y), static_cast<double>(stmpUs), kMinStmpFov);
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// The full pass's CMUS factor (the largest power of two not above half the input-to-map ratio, 1 to
// 4), then per pass its reduction, output size and CMUS factor.
uint32_t PlanAiPasses(AiIpeInitPlan& plan) {
    const FLOAT2& input = plan.input;
    const FSIZE& fov = plan.fov;
    // The axis with the larger ratio decides. A ratio of 6 has a log2 of about 2.58; less one and
    // rounded down that is 1, so the factor is 2. A ratio of 20 would give 8 and is held at 4, and
    // a ratio below 2 is held at 1.
    const float ratio = std::fmax(input.x / plan.segIn.x, input.y / plan.segIn.y);
    plan.fullUS = std::fmin(std::fmax(std::exp2(std::floor(std::log2(ratio) - 1.0f)), 1.0f), 4.0f);
    // The halving matches passSize below: a pass output is half of the reduced field of view on
    // each axis. The full pass is tested here because a larger fullUS shrinks it, which
    // ChooseAiPassCount could not yet take into account.
    if (Below((fov / plan.fullUS) * 0.5f, MinImage)) {
        ZERUR_LOG_ERROR_IN_AT(kAiIpeInit, __LINE__,
                              "aiIpe1 max out (maxFov/fullUS, %gx%g/%g) is smaller than aiIpe2/aiIpe3 min ICAout (%ux%u)",
                              static_cast<double>(fov.x), static_cast<double>(fov.y), static_cast<double>(plan.fullUS),
                              MinImage.x, MinImage.y);
        return NC_LIB_GENERAL_ERROR;
    }
    for (uint32_t i = 0; i < plan.numPasses; ++i) {
        // fullUS is at most 4, the ratio of the second pass, so it can raise the reduction of the
        // full pass alone. With fullUS 2 and three passes the reductions are 2, 4 and 16 and the
        // CMUS factors 2, 1 and 1. A field of view of 1920x1080 then gives pass sizes of 480x270,
        // 240x136 and 60x34, where 135 and 33.75 lines were rounded up to even.
        plan.reduction[i] = std::fmax(plan.fullUS, static_cast<float>(kPassesArr[i]));
        plan.passSize[i] = ceil_pxl<2u, 2u>((fov / plan.reduction[i]) * 0.5f);
        plan.cmus[i] = ZeRurSaturateToUint32(plan.reduction[i] / static_cast<float>(kPassesArr[i]));
    }
    return NC_LIB_SUCCESS;
}

// AI IPE1: the CMUS inputs of the passes 1:1, 1:4 and 1:16, each large enough for its CMUS factor;
// the 1:1 output becomes the display output, as in its input record.
uint32_t PlanAiIpe1(AiIpeInitPlan& plan) {
    const ROID nan = NanRoid();
    ROID* out = plan.ipe1Out;
    for (uint32_t i = 0; i < 3u; ++i) out[i] = nan;
    const float* reduction = plan.reduction;
    // The doubled reductions agree with passSize, which is half of the reduced view. A pass beyond
    // the count has reduction 0 and so hands over a scale of 0. The run has three outputs; a
    // fourth pass is left to PlanAiIpe3.
    const float scales[3] = {2.0f * reduction[0], 2.0f * reduction[1], 2.0f * reduction[2]};
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kAiIpeInit, ZERUR_CALL_STATUS,
                     IPE_Scale(plan.ipeInd, plan.inFovd, scales, kPassesArr, false, &plan.cfg.ipe1Config, out),
                     "IPE_Scale failed on ipe1Config");
    for (uint32_t i = 0; i < 3u; ++i) {
        // A planned pass has a reduction of at least 1, so 0 singles out the passes that do not
        // exist. Their regions must not be measured against the minimum side.
        if (reduction[i] == 0.0f) continue;
        const uint32_t minSide = kMinCatMap[Log2Index(plan.cmus[i])];
        if (Below(FLOAT2(out[i].Size), DIM{minSide, minSide})) {
            ZERUR_LOG_ERROR_IN_AT(kAiIpeInit, __LINE__, "CMUS input size for the multi-pass IPE pass 1:%u is too small",
                                  kPassesArr[i]);
            return NC_LIB_GENERAL_ERROR;
        }
    }
    ROID fovs[3];
    // Passes beyond the count are recorded as NaN regions whatever IPE_Scale left in their place.
    for (uint32_t i = 0; i < 3u; ++i) fovs[i] = i < plan.numPasses ? YUVS(out[i], ROI_AUTO) : nan;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kAiIpeInit, ZERUR_CALL_STATUS,
                     FillZeRurIpeFovs(fovs[0], fovs[1], fovs[2], &plan.cfg.ipe1Inputs),
                     "FillZeRurIpeFovs failed on ipe1Inputs");
    // The input record above already takes the 1:1 region first, so just the striping record needs
    // the exchange.
    SwapVideoAndDisplay(plan.cfg.ipe1Config.ipeStripingInputs);
    return NC_LIB_SUCCESS;
}

// AI IPE2: the STMP input, from the smallest pass output that still covers it. The full pass
// always qualifies; it is the starting choice so that the pass is always written.
uint32_t PlanAiIpe2(AiIpeInitPlan& plan) {
    const FSIZE& fov = plan.fov;
    const DIM stmpMin = ceil_pxl<2u, 2u>(fov / plan.stmpUs);
    const DIM least = {std::max(stmpMin.x, MinImage.x), std::max(stmpMin.y, MinImage.y)};
    uint32_t pass = 0u;
    // The last pass that qualifies wins, and later passes are smaller. A pass beyond the count has
    // size 0x0 and cannot qualify. For a 1920x1080 view, an STMP factor of 8 and pass sizes
    // 480x270, 240x136 and 60x34, the need is 240x136; unless MinImage is larger, the 1:4 output
    // is taken and aiIpe2InPass becomes 4.
    for (uint32_t i = 1; i < 3u; ++i) {
        if (!Below(plan.passSize[i], least)) pass = i;
    }
    plan.cfg.aiIpe2InPass = kPassesArr[pass];
    // The region keeps the exact halved size, such as 135 lines where passSize holds 136. Its
    // domain comes from the output PlanAiIpe1 planned for the chosen pass, so that step must have
    // run.
    const ROID ipe2In = MakeRoid({0.0f, 0.0f}, FSIZE(fov / (2.0f * plan.reduction[pass])), plan.ipe1Out[pass].Domain);
    const ROID nan = NanRoid();
    ROID out[3] = {nan, nan, nan};
    // The STMP output is the third one, at ratio 1, and is the one recorded below. The first scale
    // is 0 unless four passes are planned, because the reduction of an absent pass stays 0.
    const float scales[3] = {plan.reduction[3], 0.0f, plan.stmpUs};
    const uint32_t ratios[3] = {0u, 0u, 1u};
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kAiIpeInit, ZERUR_CALL_STATUS,
                     IPE_Scale(ipe2In, WholeRoid(fov), scales, ratios, false, &plan.cfg.ipe2Config, out),
                     "IPE_Scale failed on ipe2Config");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kAiIpeInit, ZERUR_CALL_STATUS,
                     FillZeRurIpeFovs(nan, nan, YUVS(out[2], ROI_AUTO), &plan.cfg.ipe2Inputs),
                     "FillZeRurIpeFovs failed on ipe2Inputs");
    return NC_LIB_SUCCESS;
}

// AI IPE3: the 1:64 run, fed by the 1:16 pass output, only for a request of four passes; without it
// the run and its inputs are zero.
uint32_t PlanAiIpe3(AiIpeInitPlan& plan) {
    ZeRurAiIpeCfg& cfg = plan.cfg;
    // ChooseAiPassCount admits four passes only without a stream record, so an AI flow on a video
    // stream never gets this run. When four are requested, the plan's arrays are filled up to
    // index 3, which the code below relies on.
    if (plan.in.numPasses != 4u) {
        cfg.aiIpe3InPass = 0u;
        // The caller's record may hold old data, so it is cleared rather than left alone. The dump
        // skips the run when aiIpe3InPass is 0, and the validation skips its striping check when
        // four passes were not requested.
        std::memset(&cfg.ipe3Config, 0, sizeof cfg.ipe3Config);
        std::memset(&cfg.ipe3Inputs, 0, sizeof cfg.ipe3Inputs);
        return NC_LIB_SUCCESS;
    }
    cfg.aiIpe3InPass = 16u;
    const FSIZE& fov = plan.fov;
    const ROID ipe3In = MakeRoid({0.0f, 0.0f}, FSIZE(fov / (2.0f * plan.reduction[2])), plan.ipe1Out[2].Domain);
    const ROID nan = NanRoid();
    ROID out[3] = {nan, nan, nan};
    // Reductions are doubled as in PlanAiIpe1. The input is the view reduced by 2 * 16 and the
    // first output the view reduced by 2 * 64, so a view 3840 wide comes in 120 wide and leaves 30
    // wide.
    const float scales[3] = {2.0f * plan.reduction[3], 0.0f, 2.0f * plan.stmpUs};
    const uint32_t ratios[3] = {64u, 0u, 0u};
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kAiIpeInit, ZERUR_CALL_STATUS,
                     IPE_Scale(ipe3In, WholeRoid(fov), scales, ratios, false, &cfg.ipe3Config, out),
                     "IPE_Scale failed on ipe3Config");
    // The factor of this pass works out as 1, since fullUS cannot exceed 64, so the minimum side
    // is 6.
    const uint32_t minSide = kMinCatMap[Log2Index(plan.cmus[3])];
    if (Below(FLOAT2(out[0].Size), DIM{minSide, minSide})) {
        ZERUR_LOG_ERROR_IN_AT(kAiIpeInit, __LINE__, "CMUS input size for the multi-pass IPE pass 1:64 is too small");
        return NC_LIB_GENERAL_ERROR;
    }
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kAiIpeInit, ZERUR_CALL_STATUS,
                     FillZeRurIpeFovs(YUVS(out[0], ROI_AUTO), nan, nan, &cfg.ipe3Inputs),
                     "FillZeRurIpeFovs failed on ipe3Inputs");
    SwapVideoAndDisplay(cfg.ipe3Config.ipeStripingInputs);
    return NC_LIB_SUCCESS;
}

}  // namespace

// Fills the record while planning. After a failing status the record may be partly written and
// must not be used.
uint32_t ZeRurAiIpeInit(const ZeRurAiIpeInitIn* aiInitIn, ZeRurAiIpeCfg* aiCfg) {
    if (aiInitIn == nullptr) {
        ZERUR_LOG_NULL_POINTER("aiInitIn");
        return NC_LIB_INVALID_INPUT;
    }
    if (aiCfg == nullptr) {
        ZERUR_LOG_NULL_POINTER("aiCfg");
        return NC_LIB_INVALID_INPUT;
    }
    AiIpeInitPlan plan(*aiInitIn, *aiCfg);
    // The order is part of the logic. The images are checked before anything divides by their
    // sizes, the pass count precedes the per-pass sizes, and the second and third runs read the
    // regions the first one left in ipe1Out. The first failing status ends the sequence.
    const AiIpeInitStep steps[] = {CheckAiImages, ChooseAiPassCount, CheckAiMapAspect, CheckAiStmp,
                                   PlanAiPasses,  PlanAiIpe1,        PlanAiIpe2,       PlanAiIpe3};
    for (const AiIpeInitStep step : steps) {
        const uint32_t status = step(plan);
        if (status != NC_LIB_SUCCESS) return status;
    }
    // All four entries are copied, so a pass beyond the count is stored as factor 0. The fifth
    // entry is the STMP factor. They are written last and so only after every step has succeeded.
    for (uint32_t i = 0; i < ZURUDI_MAX_ICA_PASSES; ++i) aiCfg->aiScalers[i] = plan.cmus[i];
    aiCfg->aiScalers[4] = aiInitIn->stmpUs;
    return NC_LIB_SUCCESS;
}

// Adapts the full-pass mapping planned by ZeRurAiIpeInit to the DSX window of one frame. The
// output is written only after the new region has passed its check, so a refused frame leaves the
// caller's mapping as it was.
uint32_t VorEzu2AiIpeCalcFrame(const VorEzu2AiFrameIn* aiFrameIn, VorEzu2IcaMapping* aiIcaFull) {
    if (aiFrameIn == nullptr) {
        ZERUR_LOG_NULL_POINTER("aiFrameIn");
        return NC_LIB_INVALID_INPUT;
    }
    if (aiFrameIn->aiConfig == nullptr) {
        ZERUR_LOG_NULL_POINTER("aiFrameIn->aiConfig");
        return NC_LIB_INVALID_INPUT;
    }
    if (aiFrameIn->ipeConfig == nullptr) {
        ZERUR_LOG_NULL_POINTER("aiFrameIn->ipeConfig");
        return NC_LIB_INVALID_INPUT;
    }
    if (aiFrameIn->vsrConfig == nullptr) {
        ZERUR_LOG_NULL_POINTER("aiFrameIn->vsrConfig");
        return NC_LIB_INVALID_INPUT;
    }
    if (aiIcaFull == nullptr) {
        ZERUR_LOG_NULL_POINTER("aiIcaFull");
        return NC_LIB_INVALID_INPUT;
    }
    const ZurUdiCropAndScale& X = aiFrameIn->vsrConfig->ipeStripingInputs.dsx;
    const FLOAT2 N = ToFloat2(X.inputImageSize);
    // The ROI is a fraction of the image, so multiplying by N gives pixels. The test below looks
    // for NaN alone and relies on FSIZE to yield it for a size that is not positive; a plain zero
    // would pass.
    const FSIZE dsxSize(ToFloat2(X.inputImageRoi.size) * N);
    // The map is scaled by the DSX input size: a frame without one cannot be mapped.
    if (std::isnan(dsxSize.x) || std::isnan(dsxSize.y)) {
        ZERUR_LOG_ERROR("vsrConfig dsx input size (%gx%g) is not positive",
                        static_cast<double>(X.inputImageRoi.size.x * N.x), static_cast<double>(X.inputImageRoi.size.y * N.y));
        return NC_LIB_INVALID_INPUT;
    }
    const VorEzu2IcaMapping& full = aiFrameIn->aiConfig->ipe1Config.ica1Mapping.passMapping[0];
    const FLOAT2 o = ToFloat2(full.outputImageRoi.offset);
    const FSIZE s(ToFloat2(full.outputImageRoi.size));
    FSIZE image(ToFloat2(full.outputImageRoi.imageSize));
    (void)image;  // checked for the message only
    const FLOAT2 dsxOff = ToFloat2(X.inputImageRoi.offset) * N;
    const VorEzu2StreamState& st = aiFrameIn->ipeConfig->state;
    // r is the zoom of the DSX window: a field of view 1920 wide over a window 1600 wide gives
    // 1.2. t converts window pixels to pixels of the mapping's region: a scaled input 1920 wide
    // over a region 480 wide gives 4. With a window offset of 160 and a region offset of 0, the
    // new offset is (0 - 160 / 4) * 1.2 = -48 and the new width 480 * 1.2 = 576.
    const FLOAT2 r = st.vsrMaxFov / dsxSize;
    const FLOAT2 t = (ToFloat2(st.inputImageSize) * st.baseVsrUs) / s;
    const FLOAT2 offset = (o - dsxOff / t) * r;
    const FLOAT2 size = s * r;
    const uint32_t status = CheckAiFrameRegion(offset, size);
    if (status != NC_LIB_SUCCESS) return status;
    *aiIcaFull = full;
    // Offset and size alone are replaced. The region's imageSize and the rest of the mapping stay
    // as the set-up planned them.
    aiIcaFull->outputImageRoi.offset = ToZeRur(offset);
    aiIcaFull->outputImageRoi.size = ToZeRur(size);
    return NC_LIB_SUCCESS;
}

// Takes the full-pass mapping of AI IPE1 as its base, so aiCfg must come from a successful set-up.
// Just the window's minimum size is checked here; placing the window is left to
// MapRoiIcaCalcFrame, whose status is passed on.
uint32_t ZeRurAiIcaCalcFrame(const ZeRurAiIpeCfg* aiCfg, const ZeRurROI_t* segInRoi, VorEzu2IcaMapping* aiIcaDisplay) {
    if (aiCfg == nullptr) {
        ZERUR_LOG_NULL_POINTER("aiCfg");
        return NC_LIB_INVALID_INPUT;
    }
    if (segInRoi == nullptr) {
        ZERUR_LOG_NULL_POINTER("segInRoi");
        return NC_LIB_INVALID_INPUT;
    }
    if (aiIcaDisplay == nullptr) {
        ZERUR_LOG_NULL_POINTER("aiIcaDisplay");
        return NC_LIB_INVALID_INPUT;
    }
    // Written so that a NaN size is refused as well.
    if (!(segInRoi->size.x >= static_cast<float>(MinImage.x) && segInRoi->size.y >= static_cast<float>(MinImage.y))) {
        ZERUR_LOG_ERROR("segInRoi.Size (%gx%g) isn't greater-equal to MinImage (%ux%u)",
                        static_cast<double>(segInRoi->size.x), static_cast<double>(segInRoi->size.y), MinImage.x,
                        MinImage.y);
        return NC_LIB_INVALID_INPUT;
    }
    return MapRoiIcaCalcFrame(&aiCfg->ipe1Config.ica1Mapping.passMapping[0], segInRoi, aiIcaDisplay);
}

// ---------------------------------------------------------------------------------------------
// NSP and AWB inputs
// ---------------------------------------------------------------------------------------------
namespace {

// Rounds to the nearest even number, with ties going away from zero: 360.9 gives 360 and 361 gives
// 362.
float Round2(float v) { return 2.0f * std::round(v * 0.5f); }

// Each use passes the region's own size as the stride and a region without an offset, so the
// record describes one whole image at unit factors.
PPS_st WholePps(const ROID& fov, const FLOAT2& stride) {
    return ZurUdi::still2::PpsRecord(fov, NanRoid(), NanRoid(), stride, {1.0f, 1.0f}, fov);
}

// The crop the PPS scales to `out` from a whole image of size `crop`, as the ICA output region.
uint32_t PlanIcaOut(const FSIZE& crop, const FSIZE& out, ROID* icaOutd) {
    const ROID fov = WholeRoid(crop);
    ROID outd;
    ROID K;
    // Of the two results just the size of K is used. It is laid out again as a whole image, so the
    // region handed back starts at offset zero.
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, "PlanIcaOut", ZERUR_CALL_STATUS,
                     PPS_Convert(fov, out, WholePps(fov, crop), &outd, &K), "PPS_Convert failed to calculate icaOutd");
    *icaOutd = WholeRoid(K.Size);
    return NC_LIB_SUCCESS;
}

// The full-pass ICA output must be exactly the video crop of the run.
bool IcaOutIsVideoCrop(const VorEzu2IpeFrameCfg& cfg) {
    // The crop is stored as a fraction of the main input, so it is brought to pixels and onto the
    // 1/16-pixel grid before it is compared. Equality is exact, and a NaN compares unequal to
    // everything, so an unusable size also gives false.
    const ROID q(cfg.ica1Mapping.passMapping[0].outputImageRoi);
    const FSIZE M(ToFloat2(cfg.ipeStripingInputs.mainInputSize));
    const ZeRurRoi1x1& crop = cfg.ipeStripingInputs.videoOutCropWindow;
    const FLOAT2 size = Clamp<16u>(FLOAT2(M) * ToFloat2(crop.size));
    const FLOAT2 offset = Clamp<16u>(FLOAT2(M) * ToFloat2(crop.offset));
    return q.Domain.x == M.x && q.Domain.y == M.y && q.Size.x == size.x && q.Size.y == size.y &&
           q.Offset.x == offset.x && q.Offset.y == offset.y;
}

}  // namespace

// Bounds the frame, derives the target size N from its aspect ratio, chooses an intermediate ICA
// size C, then plans the run and checks what came out. A given segIn takes precedence over still.
// A failure after IPE_Config leaves nspCfg partly written.
uint32_t ZeRurAiNspInit(const ZeRurImageSize_t* inSize, bool still, const ZeRurImageSize_t* segIn,
                        ZeRurAiNspCfg* nspCfg) {
    if (inSize == nullptr) {
        ZERUR_LOG_NULL_POINTER("inSize");
        return NC_LIB_INVALID_INPUT;
    }
    if (nspCfg == nullptr) {
        ZERUR_LOG_NULL_POINTER("nspCfg");
        return NC_LIB_INVALID_INPUT;
    }
    const uint32_t w = inSize->widthPixels;
    const uint32_t h = inSize->heightLines;
    // A single odd side is enough to take the other branch, whose upper limits are a quarter as
    // large.
    if ((w & 1u) == 0u && (h & 1u) == 0u) {
        if (w < MinImage.x || h < MinImage.y || w > MaxImage.x || h > MaxImage.y) {
            ZERUR_LOG_ERROR("inSize (%u,%u) not in range (%u,%u):(%u,%u)", w, h, MinImage.x, MinImage.y, MaxImage.x,
                            MaxImage.y);
            return NC_LIB_INVALID_INPUT;
        }
    } else {
        // A frame downscaled by 4 may have odd sides.
        const float maxX = static_cast<float>(MaxImage.x) * 0.25f;
        const float maxY = static_cast<float>(MaxImage.y) * 0.25f;
        if (w < MinImage.x || h < MinImage.y || static_cast<float>(w) > maxX || static_cast<float>(h) > maxY) {
            ZERUR_LOG_ERROR("inSize (%u,%u) not in DS4 range (%u,%u):(%g,%g)", w, h, MinImage.x, MinImage.y,
                            static_cast<double>(maxX), static_cast<double>(maxY));
            return NC_LIB_INVALID_INPUT;
        }
    }
    // Ev is the frame padded to even sides, so 481 lines become 482. The aspect ratio comes from
    // the unpadded size, and the run below takes In as a region within the domain Ev, which keeps
    // the padding out of the mapped area.
    const FSIZE Ev(Float(DIM{w + (w & 1u), h + (h & 1u)}));
    const FSIZE In(Float(DIM{w, h}));
    const float A = In.x / In.y;
    FLOAT2 G;
    float a;
    // The threshold 1.5555556 lies midway between 4:3 and 16:9, so a frame that is not a still
    // gets the nearer domain. A still gets the 4:3 still domain whatever its shape; the trimming
    // below then adapts it.
    if (segIn != nullptr) {
        ZERUR_CHECK(Image_Validation(ToDim(*segIn), MinImage, MaxImage), "Invalid segIn input (CatMap Size = %u,%u)",
                    segIn->widthPixels, segIn->heightLines);
        G = ToFloat2(*segIn);
        a = G.x / G.y;
    } else if (still) {
        G = Float(Sgm4_3_Domain_still);
        a = 1.3333334f;
    } else if (A < 1.5555556f) {
        G = Float(Sgm4_3_Domain);
        a = 1.3333334f;
    } else {
        G = Float(Sgm16_9_Domain);
        a = 1.7777778f;
    }
    // One side of the domain is kept and the other cut to the frame's aspect ratio, so N never
    // exceeds G. A 1920x1080 frame with a 640x480 map is wider than the map, so it keeps the width
    // and gets 640x360. A 1600x1200 frame with a 640x360 map keeps the height and gets 480x360.
    const FLOAT2 N = a <= A ? FLOAT2{G.x, Round2(G.x / A)} : FLOAT2{Round2(G.y * A), G.y};
    const DIM n = {ZeRurSaturateToUint32(N.x), ZeRurSaturateToUint32(N.y)};
    // The run is meant to reduce, so a target larger than the padded frame on either axis is
    // refused.
    if (N.x > Ev.x || N.y > Ev.y) {
        ZERUR_LOG_ERROR("inSize (%g,%g) is smaller than the NSP input size (%u,%u)", static_cast<double>(Ev.x),
                        static_cast<double>(Ev.y), n.x, n.y);
        return NC_LIB_GENERAL_ERROR;
    }
    // The frame is first brought down by at most 1.3 and the rest is left to the PPS. A width of
    // 1920 with a target of 640 gives about 1477. A width of 700 would give 538, below the target,
    // so 640 is used and the PPS never has to enlarge.
    const FSIZE C(std::fmax(Ev.x / 1.3f, N.x), std::fmax(Ev.y / 1.3f, N.y));
    ROID icaOutd;
    uint32_t status = PlanIcaOut(C, FSIZE(N), &icaOutd);
    if (status != NC_LIB_SUCCESS) return status;
    VorEzu2IpeParams request = {};
    request.outSize = ToImageSize(n);
    ROID W = NanRoid();
    ZERUR_CHECK(
        IPE_Config(2u, ZurUdi::still2::IcaRecord(MakeRoid({0.0f, 0.0f}, In, Ev), icaOutd, icaOutd), false, nullptr,
                   WholePps(icaOutd, icaOutd.Size), nullptr, &request, &nspCfg->nspIpeConfig, &W, nullptr, nullptr),
        "IPE_Config failed on NSP inputs");
    if (!IcaOutIsVideoCrop(nspCfg->nspIpeConfig)) {
        ZERUR_LOG_ERROR("ICAout and vidOut crop ROIDs are different");
        return NC_LIB_GENERAL_ERROR;
    }
    // W is the output region as planned, and the size given to the caller is read from it rather
    // than from the requested n. A region smaller than its domain would leave part of the NSP
    // input unfilled.
    if (W.Size.x != W.Domain.x || W.Size.y != W.Domain.y) {
        ZERUR_LOG_ERROR("NSP input ROI size does not equal its domain");
        return NC_LIB_GENERAL_ERROR;
    }
    nspCfg->nspIpeConfig.frameNum = 0u;
    // Adding 0.5 rounds to the nearest integer, and the comparison with the unrounded size then
    // exposes a fraction: 512.5 would be stored as 513 and refused.
    nspCfg->nspInSize = {ZeRurSaturateToUint32(W.Domain.x + 0.5f), ZeRurSaturateToUint32(W.Domain.y + 0.5f)};
    if (static_cast<float>(nspCfg->nspInSize.widthPixels) != W.Size.x ||
        static_cast<float>(nspCfg->nspInSize.heightLines) != W.Size.y) {
        ZERUR_LOG_ERROR("NSP input ROI size isn't integer");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

// Plans the run that reduces the segmentation image to awbIn. The input has to cover its whole
// domain with even sides. These tests all come before awbCfg is first written; a failure after
// IPE_Config can leave it partly filled.
uint32_t ZeRurAiAwbInit(const ZeRurROI_t* segIn, const ZeRurImageSize_t* awbIn, VorEzu2IpeFrameCfg* awbCfg) {
    if (segIn == nullptr) {
        ZERUR_LOG_NULL_POINTER("segIn");
        return NC_LIB_INVALID_INPUT;
    }
    if (awbIn == nullptr) {
        ZERUR_LOG_NULL_POINTER("awbIn");
        return NC_LIB_INVALID_INPUT;
    }
    if (awbCfg == nullptr) {
        ZERUR_LOG_NULL_POINTER("awbCfg");
        return NC_LIB_INVALID_INPUT;
    }
    const FSIZE D(ToFloat2(segIn->imageSize));
    const FSIZE S(ToFloat2(segIn->size));
    // A default segmentation domain, or one cut down on one axis.
    const FLOAT2 d16x9 = Float(Sgm16_9_Domain);
    const FLOAT2 d4x3 = Float(Sgm4_3_Domain);
    // One side must equal the default exactly and the other must not be larger. The negated
    // comparisons refuse a NaN too. The 16:9 domain is tested first and its verdict is final: a
    // domain that shares a side with it is not tried against 4:3.
    if (D.x == d16x9.x || D.y == d16x9.y) {
        if ((D.x == d16x9.x && !(D.y <= d16x9.y)) || (D.x != d16x9.x && !(D.x <= d16x9.x))) {
            ZERUR_LOG_ERROR("segIn Domain not internal to 16x9 default domain");
            return NC_LIB_INVALID_INPUT;
        }
    } else if (D.x == d4x3.x || D.y == d4x3.y) {
        if ((D.x == d4x3.x && !(D.y <= d4x3.y)) || (D.x != d4x3.x && !(D.x <= d4x3.x))) {
            ZERUR_LOG_ERROR("segIn Domain not internal to 4x3 default domain");
            return NC_LIB_INVALID_INPUT;
        }
    } else {
        ZERUR_LOG_ERROR("Invalid segIn Domain");
        return NC_LIB_INVALID_INPUT;
    }
    if (S.x != D.x || S.y != D.y) {
        ZERUR_LOG_ERROR("segIn.Size is not identical to its domain");
        return NC_LIB_INVALID_INPUT;
    }
    // Rounding up to even leaves only even whole numbers unchanged, so this refuses fractional
    // sides as well as odd ones.
    const FLOAT2 evenS = Float(ceil_pxl<2u, 2u>(S));
    if (evenS.x != S.x || evenS.y != S.y) {
        ZERUR_LOG_ERROR("segIn.Size is not YUV");
        return NC_LIB_INVALID_INPUT;
    }
    const FLOAT2 awb = ToFloat2(*awbIn);
    if (awb.x > S.x || awb.y > S.y) {
        ZERUR_LOG_ERROR("awbIn is bigger than segIn.Size");
        return NC_LIB_INVALID_INPUT;
    }
    // Below the smallest PPS output the aspect check would pass by 0 / 0.
    if (awbIn->widthPixels < MinPPSout.x || awbIn->heightLines < MinPPSout.y) {
        ZERUR_LOG_ERROR("awbIn (%ux%u) is smaller than MinPPSout (%ux%u)", awbIn->widthPixels, awbIn->heightLines,
                        MinPPSout.x, MinPPSout.y);
        return NC_LIB_INVALID_INPUT;
    }
    // T is the input fitted inside awbIn and rounded up to even, and either axis may differ from
    // it by 5 percent in either direction. For an input of 640x360, awbIn 320x184 compares with
    // 320x180 and passes at about 1.02, while 320x200 gives about 1.11 and is refused.
    const float k = std::fmin(awb.x / S.x, awb.y / S.y);
    const FLOAT2 T = Float(ceil_pxl<2u, 2u>(FLOAT2{Clamp<16u>(S.x * k), Clamp<16u>(S.y * k)}));
    const float worst = std::fmax(std::fmax(awb.x / T.x, T.x / awb.x), std::fmax(awb.y / T.y, T.y / awb.y));
    if (worst > 1.05f) {
        ZERUR_LOG_ERROR("awbIn and segIn.Size have too different aspect ratios");
        return NC_LIB_GENERAL_ERROR;
    }
    // The same factor is applied to both axes, so the intermediate size keeps the aspect ratio of
    // awbIn. A domain of 640x360 with awbIn 320x180 gives 2 / 1.3, about 1.54, and a size near
    // 492x277. Where the domain is less than 1.3 times awbIn the factor is held at 1, so the PPS
    // does not enlarge.
    const float f = std::fmax(std::fmin(D.x / awb.x, D.y / awb.y) / 1.3f, 1.0f);
    const FSIZE C(awb * f);
    ROID icaOutd;
    uint32_t status = PlanIcaOut(C, FSIZE(awb), &icaOutd);
    if (status != NC_LIB_SUCCESS) return status;
    VorEzu2IpeParams request = {};
    request.outSize = *awbIn;
    ROID W = NanRoid();
    ZERUR_CHECK(
        IPE_Config(1u, ZurUdi::still2::IcaRecord(MakeRoid(ToFloat2(segIn->offset), S, D), icaOutd, NanRoid()), false,
                   nullptr, WholePps(icaOutd, icaOutd.Size), nullptr, &request, awbCfg, &W, nullptr, nullptr),
        "IPE_Config failed on AWB inputs");
    if (!IcaOutIsVideoCrop(*awbCfg)) {
        ZERUR_LOG_ERROR("ICAout and vidOut crop ROIDs are different");
        return NC_LIB_GENERAL_ERROR;
    }
    // The AWB output must fill its domain completely, as with the NSP input.
    if (W.Size.x != W.Domain.x || W.Size.y != W.Domain.y) {
        ZERUR_LOG_ERROR("vidOutd size & domain are not identical");
        return NC_LIB_GENERAL_ERROR;
    }
    awbCfg->frameNum = 0u;
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Check and dumps
// ---------------------------------------------------------------------------------------------
bool Validate_ZeRurAiIpeInit(const ZeRurAiIpeInitIn* initIn, const ZeRurAiIpeCfg* initCfg) {
    // The counts are added up instead of stopping at the first problem, so one call logs the
    // failures of all the runs. Both pointers must be non-null; initIn is read for the pass count
    // alone.
    const ZeRurAiIpeCfg& c = *initCfg;
    uint32_t failures = Validate_ZurUdiIcaPassMapping(&c.ipe1Config.ica1Mapping, false, 1u, 3u);
    failures += Validate_ZurUdiIcaPassMapping(&c.ipe1Config.ica2Mapping, true, 3u, 3u);
    failures += Validate_IpeStripingConfig(c.ipe1Config.ipeStripingInputs);
    failures += Validate_IpeFovs(&c.ipe1Inputs);
    const uint32_t pass = c.aiIpe2InPass;
    if (pass != 1u && pass != 4u && pass != 16u && pass != 64u) {
        ZERUR_LOG_ERROR("VALIDATE_SEVERAL_VALID_VALUES failed for: %s, val: %d", "initCfg->ipe2InPass",
                        static_cast<int>(pass));
        ++failures;
    }
    failures += Validate_ZurUdiIcaPassMapping(&c.ipe2Config.ica1Mapping, false, 1u, 1u);
    failures += Validate_ZurUdiIcaPassMapping(&c.ipe2Config.ica2Mapping, true, 1u, 1u);
    failures += Validate_IpeStripingConfig(c.ipe2Config.ipeStripingInputs);
    failures += Validate_IpeFovs(&c.ipe2Inputs);
    // Without a fourth pass the third run's record is all zero. Its striping check is skipped and
    // the flag for its first mapping is turned round, so the empty run is not held to the rules of
    // a planned one.
    const bool ipe3 = initIn->numPasses == 4u;
    failures += Validate_ZurUdiIcaPassMapping(&c.ipe3Config.ica1Mapping, !ipe3, 1u, 1u);
    if (ipe3) failures += Validate_IpeStripingConfig(c.ipe3Config.ipeStripingInputs);
    failures += Validate_ZurUdiIcaPassMapping(&c.ipe3Config.ica2Mapping, true, 1u, 1u);
    failures += Validate_IpeFovs(&c.ipe3Inputs);
    if (failures == 0u) return true;
    ZERUR_LOG_ERROR("failed %d times", static_cast<int>(failures));
    return false;
}

namespace {
void DumpAiRun(const VorEzu2IpeFrameCfg& cfg, const ZeRurIpeFovs& fovs, const char* name, FILE* file) {
    // Holds the run name plus an underscore as the prefix for the nested dump. A name too long for
    // the buffer is cut by snprintf, not written past its end.
    char text[32];
    std::fprintf(file, "[%s]\n", name);
    std::snprintf(text, sizeof text, "%s_", name);
    Dump_ZurUdiIpeCfg(&cfg, text, file);
    std::fprintf(file, "[%s_AI_IN]\n", name);
    DumpZeRurROI(&fovs.dispFov, "dispFov_", file);
    DumpZeRurROI(&fovs.vidFov, "vidFov_", file);
    DumpZeRurROI(&fovs.appFov, "appFov_", file);
}
}  // namespace

void Dump_ZeRurAiIpeCfg(ZeRurAiIpeCfg* cfg, FILE* file) {
    // The five scalers go on one line, the four CMUS factors followed by the STMP factor. The
    // third run is printed only when it has an input pass, since its record is otherwise zero.
    std::fprintf(file, "[AI]\n");
    std::fprintf(file, "aiIpe2InPass = %u\n", cfg->aiIpe2InPass);
    std::fprintf(file, "aiIpe3InPass = %u\n", cfg->aiIpe3InPass);
    std::fprintf(file, "aiScalers = ");
    for (uint32_t i = 0; i < 4u; ++i) std::fprintf(file, "%u,", cfg->aiScalers[i]);
    std::fprintf(file, "%u\n", cfg->aiScalers[4]);
    DumpAiRun(cfg->ipe1Config, cfg->ipe1Inputs, "IPE1", file);
    DumpAiRun(cfg->ipe2Config, cfg->ipe2Inputs, "IPE2", file);
    if (cfg->aiIpe3InPass != 0u) DumpAiRun(cfg->ipe3Config, cfg->ipe3Inputs, "IPE3", file);
}

void Dump_VorEzu2AiIpeFrameCfg(const VorEzu2AiFrameIn* aiFrameIn, const VorEzu2IcaMapping* aiIcaFull, FILE* file) {
    // The section title needs the frame number from vsrConfig, so without that record or the
    // mapping nothing is written. aiFrameIn itself must be non-null.
    if (aiIcaFull == nullptr || aiFrameIn->vsrConfig == nullptr) return;
    std::fprintf(file, "[FRAME_%lu_VSR_AI_ICA]\n", static_cast<unsigned long>(aiFrameIn->vsrConfig->frameNum));
    DumpZurUdiIcaMapping(aiIcaFull, file);
}

void Dump_VorEzu2AiDisplayFrameCfg(const VorEzu2IcaMapping* aiIcaDisplay, unsigned long frameNum, FILE* file) {
    if (aiIcaDisplay == nullptr) return;
    std::fprintf(file, "[FRAME_%lu_DISP_AI_ICA]\n", frameNum);
    DumpZurUdiIcaMapping(aiIcaDisplay, file);
}
