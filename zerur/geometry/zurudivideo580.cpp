// The generation-580 video geometry. The IFE stream set-up sizes the IFE outputs so that every
// requested IPE output can be produced within the PPS limits with the EIS margin and the VSR
// upscale, and leaves its plan in the stream record's private context. The frame calculations
// read that context, plan one frame in pixels and write the normalised frame records through the
// fillers at the end of this file.
#include "zerur/geometry/zurudivideo580.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudichecks.h"
#include "zerur/geometry/zurudigrid.h"
#include "zerur/geometry/zurudistage.h"

// Plans the geometry of a video stream once and then of each frame, from sensor window to IFE,
// EIS, CVP and IPE output. Stream set-up runs stages that fill a private context, and the frame
// functions read that context, compute windows in float pixels and pass them to fillers that
// normalise them. An IFE frame result carries its own context, which the EIS, CVP and IPE frame
// functions take as input, so the IFE frame must be calculated first; the IPE frame also needs the
// IPE stream record. Windows that do not apply hold ERROR_ROI or NaN. Non-zero statuses signal
// failure, and some checks return a count or sum of failures instead of one status code.
ZERUR_LOG_UNIT("zerur/geometry/zurudivideo580.cpp");

using namespace ZurUdi;

namespace {

// The rounding helpers assert as the value header's templates do, at its lines.
constexpr ZeRurLogSite kRoundingSite = {"zerur/geometry/zurudiinternal.h"};
constexpr struct { int roundTo = 413; } kLines;

// Marks sizes that have no meaning in the current mode, such as the HDR sizes of a stream without
// HDR, so that accidental use shows up as NaN instead of a plausible number.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr uint32_t kMaxSensors = ZURUDI_VIDEO_MAX_SENSORS;
constexpr uint32_t kMaxIpes = ZURUDI_VIDEO_MAX_IPE_PARAMS;
// Room for the requests of two streams. A request itself may bring at most half of this, which
// leaves space for those of a second stream.
constexpr uint32_t kIpeCapacity = 2u * ZURUDI_VIDEO_MAX_IPE_PARAMS;
constexpr float kMaxVsr = 3.0f;
// Caps the enlargement that PlanIfeVsr gives the IFE output, even when the request allows an
// upscale of up to kMaxVsr.
constexpr float kMaxIfeVsr = 1.25f;
constexpr float kMaxPpsUs = 10.0f;
constexpr float kMaxPpsDs = 16.0f;
constexpr float kMaxMargin = 0.5f;
constexpr float kIpeDsFactor = 1.05f;
constexpr DIM kMaxPpsOut = {16320u, 16320u};  // the largest IPE output less 64

// Depends on the enum order: inline EIS and the two post-IPE EIS flows must stay the first three
// values. ValidateFrame and ZurUdiVideoEisCalcFrame make ordered comparisons on the same enum, so
// a new flow in the middle would change them too.
bool IsEisFlow(uint32_t flowMode) { return flowMode <= ZURUDI_VIDEO_EIS_POST_IPE_UNDISTORTED; }
bool IsDistortedFlow(uint32_t flowMode) {
    return flowMode == ZURUDI_VIDEO_EIS_POST_IPE_DISTORTED || flowMode == ZURUDI_VIDEO_NO_EIS_IPE_DISTORTED ||
           flowMode == ZURUDI_STILL_PREVIEW_IPE_DISTORTED;
}
// A grid that is present but disabled is treated like no grid, so callers need a single null test
// to choose the path without lens correction.
const ZeRurIcaGrid_t* GridOrNull(const ZeRurIcaGrid_t* grid) {
    return grid != nullptr && grid->enable != 0u ? grid : nullptr;
}

FLOAT2 Pair(float v) { return {v, v}; }
// True when one axis exceeds its limit; equality passes, which lets callers test against a limit
// that a plan may reach exactly.
bool AnyAbove(const FLOAT2& a, const FLOAT2& b) { return a.x > b.x || a.y > b.y; }
// The offset is taken from the stored r.Size, not from the argument, so the window stays centred
// on what was stored. A size larger than the domain gives a negative offset, and callers follow
// with ROI_Fix where that matters.
ROI Centred(const FLOAT2& domain, const FLOAT2& size) {
    ROI r;
    r.Size = FSIZE(size);
    r.Offset = (domain - r.Size) * 0.5f;
    return r;
}
// A size that must already be whole, in whole pixels; 0 x 0 is accepted only for a zero size
// (there is no DS16 output in HDR).
bool ToWholePixels(const FLOAT2& size, DIM* out) {
    // Filled component by component so that the value under test reaches get_pixels as it is.
    // get_pixels returns 0 x 0 both for a zero size and for a size that is not whole; the return
    // line tells the two apart, so a width of 960.5 fails while 0 x 0 passes.
    FSIZE whole;
    whole.x = size.x;
    whole.y = size.y;
    *out = get_pixels(whole);
    return out->x != 0u || out->y != 0u || (size.x == 0.0f && size.y == 0.0f);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Value helpers
// ---------------------------------------------------------------------------------------------
namespace ZurUdi {

DIM get_pixels(const FSIZE& size) {
    // Adding kPixelEpsilon before the floor lets a size that float error left just under a whole
    // number count as that number. Without it 1920 stored slightly low would become 1919 and then
    // miss the tolerance.
    const DIM whole = {floor_to(size.x + kPixelEpsilon, 1u), floor_to(size.y + kPixelEpsilon, 1u)};
    // Written as a negated "less than" so that NaN also ends here. Failure is reported through the
    // log and a 0 x 0 result, not through a status, so a caller that cares must test the size.
    if (!(std::fabs(size.x - static_cast<float>(whole.x)) < kRangeTolerance &&
          std::fabs(size.y - static_cast<float>(whole.y)) < kRangeTolerance)) {
        ZERUR_LOG_ERROR("Cannot convert (%g, %g) to integer pixels", static_cast<double>(size.x),
                        static_cast<double>(size.y));
        return {0u, 0u};
    }
    return whole;
}

template <>
float round_to<2u>(float v) {
    // Refuses negative and NaN values by returning the largest float, which the later range checks
    // are likely to notice, whereas 0 could look like an unused output.
    if (!(v >= 0.0f)) {
        ZERUR_LOG_ASSERTION_FROM(kRoundingSite, kLines.roundTo, "round_to", "v >= 0.f");
        return kFloatMax;
    }
    // Rounds to the nearest even number, with halves going up: 4.9 gives 4, while 5 gives 2.5,
    // then 3, then 6.
    return 2.0f * std::round(v / 2.0f);
}

}  // namespace ZurUdi

// ---------------------------------------------------------------------------------------------
// IFE stream set-up
// ---------------------------------------------------------------------------------------------
namespace {

// The set-up's working values that the context does not keep; the names follow the plan's
// stages. What the context keeps is computed straight into it.
struct StreamPlan {
    // Null in the distorted flows even when the caller passed a grid, so the window planning there
    // runs without lens correction.
    const ZeRurIcaGrid_t* grid;
    bool hdr;
    // Separates the two ways to upscale. When set, the DS4 image is planned at the enlarged size;
    // in HDR the IPE does the upscale instead and this stays false although ifeVsr may exceed 1.
    bool ifeSideVsr;  // VSR upscale shared with the IFE (not HDR, ifeVsr above 1)
    // The least downscale the IFE scaler may apply when it scales at all; between 1 and 1.05.
    float minIFEds;
    float ifeVsr, hdrVsr, maxVsrScaling;
    // Effective EIS margin per axis: the larger of the requested and the minimum ratio.
    FLOAT2 eMR;
    // Size of the reference sensor, cropped to the output aspect when there is no minimum EIS
    // margin.
    FLOAT2 refIn;
    FLOAT2 crop[kMaxSensors];
    // Per-axis minimum of refIn and the sensor crops, so the stream can be fed from any listed
    // sensor.
    FLOAT2 commonIn;
    uint32_t numIpes;
    FLOAT2 maxPPSout, minPPSout;
    // Inline EIS margin as a share of the size that includes the margin. It stays 0 in the other
    // flows and is recomputed once the reference size has been rounded.
    FLOAT2 m;
    FLOAT2 crop1, ifeOutHigh, IFEoutLP, ifeOut;
    // The IFE output with its EIS margin added back, in even pixels.
    DIM minIFEref;
    // hdrIfeOut is the output before the VSR enlargement and stays NaN without HDR.
    FLOAT2 ifeVsrOut, hdrIfeOut;
    // maxIfeFullOut is taken over the listed sensors, so the buffer size stays valid when the
    // stream switches sensor; the cur... values belong to the current one.
    FLOAT2 maxIfeFullOut, maxRatio;
    FSIZE curIfeFullOut;
    FLOAT2 curIfeValidOut;
    FSIZE ds4Valid;
    FLOAT2 ds16Valid;
    // Enlarged full field from which DS4 is derived with IFE-side VSR; NaN otherwise.
    FLOAT2 refRoi;
    // sensorCropROI is in the undistorted output domain and maxCrop_IN in sensor pixels.
    ROI sensorCropROI, maxCrop_IN;
    FLOAT2 maxCropSize;
    ROI minCropROI;
    // Smallest output region a frame may use at the strongest permitted upscale, limited to the
    // current full output.
    FLOAT2 eg;
    FLOAT2 inCenter;
};

// The minimum and requested EIS margins: each in [0, 0.5], the request not below the minimum.
uint32_t CheckEisMargins(const FLOAT2& minMR, const FLOAT2& reqMR) {
    const char* const fn = "ZurUdiVideoIfeStreamInit";
    const char* message = nullptr;
    // The chain stops at the first rule that fails, so one message names one cause. The lower
    // limit is tested first because a negative minimum points to margins that were not set up for
    // an EIS flow.
    if (minMR.x < 0.0f || minMR.y < 0.0f) {
        message = "EIS/DIS flow without EIS margin";
    } else if (minMR.x > kMaxMargin || minMR.y > kMaxMargin) {
        message = "eMRmin is out of EIS margin range";
    } else if (reqMR.x < 0.0f || reqMR.y < 0.0f || reqMR.x > kMaxMargin || reqMR.y > kMaxMargin) {
        // Tolerates a request that float error left slightly below the minimum; the caller then
        // takes the larger of the two, so the shortfall does not enter the plan.
        message = "eMRmax is out of EIS margin range";
    } else if (reqMR.x + kRangeTolerance < minMR.x || reqMR.y + kRangeTolerance < minMR.y) {
        message = "Required EIS margin is less than min EIS margin";
    }
    if (message == nullptr) return NC_LIB_SUCCESS;
    ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "%s", message);
    return NC_LIB_INVALID_INPUT;
}

// The arguments of one IFE stream set-up, as the caller gave them.
struct StreamRequest {
    ZurUdiVideoFlowMode flowMode;
    ZurUdiHdrFlowMode hdrMode;
    const ZurUdiSensorData* sensorData;
    uint32_t numSensors;
    uint32_t curSensorIdx;
    ZurUdiVideoStreamIfePort ifeOutPort;
    const ZeRurImageSize_t* ifeOutMinSize;
    const ZeRurImageSize_t* fdOutSize;
    const ZeRurIcaGrid_t* ldFullOutToIn;
    const ZurUdiIpeParams* ipeParams;
    uint32_t ipeParamsLen;
    float maxVsrScaling;
    const ZurUdiEisParams* eisParameters;
    float fovcMarginRatio;
    uint32_t overrideFlags;
    // Optional record of a stream that has already been set up. Its IPE requests are merged into
    // this plan so that one IFE output can feed both streams.
    const ZurUdiVideoIfeStreamCfg* secIfeConfig;
};

// Stage A, first part: the pointers the flow needs, HDR and override support, and the counts and
// sizes within their limits.
uint32_t CheckStreamLimits(const StreamRequest& r, StreamPlan& p) {
    const char* const fn = "ZurUdiVideoIfeStreamInit";
    const bool eisFlow = IsEisFlow(static_cast<uint32_t>(r.flowMode));
    // eisParameters is demanded in the EIS flows alone. CheckStreamSettings dereferences it under
    // the same condition without testing again, so the two conditions must stay in step.
    if (r.sensorData == nullptr || r.ipeParams == nullptr || (eisFlow && r.eisParameters == nullptr)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "NULL pointer: %s",
                              r.sensorData == nullptr  ? "sensorData"
                              : r.ipeParams == nullptr ? "ipeParams"
                                                       : "eisParameters");
        return NC_LIB_INVALID_INPUT;
    }
    p.hdr = r.hdrMode == ZURUDI_HDR_MULTI_EXPOSURE;
    // HDR is refused up front on chips without the capability bit, before its plan can reach the
    // context.
    if (p.hdr && (ZeRurChipInfo::s_capabilities & 0x400u) == 0u) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "HDR is not supported in current Zorva version %d",
                              static_cast<int>(ZeRurChipInfo::s_zorvaVersion));
        return NC_LIB_INVALID_INPUT;
    }
    // Guards the fixed array p.crop, which holds kMaxSensors entries. A count of zero passes here
    // and is refused in WriteStreamArguments.
    if (r.numSensors > kMaxSensors) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Number of sensors exceeds maximum: %u > %u", r.numSensors, kMaxSensors);
        return NC_LIB_INVALID_INPUT;
    }
    // Must precede the memcpy in CheckStreamSettings, which copies this many entries into the
    // context. The limit is half the context's capacity, because AddSecondStream may append to the
    // list.
    if (r.ipeParamsLen == 0u || r.ipeParamsLen > kMaxIpes) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid number of IPEs (%u), must be between [1, %u]", r.ipeParamsLen,
                              kMaxIpes);
        return NC_LIB_INVALID_INPUT;
    }
    const uint32_t version = ZeRurChipInfo::s_zorvaVersion;
    // Bit 1 lowers the least IPE downscale from 1.05 to 1, which is accepted on the listed chip
    // versions alone.
    if ((r.overrideFlags & 2u) != 0u && version != 0x50700u && version != 0x50800u && version != 0x60600u) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__,
                              "ZURUDI_OVERRIDE_DISABLE_S580_IPEDS_CONSTRAINTS is not supported in current Zorva "
                              "version %d",
                              static_cast<int>(version));
        return NC_LIB_INVALID_INPUT;
    }
    // Only bits 0 and 1 are defined; the stream check refuses any other.
    if (r.overrideFlags > 3u) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid overrideFlags value: %u", r.overrideFlags);
        return NC_LIB_INVALID_INPUT;
    }
    // A null minimum size means no wish. It is tested here so that PlanIfeOutputSize can turn it
    // into a blend factor without further checks.
    if (r.ifeOutMinSize != nullptr) {
        const DIM minSize = {r.ifeOutMinSize->widthPixels, r.ifeOutMinSize->heightLines};
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, NC_LIB_INVALID_INPUT,
                         Input_Range(minSize, MinIPEout, MaxSensorSize, nullptr),
                         "IFEOutMinSize (%ux%u) must be between min out size (%ux%u) and %ux%u", minSize.x, minSize.y,
                         MinIPEout.x, MinIPEout.y, MaxSensorSize.x, MaxSensorSize.y);
    }
    return NC_LIB_SUCCESS;
}

// Stage A, second part: the request's IPE entries go into the context; the VSR, FOVC, face
// detection, EIS margin, minimum IFE downscale and port settings are checked.
uint32_t CheckStreamSettings(const StreamRequest& r, VideoIfeStreamInitCtx580& c, StreamPlan& p) {
    const char* const fn = "ZurUdiVideoIfeStreamInit";
    // Both margins stay zero in flows without EIS. That zero minimum later makes
    // PlanReferenceInput crop the reference to the output aspect, since no spare border has to be
    // kept.
    FLOAT2 minMR = {0.0f, 0.0f};
    FLOAT2 reqMR = {0.0f, 0.0f};
    if (IsEisFlow(static_cast<uint32_t>(r.flowMode))) {
        minMR = ToFloat2(r.eisParameters->minMarginRatio);
        reqMR = ToFloat2(r.eisParameters->reqMarginRatio);
    }
    // A display size of 0 x 0 means no display output; one with a single zero side would be planned
    // as none while the record keeps the other side, which the stream's own check refuses. Every
    // IPE has a main output: one with a zero side would be planned as none, which the stream's
    // check refuses and from which no IPE frame can be planned.
    for (uint32_t i = 0; i < r.ipeParamsLen; ++i) {
        // The pair of zero tests is deliberately different for the two outputs: a main output with
        // one zero side is refused and so is 0 x 0, while a display output of 0 x 0 is a valid way
        // to say "none".
        const ZeRurImageSize_t& o = r.ipeParams[i].mainOutSize;
        if (o.widthPixels == 0u || o.heightLines == 0u) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid mainOutSize (%ux%u) of IPE %u", o.widthPixels, o.heightLines,
                                  i);
            return NC_LIB_INVALID_INPUT;
        }
        const ZeRurImageSize_t& d = r.ipeParams[i].dispOutSize;
        if ((d.widthPixels == 0u) != (d.heightLines == 0u)) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid dispOutSize (%ux%u) of IPE %u", d.widthPixels, d.heightLines, i);
            return NC_LIB_INVALID_INPUT;
        }
    }
    std::memcpy(c.ipeParams, r.ipeParams, r.ipeParamsLen * sizeof(ZurUdiIpeParams));
    c.numIpe = r.ipeParamsLen;
    // Written as a negated range so that a NaN scaling is refused as well.
    if (!(r.maxVsrScaling >= 1.0f && r.maxVsrScaling <= kMaxVsr)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "MAX_VSR not in MAX_VSR range");
        return NC_LIB_INVALID_INPUT;
    }
    // The PPS input is planned 1 / (1 - fovcMarginRatio) larger: NaN and ratios outside [0, 1)
    // give no usable plan.
    if (!(r.fovcMarginRatio >= 0.0f && r.fovcMarginRatio < 1.0f)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid fovcRatio: %f", static_cast<double>(r.fovcMarginRatio));
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurImageSize_t* fd = r.fdOutSize;
    if (fd != nullptr && fd->widthPixels != 0u && fd->heightLines != 0u) {
        // Reported by the check's own message only; the set-up goes on.
        (void)Image_Validation(DIM{fd->widthPixels, fd->heightLines}, MinFDout, MaxFDout);
    }
    const uint32_t status = CheckEisMargins(minMR, reqMR);
    if (status != NC_LIB_SUCCESS) return status;
    // From here on the plan uses this combined margin, while the context keeps the minimum, which
    // the EIS frame calculation needs by itself.
    p.eMR = f2max(reqMR, minMR);
    c.minMarginRatio = minMR;
    // Read from a global and range-checked at stream set-up. The frame calculation reads the same
    // global again without this check, so it should hold the same value for the life of a stream.
    p.minIFEds = g_ZurUdi_MinIFEds;
    if (!(p.minIFEds >= 1.0f && p.minIFEds <= 1.05f)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid min IFE DS value, minIFEds: %f", static_cast<double>(p.minIFEds));
        return NC_LIB_INVALID_INPUT;
    }
    if (static_cast<uint32_t>(r.ifeOutPort) > 1u) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid IFEport value");
        return NC_LIB_INVALID_INPUT;
    }
    // A value outside the seven flows would be planned as a flow without EIS into a stream record
    // that the record's own check refuses; it is refused here with the port.
    if (static_cast<uint32_t>(r.flowMode) > static_cast<uint32_t>(ZURUDI_STILL_PREVIEW_IPE_UNDISTORTED)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid flowMode value");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// Stage A, last part: the VSR split between IFE and IPE, the sensor the stream uses (which must be
// listed) and the context's stream settings.
uint32_t WriteStreamArguments(const StreamRequest& r, VideoIfeStreamInitCtx580& c, StreamPlan& p) {
    const char* const fn = "ZurUdiVideoIfeStreamInit";
    p.grid = IsDistortedFlow(static_cast<uint32_t>(r.flowMode)) ? nullptr : GridOrNull(r.ldFullOutToIn);
    p.maxVsrScaling = r.maxVsrScaling;
    // Port 1 and a request of exactly 1 get no VSR. Otherwise the factor is raised to the least
    // IFE downscale: a request of 1.02 with a minimum of 1.05 is planned as 1.05.
    p.ifeVsr =
        (r.ifeOutPort == ZURUDI_IFE_PORT_1 || r.maxVsrScaling == 1.0f) ? 1.0f : std::max(r.maxVsrScaling, p.minIFEds);
    // Splits the upscale by mode: with HDR the IPE gets the factor, without HDR hdrVsr is 1 and
    // ifeSideVsr marks the IFE path. At most one of the two is active.
    p.hdrVsr = p.hdr ? p.ifeVsr : 1.0f;
    p.ifeSideVsr = !p.hdr && p.ifeVsr != 1.0f;
    if (r.numSensors == 0u) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Number of sensors cannot be zero");
        return NC_LIB_INVALID_INPUT;
    }
    // The index selects the sensor whose geometry the stream uses; it must name a listed sensor
    // before any entry is read.
    if (r.curSensorIdx >= r.numSensors) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid curSensorIdx: %u > %u", r.curSensorIdx, r.numSensors - 1u);
        return NC_LIB_INVALID_INPUT;
    }
    // Override bit 0 switches the IPE zoom off and bit 1 drops the IPE's least downscale from 1.05
    // to 1. Both are resolved into settings here, so the frame functions do not see the raw flags.
    c.ipeDzEnabled = (r.overrideFlags & 1u) != 0u ? 0u : 1u;
    c.ipeMinDownscale = (r.overrideFlags & 2u) != 0u ? 1.0f : kIpeDsFactor;
    c.flowMode = static_cast<uint32_t>(r.flowMode);
    c.ifeOutPort = static_cast<uint32_t>(r.ifeOutPort);
    c.hdrEnabled = p.hdr ? 1u : 0u;
    const ZeRurImageSize_t& sensor = r.sensorData[r.curSensorIdx].sensorSize;
    c.ifeInSize = {sensor.widthPixels, sensor.heightLines};
    // The undistorted output domain has the sensor's size, so windows in OUT and IN share one
    // scale and differ by the lens grid alone.
    c.outDomainSize = c.ifeInSize;
    c.fdOutSize = r.fdOutSize != nullptr ? DIM{r.fdOutSize->widthPixels, r.fdOutSize->heightLines} : DIM{0u, 0u};
    c.IFE_maxVSR = p.ifeVsr;
    c.maxIpeVsr = p.hdrVsr;
    const bool postIpeEis =
        r.flowMode == ZURUDI_VIDEO_EIS_POST_IPE_DISTORTED || r.flowMode == ZURUDI_VIDEO_EIS_POST_IPE_UNDISTORTED;
    // How much wider the IPE output must be than the final picture when EIS runs after the IPE.
    // With a minimum margin of 0.1 and an effective one of 0.2 this is 0.9 / 0.8 = 1.125. The x
    // margins alone set the factor.
    c.eisFactor = postIpeEis ? (1.0f - c.minMarginRatio.x) / (1.0f - p.eMR.x) : 1.0f;
    return NC_LIB_SUCCESS;
}

// Stage A: arguments and settings. The request's IPE entries are copied into the context.
uint32_t CheckStreamArguments(const StreamRequest& r, VideoIfeStreamInitCtx580& c, StreamPlan& p) {
    // The order matters: the first part proves the pointers and counts that the second
    // dereferences and copies, and the third uses the margin and the least downscale the second
    // stored.
    uint32_t status = CheckStreamLimits(r, p);
    if (status == NC_LIB_SUCCESS) status = CheckStreamSettings(r, c, p);
    if (status == NC_LIB_SUCCESS) status = WriteStreamArguments(r, c, p);
    return status;
}

