// The generation-480 still planner: BPS crop and pyramid, registration output, the ICA passes of
// the multi-frame stages, and the IPE plan of the snapshot and final stage (zoom crop, PPS
// upscale, still and display windows). Also the 480 interface over the 580 planner.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudichecks.h"
#include "zerur/geometry/zurudigrid.h"
#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudistill.h"
#include "zerur/warp/zerurwarp.h"

// Plans one still exposure and writes it into the caller's record, in one of two ways.
// ZurUdiStillCalcFrame fills a single context step by step: zoom and request check, sensor field
// of view and BPS sizes, ICA output size, then either the zoom and output windows or the warps of
// a multi-frame stage. Each step reads values left by the earlier ones, some of them from the
// output record itself, so the order is fixed and the first failure ends the call.
// ZurUdiStillCalcFrame_v2 instead runs the 580 planner and translates its plan into the same
// record. A failure in the first function can leave the record partly written; the second touches
// it only after its planner succeeded.
ZERUR_LOG_UNIT("zerur/geometry/zurudistill480.cpp");

using namespace ZurUdi;

namespace {

// Both sides of the distortion grid: the centred 8192 x 6144 virtual domain.
constexpr FLOAT2 kVirtual = {8192.0f, 6144.0f};
// Tolerance of the field-of-view checks, as a fraction of the image.
constexpr float kFovTolerance = 5e-5f;
// Reciprocals of kPassRatios, entry by entry (0.25 x 4 = 1); the two tables must be changed
// together. Index k here is ICA pass k + 1, since pass 0 is the full size.
constexpr float kDsFactors[3] = {0.25f, 0.0625f, 0.015625f};
constexpr float kPassRatios[3] = {4.0f, 16.0f, 64.0f};

// The planning context of one call: the request, then the values the stages form in order.
struct StillCtx480 {
    ZurUdiStillFlowMode flow;  // effective flow: MFSR below zoom 2 is planned as MFNR
    ZurUdiMultiFrameMode mfMode;
    DIM sensor;
    // The pointers in this context are borrowed from the caller and are only used during the call.
    const ZeRurIcaGrid_t* ldFullOutToIn;
    const ZeRurImageSize_t* ldFullOutSize;
    DIM stillOut;
    // Null means no display output.
    const ZeRurImageSize_t* dispOutSize;
    const ZeRurImageSize_t* regOutSize;
    // Fractions of the image, measured from its top left corner.
    ZeRurRoi1x1 zoomWindow;

    float digitalZoom;
    // Window middle minus image middle, as a fraction: offset 0.5 with size 0.5 gives 0.25.
    FLOAT2 zoomCenterOffset;
    DIM ldOut;
    float ldFullOutAR;
    // 2 for MFSR, whose field covers half of each axis, otherwise 1.
    float srFactor;
    FLOAT2 srShift;
    // Virtual pixels with the origin in the middle of the image, as is FOV_vIN.
    ROI FOV_vOUT;
    ROI FOV_vIN;
    // Sensor pixels with the origin at the top left corner.
    ROI FOV_IN;
    DIM BPScropStart;
    // End of the field before it is rounded up to even pixels.
    FLOAT2 BPScropEnd;
    DIM validSize[3];  // dround of the BPS full output / 4, / 16, / 64
    // Output size that shows the whole field at the output aspect ratio, before rounding and
    // before the limit to ldOut.
    FSIZE fOutWoS_OUT;
    DIM ICAout;

