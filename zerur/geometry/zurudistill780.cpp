// Still planner of generation 780: one exposure, every intermediate value on the stack. The zoom
// window, the outputs and every IPE stage live on the sensor image (there is no distortion grid).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudichecks.h"
#include "zerur/geometry/zurudiipe.h"
#include "zerur/geometry/zurudistill2.h"
#include "zerur/geometry/zurudiplan.h"

ZERUR_LOG_UNIT("zerur/geometry/zurudistill780.cpp");

namespace {

using namespace ZurUdi;
using namespace ZurUdi::still2;

bool Requested(const ZeRurImageSize_t& s) { return s.widthPixels != 0u && s.heightLines != 0u; }

// The working values every stage plan reads.
struct Work780 {
    const VorEzu2StillFrameIn* in;
    FLOAT2 S;
    ROID W;
    ROID fovcWINd;
    FLOAT2 sr;
    ROID srCropd;
    ROID srResFovd;
    ROID ds4Fovd;
    uint32_t numPasses;
    ROID bpsFovInd;
    ROID vidOutd;
    ROID dispOutd;
    ROID appOutd;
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
    uint32_t status = IPE_Config(1u, IcaRecord(w.W, ndWhole, ndWhole), false, nullptr,
                                 PpsRecord(ndAWhole, nan, nan, ndA, {10.0f, 10.0f}, ndAWhole), nullptr, &dsRequest,
                                 &cfg.noxDsCfg, &scratch, nullptr, nullptr);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("IPE_Config failed on noxDsCfg");
        return status;
    }
    const float u = g + (1.0f - g) * m;
    const FSIZE nu(Float(ceil_pxl<2u, 2u>(w.S / u)));
    const ROID nuWhole = WholeRoid(nu);
    const VorEzu2IpeParams q = SensorRequest(w.S);
    scratch = nan;
    status = IPE_Config(1u, IcaRecord(YUVD(ndWhole, ROI_AUTO), nuWhole, nuWhole), false, nullptr,
                        PpsRecord(YUVD(nuWhole, ROI_AUTO), nan, nan, nu, {10.0f, 10.0f}, nuWhole), nullptr, &q,
                        &cfg.noxUsCfg, &scratch, nullptr, nullptr);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("IPE_Config failed on noxUsCfg");
        return status;
    }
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

    uint32_t status = IPE_Config(w.numPasses, bpsIca, false, nullptr, reference, &dsx, nullptr, &cfg.mfAnchor, nullptr,
                                 nullptr, nullptr);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("IPE_Config failed on mfAnchor");
        return status;
    }
    status = IPE_Config(w.numPasses, bpsIca, true, &refMapping, reference, &dsx, nullptr, &cfg.mfBlend, nullptr, nullptr,
                        nullptr);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("IPE_Config failed on mfBlend");
        return status;
    }
    ROID scratch = nan;
    status = IPE_Config(w.numPasses, identity, false, nullptr, reference, &dsx, &q, &cfg.mfEqualization, &scratch,
                        nullptr, nullptr);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("IPE_Config failed on mfEqualization");
        return status;
    }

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
        status = IPE_Config(w.numPasses, ica, false, nullptr, pps, nullptr, &p, &cfg.mfFinal, &w.vidOutd, &w.dispOutd,
                            &w.appOutd);
        if (status != NC_LIB_SUCCESS) {
            ZERUR_LOG_ERROR("IPE_Config failed on MMF final");
            return status;
        }
        return NC_LIB_SUCCESS;
    }

    // MFHDR: the final stage keeps the whole image at sensor size; the zoom is left to the
    // residual field of view.
    const PPS_st pps = PpsRecord(w.srResFovd, nan, nan, w.S, {1.0f, 1.0f}, w.W);
    status = IPE_Config(w.numPasses, identity, false, nullptr, pps, &dsx, &q, &cfg.mfFinal, &w.vidOutd, nullptr, nullptr);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("IPE_Config failed on mfFinal");
        return status;
    }
    if (w.in->noxMLds > 1.0f) return NoxStages(w, cfg);
    return NC_LIB_SUCCESS;
}

