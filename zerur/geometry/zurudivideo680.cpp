// Second-generation video geometry: the stream set-up that chooses the base VSR upscale and the
// pass counts of both IPEs, the per-frame VSR zoom and 8-aligned MCTF crop, and the ZIR crops.
#include "zerur/geometry/zurudivideo680.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zerur/core/zerurcheck.h"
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

// The VSR crop around the frame's zoom window, shared by the video and both ZIR calculations:
// the window grown to at least vsrMaxFov / limit inside the maximum field of view.
ROID VsrCrop(const ROID& inputFovd, const FLOAT2& vsrMaxFov, float vsrLimit, float baseVsrUs) {
    const float limit = std::min(vsrLimit, kMaxVsrZoom / baseVsrUs);
    return Non_Aligned_ROID_Crop(inputFovd, vsrMaxFov / limit);
}

bool VsrLimitInRange(float vsrLimit) { return !(vsrLimit < 1.0f || vsrLimit > kMaxVsrZoom); }

// ---------------------------------------------------------------------------------------------
// Stream set-up. Its steps log under the entry point's name.
// ---------------------------------------------------------------------------------------------

constexpr char kInit[] = "VorEzu2Init";

struct OutputRequest {
    const ZeRurImageSize_t* size;
    const char* name;
    const char* validationMessage;
    const char* upscaleMessage;
    const char* aspectMessage;
    const char* ppsMessage;
};

constexpr int kVideo = 0;
constexpr int kDisplay = 1;
constexpr int kApplication = 2;

// What the set-up finds out before it writes the stream state, and the values its later steps hand
// on; the state itself is computed in place from step 9 on.
struct StreamSetup {
    StreamSetup(const VorEzu2InitIn& request, VorEzu2StreamCfg& record)
        : in(request),
          cfg(record),
          st(record.state),
          outputs{{&request.videoOutSize, "vidOut", "Image_Validation failed on vidOut",
                   "Max initial upscale for video exceeds limit", "vsrMaxFovSize aspect ratio is not same as Video",
                   "PPS_Convert failed on vidOut"},
                  {&request.displayOutSize, "dispOut", "Image_Validation failed on dispOut",
                   "Max initial upscale for display exceeds limit", "vsrMaxFovSize aspect ratio is not same as Display",
                   "PPS_Convert failed on dispOut"},
                  {&request.applicationOutSize, "appOut", "Image_Validation failed on appOut",
                   "Max initial upscale for appOut exceeds limit", "vsrMaxFovSize aspect ratio is not same as appOut",
                   "PPS_Convert failed on appOut"}},
          maxFov(ToFloat2(request.inputMaxFov)) {}

    const VorEzu2InitIn& in;
    VorEzu2StreamCfg& cfg;
    VorEzu2StreamState& st;
    const OutputRequest outputs[3];
    FSIZE maxFov;  // vsrMaxFov
    bool hdr = false;
    // Over the defined outputs: which are defined, their aspect ratios and the extremes of
    // ratio and size.
    bool defined[3] = {false, false, false};
    float ratio[3] = {0.0f, 0.0f, 0.0f};
    float minRatio = std::numeric_limits<float>::max();
    float maxRatio = 0.0f;
    FLOAT2 largest = {0.0f, 0.0f};
    FLOAT2 smallest = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    FSIZE vsrOut{};    // o: the VSR output at the base upscale
    ROID wholeMctf{};  // {0, D, D}
};