    // Owned by the caller. Later steps read the BPS sizes and crop back from it.
    ZurUdiStillFrameConfig* out;
};

FLOAT2 Scale(const DIM& d, float f) { return ToFloat2(d) * f; }
ZeRurRoi1x1 Roi1x1(const FLOAT2& offset, const FLOAT2& size) { return {ToZeRur(offset), ToZeRur(size)}; }
constexpr ZeRurRoi1x1 kUnitRoi = {{0.0f, 0.0f}, {1.0f, 1.0f}};
bool IsMultiFrameFlow(ZurUdiStillFlowMode f) { return f == ZURUDI_STILL_MFNR || f == ZURUDI_STILL_MFSR; }

// Zoom window, input check and the values every flow shares before the BPS.
uint32_t Prepare(StillCtx480& c) {
    const ZeRurRoi1x1& z = c.zoomWindow;
    // No tolerance here: offset 0.25 with size 0.75 just passes, offset 0.6 with size 0.5 is
    // refused.
    if (z.offset.x + z.size.x > 1.0f || z.offset.y + z.size.y > 1.0f) {
        ZERUR_LOG_ERROR("zoomWindow exceeds ranges: offset (%g, %g) size (%g, %g)", static_cast<double>(z.offset.x),
                        static_cast<double>(z.offset.y), static_cast<double>(z.size.x), static_cast<double>(z.size.y));
        return NC_LIB_INVALID_INPUT;
    }
    // The longer side sets the zoom: a window of 0.5 x 0.25 gives 2, not 4.
    c.digitalZoom = 1.0f / std::fmax(z.size.x, z.size.y);
    // MFSR plans only half of each axis, so a weaker zoom would need more than that field holds.
    // At zoom 1.9 ZoomCrop would get 1.9 / 2 = 0.95 and refuse the call; planned as MFNR it gets
    // 1.9.
    if (c.flow == ZURUDI_STILL_MFSR && c.digitalZoom < 2.0f) c.flow = ZURUDI_STILL_MFNR;
    return NC_LIB_SUCCESS;
}

uint32_t CheckRequest(StillCtx480& c, const ZeRurImageSize_t* sensorSize, const ZeRurIcaGrid_t* ldFullInToOut,
                      const ZeRurImageSize_t* stillOutSize) {
    // Prepare must have run before this, because the check is given the effective flow and the
    // zoom.
    if (!Validate_ZurUdiStillCalcFrameInput(c.flow, c.mfMode, sensorSize, c.ldFullOutToIn, ldFullInToOut,
                                            c.ldFullOutSize, stillOutSize, c.dispOutSize, c.regOutSize,
                                            c.digitalZoom)) {
        ZERUR_LOG_ERROR("Validate_ZurUdiStillCalcFrameInput failed");
        return NC_LIB_INVALID_INPUT;
    }
    // A missing or zero output size is not an error: the sensor size takes its place.
    const bool ldGiven = c.ldFullOutSize != nullptr && c.ldFullOutSize->widthPixels != 0u &&
                         c.ldFullOutSize->heightLines != 0u;
    c.ldOut = ldGiven ? ToDim(*c.ldFullOutSize) : c.sensor;
    c.ldFullOutAR = static_cast<float>(c.ldOut.x) / static_cast<float>(c.ldOut.y);
    if (c.ldFullOutAR == 0.0f) c.ldFullOutAR = static_cast<float>(c.sensor.x) / static_cast<float>(c.sensor.y);
    const ZeRurRoi1x1& z = c.zoomWindow;
    c.zoomCenterOffset = {z.offset.x + 0.5f * z.size.x - 0.5f, z.offset.y + 0.5f * z.size.y - 0.5f};
    return NC_LIB_SUCCESS;
}

// The sensor column onto which the grid maps the middle of the output.
void vOUT_2_vIN_TranslateCenter(StillCtx480& c) {
    const float w = static_cast<float>(c.sensor.x);
    // Without an enabled grid the middle of the output is the middle of the sensor.
    float column = 0.5f * w;
    if (c.ldFullOutToIn != nullptr && c.ldFullOutToIn->enable != 0u) {
        ZeRurWarpGridCoord_t p = {0.0f, 0.0f};
        const uint32_t status = ZeRurInternalApplyGridOnPoints(c.ldFullOutToIn, &p, 1u, false, &p);
        // The grid works in centred virtual pixels, so the point (0, 0) is the middle. With a
        // sensor 4096 wide, a mapped x of 100 gives 2048 + 100 x 4096 / 8192 = 2098.
        const float mapped = 0.5f * w + p.x * w / kVirtual.x;
        // A grid that maps the middle to no finite column has failed to map it as well.
        if (status != NC_LIB_SUCCESS || !std::isfinite(mapped)) {
            // Only logged: the column stays at half the sensor width and planning goes on.
            ZERUR_LOG_ERROR("ZeRurInternalApplyTopologyOnPoints failed");
        } else {
            column = mapped;
        }
    }
    c.out->offCenterH = column;
}

// Field of view on the sensor, the BPS crop and its outputs, and the registration output.
uint32_t Bps(StillCtx480& c) {
    vOUT_2_vIN_TranslateCenter(c);
    if (c.flow == ZURUDI_STILL_MFSR) {
        c.srFactor = 2.0f;
        // The MFSR field reaches a quarter of the image to each side of its middle, so a shift of
        // at most 0.25 keeps it inside: 0.25 + 0.25 = 0.5, the image edge. ZoomCrop makes up for
        // the rest of the shift.
        c.srShift = f2min(f2max(c.zoomCenterOffset, -0.25f), 0.25f);
    } else {
        c.srFactor = 1.0f;
        c.srShift = {0.0f, 0.0f};
    }
    c.FOV_vOUT.Size = FSIZE(kVirtual / c.srFactor);
    // For MFSR the width is 4096. Unshifted, the field starts at -2048; with a shift of 0.25 it
    // starts at 2048 - 2048 = 0.
    c.FOV_vOUT.Offset = kVirtual * c.srShift - c.FOV_vOUT.Size * 0.5f;

    c.FOV_vIN = vOUT_2_vIN_ROI_Translate(c.ldFullOutToIn, c.FOV_vOUT);
    // Moves the origin from the middle of the virtual image to its top left corner.
    const FLOAT2 corner = c.FOV_vIN.Offset + kVirtual * 0.5f;
    // The grid may push the field slightly past the edge: up to 8192 x 0.00005, about 0.41 virtual
    // pixels, is accepted.
    if (corner.x + kFovTolerance * kVirtual.x < 0.0f || corner.y + kFovTolerance * kVirtual.y < 0.0f) {
        ZERUR_LOG_ERROR("Failed FOV_vIN.Offset check");
        return NC_LIB_GENERAL_ERROR;
    }
    const FSIZE sensor(ToFloat2(c.sensor));
    // Virtual to sensor pixels, each axis with its own ratio: 8192 virtual columns on a sensor
    // 4000 wide become 4000.
    c.FOV_IN.Size = FSIZE(c.FOV_vIN.Size * sensor / kVirtual);
    if (c.FOV_IN.Size.x - sensor.x > kFovTolerance * sensor.x || c.FOV_IN.Size.y - sensor.y > kFovTolerance * sensor.y) {
        ZERUR_LOG_ERROR("Failed FOV_IN.Size check");
        return NC_LIB_GENERAL_ERROR;
    }
    c.FOV_IN.Offset = corner * sensor / kVirtual;
    c.BPScropEnd = FSIZE(c.FOV_IN.Offset + c.FOV_IN.Size);
    // Size and start can each pass while their sum runs off the sensor, so the end is tested on
    // its own. A sensor 4000 wide allows 0.2 pixels.
    if (c.BPScropEnd.x - sensor.x > kFovTolerance * sensor.x || c.BPScropEnd.y - sensor.y > kFovTolerance * sensor.y) {
        ZERUR_LOG_ERROR("Failed BPScropEnd check");
        return NC_LIB_GENERAL_ERROR;
    }

    ZurUdiStillFrameConfig& o = *c.out;
    // Rounded outward to even pixels, start down and end up, so that the crop still holds the
    // whole field. A field from 101.3 to 3899.2 becomes 100 to 3900, a width of 3800.
    c.BPScropStart = {floor_to(c.FOV_IN.Offset.x, 2u), floor_to(c.FOV_IN.Offset.y, 2u)};
    const DIM end = ceil_pxl<2u, 2u>(c.BPScropEnd);
    const DIM full = {end.x - c.BPScropStart.x, end.y - c.BPScropStart.y};
    o.bpsOutSizeFull = ToImageSize(full);
    o.bpsOutSizeDS4 = ToImageSize(ceil_pxl<2u, 2u>(Scale(full, 0.25f)));
    // The part of each reduced image that holds real content. The image itself is rounded up to
    // even: a width of 3804 gives a 1/4 image of 952 with 951 valid columns.
    for (int k = 0; k < 3; ++k) c.validSize[k] = dround(Scale(full, kDsFactors[k]));

    const FLOAT2 invSensor = {1.0f / sensor.x, 1.0f / sensor.y};
    ZurUdiCropAndScale& crop = o.bpsOutFullCrop;
    // The crop is stated as fractions of the sensor, and the output is as large as the crop, so
    // nothing is scaled here.
    crop.inputImageRoi = Roi1x1(ToFloat2(c.BPScropStart) * invSensor, FSIZE(ToFloat2(full)) * invSensor);
    crop.inputImageSize = ToImageSize(c.sensor);
    crop.outputImageRoi = kUnitRoi;
    crop.outputImageSize = o.bpsOutSizeFull;
    ZERUR_CHECK(SanitizeCropAndScale(crop), "Failed bpsOutFullCrop check");

    // Only the stages before the final one use a registration image. Other plans need no
    // registration size, and the crop is cleared so that nothing from an earlier use of the record
    // stays in it.
    if (IsMultiFrameFlow(c.flow) && c.mfMode != ZURUDI_MF_FINAL) {
        if (c.regOutSize == nullptr) {
            ZERUR_LOG_ERROR("BPS_Reg_out is NULL");
            return NC_LIB_INVALID_INPUT;
        }
        const ZeRurImageSize_t& reg = *c.regOutSize;
        // Both axes: a registration output taller than the BPS output cannot be downscaled to.
        if (full.x < reg.widthPixels || full.y < reg.heightLines) {
            ZERUR_LOG_ERROR("REG_OUT [%u,%u] is bigger than BPS out [%u,%u]", reg.widthPixels, reg.heightLines,
                            full.x, full.y);
            return NC_LIB_INVALID_INPUT;
        }
        o.bpsRegCropAndScale = {kUnitRoi, o.bpsOutSizeFull, kUnitRoi, reg};
        ZERUR_CHECK(SanitizeCropAndScale(o.bpsRegCropAndScale), "Failed bpsRegCropAndScale check");
    } else {
        o.bpsRegCropAndScale = {};
    }
    // Both smaller outputs derive from the 1/4 output.
    const DIM ds4 = ToDim(o.bpsOutSizeDS4);
    // With a 1/4 width of 952 this gives 238, and 952 / 64 of the full scale, that is 952 x 0.0625
    // = 59.5, becomes 60.
    o.bpsOutSizeDS16 = ToImageSize(ceil_pxl<2u, 2u>(Scale(ds4, 0.25f)));
    o.bpsOutSizeDS64 = ToImageSize(ceil_pxl<2u, 2u>(Scale(ds4, 0.0625f)));
    return NC_LIB_SUCCESS;
}

// The field of view at the output aspect ratio and the size the ICA makes of it.
uint32_t IcaOut(StillCtx480& c) {
    const FSIZE ldOut(ToFloat2(c.ldOut));
    const FLOAT2 fov = c.FOV_IN.Size;
    FLOAT2 f;
    // One side is kept and the other is widened, so the whole field stays visible. A field of 3600
    // x 3000 for a 4000 x 3000 output keeps the height and grows to 4000 wide. For MFSR the
    // doubled factor turns a 2000 x 1500 field into 4000 x 3000.
    if (c.ldFullOutAR > fov.x / fov.y) {
        f.y = c.srFactor * fov.y;
        f.x = f.y * c.ldFullOutAR;
    } else {
        f.x = c.srFactor * fov.x;
        f.y = f.x / c.ldFullOutAR;
    }
    c.fOutWoS_OUT = FSIZE(f);
    // An excess within the tolerance passes and is then cut off by the minimum with ldOut below; a
    // larger one means the field does not fit the output.
    if (c.fOutWoS_OUT.x - ldOut.x > kFovTolerance * ldOut.x || c.fOutWoS_OUT.y - ldOut.y > kFovTolerance * ldOut.y) {
        ZERUR_LOG_ERROR("Failed fOutWoS_OUT check");
        return NC_LIB_GENERAL_ERROR;
    }
    // 0.99995 keeps a whole size from growing by the rounding.
    c.ICAout = ceil_pxl<2u, 2u>({0.99995f * std::fmin(ldOut.x, c.fOutWoS_OUT.x),
                                 0.99995f * std::fmin(c.fOutWoS_OUT.y, ldOut.y)});
    return NC_LIB_SUCCESS;
}

// Anchor, blend and equalize: the BPS outputs warped onto the field of view at ICAout.
uint32_t MfPlan(StillCtx480& c) {
    // Needs Bps and IcaOut to have run: it reads the BPS sizes and crop from the output record and
    // ICAout from the context.
    ZurUdiStillFrameConfig& o = *c.out;
    const FLOAT2 ica = ToFloat2(c.ICAout);
    const DIM oDS[3] = {ceil_pxl<2u, 2u>(ica * 0.25f), ceil_pxl<2u, 2u>(ica * 0.0625f), ceil_pxl<2u, 2u>(ica * 0.015625f)};
    const ZeRurImageSize_t bpsOut[3] = {o.bpsOutSizeDS4, o.bpsOutSizeDS16, o.bpsOutSizeDS64};
    const FLOAT2 sensor = ToFloat2(c.sensor);
    const FLOAT2 fovExtent = kVirtual / c.srFactor;
    // Centred virtual pixels to fractions from the top left corner. An unshifted MFSR field starts
    // at -2048 / 8192 + 0.5 = 0.25, a full field at 0.
    const FLOAT2 outOffset = c.FOV_vOUT.Offset / kVirtual + FLOAT2{0.5f, 0.5f};

    ZurUdiIcaPassMapping& ica1 = o.ica1Mapping;
    ica1.numPasses = 4u;
    // Pass 0 works at full size; the loop below adds the 1/4, 1/16 and 1/64 passes.
    ZurUdiIcaMapping& full = ica1.passMapping[0];
    full.inputImageRoi = o.bpsOutFullCrop.inputImageRoi;
    full.inputImageSize = o.bpsOutSizeFull;
    full.inputValidSize = o.bpsOutSizeFull;
    full.outputImageRoi = Roi1x1(outOffset, fovExtent / kVirtual);
    full.outputImageSize = ToImageSize(c.ICAout);
    for (int k = 0; k < 3; ++k) {
        ZurUdiIcaMapping& m = ica1.passMapping[k + 1];
        // The window is the reduced size times its ratio, not the full crop, so it includes the
        // columns added by rounding. A 1/4 width of 952 covers 3808 sensor pixels where the full
        // image covers 3804; using 3804 would shift the scale of this pass against pass 0.
        m.inputImageRoi = Roi1x1(ToFloat2(c.BPScropStart) / sensor, FSIZE(ToFloat2(bpsOut[k]) * kPassRatios[k]) / sensor);
        m.inputImageSize = bpsOut[k];
        m.inputValidSize = ToImageSize(c.validSize[k]);
        // The output side follows the same rule: an ICAout width of 4002 gives a 1/4 width of
        // 1002, which covers 4008 columns of the ICAout grid.
        m.outputImageRoi = Roi1x1(outOffset, FSIZE(ToFloat2(oDS[k]) * kPassRatios[k] * fovExtent / ica) / kVirtual);
        m.outputImageSize = ToImageSize(oDS[k]);
    }
    // These stages do not zoom, so the field is the output window of pass 0.
    ica1.dzFOV = full.outputImageRoi;
    ZERUR_CHECK(SanitizeRoiForSize(ica1.dzFOV, FSIZE(kVirtual)), "Failed ica1Mapping.dzFOV check, MF anchor or blend");

    ZurUdiIcaPassMapping& ica2 = o.ica2Mapping;
    // The anchor has no second warp. Clearing the mapping also removes what an earlier call may
    // have left in the record.
    if (c.mfMode == ZURUDI_MF_ANCHOR) {
        ica2 = {};
    } else {
        // Each pass maps the warped image onto itself.
        ica2.numPasses = 4u;
        ica2.dzFOV = ica1.dzFOV;
        for (int k = 0; k < 4; ++k) {
            ZurUdiIcaMapping& m = ica2.passMapping[k];
            const DIM size = k == 0 ? c.ICAout : oDS[k - 1];
            // Taken from the first mapping, which therefore has to be complete before this loop.
            m.inputImageRoi = ica1.passMapping[k].outputImageRoi;
            m.outputImageRoi = ica1.passMapping[k].outputImageRoi;
            m.inputImageSize = ToImageSize(size);
            m.outputImageSize = ToImageSize(size);
            m.inputValidSize = k == 0 ? ToImageSize(c.ICAout) : ToImageSize(dround(ica * (1.0f / kPassRatios[k - 1])));
        }
    }

    // A zero-sided registration output would be divided by below.
    if (c.regOutSize == nullptr || c.regOutSize->widthPixels == 0u || c.regOutSize->heightLines == 0u) {
        ZERUR_LOG_ERROR("BPS_Reg_out is NULL, MF anchor or blend");
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurImageSize_t& reg = *c.regOutSize;
    // Same windows as pass 0, but with the registration size both in and out.
    o.cvpIcaMapping = {full.inputImageRoi, reg, reg, full.outputImageRoi, reg};
    const FLOAT2 regF = ToFloat2(reg);
    // Full pixels per registration pixel: an ICAout 4000 wide over a registration image 1000 wide
    // gives 4, with the centre at column 500 in registration pixels.
    o.coarse2fullScale = ToZeRur(ica / regF);
    o.coarseCenter = ToZeRur(regF * 0.5f);

    ZurUdiIpeStripingConfig& s = o.ipeStripingInputs;
    s.mainInputSize = ToImageSize(c.ICAout);
    // These stages produce no still or display image, so the whole input is kept and both output
    // windows are cleared.
    s.tfCropWindow = kUnitRoi;
    s.videoOutFOV = {};
    s.videoOutCropWindow = {};
    s.displayOutFOV = {};
    s.displayOutCropWindow = {};
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Snapshot and final stage: zoom crop of the ICA, PPS upscale, still and display windows
// ---------------------------------------------------------------------------------------------
struct IpePlan480 {
    // True when the input has already been warped to ICAout; false for a snapshot, which starts
    // from the BPS output.
    bool finalStage;
    DIM input;        // the IPE input image
    DIM reduced[3];   // input reductions 4, 16, 64
    DIM valid[3];
    // Extent of the field of view in input pixels, without the padding of the reduced images.
    FLOAT2 refExtent;
    // Larger of still and display size, taken for each axis on its own.
    FLOAT2 maxOutSize;
    FLOAT2 corner;    // fitted zoom window corner before it is kept at or above 0
    ROI dzWIN;        // ICAout pixels
    DIM cropStart;    // ICAoutCrop edges
    DIM cropEnd;
    FSIZE cropSize;
    // Size after the PPS step, before it is rounded up to even.
    FLOAT2 ppsUsOut;
    DIM ppsUsOutAligned;
    ROI W;            // the zoom window after the PPS step, ICAout pixels
};

uint32_t ZoomCrop(const StillCtx480& c, IpePlan480& p) {
    // The zoom still left for the IPE once the MFSR field has taken its factor: zoom 3 leaves 1.5.
    // Below 1 the window would be larger than ICAout.
    const float ipeDz = c.digitalZoom / c.srFactor;
    if (ipeDz < 1.0f) {
        ZERUR_LOG_ERROR("IPE_DZ: %g is smaller than 1", static_cast<double>(ipeDz));
        return NC_LIB_INVALID_INPUT;
    }
    const ZurUdiStillFrameConfig& o = *c.out;
    const FLOAT2 ica = ToFloat2(c.ICAout);
    p.finalStage = c.flow != ZURUDI_STILL_SNAPSHOT;
    // The final stage reads an image of size ICAout, so its reductions come from that size. A
    // snapshot reads the BPS outputs and takes the sizes and valid parts that Bps worked out.
    if (p.finalStage) {
        p.input = c.ICAout;
        for (int k = 0; k < 3; ++k) {
            p.reduced[k] = ceil_pxl<2u, 2u>(ica / kPassRatios[k]);
            p.valid[k] = dround(ica / kPassRatios[k]);
        }
        p.refExtent = ica;
    } else {
        p.input = ToDim(o.bpsOutSizeFull);
        p.reduced[0] = ToDim(o.bpsOutSizeDS4);
        p.reduced[1] = ToDim(o.bpsOutSizeDS16);
        p.reduced[2] = ToDim(o.bpsOutSizeDS64);
        for (int k = 0; k < 3; ++k) p.valid[k] = c.validSize[k];
        p.refExtent = c.FOV_IN.Size;
    }
    p.maxOutSize = ToFloat2(c.stillOut);
    // Neither output need set both axes: a still of 3000 x 3000 with a display of 4000 x 2000
    // gives 4000 x 3000, and the zoom window takes that aspect ratio.
    if (c.dispOutSize != nullptr) p.maxOutSize = f2max(p.maxOutSize, ToFloat2(*c.dispOutSize));
    const float outAR = p.maxOutSize.x / p.maxOutSize.y;

    const FSIZE z(ica / ipeDz);
    // Only the shift not yet taken up by the MFSR field is left. With a zoom shift of 0.3 and a
    // field shift of 0.25, an ICAout 4000 wide moves by 0.05 x 2 x 4000 = 400 pixels.
    FLOAT2 shift = (c.zoomCenterOffset - c.srShift) * c.srFactor * ica;
    // The farthest the window can move before it leaves the image: a window 2000 wide in 4000
    // columns can move 1000 either way.
    const FLOAT2 limit = (ica - z) * 0.5f;
    shift = {std::fmin(std::fmax(shift.x, -limit.x), limit.x), std::fmin(std::fmax(shift.y, -limit.y), limit.y)};
    FLOAT2 corner = ica * 0.5f + shift - z * 0.5f;
    // Trims the longer side to the output aspect ratio; the next line moves the corner by half of
    // what was cut, so the middle stays put. A 2000 x 1500 window at 16:9 becomes 2000 x 1125 and
    // its corner moves down by 187.5.
    const FSIZE fitted = z.x / z.y >= outAR ? FSIZE(z.y * outAR, z.y) : FSIZE(z.x, z.x / outAR);
    corner = corner + (z - fitted) * 0.5f;
    // Kept as it is, because IcaPasses forms dzFOV from it. The pixel crop uses the corner held at
    // 0 or above.
    p.corner = corner;
    p.dzWIN.Offset = f2max(corner, 0.0f);
    p.dzWIN.Size = fitted;

    // The crop with its edges moved outward to multiples of 8, inside ICAout.
    p.cropStart = {floor_to(p.dzWIN.Offset.x + kFovTolerance, 8u), floor_to(p.dzWIN.Offset.y + kFovTolerance, 8u)};
    // Rounding up to 8 can pass the edge when ICAout is not a multiple of 8: with 4002 columns the
    // end would be 4008, so ICAout is the limit. The tolerance is used here as a plain number of
    // pixels.
    p.cropEnd = {std::min(c.ICAout.x, ceil_to(p.dzWIN.Offset.x + fitted.x - kFovTolerance, 8u)),
                 std::min(c.ICAout.y, ceil_to(p.dzWIN.Offset.y + fitted.y - kFovTolerance, 8u))};
    p.cropSize = FSIZE(static_cast<float>(p.cropEnd.x) - static_cast<float>(p.cropStart.x),
                       static_cast<float>(p.cropEnd.y) - static_cast<float>(p.cropStart.y));
    return NC_LIB_SUCCESS;
}

uint32_t IcaPasses(const StillCtx480& c, const IpePlan480& p) {
    ZurUdiStillFrameConfig& o = *c.out;
    const FLOAT2 ica = ToFloat2(c.ICAout);
    const FLOAT2 fovExtent = kVirtual / c.srFactor;
    ZurUdiIcaPassMapping& ica1 = o.ica1Mapping;
    ica1.numPasses = 4u;
    // The exact zoom window. The output window of pass 0 below is the wider one, with its edges on
    // multiples of 8.
    ica1.dzFOV = Roi1x1((c.FOV_vOUT.Offset + fovExtent * p.corner / ica) / kVirtual + FLOAT2{0.5f, 0.5f},
                        FSIZE(fovExtent * p.dzWIN.Size / ica) / kVirtual);
    ZERUR_CHECK(SanitizeRoiForSize(ica1.dzFOV, p.cropSize), "Failed ica1Mapping.dzFOV check");
    ZurUdiIcaMapping& full = ica1.passMapping[0];
    full.inputImageSize = ToImageSize(p.input);
    full.inputValidSize = full.inputImageSize;
    // Pass 0 writes only the crop, not the whole of ICAout.
    full.outputImageSize = {p.cropEnd.x - p.cropStart.x, p.cropEnd.y - p.cropStart.y};
    const FLOAT2 start = ToFloat2(p.cropStart);
    uint32_t status = NC_LIB_SUCCESS;
    // The two cases use different reference frames. A final stage input already lies in ICAout, so
    // its window is a fraction of ICAout: column 1000 of 4000 is 0.25. A snapshot is warped from
    // the sensor crop in the same pass, so its windows are stated in the virtual domain.
    if (p.finalStage) {
        full.inputImageRoi = kUnitRoi;
        full.outputImageRoi = Roi1x1(start / ica, p.cropSize / ica);
        status = SanitizeRoiForSize(full.outputImageRoi, FSIZE(ica));
    } else {
        full.inputImageRoi = o.bpsOutFullCrop.inputImageRoi;
        full.outputImageRoi = Roi1x1((c.FOV_vOUT.Offset + fovExtent * start / ica) / kVirtual + FLOAT2{0.5f, 0.5f},
                                     FSIZE(fovExtent * p.cropSize / ica) / kVirtual);
        status = SanitizeRoiForSize(full.outputImageRoi, FSIZE(kVirtual));
    }
    ZERUR_CHECK(status, "Failed ica1MappingFull.outputImageRoi check");
    for (int k = 0; k < 3; ++k) {
        ZurUdiIcaMapping& m = ica1.passMapping[k + 1];
        // The extents in the formulas below cancel out to size x ratio / extent. With an ICAout
        // 4000 wide, the 1/64 pass has 62.5 columns rounded up to 64, and its window is 64 x 64 /
        // 4000 = 1.024. A value slightly above 1 is thus the effect of rounding. Unlike pass 0,
        // these passes cover the whole field and not the zoom crop.
        const float ratio = kPassRatios[k];
        const DIM oDS = ceil_pxl<2u, 2u>(ica / ratio);
        // A reduced pass measures its input window against the field of view.
        m.inputImageRoi = Roi1x1({0.0f, 0.0f}, ToFloat2(p.reduced[k]) / (p.refExtent / kVirtual * (1.0f / ratio) * kVirtual));
        m.inputImageSize = ToImageSize(p.reduced[k]);
        m.inputValidSize = ToImageSize(p.valid[k]);
        m.outputImageRoi = Roi1x1({0.0f, 0.0f}, ToFloat2(oDS) * (kVirtual / ica * ratio) / kVirtual);
        m.outputImageSize = ToImageSize(oDS);
    }
    // The caller's record is not cleared at the start of a call, so members that a zoom plan does
    // not use have to be zeroed here.
    o.ica2Mapping = {};
    o.cvpIcaMapping = {};
    o.coarse2fullScale = {0.0f, 0.0f};
    o.coarseCenter = {0.0f, 0.0f};
    o.ipeStripingInputs.mainInputSize = full.inputImageSize;
    // The striping crop is the aligned window of pass 0, already checked above.
    o.ipeStripingInputs.tfCropWindow = full.outputImageRoi;
    return NC_LIB_SUCCESS;
}

uint32_t PpsUpscale(const StillCtx480& c, IpePlan480& p) {
    const FLOAT2 size = p.dzWIN.Size;
    // Each axis is only enlarged, never reduced. A 2000 x 1500 window with a largest output of
    // 4000 x 3000 becomes 4000 x 3000; with a largest output of 1000 x 750 it stays as it is, and
    // the reduction is left to the output steps.
    p.ppsUsOut = FSIZE(size.x * std::fmax(p.maxOutSize.x / size.x, 1.0f), size.y * std::fmax(p.maxOutSize.y / size.y, 1.0f));
    p.ppsUsOutAligned = ceil_pxl<2u, 2u>(p.ppsUsOut);
    const FLOAT2 aligned = ToFloat2(p.ppsUsOutAligned);
    const FLOAT2 start = ToFloat2(p.cropStart);
    // A working value that is not written to the plan; only its input window is used, to form W.
    ZurUdiCropAndScale pps;
    // The crop starts at or before the zoom window, so the window is stated relative to it: offset
    // 1003 with the crop starting at 1000 lies 3 pixels in.
    pps.inputImageRoi = Roi1x1((p.dzWIN.Offset - start) / p.cropSize, size / p.cropSize);
    pps.inputImageSize = {p.cropEnd.x - p.cropStart.x, p.cropEnd.y - p.cropStart.y};
    pps.outputImageRoi = Roi1x1({0.0f, 0.0f}, p.ppsUsOut / aligned);
    pps.outputImageSize = ToImageSize(p.ppsUsOutAligned);
    ZERUR_CHECK(SanitizeCropAndScale(pps), "Failed ppsUsCropAndScale check");
    (void)c;
    const ZeRurRoi1x1& r = pps.inputImageRoi;
    // Back to ICAout pixels, taken from the region as the check left it. StillOut and DispOut
    // place their windows inside W.
    p.W.Offset = {start.x + r.offset.x * p.cropSize.x, start.y + r.offset.y * p.cropSize.y};
    p.W.Size = FSIZE(p.cropSize.x * r.size.x, p.cropSize.y * r.size.y);
    return NC_LIB_SUCCESS;
}

// The largest window of an output's aspect ratio inside the upscaled image.
FSIZE OutputCrop(const FLOAT2& pps, const DIM& outSize) {
    const float outAR = static_cast<float>(outSize.x) / static_cast<float>(outSize.y);
    const float ppsAR = pps.x / pps.y;
    // Keeps the full height for a narrower output and the full width otherwise. From 4000 x 3000,
    // a 1920 x 1080 output takes 4000 x 2250 and a square one takes 3000 x 3000.
    return outAR < ppsAR ? FSIZE(outAR * pps.y, pps.y) : FSIZE(pps.x, pps.x / outAR);
}

bool Exceeds(const FLOAT2& v, const FLOAT2& limit) {
    // One axis over the limit is enough; the margin is relative, 0.2 pixels at 4000.
    return v.x - limit.x > kFovTolerance * limit.x || v.y - limit.y > kFovTolerance * limit.y;
}

// PpsUpscale must have filled the upscaled size and W. The still image uses the video slot of the
// striping record.
uint32_t StillOut(const StillCtx480& c, const IpePlan480& p) {
    ZurUdiIpeStripingConfig& s = c.out->ipeStripingInputs;
    const FSIZE crop = OutputCrop(p.ppsUsOut, c.stillOut);
    if (Exceeds(crop, p.ppsUsOut)) {
        ZERUR_LOG_ERROR("Failed Still_MN_crop_Size check");
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 outF = ToFloat2(c.stillOut);
    // Raised to at least the output size, so that the step from here to the output never enlarges.
    const FLOAT2 M = f2max(crop, outF);
    const FLOAT2 ds = M / outF;
    // Written as a negated comparison so that NaN fails as well, as 0 / 0 from a zero size would
    // give.
    if (!(ds.x >= 1.0f) || !(ds.y >= 1.0f)) {
        ZERUR_LOG_ASSERTION("all_greater_equal(Still_MN_DS, 1)");
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 aligned = ToFloat2(p.ppsUsOutAligned);
    ZurUdiCropAndScale still;
    // A window of size M around the middle of the upscaled image, as fractions of its even size.
    still.inputImageRoi = Roi1x1((M * -0.5f) / aligned + FLOAT2{0.5f, 0.5f}, FSIZE(M) / aligned);
    still.inputImageSize = ToImageSize(p.ppsUsOutAligned);
    still.outputImageRoi = kUnitRoi;
    still.outputImageSize = ToImageSize(c.stillOut);
    ZERUR_CHECK(SanitizeCropAndScale(still), "Failed stillOutCropAndScale check");
    const ZeRurRoi1x1& r = still.inputImageRoi;
    ROI V;
    // The window is a fraction of the upscaled image, and W is the part of ICAout that image
    // shows, so scaling by W gives the ICAout pixels the still is made from.
    V.Offset = {p.W.Offset.x + r.offset.x * p.W.Size.x, p.W.Offset.y + r.offset.y * p.W.Size.y};
    V.Size = FSIZE(p.W.Size.x * r.size.x, p.W.Size.y * r.size.y);
    const FLOAT2 ica = ToFloat2(c.ICAout);
    const ROI cropWin = Aligned_ROI_Crop<1u>(V, V.Size, ica);
    // The field of view keeps the exact window; the crop window next to it is the aligned one.
    s.videoOutFOV = Roi1x1(V.Offset / ica, V.Size / ica);
    s.videoOutCropWindow = Roi1x1(cropWin.Offset / ica, cropWin.Size / ica);
    ZERUR_CHECK(SanitizeRoiForSize(s.videoOutFOV, FSIZE(ica)), "Failed ipeStripingInputs.videoOutFOV check");
    ZERUR_CHECK(SanitizeRoiForSize(s.videoOutCropWindow, FSIZE(ica)),
                "Failed ipeStripingInputs.videoOutCropWindow check");
    return NC_LIB_SUCCESS;
}

uint32_t DispOut(const StillCtx480& c, const IpePlan480& p) {
    ZurUdiIpeStripingConfig& s = c.out->ipeStripingInputs;
    // Having no display output is a normal case: its windows are cleared and the plan succeeds.
    if (c.dispOutSize == nullptr) {
        s.displayOutFOV = {};
        s.displayOutCropWindow = {};
        return NC_LIB_SUCCESS;
    }
    const DIM disp = ToDim(*c.dispOutSize);
    const FSIZE crop = OutputCrop(p.ppsUsOut, disp);
    if (Exceeds(crop, p.ppsUsOut)) {
        ZERUR_LOG_ERROR("Failed Disp_MN_crop_Size check");
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 outF = ToFloat2(disp);
    // Same rule as for the still image: at least the output size, so the ratio cannot fall below
    // 1.
    const FLOAT2 M = f2max(crop, outF);
    const FLOAT2 ds = M / outF;
    if (!(ds.x >= 1.0f) || !(ds.y >= 1.0f)) {
        ZERUR_LOG_ASSERTION("all_greater_equal(Disp_MN_DS, 1)");
        return NC_LIB_GENERAL_ERROR;
    }
    ZurUdiCropAndScale dispCs;
    ROI centred;
    centred.Offset = M * -0.5f;
    centred.Size = FSIZE(M);
    dispCs.inputImageRoi = norm_roi<false>(centred, p.ppsUsOutAligned);
    dispCs.inputImageSize = ToImageSize(p.ppsUsOutAligned);
    dispCs.outputImageRoi = kUnitRoi;
    dispCs.outputImageSize = ToImageSize(disp);
    ZERUR_CHECK(SanitizeCropAndScale(dispCs), "Failed dispOutCropAndScale check");
    const ROI D = crop_roi(p.W, dispCs.inputImageRoi);
    const FLOAT2 ica = ToFloat2(c.ICAout);
    // A window with no area is not handed to the alignment but passed on unchanged to the checks
    // below.
    const ROI cropWin = D.Size.x > 0.0f && D.Size.y > 0.0f ? Aligned_ROI_Crop<1u>(D, D.Size, ica) : D;
    s.displayOutFOV = norm_roi<true>(D, c.ICAout);
    s.displayOutCropWindow = norm_roi<true>(cropWin, c.ICAout);
    ZERUR_CHECK(SanitizeRoiForSize(s.displayOutFOV, FSIZE(ica)), "Failed ipeStripingInputs.displayOutFOV check");
    ZERUR_CHECK(SanitizeRoiForSize(s.displayOutCropWindow, FSIZE(ica)),
                "Failed ipeStripingInputs.displayOutCropWindow check");
    return NC_LIB_SUCCESS;
}

uint32_t IpePlan(StillCtx480& c) {
    IpePlan480 p = {};
    // ZoomCrop comes first because it fills the zoom window and crop that the others read.
    // PpsUpscale must come before the two output steps, which need W and the upscaled size. After
    // a failure the remaining steps are skipped.
    uint32_t status = ZoomCrop(c, p);
    if (status == NC_LIB_SUCCESS) status = IcaPasses(c, p);
    if (status == NC_LIB_SUCCESS) status = PpsUpscale(c, p);
    if (status == NC_LIB_SUCCESS) status = StillOut(c, p);
    if (status == NC_LIB_SUCCESS) status = DispOut(c, p);
    return status;
}

}  // namespace

uint32_t ZurUdiStillCalcFrame(ZurUdiStillFlowMode flowMode, ZurUdiMultiFrameMode mfMode,
                              const ZeRurImageSize_t* sensorSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                              const ZeRurIcaGrid_t* ldFullInToOut, const ZeRurImageSize_t* ldFullOutSize,
                              const ZeRurImageSize_t* stillOutSize, const ZeRurImageSize_t* dispOutSize,
                              const ZeRurImageSize_t* regOutSize, const ZeRurRoi1x1* zoomWindow,
                              ZurUdiStillFrameConfig* stillConfig) {
    if (zoomWindow == nullptr) {
        ZERUR_LOG_ERROR("zoomWindow is NULL");
        return NC_LIB_INVALID_INPUT;
    }
    if (stillConfig == nullptr) {
        ZERUR_LOG_NULL_POINTER("stillConfig");
        return NC_LIB_INVALID_INPUT;
    }
    // The input check looks at the stage only for MFNR and MFSR; a value outside the enumeration
    // would otherwise reach the plan unchecked on the other flows.
    if (flowMode != ZURUDI_STILL_MFNR && flowMode != ZURUDI_STILL_MFSR && static_cast<uint32_t>(mfMode) > 3u) {
        ZERUR_LOG_ERROR("VALIDATE_MIN_MAX_PARAM failed param: %s minVal: %d, maxVal: %d, actualVal: %d",
                        "(int32_t)mfMode", 0, 3, static_cast<int>(mfMode));
        return NC_LIB_INVALID_INPUT;
    }
    // Records the requested flow. When Prepare plans a weak-zoom MFSR as MFNR, this member still
    // says MFSR.
    stillConfig->flowMode = flowMode;
    stillConfig->mfMode = mfMode;
    StillCtx480 c = {};
    c.flow = flowMode;
    c.mfMode = mfMode;
    c.ldFullOutToIn = ldFullOutToIn;
    c.ldFullOutSize = ldFullOutSize;
    c.dispOutSize = dispOutSize;
    c.regOutSize = regOutSize;
    c.zoomWindow = *zoomWindow;
    c.out = stillConfig;
    // Runs before the size checks, as it needs nothing but the zoom window and the flow.
    uint32_t status = Prepare(c);
    if (status != NC_LIB_SUCCESS) return status;
    if (sensorSize == nullptr) {
        ZERUR_LOG_ERROR("sensorSize is NULL");
        return NC_LIB_INVALID_INPUT;
    }
    if (stillOutSize == nullptr) {
        ZERUR_LOG_ERROR("stillOutSize is NULL");
        return NC_LIB_INVALID_INPUT;
    }
    // CheckRequest reads the sensor size from the context as the fallback output size, so it has
    // to be set first.
    c.sensor = ToDim(*sensorSize);
    c.stillOut = ToDim(*stillOutSize);
    status = CheckRequest(c, sensorSize, ldFullInToOut, stillOutSize);
    if (status == NC_LIB_SUCCESS) status = Bps(c);
    if (status == NC_LIB_SUCCESS) status = IcaOut(c);
    if (status != NC_LIB_SUCCESS) return status;
    // Snapshots and the final stage of MFNR and MFSR get the zoom plan. Everything else goes to
    // MfPlan, including flows outside those three whatever their stage, and so needs a
    // registration size.
    const bool zoomPlan = c.flow == ZURUDI_STILL_SNAPSHOT || (IsMultiFrameFlow(c.flow) && c.mfMode == ZURUDI_MF_FINAL);
    status = zoomPlan ? IpePlan(c) : MfPlan(c);
    if (status != NC_LIB_SUCCESS) return status;

    // Neither plan uses this part, so it is cleared for both.
    stillConfig->ipeStripingInputs.dsx = {};
    // The output check only reports: its stage rules refuse the plans of the equalize stage and of
    // flow 3, which are planned all the same.
    if (!Validate_ZurUdiStillCalcFrameOutput(c.flow, c.mfMode, dispOutSize, stillConfig)) {
        ZERUR_LOG_ERROR("Validate_ZurUdiStillCalcFrameOutput failed");
    }
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// The 480 interface over the 580 planner
// ---------------------------------------------------------------------------------------------
namespace {
// The grid region folded into a mapping: input window into the crop, output window into the out
// region.
void FoldGridRoi(const ZurUdiGridRoi& grid, ZurUdiIcaMapping& m) {
    // Offsets are added and sizes multiplied: a window at 0.1 of size 0.8 with a grid region at
    // 0.05 of size 0.5 becomes 0.15 and 0.4.
    auto fold = [](ZeRurRoi1x1& r, const ZeRurRoi1x1& g) {
        r.offset.x += g.offset.x;
        r.offset.y += g.offset.y;
        r.size.x *= g.size.x;
        r.size.y *= g.size.y;
    };
    fold(m.inputImageRoi, grid.cropRoi);
    fold(m.outputImageRoi, grid.outRoi);
}

void FoldGridRoi(const ZurUdiGridRoi& grid, ZurUdiIcaPassMapping& pm) {
    // An empty mapping must stay zero, and adding the grid offsets would fill it. Otherwise the
    // whole array is folded, whatever the pass count.
    if (pm.numPasses == 0u) return;
    for (ZurUdiIcaMapping& m : pm.passMapping) FoldGridRoi(grid, m);
}

// Ceiling to an even number without the pixel epsilon.
ZeRurImageSize_t CeilEven(const ZeRurImageSize_t& s, float factor) {
    // 950 x 0.25 = 237.5 becomes 238.
    return {ceil_to(static_cast<float>(s.widthPixels) * factor, 2u), ceil_to(static_cast<float>(s.heightLines) * factor, 2u)};
}
}  // namespace

uint32_t ZurUdiStillCalcFrame_v2(ZurUdiStillFlowMode flowMode, ZurUdiMultiFrameMode mfMode,
                                 const ZeRurImageSize_t* sensorSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                                 const ZeRurIcaGrid_t* /*ldFullInToOut*/, const ZeRurImageSize_t* ldFullOutSize,
                                 const ZeRurImageSize_t* stillOutSize, const ZeRurImageSize_t* dispOutSize,
                                 const ZeRurImageSize_t* regOutSize, const ZeRurRoi1x1* zoomWindow,
                                 ZurUdiStillFrameConfig* stillConfig) {
    if (stillConfig == nullptr) {
        ZERUR_LOG_NULL_POINTER("stillConfig");
        return NC_LIB_INVALID_INPUT;
    }
    // The stage picks the stage plan copied and is copied itself; nothing else checks it here.
    if (static_cast<uint32_t>(mfMode) > 3u) {
        ZERUR_LOG_ERROR("VALIDATE_MIN_MAX_PARAM failed param: %s minVal: %d, maxVal: %d, actualVal: %d",
                        "(int32_t)mfMode", 0, 3, static_cast<int>(mfMode));
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurImageSize_t none = {0u, 0u};
    // Missing sizes are passed on as 0 x 0 rather than refused here, so judging them is left to
    // the planner.
    const ZurUdiSensorData sensorData = {sensorSize != nullptr ? *sensorSize : none};
    const ZurUdiIpeParams ipeParams = {stillOutSize != nullptr ? *stillOutSize : none,
                                       dispOutSize != nullptr ? *dispOutSize : none};
    // Not initialised, so it may be read only after the planner has reported success.
    ZurUdiStillMFFrameConfig plan;
    const uint32_t status = ZurUdiStillCalcFrame(flowMode, ZURUDI_HDR_NONE, &sensorData, ldFullOutToIn, ldFullOutSize,
                                                 &ipeParams, regOutSize, zoomWindow, 0.0f, 0u, &plan);
    if (status != NC_LIB_SUCCESS) return status;

    ZurUdiStillFrameConfig& o = *stillConfig;
    // Members not copied below stay zero. For a final plan or a snapshot these are the
    // registration crop, the cvp mapping and the coarse values.
    std::memset(&o, 0, sizeof o);
    o.flowMode = flowMode;
    o.mfMode = mfMode;
    o.bpsOutSizeFull = plan.bpsOutSizeFull;
    o.bpsOutSizeDS4 = plan.bpsOutSizeDS4;
    // Formed again from the 1/4 size instead of being copied from the plan: a 1/4 width of 952
    // gives 238 and 60.
    o.bpsOutSizeDS16 = CeilEven(plan.bpsOutSizeDS4, 0.25f);
    o.bpsOutSizeDS64 = CeilEven(plan.bpsOutSizeDS4, 0.0625f);
    o.bpsOutFullCrop = plan.bpsOutFullCrop;
    // The zoom plans return here, so the grid region is not folded into them.
    if (flowMode == ZURUDI_STILL_SNAPSHOT || mfMode == ZURUDI_MF_FINAL) {
        o.ica1Mapping = plan.mfFinal.ica1Mapping;
        o.ica2Mapping = plan.mfFinal.ica2Mapping;
        o.ipeStripingInputs = plan.mfFinal.ipeStripingInputs;
        return NC_LIB_SUCCESS;
    }
    // Equalize is served from the blend stage.
    const ZurUdiStillIPEFrameConfig& stage = mfMode == ZURUDI_MF_ANCHOR ? plan.mfAnchor : plan.mfBlend;
    o.ica1Mapping = stage.ica1Mapping;
    o.ica2Mapping = stage.ica2Mapping;
    o.ipeStripingInputs = stage.ipeStripingInputs;
    o.bpsRegCropAndScale = plan.bpsRegCropAndScale;
    o.cvpIcaMapping = plan.cvpIcaMapping;
    o.coarse2fullScale = plan.coarse2fullScale;
    o.coarseCenter = plan.coarseCenter;
    // The grid region is not passed on as such; it reaches the caller only through the windows of
    // these three mappings. Folding has to follow the copies above, as it changes the output
    // record in place.
    if ((plan.icaGridRoi.enabled & 1u) != 0u) {
        FoldGridRoi(plan.icaGridRoi, o.ica1Mapping);
        FoldGridRoi(plan.icaGridRoi, o.ica2Mapping);
        FoldGridRoi(plan.icaGridRoi, o.cvpIcaMapping);
    }
    return NC_LIB_SUCCESS;
}
