// Still planner of generation 780: one exposure, every intermediate value on the stack. The zoom
// window, the outputs and every IPE stage live on the sensor image (there is no distortion grid).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudichecks.h"
#include "zerur/geometry/zurudiipe.h"
#include "zerur/geometry/zurudiplan.h"
#include "zerur/geometry/zurudistill2.h"

ZERUR_LOG_UNIT("zerur/geometry/zurudistill780.cpp");

namespace {

using namespace ZurUdi;
using namespace ZurUdi::still2;

bool Requested(const ZeRurImageSize_t& s) { return s.widthPixels != 0u && s.heightLines != 0u; }

// The request's sizes and the working values of one plan: the checks and the BPS part fill them,
// and every stage plan reads them.
struct Work780 {
    // The registration output R, the sensor S and the zoom window zw, each FSIZE-checked, in this
    // order.
    explicit Work780(const VorEzu2StillFrameIn& request)
        : in(&request),
          R(ToFloat2(request.regOutSize)),
          S(ToFloat2(request.zoomWindow.imageSize)),
          W(WholeRoid(S)),
          zw(ToFloat2(request.zoomWindow.offset), FSIZE(ToFloat2(request.zoomWindow.size)), S),
          mmf(request.flowMode == ZURUDI_STILL_MMF),
          hdr(request.hdrMode == ZURUDI_HDR_MULTI_EXPOSURE) {}

