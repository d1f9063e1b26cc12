// Second-generation video geometry: the stream set-up that chooses the base VSR upscale and the
// pass counts of both IPEs, the per-frame VSR zoom and 8-aligned MCTF crop, and the ZIR crops.
#include "zerur/geometry/zurudivideo680.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudichecks.h"
#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudiipe.h"
#include "zerur/geometry/zurudiplan.h"
#include "zerur/geometry/zurudistage.h"

ZERUR_LOG_UNIT("zerur/geometry/zurudivideo680.cpp");

namespace {

using namespace ZurUdi;
using ZurUdi::still2::Float;
using ZurUdi::still2::MakeRoid;
using ZurUdi::still2::WholeRoid;

constexpr float kMaxIpeUs = 10.0f;
constexpr float kMaxMndsDs = 16.0f;
constexpr float kMaxInitVsrLimit = 1.25f;
constexpr float kAspectTolerance = 1.00101f;
constexpr float kMinVsrDsx = 1.3323234f;
constexpr float kMaxVsrDsx = 4.00101f;
constexpr float kMaxVsrZoom = 3.0f;
constexpr float kZirOutputScale = 0.125f;

DIM Dim(const ZeRurImageSize_t& s) { return {s.widthPixels, s.heightLines}; }
bool Defined(const ZeRurImageSize_t& s) { return s.widthPixels != 0u && s.heightLines != 0u; }

// Neither axis ratio of size against the reference may exceed the other by more than 0.101 %;
// NaN fails.
bool SameAspect(const FLOAT2& reference, const FLOAT2& size) {
    const float a = reference.x / size.x;
    const float b = reference.y / size.y;
    return a / b <= kAspectTolerance && b / a <= kAspectTolerance;
}

// The chips without IPE downscaler constraints keep the stream's DC field of view.
bool WithoutIpeDsConstraints() {
    const uint32_t v = ZeRurChipInfo::s_zorvaVersion;
    return v == 0x50700u || v == 0x50800u || v == 0x60600u;
}

struct OutputRequest {
    const ZeRurImageSize_t* size;
    const char* validationMessage;
    const char* upscaleMessage;
    const char* aspectMessage;
    const char* ppsMessage;
};

// The VSR crop around the frame's zoom window, shared by the video and both ZIR calculations:
// the window grown to at least vsrMaxFov / limit inside the maximum field of view.
ROID VsrCrop(const ROID& inputFovd, const FLOAT2& vsrMaxFov, float vsrLimit, float baseVsrUs) {
    const float limit = std::min(vsrLimit, kMaxVsrZoom / baseVsrUs);
    return Non_Aligned_ROID_Crop(inputFovd, vsrMaxFov / limit);
}

bool VsrLimitInRange(float vsrLimit) { return !(vsrLimit < 1.0f || vsrLimit > kMaxVsrZoom); }

}  // namespace