uint32_t SnapshotPlan(Work780& w, VorEzu2StillFrameConfig& cfg) {
    const ROID nan = NanRoid();
    // Scale the super-resolution window to a whole number of pixels.
    const FLOAT2 f = Float(ceil_pxl<1u, 1u>(w.srCropd.Size)) / w.srCropd.Size;
    const ROID scaled = w.srCropd * f;
    const ROID scaledFovc = w.fovcWINd * f;
    const ROID alignCrop = Aligned_ROID_Crop<1u, 1u>(scaled, scaled.Size, false);
    if (OffsetOrSizeNaN(alignCrop) || std::isnan(alignCrop.Domain.x) || std::isnan(alignCrop.Domain.y)) {
        ZERUR_LOG_ERROR("Aligned_ROID_Crop failed on alignCrop");
        return NC_LIB_GENERAL_ERROR;
    }
    const ROID fixCropd = Non_Aligned_ROID_Crop(scaled, w.S);
    if (OffsetOrSizeNaN(fixCropd)) {
        ZERUR_LOG_ERROR("Aligned_ROID_Crop failed on fixCropd");
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 d = scaled.Offset - alignCrop.Offset;
    const FLOAT2 over = f2max(alignCrop.Offset + scaled.Size - w.S, 0.0f);
    const FLOAT2 t = d + over;
    const ROID win = MakeRoid(t, fixCropd.Size, fixCropd.Domain);
    // The regions of the first ICA are written inverted: the sensor image seen from the window.
    const ICA_st ica = IcaRecord(w.W, MakeRoid({-scaled.Offset.x, -scaled.Offset.y}, scaled.Domain, scaled.Size),
                                 MakeRoid({-t.x, -t.y}, fixCropd.Domain, fixCropd.Size));
    const ROID lastCrop = Aligned_ROID_Crop<8u, 8u>(win - scaled, Clamp<16u>(w.S * f / w.sr), false);
    const PPS_st pps = PpsRecord(win - scaledFovc, nan, nan, w.S, w.sr / f, lastCrop);
    DS_st dsx;
    dsx.ind = lastCrop;
    dsx.outd = w.ds4Fovd;
    const VorEzu2IpeParams q = SensorRequest(w.S);
    const uint32_t status =
        IPE_Config(w.numPasses, ica, false, nullptr, pps, &dsx, &q, &cfg.mfFinal, &w.vidOutd, nullptr, nullptr);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("IPE_Config failed on MFHDR snapshot final");
        return status;
    }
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
    const FSIZE R(ToFloat2(in.regOutSize));
    const FSIZE S(ToFloat2(in.zoomWindow.imageSize));
    ROID zw(ToFloat2(in.zoomWindow.offset), FSIZE(ToFloat2(in.zoomWindow.size)), S);
    std::memset(&cfg, 0, sizeof cfg);

    const bool mmf = in.flowMode == ZURUDI_STILL_MMF;
    const bool hdr = in.hdrMode == ZURUDI_HDR_MULTI_EXPOSURE;
    if (!(mmf || (in.flowMode == ZURUDI_STILL_SNAPSHOT && hdr))) {
        ZERUR_LOG_ERROR("Unsupported flow");
        return NC_LIB_INVALID_INPUT;
    }
    const VorEzu2IpeParams& p = in.ipeParams;
    if (mmf && !hdr) {
        if (!Requested(p.outSize) && !Requested(p.dispSize) && !Requested(p.appSize)) {
            ZERUR_LOG_ERROR("Missing IPE outputs");
            return NC_LIB_INVALID_INPUT;
        }
        uint32_t status;
        if (Requested(p.outSize) &&
            (status = Image_Validation(DIM{p.outSize.widthPixels, p.outSize.heightLines}, MinImage, MaxImage)) != 0u) {
            ZERUR_LOG_ERROR("Image_Validation failed on PPS stillOut");
            return status;
        }
        if (Requested(p.dispSize) &&
            (status = Image_Validation(DIM{p.dispSize.widthPixels, p.dispSize.heightLines}, MinImage, MaxImage)) != 0u) {
            ZERUR_LOG_ERROR("Image_Validation failed on PPS dispOut");
            return status;
        }
        if (Requested(p.appSize) &&
            (status = Image_Validation(DIM{p.appSize.widthPixels, p.appSize.heightLines}, MinImage, MaxImage)) != 0u) {
            ZERUR_LOG_ERROR("Image_Validation failed on PPS appOut");
            return status;
        }
    }
    uint32_t status = Image_Validation(S, Float(MinSensorSize), Float(MaxImage));
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("Image_Validation failed on sensorSize (zoomWindow.imageSize)");
        return status;
    }
    status = Image_Validation(R, Float(MinImage), f2min(S, Float(MaxBpsRegOut)));
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("Image_Validation failed on BPS regOutSize");
        return status;
    }
    status = ROID_Fix(&zw, ROI_INSIDE);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("ROID_Fix failed on zoomWindow");
        return status;
    }
    if (std::fabs(zw.Size.x / zw.Size.y - S.x / S.y) > 0.00101f) {
        ZERUR_LOG_ERROR("Aspect ratios between zoom window size and domain are different");
        return NC_LIB_INVALID_INPUT;
    }
    if (RegAspectTooDifferent(R, S)) {
        ZERUR_LOG_ERROR("BPS RegOut aspect ratio too different from the sensor's");
        return NC_LIB_GENERAL_ERROR;
    }
    if (in.fovcRatio < 0.0f || in.fovcRatio > 0.1f) {
        ZERUR_LOG_ERROR("fovcRatio is out of range");
        return NC_LIB_INVALID_INPUT;
    }
    if (in.maxSR < 1.0f || in.maxSR > 2.0f) {
        ZERUR_LOG_ERROR("MAX_SR is out of range");
        return NC_LIB_INVALID_INPUT;
    }
    if (in.noxMLds != 0.0f) {
        if (in.noxMLds <= 1.0f || in.noxMLds > 2.0f) {
            ZERUR_LOG_ERROR("noxMLds (%g) is out of range (1:2]", static_cast<double>(in.noxMLds));
            return NC_LIB_INVALID_INPUT;
        }
        if (!(mmf && hdr)) {
            ZERUR_LOG_ERROR("NOX scaling should be enabled only with MMF in MFHDR mode");
            return NC_LIB_INVALID_INPUT;
        }
        if (in.maxSR > 1.0f) {
            ZERUR_LOG_ERROR("No Super resolution with NOX");
            return NC_LIB_INVALID_INPUT;
        }
    }

    Work780 w;
    w.in = frameIn;
    w.S = S;
    w.W = WholeRoid(S);
    // Field-of-view compensation: the zoom window shrunk about its centre, in sensor pixels.
    const FSIZE fovcSize(zw.Size * (1.0f - in.fovcRatio));
    const ROID fovcWIN = MakeRoid((zw.Size - fovcSize) / 2.0f, fovcSize, zw.Size);
    w.fovcWINd = Clamp16(MakeRoid({-zw.Offset.x, -zw.Offset.y}, S, zw.Size) - fovcWIN, ROI_INSIDE);
    // Super-resolution window.
    const float cE = SmallestUpscale(S);
    const FLOAT2 t = {std::fmin(in.maxSR, S.x / w.fovcWINd.Size.x), std::fmin(in.maxSR, S.y / w.fovcWINd.Size.y)};
    FLOAT2 cropSize = S;
    w.sr = {1.0f, 1.0f};
    if (t.x > cE && t.y > cE) {
        w.sr = t;
        cropSize = S / t;
    }
    w.srCropd = Clamp16(Non_Aligned_ROID_Crop(w.fovcWINd, Clamp<16u>(cropSize)), ROI_INSIDE);
    if (OffsetOrSizeNaN(w.srCropd)) {
        ZERUR_LOG_ERROR("Non_Aligned_ROID_Crop failed on fovcWINd");
        return NC_LIB_GENERAL_ERROR;
    }
    w.srResFovd = (w.srCropd - w.fovcWINd) * w.sr;
    if (!(std::fabs(w.srResFovd.Domain.x - S.x) <= 0.00505f) || !(std::fabs(w.srResFovd.Domain.y - S.y) <= 0.00505f)) {
        ZERUR_LOG_ERROR("srResFovd Domain is not equal to sensorSize");
        return NC_LIB_GENERAL_ERROR;
    }
    w.srResFovd = w.srResFovd * (S / w.srResFovd.Domain);
    w.ds4Fovd = YUVD(w.srResFovd / FLOAT2{4.0f, 4.0f}, ROI_AUTO);
    const DIM ds64 = ceil_pxl<2u, 2u>(S / 64.0f);
    const DIM ds16 = ceil_pxl<2u, 2u>(S / 16.0f);
    if (ds64.x >= MinImage.x && ds64.y >= MinImage.y) {
        w.numPasses = 4u;
    } else if (ds16.x >= MinImage.x && ds16.y >= MinImage.y) {
        w.numPasses = 3u;
    } else {
        ZERUR_LOG_ERROR("sensor size (%gx%g) too small for 3-4 passes", static_cast<double>(S.x), static_cast<double>(S.y));
        return NC_LIB_INVALID_INPUT;
    }

    // BPS part: the snapshot keeps the whole sensor, the MMF exposure crops to the
    // super-resolution window.
    ROID bpsFov = w.W;
    if (mmf) {
        bpsFov = w.srCropd;
        status = FillZurUdiGridRoi(w.srCropd, w.srCropd, &cfg.icaGridRoi);
        if (status != NC_LIB_SUCCESS) {
            ZERUR_LOG_ERROR("FillZurUdiGridRoi failed");
            return status;
        }
    } else {
        cfg.icaGridRoi.enabled = 1u;
        cfg.icaGridRoi.cropRoi = {{0.0f, 0.0f}, {1.0f, 1.0f}};
        cfg.icaGridRoi.outRoi = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    }
    const ROID bpsFovd = Aligned_ROID_Crop<4u, 2u>(bpsFov, R, false);
    if (OffsetOrSizeNaN(bpsFovd)) {
        ZERUR_LOG_ERROR("Aligned_ROID_Crop failed on bpsFovd");
        return NC_LIB_GENERAL_ERROR;
    }
    w.bpsFovInd = bpsFovd - bpsFov;
    const FLOAT2 F = bpsFovd.Size;
    const FLOAT2 regDs = F / R;
    if (regDs.x > 16.0f || regDs.y > 16.0f) {
        ZERUR_LOG_ERROR("BPS registration downscale is bigger than max MNDS DS");
        return NC_LIB_GENERAL_ERROR;
    }
    if (regDs.x < 1.0f || regDs.y < 1.0f) {
        ZERUR_LOG_ERROR("BPS registration downscale is less than 1");
        return NC_LIB_GENERAL_ERROR;
    }
    status = FillVorEzu2CropAndScale(bpsFovd, WholeRoid(F), &cfg.bpsOutFullCrop);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("FillVorEzu2CropAndScale failed on bpsOutFullCrop");
        return status;
    }
    status = FillVorEzu2CropAndScale(WholeRoid(F), WholeRoid(R), &cfg.bpsRegCropAndScale);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("FillVorEzu2CropAndScale failed on bpsRegCropAndScale");
        return status;
    }
    const ROID e = w.bpsFovInd / regDs;
    cfg.zirIcaInputRoi.imageSize = {ZeRurSaturateToUint32(e.Domain.x + 0.5f), ZeRurSaturateToUint32(e.Domain.y + 0.5f)};
    cfg.zirIcaInputRoi.offset = ToZeRur(e.Offset);
    cfg.zirIcaInputRoi.size = ToZeRur(e.Size);

    w.vidOutd = NanRoid();
    w.dispOutd = NanRoid();
    w.appOutd = NanRoid();
    status = mmf ? MmfPlan(w, cfg) : SnapshotPlan(w, cfg);
    if (status != NC_LIB_SUCCESS) return status;

    cfg.bpsOutSizeFull = ToImageSize(ceil_pxl<2u, 2u>(F));
    cfg.bpsOutSizeDS4 = ToImageSize(ceil_pxl<2u, 2u>(F * 0.25f));
    cfg.bpsOutSizeDS16 = ToImageSize(ceil_pxl<2u, 2u>(F * 0.0625f));
    cfg.bpsOutSizeDS64 = w.numPasses == 4u ? ToImageSize(ceil_pxl<2u, 2u>(F * 0.015625f)) : ZeRurImageSize_t{0u, 0u};
    status = hdr ? FillZurUdiResidualFovs(w.vidOutd, NanRoid(), NanRoid(), &cfg.residualFovs)
                 : FillZurUdiResidualFovs(w.vidOutd, w.dispOutd, w.appOutd, &cfg.residualFovs);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("FillZurUdiResidualFovs failed");
        return status;
    }
    if (Validate_VorEzu2StillCalcFrameOutput(hdr, mmf, in.noxMLds > 1.0f, Requested(p.outSize), Requested(p.dispSize),
                                             Requested(p.appSize), w.numPasses, &cfg) == 0) {
        ZERUR_LOG_ERROR("Validate_VorEzu2StillCalcFrameOutput failed");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}
