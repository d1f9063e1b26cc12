// AI stream geometry: the AI IPE runs of a stream, the per-frame mappings of the category map and
// the segmentation window, the NSP and AWB input runs, and the check and dumps of the AI set-up.
#include "zerur/geometry/zurudiai.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudichecks.h"
#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudistage.h"
#include "zerur/geometry/zurudiplan.h"
#include "zerur/geometry/zurudiutils.h"

ZERUR_LOG_UNIT("zerur/geometry/zurudiai.cpp");

namespace {

using namespace ZurUdi;
using ZurUdi::still2::Float;
using ZurUdi::still2::MakeRoid;
using ZurUdi::still2::WholeRoid;

constexpr uint32_t kPassesArr[ZURUDI_MAX_ICA_PASSES] = {1u, 4u, 16u, 64u};
// Smallest CMUS input side for the CMUS factors 1, 2 and 4 (indexed by log2 of the factor).
constexpr uint32_t kMinCatMap[3] = {6u, 6u, 4u};
constexpr uint32_t kMinStmpFov = 2u;
constexpr uint32_t kMinStmpUs = 8u;
constexpr uint32_t kMaxStmpUs = 64u;


// IPE_Scale puts its first output in the video slot; the AI runs want it as the display output.
void SwapVideoAndDisplay(VorEzu2IpeStripingConfig& s) {
    std::swap(s.videoOutCropWindow, s.displayOutCropWindow);
    std::swap(s.videoOutSize, s.displayOutSize);
}

uint32_t Log2Index(uint32_t factor) { return factor >= 4u ? 2u : factor >= 2u ? 1u : 0u; }

}  // namespace