    const VorEzu2StillFrameIn* in;
    FSIZE R;
    FSIZE S;
    ROID W;
    ROID zw;
    bool mmf;
    bool hdr;
    ROID fovcWINd{};
    FLOAT2 sr{};
    ROID srCropd{};
    ROID srResFovd{};
    ROID ds4Fovd{};
    uint32_t numPasses = 0u;
    ROID bpsFovInd{};
    FLOAT2 F{};  // the BPS crop's size, the full BPS output
    ROID vidOutd = NanRoid();
    ROID dispOutd = NanRoid();
    ROID appOutd = NanRoid();
};

// The sensor in whole pixels, as the output request of the sensor-size stages.
VorEzu2IpeParams SensorRequest(const FLOAT2& S) {
    VorEzu2IpeParams q = {};
    q.outSize = {ZeRurSaturateToUint32(S.x + 0.5f), ZeRurSaturateToUint32(S.y + 0.5f)};
    return q;
}

uint32_t NoxStages(Work780& w, VorEzu2StillFrameConfig& cfg) {
    const float m = w.in->noxMLds;
    const float g = g_ZurUdi_NoxIcaVsTrambUs;
    const ROID nan = NanRoid();
    FSIZE nd(Clamp<16u>(w.S / m));
    const FLOAT2 ndA = Float(ceil_pxl<2u, 2u>(nd));
    ROID scratch = nan;
    VorEzu2IpeParams dsRequest = {};
    dsRequest.outSize = ToImageSize(ceil_pxl<2u, 2u>(nd));
    const ROID ndWhole = WholeRoid(nd);
    const ROID ndAWhole = WholeRoid(ndA);
    ZERUR_CHECK(IPE_Config(1u, IcaRecord(w.W, ndWhole, ndWhole), false, nullptr,
                           PpsRecord(ndAWhole, nan, nan, ndA, {10.0f, 10.0f}, ndAWhole), nullptr, &dsRequest,
                           &cfg.noxDsCfg, &scratch, nullptr, nullptr),
                "IPE_Config failed on noxDsCfg");
    const float u = g + (1.0f - g) * m;
    const FSIZE nu(Float(ceil_pxl<2u, 2u>(w.S / u)));
    const ROID nuWhole = WholeRoid(nu);
    const VorEzu2IpeParams q = SensorRequest(w.S);
    scratch = nan;
    ZERUR_CHECK(IPE_Config(1u, IcaRecord(YUVD(ndWhole, ROI_AUTO), nuWhole, nuWhole), false, nullptr,
                           PpsRecord(YUVD(nuWhole, ROI_AUTO), nan, nan, nu, {10.0f, 10.0f}, nuWhole), nullptr, &q,
                           &cfg.noxUsCfg, &scratch, nullptr, nullptr),
                "IPE_Config failed on noxUsCfg");
    return NC_LIB_SUCCESS;
}

uint32_t MmfPlan(Work780& w, VorEzu2StillFrameConfig& cfg) {
    const ROID nan = NanRoid();
    const ICA_st identity = IcaRecord(w.W, w.W, w.W);
    const ICA_st bpsIca = IcaRecord(w.bpsFovInd, w.W, w.W);
    const PPS_st reference = PpsRecord(w.W, nan, nan, w.S, {1.0f, 1.0f}, w.W);
    DS_st dsx;
    dsx.ind = w.W;
    dsx.outd = w.ds4Fovd;
    const VorEzu2IpeParams q = SensorRequest(w.S);

    // The full-resolution pyramid of the reference frame, warped by the blend stage's second ICA.
    VorEzu2IcaPassMapping refMapping;
    std::memset(&refMapping, 0, sizeof refMapping);
    refMapping.numPasses = w.numPasses;
    static const float kRatios[ZURUDI_MAX_ICA_PASSES] = {1.0f, 4.0f, 16.0f, 64.0f};
    for (uint32_t i = 0; i < w.numPasses && i < ZURUDI_MAX_ICA_PASSES; ++i) {
        const uint32_t status = FillVorEzu2IcaMapping(identity, reference, kRatios[i], &refMapping.passMapping[i]);
        if (status == NC_LIB_SUCCESS) continue;
        switch (i) {
            case 0: ZERUR_LOG_ERROR("FillVorEzu2IcaMapping failed on ref 1:1 pass"); break;
            case 1: ZERUR_LOG_ERROR("FillVorEzu2IcaMapping failed on ref 1:4 pass"); break;
            case 2: ZERUR_LOG_ERROR("FillVorEzu2IcaMapping failed on ref 1:16 pass"); break;
            default: ZERUR_LOG_ERROR("FillVorEzu2IcaMapping failed on ref 1:64 pass"); break;
        }
        return status;
    }

    ZERUR_CHECK(IPE_Config(w.numPasses, bpsIca, false, nullptr, reference, &dsx, nullptr, &cfg.mfAnchor, nullptr,
                           nullptr, nullptr),
                "IPE_Config failed on mfAnchor");
    ZERUR_CHECK(IPE_Config(w.numPasses, bpsIca, true, &refMapping, reference, &dsx, nullptr, &cfg.mfBlend, nullptr,
                           nullptr, nullptr),
                "IPE_Config failed on mfBlend");
    ROID scratch = nan;
    ZERUR_CHECK(IPE_Config(w.numPasses, identity, false, nullptr, reference, &dsx, &q, &cfg.mfEqualization, &scratch,
                           nullptr, nullptr),
                "IPE_Config failed on mfEqualization");

    if (w.in->hdrMode != ZURUDI_HDR_MULTI_EXPOSURE) {
        const VorEzu2IpeParams& p = w.in->ipeParams;
        const FLOAT2 maxOut = {
            static_cast<float>(std::max({p.outSize.widthPixels, p.dispSize.widthPixels, p.appSize.widthPixels})),
            static_cast<float>(std::max({p.outSize.heightLines, p.dispSize.heightLines, p.appSize.heightLines}))};
        const float s = std::fmax(maxOut.x / w.S.x, maxOut.y / w.S.y);
        // The PPS upscales at most 10 times: the crop holds at least a tenth of the largest output.
        const FLOAT2 minCrop = f2max(Float(MinImage), Clamp<16u>(w.S * s / 10.0f));
        const ROID lastFov = Aligned_ROID_Crop<8u, 8u>(w.srResFovd, minCrop, false);
        if (lastFov.Domain.x != w.S.x || lastFov.Domain.y != w.S.y) {
            ZERUR_LOG_ERROR("Invalid domain of last stage FOV");
            return NC_LIB_GENERAL_ERROR;
        }
        const ICA_st ica = IcaRecord(w.W, MakeRoid({-lastFov.Offset.x, -lastFov.Offset.y}, w.S, lastFov.Size), w.W);
        const PPS_st pps = PpsRecord(w.srResFovd, w.srResFovd, w.srResFovd, w.S, {10.0f, 10.0f}, lastFov);
        ZERUR_CHECK(IPE_Config(w.numPasses, ica, false, nullptr, pps, nullptr, &p, &cfg.mfFinal, &w.vidOutd,
                               &w.dispOutd, &w.appOutd),
                    "IPE_Config failed on MMF final");
        return NC_LIB_SUCCESS;
    }

    // MFHDR: the final stage keeps the whole image at sensor size; the zoom is left to the
    // residual field of view.
    const PPS_st pps = PpsRecord(w.srResFovd, nan, nan, w.S, {1.0f, 1.0f}, w.W);
    ZERUR_CHECK(
        IPE_Config(w.numPasses, identity, false, nullptr, pps, &dsx, &q, &cfg.mfFinal, &w.vidOutd, nullptr, nullptr),
        "IPE_Config failed on mfFinal");
    if (w.in->noxMLds > 1.0f) return NoxStages(w, cfg);
    return NC_LIB_SUCCESS;
}

// The single-frame exposure's windows at the factor f: the super-resolution window scaled onto
// whole pixels, the sensor-size window win at the shift t that keeps it there, and the final crop
// cut from win.
struct Snapshot780 {
    ROID scaled;
    ROID scaledFovc;
    ROID fixCropd;
    FLOAT2 t;
    ROID win;
    ROID lastCrop;
};

uint32_t PlaceSnapshot(const Work780& w, const FLOAT2& f, Snapshot780& s) {
    s.scaled = w.srCropd * f;
    s.scaledFovc = w.fovcWINd * f;
    const ROID alignCrop = Aligned_ROID_Crop<1u, 1u>(s.scaled, s.scaled.Size, false);
    if (OffsetOrSizeNaN(alignCrop) || std::isnan(alignCrop.Domain.x) || std::isnan(alignCrop.Domain.y)) {
        ZERUR_LOG_ERROR_IN_AT("SnapshotPlan", __LINE__, "Aligned_ROID_Crop failed on alignCrop");
        return NC_LIB_GENERAL_ERROR;
    }
    s.fixCropd = Non_Aligned_ROID_Crop(s.scaled, w.S);
    if (OffsetOrSizeNaN(s.fixCropd)) {
        ZERUR_LOG_ERROR_IN_AT("SnapshotPlan", __LINE__, "Aligned_ROID_Crop failed on fixCropd");
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 d = s.scaled.Offset - alignCrop.Offset;
    const FLOAT2 over = f2max(alignCrop.Offset + s.scaled.Size - w.S, 0.0f);
    s.t = d + over;
    s.win = MakeRoid(s.t, s.fixCropd.Size, s.fixCropd.Domain);
    s.lastCrop = Aligned_ROID_Crop<8u, 8u>(s.win - s.scaled, Clamp<16u>(w.S * f / w.sr), false);
    return NC_LIB_SUCCESS;
}

uint32_t SnapshotPlan(Work780& w, VorEzu2StillFrameConfig& cfg) {
    const ROID nan = NanRoid();
    // Scale the super-resolution window to a whole number of pixels; one more where the crop would
    // otherwise leave the sensor image.
    FLOAT2 f = Float(ceil_pxl<1u, 1u>(w.srCropd.Size)) / w.srCropd.Size;
    Snapshot780 s;
    ZERUR_RETURN_ON_FAILURE(PlaceSnapshot(w, f, s));
    const FLOAT2 roomy = ScaleKeepingTheCropInside(f, w.srCropd.Size, s.t, s.win, s.lastCrop);
    if (roomy.x != f.x || roomy.y != f.y) {
        f = roomy;
        ZERUR_RETURN_ON_FAILURE(PlaceSnapshot(w, f, s));
    }
    const ROID& scaled = s.scaled;
    const ROID& fixCropd = s.fixCropd;
    const FLOAT2& t = s.t;
    const ROID& win = s.win;
    const ROID& lastCrop = s.lastCrop;
    // The regions of the first ICA are written inverted: the sensor image seen from the window.
    const ICA_st ica = IcaRecord(w.W, MakeRoid({-scaled.Offset.x, -scaled.Offset.y}, scaled.Domain, scaled.Size),
                                 MakeRoid({-t.x, -t.y}, fixCropd.Domain, fixCropd.Size));
    const PPS_st pps = PpsRecord(win - s.scaledFovc, nan, nan, w.S, w.sr / f, lastCrop);
    DS_st dsx;
    dsx.ind = lastCrop;
    dsx.outd = w.ds4Fovd;
    const VorEzu2IpeParams q = SensorRequest(w.S);
    ZERUR_CHECK(IPE_Config(w.numPasses, ica, false, nullptr, pps, &dsx, &q, &cfg.mfFinal, &w.vidOutd, nullptr, nullptr),
                "IPE_Config failed on MFHDR snapshot final");
    switch (CompareResidual(w.vidOutd, w.srResFovd, w.S)) {
        case ResidualMismatch::Domain:
            ZERUR_LOG_ERROR("Snapshot to MMF have different residual Domain");
            return NC_LIB_GENERAL_ERROR;
        case ResidualMismatch::Size:
            ZERUR_LOG_ERROR("Snapshot to MMF have different residual Size");
            return NC_LIB_GENERAL_ERROR;
        case ResidualMismatch::Offset:
            ZERUR_LOG_ERROR("Snapshot to MMF have different residual Offset");
            return NC_LIB_GENERAL_ERROR;
        case ResidualMismatch::None:
            break;
    }
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// The entry point's steps. They log under the entry point's name.
// ---------------------------------------------------------------------------------------------

constexpr char kPlanner[] = "VorEzu2StillCalcFrame";

// Steps 3 and 4: the flows planned, and the outputs an MMF capture without MFHDR must request.
uint32_t CheckFlowAndOutputs(const Work780& w) {
    if (!(w.mmf || (w.in->flowMode == ZURUDI_STILL_SNAPSHOT && w.hdr))) {
        ZERUR_LOG_ERROR_IN_AT(kPlanner, __LINE__, "Unsupported flow");
        return NC_LIB_INVALID_INPUT;
    }
    if (!w.mmf || w.hdr) return NC_LIB_SUCCESS;
    const VorEzu2IpeParams& p = w.in->ipeParams;
    if (!Requested(p.outSize) && !Requested(p.dispSize) && !Requested(p.appSize)) {
        ZERUR_LOG_ERROR_IN_AT(kPlanner, __LINE__, "Missing IPE outputs");
        return NC_LIB_INVALID_INPUT;
    }
    const struct {
        const ZeRurImageSize_t& size;
        const char* message;
    } outputs[3] = {{p.outSize, "Image_Validation failed on PPS stillOut"},
                    {p.dispSize, "Image_Validation failed on PPS dispOut"},
                    {p.appSize, "Image_Validation failed on PPS appOut"}};
    for (const auto& output : outputs) {
        if (!Requested(output.size)) continue;
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kPlanner, ZERUR_CALL_STATUS,
                         Image_Validation(DIM{output.size.widthPixels, output.size.heightLines}, MinImage, MaxImage),
                         "%s", output.message);
    }
    return NC_LIB_SUCCESS;
}

// Steps 5 to 9: the sensor and the registration output are images within their limits, the zoom
// window is fixed into the sensor with the sensor's aspect ratio, and the registration output
// keeps that aspect ratio closely enough.
uint32_t CheckSensorAndZoom(Work780& w) {
    const FSIZE& S = w.S;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kPlanner, ZERUR_CALL_STATUS,
                     Image_Validation(S, Float(MinSensorSize), Float(MaxImage)),
                     "Image_Validation failed on sensorSize (zoomWindow.imageSize)");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kPlanner, ZERUR_CALL_STATUS,
                     Image_Validation(w.R, Float(MinImage), f2min(S, Float(MaxBpsRegOut))),
                     "Image_Validation failed on BPS regOutSize");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kPlanner, ZERUR_CALL_STATUS, ROID_Fix(&w.zw, ROI_INSIDE),
                     "ROID_Fix failed on zoomWindow");
    if (std::fabs(w.zw.Size.x / w.zw.Size.y - S.x / S.y) > 0.00101f) {
        ZERUR_LOG_ERROR_IN_AT(kPlanner, __LINE__, "Aspect ratios between zoom window size and domain are different");
        return NC_LIB_INVALID_INPUT;
    }
    if (RegAspectTooDifferent(w.R, S)) {
        ZERUR_LOG_ERROR_IN_AT(kPlanner, __LINE__, "BPS RegOut aspect ratio too different from the sensor's");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

// Steps 10 and 11: the field-of-view compensation and super-resolution limits, and NOX scaling only
// for MMF in MFHDR without super-resolution.
uint32_t CheckScalingLimits(const Work780& w) {
    const VorEzu2StillFrameIn& in = *w.in;
    if (in.fovcRatio < 0.0f || in.fovcRatio > 0.1f) {
        ZERUR_LOG_ERROR_IN_AT(kPlanner, __LINE__, "fovcRatio is out of range");
        return NC_LIB_INVALID_INPUT;
    }
    // Written so that NaN is refused as well: the super-resolution factor would otherwise follow the
    // zoom without limit.
    if (!(in.maxSR >= 1.0f && in.maxSR <= 2.0f)) {
        ZERUR_LOG_ERROR_IN_AT(kPlanner, __LINE__, "MAX_SR is out of range");
        return NC_LIB_INVALID_INPUT;
    }
    if (in.noxMLds == 0.0f) return NC_LIB_SUCCESS;
    if (in.noxMLds <= 1.0f || in.noxMLds > 2.0f) {
        ZERUR_LOG_ERROR_IN_AT(kPlanner, __LINE__, "noxMLds (%g) is out of range (1:2]",
                              static_cast<double>(in.noxMLds));
        return NC_LIB_INVALID_INPUT;
    }
    if (!(w.mmf && w.hdr)) {
        ZERUR_LOG_ERROR_IN_AT(kPlanner, __LINE__, "NOX scaling should be enabled only with MMF in MFHDR mode");
        return NC_LIB_INVALID_INPUT;
    }
    if (in.maxSR > 1.0f) {
        ZERUR_LOG_ERROR_IN_AT(kPlanner, __LINE__, "No Super resolution with NOX");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// Steps 12 to 15: the compensated zoom window, the super-resolution window around it, the residual
// zoom left in the super-resolved image and its quarter.
uint32_t PlanZoomWindows(Work780& w) {
    const FSIZE& S = w.S;
    const ROID& zw = w.zw;
    const float fovcRatio = w.in->fovcRatio;
    // Field-of-view compensation: the zoom window shrunk about its centre, in sensor pixels.
    const FSIZE fovcSize(zw.Size * (1.0f - fovcRatio));
    const ROID fovcWIN = MakeRoid((zw.Size - fovcSize) / 2.0f, fovcSize, zw.Size);
    w.fovcWINd = Clamp16(MakeRoid({-zw.Offset.x, -zw.Offset.y}, S, zw.Size) - fovcWIN, ROI_INSIDE);
    // Super-resolution window.
    const float cE = SmallestUpscale(S);
    const float maxSR = w.in->maxSR;
    const FLOAT2 t = {std::fmin(maxSR, S.x / w.fovcWINd.Size.x), std::fmin(maxSR, S.y / w.fovcWINd.Size.y)};
    FLOAT2 cropSize = S;
    w.sr = {1.0f, 1.0f};
    if (t.x > cE && t.y > cE) {
        w.sr = t;
        cropSize = S / t;
    }
    w.srCropd = Clamp16(Non_Aligned_ROID_Crop(w.fovcWINd, Clamp<16u>(cropSize)), ROI_INSIDE);
    if (OffsetOrSizeNaN(w.srCropd)) {
        ZERUR_LOG_ERROR_IN_AT(kPlanner, __LINE__, "Non_Aligned_ROID_Crop failed on fovcWINd");
        return NC_LIB_GENERAL_ERROR;
    }
    w.srResFovd = (w.srCropd - w.fovcWINd) * w.sr;
    if (!(std::fabs(w.srResFovd.Domain.x - S.x) <= 0.00505f) || !(std::fabs(w.srResFovd.Domain.y - S.y) <= 0.00505f)) {
        ZERUR_LOG_ERROR_IN_AT(kPlanner, __LINE__, "srResFovd Domain is not equal to sensorSize");
        return NC_LIB_GENERAL_ERROR;
    }
    w.srResFovd = w.srResFovd * (S / w.srResFovd.Domain);
    w.ds4Fovd = YUVD(w.srResFovd / FLOAT2{4.0f, 4.0f}, ROI_AUTO);
    return NC_LIB_SUCCESS;
}

// Step 16: four ICA passes when the sensor's sixty-fourth is still an image, else three.
uint32_t ChoosePasses(Work780& w) {
    const DIM ds64 = ceil_pxl<2u, 2u>(w.S / 64.0f);
    const DIM ds16 = ceil_pxl<2u, 2u>(w.S / 16.0f);
    if (ds64.x >= MinImage.x && ds64.y >= MinImage.y) {
        w.numPasses = 4u;
    } else if (ds16.x >= MinImage.x && ds16.y >= MinImage.y) {
        w.numPasses = 3u;
    } else {
        ZERUR_LOG_ERROR_IN_AT(kPlanner, __LINE__, "sensor size (%gx%g) too small for 3-4 passes",
                              static_cast<double>(w.S.x), static_cast<double>(w.S.y));
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// Steps 17 to 21: the BPS part. The snapshot keeps the whole sensor, the MMF exposure crops to the
// super-resolution window; the crop is aligned, scaled to the registration output and seen from
// the registration image by the ZIR.
uint32_t PlanBps(Work780& w, VorEzu2StillFrameConfig& cfg) {
    ROID bpsFov = w.W;
    if (w.mmf) {
        bpsFov = w.srCropd;
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kPlanner, ZERUR_CALL_STATUS,
                         FillZurUdiGridRoi(w.srCropd, w.srCropd, &cfg.icaGridRoi), "FillZurUdiGridRoi failed");
    } else {
        cfg.icaGridRoi.enabled = 1u;
        cfg.icaGridRoi.cropRoi = {{0.0f, 0.0f}, {1.0f, 1.0f}};
        cfg.icaGridRoi.outRoi = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    }
    const ROID bpsFovd = Aligned_ROID_Crop<4u, 2u>(bpsFov, w.R, false);
    if (OffsetOrSizeNaN(bpsFovd)) {
        ZERUR_LOG_ERROR_IN_AT(kPlanner, __LINE__, "Aligned_ROID_Crop failed on bpsFovd");
        return NC_LIB_GENERAL_ERROR;
    }
    w.bpsFovInd = bpsFovd - bpsFov;
    w.F = bpsFovd.Size;
    const FLOAT2 regDs = w.F / w.R;
    if (regDs.x > 16.0f || regDs.y > 16.0f) {
        ZERUR_LOG_ERROR_IN_AT(kPlanner, __LINE__, "BPS registration downscale is bigger than max MNDS DS");
        return NC_LIB_GENERAL_ERROR;
    }
    if (regDs.x < 1.0f || regDs.y < 1.0f) {
        ZERUR_LOG_ERROR_IN_AT(kPlanner, __LINE__, "BPS registration downscale is less than 1");
        return NC_LIB_GENERAL_ERROR;
    }
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kPlanner, ZERUR_CALL_STATUS,
                     FillVorEzu2CropAndScale(bpsFovd, WholeRoid(w.F), &cfg.bpsOutFullCrop),
                     "FillVorEzu2CropAndScale failed on bpsOutFullCrop");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kPlanner, ZERUR_CALL_STATUS,
                     FillVorEzu2CropAndScale(WholeRoid(w.F), WholeRoid(w.R), &cfg.bpsRegCropAndScale),
                     "FillVorEzu2CropAndScale failed on bpsRegCropAndScale");
    const ROID e = w.bpsFovInd / regDs;
    cfg.zirIcaInputRoi.imageSize = {ZeRurSaturateToUint32(e.Domain.x + 0.5f), ZeRurSaturateToUint32(e.Domain.y + 0.5f)};
    cfg.zirIcaInputRoi.offset = ToZeRur(e.Offset);
    cfg.zirIcaInputRoi.size = ToZeRur(e.Size);
    return NC_LIB_SUCCESS;
}

// Steps 23 to 25, after the stage plan: the BPS output sizes, the residual fields of view (only
// the video output's with MFHDR) and the plan's own check.
uint32_t FinishPlan(const Work780& w, VorEzu2StillFrameConfig& cfg) {
    const FLOAT2& F = w.F;
    cfg.bpsOutSizeFull = ToImageSize(ceil_pxl<2u, 2u>(F));
    cfg.bpsOutSizeDS4 = ToImageSize(ceil_pxl<2u, 2u>(F * 0.25f));
    cfg.bpsOutSizeDS16 = ToImageSize(ceil_pxl<2u, 2u>(F * 0.0625f));
    cfg.bpsOutSizeDS64 = w.numPasses == 4u ? ToImageSize(ceil_pxl<2u, 2u>(F * 0.015625f)) : ZeRurImageSize_t{0u, 0u};
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kPlanner, ZERUR_CALL_STATUS,
                     w.hdr ? FillZurUdiResidualFovs(w.vidOutd, NanRoid(), NanRoid(), &cfg.residualFovs)
                           : FillZurUdiResidualFovs(w.vidOutd, w.dispOutd, w.appOutd, &cfg.residualFovs),
                     "FillZurUdiResidualFovs failed");
    const VorEzu2IpeParams& p = w.in->ipeParams;
    if (Validate_VorEzu2StillCalcFrameOutput(w.hdr, w.mmf, w.in->noxMLds > 1.0f, Requested(p.outSize),
                                             Requested(p.dispSize), Requested(p.appSize), w.numPasses, &cfg) == 0) {
        ZERUR_LOG_ERROR_IN_AT(kPlanner, __LINE__, "Validate_VorEzu2StillCalcFrameOutput failed");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

}  // namespace

uint32_t VorEzu2StillCalcFrame(const VorEzu2StillFrameIn* frameIn, VorEzu2StillFrameConfig* stillCfg) {
    if (frameIn == nullptr) {
        ZERUR_LOG_NULL_POINTER("frameIn");
        return NC_LIB_INVALID_INPUT;
    }
    if (stillCfg == nullptr) {
        ZERUR_LOG_NULL_POINTER("stillCfg");
        return NC_LIB_INVALID_INPUT;
    }
    const VorEzu2StillFrameIn& in = *frameIn;
    VorEzu2StillFrameConfig& cfg = *stillCfg;
    Work780 w(in);
    std::memset(&cfg, 0, sizeof cfg);

    uint32_t status = CheckFlowAndOutputs(w);
    if (status == NC_LIB_SUCCESS) status = CheckSensorAndZoom(w);
    if (status == NC_LIB_SUCCESS) status = CheckScalingLimits(w);
    if (status == NC_LIB_SUCCESS) status = PlanZoomWindows(w);
    if (status == NC_LIB_SUCCESS) status = ChoosePasses(w);
    if (status == NC_LIB_SUCCESS) status = PlanBps(w, cfg);
    if (status != NC_LIB_SUCCESS) return status;
    status = w.mmf ? MmfPlan(w, cfg) : SnapshotPlan(w, cfg);
    if (status != NC_LIB_SUCCESS) return status;
    return FinishPlan(w, cfg);
}