// Stage B: the reference sensor, the per-sensor crops of its aspect ratio and their common part.
uint32_t PlanReferenceInput(const ZurUdiSensorData* sensorData, uint32_t numSensors, const VideoIfeStreamInitCtx580& c,
                            StreamPlan& p) {
    const char* const fn = "ZurUdiVideoIfeStreamInit";
    // Starting from the largest float lets the first sensor win its comparison; refIn already
    // holds sensor 0 in case no comparison succeeds.
    FLOAT2 best = {kFloatMax, kFloatMax};
    p.refIn = ToFloat2(DIM{sensorData[0].sensorSize.widthPixels, sensorData[0].sensorSize.heightLines});
    for (uint32_t j = 0; j < numSensors; ++j) {
        const FLOAT2 s = ToFloat2(sensorData[j].sensorSize);
        FLOAT2 maxPPSout, minPPSout, invUS;
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         Find_maxPPSout(s, c.numIpe, c.ipeParams, &maxPPSout, &minPPSout, &invUS),
                         "Find_maxPPSout for sensor %u failed", j);
        // Rates a sensor by the larger of its two size ratios to the greatest PPS output, weighted
        // per axis with invUS. A sensor replaces the present choice when it is strictly lower on
        // both axes, so on a tie the earlier list entry stays the reference.
        const float r = std::max(s.x / maxPPSout.x, s.y / maxPPSout.y);
        const FLOAT2 rr = {r / invUS.x, r / invUS.y};
        if (rr.x < best.x && rr.y < best.y) {
            best = rr;
            p.refIn = s;
        }
    }
    // Without a minimum margin nothing outside the output's aspect is needed, so the reference is
    // cropped to the aspect of the largest PPS output and rounded to even pixels.
    if (c.minMarginRatio.x == 0.0f && c.minMarginRatio.y == 0.0f) {
        FLOAT2 maxPPSout;
        // The call's status is checked: a failed plan leaves no size to crop the reference to.
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         Find_maxPPSout(p.refIn, c.numIpe, c.ipeParams, &maxPPSout, nullptr, nullptr),
                         "Find_maxPPSout failed");
        const FLOAT2 cropped = Crop_size(maxPPSout, p.refIn, nullptr);
        p.refIn = {round_to<2u>(cropped.x), round_to<2u>(cropped.y)};
    }
    // Starts at the reference and shrinks per axis with each sensor's crop. Planning against this
    // common part lets the same IFE output size serve the listed sensors without running out of
    // pixels on one of them.
    p.commonIn = p.refIn;
    for (uint32_t i = 0; i < numSensors; ++i) {
        const DIM s = {sensorData[i].sensorSize.widthPixels, sensorData[i].sensorSize.heightLines};
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         Image_Validation(s, MinSensorSize, MaxSensorSize), "Image_Validation failed on Sensor %u", i);
        p.crop[i] = Crop_size(p.refIn, ToFloat2(s), nullptr);
        p.commonIn = f2min(p.commonIn, p.crop[i]);
    }
    return NC_LIB_SUCCESS;
}

// Stage C: the second stream's IPE requests join the context's (inline EIS on port 0 only).
uint32_t AddSecondStream(ZurUdiVideoFlowMode flowMode, ZurUdiVideoStreamIfePort ifeOutPort,
                         const ZurUdiVideoIfeStreamCfg* secIfeConfig, VideoIfeStreamInitCtx580& c, StreamPlan& p) {
    const char* const fn = "ZurUdiVideoIfeStreamInit";
    if (secIfeConfig != nullptr) {
        if (flowMode != ZURUDI_VIDEO_WITH_INLINE_EIS || ifeOutPort != ZURUDI_IFE_PORT_0) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "secIfeConfig must be NULL in non - EIS flows.");
            return NC_LIB_INVALID_INPUT;
        }
        // The record holds at most kIpeCapacity entries; a second stream that would overflow it
        // is refused.
        const uint32_t extra = secIfeConfig->ctx.numIpe;
        // Compared by subtraction because a sum could wrap for a huge count in the other record.
        // c.numIpe was limited to kMaxIpes before, so the right side cannot go negative. The
        // message caps the count for the same reason.
        if (extra > kIpeCapacity - c.numIpe) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid number of IPEs (%u), must be between [1, %u]",
                                  c.numIpe + std::min(extra, kIpeCapacity), kIpeCapacity);
            return NC_LIB_INVALID_INPUT;
        }
        // Appended behind this stream's own entries. The planning from here on covers both lists,
        // so stage B has to run before this point to choose the reference from the own requests
        // alone.
        std::memcpy(&c.ipeParams[c.numIpe], secIfeConfig->ctx.ipeParams, extra * sizeof(ZurUdiIpeParams));
        c.numIpe += extra;
    }
    p.numIpes = c.numIpe;
    return NC_LIB_SUCCESS;
}

// Stage D: the PPS output range of the requests, the EIS margin of inline EIS and the first crop,
// within the PPS scaling limits.
uint32_t PlanPpsOutput(ZurUdiVideoFlowMode flowMode, float fovcMarginRatio, VideoIfeStreamInitCtx580& c,
                       StreamPlan& p) {
    const char* const fn = "ZurUdiVideoIfeStreamInit";
    uint32_t status = Find_maxPPSout(p.commonIn, p.numIpes, c.ipeParams, &p.maxPPSout, &p.minPPSout, nullptr);
    // Field-of-view compensation enlarges the wanted PPS input: 1920 with a ratio of 0.2 becomes
    // 1920 / 0.8 = 2400. The cap of 16 times the smallest output keeps that output within its
    // downscale limit. The status of the call above is tested next, before the sizes are used.
    p.maxPPSout = f2min(p.maxPPSout / (1.0f - fovcMarginRatio), p.minPPSout * kMaxPpsDs);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, status, "Find_maxPPSout failed");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     Image_Validation(ceil_pxl<2u, 2u>(p.maxPPSout), MinIPEout, kMaxPpsOut),
                     "Image_Validation failed on PPSout");
    const FLOAT2 one = {1.0f, 1.0f};
    p.m = {0.0f, 0.0f};
    // Turns the margins into one ratio the sensor can supply. Say the crop is 2160 lines of a 3000
    // line reference, with a minimum of 0.1 and an effective margin of 0.2: kept is 1944, F is
    // 1944 / 0.8 = 2430, and m comes out as 0.2. If the crop already fills the reference at 3000
    // lines, kept is 2700, F is held at 3000 and m falls back to 0.1.
    if (flowMode == ZURUDI_VIDEO_WITH_INLINE_EIS) {
        const FLOAT2 c0 = Crop_size(p.maxPPSout, p.refIn, nullptr);
        const FLOAT2 kept = c0 * (one - c.minMarginRatio);
        const FLOAT2 F = f2min(kept / (one - p.eMR), p.refIn);
        p.m = one - kept / F;
    }
    // The largest input the PPS can get: the common sensor part without its EIS margin, cropped to
    // the aspect of the output.
    p.crop1 = Crop_size(p.maxPPSout, p.commonIn * (one - p.m), nullptr);
    // The output may be at most ten times the input that remains after field-of-view compensation.
    // Both sides are compared per axis, and one axis over the limit refuses the stream.
    if (AnyAbove(p.maxPPSout / kMaxPpsUs, p.crop1 * (1.0f - fovcMarginRatio))) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "max PPS upscale limit violation");
        return NC_LIB_GENERAL_ERROR;
    }
    // The opposite limit: the smallest requested output would need a downscale above 16 from this
    // crop.
    if (AnyAbove(p.crop1, p.minPPSout * kMaxPpsDs)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "max PPS downscale limit violation");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

// Stage E: the IFE output between its low and high bounds as the minimum size asks, and its
// minimum reference, which may narrow the EIS margin.
uint32_t PlanIfeOutputSize(const ZeRurImageSize_t* ifeOutMinSize, VideoIfeStreamInitCtx580& c, StreamPlan& p) {
    const char* const fn = "ZurUdiVideoIfeStreamInit";
    const FLOAT2 one = {1.0f, 1.0f};
    // Upper and lower ends of the possible IFE output. The upper end takes the pixels the sensor
    // offers, the lower end stops at the largest PPS output, where more pixels would no longer add
    // detail.
    p.ifeOutHigh = f2min(p.crop1, p.minPPSout * kMaxPpsDs);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     Input_Range(f2min(p.crop1, p.maxPPSout), FLOAT2{0.0f, 0.0f}, p.ifeOutHigh, &p.IFEoutLP),
                     "Input_Range failed on IFEoutLP");
    const FLOAT2 wish = ifeOutMinSize != nullptr ? ToFloat2(*ifeOutMinSize) : FLOAT2{0.0f, 0.0f};
    // Locates the wished size, less the EIS margin, between the two ends. With ends at 1920 and
    // 3840 and a wish of 2880 the term is 960 / 1920 = 0.5. When the ends coincide the division
    // yields plus or minus infinity, or NaN if the wish equals them too.
    const float tx = (wish.x * (1.0f - p.m.x) - p.IFEoutLP.x) / std::fabs(p.ifeOutHigh.x - p.IFEoutLP.x);
    const float ty = (wish.y * (1.0f - p.m.y) - p.IFEoutLP.y) / std::fabs(p.ifeOutHigh.y - p.IFEoutLP.y);
    float t = std::fmax(tx, ty);  // a NaN term is ignored
    // Infinities clamp to 1 or 0, and NaN, left when both axes were 0 / 0, selects the lower end.
    // The wish can therefore pull the output up to the high end but not beyond it.
    t = std::isnan(t) ? 0.0f : std::max(std::min(t, 1.0f), 0.0f);
    p.ifeOut = p.ifeOutHigh * t + p.IFEoutLP * (1.0f - t);
    // Cropping to the PPS aspect again must leave the blended size nearly unchanged; a larger
    // change would mean different scales in x and y further down the chain.
    const FLOAT2 sq = Crop_size(p.maxPPSout, p.ifeOut, nullptr);
    if (!(std::fabs(sq.x - p.ifeOut.x) <= kFitTolerance && std::fabs(sq.y - p.ifeOut.y) <= kFitTolerance)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Ref IFE FOV is not square pix");
        return NC_LIB_GENERAL_ERROR;
    }
    p.ifeOut = f2max(p.ifeOut, sq);
    // Adds the margin back: an output of 3240 with a margin of 0.1 needs a reference of 3600. The
    // result is rounded to even pixels and held between the smallest image with its margin and the
    // common sensor part.
    const FLOAT2 keep = one - p.m;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     Input_Range(round_pxl<2u>(p.ifeOut / keep), ceil_pxl<2u, 2u>(ToFloat2(MinImage) / keep),
                                 round_pxl<2u>(p.commonIn), &p.minIFEref),
                     "Input_Range failed on minIFEref");
    if (p.m.x != 0.0f || p.m.y != 0.0f) {
        const FLOAT2 ref = ToFloat2(p.minIFEref);
        // Rounding and the upper bound change the margin that is really available. If the common
        // part had ended at 3500 in that example, the margin would drop to (3500 - 3240) / 3500,
        // about 0.074. The later stages must use this value, or the windows would claim pixels
        // that do not exist.
        const FLOAT2 mNew = (ref - p.ifeOut) / ref;
        // An axis without margin keeps its bound instead of being divided by 0.
        const FLOAT2 scaled = Clamp<16u>(p.ifeOutHigh * mNew / p.m);
        if (p.m.x != 0.0f) p.ifeOutHigh.x = scaled.x;
        if (p.m.y != 0.0f) p.ifeOutHigh.y = scaled.y;
        p.m = mNew;
    }
    c.eisMarginRatio = p.m;
    return NC_LIB_SUCCESS;
}

// Stage F: the IFE-side VSR, the full field of view (and the HDR one) and the base PPS downscale.
uint32_t PlanIfeVsr(VideoIfeStreamInitCtx580& c, StreamPlan& p) {
    const char* const fn = "ZurUdiVideoIfeStreamInit";
    const FLOAT2 one = {1.0f, 1.0f};
    const FLOAT2 headroom = f2max(p.maxPPSout / p.ifeOutHigh, 1.0f);
    // The smallest of four limits: the headroom of each axis, the factor of the stream and 1.25.
    // One scalar is used for both axes so that pixels stay square; with ifeVsr at 1 it becomes
    // exactly 1 and nothing is enlarged.
    const float vsr = std::min(std::min(headroom.x, headroom.y), std::min(p.ifeVsr, kMaxIfeVsr));
    p.ifeVsrOut = Clamp<16u>(p.ifeOut * vsr);
    // The field with its EIS border around the enlarged output: 1920 with a margin of 0.1 gives
    // about 2133.3. This is the size the later windows and the DS4 plan refer to.
    c.fullFovSize = Clamp<16u>(p.ifeVsrOut / (one - p.m));
    p.hdrIfeOut = {kNaN, kNaN};
    c.hdrFullFovSize = {kNaN, kNaN};
    // In HDR the field is also kept at its size before the upscale, since the HDR IPE works there.
    // Its upper limit is the value itself, so the check effectively tests that it is not more than
    // about two pixels, widened by the margin, below the reference.
    if (p.hdr) {
        c.hdrFullFovSize = c.fullFovSize / vsr;
        ZERUR_CHECK_FROM(
            kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
            Input_Range(c.hdrFullFovSize, ToFloat2(p.minIFEref) - Pair(2.0f) / (one - p.m), c.hdrFullFovSize, nullptr),
            "Input_Range maxICAroi_mfhdr failed");
        p.hdrIfeOut = p.ifeVsrOut / vsr;
    }
    // Asks for the scale factors at the size just planned and stores their reciprocals; a base
    // upscale above 10 is refused here, before a frame adds zoom to it.
    FLOAT2 inv;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     Find_maxPPSout(p.ifeVsrOut, p.numIpes, c.ipeParams, nullptr, nullptr, &inv),
                     "Find_maxPPSout failed");
    c.ppsDownscale = {1.0f / inv.x, 1.0f / inv.y};
    if (AnyAbove(c.ppsDownscale, Pair(kMaxPpsUs))) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Base PPS upscale exceeds max PPS US limit");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

// Stages C to F: the second stream's requests, the PPS plan, the EIS margin, the IFE output with
// its minimum reference and the VSR sizes.
uint32_t PlanIfeOutput(const StreamRequest& r, VideoIfeStreamInitCtx580& c, StreamPlan& p) {
    // Keep this order: the merged request count feeds the PPS plan, the PPS plan sets the margin
    // and crop, the output stage corrects the margin, and the VSR stage uses the corrected margin.
    uint32_t status = AddSecondStream(r.flowMode, r.ifeOutPort, r.secIfeConfig, c, p);
    if (status == NC_LIB_SUCCESS) status = PlanPpsOutput(r.flowMode, r.fovcMarginRatio, c, p);
    if (status == NC_LIB_SUCCESS) status = PlanIfeOutputSize(r.ifeOutMinSize, c, p);
    if (status == NC_LIB_SUCCESS) status = PlanIfeVsr(c, p);
    return status;
}

// Stages G and H: the full-port output of every sensor, the VSR shares and the DS4/DS16 sizes.
uint32_t PlanIfePorts(const ZurUdiSensorData* sensorData, uint32_t numSensors, uint32_t curSensorIdx,
                      VideoIfeStreamInitCtx580& c, StreamPlan& p) {
    const char* const fn = "ZurUdiVideoIfeStreamInit";
    const FLOAT2 one = {1.0f, 1.0f};
    const FLOAT2 ref = ToFloat2(p.minIFEref);
    // Without HDR the EIS margin is taken off before the port is sized. With HDR the port keeps
    // the margin, because a second IPE stage follows that still needs the border.
    const FLOAT2 ifeOutRef = p.hdr ? ref : ToFloat2(floor_pxl<2u, 2u>(ref * (one - p.m)));
    p.maxIfeFullOut = {0.0f, 0.0f};
    p.maxRatio = one;
    for (uint32_t i = 0; i < numSensors; ++i) {
        const FLOAT2 s = ToFloat2(sensorData[i].sensorSize);
        // Valid output for this sensor: the reference cropped to the aspect of the sensor's crop,
        // even-sized, and not larger than the common reference output.
        const FLOAT2 V = f2min(ifeOutRef, ToFloat2(round_pxl<2u>(Crop_size(ref, p.crop[i], nullptr))));
        // The input that output needs at the least permitted downscale.
        const FLOAT2 D = ToFloat2(ceil_pxl<2u, 2u>(V * p.minIFEds));
        FLOAT2 X = V;
        // When the sensor cannot supply that input, the port output grows instead, so that the
        // scaler can run at 1:1. With a width of 3980, a least downscale of 1.01 and a 4000 wide
        // sensor, D is 4020 and X becomes 4000.
        if (D.x > s.x || D.y > s.y) X = ToFloat2(ceil_pxl<2u, 2u>(Crop_size(V, f2min(s, D), nullptr)));
        // Pads the output so that a centred crop starts on an even pixel. On a 4000 wide sensor a
        // width of 2998 leaves 501 on each side; the remainder 1 is rounded up to 2 and the width
        // becomes 3000, with 500 on each side.
        if (p.minIFEds > 1.0f) X = f2min(s, X + ToFloat2(ceil_pxl<2u, 2u>(mod((s - X) * 0.5f, 2.0f))));
        // The public port size covers the largest sensor result, while the valid size below
        // belongs to the current sensor and may be smaller.
        p.maxIfeFullOut = f2max(p.maxIfeFullOut, X);
        p.maxRatio = f2max(p.maxRatio, X / V);
        if (i == curSensorIdx) {
            p.curIfeFullOut = FSIZE(X);
            p.curIfeValidOut = V;
        }
    }

    // Upper limit for the scale left to the ICA: the least IFE downscale plus two pixels of
    // rounding on each of the two sizes involved.
    const FLOAT2 vsrBound = {2.0f / p.curIfeValidOut.x + p.minIFEds + 2.0f / c.fullFovSize.x + kRoidTolerance,
                             2.0f / p.curIfeValidOut.y + p.minIFEds + 2.0f / c.fullFovSize.y + kRoidTolerance};
    if (!p.hdr) {
        // The field is larger than the valid IFE output by the wanted upscale and by rounding. The
        // IPE share is split off first, at most ifeVsr / minIFEds, and the rest must lie within
        // rounding distance of the least downscale. With a ratio and ifeVsr of 1.25 and minIFEds 1
        // the share is 1.25 and the rest exactly 1.
        FLOAT2 ratio = f2max(c.fullFovSize / p.curIfeValidOut, 1.0f);
        if (p.ifeVsr == 1.0f) {
            c.minIpeVsrUs = one;
        } else {
            c.minIpeVsrUs = f2min(ratio, p.ifeVsr / p.minIFEds);
            ratio = ratio / c.minIpeVsrUs;
        }
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, Input_Range(ratio, one, vsrBound, nullptr),
                         "Input_Range failed on BaseMctfIcaUS");
    } else {
        // In HDR the upscale happens between the HDR output and the enlarged output, so the share
        // is split from that ratio and limited by hdrVsr. What remains may be four pixels of
        // rounding at most.
        FLOAT2 hdrRatio = p.ifeVsrOut / p.hdrIfeOut;
        if (p.hdrVsr == 1.0f) {
            c.minIpeVsrUs = one;
        } else {
            c.minIpeVsrUs = f2min(hdrRatio, p.hdrVsr);
            hdrRatio = hdrRatio / c.minIpeVsrUs;
        }
        uint32_t status = Input_Range(hdrRatio, one, Pair(4.0f) / p.hdrIfeOut + one, nullptr);
        // The second range is tested when the first one passed, and both share one message: the
        // HDR field against the valid IFE output must also stay within rounding of the least
        // downscale.
        if (status == NC_LIB_SUCCESS) {
            status = Input_Range(f2max(c.hdrFullFovSize / p.curIfeValidOut, 1.0f), one, vsrBound, nullptr);
        }
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, status,
                         "Input_Range failed on BaseMfhdrIcaUS");
    }
    if (!p.ifeSideVsr) {
        // DS4 is a quarter of the port rounded up to even, DS16 a quarter of that: 1920x1080 gives
        // 480x270, then 120x68. HDR has no DS16 output.
        c.ifeDs4Size = ceil_pxl<2u, 2u>(p.maxIfeFullOut / 4.0f);
        c.ifeDs16Size = p.hdr ? DIM{0u, 0u} : ceil_pxl<2u, 2u>(ToFloat2(c.ifeDs4Size) / 4.0f);
        // The valid sizes come from the current sensor's output, whereas the sizes above come from
        // the largest one, so the valid part can be smaller than the image.
        p.ds4Valid = FSIZE(ToFloat2(ceil_pxl<2u, 2u>(p.curIfeFullOut / 4.0f)));
        p.ds16Valid = p.hdr ? FLOAT2{0.0f, 0.0f} : ToFloat2(ceil_pxl<2u, 2u>(p.ds4Valid / 4.0f));
        p.refRoi = {kNaN, kNaN};
    } else {
        // The port may exceed the valid output by little more than the least downscale. Beyond
        // that the enlarged DS4 plan below would no longer match the full output.
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         Input_Range(p.maxRatio, one, Pair(p.minIFEds + 0.00808f), nullptr),
                         "Input_Range failed on refRoiScale4");
        // With IFE-side VSR the DS4 image is a quarter of the enlarged field, not of the port. A
        // frame then crops the full output and scales it by less than 4 into the same DS4 size,
        // which is how the upscale reaches the lower passes.
        p.refRoi = ToFloat2(ceil_pxl<2u, 2u>(p.maxRatio * c.fullFovSize));
        c.ifeDs4Size = ceil_pxl<2u, 2u>(p.refRoi / 4.0f);
        c.ifeDs16Size = ceil_pxl<2u, 2u>(ToFloat2(c.ifeDs4Size) / 4.0f);
        p.ds4Valid = FSIZE(p.refRoi / 4.0f);
        p.ds16Valid = ToFloat2(c.ifeDs16Size);
    }
    return NC_LIB_SUCCESS;
}

// Moves a window that overruns the sensor back inside it by the overrun, never past its origin.
void PullInside(ROI& r, const FLOAT2& sensor) {
    // A window at 100 with a width of 3950 on a 4000 wide sensor overruns by 50 and moves to 50.
    // The size is not touched, so a window wider than the sensor ends at offset 0 and still
    // overruns.
    r.Offset.x = std::max(r.Offset.x - std::max(r.Offset.x + r.Size.x - sensor.x, 0.0f), 0.0f);
    r.Offset.y = std::max(r.Offset.y - std::max(r.Offset.y + r.Size.y - sensor.y, 0.0f), 0.0f);
}