uint32_t ZeRurAiIpeInit(const ZeRurAiIpeInitIn* aiInitIn, ZeRurAiIpeCfg* aiCfg) {
    if (aiInitIn == nullptr) {
        ZERUR_LOG_NULL_POINTER("aiInitIn");
        return NC_LIB_INVALID_INPUT;
    }
    if (aiCfg == nullptr) {
        ZERUR_LOG_NULL_POINTER("aiCfg");
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurAiIpeInitIn& in = *aiInitIn;
    ZeRurAiIpeCfg& cfg = *aiCfg;
    const FLOAT2 I = ToFloat2(in.inputImageSize);
    const FSIZE F(ToFloat2(in.inputMaxFov));
    const FSIZE S(ToFloat2(in.segIn));
    const FSIZE Fc(Clamp<16u>(static_cast<const FLOAT2&>(F)));

    uint32_t status = Image_Validation(ToDim(in.segIn), MinImage, MaxImage);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("Image_Validation failed on segIn (%ux%u)", in.segIn.widthPixels, in.segIn.heightLines);
        return status;
    }
    const ROID ipeInd = WholeRoid(S);
    const DIM evenF = ceil_pxl<2u, 2u>(F);
    status = Image_Validation(evenF, MinImage, ToDim(in.inputImageSize));
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("Image_Validation failed on vsrMaxFovSize (%gx%g)", static_cast<double>(F.x),
                        static_cast<double>(F.y));
        return status;
    }
    status = Image_Validation(ToDim(in.inputImageSize), evenF, MaxImage);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("Image_Validation failed on inputImageSize (%ux%u)", in.inputImageSize.widthPixels,
                        in.inputImageSize.heightLines);
        return status;
    }
    ROID inFovd = MakeRoid((I - Fc) * 0.5f, Fc, I);
    status = ROID_Fix(&inFovd, ROI_INSIDE);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("ROID_Fix failed on inFovd");
        return status;
    }

    uint32_t n;
    if (in.ipeConfig == nullptr) {
        if (in.numPasses < 1u || in.numPasses > 4u) {
            ZERUR_LOG_ERROR("numPasses is out of [1, 4] range: %u", in.numPasses);
            return NC_LIB_REQUEST_DOES_NOT_FIT;
        }
        n = in.numPasses;
    } else {
        const VorEzu2StreamState& st = in.ipeConfig->state;
        if (in.numPasses != 0u && in.numPasses != st.vsrNumPasses) {
            ZERUR_LOG_ERROR("ipeNumPasses and initCtx.vsr.numPasses are different");
            return NC_LIB_REQUEST_DOES_NOT_FIT;
        }
        // The stream's count indexes the pass tables below: a video stream has one to three passes.
        if (st.vsrNumPasses < 1u || st.vsrNumPasses > 3u) {
            ZERUR_LOG_ERROR("initCtx.vsr.numPasses is out of [1, 3] range: %u", st.vsrNumPasses);
            return NC_LIB_REQUEST_DOES_NOT_FIT;
        }
        const ROID& fovd = st.vsrIca.fovd;
        if (inFovd.Domain.x != fovd.Size.x || inFovd.Domain.y != fovd.Size.y || inFovd.Size.x != fovd.Domain.x ||
            inFovd.Size.y != fovd.Domain.y || inFovd.Offset.x != -fovd.Offset.x || inFovd.Offset.y != -fovd.Offset.y) {
            ZERUR_LOG_ERROR("inFovd and initCtx.vsr.ica.fovd are different");
            return NC_LIB_REQUEST_DOES_NOT_FIT;
        }
        n = st.vsrNumPasses;
    }
    const float smallest = std::pow(4.0f, static_cast<float>(n - 1u));
    if (Below(ceil_pxl<2u, 2u>(F / smallest), MinImage)) {
        ZERUR_LOG_ERROR("vsrMaxFovSize (%g,%g) is smaller than MinImage * 4 ^ (numPasses - 1)", static_cast<double>(F.x),
                        static_cast<double>(F.y));
        return NC_LIB_REQUEST_DOES_NOT_FIT;
    }

    // The category map must keep the input's aspect ratio within 2 pixels on one of the two fits.
    const float k1 = std::fmin(S.x / I.x, S.y / I.y);
    const FLOAT2 g1 = S - FLOAT2{Clamp<16u>(k1 * I.x), Clamp<16u>(k1 * I.y)};
    const float k2 = std::fmax(S.x / I.x, S.y / I.y);
    const FLOAT2 g2 = FLOAT2{Clamp<16u>(k2 * I.x), Clamp<16u>(k2 * I.y)} - S;
    if ((g1.x >= 2.0f || g1.y >= 2.0f) && (g2.x >= 2.0f || g2.y >= 2.0f)) {
        const FLOAT2 inner = S - Float(floor_pxl<2u, 2u>(g1));
        const FLOAT2 cover = S + Float(floor_pxl<2u, 2u>(g2));
        ZERUR_LOG_ERROR("segIn (%ux%ux) AR different from inputImageSize (%ux%u): %ux%u or %ux%u AR is closer",
                        in.segIn.widthPixels, in.segIn.heightLines, in.inputImageSize.widthPixels,
                        in.inputImageSize.heightLines, ZeRurSaturateToUint32(inner.x + 0.5f),
                        ZeRurSaturateToUint32(inner.y + 0.5f), ZeRurSaturateToUint32(cover.x + 0.5f),
                        ZeRurSaturateToUint32(cover.y + 0.5f));
        return NC_LIB_REQUEST_DOES_NOT_FIT;
    }
    const float stmpUs = static_cast<float>(in.stmpUs);
    if (stmpUs < static_cast<float>(kMinStmpUs) || stmpUs > static_cast<float>(kMaxStmpUs)) {
        ZERUR_LOG_ERROR("stmpUs (%g) is out of [%u, %u] range", static_cast<double>(stmpUs), kMinStmpUs, kMaxStmpUs);
        return NC_LIB_INVALID_INPUT;
    }
    if (Fc.x / stmpUs < static_cast<float>(kMinStmpFov) || Fc.y / stmpUs < static_cast<float>(kMinStmpFov)) {
        ZERUR_LOG_ERROR(
            "STMP scaler input size for IPE pass 1:1 is too small: maxFov/stmpUs >/= MinStmpFov (%gx%g/%g >/= %u)",
            static_cast<double>(Fc.x), static_cast<double>(Fc.y), static_cast<double>(stmpUs), kMinStmpFov);
        return NC_LIB_INVALID_INPUT;
    }
    // The full-pass CMUS factor: the largest power of two not above half the input-to-map ratio.
    const float ratio = std::fmax(I.x / S.x, I.y / S.y);
    const float fullUS = std::fmin(std::fmax(std::exp2(std::floor(std::log2(ratio) - 1.0f)), 1.0f), 4.0f);
    if (Below((Fc / fullUS) * 0.5f, MinImage)) {
        ZERUR_LOG_ERROR("aiIpe1 max out (maxFov/fullUS, %gx%g/%g) is smaller than aiIpe2/aiIpe3 min ICAout (%ux%u)",
                        static_cast<double>(Fc.x), static_cast<double>(Fc.y), static_cast<double>(fullUS), MinImage.x,
                        MinImage.y);
        return NC_LIB_GENERAL_ERROR;
    }
    float D[ZURUDI_MAX_ICA_PASSES] = {};
    DIM passSize[ZURUDI_MAX_ICA_PASSES] = {};
    uint32_t c[ZURUDI_MAX_ICA_PASSES] = {};
    for (uint32_t i = 0; i < n; ++i) {
        D[i] = std::fmax(fullUS, static_cast<float>(kPassesArr[i]));
        passSize[i] = ceil_pxl<2u, 2u>((Fc / D[i]) * 0.5f);
        c[i] = ZeRurSaturateToUint32(D[i] / static_cast<float>(kPassesArr[i]));
    }

    // AI IPE1: the CMUS inputs of the passes 1:1, 1:4 and 1:16.
    const ROID nan = NanRoid();
    ROID O[3] = {nan, nan, nan};
    {
        const float scales[3] = {2.0f * D[0], 2.0f * D[1], 2.0f * D[2]};
        status = IPE_Scale(ipeInd, inFovd, scales, kPassesArr, false, &cfg.ipe1Config, O);
        if (status != NC_LIB_SUCCESS) {
            ZERUR_LOG_ERROR("IPE_Scale failed on ipe1Config");
            return status;
        }
    }
    for (uint32_t i = 0; i < 3u; ++i) {
        if (D[i] == 0.0f) continue;
        if (Below(FLOAT2(O[i].Size), DIM{kMinCatMap[Log2Index(c[i])], kMinCatMap[Log2Index(c[i])]})) {
            ZERUR_LOG_ERROR("CMUS input size for the multi-pass IPE pass 1:%u is too small", kPassesArr[i]);
            return NC_LIB_GENERAL_ERROR;
        }
    }
    ROID V[3];
    for (uint32_t i = 0; i < 3u; ++i) V[i] = i < n ? YUVS(O[i], ROI_AUTO) : nan;
    status = FillZeRurIpeFovs(V[0], V[1], V[2], &cfg.ipe1Inputs);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("FillZeRurIpeFovs failed on ipe1Inputs");
        return status;
    }
    SwapVideoAndDisplay(cfg.ipe1Config.ipeStripingInputs);

    // AI IPE2: the STMP input, from the smallest pass output that still covers it. The full pass
    // always qualifies; it is the starting choice so that the pass is always written.
    const DIM stmpMin = ceil_pxl<2u, 2u>(Fc / stmpUs);
    const DIM m = {std::max(stmpMin.x, MinImage.x), std::max(stmpMin.y, MinImage.y)};
    uint32_t ipe2Pass = 0u;
    for (uint32_t i = 1; i < 3u; ++i) {
        if (!Below(passSize[i], m)) ipe2Pass = i;
    }
    cfg.aiIpe2InPass = kPassesArr[ipe2Pass];
    const ROID ipe2In = MakeRoid({0.0f, 0.0f}, FSIZE(Fc / (2.0f * D[ipe2Pass])), O[ipe2Pass].Domain);
    const ROID fcWhole = WholeRoid(Fc);
    ROID Q[3] = {nan, nan, nan};
    {
        const float scales[3] = {D[3], 0.0f, stmpUs};
        const uint32_t ratios[3] = {0u, 0u, 1u};
        status = IPE_Scale(ipe2In, fcWhole, scales, ratios, false, &cfg.ipe2Config, Q);
        if (status != NC_LIB_SUCCESS) {
            ZERUR_LOG_ERROR("IPE_Scale failed on ipe2Config");
            return status;
        }
    }
    status = FillZeRurIpeFovs(nan, nan, YUVS(Q[2], ROI_AUTO), &cfg.ipe2Inputs);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("FillZeRurIpeFovs failed on ipe2Inputs");
        return status;
    }

    // AI IPE3: the 1:64 run, fed by the 1:16 pass output.
    if (in.numPasses == 4u) {
        cfg.aiIpe3InPass = 16u;
        const ROID ipe3In = MakeRoid({0.0f, 0.0f}, FSIZE(Fc / (2.0f * D[2])), O[2].Domain);
        ROID Rr[3] = {nan, nan, nan};
        const float scales[3] = {2.0f * D[3], 0.0f, 2.0f * stmpUs};
        const uint32_t ratios[3] = {64u, 0u, 0u};
        status = IPE_Scale(ipe3In, fcWhole, scales, ratios, false, &cfg.ipe3Config, Rr);
        if (status != NC_LIB_SUCCESS) {
            ZERUR_LOG_ERROR("IPE_Scale failed on ipe3Config");
            return status;
        }
        const uint32_t minSide = kMinCatMap[Log2Index(c[3])];
        if (Below(FLOAT2(Rr[0].Size), DIM{minSide, minSide})) {
            ZERUR_LOG_ERROR("CMUS input size for the multi-pass IPE pass 1:64 is too small");
            return NC_LIB_GENERAL_ERROR;
        }
        status = FillZeRurIpeFovs(YUVS(Rr[0], ROI_AUTO), nan, nan, &cfg.ipe3Inputs);
        if (status != NC_LIB_SUCCESS) {
            ZERUR_LOG_ERROR("FillZeRurIpeFovs failed on ipe3Inputs");
            return status;
        }
        SwapVideoAndDisplay(cfg.ipe3Config.ipeStripingInputs);
    } else {
        cfg.aiIpe3InPass = 0u;
        std::memset(&cfg.ipe3Config, 0, sizeof cfg.ipe3Config);
        std::memset(&cfg.ipe3Inputs, 0, sizeof cfg.ipe3Inputs);
    }
    for (uint32_t i = 0; i < ZURUDI_MAX_ICA_PASSES; ++i) cfg.aiScalers[i] = c[i];
    cfg.aiScalers[4] = in.stmpUs;
    return NC_LIB_SUCCESS;
}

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
    const FSIZE dsxSize(ToFloat2(X.inputImageRoi.size) * N);
    // The map is scaled by the DSX input size: a frame without one cannot be mapped.
    if (std::isnan(dsxSize.x) || std::isnan(dsxSize.y)) {
        ZERUR_LOG_ERROR("vsrConfig dsx input size (%gx%g) is not positive",
                        static_cast<double>(X.inputImageRoi.size.x * N.x), static_cast<double>(X.inputImageRoi.size.y * N.y));
        return NC_LIB_INVALID_INPUT;
    }
    const VorEzu2IcaMapping full = aiFrameIn->aiConfig->ipe1Config.ica1Mapping.passMapping[0];
    *aiIcaFull = full;
    const FLOAT2 o = ToFloat2(full.outputImageRoi.offset);
    const FSIZE s(ToFloat2(full.outputImageRoi.size));
    FSIZE image(ToFloat2(full.outputImageRoi.imageSize));
    (void)image;  // checked for the message only
    const FLOAT2 dsxOff = ToFloat2(X.inputImageRoi.offset) * N;
    const VorEzu2StreamState& st = aiFrameIn->ipeConfig->state;
    const FLOAT2 r = st.vsrMaxFov / dsxSize;
    const FLOAT2 t = (ToFloat2(st.inputImageSize) * st.baseVsrUs) / s;
    aiIcaFull->outputImageRoi.offset = ToZeRur((o - dsxOff / t) * r);
    aiIcaFull->outputImageRoi.size = ToZeRur(s * r);
    return NC_LIB_SUCCESS;
}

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