// Steps 1 to 6: the input image, the maximum field of view snapped to 1/16 pixel inside it, the
// base upscale limit, the HDR mode and the room the HDR flow's passes need.
uint32_t CheckInputAndMaxFov(StreamSetup& s) {
    const VorEzu2InitIn& in = s.in;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kInit, ZERUR_CALL_STATUS,
                     Image_Validation(ToDim(in.inputImageSize), MinImage, MaxImage),
                     "Image_Validation failed on inputImageSize");
    s.maxFov = FSIZE(Clamp<16u>(static_cast<const FLOAT2&>(s.maxFov)));
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kInit, ZERUR_CALL_STATUS,
                     Image_Validation(ceil_pxl<2u, 2u>(s.maxFov), MinImage, ToDim(in.inputImageSize)),
                     "Image_Validation failed on YUV(inputImageSize)");
    // Written so that NaN is refused as well: it would otherwise become the base upscale.
    if (!(in.maxInitVsr >= 1.0f && in.maxInitVsr <= kMaxInitVsrLimit)) {
        ZERUR_LOG_ERROR_IN_AT(kInit, __LINE__, "maxInitVsr is out of range");
        return NC_LIB_INVALID_INPUT;
    }
    // A mode outside the enumeration would be planned as no HDR, which the stream check refuses.
    if (static_cast<uint32_t>(in.hdrMode) > 1u) {
        ZERUR_LOG_ERROR_IN_AT(kInit, __LINE__,
                              "VALIDATE_MIN_MAX_PARAM failed param: %s minVal: %d, maxVal: %d, actualVal: %d",
                              "(int32_t)initIn->hdrMode", 0, 1, static_cast<int>(in.hdrMode));
        return NC_LIB_INVALID_INPUT;
    }
    s.hdr = in.hdrMode == ZURUDI_HDR_MULTI_EXPOSURE;
    if (s.hdr && Below(ceil_pxl<2u, 2u>(s.maxFov * 0.25f), MinImage)) {
        ZERUR_LOG_ERROR_IN_AT(kInit, __LINE__, "vsr IPE max FOV is too small for multi-pass");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// An output with a zero side is not defined, yet its sizes still enter the needed upscale and are
// kept in the stream state; a side no image can have is refused before anything is written.
bool UndefinedOutputWithinMaxImage(const OutputRequest& output) {
    const ZeRurImageSize_t& s = *output.size;
    if (s.widthPixels <= MaxImage.x && s.heightLines <= MaxImage.y) return true;
    ZERUR_LOG_ERROR_IN_AT(kInit, __LINE__, "Undefined %s is bigger than max image: %ux%u", output.name,
                          s.widthPixels, s.heightLines);
    return false;
}

// Step 7: each defined output is a valid image within the initial upscale limit; its ratio and
// size enter the extremes.
uint32_t CheckOutputs(StreamSetup& s) {
    for (int i = 0; i < 3; ++i) {
        const OutputRequest& output = s.outputs[i];
        s.defined[i] = Defined(*output.size);
        if (!s.defined[i]) {
            if (!UndefinedOutputWithinMaxImage(output)) return NC_LIB_INVALID_INPUT;
            continue;
        }
        // A chip without the application output would be configured for one it cannot make; the
        // stream check takes the output as absent there.
        if (i == 2 && (ZeRurChipInfo::s_capabilities & kCapApplicationOutput) == 0u) {
            ZERUR_LOG_ERROR_IN_AT(kInit, __LINE__, "AppOut not supported in current Zorva version %d",
                                  static_cast<int>(ZeRurChipInfo::s_zorvaVersion));
            return NC_LIB_INVALID_INPUT;
        }
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kInit, ZERUR_CALL_STATUS,
                         Image_Validation(ToDim(*output.size), MinImage, MaxImage), "%s", output.validationMessage);
        const FLOAT2 size = ToFloat2(*output.size);
        const FLOAT2 c = Crop_size(size, s.maxFov, nullptr);
        if (std::max(size.x / c.x, size.y / c.y) > s.in.maxInitVsr * kMaxIpeUs + kRangeTolerance) {
            ZERUR_LOG_ERROR_IN_AT(kInit, __LINE__, "%s", output.upscaleMessage);
            return NC_LIB_GENERAL_ERROR;
        }
        s.ratio[i] = size.x / size.y;
        s.minRatio = std::min(s.minRatio, s.ratio[i]);
        s.maxRatio = std::max(s.maxRatio, s.ratio[i]);
        s.largest = f2max(s.largest, size);
        s.smallest = f2min(s.smallest, size);
    }
    return NC_LIB_SUCCESS;
}