// Stage I: the windows of the current sensor and the window lists of the frame calculations.
uint32_t PlanSensorWindows(uint32_t curSensorIdx, VideoIfeStreamInitCtx580& c, StreamPlan& p) {
    const char* const fn = "ZurUdiVideoIfeStreamInit";
    const FLOAT2 one = {1.0f, 1.0f};
    const DIM sensorDim = c.ifeInSize;
    const FLOAT2 sensor = ToFloat2(sensorDim);
    p.sensorCropROI = Centred(sensor, p.crop[curSensorIdx]);
    // The largest region in the undistorted domain: the aspect of the full field inside the sensor
    // crop. The window without the EIS margin, maxWIN_OUT, is centred in the same domain, so the
    // margin is split evenly between the sides.
    const FLOAT2 Z = FSIZE(Clamp<16u>(Crop_size(c.fullFovSize, p.sensorCropROI.Size, nullptr)));
    c.maxRoiOut = Centred(sensor, Z);
    c.maxWIN_OUT = Centred(sensor, Clamp<16u>(Z * (one - p.m)));
    // Translation through the lens grid signals failure with NaN members instead of a status,
    // which is why the result is tested before use. A null grid stands for the flows without lens
    // correction.
    c.maxROI_IN = OUT_2_IN_ROI_Translate(sensorDim, sensorDim, c.maxRoiOut, p.grid);
    if (IsNaN(c.maxROI_IN)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "OUT_2_IN_ROI_Translate maxROI_IN failed");
        return NC_LIB_GENERAL_ERROR;
    }
    // The sensor crop has to sit on even pixels, so the translated window is fitted into its
    // aligned version before sizes are derived from it.
    const ROI alignedROI = Aligned_ROI_Crop<2u>(c.maxROI_IN, c.maxROI_IN.Size, sensor);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&c.maxROI_IN, alignedROI),
                     "ROI_Fix failed on maxROI_IN & alignedROI");
    const FLOAT2 cur = p.curIfeFullOut;
    const FLOAT2 wider = f2min(sensor, ToFloat2(ceil_pxl<2u, 2u>(cur * p.minIFEds)));
    // Avoids scale factors between 1 and the least downscale. With an output of 1920 and a minimum
    // of 1.05, an aligned window of 1900 gets a crop of 1920 at 1:1, while one of 1930 gets at
    // least 2016. The sensor size caps the second case, which is why CheckStreamPlan exempts an
    // axis that uses the whole sensor.
    p.maxCropSize = {alignedROI.Size.x <= cur.x ? std::round(cur.x) : wider.x,
                     alignedROI.Size.y <= cur.y ? std::round(cur.y) : wider.y};
    p.maxCrop_IN = Aligned_ROI_Crop<2u>(c.maxROI_IN, p.maxCropSize, sensor);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&c.maxROI_IN, p.maxCrop_IN),
                     "ROI_Fix failed on maxROI_IN & maxCrop_IN");
    // Expresses the largest sensor window in pixels of the full port output, whose valid part may
    // be smaller than the image.
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     ROI_Convert(&sensorDim, p.maxCrop_IN, c.maxROI_IN, cur, p.curIfeValidOut, p.minIFEds,
                                 &c.maxRoiStride1, nullptr),
                     "ROI_Convert failed on maxROI_IFEstride1");
    c.fullOutRoi = Whole(cur);
    c.maxRoiDs4 = Whole(p.ifeSideVsr ? p.refRoi / 4.0f : cur / 4.0f);
    c.maxRoiDs16 = Whole(c.maxRoiDs4.Size / 4.0f);
    // The smallest region in output pixels that still fills the field after the strongest upscale;
    // in HDR the factor of the IPE is used instead of the stream's.
    p.eg = p.hdr ? f2min(c.fullFovSize / p.hdrVsr, cur) : f2min(c.fullFovSize / std::max(p.ifeVsr, p.maxVsrScaling), cur);
    // With IFE-side VSR the full output may be cropped by the part of the upscale the IPE does not
    // do: with ifeVsr 1.25 and an IPE share of 1 a 1920 wide output can shrink to 1536. Without it
    // the crop stays the whole output.
    p.minCropROI = Whole(p.ifeSideVsr ? cur * f2min(c.minIpeVsrUs / p.ifeVsr, 1.0f) : cur);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&p.minCropROI, c.fullOutRoi),
                     "ROI_Fix failed on minCropROI");
    // The DS4 crop must not become smaller than the smallest region, or a frame at maximum upscale
    // would lose part of its window.
    c.minDsxCrop = f2max(p.minCropROI.Size, p.eg);

    // The three lists describe window sizes at nine places of the field, three by three. They
    // start as errors because without a grid entry 0 alone is filled; OUT_2_maxROI_ROI_Convert
    // reads entry 0 in that case too.
    for (int k = 0; k < 9; ++k) c.minROI_OUT[k] = c.minCrop_OUT[k] = c.noVSR_OUT[k] = ERROR_ROI;
    const FLOAT2 maxSize = c.maxRoiOut.Size;
    if (p.grid == nullptr) {
        // Without lens correction one centred window per list is enough, since the size does not
        // depend on the position. The crop window is fitted into the window without VSR, which
        // keeps the nesting that the frame blend expects.
        c.minROI_OUT[0] = Centred(sensor, f2min(p.eg, maxSize));
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&c.minROI_OUT[0], c.maxRoiOut),
                         "ROI_Fix failed on minROI_OUT");
        c.noVSR_OUT[0] = Centred(sensor, f2min(cur, maxSize));
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&c.noVSR_OUT[0], c.maxRoiOut),
                         "ROI_Fix failed on noVSR_OUT");
        c.minCrop_OUT[0] = Centred(sensor, f2min(c.minDsxCrop, maxSize));
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&c.minCrop_OUT[0], c.noVSR_OUT[0]),
                         "ROI_Fix failed on minCrop_OUT");
    } else {
        // With a grid the same pixel budget covers a different field at the centre and at the
        // corners, so the sizes are searched at the nine places and interpolated per frame.
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         Find_minROI_OUT(sensorDim, p.eg, sensorDim, c.maxRoiOut, p.grid, c.minROI_OUT),
                         "Find minROI_OUT failed on minROI_OUT");
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         Find_minROI_OUT(sensorDim, c.minDsxCrop, sensorDim, c.maxRoiOut, p.grid, c.minCrop_OUT),
                         "Find minROI_OUT failed on minCrop_OUT");
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         Find_minROI_OUT(sensorDim, cur, sensorDim, c.maxRoiOut, p.grid, c.noVSR_OUT),
                         "Find minROI_OUT failed on noVSR_OUT");
        for (int k = 0; k < 9; ++k) {
            // The three searches are independent, so their sizes can cross slightly. Each entry is
            // raised to at least the next smaller list, giving minROI <= minCrop <= noVSR; the
            // frame plan fits vsrROI into vsrCrop and depends on that order.
            c.minCrop_OUT[k].Size = FSIZE(f2min(f2max(c.minCrop_OUT[k].Size, c.minROI_OUT[k].Size), sensor));
            c.noVSR_OUT[k].Size = FSIZE(f2min(f2max(c.noVSR_OUT[k].Size, c.minCrop_OUT[k].Size), sensor));
            // A widened entry that overruns the sensor is pulled back by its overrun.
            PullInside(c.minCrop_OUT[k], sensor);
            PullInside(c.noVSR_OUT[k], sensor);
        }
    }
    // The optical centre for the caller: the middle of the undistorted domain seen through the
    // grid, in sensor pixels.
    p.inCenter = OUT_2_IN_COORD_Translate(sensorDim, sensorDim, sensor * 0.5f, p.grid);
    if (std::isnan(p.inCenter.x) || std::isnan(p.inCenter.y)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "OUT_2_IN_ROI_Translate INcenterROI failed");
        return NC_LIB_GENERAL_ERROR;
    }
    // Largest downscale the ICA can meet in this stream; CheckScales compares each frame's own
    // ratio with it.
    c.maxIfeIcaDS = f2max(c.maxROI_IN.Size / p.curIfeValidOut, 1.0f);
    return NC_LIB_SUCCESS;
}

uint32_t CountFailed(uint32_t status) { return status != NC_LIB_SUCCESS ? 1u : 0u; }

// True when 1 < ratio < minIFEds on an axis whose size is not the whole sensor.
bool BelowMinDownscale(const FLOAT2& size, const FLOAT2& sensor, const FLOAT2& out, float minIFEds) {
    // With a minimum of 1.05, 1930 pixels into 1920 is a ratio of about 1.005 and is refused,
    // while 1920 into 1920 and 2016 into 1920 pass. An axis that already covers the sensor is
    // exempt because its crop cannot grow.
    const FLOAT2 r = size / out;
    return (size.x != sensor.x && r.x > 1.0f && r.x < minIFEds) ||
           (size.y != sensor.y && r.y > 1.0f && r.y < minIFEds);
}

// Stage J: consistency of the plan.
uint32_t CheckStreamPlan(VideoIfeStreamInitCtx580& c, StreamPlan& p) {
    const char* const fn = "ZurUdiVideoIfeStreamInit";
    const FLOAT2 sensor = ToFloat2(c.ifeInSize);
    const FLOAT2 ds4 = ToFloat2(c.ifeDs4Size);
    const ROI ds4ValidROI = Whole(p.ds4Valid);
    const auto inside = [](const ROI& r, const ROI& b, RoiOffset o) {
        return CountFailed(ROI_Validation(r, b, ROI_INSIDE, o, kRangeTolerance));
    };
    // The windows are tested from the outside in, and failures are added up rather than returned
    // at once, so one faulty plan reports its broken relations together.
    uint32_t failed = inside(p.sensorCropROI, Whole(sensor), OFFSET_CENTERED);
    failed += inside(c.maxRoiOut, p.sensorCropROI, OFFSET_CENTERED);
    failed += inside(c.maxROI_IN, p.maxCrop_IN, OFFSET_ANY);
    failed += inside(p.maxCrop_IN, Whole(sensor), OFFSET_ANY);
    failed += CountFailed(Image_Validation(p.maxIfeFullOut, FLOAT2{0.0f, 0.0f}, ToFloat2(MaxImage)));
    failed += CountFailed(Image_Validation(ds4, ToFloat2(MinImage), p.maxIfeFullOut));
    failed += inside(c.fullOutRoi, Whole(p.maxIfeFullOut), OFFSET_TOP_LEFT);
    failed += inside(ds4ValidROI, Whole(ds4), OFFSET_TOP_LEFT);
    failed += inside(c.maxRoiStride1, c.fullOutRoi, OFFSET_ANY);
    // With IFE-side VSR the DS4 window has to start at the image corner, since the frame scales
    // its crop there; otherwise its position is free.
    failed += inside(c.maxRoiDs4, ds4ValidROI, p.ifeSideVsr ? OFFSET_TOP_LEFT : OFFSET_ANY);
    if (failed != 0u) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "ROI_Validation failed");
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 cur = p.curIfeFullOut;
    // Checks the requested crop size first and then the aligned crop that resulted from it,
    // because alignment can move a ratio into the forbidden gap.
    if (BelowMinDownscale(p.maxCropSize, sensor, cur, p.minIFEds)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid min crop size @ IN");
        return NC_LIB_GENERAL_ERROR;
    }
    if (BelowMinDownscale(p.maxCrop_IN.Size, sensor, cur, p.minIFEds)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid max crop size @ IN");
        return NC_LIB_GENERAL_ERROR;
    }
    if (!p.ifeSideVsr) {
        // Exact comparison is intended: without IFE-side VSR the crop was built from cur itself,
        // so a difference means that a stage changed one of them.
        if (cur.x != c.minDsxCrop.x || cur.y != c.minDsxCrop.y) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid IFE DS4 crop size");
            return NC_LIB_GENERAL_ERROR;
        }
    } else {
        const FLOAT2 s = c.maxRoiDs4.Size;
        // Demands that four times the DS4 window covers the full field. For a field of 2133 a
        // window of 540 gives 540 / (2160 / 2133) = 533.25, equal to a quarter of the field; a
        // window of 500 would stay 500 and fail.
        const FLOAT2 expect = s / f2max(s * 4.0f / c.fullFovSize, 1.0f);
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         Input_Range(c.fullFovSize / 4.0f, expect, expect, nullptr),
                         "Input_Range failed on IFE DS4 crop size");
    }
    const FLOAT2 v = p.curIfeValidOut;
    if (AnyAbove(v, cur) || AnyAbove(v, sensor) || AnyAbove(v, p.ifeVsrOut)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid reference IFEout size");
        return NC_LIB_GENERAL_ERROR;
    }
    if (p.hdr) {
        // HDR windows for the IPE: the smallest crop of the HDR output at the full upscale, the
        // HDR output itself and a quarter of the enlarged output as the stride-4 target.
        c.minCropHdrStride1 = Whole(p.ifeVsrOut / p.hdrVsr);
        c.hdrStride1Roi = Whole(p.hdrIfeOut);
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&c.minCropHdrStride1, c.hdrStride1Roi),
                         "ROI_Fix failed on minCrop_HDRstride1");
        c.icaOutStride4Roi = Whole(p.ifeVsrOut / 4.0f);
    } else if (p.ifeVsr > 1.0f) {
        // The crop range must deliver what the IPE leaves over: at least the total factor without
        // the IPE share and the least downscale, and at most the total factor.
        const FLOAT2 low = {p.ifeVsr / (c.minIpeVsrUs.x * p.minIFEds), p.ifeVsr / (c.minIpeVsrUs.y * p.minIFEds)};
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         Input_Range(cur / c.minDsxCrop, low, Pair(p.ifeVsr), nullptr),
                         "Input_Range failed on maxIfeVsrUS");
    }
    // Lower and upper limit are the same, so the smallest HDR crop must reproduce the planned
    // upscale to within the range check's tolerance.
    if (p.hdrVsr > 1.0f) {
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         Input_Range(p.ifeVsrOut / c.minCropHdrStride1.Size, Pair(p.hdrVsr), Pair(p.hdrVsr), nullptr),
                         "Input_Range failed on maxIpeVsrUS");
    }
    return NC_LIB_SUCCESS;
}

// A size converted to whole pixels; a size that is not whole fails the set-up instead of
// publishing 0 x 0.
bool WholePixels(const FLOAT2& size, ZeRurImageSize_t* out) {
    DIM d;
    // The destination is written after the conversion has succeeded, so a refused size leaves the
    // public field as it was.
    if (!ToWholePixels(size, &d)) return false;
    *out = ToImageSize(d);
    return true;
}

}  // namespace