uint32_t VorEzu2Init(const VorEzu2InitIn* ipeInitIn, VorEzu2StreamCfg* ipeConfig) {
    if (ipeInitIn == nullptr) {
        ZERUR_LOG_NULL_POINTER("ipeInitIn");
        return NC_LIB_INVALID_INPUT;
    }
    if (ipeConfig == nullptr) {
        ZERUR_LOG_NULL_POINTER("ipeConfig");
        return NC_LIB_INVALID_INPUT;
    }
    const VorEzu2InitIn& in = *ipeInitIn;
    VorEzu2StreamState& st = ipeConfig->state;

    FSIZE F(ToFloat2(in.inputMaxFov));
    uint32_t status = Image_Validation(Dim(in.inputImageSize), MinImage, MaxImage);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("Image_Validation failed on inputImageSize");
        return status;
    }
    F = FSIZE(Clamp<16u>(static_cast<const FLOAT2&>(F)));
    status = Image_Validation(ceil_pxl<2u, 2u>(F), MinImage, Dim(in.inputImageSize));
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("Image_Validation failed on YUV(inputImageSize)");
        return status;
    }
    // Written so that NaN is refused as well: it would otherwise become the base upscale.
    if (!(in.maxInitVsr >= 1.0f && in.maxInitVsr <= kMaxInitVsrLimit)) {
        ZERUR_LOG_ERROR("maxInitVsr is out of range");
        return NC_LIB_INVALID_INPUT;
    }
    const bool hdr = in.hdrMode == ZURUDI_HDR_MULTI_EXPOSURE;
    if (hdr && Below(ceil_pxl<2u, 2u>(F * 0.25f), MinImage)) {
        ZERUR_LOG_ERROR("vsr IPE max FOV is too small for multi-pass");
        return NC_LIB_INVALID_INPUT;
    }

    const OutputRequest outputs[3] = {
        {&in.videoOutSize, "Image_Validation failed on vidOut", "Max initial upscale for video exceeds limit",
         "vsrMaxFovSize aspect ratio is not same as Video", "PPS_Convert failed on vidOut"},
        {&in.displayOutSize, "Image_Validation failed on dispOut", "Max initial upscale for display exceeds limit",
         "vsrMaxFovSize aspect ratio is not same as Display", "PPS_Convert failed on dispOut"},
        {&in.applicationOutSize, "Image_Validation failed on appOut", "Max initial upscale for appOut exceeds limit",
         "vsrMaxFovSize aspect ratio is not same as appOut", "PPS_Convert failed on appOut"},
    };
    bool defined[3];
    float ratio[3] = {0.0f, 0.0f, 0.0f};
    float minRatio = std::numeric_limits<float>::max();
    float maxRatio = 0.0f;
    FLOAT2 largest = {0.0f, 0.0f};
    FLOAT2 smallest = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    for (int i = 0; i < 3; ++i) {
        defined[i] = Defined(*outputs[i].size);
        if (!defined[i]) continue;
        status = Image_Validation(Dim(*outputs[i].size), MinImage, MaxImage);
        if (status != NC_LIB_SUCCESS) {
            ZERUR_LOG_ERROR("%s", outputs[i].validationMessage);
            return status;
        }
        const FLOAT2 size = ToFloat2(*outputs[i].size);
        const FLOAT2 c = Crop_size(size, F, nullptr);
        if (std::max(size.x / c.x, size.y / c.y) > in.maxInitVsr * kMaxIpeUs + kRangeTolerance) {
            ZERUR_LOG_ERROR("%s", outputs[i].upscaleMessage);
            return NC_LIB_GENERAL_ERROR;
        }
        ratio[i] = size.x / size.y;
        minRatio = std::min(minRatio, ratio[i]);
        maxRatio = std::max(maxRatio, ratio[i]);
        largest = f2max(largest, size);
        smallest = f2min(smallest, size);
    }

    // The maximum field of view must have the aspect ratio of a single output, or lie within the
    // range of several.
    const float L = F.x / F.y;
    const bool inRange = L >= minRatio - kRangeTolerance && L <= maxRatio + kRangeTolerance;
    int single = -1;
    if (defined[0]) {
        if (defined[1] || defined[2]) {
            if (!inRange) {
                ZERUR_LOG_ERROR("vsrMaxFovSize is not within minAR/maxAR aspect ratio");
                return NC_LIB_GENERAL_ERROR;
            }
        } else {
            single = 0;
        }
    } else if (defined[1]) {
        if (defined[2]) {
            if (!inRange) {
                ZERUR_LOG_ERROR("vsrMaxFovSize is not within minAR/maxAR aspect ratio");
                return NC_LIB_GENERAL_ERROR;
            }
        } else {
            single = 1;
        }
    } else if (defined[2]) {
        single = 2;
    } else {
        ZERUR_LOG_ERROR("Mctf PPS outputs are not defined");
        return NC_LIB_INVALID_INPUT;
    }
    if (single >= 0 && !(std::fabs(L - ratio[single]) <= kRangeTolerance)) {
        ZERUR_LOG_ERROR("%s", outputs[single].aspectMessage);
        return NC_LIB_INVALID_INPUT;
    }
    if (largest.x / smallest.x > kMaxMndsDs || largest.y / smallest.y > kMaxMndsDs) {
        ZERUR_LOG_ERROR("Outputs size range exceeds MaxMndsDs");
        return NC_LIB_INVALID_INPUT;
    }

    // The state is written from here on.
    const FLOAT2 I = ToFloat2(in.inputImageSize);
    st.inputImageSize = in.inputImageSize;
    st.vsrMaxFov = F;
    st.hdrEnabled = hdr ? 1u : 0u;
    if (!hdr) {
        st.vsrNumPasses = 1u;
    } else {
        const bool threePasses = (ZeRurChipInfo::s_capabilities & 0x800u) != 0u &&
                                 !Below(ceil_pxl<2u, 2u>(F * 0.0625f), MinImage);
        st.vsrNumPasses = threePasses ? 3u : 2u;
    }
    const ROID maxFovd = WholeRoid(F);
    const ROID zero = MakeRoid({0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f});
    st.vsrPps.vidFovd = st.vsrPps.dispFovd = st.vsrPps.appFovd = zero;
    st.vsrPps.stride = F;
    st.vsrPps.cropd = maxFovd;
    const FSIZE inputSize(I);
    st.vsrIca.ind = ROID({0.0f, 0.0f}, inputSize, inputSize);
    st.vsrIca.fovd = ROID((F - I) * 0.5f, inputSize, F);
    st.vsrIca.dcFovd = st.vsrIca.fovd;
    st.vsrIca.useDcFovd = 0u;
    st.mctfIca.ind = st.vsrIca.fovd;

    // The upscale the video and display outputs need; the application output takes no part.
    const float s = std::max({std::max(ToFloat2(in.videoOutSize).x, ToFloat2(in.displayOutSize).x) / F.x,
                              std::max(ToFloat2(in.videoOutSize).y, ToFloat2(in.displayOutSize).y) / F.y, 1.0f});
    const FLOAT2 t = Float(floor_pxl<1u, 1u>(F * s));
    const float maxSide = static_cast<float>(MaxImage.x - 6u);
    const FLOAT2 m = Crop_size(t, {maxSide, maxSide}, nullptr);
    const FLOAT2 tc = {std::min(m.x, t.x), std::min(m.y, t.y)};
    const float needed = std::min(std::max(tc.x / F.x, 1.0f), std::max(tc.y / F.y, 1.0f));
    const float baseVsrUs = std::min(in.maxInitVsr, needed);
    if (needed / (baseVsrUs * kMaxIpeUs) > 1.0f) {
        ZERUR_LOG_ERROR("Inital VSR and IPE DZ cannot upscale to fit PPS outputs");
        return NC_LIB_GENERAL_ERROR;
    }
    const FSIZE o(f2max(Clamp<16u>(F * baseVsrUs), 1.0f));
    st.baseVsrUs = baseVsrUs;
    st.maxIpeUs = std::min(needed / baseVsrUs, kMaxIpeUs);
    uint32_t numPasses = 1u;
    if (!Below(ceil_pxl<2u, 2u>(o * 0.0625f), MinImage)) {
        numPasses = 3u;
    } else if (!Below(ceil_pxl<2u, 2u>(o * 0.25f), MinImage)) {
        numPasses = 2u;
    }
    st.numPasses = numPasses;

    st.mctfIca.fovd = Clamp16(st.vsrIca.fovd * FLOAT2{baseVsrUs, baseVsrUs}, ROI_OUTSIDE);
    st.mctfIca.dcFovd = st.mctfIca.fovd;
    st.mctfIca.useDcFovd = 1u;
    const FLOAT2 D = st.mctfIca.fovd.Domain;
    const ROID wholeD = WholeRoid(D);
    st.mctfPps.vidFovd = st.mctfPps.dispFovd = st.mctfPps.appFovd = st.mctfPps.cropd = wholeD;
    st.mctfPps.stride = D;
    st.mctfPps.maxUs = {kMaxIpeUs, kMaxIpeUs};
    st.mctfDs.ind = wholeD;
    st.mctfDs.outd = wholeD / FLOAT2{4.0f, 4.0f};
    const float k = std::max(largest.x / o.x, largest.y / o.y);
    st.minCropSize = Clamp<16u>(o * (k / kMaxIpeUs));
    st.vsrDs.outd = st.mctfIca.fovd / FLOAT2{4.0f, 4.0f};
    st.ipeParams.outSize = in.videoOutSize;
    st.ipeParams.dispSize = in.displayOutSize;
    st.ipeParams.appSize = in.applicationOutSize;

    FillZurUdiVideoIpeStreamCfg(numPasses, F, st.vsrDs.outd.Domain, o, ipeConfig);
    // A single MCTF pass leaves no reference buffer, so such a stream is refused here.
    const DIM fullRef = numPasses >= 2u ? Dim(ipeConfig->mctfFullRef) : DIM{0u, 0u};
    status = Image_Validation(fullRef, MinImage, MaxImage);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("Image_Validation failed on mctfFullRef");
        return status;
    }
    status = Image_Validation(ceil_pxl<2u, 2u>(ToFloat2(ipeConfig->mctfFullMaxFov)), MinImage, MaxImage);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("Image_Validation failed on mctfFullMaxFov");
        return status;
    }

    // At zoom 1 every output must fill its whole domain.
    ROID outd[3] = {NanRoid(), NanRoid(), NanRoid()};
    for (int i = 0; i < 3; ++i) {
        if (!defined[i]) continue;
        ROID cropd;
        status = PPS_Convert(wholeD, FSIZE(ToFloat2(*outputs[i].size)), st.mctfPps, &outd[i], &cropd);
        if (status != NC_LIB_SUCCESS) {
            ZERUR_LOG_ERROR("%s", outputs[i].ppsMessage);
            return status;
        }
    }
    VorEzu2ResidualFovs residual;
    status = FillZurUdiResidualFovs(outd[0], outd[1], outd[2], &residual);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("FillZurUdiResidualFovs failed");
        return status;
    }
    if (residual.isVidActive != 0u || residual.isDispActive != 0u || residual.isAppActive != 0u) {
        ZERUR_LOG_ERROR("Initial residual upscale");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

uint32_t VorEzu2CalcFrame(const VorEzu2CalcFrameIn* calcFrameIn, VorEzu2FrameCfg* frameConfig) {
    if (calcFrameIn == nullptr) {
        ZERUR_LOG_NULL_POINTER("calcFrameIn");
        return NC_LIB_INVALID_INPUT;
    }
    if (calcFrameIn->ipeConfig == nullptr) {
        ZERUR_LOG_NULL_POINTER("calcFrameIn->ipeConfig");
        return NC_LIB_INVALID_INPUT;
    }
    if (frameConfig == nullptr) {
        ZERUR_LOG_NULL_POINTER("frameConfig");
        return NC_LIB_INVALID_INPUT;
    }
    const VorEzu2CalcFrameIn& in = *calcFrameIn;
    // The frame works on its own copy of the stream state.
    VorEzu2StreamState st = in.ipeConfig->state;
    const FLOAT2 F = st.vsrPps.stride;

    const FSIZE imageSize(ToFloat2(in.inputFov.imageSize));
    const FSIZE fovSize(in.inputFov.size.x, in.inputFov.size.y);
    const FLOAT2 g = Float(ceil_pxl<2u, 2u>(F));
    if (!(g.x == imageSize.x && g.y == imageSize.y)) {
        ZERUR_LOG_ERROR("inputFovd domain size different from YUV( vsrMaxFovSize )");
        return NC_LIB_INVALID_INPUT;
    }
    if (!(fovSize.x >= MinFov.x && fovSize.y >= MinFov.y)) {
        ZERUR_LOG_ERROR("Input FOV size is too small");
        return NC_LIB_INVALID_INPUT;
    }
    ROI fitted{ToFloat2(in.inputFov.offset), fovSize};
    uint32_t status = ROI_Fix(&fitted, ROI{{0.0f, 0.0f}, FSIZE(F)});
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("ROI_Fix failed on inputFovdFix");
        return status;
    }
    const ROID inputFovd = MakeRoid(fitted.Offset, fitted.Size, F);
    if (!SameAspect(F, fitted.Size)) {
        ZERUR_LOG_ERROR("inputFov size and inputMaxFovSize have different aspect ratio");
        return NC_LIB_INVALID_INPUT;
    }
    if (!VsrLimitInRange(in.vsrLimit)) {
        ZERUR_LOG_ERROR("vsrLimit is out of range");
        return NC_LIB_INVALID_INPUT;
    }
    const ROID vsrIcaOutd1 = VsrCrop(inputFovd, F, in.vsrLimit, st.baseVsrUs);
    if (IsNaN(vsrIcaOutd1)) {
        ZERUR_LOG_ERROR("Non_Aligned_ROID_Crop failed on vsrIcaOutd1");
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 r = vsrIcaOutd1.Size / st.vsrDs.outd.Domain;
    if (!(r.x >= kMinVsrDsx && r.x <= kMaxVsrDsx && r.y >= kMinVsrDsx && r.y <= kMaxVsrDsx)) {
        ZERUR_LOG_ERROR("Dsx of vsr ipe is out of range");
        return NC_LIB_GENERAL_ERROR;
    }
    FLOAT2 vsrDz;
    status = Input_Range(FLOAT2{4.0f / r.x, 4.0f / r.y}, {1.0f, 1.0f}, {kMaxVsrZoom, kMaxVsrZoom}, &vsrDz);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("Input_Range failed on vsrDz");
        return status;
    }
    ROID mctfFovd1 = Clamp16((vsrIcaOutd1 - inputFovd) * vsrDz, ROI_INSIDE);
    const FLOAT2 stride = st.mctfPps.stride;
    const auto strideTolerance = [](float s, float maxImage, float dz) {
        return kRangeTolerance * (2.0f * s / maxImage + 4.0f + dz * 3.0f / 3.0f);
    };
    if (!(std::fabs(mctfFovd1.Domain.x - stride.x) <= strideTolerance(stride.x, float(MaxImage.x), vsrDz.x)) ||
        !(std::fabs(mctfFovd1.Domain.y - stride.y) <= strideTolerance(stride.y, float(MaxImage.y), vsrDz.y))) {
        ZERUR_LOG_ERROR("mctfFovd1.Domain and PPS stride are different");
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 toStride = stride / mctfFovd1.Domain;
    mctfFovd1 = MakeRoid(mctfFovd1.Offset * toStride, mctfFovd1.Size * toStride, stride);
    const ROID snapped = Clamp16(mctfFovd1, ROI_INSIDE);
    const ROID mctfCropd = Aligned_ROID_Crop<8u, 8u>(snapped, Clamp<16u>(st.minCropSize), false);
    if (IsNaN(mctfCropd)) {
        ZERUR_LOG_ERROR("Aligned_ROID_Crop failed on mctfFovd1");
        return NC_LIB_GENERAL_ERROR;
    }
    const FSIZE p(ToFloat2(st.inputImageSize) * vsrDz);
    const ROID scaledInputd = MakeRoid((mctfCropd.Domain - p) * 0.5f, p, mctfCropd.Domain);
    st.mctfIca.fovd = mctfCropd - scaledInputd;
    st.mctfPps.vidFovd = st.mctfPps.dispFovd = st.mctfPps.appFovd = mctfFovd1;
    st.mctfPps.cropd = mctfCropd;
    st.mctfDs.ind = mctfCropd;
    st.mctfDs.outd = mctfCropd / FLOAT2{4.0f, 4.0f};
    if (!WithoutIpeDsConstraints()) {
        st.mctfIca.dcFovd = scaledInputd;
    } else {
        st.mctfDs.outd.Offset = {0.0f, 0.0f};
    }
    // The DC4 output must start on an even pixel and end on one, or at the image edge.
    const auto evenAxis = [](float offset, float size, float domain) {
        return static_cast<float>(ceil_to(offset, 2u)) == offset &&
               (static_cast<float>(ceil_to(size, 2u)) == size || offset + size == domain);
    };
    const ROID& dc4 = st.mctfDs.outd;
    if (!evenAxis(dc4.Offset.x, dc4.Size.x, dc4.Domain.x)) {
        ZERUR_LOG_ERROR("mctf DC4 Horizontal size & offset is not even");
        return NC_LIB_GENERAL_ERROR;
    }
    if (!evenAxis(dc4.Offset.y, dc4.Size.y, dc4.Domain.y)) {
        ZERUR_LOG_ERROR("mctf DC4 Vertical size & offset is not even");
        return NC_LIB_GENERAL_ERROR;
    }
    st.vsrDs.ind = vsrIcaOutd1;
    st.vsrDs.outd = scaledInputd / FLOAT2{4.0f, 4.0f};

    status = IPE_Config(st.vsrNumPasses, st.vsrIca, st.hdrEnabled != 0u, nullptr, st.vsrPps, &st.vsrDs, nullptr,
                        &frameConfig->vsrConfig, nullptr, nullptr, nullptr);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("IPE_Config failed on VSR");
        return status;
    }
    frameConfig->vsrConfig.frameNum = in.frameNum;
    ROID vidOutd = NanRoid();
    ROID dispOutd = NanRoid();
    ROID appOutd = NanRoid();
    const VorEzu2IcaPassMapping* ref = in.refIpeConfig != nullptr ? &in.refIpeConfig->ica2Mapping : nullptr;
    status = IPE_Config(st.numPasses, st.mctfIca, true, ref, st.mctfPps, &st.mctfDs, &st.ipeParams,
                        &frameConfig->mctfConfig, &vidOutd, &dispOutd, &appOutd);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("IPE_Config failed on MCTF");
        return status;
    }
    frameConfig->mctfConfig.frameNum = in.frameNum;
    status = FillZurUdiResidualFovs(vidOutd, dispOutd, appOutd, &frameConfig->residualFovs);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("FillZurUdiResidualFovs failed");
        return status;
    }
    return NC_LIB_SUCCESS;
}