// Step 8: the maximum field of view has the aspect ratio of a single output, or lies within the
// range of several; the outputs differ at most MaxMndsDs times in size.
uint32_t CheckMaxFovAspect(const StreamSetup& s) {
    const float L = s.maxFov.x / s.maxFov.y;
    const bool inRange = L >= s.minRatio - kRangeTolerance && L <= s.maxRatio + kRangeTolerance;
    const bool* defined = s.defined;
    int single = -1;
    if (defined[kVideo] || defined[kDisplay]) {
        const int first = defined[kVideo] ? kVideo : kDisplay;
        const bool several = first == kVideo ? defined[kDisplay] || defined[kApplication] : defined[kApplication];
        if (several && !inRange) {
            ZERUR_LOG_ERROR_IN_AT(kInit, __LINE__, "vsrMaxFovSize is not within minAR/maxAR aspect ratio");
            return NC_LIB_GENERAL_ERROR;
        }
        if (!several) single = first;
    } else if (defined[kApplication]) {
        single = kApplication;
    } else {
        ZERUR_LOG_ERROR_IN_AT(kInit, __LINE__, "Mctf PPS outputs are not defined");
        return NC_LIB_INVALID_INPUT;
    }
    if (single >= 0 && !(std::fabs(L - s.ratio[single]) <= kRangeTolerance)) {
        ZERUR_LOG_ERROR_IN_AT(kInit, __LINE__, "%s", s.outputs[single].aspectMessage);
        return NC_LIB_INVALID_INPUT;
    }
    if (s.largest.x / s.smallest.x > kMaxMndsDs || s.largest.y / s.smallest.y > kMaxMndsDs) {
        ZERUR_LOG_ERROR_IN_AT(kInit, __LINE__, "Outputs size range exceeds MaxMndsDs");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// Step 9: the state is written from here on: the VSR stage maps the input into the maximum field of
// view, in one pass, or two or three with HDR.
void WriteVsrStage(StreamSetup& s) {
    VorEzu2StreamState& st = s.st;
    const FSIZE& F = s.maxFov;
    st.inputImageSize = s.in.inputImageSize;
    st.vsrMaxFov = F;
    st.hdrEnabled = s.hdr ? 1u : 0u;
    if (!s.hdr) {
        st.vsrNumPasses = 1u;
    } else {
        const bool threePasses = (ZeRurChipInfo::s_capabilities & 0x800u) != 0u &&
                                 !Below(ceil_pxl<2u, 2u>(F * 0.0625f), MinImage);
        st.vsrNumPasses = threePasses ? 3u : 2u;
    }
    const ROID zero = MakeRoid({0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f});
    st.vsrPps.vidFovd = st.vsrPps.dispFovd = st.vsrPps.appFovd = zero;
    st.vsrPps.stride = F;
    st.vsrPps.cropd = WholeRoid(F);
    const FLOAT2 I = ToFloat2(s.in.inputImageSize);
    const FSIZE inputSize(I);
    st.vsrIca.ind = ROID({0.0f, 0.0f}, inputSize, inputSize);
    st.vsrIca.fovd = ROID((F - I) * 0.5f, inputSize, F);
    st.vsrIca.dcFovd = st.vsrIca.fovd;
    st.vsrIca.useDcFovd = 0u;
    st.mctfIca.ind = st.vsrIca.fovd;
}

// Steps 10 to 14: the upscale the video and display outputs need (the application output takes no
// part), the base VSR upscale, the VSR output o at it and the MCTF pass count.
uint32_t ChooseBaseUpscale(StreamSetup& s) {
    const VorEzu2InitIn& in = s.in;
    const FLOAT2& F = s.maxFov;
    const FLOAT2 video = ToFloat2(in.videoOutSize);
    const FLOAT2 display = ToFloat2(in.displayOutSize);
    const float needScale =
        std::max({std::max(video.x, display.x) / F.x, std::max(video.y, display.y) / F.y, 1.0f});
    const FLOAT2 target = Float(floor_pxl<1u, 1u>(F * needScale));
    const float maxSide = static_cast<float>(MaxImage.x - 6u);
    const FLOAT2 fitted = Crop_size(target, {maxSide, maxSide}, nullptr);
    const FLOAT2 reachable = {std::min(fitted.x, target.x), std::min(fitted.y, target.y)};
    const float needed = std::min(std::max(reachable.x / F.x, 1.0f), std::max(reachable.y / F.y, 1.0f));
    const float baseVsrUs = std::min(in.maxInitVsr, needed);
    if (needed / (baseVsrUs * kMaxIpeUs) > 1.0f) {
        ZERUR_LOG_ERROR_IN_AT(kInit, __LINE__, "Inital VSR and IPE DZ cannot upscale to fit PPS outputs");
        return NC_LIB_GENERAL_ERROR;
    }
    s.vsrOut = FSIZE(f2max(Clamp<16u>(F * baseVsrUs), 1.0f));
    s.st.baseVsrUs = baseVsrUs;
    s.st.maxIpeUs = std::min(needed / baseVsrUs, kMaxIpeUs);
    s.st.numPasses = 1u;
    if (!Below(ceil_pxl<2u, 2u>(s.vsrOut * 0.0625f), MinImage)) {
        s.st.numPasses = 3u;
    } else if (!Below(ceil_pxl<2u, 2u>(s.vsrOut * 0.25f), MinImage)) {
        s.st.numPasses = 2u;
    }
    return NC_LIB_SUCCESS;
}

// Steps 15 to 19: the MCTF stage at the base upscale over the frame D, the smallest MCTF crop, the
// VSR downscale and the public buffer sizes.
void WriteMctfStage(StreamSetup& s) {
    VorEzu2StreamState& st = s.st;
    const float baseVsrUs = st.baseVsrUs;
    st.mctfIca.fovd = Clamp16(st.vsrIca.fovd * FLOAT2{baseVsrUs, baseVsrUs}, ROI_OUTSIDE);
    st.mctfIca.dcFovd = st.mctfIca.fovd;
    st.mctfIca.useDcFovd = 1u;
    const FLOAT2 D = st.mctfIca.fovd.Domain;
    s.wholeMctf = WholeRoid(D);
    st.mctfPps.vidFovd = st.mctfPps.dispFovd = st.mctfPps.appFovd = st.mctfPps.cropd = s.wholeMctf;
    st.mctfPps.stride = D;
    st.mctfPps.maxUs = {kMaxIpeUs, kMaxIpeUs};
    st.mctfDs.ind = s.wholeMctf;
    st.mctfDs.outd = s.wholeMctf / FLOAT2{4.0f, 4.0f};
    const FSIZE& o = s.vsrOut;
    const float k = std::max(s.largest.x / o.x, s.largest.y / o.y);
    st.minCropSize = Clamp<16u>(o * (k / kMaxIpeUs));
    st.vsrDs.outd = st.mctfIca.fovd / FLOAT2{4.0f, 4.0f};
    st.ipeParams.outSize = s.in.videoOutSize;
    st.ipeParams.dispSize = s.in.displayOutSize;
    st.ipeParams.appSize = s.in.applicationOutSize;
    FillZurUdiVideoIpeStreamCfg(st.numPasses, s.maxFov, st.vsrDs.outd.Domain, o, &s.cfg);
}

// Step 20: a single MCTF pass leaves no reference buffer, so such a stream is refused here.
uint32_t CheckMctfBuffers(const StreamSetup& s) {
    const DIM fullRef = s.st.numPasses >= 2u ? ToDim(s.cfg.mctfFullRef) : DIM{0u, 0u};
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kInit, ZERUR_CALL_STATUS, Image_Validation(fullRef, MinImage, MaxImage),
                     "Image_Validation failed on mctfFullRef");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kInit, ZERUR_CALL_STATUS,
                     Image_Validation(ceil_pxl<2u, 2u>(ToFloat2(s.cfg.mctfFullMaxFov)), MinImage, MaxImage),
                     "Image_Validation failed on mctfFullMaxFov");
    return NC_LIB_SUCCESS;
}