uint32_t ZurUdiVideoIfeStreamInit(ZurUdiVideoFlowMode flowMode, ZurUdiHdrFlowMode hdrMode,
                                  const ZurUdiSensorData* sensorData, uint32_t numSensors, uint32_t curSensorIdx,
                                  ZurUdiVideoStreamIfePort ifeOutPort, const ZeRurImageSize_t* ifeOutMinSize,
                                  const ZeRurImageSize_t* fdOutSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                                  const ZurUdiIpeParams* ipeParams, uint32_t ipeParamsLen, float maxVsrScaling,
                                  const ZurUdiEisParams* eisParameters, float fovcMarginRatio, uint32_t overrideFlags,
                                  const ZurUdiVideoIfeStreamCfg* secIfeConfig, ZurUdiVideoIfeStreamCfg* ifeConfig) {
    if (ifeConfig == nullptr) {
        ZERUR_LOG_NULL_POINTER("ifeConfig");
        return NC_LIB_INVALID_INPUT;
    }
    // The set-up works on local records. A failure in stages A to J leaves the caller's stream
    // record untouched, and a working stream can keep running on its old configuration.
    VideoIfeStreamInitCtx580 c{};
    StreamPlan p{};
    const StreamRequest request = {flowMode,      hdrMode,         sensorData,    numSensors,
                                   curSensorIdx,  ifeOutPort,      ifeOutMinSize, fdOutSize,
                                   ldFullOutToIn, ipeParams,       ipeParamsLen,  maxVsrScaling,
                                   eisParameters, fovcMarginRatio, overrideFlags, secIfeConfig};
    // Stages run in dependency order and stop at the first failure. PlanReferenceInput reads the
    // copied IPE entries, PlanIfePorts needs the reference from PlanIfeOutput, the windows need
    // the port sizes, and CheckStreamPlan also writes the HDR windows, so it is not a pure test
    // that could be dropped.
    uint32_t status = CheckStreamArguments(request, c, p);
    if (status == NC_LIB_SUCCESS) status = PlanReferenceInput(sensorData, numSensors, c, p);
    if (status == NC_LIB_SUCCESS) status = PlanIfeOutput(request, c, p);
    if (status == NC_LIB_SUCCESS) status = PlanIfePorts(sensorData, numSensors, curSensorIdx, c, p);
    if (status == NC_LIB_SUCCESS) status = PlanSensorWindows(curSensorIdx, c, p);
    if (status == NC_LIB_SUCCESS) status = CheckStreamPlan(c, p);
    if (status != NC_LIB_SUCCESS) return status;

    // Stage K: the public sizes, then the context.
    ZurUdiVideoIfeStreamCfg& r = *ifeConfig;
    r.ifeOutFullSize = ToImageSize(DIM{ZeRurSaturateToUint32(p.maxIfeFullOut.x), ZeRurSaturateToUint32(p.maxIfeFullOut.y)});
    r.ifeOutDS4Size = ToImageSize(c.ifeDs4Size);
    r.ifeOutDS16Size = ToImageSize(c.ifeDs16Size);
    // These sizes may turn out not to be whole after the first public fields have been written.
    // The context is assigned at the very end, so on this failure it keeps its former content, and
    // the caller must treat the record as not set up.
    if (!WholePixels(p.curIfeFullOut, &r.ifeOutFullValidSize) || !WholePixels(p.ds4Valid, &r.ifeOutDS4ValidSize) ||
        !WholePixels(p.ds16Valid, &r.ifeOutDS16ValidSize)) {
        return NC_LIB_GENERAL_ERROR;
    }
    r.ifeInCenterH = p.inCenter.x;
    r.ifeInCenterV = p.inCenter.y;

    c.legacyMode = 1u;
    // Assigned per component because the value is NaN without HDR and should be stored as it is.
    c.hdrStride1Size.x = p.hdrIfeOut.x;
    c.hdrStride1Size.y = p.hdrIfeOut.y;
    c.icaOutSize.x = p.ifeVsrOut.x;
    c.icaOutSize.y = p.ifeVsrOut.y;
    c.ifeFullSize = ToDim(r.ifeOutFullSize);
    // ds16Valid is 0 x 0 in HDR, hence the separate component assignments for its window;
    // ReadStream later accepts that zero size.
    c.ds4OutRoi = Whole(p.ds4Valid);
    c.ds16OutRoi = {{0.0f, 0.0f}, FSIZE()};
    c.ds16OutRoi.Size.x = p.ds16Valid.x;
    c.ds16OutRoi.Size.y = p.ds16Valid.y;
    c.refRoiStride1 = {ZeRurSaturateToUint32(p.curIfeValidOut.x), ZeRurSaturateToUint32(p.curIfeValidOut.y)};
    // Target window of the DS4 scaler, placed at the image corner. The frame plan divides its crop
    // by this size to get the DS4 scale.
    c.dsxOutRoi = {{0.0f, 0.0f}, FSIZE()};
    c.dsxOutRoi.Size.x = c.maxRoiDs4.Size.x;
    c.dsxOutRoi.Size.y = c.maxRoiDs4.Size.y;
    // Marks the HDR windows as unusable in a stream without HDR, replacing the zero windows the
    // context was created with.
    if (!p.hdr) c.minCropHdrStride1 = c.icaOutStride4Roi = c.hdrStride1Roi = ERROR_ROI;
    r.ctx = c;
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Window helpers
// ---------------------------------------------------------------------------------------------
uint32_t OUT_2_maxROI_ROI_Convert(const DIM& domain, const ROI& maxRoi, const ROI* list, const ROI& position,
                                  const ZeRurIcaGrid_t* grid, FLOAT2* outSize) {
    // Without an active grid the window size is the same everywhere, so entry 0 is the answer and
    // the position is ignored.
    FLOAT2 size = list[0].Size;
    if (GridOrNull(grid) != nullptr) {
        // The place inside maxRoi in halves of its size; clamped to the last row and column so
        // that the blend never reads past the nine entries (weight 0 toward the neighbour there).
        FLOAT2 pos = f2max(position.Offset * 2.0f / maxRoi.Size, 0.0f);
        pos = f2min(pos, 2.0f);
        const FLOAT2 whole = {std::trunc(pos.x), std::trunc(pos.y)};
        const FLOAT2 f = pos - whole;
        const int ix = static_cast<int>(whole.x);
        const int iy = static_cast<int>(whole.y);
        const int k = ix + 3 * iy;
        // Widths are blended between horizontal neighbours and heights between vertical ones. With
        // widths of 1000 and 1200 and a fraction of 0.5 the result is 1100. In the last column or
        // row the entry is blended with itself.
        const float nextW = ix < 2 ? list[k + 1].Size.x : list[k].Size.x;
        const float nextH = iy < 2 ? list[k + 3].Size.y : list[k].Size.y;
        size = {list[k].Size.x * (1.0f - f.x) + nextW * f.x, list[k].Size.y * (1.0f - f.y) + nextH * f.y};
    }
    // Separate blending can disturb the aspect, so the size is cropped to that of maxRoi and
    // capped there. The result is stored even when the final range check fails, so callers must
    // test the status first.
    size = f2min(Crop_size(maxRoi.Size, size, nullptr), maxRoi.Size);
    *outSize = size;
    return Input_Range(size, FLOAT2{0.0f, 0.0f}, ToFloat2(domain), nullptr);
}

uint32_t ROI_Correction(ROI* roi, const ROI& bound) {
    if (roi == nullptr) {
        ZERUR_LOG_NULL_POINTER("ROI_IN");
        return NC_LIB_INVALID_INPUT;
    }
    // Up to half a pixel of excess is taken as translation error and cut off; more means the
    // window does not belong to this bound.
    if (roi->Size.x - bound.Size.x > 0.5f || roi->Size.y - bound.Size.y > 0.5f) {
        ZERUR_LOG_ERROR("ROI_IN is bigger than maxROI_IN");
        return NC_LIB_GENERAL_ERROR;
    }
    roi->Size = FSIZE(f2min(roi->Size, bound.Size));
    // Distances by which the window leaves the bound on the near and on the far side. With a bound
    // from 0 to 100, a window at -3 of size 50 has under 3 and over 0 and moves to 0. The size was
    // capped first, so a move cures one side without opening the other.
    const FLOAT2 under = f2max(bound.Offset - roi->Offset, 0.0f);
    const FLOAT2 over = f2max(roi->Offset + roi->Size - (bound.Offset + bound.Size), 0.0f);
    // Needing to move by more than a pixel in both directions cannot be explained by lens grid
    // error and ends the frame.
    if ((over.x > 1.0f || over.y > 1.0f) && (under.x > 1.0f || under.y > 1.0f)) {
        ZERUR_LOG_ERROR("LD_U2I overflow or underflow");
        return NC_LIB_GENERAL_ERROR;
    }
    roi->Offset = roi->Offset + under - over;
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Fillers
// ---------------------------------------------------------------------------------------------
namespace {

ZeRurRoi1x1 Norm(const ROI& r, const FLOAT2& domain) {
    // The domain must be non-zero on both axes, which callers ensure by testing optional sizes
    // first. An offset of 480 in 1920 becomes 0.25.
    const FLOAT2 inv = {1.0f / domain.x, 1.0f / domain.y};
    return {{r.Offset.x * inv.x, r.Offset.y * inv.y}, {r.Size.x * inv.x, r.Size.y * inv.y}};
}

}  // namespace

uint32_t FillIfeFrameCfg(const VideoIfeCalcFrameCtx580* ctx, const ZurUdiVideoIfeStreamCfg* stream,
                         const VideoIfeStreamInitCtx580* streamCtx, const ZeRurFloat2_t* satWindowSize,
                         uint64_t frameNum, bool gridRoiEnabled, ZurUdiVideoIfeFrameCfg* out) {
    // ctx points into *out when called from the frame calculation, so this filler must neither
    // clear *out as a whole nor write out->ctx before it has finished reading.
    const VideoIfeCalcFrameCtx580& f = *ctx;
    const VideoIfeStreamInitCtx580& s = *streamCtx;
    const FLOAT2 full = ToFloat2(stream->ifeOutFullSize);
    const FLOAT2 sensor = ToFloat2(s.ifeInSize);

    ZurUdiCropAndScale& cs = out->ifeFullCropAndScale;
    // The IFE scaler reads a sensor crop and fills the valid part of the port image; both regions
    // are fractions of their own image.
    cs.inputImageSize = ToImageSize(s.ifeInSize);
    cs.inputImageRoi = Norm(f.Crop_IN, sensor);
    cs.outputImageSize = stream->ifeOutFullSize;
    cs.outputImageRoi = Norm(s.fullOutRoi, full);
    ZERUR_CHECK(SanitizeCropAndScale(cs), "Failed ifeFullCropAndScale check");
    // The DS4 port writes the crop's share of the DS4 image, not the whole image.
    ZurUdiCropAndScale& dsx = out->ifeDSXCropAndScale;
    const FLOAT2 ds4 = ToFloat2(stream->ifeOutDS4Size);
    // The DS4 scaler reads the valid part of the full output, not the whole port, so its region is
    // normalised to the valid size.
    dsx.inputImageSize = stream->ifeOutFullValidSize;
    dsx.inputImageRoi = Norm(f.Crop_IFEstride1, ToFloat2(stream->ifeOutFullValidSize));
    dsx.outputImageSize = stream->ifeOutDS4Size;
    dsx.outputImageRoi = {{0.0f, 0.0f}, {f.dsxOutRoi.Size.x / ds4.x, f.dsxOutRoi.Size.y / ds4.y}};
    ZERUR_CHECK(SanitizeCropAndScale(dsx), "Failed out->ifeDSXCropAndScale check");
    ZurUdiCropAndScale& fd = out->ifeFdCropAndScale;
    // Without a face-detection output the record is zeroed, which is the form the record checks
    // accept as absent. It also removes data of an earlier frame when the caller reuses the
    // record.
    if (NonZero(s.fdOutSize)) {
        fd.inputImageSize = ToImageSize(s.ifeInSize);
        fd.inputImageRoi = Norm(f.fdCrop_IN, sensor);
        fd.outputImageRoi = {{0.0f, 0.0f}, {1.0f, 1.0f}};
        fd.outputImageSize = ToImageSize(s.fdOutSize);
        ZERUR_CHECK(SanitizeCropAndScale(fd), "Failed out->ifeFdCropAndScale check");
    } else {
        fd = ZurUdiCropAndScale{};
    }
    // Depends on the pointer, not on the size behind it: a SAT window of zero size was replaced by
    // the zoom window in CheckZoom and is still written here.
    if (satWindowSize != nullptr) {
        const FSIZE fullSize(full);
        out->satConfig.satROI = Norm(f.satROI, full);
        ZERUR_CHECK(SanitizeRoiForSize(out->satConfig.satROI, fullSize), "Failed satConfig.satROI check");
        out->satConfig.outFOV = Norm(f.outFOV, full);
        ZERUR_CHECK(SanitizeRoiForSize(out->satConfig.outFOV, fullSize), "Failed satConfig.outFOV check");
    } else {
        out->satConfig = ZurUdiVideoSatConfig{};
    }
    ZurUdiGridRoi& g = out->icaGridRoi;
    // The two grid regions have different domains. The crop region is a fraction of the
    // undistorted output and the output region a fraction of the sensor image, so each uses its
    // own size.
    g.enabled = gridRoiEnabled ? 1u : 0u;
    if (gridRoiEnabled) {
        const FSIZE cropDomain(ToFloat2(f.gridCropDomain));
        g.cropRoi = Norm(f.gridCropRoi, ToFloat2(f.gridCropDomain));
        ZERUR_CHECK(SanitizeRoiForSize(g.cropRoi, cropDomain), "SanitizeRoiForSize of icaGridRoi.cropRoi failed");
        const FSIZE outDomain(ToFloat2(f.gridOutDomain));
        g.outRoi = Norm(f.gridOutRoi, ToFloat2(f.gridOutDomain));
        ZERUR_CHECK(SanitizeRoiForSize(g.outRoi, outDomain), "SanitizeRoiForSize of icaGridRoi.outRoi failed");
    } else {
        g.cropRoi = g.outRoi = ZeRurRoi1x1{};
    }
    out->frameNum = frameNum;
    return NC_LIB_SUCCESS;
}

uint32_t FillEisFrameCfg(const VideoEisCalcFrameCtx* ctx, uint64_t frameNum, ZurUdiVideoEisFrameCfg* out) {
    const VideoEisCalcFrameCtx& c = *ctx;
    ZurUdiVideoEisConfig& e = out->eisConfig;
    // A zero size is how the calculation says that this flow has no EIS stage. The record is then
    // cleared, which also avoids dividing by zero in Norm.
    if (NonZero(c.eisInSize)) {
        const FLOAT2 preSize = c.eisPreCropUndistorted.Size;
        e.preCropDistorted = Norm(c.eisPreCropDistorted, ToFloat2(c.eisInSize));
        e.preCropUndistorted = Norm(c.eisPreCropUndistorted, ToFloat2(c.eisOutSize));
        // The output window is relative to the undistorted pre-crop, so its domain is the size of
        // that crop and not the size of the EIS image.
        e.outCropFOV = Norm(c.eisOutCropFOV, preSize);
        ZERUR_CHECK(SanitizeRoiForSize(e.preCropDistorted, FSIZE(ToFloat2(c.eisInSize))),
                    "Failed preCropDistorted check");
        ZERUR_CHECK(SanitizeRoiForSize(e.preCropUndistorted, FSIZE(ToFloat2(c.eisOutSize))),
                    "Failed preCropUndistorted check");
        ZERUR_CHECK(SanitizeRoiForSize(e.outCropFOV, FSIZE(preSize)), "Failed eisConfig.outCropFOV check");
    } else {
        e = ZurUdiVideoEisConfig{};
    }
    // Handled apart from EIS, since flows without EIS still have ERS windows.
    if (NonZero(c.ersInSize)) {
        out->ersConfig.preCropDistorted = Norm(c.ersPreCropDistorted, ToFloat2(c.ersInSize));
        out->ersConfig.preCropUndistorted = Norm(c.ersPreCropUndistorted, ToFloat2(c.ersOutSize));
    } else {
        out->ersConfig = ZurUdiVideoErsConfig{};
    }
    out->frameNum = frameNum;
    return NC_LIB_SUCCESS;
}

uint32_t ERS_Windows(ZurUdiVideoFlowMode flowMode, const DIM& inSize, const ROI& inRoi, const DIM& outSize,
                     const ROI& outRoi, const ZeRurIcaGrid_t* ldFullOutToIn, const ZeRurIcaGrid_t* ldFullInToOut,
                     VideoEisCalcFrameCtx* ctx) {
    const uint32_t mode = static_cast<uint32_t>(flowMode);
    // The still preview flows come later in the enum and have no ERS stage; the EIS calculation
    // returns before it reaches this point for them.
    if (mode > ZURUDI_VIDEO_NO_EIS_IPE_UNDISTORTED) return NC_LIB_GENERAL_ERROR;
    ctx->ersInSize = inSize;
    ctx->ersOutSize = outSize;
    // When the IFE plan already used the lens grid, its sensor and output windows belong together
    // and can be taken over.
    if (!IsDistortedFlow(mode)) {
        ctx->ersPreCropDistorted = inRoi;
        ctx->ersPreCropUndistorted = outRoi;
        return NC_LIB_SUCCESS;
    }
    // In a distorted flow the plan ignored the grid, so the pair is rebuilt: sensor window to
    // undistorted domain, cut to the output, then back again. The return trip is needed because
    // the cut may have reduced the window, and the sensor window must match what is left.
    ROI undist = IN_2_OUT_ROI_Translate(inSize, outSize, inRoi, ldFullInToOut);
    if (IsNaN(undist)) {
        ZERUR_LOG_ERROR("IN_2_OUT_ROI_Translate failed");
        return NC_LIB_GENERAL_ERROR;
    }
    ZERUR_CHECK(ROI_Fix(&undist, Whole(ToFloat2(outSize))), "ROI_Fix failed on cvp_OutROI");
    ctx->ersPreCropUndistorted = undist;
    ctx->ersPreCropDistorted = OUT_2_IN_ROI_Translate(inSize, outSize, undist, ldFullOutToIn);
    if (IsNaN(ctx->ersPreCropDistorted)) {
        ZERUR_LOG_ERROR("OUT_2_IN_ROI_Translate failed");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// IFE frame
// ---------------------------------------------------------------------------------------------
namespace {

// A pure change of reference frame with no clipping; rounding can leave the result slightly
// outside its new frame, so callers follow it with ROI_Fix.
ROI Moved(const ROI& r, const FLOAT2& by) { return {r.Offset + by, r.Size}; }
FSIZE Unchecked(const FLOAT2& v) {
    // Stores the components as they are. It is used for values that are deliberately NaN or zero,
    // which should not pass through the FSIZE constructor.
    FSIZE s;
    s.x = v.x;
    s.y = v.y;
    return s;
}

}  // namespace

namespace {
namespace ife_frame {

// Every message of the IFE frame steps names the exported function.
constexpr const char* fn = "ZurUdiVideoIfeCalcFrame";

// The inputs of one IFE frame and the windows its steps plan, in the order of the steps. The
// frame context is built in place here and handed to the caller only when every check has passed.
struct Plan {
    const VideoIfeStreamInitCtx580* s;  // the stream context
    const ZeRurRoi1x1* zoomWindow;
    const ZeRurFloat2_t* satWindowSize;
    const ZeRurIcaGrid_t* ldFullOutToIn;
    const ZeRurIcaGrid_t* ldFullInToOut;
    float eisVsVsrFactor;
    float vsrLimit;

    // The stream's sizes and settings.
    DIM fullOutDim, ds4Valid, ds16Valid;
    FLOAT2 fullOut, inSize, outSize;
    float minIFEds;
    // vsrOn follows the stream's IFE factor and can be true in HDR as well, so steps that need
    // IFE-side VSR test both flags.
    bool hdr, vsrOn;
    // The zoom window, the SAT margin, the VSR limit w of the frame, the translation grid T and
    // the zoom share Q that the EIS widening takes.
    ROI dzWIN_OUT, dzWIN_maxWIN;
    FLOAT2 satSize, sMR;
    float w;
    // Grid used by the translations of this frame. Null in distorted flows, although the caller's
    // grids remain available for the grid ROI.
    const ZeRurIcaGrid_t* T;
    float Q;
    // The IPE output and VSR windows, then the windows around them.
    ROI IPEout_maxWIN, IPEout_maxROI;
    ROI vsrCrop, vsrROI;
    ROI ROI_maxROI, Crop_maxROI;
    ROI fdROI_OUT, fdROI_IN;
    bool gridEnabled;

    VideoIfeCalcFrameCtx580 f;
};

// An OUT window translated to IN and brought inside maxROI_IN: corrected through a grid, fitted
// without one.
uint32_t ToInput(const Plan& p, const ROI& outRoi, ROI* inRoi, const char* translateMessage,
                 const char* correctMessage, const char* fixMessage) {
    const VideoIfeStreamInitCtx580& s = *p.s;
    *inRoi = OUT_2_IN_ROI_Translate(s.ifeInSize, s.outDomainSize, outRoi, p.T);
    if (IsNaN(*inRoi)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "%s", translateMessage);
        return NC_LIB_GENERAL_ERROR;
    }
    if (p.T != nullptr) {
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Correction(inRoi, s.maxROI_IN), "%s",
                         correctMessage);
    } else {
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(inRoi, s.maxROI_IN), "%s", fixMessage);
    }
    return NC_LIB_SUCCESS;
}

// The stream's sizes in whole pixels and its settings; the stream values the frame
// context carries.
uint32_t ReadStream(Plan& p) {
    const VideoIfeStreamInitCtx580& s = *p.s;
    // A stream record whose windows are not whole pixels fails here instead of being planned with
    // a size of 0 x 0.
    if (!ToWholePixels(s.fullOutRoi.Size, &p.fullOutDim) || !ToWholePixels(s.ds4OutRoi.Size, &p.ds4Valid) ||
        !ToWholePixels(s.ds16OutRoi.Size, &p.ds16Valid)) {
        return NC_LIB_GENERAL_ERROR;
    }
    p.fullOut = ToFloat2(p.fullOutDim);
    p.minIFEds = g_ZurUdi_MinIFEds;
    p.hdr = s.hdrEnabled != 0u;
    p.vsrOn = s.IFE_maxVSR != 1.0f;
    p.outSize = ToFloat2(s.outDomainSize);
    p.inSize = ToFloat2(s.ifeInSize);
    VideoIfeCalcFrameCtx580& f = p.f;
    // The frame context carries these stream values so that the EIS, CVP and IPE calculations can
    // work from the frame record without the IFE stream record.
    f.flowMode = s.flowMode;
    f.ifeInSize = s.ifeInSize;
    f.outDomainSize = s.outDomainSize;
    f.minMarginRatio = s.minMarginRatio;
    f.hdrEnabled = s.hdrEnabled;
    f.dsxOutRoi = s.dsxOutRoi;
    f.ifeDs4Size = s.ifeDs4Size;
    f.maxRoiOut = s.maxRoiOut;
    f.ifeOutPort = s.ifeOutPort;
    f.minIpeVsrUs = s.minIpeVsrUs;
    f.ipeMinDownscale = s.ipeMinDownscale;
    f.eisMarginRatio = s.eisMarginRatio;
    return NC_LIB_SUCCESS;
}

// The zoom window against the SAT window, the caller's factors, the VSR limit and
// the translation grid.
uint32_t CheckZoom(Plan& p) {
    const FLOAT2 O = p.outSize;
    const FLOAT2 zoomOffset = ToFloat2(p.zoomWindow->offset);
    const FLOAT2 zoomSize = ToFloat2(p.zoomWindow->size);
    // The zoom arrives as fractions of the undistorted domain and is converted to pixels once,
    // before the steps compare it with other windows.
    p.dzWIN_OUT = {zoomOffset * O, FSIZE(zoomSize * O)};
    const ZeRurFloat2_t* sat = p.satWindowSize;
    // A missing or non-positive SAT window falls back to the zoom window, which makes the SAT
    // margin zero. The margin is one minus the ratio of both: a zoom of 0.72 in a SAT window of
    // 0.9 gives 0.2, the largest value allowed.
    p.satSize = sat != nullptr && sat->x > 0.0f && sat->y > 0.0f ? ToFloat2(*sat) * O : FLOAT2(p.dzWIN_OUT.Size);
    // The comparisons are negated so that a NaN window size is refused here and cannot reach the
    // margin division.
    if (!(p.satSize.x <= O.x && p.satSize.y <= O.y)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "SAT window size is bigger than OUT");
        return NC_LIB_INVALID_INPUT;
    }
    if (!(p.dzWIN_OUT.Size.x <= p.satSize.x && p.dzWIN_OUT.Size.y <= p.satSize.y)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "dzWIN_OUT is bigger than SAT window size");
        return NC_LIB_INVALID_INPUT;
    }
    // ROI_Fix keeps a NaN offset, so such a zoom would be planned into NaN windows.
    if (std::isnan(zoomOffset.x) || std::isnan(zoomOffset.y)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid zoomWindow offset (%f, %f)", static_cast<double>(zoomOffset.x),
                              static_cast<double>(zoomOffset.y));
        return NC_LIB_INVALID_INPUT;
    }
    const FLOAT2 one = {1.0f, 1.0f};
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     Input_Range(one - p.dzWIN_OUT.Size / p.satSize, FLOAT2{0.0f, 0.0f}, Pair(0.2f), &p.sMR),
                     "Input_Range failed on sMR");
    // Decides how the EIS margin behaves under zoom in PlanOutWindows; outside 0 to 1 the blend
    // there would extrapolate.
    if (!(p.eisVsVsrFactor >= 0.0f && p.eisVsVsrFactor <= 1.0f)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "EisDzIQ is out of range");
        return NC_LIB_INVALID_INPUT;
    }
    const bool distorted = IsDistortedFlow(p.s->flowMode);
    if (GridOrNull(p.ldFullOutToIn) != nullptr && distorted) {
        // A centred window satisfies 2 * offset + size = 1, for example 0.25 and 0.5. An offset of
        // 0.3 with the same size gives 1.1 and is refused, because the distorted flows plan
        // without the grid and would misplace an off-centre window.
        if (!(std::fabs(1.0f - (2.0f * zoomOffset.x + zoomSize.x)) < 5e-5f &&
              std::fabs(1.0f - (2.0f * zoomOffset.y + zoomSize.y)) < 5e-5f)) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__,
                                  "Off-center zoom currently unsupported in distorted flows when LDC is enabled");
            return NC_LIB_INVALID_INPUT;
        }
    }
    // Stays 1 when the stream has no VSR, in which case the caller's limit is not even
    // range-checked. With VSR it must lie between 1 and the factor the stream was planned for.
    p.w = 1.0f;
    if (p.vsrOn)
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         Input_Range(p.vsrLimit, 1.0f, p.s->IFE_maxVSR, &p.w), "Input_Range failed on VsrLimit");
    p.T = distorted ? nullptr : GridOrNull(p.ldFullOutToIn);
    return NC_LIB_SUCCESS;
}

// The zoom window placed in maxWIN. The stream set-up always selects the legacy
// zoom: the zoom is taken relative to maxWIN.
uint32_t PlaceZoom(Plan& p) {
    const VideoIfeStreamInitCtx580& s = *p.s;
    ROI& maxWIN = p.f.maxWIN_OUT;
    // maxWIN_OUT is the reference for all zoom steps of this frame, so it is fitted into the
    // stream's largest window before the zoom is placed in it.
    maxWIN = s.maxWIN_OUT;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&maxWIN, s.maxRoiOut),
                     "ROI_Fix failed on maxWIN_OUT");
    // Size first, then offset: the window is brought to the grid of Clamp<16u> and then fitted
    // into the domain, so both members agree on one precision.
    p.dzWIN_OUT.Size = FSIZE(Clamp<16u>(p.dzWIN_OUT.Size));
    p.dzWIN_OUT.Offset = Clamp<16u>(p.dzWIN_OUT.Offset);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&p.dzWIN_OUT, Whole(p.outSize)),
                     "ROI_Fix failed on dzWIN_OUT");
    // Rescales the zoom from the whole domain to maxWIN. With a domain of 4000 and a maxWIN of
    // 3600 at offset 200, a zoom at 1000 with size 2000 becomes 900 and 1800 inside maxWIN, which
    // is 1100 in absolute terms.
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     ROI_Convert(&s.outDomainSize, Whole(p.outSize), p.dzWIN_OUT, maxWIN.Size, maxWIN.Size, 1.0f,
                                 &p.dzWIN_maxWIN, nullptr),
                     "ROI_Convert failed on dzWIN_maxWIN");
    p.dzWIN_OUT = Moved(p.dzWIN_maxWIN, maxWIN.Offset);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&p.dzWIN_OUT, maxWIN),
                     "ROI_Fix failed on dzWIN_OUT");
    // After the fit the window can overhang maxWIN by rounding at most; anything larger would mean
    // that the zoom was not taken relative to maxWIN.
    const FLOAT2 before = f2max(maxWIN.Offset - p.dzWIN_OUT.Offset, 0.0f);
    const FLOAT2 after = f2max(p.dzWIN_OUT.Offset + p.dzWIN_OUT.Size - (maxWIN.Offset + maxWIN.Size), 0.0f);
    if (!(before.x + after.x <= kRangeTolerance && before.y + after.y <= kRangeTolerance)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Should be executed only in none legacy mode");
        return NC_LIB_GENERAL_ERROR;
    }
    // Derived again from the fitted absolute window, so that the relative one shows the same
    // correction.
    p.dzWIN_maxWIN = Moved(p.dzWIN_OUT, FLOAT2{0.0f, 0.0f} - maxWIN.Offset);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&p.dzWIN_maxWIN, Whole(maxWIN.Size)),
                     "ROI_Fix failed on dzWIN_maxWIN");
    return NC_LIB_SUCCESS;
}

// With EIS after the IPE the window is widened by the EIS ratio as far as maxWIN
// allows; then the IPE output window of the largest PPS output and the zooms.
uint32_t PlanIpeOutput(Plan& p) {
    const VideoIfeStreamInitCtx580& s = *p.s;
    VideoIfeCalcFrameCtx580& f = p.f;
    const ROI& maxWIN = f.maxWIN_OUT;
    p.Q = 1.0f;
    // Extra field the later EIS stage consumes; 1 in flows where EIS does not follow the IPE,
    // which skips the widening.
    const float F = s.eisFactor;
    if (F > 1.0f) {
        // How far maxWIN is zoomed now, taken on the axis with the larger ratio. With F at 1.125
        // and a half-size zoom window r is 2, and the window grows from 0.5 to 1.125 / 2 = 0.5625
        // of maxWIN. If r is smaller than F there is not enough room, the whole maxWIN is used and
        // Q records the smaller gain.
        const float r = std::max(maxWIN.Size.x / p.dzWIN_maxWIN.Size.x, maxWIN.Size.y / p.dzWIN_maxWIN.Size.y);
        p.Q = std::min(F, r);
        if (F > r) {
            p.dzWIN_maxWIN = Whole(maxWIN.Size);
        } else {
            // The widened window takes the aspect of maxWIN and is centred in it, replacing the
            // former offset.
            p.dzWIN_maxWIN.Size = FSIZE(Clamp<16u>(maxWIN.Size * (F / r)));
            p.dzWIN_maxWIN.Offset = (maxWIN.Size - p.dzWIN_maxWIN.Size) * 0.5f;
        }
    }
    const FLOAT2 dzSize = p.dzWIN_maxWIN.Size;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     Find_maxPPSout(dzSize, s.numIpe, s.ipeParams, &f.maxPPSout, nullptr, nullptr),
                     "Find_maxPPSout failed");
    // The IPE output has the aspect of the largest PPS output and sits in the middle of the zoom
    // window.
    ROI IPEout_dzWIN = Centred(dzSize, Crop_size(f.maxPPSout, dzSize, nullptr));
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&IPEout_dzWIN, Whole(dzSize)),
                     "ROI_Fix failed on IPEout_dzWIN");
    // Multiplying by Q removes the widening from the zoom. With a maxWIN of 3600, Q of 1.125 and
    // an output of 2025 the IPE zoom is 4050 / 2025 = 2, the zoom the user asked for, and dividing
    // by F leaves about 1.78 for the steps before the EIS stage. CheckZoomDistribution verifies
    // this split later.
    f.ipeZoom = maxWIN.Size * p.Q / IPEout_dzWIN.Size;
    f.eisZoom = f2max(f.ipeZoom / F, 1.0f);
    p.IPEout_maxWIN = Moved(IPEout_dzWIN, p.dzWIN_maxWIN.Offset);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&p.IPEout_maxWIN, Whole(maxWIN.Size)),
                     "ROI_Fix failed on IPEout_maxWIN");
    // Changes from maxWIN to the larger maxRoiOut frame, which includes the EIS margin; the window
    // lists are read in this frame.
    p.IPEout_maxROI = Moved(p.IPEout_maxWIN, maxWIN.Offset - s.maxRoiOut.Offset);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&p.IPEout_maxROI, Whole(s.maxRoiOut.Size)),
                     "ROI_Fix failed on IPEout_maxROI");
    return NC_LIB_SUCCESS;
}

// The VSR windows read from the stream's window lists at the IPE output's place
// and blended by the frame's VSR limit; without IPE zoom the IPE window is grown to them.
uint32_t PlanVsrWindows(Plan& p) {
    const VideoIfeStreamInitCtx580& s = *p.s;
    FLOAT2 minROI_maxROI, minCrop_maxROI, noVSR_maxROI;
    const DIM& domain = s.outDomainSize;
    // All three sizes are read at the position of the IPE output, so with a lens grid an
    // off-centre zoom gets the sizes that hold at its place in the field.
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     OUT_2_maxROI_ROI_Convert(domain, s.maxRoiOut, s.minROI_OUT, p.IPEout_maxROI, p.T, &minROI_maxROI),
                     "OUT_2_maxROI_ROI_Convert failed on minROI_maxROI");
    ZERUR_CHECK_FROM(
        kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
        OUT_2_maxROI_ROI_Convert(domain, s.maxRoiOut, s.minCrop_OUT, p.IPEout_maxROI, p.T, &minCrop_maxROI),
        "OUT_2_maxROI_ROI_Convert failed on minCrop_maxROI");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     OUT_2_maxROI_ROI_Convert(domain, s.maxRoiOut, s.noVSR_OUT, p.IPEout_maxROI, p.T, &noVSR_maxROI),
                     "OUT_2_maxROI_ROI_Convert failed on noVSR_maxROI");
    // Position of the frame's limit between no VSR and the stream's maximum: with a maximum of 1.5
    // a limit of 1.25 gives 0.5. The divisor cannot be 0 because vsrOn excludes a maximum of 1.
    // Streams without VSR use the small windows directly.
    const float t = p.vsrOn ? (p.w - 1.0f) / (s.IFE_maxVSR - 1.0f) : 1.0f;
    // A larger limit gives smaller windows, so fewer sensor pixels are enlarged: 1920 without VSR
    // and 1536 at the maximum blend to 1728 at 0.5.
    p.vsrCrop = Whole(noVSR_maxROI * (1.0f - t) + minCrop_maxROI * t);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&p.vsrCrop, Whole(s.maxRoiOut.Size)),
                     "ROI_Fix failed on vsrCropfix");
    p.vsrROI = Whole(noVSR_maxROI * (1.0f - t) + minROI_maxROI * t);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&p.vsrROI, Whole(p.vsrCrop.Size)),
                     "ROI_Fix failed on vsrROIfix");
    // Without IPE zoom the IPE output must show what the IFE delivers, so its window is widened to
    // the VSR window less the EIS margin, within maxWIN. Its place in the maxRoiOut frame has to
    // be derived again afterwards.
    if (s.ipeDzEnabled == 0u) {
        const FLOAT2 maxWinSize = p.f.maxWIN_OUT.Size;
        const FLOAT2 keep = FLOAT2{1.0f, 1.0f} - s.eisMarginRatio;
        p.IPEout_maxWIN = Non_Aligned_ROI_Crop(p.IPEout_maxWIN, f2min(keep * p.vsrROI.Size, maxWinSize), maxWinSize);
        p.IPEout_maxROI = Moved(p.IPEout_maxWIN, p.f.maxWIN_OUT.Offset - s.maxRoiOut.Offset);
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         ROI_Fix(&p.IPEout_maxROI, Whole(s.maxRoiOut.Size)), "ROI_Fix on IPEout_maxROI failed");
    }
    return NC_LIB_SUCCESS;
}