namespace {

// Steps both ZIR calculations share: the IPE window's domain, its fit and aspect, the DMM buffer
// (when given), the zoom limit and the VSR crop, logged under the caller's name fn. *fitStatus
// receives the status of the first fit; with refitStrictly a failed fit stops the call.
uint32_t ZirVsrCrop(const char* fn, const VorEzu2StreamState& st, const ZeRurROI_t& ipeFov, const ZeRurROI_t* dmmFov,
                    float vsrLimit, bool refitStrictly, uint32_t* fitStatus, ROID* vsrIcaOutd1) {
    const FLOAT2 F = st.vsrPps.stride;
    const FSIZE imageSize(ToFloat2(ipeFov.imageSize));
    const FSIZE fovSize(ipeFov.size.x, ipeFov.size.y);
    FSIZE dmmSize(1.0f, 1.0f);
    if (dmmFov != nullptr) {
        (void)FSIZE(ToFloat2(dmmFov->imageSize));  // logged only: the buffer size is checked below
        dmmSize = FSIZE(dmmFov->size.x, dmmFov->size.y);
    }
    const FSIZE g(Float(ceil_pxl<2u, 2u>(F)));
    if (!(g.x == imageSize.x && g.y == imageSize.y)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "inputFovd domain size different from YUV( vsrMaxFovSize )");
        return NC_LIB_INVALID_INPUT;
    }
    const ROI maxFov{{0.0f, 0.0f}, FSIZE(F)};
    ROI fitted{ToFloat2(ipeFov.offset), fovSize};
    *fitStatus = ROI_Fix(&fitted, maxFov);
    if (!SameAspect(F, fitted.Size)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "ipeFovd size and vsrMaxFovSize have different aspect ratio");
        return NC_LIB_INVALID_INPUT;
    }
    if (dmmFov != nullptr) {
        if (dmmFov->imageSize.widthPixels < MinDmm.x || dmmFov->imageSize.heightLines < MinDmm.y) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "ZIR DMM buffer size is too small");
            return NC_LIB_INVALID_INPUT;
        }
        if (!SameAspect(F, dmmSize)) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "dmmFovd size and vsrMaxFovSize have different aspect ratio");
            return NC_LIB_INVALID_INPUT;
        }
    }
    if (!VsrLimitInRange(vsrLimit)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "vsrLimit is out of range");
        return NC_LIB_INVALID_INPUT;
    }
    if (refitStrictly) {
        fitted = ROI{ToFloat2(ipeFov.offset), fovSize};
        const uint32_t status = ROI_Fix(&fitted, maxFov);
        if (status != NC_LIB_SUCCESS) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "ROI_Fix failed on inputFovdFix");
            return status;
        }
    }
    *vsrIcaOutd1 = VsrCrop(MakeRoid(fitted.Offset, fitted.Size, F), F, vsrLimit, st.baseVsrUs);
    if (IsNaN(*vsrIcaOutd1)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Non_Aligned_ROID_Crop failed on vsrIcaOutd1");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

template <typename In, typename Out>
bool ZirArgumentsPresent(const In* calcFrameIn, const Out* vsrGce, const char* fn) {
    const char* missing = calcFrameIn == nullptr                ? "calcFrameIn"
                          : calcFrameIn->ipeConfig == nullptr   ? "calcFrameIn->ipeConfig"
                          : vsrGce == nullptr                   ? "vsrGce"
                                                                : nullptr;
    if (missing == nullptr) return true;
    ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "NULL pointer: %s", missing);
    return false;
}

}  // namespace