float Round2(float v) { return 2.0f * std::round(v * 0.5f); }

PPS_st WholePps(const ROID& fov, const FLOAT2& stride) {
    return ZurUdi::still2::PpsRecord(fov, NanRoid(), NanRoid(), stride, {1.0f, 1.0f}, fov);
}

// The crop the PPS scales to `out` from a whole image of size `crop`, as the ICA output region.
uint32_t PlanIcaOut(const FSIZE& crop, const FSIZE& out, ROID* icaOutd) {
    const ROID fov = WholeRoid(crop);
    ROID outd;
    ROID K;
    const uint32_t status = PPS_Convert(fov, out, WholePps(fov, crop), &outd, &K);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR_IN_AT("PlanIcaOut", __LINE__, "PPS_Convert failed to calculate icaOutd");
        return status;
    }
    *icaOutd = WholeRoid(K.Size);
    return NC_LIB_SUCCESS;
}

// The full-pass ICA output must be exactly the video crop of the run.
bool IcaOutIsVideoCrop(const VorEzu2IpeFrameCfg& cfg) {
    const ROID q(cfg.ica1Mapping.passMapping[0].outputImageRoi);
    const FSIZE M(ToFloat2(cfg.ipeStripingInputs.mainInputSize));
    const ZeRurRoi1x1& crop = cfg.ipeStripingInputs.videoOutCropWindow;
    const FLOAT2 size = Clamp<16u>(FLOAT2(M) * ToFloat2(crop.size));
    const FLOAT2 offset = Clamp<16u>(FLOAT2(M) * ToFloat2(crop.offset));
    return q.Domain.x == M.x && q.Domain.y == M.y && q.Size.x == size.x && q.Size.y == size.y &&
           q.Offset.x == offset.x && q.Offset.y == offset.y;
}

}  // namespace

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
    const FSIZE Ev(Float(DIM{w + (w & 1u), h + (h & 1u)}));
    const FSIZE In(Float(DIM{w, h}));
    const float A = In.x / In.y;
    FLOAT2 G;
    float a;
    if (segIn != nullptr) {
        const uint32_t status = Image_Validation(ToDim(*segIn), MinImage, MaxImage);
        if (status != NC_LIB_SUCCESS) {
            ZERUR_LOG_ERROR("Invalid segIn input (CatMap Size = %u,%u)", segIn->widthPixels, segIn->heightLines);
            return status;
        }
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
    const FLOAT2 N = a <= A ? FLOAT2{G.x, Round2(G.x / A)} : FLOAT2{Round2(G.y * A), G.y};
    const DIM n = {ZeRurSaturateToUint32(N.x), ZeRurSaturateToUint32(N.y)};
    if (N.x > Ev.x || N.y > Ev.y) {
        ZERUR_LOG_ERROR("inSize (%g,%g) is smaller than the NSP input size (%u,%u)", static_cast<double>(Ev.x),
                        static_cast<double>(Ev.y), n.x, n.y);
        return NC_LIB_GENERAL_ERROR;
    }
    const FSIZE C(std::fmax(Ev.x / 1.3f, N.x), std::fmax(Ev.y / 1.3f, N.y));
    ROID icaOutd;
    uint32_t status = PlanIcaOut(C, FSIZE(N), &icaOutd);
    if (status != NC_LIB_SUCCESS) return status;
    VorEzu2IpeParams request = {};
    request.outSize = ToImageSize(n);
    ROID W = NanRoid();
    status = IPE_Config(2u, ZurUdi::still2::IcaRecord(MakeRoid({0.0f, 0.0f}, In, Ev), icaOutd, icaOutd), false, nullptr,
                        WholePps(icaOutd, icaOutd.Size), nullptr, &request, &nspCfg->nspIpeConfig, &W, nullptr, nullptr);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("IPE_Config failed on NSP inputs");
        return status;
    }
    if (!IcaOutIsVideoCrop(nspCfg->nspIpeConfig)) {
        ZERUR_LOG_ERROR("ICAout and vidOut crop ROIDs are different");
        return NC_LIB_GENERAL_ERROR;
    }
    if (W.Size.x != W.Domain.x || W.Size.y != W.Domain.y) {
        ZERUR_LOG_ERROR("NSP input ROI size does not equal its domain");
        return NC_LIB_GENERAL_ERROR;
    }
    nspCfg->nspIpeConfig.frameNum = 0u;
    nspCfg->nspInSize = {ZeRurSaturateToUint32(W.Domain.x + 0.5f), ZeRurSaturateToUint32(W.Domain.y + 0.5f)};
    if (static_cast<float>(nspCfg->nspInSize.widthPixels) != W.Size.x ||
        static_cast<float>(nspCfg->nspInSize.heightLines) != W.Size.y) {
        ZERUR_LOG_ERROR("NSP input ROI size isn't integer");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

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
    const float k = std::fmin(awb.x / S.x, awb.y / S.y);
    const FLOAT2 T = Float(ceil_pxl<2u, 2u>(FLOAT2{Clamp<16u>(S.x * k), Clamp<16u>(S.y * k)}));
    const float worst = std::fmax(std::fmax(awb.x / T.x, T.x / awb.x), std::fmax(awb.y / T.y, T.y / awb.y));
    if (worst > 1.05f) {
        ZERUR_LOG_ERROR("awbIn and segIn.Size have too different aspect ratios");
        return NC_LIB_GENERAL_ERROR;
    }
    const float f = std::fmax(std::fmin(D.x / awb.x, D.y / awb.y) / 1.3f, 1.0f);
    const FSIZE C(awb * f);
    ROID icaOutd;
    uint32_t status = PlanIcaOut(C, FSIZE(awb), &icaOutd);
    if (status != NC_LIB_SUCCESS) return status;
    VorEzu2IpeParams request = {};
    request.outSize = *awbIn;
    ROID W = NanRoid();
    status = IPE_Config(1u, ZurUdi::still2::IcaRecord(MakeRoid(ToFloat2(segIn->offset), S, D), icaOutd, NanRoid()), false, nullptr,
                        WholePps(icaOutd, icaOutd.Size), nullptr, &request, awbCfg, &W, nullptr, nullptr);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("IPE_Config failed on AWB inputs");
        return status;
    }
    if (!IcaOutIsVideoCrop(*awbCfg)) {
        ZERUR_LOG_ERROR("ICAout and vidOut crop ROIDs are different");
        return NC_LIB_GENERAL_ERROR;
    }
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
    if (aiIcaFull == nullptr || aiFrameIn->vsrConfig == nullptr) return;
    std::fprintf(file, "[FRAME_%lu_VSR_AI_ICA]\n", static_cast<unsigned long>(aiFrameIn->vsrConfig->frameNum));
    DumpZurUdiIcaMapping(aiIcaFull, file);
}

void Dump_VorEzu2AiDisplayFrameCfg(const VorEzu2IcaMapping* aiIcaDisplay, unsigned long frameNum, FILE* file) {
    if (aiIcaDisplay == nullptr) return;
    std::fprintf(file, "[FRAME_%lu_DISP_AI_ICA]\n", frameNum);
    DumpZurUdiIcaMapping(aiIcaDisplay, file);
}