// The EIS margin around the IPE window (it follows the IPE zoom by
// eisVsVsrFactor) and the SAT margin give the ROI and crop windows, placed in OUT.
uint32_t PlanOutWindows(Plan& p) {
    const VideoIfeStreamInitCtx580& s = *p.s;
    VideoIfeCalcFrameCtx580& f = p.f;
    const FLOAT2 one = {1.0f, 1.0f};
    const FLOAT2 M = s.maxRoiOut.Size;
    // Size of the picture relative to no zoom: at an EIS zoom of 2 it is 0.5.
    const FLOAT2 a = one / f.eisZoom;
    const float b = p.eisVsVsrFactor;
    // Blends between a margin that shrinks with the zoom and one that keeps its size. At zoom 2 a
    // factor of 1 gives 0.5, a factor of 0 gives 1 and a factor of 0.5 gives 0.75; with a margin
    // ratio of 0.1 and a field of 4000 the last one leaves 300 pixels.
    const FLOAT2 c = a * b + Pair(1.0f - b);
    FLOAT2 margin = s.eisMarginRatio * c * M;
    // Share of the field that picture and margin take together: a * (1 - ratio) + ratio * c.
    // Different margin ratios in x and y make the shares differ, and the surplus is taken off the
    // margin of the axis with the larger share so that the window keeps the aspect of the field.
    const FLOAT2 e = a + s.eisMarginRatio * (c - a);
    const float d = e.x - e.y;
    if (d >= 0.0f) {
        margin.x -= d * M.x;
    } else {
        margin.y += d * M.y;
    }
    margin = Clamp<16u>(margin);
    const FLOAT2 A = f2min(margin + p.IPEout_maxROI.Size, M);
    // Adds the SAT margin around picture and EIS margin, then restores the aspect of the field and
    // its limit.
    const FLOAT2 B = Crop_size(M, f2min(A / (one - p.sMR), M), nullptr);
    // The windows must also be at least as large as the VSR plan demands, or the enlargement would
    // exceed the frame's limit. The region and the crop use different minimums and are equal when
    // B is larger than both.
    const FLOAT2 roiSize = Clamp<16u>(f2max(B, p.vsrROI.Size));
    const FLOAT2 cropSize = Clamp<16u>(f2max(B, p.vsrCrop.Size));
    p.ROI_maxROI = Non_Aligned_ROI_Crop(p.IPEout_maxROI, roiSize, M);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&p.ROI_maxROI, Whole(M)),
                     "ROI_Fix failed on ROI_maxROI");
    p.Crop_maxROI = Non_Aligned_ROI_Crop(p.IPEout_maxROI, cropSize, M);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&p.Crop_maxROI, Whole(M)),
                     "ROI_Fix failed on Crop_maxROI");

    // The windows so far are relative to maxRoiOut; adding its origin makes them absolute in the
    // undistorted domain.
    const FLOAT2 origin = s.maxRoiOut.Offset;
    p.fdROI_OUT = Moved(p.ROI_maxROI, origin);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&p.fdROI_OUT, s.maxRoiOut),
                     "ROI_Fix failed on fdROI_OUT");
    f.ROI_OUT = p.fdROI_OUT;
    // In HDR the region is the crop itself, because the HDR IPE does the fine cropping afterwards.
    // Face detection keeps the narrower region in both modes.
    if (p.hdr) {
        f.ROI_OUT = Moved(p.Crop_maxROI, origin);
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&f.ROI_OUT, s.maxRoiOut),
                         "ROI_Fix failed on ROI_OUT");
    }
    f.Crop_OUT = Moved(p.Crop_maxROI, origin);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&f.Crop_OUT, s.maxRoiOut),
                     "ROI_Fix failed on Crop_OUT");
    // The picture has to lie inside the region the IFE delivers, so it is fitted last.
    f.IPEout_OUT = Moved(p.IPEout_maxROI, origin);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&f.IPEout_OUT, f.ROI_OUT),
                     "ROI_Fix failed on IPEout_OUT");
    return NC_LIB_SUCCESS;
}

// The windows in IN and the IFE crop, aligned to 2 pixels.
uint32_t PlanInputWindows(Plan& p) {
    const VideoIfeStreamInitCtx580& s = *p.s;
    VideoIfeCalcFrameCtx580& f = p.f;
    // Status is passed along by hand because the helper has already logged its message; the second
    // translation is skipped after a failure.
    uint32_t status = ToInput(p, p.fdROI_OUT, &p.fdROI_IN, "OUT_2_IN_ROI_Translate fdROI_IN failed",
                              "ROI_Correction on fdROI_IN failed", "ROI_Fix on fdROI_IN failed");
    if (status == NC_LIB_SUCCESS) {
        status = ToInput(p, f.ROI_OUT, &f.ROI_IN, "OUT_2_IN_ROI_Translate ROI_IN failed",
                         "ROI_Correction on ROI_IN failed", "ROI_Fix on ROI_IN failed");
    }
    if (status != NC_LIB_SUCCESS) return status;
    const ROI aROI_IN = Aligned_ROI_Crop<2u>(f.ROI_IN, f.ROI_IN.Size, p.inSize);
    if (IsNaN(aROI_IN)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Aligned_ROI_Crop aROI_IN failed");
        return NC_LIB_GENERAL_ERROR;
    }
    // The candidate crop for a 1:1 scale: a window with at least the size of the full output
    // around the region.
    const ROI CropOnly_IN = Aligned_ROI_Crop<2u>(f.ROI_IN, p.fullOut, p.inSize);
    if (IsNaN(CropOnly_IN)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Aligned_ROI_Crop CropOnly_IN failed");
        return NC_LIB_GENERAL_ERROR;
    }
    const FSIZE cropOnly(f2min(CropOnly_IN.Size, p.fullOut));
    status = ToInput(p, f.Crop_OUT, &f.naCrop_IN, "OUT_2_IN_ROI_Translate naCrop_IN failed",
                     "ROI_Correction on naCrop_IN failed", "ROI_Fix on naCrop_IN failed");
    if (status != NC_LIB_SUCCESS) return status;
    // The candidate for a real downscale: output size times the least downscale, limited to the
    // sensor. Its size comes from the crop window, but it is positioned around ROI_IN so that the
    // region is inside.
    const ROI naAligned = Aligned_ROI_Crop<2u>(f.naCrop_IN, f2min(p.fullOut * p.minIFEds, p.inSize), p.inSize);
    f.Crop_IN = Aligned_ROI_Crop<2u>(f.ROI_IN, naAligned.Size, p.inSize);
    // Chooses per axis between the two. With an output of 1920 and a minimum of 1.05, a region of
    // 1800 reads 1920 pixels at 1:1, while one of 1950 reads at least 2016. A ratio in between
    // would be refused by CheckMinDownscale.
    if (aROI_IN.Size.x <= cropOnly.x) {
        f.Crop_IN.Offset.x = CropOnly_IN.Offset.x;
        f.Crop_IN.Size.x = cropOnly.x;
    }
    if (aROI_IN.Size.y <= cropOnly.y) {
        f.Crop_IN.Offset.y = CropOnly_IN.Offset.y;
        f.Crop_IN.Size.y = cropOnly.y;
    }
    // Choosing a different crop per axis can shift the borders by rounding, so the region is
    // fitted to the crop and then to the stream's largest sensor window.
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&f.ROI_IN, f.Crop_IN),
                     "ROI_Fix on ROI_IN & Crop_IN failed");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&f.ROI_IN, s.maxROI_IN),
                     "ROI_Fix on ROI_IN & maxROI_IN failed");
    // Testable in this case alone: a lens grid bends the aspect, and a zoomed window is subject to
    // more rounding.
    if (p.T == nullptr && f.eisZoom.x == 1.0f && f.eisZoom.y == 1.0f) {
        // Either direction of an aspect mismatch is refused, not only a window too tall.
        const float mismatch = f.ROI_IN.Size.y - f.ROI_IN.Size.x * f.ROI_OUT.Size.y / f.ROI_OUT.Size.x;
        if (!(std::fabs(mismatch) <= kFitTolerance)) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "ROI @ DZ=1 is not square pix");
            return NC_LIB_GENERAL_ERROR;
        }
    }
    return NC_LIB_SUCCESS;
}

// ROI_IN in the full output and in the DS4 output, with the DS4 rule.
uint32_t PlanIfeOutputs(Plan& p) {
    const VideoIfeStreamInitCtx580& s = *p.s;
    VideoIfeCalcFrameCtx580& f = p.f;
    // Carries the region from the sensor crop to pixels of the full output, scaled with the crop.
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     ROI_Convert(&s.ifeInSize, f.Crop_IN, f.ROI_IN, p.fullOut, ToFloat2(s.refRoiStride1), p.minIFEds,
                                 &f.ROI_IFEstride1, nullptr),
                     "ROI_Convert failed on ROI_IFEstride1");
    // With VSR the DS4 scaler reads a crop around the region that may shrink to minDsxCrop;
    // without it the whole output is read, and the ratio below is then exactly 4.
    f.Crop_IFEstride1 = p.vsrOn ? Non_Aligned_ROI_Crop(f.ROI_IFEstride1, s.minDsxCrop, p.fullOut) : Whole(p.fullOut);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&f.ROI_IFEstride1, f.Crop_IFEstride1),
                     "ROI_Fix failed on ROI_IFEstride1");
    const FLOAT2 dsxSize = s.dsxOutRoi.Size;
    ZERUR_CHECK_FROM(
        kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
        ROI_Convert(&p.fullOutDim, f.Crop_IFEstride1, f.ROI_IFEstride1, dsxSize, dsxSize, 0.0f, &f.ROI_DSX, nullptr),
        "ROI_Convert failed on Crop_IFEstride1");
    f.dsxRatio = f.Crop_IFEstride1.Size / dsxSize;
    const FLOAT2 ratio = f.dsxRatio;
    // HDR is included although vsrOn may be set, since its upscale happens in the IPE and the IFE
    // still delivers a plain quarter. Equality is exact because the DS4 window was made by
    // dividing the same size by 4.
    if (!p.vsrOn || p.hdr) {
        if (!(ratio.x == 4.0f && ratio.y == 4.0f)) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "IFE DS4 downscale is not 4");
            return NC_LIB_GENERAL_ERROR;
        }
    } else {
        // With IFE-side VSR the scale drops as the crop shrinks. The lower limit is 4 divided by
        // the largest VSR factor of 3 and the least downscale, less a small tolerance: about 1.327
        // for a least downscale of 1.
        const float low = 4.0f / (3.0f * p.minIFEds) - 0.00606f;
        const float high = 4.00101f;
        if (!(ratio.x >= low && ratio.x <= high && ratio.y >= low && ratio.y <= high)) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "IFE DSX > 4 or IFE DSX < 4 / IFE_maxVSR");
            return NC_LIB_GENERAL_ERROR;
        }
    }
    // DS16 is made from DS4, so its region is a quarter of the DS4 region in both offset and size.
    f.ROI_DS16 = p.hdr ? ERROR_ROI : ROI{f.ROI_DSX.Offset * 0.25f, FSIZE(f.ROI_DSX.Size * 0.25f)};
    return NC_LIB_SUCCESS;
}

// The face-detection crop and the SAT windows.
uint32_t PlanFaceDetectionAndSat(Plan& p) {
    const VideoIfeStreamInitCtx580& s = *p.s;
    VideoIfeCalcFrameCtx580& f = p.f;
    // Stays an error window when no face-detection output is requested; the filler then skips it
    // by the same size test.
    f.fdCrop_IN = ERROR_ROI;
    if (NonZero(s.fdOutSize)) {
        // Sizes in whole pixels: the range check of that form and its message.
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         Input_Range(s.fdOutSize, MinImage, s.ifeInSize, nullptr), "Input_Range failed on FdOut");
        const FLOAT2 fd = ToFloat2(s.fdOutSize);
        const ROI aFD = Aligned_ROI_Crop<2u>(p.fdROI_IN, p.fdROI_IN.Size, p.inSize);
        // The same scale rule as for the main crop, in pixels of this output. With an output of
        // 640 and a minimum of 1.05, a region of 600 is widened to 640 and read at 1:1, while 640
        // or more asks for at least 672.
        const FLOAT2 wide = f2min(ToFloat2(ceil_pxl<2u, 2u>(fd * p.minIFEds)), p.inSize);
        const FLOAT2 minFd = {aFD.Size.x < fd.x ? fd.x : wide.x, aFD.Size.y < fd.y ? fd.y : wide.y};
        f.fdCrop_IN = Aligned_ROI_Crop<2u>(aFD, minFd, p.inSize);
    }
    // Without a SAT margin the SAT region and the output field of view are both the full region.
    f.satROI = f.ROI_IFEstride1;
    f.outFOV = f.ROI_IFEstride1;
    if (p.sMR.x != 0.0f || p.sMR.y != 0.0f) {
        const FLOAT2 one = {1.0f, 1.0f};
        FLOAT2 smf;
        // Share of the region that the picture with its EIS margin takes up. The SAT margin makes
        // up the rest, so the field of view is reduced by that share and centred in the region.
        ZERUR_CHECK_FROM(
            kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
            Input_Range(f.IPEout_OUT.Size / (one - s.eisMarginRatio) / f.ROI_OUT.Size, FLOAT2{0.0f, 0.0f}, one, &smf),
            "Input Range failed on sMarginFactor");
        f.outFOV.Size = FSIZE(smf * f.ROI_IFEstride1.Size);
        f.outFOV.Offset = f.ROI_IFEstride1.Offset + (f.ROI_IFEstride1.Size - f.outFOV.Size) * 0.5f;
    }
    return NC_LIB_SUCCESS;
}

bool GridRoiFlow(uint32_t flow) {
    return flow == ZURUDI_VIDEO_EIS_POST_IPE_UNDISTORTED || flow == ZURUDI_VIDEO_NO_EIS_IPE_UNDISTORTED ||
           flow == ZURUDI_STILL_PREVIEW_IPE_UNDISTORTED;
}

// The ICA grid ROI of the undistorted flows and of the distorted still preview.
uint32_t PlanGridRoi(Plan& p) {
    const VideoIfeStreamInitCtx580& s = *p.s;
    VideoIfeCalcFrameCtx580& f = p.f;
    // Cleared domains and windows remain for the flows without a grid ROI, and gridEnabled tells
    // the filler to write zeros.
    f.gridOutDomain = f.gridCropDomain = DIM{0u, 0u};
    f.gridOutRoi = f.gridCropRoi = ROI{{0.0f, 0.0f}, Unchecked(FLOAT2{0.0f, 0.0f})};
    p.gridEnabled = false;
    if (GridRoiFlow(s.flowMode)) {
        // The IFE plan already used the lens grid here, so the sensor window and the output window
        // of the frame form a matching pair.
        f.gridOutRoi = f.ROI_IN;
        f.gridOutDomain = s.ifeInSize;
        f.gridCropRoi = f.ROI_OUT;
        f.gridCropDomain = s.outDomainSize;
        p.gridEnabled = true;
    } else if (s.flowMode == ZURUDI_STILL_PREVIEW_IPE_DISTORTED) {
        // The plan ran without the grid in this flow, so the pair is built with the caller's
        // grids: forward to the undistorted domain, cut to it, then back to the sensor. The second
        // step makes the sensor side match the cut window.
        ROI ldc = IN_2_OUT_ROI_Translate(s.ifeInSize, s.outDomainSize, f.ROI_IN, p.ldFullInToOut);
        if (IsNaN(ldc)) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "IN_2_OUT_ROI_Translate(ROI_IN) failed");
            return NC_LIB_GENERAL_ERROR;
        }
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&ldc, Whole(p.outSize)),
                         "ROI_Fix failed on ldc_OutROI.Size");
        f.gridCropRoi = ldc;
        f.gridCropDomain = s.outDomainSize;
        f.gridOutRoi = OUT_2_IN_ROI_Translate(s.ifeInSize, s.outDomainSize, ldc, p.ldFullOutToIn);
        if (IsNaN(f.gridOutRoi)) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "OUT_2_IN_ROI_Translate(ldc_OutROI) failed");
            return NC_LIB_GENERAL_ERROR;
        }
        f.gridOutDomain = s.ifeInSize;
        p.gridEnabled = true;
    }
    return NC_LIB_SUCCESS;
}

// The ICA downscale and the IFE VSR upscale within their limits.
uint32_t CheckScales(Plan& p) {
    const VideoIfeStreamInitCtx580& s = *p.s;
    const FLOAT2 one = {1.0f, 1.0f};
    const FLOAT2 refStride1 = ToFloat2(s.refRoiStride1);
    // Divides the stream's largest ICA downscale by the one of this frame. A result below 1 means
    // that the frame needs more downscale than the stream was planned for.
    ZERUR_CHECK_FROM(
        kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
        Input_Range(s.maxIfeIcaDS / f2max(p.f.ROI_IN.Size / refStride1, 1.0f), one, s.maxIfeIcaDS, nullptr),
        "Input_Range failed on maxIfeIcaDS");
    // Checked without a lens grid alone, where the region's size follows directly from the zoom;
    // the small allowance covers pixel rounding.
    if (p.vsrOn && p.T == nullptr) {
        ZERUR_CHECK_FROM(
            kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
            Input_Range(f2max(refStride1 / p.f.ROI_IFEstride1.Size, 1.0f), one, Pair(s.IFE_maxVSR + 0.00808f), nullptr),
            "Input_Range failed on ifeVSR");
    }
    return NC_LIB_SUCCESS;
}

// Every rule of the frame is checked; the statuses of the failed ones are summed.
uint32_t ValidateFrame(Plan& p) {
    const VideoIfeStreamInitCtx580& s = *p.s;
    const VideoIfeCalcFrameCtx580& f = p.f;
    const auto in = [](const ROI& r, const ROI& b) { return ROI_Validation(r, b, ROI_INSIDE, OFFSET_ANY, kRangeTolerance); };
    const ROI fullOut = Whole(p.fullOut);
    const ROI ds4Valid = Whole(p.ds4Valid);
    // Summing relies on success being zero, so the return value says that something failed but is
    // not a specific status code.
    uint32_t sum = in(f.ROI_IN, s.maxROI_IN);
    sum += in(p.dzWIN_maxWIN, Whole(f.maxWIN_OUT.Size));
    sum += ROI_Validation(f.maxWIN_OUT, Whole(p.outSize), ROI_INSIDE, OFFSET_CENTERED, kRangeTolerance);
    sum += in(f.ROI_OUT, s.maxRoiOut);
    sum += in(f.Crop_IN, Whole(p.inSize));
    sum += in(f.ROI_IN, f.Crop_IN);
    // The stream windows are tested again along with the frame's, which catches a stream record
    // that was altered or only partly set up.
    sum += in(s.maxRoiStride1, fullOut);
    sum += in(f.Crop_IFEstride1, fullOut);
    sum += in(f.ROI_IFEstride1, f.Crop_IFEstride1);
    sum += in(s.maxRoiDs4, ds4Valid);
    // The DS4 region is bounded by the valid image when the scale is a fixed 4, and by the
    // stream's DS4 window when IFE-side VSR varies the scale.
    sum += in(f.ROI_DSX, (!p.vsrOn || p.hdr) ? ds4Valid : s.maxRoiDs4);
    if (!p.hdr) {
        const ROI ds16Valid = Whole(p.ds16Valid);  // there is no DS16 output in HDR
        sum += in(s.maxRoiDs16, ds16Valid);
        sum += in(f.ROI_DS16, !p.vsrOn ? ds16Valid : s.maxRoiDs16);
    }
    sum += in(f.satROI, fullOut);
    sum += in(f.outFOV, f.satROI);
    // The smallest IFE crop: the sensor when the crop is the sensor, the full output when the ROI
    // fits it, else the VSR reference downscaled by the least IFE downscale.
    const FLOAT2 refStride1 = ToFloat2(s.refRoiStride1);
    auto least = [&](float crop, float sensor, float roi, float full, float ref) {
        // With an output of 1920, a reference of 1900 and a minimum of 1.05 the least crop is 1920
        // for a region that fits the output, and 1995 for a larger one.
        return crop >= sensor ? sensor : roi <= full ? full : ref * p.minIFEds;
    };
    const FLOAT2 L = {least(f.Crop_IN.Size.x, p.inSize.x, f.ROI_IN.Size.x, p.fullOut.x, refStride1.x),
                      least(f.Crop_IN.Size.y, p.inSize.y, f.ROI_IN.Size.y, p.fullOut.y, refStride1.y)};
    sum += Input_Range(f.Crop_IN.Size, L, p.inSize, nullptr);
    // Covers the same flows for which PlanGridRoi filled the windows; in the others the domains
    // are 0 x 0 and there is nothing to test.
    if (s.flowMode == ZURUDI_VIDEO_EIS_POST_IPE_UNDISTORTED || s.flowMode >= ZURUDI_VIDEO_NO_EIS_IPE_UNDISTORTED) {
        sum += in(f.gridOutRoi, Whole(f.gridOutDomain));
        sum += in(f.gridCropRoi, Whole(f.gridCropDomain));
    }
    if (sum != 0u) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "IFE per frame validation failed");
        return sum;
    }
    return NC_LIB_SUCCESS;
}

// The IFE scaler downscales by 1 or by at least the least IFE downscale.
uint32_t CheckMinDownscale(Plan& p) {
    // A separate step after the containment checks, so this hardware limit is reported under its
    // own message.
    if (BelowMinDownscale(p.f.Crop_IN.Size, p.inSize, p.fullOut, p.minIFEds)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "IFE MNDS min downscale violation");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

}  // namespace ife_frame
}  // namespace

uint32_t ZurUdiVideoIfeCalcFrame(const ZurUdiVideoIfeStreamCfg* streamConfig, const ZeRurRoi1x1* zoomWindow,
                                 const ZeRurFloat2_t* satWindowSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                                 const ZeRurIcaGrid_t* ldFullInToOut, float eisVsVsrFactor, float vsrLimit,
                                 uint64_t frameNum, ZurUdiVideoIfeFrameCfg* out) {
    using namespace ife_frame;
    if (streamConfig == nullptr || zoomWindow == nullptr || out == nullptr) {
        ZERUR_LOG_NULL_POINTER(streamConfig == nullptr ? "streamConfig" : zoomWindow == nullptr ? "zoomWindow" : "out");
        return NC_LIB_INVALID_INPUT;
    }
    // Zero-initialised, so optional windows that a step leaves out do not hold stray values. The
    // stream context is referenced and not copied, so the stream record must stay unchanged during
    // the call.
    Plan p{};
    p.s = &streamConfig->ctx;
    p.zoomWindow = zoomWindow;
    p.satWindowSize = satWindowSize;
    p.ldFullOutToIn = ldFullOutToIn;
    p.ldFullInToOut = ldFullInToOut;
    p.eisVsVsrFactor = eisVsVsrFactor;
    p.vsrLimit = vsrLimit;
    using Step = uint32_t (*)(Plan&);
    // The steps in the order of the plan; the first failure ends the frame.
    static constexpr Step kSteps[] = {ReadStream,     CheckZoom,        PlaceZoom,      PlanIpeOutput,
                                      PlanVsrWindows, PlanOutWindows,   PlanInputWindows, PlanIfeOutputs,
                                      PlanFaceDetectionAndSat,          PlanGridRoi,    CheckScales,
                                      ValidateFrame,  CheckMinDownscale};
    // Each step uses windows that earlier ones left in the plan, so the table order is part of the
    // algorithm: zoom, IPE output, VSR sizes, output windows, sensor windows, then the ports. The
    // checks come last because they compare the finished windows.
    for (Step step : kSteps) {
        const uint32_t status = step(p);
        if (status != NC_LIB_SUCCESS) return status;
    }
    // The caller's record is first touched here. The filler reads the context from its final place
    // and can still fail, so *out is valid for success alone.
    out->ctx = p.f;
    return FillIfeFrameCfg(&out->ctx, streamConfig, p.s, satWindowSize, frameNum, p.gridEnabled, out);
}