// Steps 21 and 22: at zoom 1 every output must fill its whole domain.
uint32_t CheckInitialOutputs(StreamSetup& s) {
    ROID outd[3] = {NanRoid(), NanRoid(), NanRoid()};
    for (int i = 0; i < 3; ++i) {
        if (!s.defined[i]) continue;
        ROID cropd;
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kInit, ZERUR_CALL_STATUS,
                         PPS_Convert(s.wholeMctf, FSIZE(ToFloat2(*s.outputs[i].size)), s.st.mctfPps, &outd[i], &cropd),
                         "%s", s.outputs[i].ppsMessage);
    }
    VorEzu2ResidualFovs residual;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kInit, ZERUR_CALL_STATUS,
                     FillZurUdiResidualFovs(outd[kVideo], outd[kDisplay], outd[kApplication], &residual),
                     "FillZurUdiResidualFovs failed");
    if (residual.isVidActive != 0u || residual.isDispActive != 0u || residual.isAppActive != 0u) {
        ZERUR_LOG_ERROR_IN_AT(kInit, __LINE__, "Initial residual upscale");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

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
    StreamSetup s(*ipeInitIn, *ipeConfig);
    uint32_t status = CheckInputAndMaxFov(s);
    if (status == NC_LIB_SUCCESS) status = CheckOutputs(s);
    if (status == NC_LIB_SUCCESS) status = CheckMaxFovAspect(s);
    if (status != NC_LIB_SUCCESS) return status;
    WriteVsrStage(s);
    status = ChooseBaseUpscale(s);
    if (status != NC_LIB_SUCCESS) return status;
    WriteMctfStage(s);
    status = CheckMctfBuffers(s);
    if (status != NC_LIB_SUCCESS) return status;
    return CheckInitialOutputs(s);
}