uint32_t VorEzu2ZirCalcFrame(const VorEzu2ZirCalcFrameIn* calcFrameIn, VorEzu2IcaMapping* vsrGce) {
    if (!ZirArgumentsPresent(calcFrameIn, vsrGce, __func__)) return NC_LIB_INVALID_INPUT;
    const VorEzu2ZirCalcFrameIn& in = *calcFrameIn;
    const VorEzu2StreamState st = in.ipeConfig->state;
    const FLOAT2 F = st.vsrPps.stride;
    uint32_t fitStatus = NC_LIB_SUCCESS;
    ROID vsrIcaOutd1;
    uint32_t status = ZirVsrCrop(__func__, st, in.ipeFov, &in.dmmFov, in.vsrLimit, true, &fitStatus, &vsrIcaOutd1);
    if (status != NC_LIB_SUCCESS) return status;

    // The DMM region must hold the smallest image at every MCTF pass at the ZIR scale.
    const double passScale = std::pow(4.0, static_cast<double>(st.numPasses) - 1.0) * kZirOutputScale;
    const FSIZE dmmSize(in.dmmFov.size.x, in.dmmFov.size.y);
    if (!(dmmSize.x >= static_cast<double>(MinImage.x) * passScale &&
          dmmSize.y >= static_cast<double>(MinImage.y) * passScale)) {
        ZERUR_LOG_ERROR("ZIR DMM FOV Size is too small");
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 k = dmmSize / F;
    const FLOAT2 dmmImage = ToFloat2(in.dmmFov.imageSize);
    const FSIZE cropSize(k * vsrIcaOutd1.Size);
    const ROID crop = Clamp16(MakeRoid(ToFloat2(in.dmmFov.offset) + k * vsrIcaOutd1.Offset, cropSize, dmmImage),
                              ROI_INSIDE);
    const FSIZE o(Clamp<16u>(F * kZirOutputScale));
    const DIM evenOut = ceil_pxl<2u, 2u>(FLOAT2{o.x + 1.0f, o.y});
    const DIM b = {std::max(MinImage.x, evenOut.x), std::max(MinImage.y, evenOut.y)};

    vsrGce->inputImageRoi.imageSize = in.dmmFov.imageSize;
    vsrGce->inputImageRoi.offset = ToZeRur(crop.Offset);
    vsrGce->inputImageRoi.size = ToZeRur(crop.Size);
    vsrGce->inputValidSize = in.dmmFov.imageSize;
    vsrGce->outputImageRoi.imageSize = ToImageSize(b);
    vsrGce->outputImageRoi.offset = {0.0f, 0.0f};
    vsrGce->outputImageRoi.size = ToZeRur(o);
    return NC_LIB_SUCCESS;
}

uint32_t VorEzu2Zir31CalcFrame(const VorEzu2Zir31CalcFrameIn* calcFrameIn, VorEzu2Zir31CalcFrameOut* vsrGce) {
    if (!ZirArgumentsPresent(calcFrameIn, vsrGce, __func__)) return NC_LIB_INVALID_INPUT;
    const VorEzu2Zir31CalcFrameIn& in = *calcFrameIn;
    const VorEzu2StreamState st = in.ipeConfig->state;
    uint32_t fitStatus = NC_LIB_SUCCESS;
    ROID vsrIcaOutd1;
    const uint32_t status = ZirVsrCrop(__func__, st, in.ipeFov, nullptr, in.vsrLimit, false, &fitStatus, &vsrIcaOutd1);
    if (status != NC_LIB_SUCCESS) return status;
    vsrGce->usFactor = ToZeRur(vsrIcaOutd1.Domain / vsrIcaOutd1.Size);
    vsrGce->usOffset = ToZeRur(vsrIcaOutd1.Offset / vsrIcaOutd1.Domain);
    // The output is written whatever the fit gave; its status is the result.
    return fitStatus;
}