uint32_t ZurUdiInternal_GetParamsFromContext(const ZurUdiVideoIfeStreamCfg* streamConfig, ZeRurFloat2_t& minIpeVsrUs,
                                             ZeRurFloat2_t& ppsDownscale, ZeRurFloat2_t& maxWinSize,
                                             ZeRurFloat2_t& minDsxCrop, ROI* minRois) {
    if (streamConfig == nullptr || minRois == nullptr) {
        ZERUR_LOG_NULL_POINTER(streamConfig == nullptr ? "streamConfig" : "minRois");
        return NC_LIB_INVALID_INPUT;
    }
    const VideoIfeStreamInitCtx580& c = streamConfig->ctx;
    minIpeVsrUs = ToZeRur(c.minIpeVsrUs);
    ppsDownscale = ToZeRur(c.ppsDownscale);
    maxWinSize = ToZeRur(c.maxWIN_OUT.Size);
    minDsxCrop = ToZeRur(c.minDsxCrop);
    // Copies the whole list of nine windows, so the caller's array must have room for all of them.
    // Without a lens grid entries 1 to 8 are error windows.
    std::memcpy(minRois, c.minROI_OUT, sizeof(c.minROI_OUT));
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// EIS and CVP
// ---------------------------------------------------------------------------------------------
uint32_t ZurUdiVideoEisCalcFrame(const ZurUdiVideoIfeFrameCfg* ifeFrameCfg, const ZeRurImageSize_t* outSize,
                                 const ZeRurIcaGrid_t* ldFullOutToIn, const ZeRurIcaGrid_t* ldFullInToOut,
                                 float fovcRatio, ZurUdiVideoEisFrameCfg* out) {
    const char* const fn = "ZurUdiVideoEisCalcFrame";
    if (ifeFrameCfg == nullptr || outSize == nullptr || out == nullptr) {
        ZERUR_LOG_NULL_POINTER(ifeFrameCfg == nullptr ? "ifeFrameCfg" : outSize == nullptr ? "outSize" : "out");
        return NC_LIB_INVALID_INPUT;
    }
    // The field-of-view compensation ratio shrinks the output by 1 - fovcRatio; NaN and ratios
    // outside [0, 1) give no usable window.
    if (!(fovcRatio >= 0.0f && fovcRatio < 1.0f)) {
        ZERUR_LOG_ERROR("Invalid fovcRatio: %f", static_cast<double>(fovcRatio));
        return NC_LIB_INVALID_INPUT;
    }
    const VideoIfeCalcFrameCtx580& f = ifeFrameCfg->ctx;
    const uint64_t frameNum = ifeFrameCfg->frameNum;
    // Enlargement factor of the field-of-view compensation: a ratio of 0.2 gives 1.25. The windows
    // below are divided by it.
    const float k = 1.0f / (1.0f - fovcRatio);
    VideoEisCalcFrameCtx e{};
    // The windows begin as errors and the sizes as zero; the filler goes by the sizes, so a flow
    // that skips a stage ends with a cleared record and not with error windows.
    e.eisPreCropDistorted = e.eisPreCropUndistorted = e.eisOutCropFOV = ERROR_ROI;
    e.ersPreCropDistorted = e.ersPreCropUndistorted = ERROR_ROI;
    const uint32_t flow = f.flowMode;
    // The still previews have neither EIS nor ERS windows; with the sizes still zero the filler
    // writes empty configurations and the frame number.
    if (flow == ZURUDI_STILL_PREVIEW_IPE_DISTORTED || flow == ZURUDI_STILL_PREVIEW_IPE_UNDISTORTED) {
        return FillEisFrameCfg(&e, frameNum, out);
    }
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     ERS_Windows(ZurUdiVideoFlowMode(flow), f.ifeInSize, f.ROI_IN, f.outDomainSize, f.ROI_OUT,
                                 ldFullOutToIn, ldFullInToOut, &e),
                     "ERS_Windows failed");
    // EIS after the IPE reads the finished IPE image, so input and output are the whole image and
    // the output window is a centred part of it.
    if (flow == ZURUDI_VIDEO_EIS_POST_IPE_DISTORTED || flow == ZURUDI_VIDEO_EIS_POST_IPE_UNDISTORTED) {
        const DIM E = {outSize->widthPixels, outSize->heightLines};
        e.eisInSize = e.eisOutSize = E;
        e.eisPreCropDistorted = e.eisPreCropUndistorted = Whole(ToFloat2(E));
        // eisZoom / ipeZoom undoes the widening that PlanIpeOutput made. With a minimum margin of
        // 0.1, an effective one of 0.2 and an image of 1920, this is 1 / 1.125 * 0.9 * 1920 =
        // 1536, or 80 percent; a compensation ratio of 0.2 reduces it further to 1228.8.
        FSIZE size(Clamp<16u>(f.eisZoom / f.ipeZoom * (1.0f - f.minMarginRatio.x) * ToFloat2(E)) / k);
        e.eisOutCropFOV.Offset = Clamp<16u>((ToFloat2(E) - size) * 0.5f);
        e.eisOutCropFOV.Size = FSIZE(Clamp<16u>(size));
    } else if (flow == ZURUDI_VIDEO_WITH_INLINE_EIS) {
        // Inline EIS works on the sensor image, so its windows are those of the IFE frame.
        e.eisInSize = f.ifeInSize;
        e.eisPreCropDistorted = f.ROI_IN;
        e.eisOutSize = f.outDomainSize;
        e.eisPreCropUndistorted = f.ROI_OUT;
        if (f.ifeOutPort <= 1u) {
            ROI fov = f.IPEout_OUT;
            // Port 0 applies the field-of-view compensation to the window, shrinking it about its
            // centre; port 1 passes the IPE window on unchanged.
            if (f.ifeOutPort == 0u) {
                fov.Size = FSIZE(f.IPEout_OUT.Size / k);
                fov.Offset = f.IPEout_OUT.Offset + (f.IPEout_OUT.Size - fov.Size) * 0.5f;
            }
            // The output window is stored relative to the undistorted pre-crop, which is the
            // domain the filler normalises it with.
            e.eisOutCropFOV.Offset = Clamp<16u>(fov.Offset - f.ROI_OUT.Offset);
            e.eisOutCropFOV.Size = FSIZE(Clamp<16u>(fov.Size));
        }
    }
    const auto in = [](const ROI& r, const DIM& d) {
        return ROI_Validation(r, Whole(ToFloat2(d)), ROI_INSIDE, OFFSET_ANY, kRangeTolerance);
    };
    uint32_t sum = 0u;
    // Inline EIS is the one flow below this value that reaches the point; its ERS windows are
    // covered by the containment test further down.
    if (flow >= ZURUDI_VIDEO_EIS_POST_IPE_DISTORTED) {
        sum += in(e.ersPreCropDistorted, e.ersInSize) + in(e.ersPreCropUndistorted, e.ersOutSize);
    }
    if (flow <= ZURUDI_VIDEO_EIS_POST_IPE_UNDISTORTED) {
        sum += in(e.eisPreCropDistorted, e.eisInSize) + in(e.eisPreCropUndistorted, e.eisOutSize);
        sum += ROI_Validation(e.eisOutCropFOV, Whole(e.eisPreCropUndistorted.Size), ROI_INSIDE, OFFSET_ANY,
                              kRangeTolerance);
    }
    // Both windows come from the same sensor region here, so the EIS crop must lie within the ERS
    // crop.
    if (flow == ZURUDI_VIDEO_WITH_INLINE_EIS) {
        sum += ROI_Validation(e.eisPreCropDistorted, e.ersPreCropDistorted, ROI_INSIDE, OFFSET_ANY, kRangeTolerance);
    }
    if (sum != 0u) {
        ZERUR_LOG_ERROR("ROI_Validation failed on EIS ROIs");
        return sum;
    }
    return FillEisFrameCfg(&e, frameNum, out);
}

uint32_t ZurUdiVideoCvpStreamInit(const ZurUdiVideoIfeStreamCfg* ifeStreamCfg, ZurUdiVideoCvpStreamCfg* cvpStreamCfg) {
    const char* const fn = "ZurUdiVideoCvpStreamInit";
    if (ifeStreamCfg == nullptr || cvpStreamCfg == nullptr) {
        ZERUR_LOG_NULL_POINTER(ifeStreamCfg == nullptr ? "ifeStreamCfg" : "cvpStreamCfg");
        return NC_LIB_INVALID_INPUT;
    }
    const VideoIfeStreamInitCtx580& c = ifeStreamCfg->ctx;
    const FLOAT2 S = c.fullFovSize;
    // The CVP works on a quarter of the full field, which has to fit the size limits of the block.
    const FLOAT2 D4 = S / 4.0f;
    const FLOAT2 dmeMin = ToFloat2(DMEminIN);
    const FLOAT2 dmeMax = ToFloat2(DMEmaxIN);
    // Two factors at least 1: u enlarges a quarter field that is too small on an axis, v reduces
    // one that is then too large. If the width is half the minimum and the height is sufficient, u
    // is 2. Their quotient is one scale for both axes.
    const float u = std::max(std::max(dmeMin.x / D4.x, dmeMin.y / D4.y), 1.0f);
    const float v = std::max(std::max(u * D4.x / dmeMax.x, u * D4.y / dmeMax.y), 1.0f);
    const float icaScale = u / v;
    const DIM evenOut = round_pxl<2u>(D4 * icaScale);
    // Rounding to even can fall just below the minimum, so the size is raised to it again.
    const DIM icaOut = {std::max(evenOut.x, DMEminIN.x), std::max(evenOut.y, DMEminIN.y)};
    // When both factors are active the field is too long and narrow to satisfy both limits with
    // one scale, and the range check is left out for that case.
    if (!(u > 1.0f && v > 1.0f)) {
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, Image_Validation(icaOut, DMEminIN, DMEmaxIN),
                         "Image_Validation failed on ICAcOut");
    }
    const FLOAT2 fullFov = c.hdrEnabled != 0u ? c.hdrFullFovSize : S;
    // Converts CVP coordinates into full-field pixels. In HDR the motion applies to the field
    // before the upscale, so that size is used.
    const FLOAT2 coarse2full = fullFov / ToFloat2(icaOut);
    // The coarse output must fit into half of the field at the same scale, which holds because it
    // started as a quarter of it; the minimum size could otherwise push it past.
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     ROI_Validation(Whole(ToFloat2(icaOut)), Whole(ToFloat2(ceil_pxl<2u, 2u>(S * icaScale / 2.0f))),
                                    ROI_INSIDE, OFFSET_ANY, kRangeTolerance),
                     "ROI_Validation failed on ICAcOut");
    cvpStreamCfg->cvpDsOutSize = ifeStreamCfg->ifeOutDS4Size;
    cvpStreamCfg->cvpIcaOutSize = ToImageSize(icaOut);
    cvpStreamCfg->icaOutDim = ToImageSize(icaOut);
    cvpStreamCfg->icaScale = icaScale;
    cvpStreamCfg->icaOutRoi = Whole(ToFloat2(icaOut));
    cvpStreamCfg->coarse2fullScale = coarse2full;
    return NC_LIB_SUCCESS;
}

uint32_t ZurUdiVideoCvpCalcFrame(const ZurUdiVideoCvpStreamCfg* cvpConfig, const ZurUdiVideoIfeFrameCfg* ifeFrameCfg,
                                 float cvpDsRatio, ZurUdiVideoCvpFrameCfg* out) {
    const char* const fn = "ZurUdiVideoCvpCalcFrame";
    if (cvpConfig == nullptr || ifeFrameCfg == nullptr || out == nullptr) {
        ZERUR_LOG_NULL_POINTER(cvpConfig == nullptr ? "cvpConfig" : ifeFrameCfg == nullptr ? "ifeFrameCfg" : "out");
        return NC_LIB_INVALID_INPUT;
    }
    const VideoIfeCalcFrameCtx580& f = ifeFrameCfg->ctx;
    const FLOAT2 ds4 = ToFloat2(f.ifeDs4Size);
    // Extra downscale before the CVP: the caller's ratio, corrected for how much of the crop the
    // window takes and for the scale DS4 already has. It is at least 1, so this path does not
    // enlarge.
    const FLOAT2 s = f2max(f.naCrop_IN.Size * cvpDsRatio / f.Crop_IN.Size / f.dsxRatio, 1.0f);
    DIM P = ceil_pxl<2u, 2u>(ds4 / s);
    const FLOAT2 q = ds4 / ToFloat2(P);
    ROI R = f.ROI_DSX;
    DIM dsOut = P;
    // A ratio of exactly 1 means that the DS4 image can be read directly. The output size 0 x 0
    // then tells the caller that no extra downscale takes place.
    if (q.x == 1.0f && q.y == 1.0f) {
        P = f.ifeDs4Size;
        dsOut = {0u, 0u};
    } else {
        // Sampling offset of the reduced image, depending on how many halvings the ratio spans: 2
        // gives 1 / 4 = 0.25, 3 gives 0.5 / 6, about 0.083, and 8 gives 1 / 8 = 0.125.
        const auto offset = [](float qa) {
            return qa <= 2.0f ? (qa - 1.0f) / (2.0f * qa) : qa <= 4.0f ? (qa / 2.0f - 1.0f) / (2.0f * qa) : (qa / 4.0f - 1.0f) / qa;
        };
        R.Size = FSIZE(f.ROI_DSX.Size / q);
        R.Offset = {offset(q.x), offset(q.y)};
    }
    const FLOAT2 Pf = ToFloat2(P);
    // The window is a divisor below and therefore must be at least one pixel in size and not
    // larger than its image.
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     Input_Range(R.Size, FLOAT2{1.0f, 1.0f}, Pf, nullptr), "ROI_Validation failed on ROI_ICAcIn.Size");
    ZurUdiIcaMapping& m = out->cvpIcaMapping;
    m.inputImageSize = ToImageSize(P);
    // The valid part ends where the window ends, rounded to whole pixels.
    m.inputValidSize = ToImageSize(dround(R.Offset + R.Size));
    // States the image in units of the window, the reverse of the usual order. A window at 24 with
    // size 240 in a 480 wide image gives an offset of -0.1 and a size of 2.
    m.inputImageRoi = {ToZeRur(FLOAT2{0.0f, 0.0f} - R.Offset / R.Size), ToZeRur(Pf / R.Size)};
    m.outputImageSize = cvpConfig->cvpIcaOutSize;
    m.outputImageRoi = Norm(cvpConfig->icaOutRoi, cvpConfig->icaOutRoi.Size);
    out->cvpDsOutSize = ToImageSize(dsOut);
    out->coarse2fullScale = ToZeRur(cvpConfig->coarse2fullScale);
    // Centre of the coarse image, the point that goes with the coarse2fullScale stored beside it.
    out->coarseCenter = ToZeRur(ToFloat2(cvpConfig->icaOutDim) / 2.0f);
    out->frameNum = ifeFrameCfg->frameNum;
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// IPE stream set-up
// ---------------------------------------------------------------------------------------------
namespace {

// ceil_to<2> per part: the value itself rounded up to even, no epsilon.
DIM CeilTo2(const FLOAT2& v) { return {ceil_to(v.x, 2u), ceil_to(v.y, 2u)}; }
ROI Scaled(const ROI& r, float f) { return {r.Offset * f, FSIZE(r.Size * f)}; }

// The MFHDR part of the context and its checks; the count of failed checks or a status.
uint32_t PlanHdrIpe(const VideoIfeStreamInitCtx580& c, VideoIpeStreamInitCtx580& x) {
    const char* const fn = "ZurUdiVideoIpeStreamInit";
    const FLOAT2 one = {1.0f, 1.0f};
    const FLOAT2 H = c.hdrStride1Size;
    // Sizes of the HDR stage: the stride-1 image rounded up to even, its quarter, the quarter of
    // the enlarged output when the IPE upscales, and a quarter of that. B and C are the same size
    // without an upscale.
    const DIM A = ceil_pxl<2u, 2u>(H);
    const DIM B = ceil_pxl<2u, 2u>(ToFloat2(A) * 0.25f);
    const DIM C = c.maxIpeVsr == 1.0f ? B : ceil_pxl<2u, 2u>(c.icaOutSize * 0.25f);
    const DIM D = ceil_pxl<2u, 2u>(ToFloat2(C) * 0.25f);
    const FSIZE S(c.hdrFullFovSize);
    ROI R1;
    R1.Size = S;
    // Reduces to (H - S) / 2, the field centred on the HDR output. The field includes the EIS
    // margin, so the offset is normally negative: an H of 1920 and an S of 2134 give -107.
    R1.Offset = (ToFloat2(A) - S) * 0.5f - (ToFloat2(A) - H) * 0.5f;
    const FLOAT2 Q = c.icaOutStride4Roi.Size;
    ROI R2;
    // The same relation at stride 4: the output region with its margin added. A region of 480 with
    // a margin of 0.1 becomes about 533.3 at an offset of -26.7.
    R2.Size = FSIZE(Q / (one - c.eisMarginRatio));
    R2.Offset = (Q - R2.Size) * 0.5f;
    x.hdrFullSize = A;
    x.hdrDS4Size = B;
    x.hdrDS16Size = D;
    x.hdrMaxIcaRoi = R1;
    x.maxIcaRoiMfhdrSize = S;
    x.hdrStride1Size = c.hdrStride1Size;
    // The temporal stage that follows reads the HDR stage's images, so these regions and sizes
    // serve as its input in place of the IFE windows.
    x.hdrIcaInRoiFull = R1;
    x.hdrIcaInRoiDs4 = R2;
    x.hdrIcaInRoiDs16 = Scaled(R2, 0.25f);
    x.hdrInFullSize = A;
    x.hdrInDS4Size = C;
    x.hdrInDS16Size = D;
    x.hdrMaxIcaRoiDs4 = Scaled(R1, 0.25f);
    x.minCropHdrStride1 = c.minCropHdrStride1;
    x.icaOutStride4Roi = c.icaOutStride4Roi;

    const FLOAT2 a = ToFloat2(A);
    const FLOAT2 maxA = ToFloat2(ceil_pxl<2u, 2u>(c.icaOutSize));
    // The stride-1 image may be up to two pixels smaller than the reference without its margin,
    // but not larger than the enlarged output rounded up to even.
    uint32_t failed = CountFailed(Image_Validation(a, (one - c.eisMarginRatio) * ToFloat2(c.refRoiStride1) - Pair(2.0f), maxA));
    failed += CountFailed(Image_Validation(a, ToFloat2(ceil_pxl<2u, 2u>(H)), maxA));
    failed += CountFailed(Image_Validation(a, a, a));
    failed += CountFailed(ROI_Validation(c.hdrStride1Roi, Whole(a), ROI_INSIDE, OFFSET_TOP_LEFT, kRangeTolerance));
    failed += CountFailed(ROI_Validation(c.icaOutStride4Roi, Whole(ToFloat2(C)), ROI_INSIDE, OFFSET_TOP_LEFT, kRangeTolerance));
    // ROI_OUTSIDE reverses the containment: the field has to cover the output and share its
    // centre, otherwise the EIS margin would be missing on one side.
    failed += CountFailed(ROI_Validation(R1, Whole(c.hdrStride1Roi.Size), ROI_OUTSIDE, OFFSET_CENTERED, kRangeTolerance));
    failed += CountFailed(ROI_Validation(R2, c.icaOutStride4Roi, ROI_OUTSIDE, OFFSET_CENTERED, kRangeTolerance));
    failed += CountFailed(ROI_Validation(Scaled(R2, 0.25f), Scaled(c.icaOutStride4Roi, 0.25f), ROI_OUTSIDE,
                                         OFFSET_CENTERED, kRangeTolerance));
    if (failed != 0u) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "MFHDR IPE Verification failed.");
        return failed;
    }
    // Both IPE stages must agree on the size: the HDR output times the least IPE upscale has to
    // give the output the temporal stage was planned for.
    const FLOAT2 scaled = Clamp<16u>(H * c.minIpeVsrUs);
    if (!(std::fabs(scaled.x - c.icaOutSize.x) <= kRangeTolerance &&
          std::fabs(scaled.y - c.icaOutSize.y) <= kRangeTolerance)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Mismatch between MFHDR and MCTF IPEs");
        return NC_LIB_GENERAL_ERROR;
    }
    // The crop may be reduced to stride 4 by at least 4 divided by the largest upscale: a factor
    // of 1.25 allows a ratio down to 3.2. The tolerance keeps float error from failing a crop that
    // lies exactly on the limit.
    const float r = 4.0f / c.maxIpeVsr - kRangeTolerance;
    const FLOAT2 dsx = c.minCropHdrStride1.Size / c.icaOutStride4Roi.Size;
    if (dsx.x < r || dsx.y < r) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid IPE DSX crop size");
        return NC_LIB_GENERAL_ERROR;
    }
    // The stride-4 region must begin at the image corner and match a quarter of the stride-1 size,
    // because the frame calculation halves nothing further and uses it unshifted.
    const FLOAT2 diff = H * c.minIpeVsrUs * 0.25f - c.icaOutSize * 0.25f;
    if (std::fabs(diff.x) > kRangeTolerance || std::fabs(diff.y) > kRangeTolerance ||
        c.icaOutStride4Roi.Offset.x != 0.0f || c.icaOutStride4Roi.Offset.y != 0.0f) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid HDRstride1 size");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

}  // namespace