namespace {

constexpr char kFrame[] = "VorEzu2CalcFrame";

// One frame's plan: the request, its own copy of the stream state and the regions the steps
// pass on.
struct FrameSetup {
    FrameSetup(const VorEzu2CalcFrameIn& request, const VorEzu2StreamState& state)
        : in(request), st(state), F(state.vsrPps.stride) {}

    const VorEzu2CalcFrameIn& in;
    VorEzu2StreamState st;
    const FLOAT2 F;  // the VSR stride: the domain of the input field of view
    ROID inputFovd;
    ROID vsrIcaOutd1;
    FLOAT2 vsrDz;
    ROID mctfFovd1;
    ROID mctfCropd;
    ROID scaledInputd;
};

// The input field of view: its domain, size, fit and aspect, and the zoom limit.
uint32_t CheckInputFov(FrameSetup& f) {
    const VorEzu2CalcFrameIn& in = f.in;
    const FSIZE imageSize(ToFloat2(in.inputFov.imageSize));
    const FSIZE fovSize(in.inputFov.size.x, in.inputFov.size.y);
    const FLOAT2 g = Float(ceil_pxl<2u, 2u>(f.F));
    if (!(g.x == imageSize.x && g.y == imageSize.y)) {
        ZERUR_LOG_ERROR_IN_AT(kFrame, __LINE__, "inputFovd domain size different from YUV( vsrMaxFovSize )");
        return NC_LIB_INVALID_INPUT;
    }
    if (!(fovSize.x >= MinFov.x && fovSize.y >= MinFov.y)) {
        ZERUR_LOG_ERROR_IN_AT(kFrame, __LINE__, "Input FOV size is too small");
        return NC_LIB_INVALID_INPUT;
    }
    ROI fitted{ToFloat2(in.inputFov.offset), fovSize};
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFrame, ZERUR_CALL_STATUS,
                     ROI_Fix(&fitted, ROI{{0.0f, 0.0f}, FSIZE(f.F)}), "ROI_Fix failed on inputFovdFix");
    f.inputFovd = MakeRoid(fitted.Offset, fitted.Size, f.F);
    if (!SameAspect(f.F, fitted.Size)) {
        ZERUR_LOG_ERROR_IN_AT(kFrame, __LINE__, "inputFov size and inputMaxFovSize have different aspect ratio");
        return NC_LIB_INVALID_INPUT;
    }
    if (!VsrLimitInRange(in.vsrLimit)) {
        ZERUR_LOG_ERROR_IN_AT(kFrame, __LINE__, "vsrLimit is out of range");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// The VSR crop of the input field of view, its downscale and the zoom it leaves to the MCTF.
uint32_t PlanVsrCrop(FrameSetup& f) {
    f.vsrIcaOutd1 = VsrCrop(f.inputFovd, f.F, f.in.vsrLimit, f.st.baseVsrUs);
    if (IsNaN(f.vsrIcaOutd1)) {
        ZERUR_LOG_ERROR_IN_AT(kFrame, __LINE__, "Non_Aligned_ROID_Crop failed on vsrIcaOutd1");
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 r = f.vsrIcaOutd1.Size / f.st.vsrDs.outd.Domain;
    if (!(r.x >= kMinVsrDsx && r.x <= kMaxVsrDsx && r.y >= kMinVsrDsx && r.y <= kMaxVsrDsx)) {
        ZERUR_LOG_ERROR_IN_AT(kFrame, __LINE__, "Dsx of vsr ipe is out of range");
        return NC_LIB_GENERAL_ERROR;
    }
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFrame, ZERUR_CALL_STATUS,
                     Input_Range(FLOAT2{4.0f / r.x, 4.0f / r.y}, {1.0f, 1.0f}, {kMaxVsrZoom, kMaxVsrZoom}, &f.vsrDz),
                     "Input_Range failed on vsrDz");
    return NC_LIB_SUCCESS;
}

// The MCTF field of view on the PPS stride and its aligned crop.
uint32_t PlanMctfCrop(FrameSetup& f) {
    const VorEzu2StreamState& st = f.st;
    f.mctfFovd1 = Clamp16((f.vsrIcaOutd1 - f.inputFovd) * f.vsrDz, ROI_INSIDE);
    const FLOAT2 stride = st.mctfPps.stride;
    const auto strideTolerance = [](float s, float maxImage, float dz) {
        return kRangeTolerance * (2.0f * s / maxImage + 4.0f + dz * 3.0f / 3.0f);
    };
    if (!(std::fabs(f.mctfFovd1.Domain.x - stride.x) <= strideTolerance(stride.x, float(MaxImage.x), f.vsrDz.x)) ||
        !(std::fabs(f.mctfFovd1.Domain.y - stride.y) <= strideTolerance(stride.y, float(MaxImage.y), f.vsrDz.y))) {
        ZERUR_LOG_ERROR_IN_AT(kFrame, __LINE__, "mctfFovd1.Domain and PPS stride are different");
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 toStride = stride / f.mctfFovd1.Domain;
    f.mctfFovd1 = MakeRoid(f.mctfFovd1.Offset * toStride, f.mctfFovd1.Size * toStride, stride);
    const ROID snapped = Clamp16(f.mctfFovd1, ROI_INSIDE);
    f.mctfCropd = Aligned_ROID_Crop<8u, 8u>(snapped, Clamp<16u>(st.minCropSize), false);
    if (IsNaN(f.mctfCropd)) {
        ZERUR_LOG_ERROR_IN_AT(kFrame, __LINE__, "Aligned_ROID_Crop failed on mctfFovd1");
        return NC_LIB_GENERAL_ERROR;
    }
    const FSIZE p(ToFloat2(st.inputImageSize) * f.vsrDz);
    f.scaledInputd = MakeRoid((f.mctfCropd.Domain - p) * 0.5f, p, f.mctfCropd.Domain);
    return NC_LIB_SUCCESS;
}

// How far the scaled input may miss the MCTF stride by rounding: vsrDz is read off the VSR DSX
// output, a quarter of the MCTF frame that the stream set-up snapped to 1/16 pixel (by up to
// 0.00101), four times over.
constexpr float kDsxSnapReach = 4.0f * kRangeTolerance;

// The input image seen from the MCTF crop (the full pass's field of view). At the whole-field VSR
// crop the scaled input is the MCTF frame but for that snap, and centred in the stride it may
// start up to half the reach inside it. A crop on the stride's near edge then starts a hair
// before the input on that axis while the input reaches past the crop (or is larger than it),
// and the region difference, which aligns edges only within 0.00101, refuses the pair ("The sizes
// of two inputs intersect"): the frame would have no full pass. Only where the crop does not hold
// the input, which is where the difference refuses, a near edge of the input within the reach
// after the crop's is taken as the crop's; the full pass's fix extends its region over its output
// by as much.
ROID InputSeenFromTheCrop(const ROID& crop, ROID input) {
    const bool cropHoldsInput = crop.Size.x >= input.Size.x && crop.Size.y >= input.Size.y;
    if (!cropHoldsInput) {
        const auto nearEdge = [](float cropOffset, float& offset, float& size) {
            const float gap = offset - cropOffset;
            if (gap > kRangeTolerance && gap <= kDsxSnapReach) {
                offset = cropOffset;
                size += gap;
            }
        };
        nearEdge(crop.Offset.x, input.Offset.x, input.Size.x);
        nearEdge(crop.Offset.y, input.Offset.y, input.Size.y);
    }
    return crop - input;
}

// The frame's regions written into the state copy; the MCTF DC4 output must start on an even
// pixel and end on one, or at the image edge.
uint32_t WriteFrameState(FrameSetup& f) {
    VorEzu2StreamState& st = f.st;
    st.mctfIca.fovd = InputSeenFromTheCrop(f.mctfCropd, f.scaledInputd);
    st.mctfPps.vidFovd = st.mctfPps.dispFovd = st.mctfPps.appFovd = f.mctfFovd1;
    st.mctfPps.cropd = f.mctfCropd;
    st.mctfDs.ind = f.mctfCropd;
    st.mctfDs.outd = f.mctfCropd / FLOAT2{4.0f, 4.0f};
    if (!WithoutIpeDsConstraints()) {
        st.mctfIca.dcFovd = f.scaledInputd;
    } else {
        st.mctfDs.outd.Offset = {0.0f, 0.0f};
    }
    const auto evenAxis = [](float offset, float size, float domain) {
        return static_cast<float>(ceil_to(offset, 2u)) == offset &&
               (static_cast<float>(ceil_to(size, 2u)) == size || offset + size == domain);
    };
    const ROID& dc4 = st.mctfDs.outd;
    if (!evenAxis(dc4.Offset.x, dc4.Size.x, dc4.Domain.x)) {
        ZERUR_LOG_ERROR_IN_AT(kFrame, __LINE__, "mctf DC4 Horizontal size & offset is not even");
        return NC_LIB_GENERAL_ERROR;
    }
    if (!evenAxis(dc4.Offset.y, dc4.Size.y, dc4.Domain.y)) {
        ZERUR_LOG_ERROR_IN_AT(kFrame, __LINE__, "mctf DC4 Vertical size & offset is not even");
        return NC_LIB_GENERAL_ERROR;
    }
    st.vsrDs.ind = f.vsrIcaOutd1;
    st.vsrDs.outd = f.scaledInputd / FLOAT2{4.0f, 4.0f};
    // A scaled input a hair wider than the MCTF stride on one axis and narrower on the other (the
    // whole-field VSR crop of some upscaled streams) neither lies in the stride nor covers it, so
    // its quarter has no mode and comes out NaN. The VSR stage would be written with DSX output
    // sizes of 0xFFFFFFFF, so the frame is refused here, on every chip.
    if (IsNaN(st.vsrDs.outd)) {
        ZERUR_LOG_ERROR_IN_AT(kFrame, __LINE__,
                              "Dsx output of vsr ipe is invalid: scaledInputd neither lies in nor covers the MCTF stride");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

// The VSR and MCTF IPE runs of the frame and the residual fields of view of the MCTF outputs.
uint32_t ConfigureFramePasses(const FrameSetup& f, VorEzu2FrameCfg* frameConfig) {
    const VorEzu2StreamState& st = f.st;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFrame, ZERUR_CALL_STATUS,
                     IPE_Config(st.vsrNumPasses, st.vsrIca, st.hdrEnabled != 0u, nullptr, st.vsrPps, &st.vsrDs, nullptr,
                                &frameConfig->vsrConfig, nullptr, nullptr, nullptr),
                     "IPE_Config failed on VSR");
    frameConfig->vsrConfig.frameNum = f.in.frameNum;
    ROID vidOutd = NanRoid();
    ROID dispOutd = NanRoid();
    ROID appOutd = NanRoid();
    const VorEzu2IcaPassMapping* ref = f.in.refIpeConfig != nullptr ? &f.in.refIpeConfig->ica2Mapping : nullptr;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFrame, ZERUR_CALL_STATUS,
                     IPE_Config(st.numPasses, st.mctfIca, true, ref, st.mctfPps, &st.mctfDs, &st.ipeParams,
                                &frameConfig->mctfConfig, &vidOutd, &dispOutd, &appOutd),
                     "IPE_Config failed on MCTF");
    frameConfig->mctfConfig.frameNum = f.in.frameNum;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFrame, ZERUR_CALL_STATUS,
                     FillZurUdiResidualFovs(vidOutd, dispOutd, appOutd, &frameConfig->residualFovs),
                     "FillZurUdiResidualFovs failed");
    return NC_LIB_SUCCESS;
}

}  // namespace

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
    // The frame works on its own copy of the stream state.
    FrameSetup f(*calcFrameIn, calcFrameIn->ipeConfig->state);
    uint32_t status = CheckInputFov(f);
    if (status == NC_LIB_SUCCESS) status = PlanVsrCrop(f);
    if (status == NC_LIB_SUCCESS) status = PlanMctfCrop(f);
    if (status == NC_LIB_SUCCESS) status = WriteFrameState(f);
    if (status != NC_LIB_SUCCESS) return status;
    return ConfigureFramePasses(f, frameConfig);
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
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&fitted, maxFov),
                         "ROI_Fix failed on inputFovdFix");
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
    // A DMM region that does not lie in its buffer (an infinite offset included) leaves no crop to
    // snap: the mapping would carry NaN.
    if (IsNaN(crop)) {
        ZERUR_LOG_ERROR("dmmFovd crop is outside the DMM buffer");
        return NC_LIB_INVALID_INPUT;
    }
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