uint32_t ZurUdiVideoIpeStreamInit(const ZurUdiVideoIfeStreamCfg* ifeConfig, const ZurUdiIpeParams* ipeParams,
                                  ZurUdiVideoIpeStreamCfg* ipeConfig) {
    // The IPE request is read unconditionally, so a missing one is refused with the records.
    if (ifeConfig == nullptr || ipeConfig == nullptr || ipeParams == nullptr) {
        ZERUR_LOG_NULL_POINTER(ifeConfig == nullptr ? "ifeConfig" : ipeConfig == nullptr ? "ipeConfig" : "ipeParams");
        return NC_LIB_INVALID_INPUT;
    }
    const VideoIfeStreamInitCtx580& c = ifeConfig->ctx;
    // Written in place, unlike the IFE set-up with its local context. After a failure the record
    // may be partly filled and must not be used for frames.
    VideoIpeStreamInitCtx580& x = ipeConfig->ctx;
    const bool hdr = c.hdrEnabled != 0u;
    const FLOAT2 m = c.eisMarginRatio;
    const bool noMargin = m.x == 0.0f && m.y == 0.0f;
    DIM tfFull;
    if (hdr) {
        // Returns either a status or a number of failed checks; both are handed on, so callers
        // should compare with success and not with particular codes.
        const uint32_t status = PlanHdrIpe(c, x);
        if (status != NC_LIB_SUCCESS) return status;
        tfFull = CeilTo2(c.icaOutSize);
    } else {
        // Clears what an earlier HDR set-up may have left in the same record.
        x.hdrFullSize = x.hdrDS4Size = x.hdrDS16Size = DIM{0u, 0u};
        x.hdrInFullSize = x.hdrInDS4Size = x.hdrInDS16Size = DIM{0u, 0u};
        x.maxIcaRoiMfhdrSize = Unchecked(FLOAT2{kNaN, kNaN});
        x.hdrMaxIcaRoi = x.hdrIcaInRoiFull = x.hdrIcaInRoiDs4 = x.hdrIcaInRoiDs16 = ERROR_ROI;
        x.hdrMaxIcaRoiDs4 = x.minCropHdrStride1 = x.icaOutStride4Roi = ERROR_ROI;
        if (noMargin) {
            tfFull = CeilTo2(c.icaOutSize);
        } else {
            // With an inline EIS margin the stride-1 image is aligned to 32 pixels; the ICA field
            // with its margin must still cover it.
            tfFull = ceil_pxl<32u, 32u>(c.icaOutSize);
            const FLOAT2 cover = c.icaOutSize / (FLOAT2{1.0f, 1.0f} - m) - ToFloat2(tfFull);
            if (cover.x < 0.0f || cover.y < 0.0f) {
                ZERUR_LOG_ERROR("Inline EIS & Non-HDR - EIS margin @ ICAfov is too small");
                return NC_LIB_INVALID_INPUT;
            }
        }
    }
    // Both smaller sizes are taken from the stride-1 image directly. The check at the end demands
    // that DS16 equals a quarter of DS4, so rounding twice must not give another size than
    // rounding once.
    const DIM tfDs4 = ceil_pxl<2u, 2u>(ToFloat2(tfFull) * 0.25f);
    const DIM tfDs16 = ceil_pxl<2u, 2u>(ToFloat2(tfFull) * 0.0625f);
    // Stored without the FSIZE constructor so that the planned field keeps its exact fractional
    // size for the frame windows.
    x.maxIcaRoiMctfSize = Unchecked(c.fullFovSize);
    x.icaOutSize = c.icaOutSize;
    x.ifeFullValidSize = get_pixels(c.fullOutRoi.Size);
    x.ifeFullSize = c.ifeFullSize;
    x.ifeDs4Size = c.ifeDs4Size;
    x.ifeDs16Size = c.ifeDs16Size;
    // The first request alone describes the outputs of this IPE; a caller with several IPEs makes
    // one call for each and passes the matching entry.
    x.ipeParams = ipeParams[0];
    x.dispOutSize = ipeParams[0].dispOutSize;
    x.maxIpeVsr = c.maxIpeVsr;
    ipeConfig->tfOutFullSize = ToImageSize(tfFull);
    ipeConfig->tfOutDS4Size = ToImageSize(tfDs4);
    ipeConfig->tfOutDS16Size = ToImageSize(tfDs16);
    ipeConfig->hdrOutFullSize = ToImageSize(x.hdrInFullSize);
    ipeConfig->hdrOutDS4Size = ToImageSize(x.hdrInDS4Size);
    ipeConfig->hdrOutDS16Size = ToImageSize(x.hdrInDS16Size);

    const bool positive = m.x > 0.0f && m.y > 0.0f;
    bool aligned = true;
    // Confirms the alignment chosen above. A margin on one axis alone is not compared with either
    // rule.
    if (hdr || noMargin) {
        aligned = SameDim(tfFull, CeilTo2(c.icaOutSize));
    } else if (positive) {
        aligned = SameDim(tfFull, ceil_pxl<32u, 32u>(c.icaOutSize));
    }
    if (!aligned) {
        ZERUR_LOG_ERROR("IPE stride alignment violation");
        return NC_LIB_GENERAL_ERROR;
    }
    DIM ds4Want;
    // What the IFE's DS4 size should be. With a fixed scale of 4 it is a quarter of the port. With
    // IFE-side VSR it follows the DS4 window, which must also be at least a quarter of the largest
    // region, or the passes would need more than a 1:4 step between them.
    if (hdr || c.IFE_maxVSR == 1.0f) {
        ds4Want = ceil_pxl<2u, 2u>(ToFloat2(c.ifeFullSize) * 0.25f);
    } else {
        if (c.IFE_maxVSR > 1.0f) {
            const FLOAT2 quarter = c.maxRoiStride1.Size * 0.25f;
            if (c.dsxOutRoi.Size.x + kRangeTolerance < quarter.x || c.dsxOutRoi.Size.y + kRangeTolerance < quarter.y) {
                ZERUR_LOG_ERROR("alg bug: IPE multi-pass 1:4 ratio violation");
                return NC_LIB_GENERAL_ERROR;
            }
        }
        ds4Want = ceil_pxl<2u, 2u>(c.dsxOutRoi.Size);
    }
    const DIM ds16Want = ceil_pxl<2u, 2u>(ToFloat2(tfDs4) * 0.25f);
    // Lower and upper limit are the same value, so the sizes have to match. The number of failures
    // is returned as the status.
    const uint32_t failed = CountFailed(Input_Range(c.ifeDs4Size, ds4Want, ds4Want, nullptr)) +
                            CountFailed(Input_Range(tfDs16, ds16Want, ds16Want, nullptr));
    if (failed != 0u) {
        ZERUR_LOG_ERROR("Input_Range failed on IPE strides.");
        return failed;
    }
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// IPE frame
// ---------------------------------------------------------------------------------------------
uint32_t PPSout_Config(const ROI& bound, const ROI& region, const FLOAT2& outSize, const FLOAT2& zoom,
                       ROI* Crop_IPEstride1, ROI* PPSout_IPEstride1, FLOAT2* PPSoutUS) {
    if (Crop_IPEstride1 == nullptr || PPSout_IPEstride1 == nullptr || PPSoutUS == nullptr) {
        ZERUR_LOG_NULL_POINTER(Crop_IPEstride1 == nullptr     ? "Crop_IPEstride1"
                               : PPSout_IPEstride1 == nullptr ? "PPSout_IPEstride1"
                                                              : "PPSoutUS");
        return NC_LIB_INVALID_INPUT;
    }
    // The window is the part of the region with the output's aspect, in its centre.
    const ROI window = Crop_center(outSize, region, nullptr);
    // A zoom above 1 shows a smaller part about the same centre: 1000 pixels at 1.05 become about
    // 952.4 and the offset moves by about 23.8. The far edge is then held inside the bound.
    const FSIZE z(window.Size / zoom);
    FLOAT2 offset = window.Offset + (window.Size - z) * 0.5f;
    offset = f2min(offset, bound.Offset + bound.Size - z);
    *PPSout_IPEstride1 = {offset, z};
    // Whole pixels: the size rounds down where the offset rounds right and up where it rounds
    // left, so the crop keeps covering the window.
    const auto whole = [](float o, float size, float* r) {
        *r = std::max(std::floor(o + 0.5f), 0.0f);
        const float w = *r >= o ? std::floor(size + kPixelEpsilon) : size;
        return static_cast<float>(ceil_to(w - std::fmin(w, kPixelEpsilon), 1u));
    };
    FLOAT2 r;
    const FSIZE W(whole(offset.x, z.x, &r.x), whole(offset.y, z.y, &r.y));
    Crop_IPEstride1->Size = W;
    // Rounding may push the crop over either edge of the bound; it is moved to the near edge and
    // then pulled back by its overrun, with its size unchanged.
    Crop_IPEstride1->Offset = f2max(r, bound.Offset) - f2max(r + W - (bound.Offset + bound.Size), 0.0f);
    *PPSoutUS = outSize / W;
    return NC_LIB_SUCCESS;
}

namespace {

FLOAT2 NormOffset(const FLOAT2& offset, const FLOAT2& size) { return FLOAT2{0.0f, 0.0f} - offset / size; }

// One pass of the current image: the whole input image in units of its window and, for the
// downscaled passes, the whole output image in units of the window that places it.
void FillPassInput(const ROI& inRoi, const DIM& inSize, const DIM& validSize, ZurUdiIcaMapping& m) {
    // The region is divided by its own size, so it must not be empty. A 480 wide image with a
    // window at 24 of size 432 gives an offset of about -0.056 and a size of about 1.111.
    const FLOAT2 in = FSIZE(ToFloat2(inSize));
    m.inputImageSize = ToImageSize(inSize);
    m.inputValidSize = ToImageSize(validSize);
    m.inputImageRoi = {ToZeRur(NormOffset(inRoi.Offset, inRoi.Size)), ToZeRur(in / inRoi.Size)};
}
void FillPassOutput(const ROI& outWindow, const DIM& outSize, ZurUdiIcaMapping& m) {
    m.outputImageSize = ToImageSize(outSize);
    // The window is the domain and the image the region in it, so an image that starts inside the
    // window gets a positive offset.
    m.outputImageRoi = {ToZeRur(NormOffset(outWindow.Offset, outWindow.Size)), ToZeRur(ToFloat2(outSize) / outWindow.Size)};
}

// Relative float error of a domain recovered from a normalised window and its pixel size.
constexpr float kQuarterTolerance = 1e-5f;

// The scale from the full reference to the DC4 reference, per axis: a quarter while the full
// domain is four times the DC4 domain (to float precision), else their ratio. Domains that give
// no finite, positive ratio keep the quarter and its results.
FLOAT2 Ds4ReferenceScale(const FLOAT2& fullDomain, const FLOAT2& ds4Domain) {
    const auto part = [](float full, float ds4) {
        // Domains of 2048 and 512 give r = 1 and keep the quarter. Domains of 2560 and 512 give r
        // = 1.25, and the scale becomes 512 / 2560 = 0.2.
        const float r = full / (4.0f * ds4);
        const bool other = std::isfinite(r) && r > 0.0f && std::fabs(r - 1.0f) > kQuarterTolerance;
        return other ? ds4 / full : 0.25f;
    };
    return {part(fullDomain.x, ds4Domain.x), part(fullDomain.y, ds4Domain.y)};
}

}  // namespace

uint32_t FillIpeFrameCfg(const VideoIpeCalcFrameCtx* ctx, const ZurUdiVideoIpeStreamCfg* ipeStream,
                         const ZurUdiVideoIfeFrameCfg* ifeFrame, const ZurUdiVideoIpeFrameCfg* prev, uint64_t frameNum,
                         bool hdrInput, ZurUdiVideoIpeFrameCfg* out) {
    const VideoIpeCalcFrameCtx& c = *ctx;
    const VideoIpeStreamInitCtx580& s = ipeStream->ctx;
    const VideoIfeCalcFrameCtx580& f = ifeFrame->ctx;
    out->frameNum = frameNum;
    ZurUdiIcaPassMapping& ica1 = out->ica1Mapping;
    ica1.numPasses = 3u;
    // In HDR the temporal stage reads the output of the HDR stage, otherwise the IFE ports.
    // Regions and sizes must be switched together, since each region is in pixels of its own
    // image.
    const ROI inFull = hdrInput ? s.hdrIcaInRoiFull : f.ROI_IFEstride1;
    const ROI inDs4 = hdrInput ? s.hdrIcaInRoiDs4 : f.ROI_DSX;
    const ROI inDs16 = hdrInput ? s.hdrIcaInRoiDs16 : f.ROI_DS16;
    const DIM sizeFull = hdrInput ? s.hdrInFullSize : s.ifeFullSize;
    const DIM sizeDs4 = hdrInput ? s.hdrInDS4Size : s.ifeDs4Size;
    const DIM sizeDs16 = hdrInput ? s.hdrInDS16Size : s.ifeDs16Size;
    const DIM tfFull = {ipeStream->tfOutFullSize.widthPixels, ipeStream->tfOutFullSize.heightLines};
    const DIM tfDs4 = {ipeStream->tfOutDS4Size.widthPixels, ipeStream->tfOutDS4Size.heightLines};
    const DIM tfDs16 = {ipeStream->tfOutDS16Size.widthPixels, ipeStream->tfOutDS16Size.heightLines};

    ZurUdiIcaMapping* p1 = ica1.passMapping;
    FillPassInput(inFull, sizeFull, sizeFull, p1[0]);
    // The full pass writes the zoom window, in units of the full pass output domain.
    p1[0].outputImageSize = ToImageSize(dround(c.ipeStride1Crop.Size));
    // The domain of the full pass starts at the corner of maxIcaRoiStride1, which is usually
    // negative because of the EIS margin, so that offset is subtracted before normalising.
    p1[0].outputImageRoi = Norm({c.ipeStride1Crop.Offset - c.maxIcaRoiStride1.Offset, c.ipeStride1Crop.Size},
                                c.maxIcaRoiStride1.Size);
    // The HDR stage fills its images completely, while an IFE image is valid up to the end of the
    // frame's region.
    FillPassInput(inDs4, sizeDs4, hdrInput ? sizeDs4 : dround(inDs4.Offset + inDs4.Size), p1[1]);
    FillPassOutput(c.maxIcaRoiStride4, tfDs4, p1[1]);
    FillPassInput(inDs16, sizeDs16, hdrInput ? sizeDs16 : dround(inDs16.Offset + inDs16.Size), p1[2]);
    FillPassOutput(c.maxIcaRoiStride16, tfDs16, p1[2]);
    // The record has room for four passes and three are used; the fourth is cleared so that a
    // reused record passes as absent.
    p1[3] = ZurUdiIcaMapping{};
    const FSIZE tf(ToFloat2(tfFull));
    ica1.dzFOV = Norm(c.ipeStride1Crop, tf);
    ZERUR_CHECK(SanitizeRoiForSize(ica1.dzFOV, tf), "Failed ica1Mapping.dzFOV check");

    ZurUdiIcaPassMapping& ica2 = out->ica2Mapping;
    // The outputs of the second ICA are those of the first. They have to be written before src is
    // read, because without a previous frame src is this very record and the current outputs then
    // act as the reference.
    for (int k = 0; k < 3; ++k) {
        ica2.passMapping[k].outputImageSize = ica1.passMapping[k].outputImageSize;
        ica2.passMapping[k].outputImageRoi = ica1.passMapping[k].outputImageRoi;
    }
    // The previous frame must be a different record from out. If both named the same one, its
    // output windows would already have been replaced by the loop above.
    const ZurUdiVideoIpeFrameCfg& src = prev != nullptr ? *prev : *out;
    // Copies, not references: src may be *out, and the assignments below would change the values
    // while they are still needed.
    const ZeRurRoi1x1 F = src.ica2Mapping.passMapping[0].outputImageRoi;
    const FLOAT2 B = ToFloat2(src.ica2Mapping.passMapping[0].outputImageSize);
    const ZeRurImageSize_t C = src.ica2Mapping.passMapping[2].outputImageSize;
    const ZeRurRoi1x1 K = src.ica2Mapping.passMapping[2].outputImageRoi;
    const ZeRurRoi1x1 srcDz = src.ica1Mapping.dzFOV;
    ica2.numPasses = 3u;
    // What the previous frame wrote as output of the full pass is the reference image now, so its
    // output size and region become the input.
    ica2.passMapping[0].inputImageSize = ica2.passMapping[0].inputValidSize = src.ica2Mapping.passMapping[0].outputImageSize;
    ica2.passMapping[0].inputImageRoi = F;
    // The DC4 reference is the full reference window at the DC4 pass's scale. That scale is a
    // quarter unless the HDR IPE upscales (IPE VSR): the full pass domain then grows by the VSR
    // scale while the DC4 domain does not, and a quarter would place the window past its image.
    const FLOAT2 ds4Domain = c.ica2RoiStride4.Size;
    // Recovers the pixel size of the previous domain from its normalised window: an image of 1920
    // that takes up 0.9 of it gives about 2133.
    const FLOAT2 fullDomain = B / ToFloat2(F.size);
    const FLOAT2 scale = Ds4ReferenceScale(fullDomain, ds4Domain);
    const FLOAT2 q = FSIZE(B) * scale;
    const DIM q2 = ceil_pxl<2u, 2u>(q);
    // Converts the normalised offset back to pixels and then to the DC4 scale, in the same way as
    // the size.
    const FLOAT2 ds4Offset = fullDomain * ToFloat2(F.offset) * scale;
    ica2.passMapping[1].inputImageSize = ToImageSize(q2);
    ica2.passMapping[1].inputValidSize = ToImageSize(dround(q));
    ica2.passMapping[1].inputImageRoi = Norm({ds4Offset, Unchecked(ToFloat2(q2))}, ds4Domain);
    ica2.passMapping[2].inputImageSize = C;
    // The DC16 image can cover more than the domain. The valid part is then the domain, otherwise
    // the whole image.
    ica2.passMapping[2].inputValidSize = ToImageSize(dround(f2min(ToFloat2(C) / ToFloat2(K.size), ToFloat2(C))));
    ica2.passMapping[2].inputImageRoi = K;
    ica2.passMapping[3] = ZurUdiIcaMapping{};
    ica2.dzFOV = srcDz;
    ZERUR_CHECK(SanitizeRoiForSize(ica2.dzFOV, tf), "Failed ica2Mapping.dzFOV check");

    ZurUdiIpeStripingConfig& st = out->ipeStripingInputs;
    st.mainInputSize = ipeStream->tfOutFullSize;
    // Pairs each window with its target and message so that main and display outputs go through
    // the same normalise-and-check loop.
    struct Window {
        const ROI* roi;
        ZeRurRoi1x1* out;
        const char* message;
    };
    const Window main[] = {{&c.ipeStride1Crop, &st.tfCropWindow, "Failed ipeStripingInputs.tfCropWindow check"},
                           {&c.vidCropIpeStride1, &st.videoOutCropWindow,
                            "Failed ipeStripingInputs.videoOutCropWindow check"},
                           {&c.vidPpsOutIpeStride1, &st.videoOutFOV, "Failed ipeStripingInputs.videoOutFOV check"}};
    const Window disp[] = {{&c.dispCropIpeStride1, &st.displayOutCropWindow,
                            "Failed ipeStripingInputs.displayOutCropWindow check"},
                           {&c.dispPpsOutIpeStride1, &st.displayOutFOV, "Failed ipeStripingInputs.displayOutFOV check"}};
    for (const Window& w : main) {
        *w.out = Norm(*w.roi, tf);
        ZERUR_CHECK(SanitizeRoiForSize(*w.out, tf), "%s", w.message);
    }
    // Decided by the requested display size and not by the context, so in the inline EIS flow the
    // video windows copied into the display slots have no effect without a display output.
    if (s.dispOutSize.widthPixels != 0u && s.dispOutSize.heightLines != 0u) {
        for (const Window& w : disp) {
            *w.out = Norm(*w.roi, tf);
            ZERUR_CHECK(SanitizeRoiForSize(*w.out, tf), "%s", w.message);
        }
    } else {
        st.displayOutCropWindow = st.displayOutFOV = ZeRurRoi1x1{};
    }
    // This stage has no extra downscaled output; the HDR filler is the one that uses the field.
    st.dsx = ZurUdiCropAndScale{};
    return NC_LIB_SUCCESS;
}

namespace {

// The HDR IPE's windows of a frame; writes the HDR part of the context. *v receives the IPE VSR
// scale and *hdrOut the HDR output window in OUT.
uint32_t PlanHdrIpeFrame(const ZurUdiVideoIpeStreamCfg& ipe, const VideoIfeCalcFrameCtx580& f, VideoIpeCalcFrameCtx& x,
                         FLOAT2* v, ROI* hdrOut) {
    const char* const fn = "ZurUdiVideoIpeCalcFrame580_impl";
    const VideoIpeStreamInitCtx580& s = ipe.ctx;
    const ROI icaOut1 = Whole(ToFloat2(s.hdrFullSize));
    const ROI icaOut4 = Whole(ToFloat2(s.hdrDS4Size));
    ROI roi;
    // Carries the picture window from the IFE crop to the HDR field. The crop is the source frame
    // because in HDR the IFE region and the crop are the same window.
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     ROI_Convert(&f.outDomainSize, f.Crop_OUT, f.IPEout_OUT, s.maxIcaRoiMfhdrSize, s.maxIcaRoiMfhdrSize,
                                 0.0f, &roi, nullptr),
                     "ROI_Convert failed on IPEout_HDRroi");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&roi, Whole(s.hdrMaxIcaRoi.Size)),
                     "ROI_Fix failed on IPEout_HDRroi");
    // From the field to the HDR image: the field's offset is normally negative, so the margin
    // drops off and positions count from the image corner.
    ROI out1 = Moved(roi, s.hdrMaxIcaRoi.Offset);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&out1, Whole(s.hdrStride1Size)),
                     "ROI_Fix failed on IPEout_HDRstride1");
    // The crop around the picture must not be smaller than the planned minimum, since that would
    // exceed the largest IPE upscale. It is then fitted to the exact output, to the even-sized
    // image, and the picture is fitted into it.
    ROI crop = Non_Aligned_ROI_Crop(out1, s.minCropHdrStride1.Size, s.hdrStride1Size);
    if (IsNaN(crop)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Non_Aligned_ROI_Crop faild on IPEout_HDRstride1");
        return NC_LIB_GENERAL_ERROR;
    }
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&crop, Whole(s.hdrStride1Size)),
                     "ROI_Fix failed on Crop_HDRstride1 & maxICAfov_mfhdr");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&crop, icaOut1),
                     "ROI_Fix failed on Crop_HDRstride1 & ICAout_HDRstride1");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&out1, crop),
                     "ROI_Fix failed on IPEout_HDRstride1");
    // Translates the crop back to the undistorted domain. PlaceIpeOutput uses it as source frame,
    // so the picture is placed relative to what the HDR stage passes on and not to the whole IFE
    // crop.
    ROI hdrRoi;
    ZERUR_CHECK_FROM(
        kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
        ROI_Convert(nullptr, s.hdrMaxIcaRoi, crop, f.Crop_OUT.Size, f.Crop_OUT.Size, 0.0f, &hdrRoi, nullptr),
        "ROI_Convert failed on HDRout_ROI");
    *hdrOut = Moved(hdrRoi, f.Crop_OUT.Offset);
    x.hdrIcaOutRoi = icaOut1;
    x.hdrDS4Size = get_pixels(icaOut4.Size);
    x.hdrCrop = crop;
    x.hdrIcaOutStride4Roi = s.icaOutStride4Roi;
    *v = {1.0f, 1.0f};
    // The upscale of this frame is the output divided by the crop. For an output of 2400 and a
    // crop of 1920 it is 1.25, and with a least upscale of 1 the extra scale v is 1.25 as well. At
    // the largest crop v returns to 1.
    if (s.maxIpeVsr > 1.0f) {
        FLOAT2 us;
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         Input_Range(s.icaOutSize / f2max(s.minCropHdrStride1.Size, crop.Size), f.minIpeVsrUs,
                                     Pair(s.maxIpeVsr), &us),
                         "Input_Range failed on IpeVsrUS");
        *v = f2max(us / f.minIpeVsrUs, 1.0f);
    }
    const auto in = [](const ROI& r, const ROI& b) {
        return CountFailed(ROI_Validation(r, b, ROI_INSIDE, OFFSET_ANY, kRangeTolerance));
    };
    // Containment at strides 1, 4 and 16, where the lower strides use scaled copies of the same
    // windows. Failures are counted so that one message covers the group.
    uint32_t failed = in(out1, crop) + in(crop, icaOut1) + in(Scaled(out1, 0.25f), icaOut4) +
                      in(crop, s.hdrIcaInRoiFull) + in(s.icaOutStride4Roi, s.hdrIcaInRoiDs4) +
                      in(Scaled(s.icaOutStride4Roi, 0.25f), s.hdrIcaInRoiDs16);
    // The reduction to stride 4 has to make up for the upscale: with a largest factor of 1.25 the
    // ratio may lie between 3.2 and 4 divided by the least upscale.
    const FLOAT2 ratio = crop.Size / s.icaOutStride4Roi.Size;
    failed += CountFailed(Input_Range(ratio, Pair(4.0f / s.maxIpeVsr), Pair(4.0f) / f.minIpeVsrUs, nullptr));
    if (failed != 0u) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "HDR validations failed");
        return failed;
    }
    return NC_LIB_SUCCESS;
}

}  // namespace

namespace {
namespace ipe_frame {

// Every message of the IPE frame steps names the calculation.
constexpr const char* fn = "ZurUdiVideoIpeCalcFrame580_impl";

// One PPS output of the IPE: its requested size (corrected for the aspect), its crop of the
// stride-1 image, the part of that image it shows and its upscale.
struct Output {
    bool requested;
    FLOAT2 size;
    ROI crop, shown;
    // Output size divided by the crop, below 1 when the output is smaller than its crop.
    FLOAT2 us;
};

// The inputs of one IPE frame and the windows its steps plan, in the order of the steps; the
// frame context receives them at the step that writes it.
struct Plan {
    const ZurUdiVideoIpeStreamCfg* ipe;
    const VideoIpeStreamInitCtx580* s;  // the IPE stream context
    const VideoIfeCalcFrameCtx580* f;   // the IFE frame context
    float fovcRatio;
    // Owned by the caller, who must have set it to error windows first, as steps write the parts
    // that apply to the mode. The HDR part is written in the first step and the rest in
    // WriteContext.
    VideoIpeCalcFrameCtx* x;

    FLOAT2 stride1;  // IPEstride1
    FLOAT2 M0;       // maxICAroi_mctf, scaled by the IPE VSR scale v in HDR
    FLOAT2 v;
    bool hdr;
    ROI ipeOut;  // IPEout in the maxICAroi_mctf frame
    ROI maxStride1, maxStride4, maxStride16;
    ROI ipeOut1;  // IPEout_IPEstride1
    ROI stride1Crop;
    Output outs[2];  // video, display
    FLOAT2 ppsUs;
};

// The IPE output window in the maxICAroi_mctf frame (through the HDR IPE's windows
// in HDR), fitted and with square pixels.
uint32_t PlaceIpeOutput(Plan& p) {
    const VideoIpeStreamInitCtx580& s = *p.s;
    const VideoIfeCalcFrameCtx580& f = *p.f;
    p.M0 = s.maxIcaRoiMctfSize;
    p.v = {1.0f, 1.0f};
    p.hdr = f.hdrEnabled != 0u;
    if (!p.hdr) {
        // The frame's region corresponds to the whole field of the stream, so the picture is
        // scaled from one to the other.
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         ROI_Convert(&f.outDomainSize, f.ROI_OUT, f.IPEout_OUT, p.M0, p.M0, 0.0f, &p.ipeOut, nullptr),
                         "ROI_Convert failed on IPEout_maxICAout");
    } else {
        ROI hdrOut;
        const uint32_t status = PlanHdrIpeFrame(*p.ipe, f, *p.x, &p.v, &hdrOut);
        if (status != NC_LIB_SUCCESS) return status;
        // With an IPE upscale the field grows by the same factor, while the image size remains as
        // planned.
        p.M0 = p.v * p.M0;
        ROI window = f.IPEout_OUT;
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&window, hdrOut),
                         "ROI_Fix failed on IPEout_OUT & HDRout_OUT");
        ZERUR_CHECK_FROM(
            kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
            ROI_Convert(&f.outDomainSize, hdrOut, window, s.icaOutSize, s.icaOutSize, 0.0f, &p.ipeOut, nullptr),
            "ROI_Convert failed on IPEout_maxICAout");
        // The conversion placed the picture in the output image; half the difference in size moves
        // it into the larger field around it.
        p.ipeOut.Offset = p.ipeOut.Offset + (p.M0 - s.icaOutSize) * 0.5f;
    }
    // A small excess is taken as float error and cut off in the next step, anything more would
    // need pixels outside the stride-1 image.
    if (AnyAbove(p.ipeOut.Size, p.stride1 + Pair(0.00808f))) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "IPEout_IPEstride1 is bigger than IPEstride1");
        return NC_LIB_GENERAL_ERROR;
    }
    p.ipeOut.Size = FSIZE(f2min(p.ipeOut.Size, p.stride1));
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&p.ipeOut, Whole(p.M0)),
                     "ROI_Fix failed on IPEout_IPEroi & maxICAroi_mctf");
    // Compares the picture with the aspect of the largest PPS output on both axes. A deviation of
    // a tenth of a pixel is the limit, since the PPS applies one scale to x and y.
    const float a = f.maxPPSout.x / f.maxPPSout.y;
    const FLOAT2 size = p.ipeOut.Size;
    if (std::max(std::fabs(size.y - size.x / a), std::fabs(size.x - a * size.y)) > 0.1f) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "ICAout is not square pix");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

// maxROI_IPEstride1: maxICAroi_mctf centred on the ICA output, which lies d inside its even frame.
ROI MaxRoiStride1(const Plan& p, const FLOAT2& d) { return {(p.stride1 - p.M0) * 0.5f - d, FSIZE(p.M0)}; }

// The ICA regions at strides 1, 4 and 16, the IPE output in the stride-1 image
// shrunk by the FOVC ratio, and the 8-aligned stride-1 crop around it.
uint32_t PlaceInStride1(Plan& p) {
    const VideoIpeStreamInitCtx580& s = *p.s;
    // Half of the padding that rounding to even added: an output of 1919.5 in a frame of 1920
    // gives 0.25. Subtracting it centres the field on the real output and not on the padded one.
    const FLOAT2 d = (ToFloat2(ceil_pxl<2u, 2u>(s.icaOutSize)) - s.icaOutSize) * 0.5f;
    p.maxStride1 = MaxRoiStride1(p, d);
    // The VSR scale is divided out again, since the stride-4 images do not grow with the upscale.
    // In HDR the offset is centred on the stride-4 output for that reason; without HDR a quarter
    // of the stride-1 offset gives the same result.
    p.maxStride4.Size = FSIZE(p.M0 / (p.v * 4.0f));
    p.maxStride4.Offset = p.hdr ? Clamp<16u>((s.icaOutStride4Roi.Size - p.maxStride4.Size) * 0.5f)
                                : p.maxStride1.Offset * 0.25f;
    p.maxStride16 = Scaled(p.maxStride4, 0.25f);
    // From the field to the stride-1 image; the field offset is negative with an EIS margin, so
    // this removes the margin.
    p.ipeOut1 = {Clamp<16u>(p.maxStride1.Offset + p.ipeOut.Offset), p.ipeOut.Size};
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, ROI_Fix(&p.ipeOut1, Whole(p.stride1)),
                     "ROI_Fix failed on IPEout_IPEstride1");
    // Field-of-view compensation: the window shrinks about its centre.
    const FSIZE shrunk(p.ipeOut1.Size / (1.0f / (1.0f - p.fovcRatio)));
    p.ipeOut1.Offset = p.ipeOut1.Offset + (p.ipeOut1.Size - shrunk) * 0.5f;
    p.ipeOut1.Size = shrunk;
    // The crop that the ICA writes lies on multiples of 8, and the picture must be inside it; a
    // failed alignment appears as NaN and is turned into a status in the check below.
    p.stride1Crop = Aligned_ROI_Crop<8u>(p.ipeOut1, p.ipeOut1.Size, p.stride1);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     IsNaN(p.stride1Crop) ? NC_LIB_GENERAL_ERROR : ROI_Fix(&p.ipeOut1, p.stride1Crop),
                     "ROI_Fix failed on IPEout_IPEstride1");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     Input_Range(p.ipeOut1.Size, FLOAT2{1.0f, 1.0f}, p.stride1Crop.Size, nullptr),
                     "Input_Range failed on IPEout_IPEstride1.Size");
    // An offset slightly ahead of the crop is tolerated and then moved to the crop's edge, so that
    // the PPS windows derived from it cannot start outside.
    if (p.stride1Crop.Offset.x - kRangeTolerance > p.ipeOut1.Offset.x ||
        p.stride1Crop.Offset.y - kRangeTolerance > p.ipeOut1.Offset.y) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "IPEout is out of ICAout");
        return NC_LIB_GENERAL_ERROR;
    }
    p.ipeOut1.Offset = f2max(p.ipeOut1.Offset, p.stride1Crop.Offset);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     ROI_Validation(p.maxStride1, MaxRoiStride1(p, d), ROI_OUTSIDE, OFFSET_CENTERED, kRangeTolerance),
                     "ROI_Validation failed on maxROI_IPEstride1");
    return NC_LIB_SUCCESS;
}

// The largest upscale of the requested outputs, at least 1 and at most 10.
uint32_t CommonUpscale(Plan& p) {
    const FLOAT2 one = {1.0f, 1.0f};
    // Starts at 1 because the common scaler does not reduce: outputs smaller than the crop are
    // downscaled individually afterwards. Outputs that were not requested are left out, so their
    // default factor cannot influence the result.
    FLOAT2 m = one;
    for (const Output& o : p.outs) {
        if (o.requested) m = f2max(m, o.us);
    }
    return Input_Range(m, one, Pair(10.0f), &p.ppsUs);
}

// The PPS crops of the video and display outputs, with the aspect of the zoom
// window over that of the ICA output, and the PPS scale limits.
uint32_t PlanPpsOutputs(Plan& p) {
    const VideoIpeStreamInitCtx580& s = *p.s;
    const VideoIfeCalcFrameCtx580& f = *p.f;
    const ZurUdiIpeParams& req = s.ipeParams;
    FLOAT2 vid = ToFloat2(req.mainOutSize);
    FLOAT2 disp = ToFloat2(req.dispOutSize);
    // Compensates for a zoom window whose aspect differs from the ICA output. With 1.778 against
    // 1.6 r is about 1.11, and a requested height of 1080 counts as 1200. The size is enlarged on
    // one axis and not reduced on the other.
    const float r = (f.maxWIN_OUT.Size.x / f.maxWIN_OUT.Size.y) / (s.icaOutSize.x / s.icaOutSize.y);
    if (r >= 1.0f) {
        vid.y *= r;
        disp.y *= r;
    } else {
        vid.x /= r;
        disp.x /= r;
    }
    const FLOAT2 one = {1.0f, 1.0f};
    // Outputs start with error windows and a factor of 1. These remain when an output is not
    // requested, and the later steps skip it by the flag.
    p.outs[0] = {NonZero(ToDim(req.mainOutSize)), vid, ERROR_ROI, ERROR_ROI, one};
    p.outs[1] = {NonZero(ToDim(req.dispOutSize)), disp, ERROR_ROI, ERROR_ROI, one};
    for (Output& o : p.outs) {
        if (!o.requested) continue;
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, NC_LIB_INVALID_INPUT,
                         PPSout_Config(p.stride1Crop, p.ipeOut1, o.size, one, &o.crop, &o.shown, &o.us),
                         "PPSout_Config failed on VidOut");
    }
    // The common upscale must be known first, since the downscale of each output is measured
    // against it.
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, CommonUpscale(p), "Input_Range failed on PPSus");
    // The IPE scaler downscales by exactly 1 or by at least ipeMinDownscale.
    const float minDs = f.ipeMinDownscale;
    for (Output& o : p.outs) {
        if (!o.requested) continue;
        // What is left for the output's own scaler after the common upscale. If that lies strictly
        // between 1 and the least downscale, the output gets a slightly smaller window through the
        // zoom argument: 1.02 with a minimum of 1.05 gives a zoom of about 1.029. The shown field
        // shrinks, and the requested size stays as it is.
        const FLOAT2 t = f2max(p.ppsUs / o.us, 1.0f);
        const FLOAT2 cds = Clamp<16u>(t - Pair(minDs)) + Pair(minDs);
        if ((cds.x > 1.0f && cds.x < minDs) || (cds.y > 1.0f && cds.y < minDs)) {
            const FLOAT2 zoom = f2max(Pair(minDs) / cds, 1.0f);
            ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, NC_LIB_INVALID_INPUT,
                             PPSout_Config(p.stride1Crop, p.ipeOut1, o.size, zoom, &o.crop, &o.shown, &o.us),
                             "PPSout_Config failed on VidOut");
        }
    }
    // The windows and factors may just have changed, so the common upscale is determined again
    // before the limits are tested.
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS, CommonUpscale(p), "Input_Range failed on PPSus");
    // The largest downscale of 16 applies to each requested output relative to the common upscale.
    if (p.outs[0].requested) {
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         Input_Range(f2max(p.ppsUs / p.outs[0].us, 1.0f), one, Pair(16.0f), nullptr),
                         "Input_Range failed on vPPSds");
    }
    if (p.outs[1].requested) {
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                         Input_Range(f2max(p.ppsUs / p.outs[1].us, 1.0f), one, Pair(16.0f), nullptr),
                         "Input_Range failed on dPPSds");
    }
    return NC_LIB_SUCCESS;
}

// The frame context. The display slots take the video windows in the inline EIS flow
// and the display windows whenever a display output is requested.
uint32_t WriteContext(Plan& p) {
    VideoIpeCalcFrameCtx& x = *p.x;
    x.ipeStride1Crop = p.stride1Crop;
    x.maxIcaRoiStride1 = p.maxStride1;
    // The reference ICA uses the same stride-4 field as the current image; FillIpeFrameCfg takes
    // its size as the DC4 domain.
    x.maxIcaRoiStride4 = x.ica2RoiStride4 = p.maxStride4;
    x.maxIcaRoiStride16 = p.maxStride16;
    const Output& vid = p.outs[0];
    const Output& disp = p.outs[1];
    // Slots of an output that was not requested keep the error windows the caller preset.
    if (vid.requested) {
        x.vidCropIpeStride1 = vid.crop;
        x.vidPpsOutIpeStride1 = vid.shown;
        if (p.f->flowMode == ZURUDI_VIDEO_WITH_INLINE_EIS) {
            x.dispCropIpeStride1 = vid.crop;
            x.dispPpsOutIpeStride1 = vid.shown;
        }
    }
    if (disp.requested) {
        // Comes after the video branch on purpose: in the inline EIS flow a requested display
        // output replaces the video windows copied there.
        x.dispCropIpeStride1 = disp.crop;
        x.dispPpsOutIpeStride1 = disp.shown;
    }
    return NC_LIB_SUCCESS;
}

// The ICA regions against the ICA output (inside without an EIS margin, covering it
// with one) and the PPS windows inside the stride-1 crop; the failed checks are counted.
uint32_t ValidateFrame(Plan& p) {
    const VideoIpeStreamInitCtx580& s = *p.s;
    const auto fails = [](uint32_t status) { return CountFailed(status); };
    uint32_t failed = 0u;
    // Without a margin the field is at most as large as the image and must lie inside it. With a
    // margin the relation turns round and the field has to cover the output about the same centre.
    if (p.f->eisMarginRatio.x == 0.0f && p.f->eisMarginRatio.y == 0.0f) {
        failed += fails(ROI_Validation(p.maxStride4, Whole(p.stride1 * 0.25f), ROI_INSIDE, OFFSET_TOP_LEFT,
                                       kRangeTolerance));
        failed += fails(ROI_Validation(p.maxStride16, Whole(p.stride1 * 0.0625f), ROI_INSIDE, OFFSET_TOP_LEFT,
                                       kRangeTolerance));
    } else {
        failed += fails(ROI_Validation(p.maxStride4, Whole(s.icaOutSize * 0.25f), ROI_OUTSIDE, OFFSET_CENTERED,
                                       kRangeTolerance));
        failed += fails(ROI_Validation(p.maxStride16, Whole(s.icaOutSize * 0.0625f), ROI_OUTSIDE, OFFSET_CENTERED,
                                       kRangeTolerance));
    }
    for (int k = 0; k < 2; ++k) {
        const Output& o = p.outs[k];
        if (!o.requested) continue;
        failed += fails(ROI_Validation(o.crop, p.stride1Crop, ROI_INSIDE, OFFSET_ANY, kRangeTolerance));
        // In HDR the video output may show a part beyond the crop.
        if (k == 1 || !p.hdr) {
            failed += fails(ROI_Validation(o.shown, p.stride1Crop, ROI_INSIDE, OFFSET_ANY, kRangeTolerance));
        }
        // The whole-pixel crop may deviate from the exact window by the rounding of PPSout_Config
        // and no more: half a pixel in position and one in size.
        failed += fails(Input_Range(o.crop.Offset - o.shown.Offset, Pair(-0.5f), Pair(0.5f), nullptr));
        failed += fails(Input_Range(o.crop.Size - o.shown.Size, Pair(-1.0f), Pair(1.0f), nullptr));
    }
    if (failed != 0u) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "ROI_Validation failed.");
        return failed;
    }
    return NC_LIB_SUCCESS;
}

// The digital zoom of the whole chain is the IPE zoom.
uint32_t CheckZoomDistribution(Plan& p) {
    const VideoIfeCalcFrameCtx580& f = *p.f;
    const FLOAT2 one = {1.0f, 1.0f};
    const bool postIpe =
        f.flowMode == ZURUDI_VIDEO_EIS_POST_IPE_DISTORTED || f.flowMode == ZURUDI_VIDEO_EIS_POST_IPE_UNDISTORTED;
    // Zoom that the later EIS stage adds; 1 when EIS does not follow the IPE.
    const FLOAT2 a = postIpe ? f.ipeZoom / f.eisZoom : one;
    // fz is the zoom the IFE crop already did and g what the IPE must still do. With an IPE zoom
    // of 2 and a crop zoom of 1.25 g is 1.6 and the product is 2 again. If the crop zoomed further
    // than wanted, g stays 1, the product is too large and the frame is refused.
    const FLOAT2 fz = f.maxRoiOut.Size / f.Crop_OUT.Size;
    const FLOAT2 g = f2max(f.eisZoom / fz, 1.0f);
    const FLOAT2 e = a * fz * g;
    // The relative error is tested in both directions, so that neither a very large nor a very
    // small quotient passes.
    const FLOAT2 q1 = one - e / f.ipeZoom;
    const FLOAT2 q2 = one - f.ipeZoom / e;
    if (!(std::fabs(q1.x) < kRangeTolerance && std::fabs(q1.y) < kRangeTolerance && std::fabs(q2.x) < kRangeTolerance &&
          std::fabs(q2.y) < kRangeTolerance)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "bug in e-2-e DZ distribution");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

}  // namespace ipe_frame
}  // namespace

uint32_t ZurUdiVideoIpeCalcFrame580_impl(const ZurUdiVideoIpeStreamCfg* ipeConfig,
                                         const ZurUdiVideoIfeFrameCfg* ifeFrameCfg, float fovcRatio,
                                         VideoIpeCalcFrameCtx* ctx) {
    using namespace ipe_frame;
    if (ipeConfig == nullptr || ifeFrameCfg == nullptr) {
        ZERUR_LOG_NULL_POINTER(ipeConfig == nullptr ? "ipeConfig" : "ifeFrameCfg");
        return NC_LIB_INVALID_INPUT;
    }
    // A NaN ratio would pass an ordered range test; it is refused with the out-of-range ones.
    if (!(fovcRatio >= 0.0f && fovcRatio < 0.9f)) {
        ZERUR_LOG_ERROR("Invalid FOVC ratio: %g", static_cast<double>(fovcRatio));
        return NC_LIB_INVALID_INPUT;
    }
    // ctx is not tested and must be valid; the steps leave windows that do not apply as they find
    // them, so the caller presets it with ResetIpeCtx.
    Plan p{};
    p.ipe = ipeConfig;
    p.s = &ipeConfig->ctx;
    p.f = &ifeFrameCfg->ctx;
    p.fovcRatio = fovcRatio;
    p.x = ctx;
    p.stride1 = ToFloat2(ipeConfig->tfOutFullSize);
    using Step = uint32_t (*)(Plan&);
    // The steps in the order of the plan; the first failure ends the frame.
    static constexpr Step kSteps[] = {PlaceIpeOutput, PlaceInStride1, PlanPpsOutputs,
                                      WriteContext,   ValidateFrame,  CheckZoomDistribution};
    // The order is fixed by the data: the picture in the field, its place in the stride-1 image,
    // the PPS crops inside that, then the context. The checks follow the context step, so a
    // failing frame has already written *ctx.
    for (Step step : kSteps) {
        const uint32_t status = step(p);
        if (status != NC_LIB_SUCCESS) return status;
    }
    return NC_LIB_SUCCESS;
}

namespace {

void ResetIpeCtx(VideoIpeCalcFrameCtx& x) {
    // Covers the ROI members that the calculation may leave out, so a filler or check meets an
    // error window instead of an uninitialised one. A new window in the context has to be added to
    // this list.
    for (ROI* r : {&x.ipeStride1Crop, &x.maxIcaRoiStride1, &x.maxIcaRoiStride4, &x.maxIcaRoiStride16, &x.ica2RoiStride4,
                   &x.vidCropIpeStride1, &x.vidPpsOutIpeStride1, &x.dispCropIpeStride1, &x.dispPpsOutIpeStride1,
                   &x.hdrIcaOutRoi, &x.hdrCrop, &x.hdrIcaOutStride4Roi}) {
        *r = ERROR_ROI;
    }
    x.hdrDS4Size = {0u, 0u};
}

}  // namespace

uint32_t ZurUdiVideoIpeCalcFrame(const ZurUdiVideoIpeStreamCfg* ipeConfig, const ZurUdiVideoIfeFrameCfg* ifeFrameCfg,
                                 float fovcRatio, const ZurUdiVideoIpeFrameCfg* prevIpeFrameCfg,
                                 ZurUdiVideoIpeFrameCfg* out) {
    const char* const fn = "ZurUdiVideoIpeCalcFrame";
    // Not initialised by its declaration, so the reset must come before the first use.
    VideoIpeCalcFrameCtx x;
    ResetIpeCtx(x);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     ZurUdiVideoIpeCalcFrame580_impl(ipeConfig, ifeFrameCfg, fovcRatio, &x),
                     "ZurUdiVideoIpeCalcFrame - ZurUdiVideoIpeCalcFrame580_impl failed");
    // Tested after the calculation, so an invalid stream or frame record is reported first. The
    // calculation has checked both input pointers, which allows reading the frame number below.
    if (out == nullptr) {
        ZERUR_LOG_NULL_POINTER("out");
        return NC_LIB_INVALID_INPUT;
    }
    const uint64_t frameNum = ifeFrameCfg->frameNum;
    out->frameNum = frameNum;
    // Without a previous frame the filler uses the current output as reference. HDR is taken from
    // the IFE frame, so stream and frame records must belong to the same set-up.
    ZERUR_CHECK_FROM(
        kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
        FillIpeFrameCfg(&x, ipeConfig, ifeFrameCfg, prevIpeFrameCfg, frameNum, ifeFrameCfg->ctx.hdrEnabled != 0u, out),
        "ZurUdiVideoIpeCalcFrame - FillIpeFrameCfg failed");
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// IPE HDR frame
// ---------------------------------------------------------------------------------------------
uint32_t FillIpeHdrSLFrameCfg(const VideoIpeStreamInitCtx580& K, const VideoIpeCalcFrameCtx& C,
                              const ZurUdiVideoIpeStreamCfg& /*ipeConfig*/, const ZurUdiVideoIfeFrameCfg& ifeFrameCfg,
                              ZurUdiVideoIpeFrameCfg& out) {
    const VideoIfeCalcFrameCtx580& F = ifeFrameCfg.ctx;
    // Clears the whole record first, so unused passes, the video and display windows and the
    // padding are zero without separate assignments.
    std::memset(&out, 0, sizeof(out));
    out.frameNum = ifeFrameCfg.frameNum;
    ZurUdiIcaPassMapping& ica1 = out.ica1Mapping;
    // The HDR stage runs the full and the DS4 pass; DS16 is missing because the IFE does not
    // produce it in HDR.
    ica1.numPasses = 2u;
    ZurUdiIcaMapping* p = ica1.passMapping;
    FillPassInput(F.ROI_IFEstride1, K.ifeFullSize, K.ifeFullSize, p[0]);
    // The output image in the domain of the HDR field: subtracting the negative field offset
    // places it behind the margin.
    p[0].outputImageRoi = Norm({C.hdrIcaOutRoi.Offset - K.hdrMaxIcaRoi.Offset, C.hdrIcaOutRoi.Size}, K.hdrMaxIcaRoi.Size);
    p[0].outputImageSize = ToImageSize(get_pixels(C.hdrIcaOutRoi.Size));
    FillPassInput(F.ROI_DSX, K.ifeDs4Size, dround(F.ROI_DSX.Offset + F.ROI_DSX.Size), p[1]);
    FillPassOutput(K.hdrMaxIcaRoiDs4, K.hdrDS4Size, p[1]);
    // Replaces the size set by the helper with the one from the frame context, which
    // PlanHdrIpeFrame converted to whole pixels.
    p[1].outputImageSize = ToImageSize(C.hdrDS4Size);
    const FSIZE full(ToFloat2(K.hdrFullSize));
    ica1.dzFOV = Norm(C.hdrIcaOutRoi, full);
    ZERUR_CHECK(SanitizeRoiForSize(ica1.dzFOV, full), "Failed HDR ica1Mapping.dzFOV check");
    // Both ICAs get the same mapping, so the two exposures are aligned with each other. The copy
    // comes after the zoom window has been checked, so it includes that too.
    out.ica2Mapping = ica1;
    ZurUdiIpeStripingConfig& st = out.ipeStripingInputs;
    st.mainInputSize = ToImageSize(K.hdrFullSize);
    st.tfCropWindow = Norm(C.hdrIcaOutRoi, full);
    ZERUR_CHECK(SanitizeRoiForSize(st.tfCropWindow, full), "Failed ipeStripingInputs.tfCropWindow check");
    // Extra downscaled output for the next stage: the frame's crop of the stride-1 image goes to
    // the stride-4 region. This is where the IPE upscale reaches DS4, since a smaller crop fills
    // the same region.
    st.dsx.inputImageRoi = Norm(C.hdrCrop, full);
    st.dsx.inputImageSize = ToImageSize(K.hdrFullSize);
    st.dsx.outputImageRoi = Norm(C.hdrIcaOutStride4Roi, FSIZE(ToFloat2(K.hdrInDS4Size)));
    st.dsx.outputImageSize = ToImageSize(K.hdrInDS4Size);
    // The record is complete at this point, so a failure here is returned as status but does not
    // leave fields unwritten.
    uint32_t status = SanitizeCropAndScale(st.dsx);
    if (status != NC_LIB_SUCCESS) ZERUR_LOG_ERROR("Failed slExpDsxOut check");
    return status;
}

uint32_t FillHdrCombineIpeFrameCfg(const VideoIpeStreamInitCtx580& streamCtx, const VideoIpeCalcFrameCtx& frameCtx,
                                   const ZurUdiVideoIpeStreamCfg& ipeConfig, const ZurUdiVideoIfeFrameCfg& ifeFrameCfg,
                                   ZurUdiVideoIpeFrameCfg* hdrCombineOut, ZurUdiVideoIpeFrameCfg& slExpOut) {
    // Filled first because the combine record takes its pass, zoom window and striping sizes from
    // it.
    const uint32_t status = FillIpeHdrSLFrameCfg(streamCtx, frameCtx, ipeConfig, ifeFrameCfg, slExpOut);
    // The combine stage is optional. Its record is a reduced copy with the full pass alone and
    // must not be the same record as slExpOut, which the memset would erase.
    if (hdrCombineOut != nullptr) {
        std::memset(hdrCombineOut, 0, sizeof(*hdrCombineOut));
        hdrCombineOut->frameNum = ifeFrameCfg.frameNum;
        hdrCombineOut->ica1Mapping.numPasses = 1u;
        hdrCombineOut->ica1Mapping.passMapping[0] = slExpOut.ica1Mapping.passMapping[0];
        hdrCombineOut->ica1Mapping.dzFOV = slExpOut.ica1Mapping.dzFOV;
        hdrCombineOut->ipeStripingInputs.mainInputSize = slExpOut.ipeStripingInputs.mainInputSize;
        hdrCombineOut->ipeStripingInputs.tfCropWindow = slExpOut.ipeStripingInputs.tfCropWindow;
    }
    // Handed back after both records are filled, so a failure of the first filler still leaves the
    // combine record written.
    return status;
}

uint32_t ZurUdiVideoIpeHdrCalcFrame(const ZurUdiVideoIpeStreamCfg* ipeConfig, const ZurUdiVideoIfeFrameCfg* ifeFrameCfg,
                                    ZurUdiVideoIpeFrameCfg* hdrCombineOut, ZurUdiVideoIpeFrameCfg* slExpOut) {
    const char* const fn = "ZurUdiVideoIpeHdrCalcFrame";
    // Asked again here and not just at stream set-up, since the call can be made with any stream
    // record.
    if ((ZeRurChipInfo::s_capabilities & 0x400u) == 0u) {
        ZERUR_LOG_ERROR("HDR is not supported in current Zorva version %u", ZeRurChipInfo::s_zorvaVersion);
        return NC_LIB_INVALID_INPUT;
    }
    VideoIpeCalcFrameCtx x;
    ResetIpeCtx(x);
    // The field-of-view compensation is 0 in this stage, because the window is needed uncropped by
    // the temporal stage that follows, which applies the ratio itself.
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     ZurUdiVideoIpeCalcFrame580_impl(ipeConfig, ifeFrameCfg, 0.0f, &x),
                     "ZurUdiVideoIpeHdrCalcFrame - ZurUdiVideoIpeCalcFrame580_impl failed");
    // As in ZurUdiVideoIpeCalcFrame, the output pointer is tested after the calculation;
    // hdrCombineOut may be null.
    if (slExpOut == nullptr) {
        ZERUR_LOG_NULL_POINTER("slExpOut");
        return NC_LIB_INVALID_INPUT;
    }
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, fn, ZERUR_CALL_STATUS,
                     FillHdrCombineIpeFrameCfg(ipeConfig->ctx, x, *ipeConfig, *ifeFrameCfg, hdrCombineOut, *slExpOut),
                     "FillHdrCombineIpeFrameCfg - FillIpeFrameCfg failed");
    return NC_LIB_SUCCESS;
}
