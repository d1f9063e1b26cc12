/*
 * Turns stage geometry into the pixel and normalised records that describe one frame, and plans a
 * plain downscale with the same machinery. IPE_Config runs a fixed chain: the ICA1 passes, then
 * ICA2 as a copy of them, then the main input, whose even size is the base for the output windows
 * written last. IPE_Scale keeps its intermediate geometry in one ScalePlan that successive steps
 * fill and read, and ends up calling IPE_Config with a single pass. Unused outputs are marked with
 * a NaN region, which the two field-of-view fillers recognise. Failures come back as status codes,
 * and a record may already be partly written by then.
 */
#include "zerur/geometry/zurudiipe.h"

#include <algorithm>
#include <cstring>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudichecks.h"
#include "zerur/geometry/zurudistage.h"

ZERUR_LOG_UNIT("zerur/geometry/zurudiipe.cpp");

namespace ZurUdi {

namespace {

// Indexed by pass: each ratio is four times the one before and divides both axes.
// FillVorEzu2IcaMapping compares against these exact values, which float holds without rounding.
constexpr float kPassRatios[ZURUDI_MAX_ICA_PASSES] = {1.0f, 4.0f, 16.0f, 64.0f};

// The whole even pixel size of a domain, as the hardware buffers have it.
ZeRurImageSize_t EvenSize(const FLOAT2& v) { return ToImageSize(ceil_pxl<2u, 2u>(v)); }
// True when rounding up to even changes nothing, so an odd, fractional or NaN size gives false.
// 1920 passes, while 1919 and 1920.5 do not.
bool IsEven(const FLOAT2& v) {
    const DIM even = ceil_pxl<2u, 2u>(v);
    return static_cast<float>(even.x) == v.x && static_cast<float>(even.y) == v.y;
}
ZeRurImageSize_t RoundedSize(const FLOAT2& v) { return {ZeRurSaturateToUint32(v.x + 0.5f), ZeRurSaturateToUint32(v.y + 0.5f)}; }
// Looks at the offset and size; a NaN in the domain alone is not noticed here.
bool HasNaN(const ROID& r) { return IsNaN(ROI{r.Offset, r.Size}); }
bool Requested(const ZeRurImageSize_t& s) { return s.widthPixels != 0u && s.heightLines != 0u; }

// The region normalised by a size, by reciprocal multiplication.
ZeRurRoi1x1 NormaliseBy(const FLOAT2& offset, const FLOAT2& size, const FLOAT2& by) {
    // A zero in by makes the reciprocal infinite, and a zero offset or size times infinity is NaN.
    // FillZurUdiCropAndScale tests for that result afterwards.
    const float rx = 1.0f / by.x;
    const float ry = 1.0f / by.y;
    return {{offset.x * rx, offset.y * ry}, {size.x * rx, size.y * ry}};
}

ZeRurROI_t PixelRoi(const ZeRurImageSize_t& image, const ROID& r) {
    return {image, ToZeRur(r.Offset), ToZeRur(r.Size)};
}

}  // namespace

uint32_t FillVorEzu2IcaMapping(const ICA_st& ica, const PPS_st& pps, float passRatio, VorEzu2IcaMapping* mapping) {
    // The field of view is written into the stride image, so its domain may equal the stride
    // domain but not exceed it on either axis.
    if (ica.fovd.Domain.x > pps.cropd.Domain.x || ica.fovd.Domain.y > pps.cropd.Domain.y) {
        ZERUR_LOG_ERROR("ICAout fov is bigger then IPE stride");
        return NC_LIB_INVALID_INPUT;
    }
    const float k = passRatio;
    if (k != 1.0f && k != 4.0f && k != 16.0f && k != 64.0f) {
        ZERUR_LOG_ERROR("Pass ratio is not supported");
        return NC_LIB_INVALID_INPUT;
    }
    const FLOAT2 ratio = {k, k};
    ROID in;
    uint32_t status;
    ZeRurImageSize_t validSize;
    // The flag decides which way the input is fixed, outwards or inwards, and what counts as valid
    // pixels. In the first branch the reduced passes start from dcFovd, while the full pass keeps
    // ind.
    if (ica.useDcFovd != 0u) {
        // The input covers its buffer: the whole buffer is valid.
        in = (k == 1.0f ? ica.ind : ica.dcFovd) / ratio;
        status = ROID_Fix(&in, ROI_OUTSIDE);
        validSize = RoundedSize(in.Domain);
    } else {
        // The input lies inside its buffer: valid up to the window's far corner.
        in = ica.ind / ratio;
        status = ROID_Fix(&in, ROI_INSIDE);
        // The far corner is offset plus size: an offset of 10 with a size of 100 makes 110 pixels
        // valid, the 10 before the region included.
        validSize = RoundedSize(in.Offset + in.Size);
    }
    ZERUR_CHECK(status, "ROID_Fix failed on ICA ind");
    mapping->inputImageRoi = PixelRoi(EvenSize(in.Domain), in);
    mapping->inputValidSize = validSize;
    ROID out;
    ZeRurImageSize_t outImage;
    // The full pass writes the stage's own field of view into the cropped stride, whereas a
    // reduced pass has an image of its own, sized from the dcFovd domain after division.
    if (k == 1.0f) {
        out = ica.fovd / ratio;
        ZERUR_CHECK(ROID_Fix(&out, ROI_OUTSIDE), "ROID_Fix failed on ICA fov");
        // The ICA writes only the cropped part of the stride image.
        outImage = EvenSize(pps.cropd.Size);
    } else {
        out = ica.dcFovd / ratio;
        ZERUR_CHECK(ROID_Fix(&out, ROI_OUTSIDE), "ROID_Fix failed on ICA dcFovd");
        outImage = EvenSize(out.Domain);
    }
    mapping->outputImageRoi = PixelRoi(outImage, out);
    // Tests the output image of this pass, so a small frame can succeed at ratio 1 and fail at 16
    // or 64. The mapping is already filled at this point, so its contents mean nothing unless the
    // status is success.
    if (outImage.widthPixels < MinImage.x || outImage.heightLines < MinImage.y) {
        ZERUR_LOG_ERROR("ICA in domain is smaller than min Image");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

namespace {

// The helpers split out of IPE_Config hand this name to their check macros in place of their own.
constexpr char kConfig[] = "IPE_Config";

// ICA1: the full pass always, then one pass more per count; the passes past the count are zero.
// Returns the number of passes filled in *filled.
uint32_t ConfigureIca1(uint32_t numPasses, const ICA_st& ica, const PPS_st& pps, VorEzu2IcaPassMapping& ica1,
                       uint32_t* filled) {
    static const char* const kPassFailures[ZURUDI_MAX_ICA_PASSES] = {
        "FillVorEzu2IcaMapping failed on ICA full", "FillVorEzu2IcaMapping failed on ICA dc4",
        "FillVorEzu2IcaMapping failed on ICA dc16", "FillVorEzu2IcaMapping failed on ICA dc64"};
    // The requested count is stored unclamped, while the loop works with the clamped one. A count
    // of 0 is recorded as 0 but still fills the full pass; a count of 3 fills passes 0 to 2 and
    // zeroes the rest.
    ica1.numPasses = numPasses;
    *filled = std::min(std::max(numPasses, 1u), ZURUDI_MAX_ICA_PASSES);
    for (uint32_t p = 0; p < ZURUDI_MAX_ICA_PASSES; ++p) {
        if (p >= *filled) {
            std::memset(&ica1.passMapping[p], 0, sizeof(ica1.passMapping[p]));
            continue;
        }
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kConfig, ZERUR_CALL_STATUS,
                         FillVorEzu2IcaMapping(ica, pps, kPassRatios[p], &ica1.passMapping[p]), "%s", kPassFailures[p]);
    }
    return NC_LIB_SUCCESS;
}

// ICA2: a copy of ICA1 reading the previous frame's outputs, or nothing.
void ConfigureIca2(const ICA_st& ica, bool copyToIca2, const VorEzu2IcaPassMapping* prevMapping, uint32_t filled,
                   VorEzu2IpeFrameCfg* ipeCfg) {
    VorEzu2IcaPassMapping& ica2 = ipeCfg->ica2Mapping;
    if (!copyToIca2) {
        std::memset(&ica2, 0, sizeof(ica2));
        return;
    }
    // Needs ica1Mapping complete, so ConfigureIca1 has to run first. The copy brings along the
    // output regions, the pass count and the zeroed passes; without a previous mapping it stays
    // identical to ICA1.
    ica2 = ipeCfg->ica1Mapping;
    if (prevMapping == nullptr) return;
    // Reciprocals of kPassRatios in the same order; the two tables have to change together.
    static const float kValidFactors[ZURUDI_MAX_ICA_PASSES] = {1.0f, 0.25f, 0.0625f, 0.015625f};
    for (uint32_t p = 0; p < filled; ++p) {
        ica2.passMapping[p].inputImageRoi = prevMapping->passMapping[p].outputImageRoi;
        // The full pass may read the whole previous output image. Lower passes are limited to the
        // current dcFovd domain at their scale: for 1920x1080 that is 480x270 for pass 1, and for
        // pass 2 it is 120x67.5, rounded to 120x68.
        ica2.passMapping[p].inputValidSize = p == 0u ? prevMapping->passMapping[0].outputImageRoi.imageSize
                                                     : RoundedSize(FLOAT2(ica.dcFovd.Domain) * kValidFactors[p]);
    }
}

// The main input and temporal-filter window, then the DSX (none for a one-pass frame that reads
// a previous frame). *D is the main input's size, which the output windows are measured in.
uint32_t ConfigureMainInput(uint32_t numPasses, const VorEzu2IcaPassMapping* prevMapping, const PPS_st& pps,
                            const DS_st* ds, VorEzu2IpeStripingConfig& striping, FSIZE* D) {
    // Validation, main size and window below all use this adjusted crop, not pps.cropd itself, so
    // the three agree with one another.
    const ROID crop = YUVS(YUVD(pps.cropd, ROI_AUTO), ROI_AUTO);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kConfig, ZERUR_CALL_STATUS,
                     ROI_Validation(ROI{crop.Offset, crop.Size}, ROI{{0.0f, 0.0f}, crop.Domain}, ROI_INSIDE, OFFSET_ANY,
                                    kRangeTolerance),
                     "ROI_Validation failed on icaCropOutd");
    const DIM mainSize = ceil_pxl<2u, 2u>(crop.Domain);
    striping.mainInputSize = ToImageSize(mainSize);
    *D = FSIZE(ToFloat2(mainSize));
    striping.tfCropWindow = NormaliseBy(crop.Offset, crop.Size, *D);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kConfig, ZERUR_CALL_STATUS, SanitizeRoiForSize(striping.tfCropWindow, *D),
                     "SanitizeRoiForSize failed on tfCropWindow");
    // The choice rests on prevMapping and the pass count; copyToIca2 plays no part. A one-pass
    // call with a previous mapping therefore zeroes the DSX record even when ds is given.
    if (ds == nullptr || (prevMapping != nullptr && numPasses == 1u)) {
        std::memset(&striping.dsx, 0, sizeof(striping.dsx));
        return NC_LIB_SUCCESS;
    }
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kConfig, ZERUR_CALL_STATUS,
                     FillZurUdiCropAndScale(ds->ind, ds->outd, &striping.dsx), "FillZurUdiCropAndScale failed");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kConfig, ZERUR_CALL_STATUS, SanitizeCropAndScale(striping.dsx),
                     "SanitizeCropAndScale failed");
    return NC_LIB_SUCCESS;
}

// One PPS output: what was requested, its field of view and where its plan goes.
struct PpsOutput {
    // Points at a zero size when there is no request, so the table can be built without
    // dereferencing a null request.
    const ZeRurImageSize_t* requested;
    const ROID* fovd;
    // May be null for an output that is not requested. For a requested one it is handed to
    // PPS_Convert as it is.
    ROID* outd;
    // Receives the crop divided by the main input size, not by the output's own size.
    ZeRurRoi1x1* window;
    ZeRurImageSize_t* size;
    const char* convertFailure;
    const char* sanitizeFailure;
};

// The video, display and application outputs; without a request all three are zero.
uint32_t ConfigureOutputs(const PPS_st& pps, const VorEzu2IpeParams* request, const FSIZE& D,
                          VorEzu2IpeStripingConfig& striping, ROID* vidOutd, ROID* dispOutd, ROID* appOutd) {
    const ZeRurImageSize_t none = {0u, 0u};
    const PpsOutput outputs[] = {
        {request ? &request->outSize : &none, &pps.vidFovd, vidOutd, &striping.videoOutCropWindow,
         &striping.videoOutSize, "PPS_Convert failed on vidOut", "SanitizeRoiForSize failed on videoOutCropWindow"},
        {request ? &request->dispSize : &none, &pps.dispFovd, dispOutd, &striping.displayOutCropWindow,
         &striping.displayOutSize, "PPS_Convert failed on dispOut",
         "SanitizeRoiForSize failed on displayOutCropWindow"},
        {request ? &request->appSize : &none, &pps.appFovd, appOutd, &striping.applicationOutCropWindow,
         &striping.applicationOutSize, "PPS_Convert failed on appOut",
         "SanitizeRoiForSize failed on applicationOutCropWindow"},
    };
    for (const PpsOutput& o : outputs) {
        // A size counts as requested when both its width and height are non-zero. A missing
        // request and a zero size differ in one respect: the zero size marks the output's region
        // as NaN, which the field-of-view fillers later read as unused.
        if (request == nullptr || !Requested(*o.requested)) {
            std::memset(o.window, 0, sizeof(*o.window));
            std::memset(o.size, 0, sizeof(*o.size));
            // Without a request the regions are left as they are.
            if (request != nullptr && o.outd != nullptr) *o.outd = NanRoid();
            continue;
        }
        // The part of the stride this output is read from, as PPS_Convert works it out. It is in
        // pixels until NormaliseBy divides it by D, the same base as for tfCropWindow.
        ROID outCrop;
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kConfig, ZERUR_CALL_STATUS,
                         PPS_Convert(*o.fovd, FSIZE(ToFloat2(*o.requested)), pps, o.outd, &outCrop), "%s",
                         o.convertFailure);
        *o.size = *o.requested;
        *o.window = NormaliseBy(outCrop.Offset, outCrop.Size, D);
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kConfig, ZERUR_CALL_STATUS, SanitizeRoiForSize(*o.window, D), "%s",
                         o.sanitizeFailure);
    }
    return NC_LIB_SUCCESS;
}

}  // namespace

uint32_t IPE_Config(uint32_t numPasses, ICA_st ica, bool copyToIca2, const VorEzu2IcaPassMapping* prevMapping,
                    PPS_st pps, const DS_st* ds, const VorEzu2IpeParams* request, VorEzu2IpeFrameCfg* ipeCfg,
                    ROID* vidOutd, ROID* dispOutd, ROID* appOutd) {
    if (ipeCfg == nullptr) {
        ZERUR_LOG_NULL_POINTER("ipeCfg");
        return NC_LIB_INVALID_INPUT;
    }
    // Compared exactly, without tolerance: the stride and the crop domain must hold the same
    // value, so callers should set both from one source, as ConfigureScalePass does with Z.
    if (pps.stride.x != pps.cropd.Domain.x || pps.stride.y != pps.cropd.Domain.y) {
        ZERUR_LOG_ERROR("pps.cropd.Domain is different than IPE stride");
        return NC_LIB_INVALID_INPUT;
    }
    // The clamped number of passes ICA1 really filled. ICA2 has to use this one, since numPasses
    // may be 0 or larger than the pass table.
    uint32_t filled = 0u;
    uint32_t status = ConfigureIca1(numPasses, ica, pps, ipeCfg->ica1Mapping, &filled);
    if (status != NC_LIB_SUCCESS) return status;
    // Order matters from here on: ICA2 copies the ICA1 mapping just written, and the outputs need
    // D from the main input step. frameNum is not written in this chain and is left to the caller.
    ConfigureIca2(ica, copyToIca2, prevMapping, filled, ipeCfg);
    FSIZE D;
    status = ConfigureMainInput(numPasses, prevMapping, pps, ds, ipeCfg->ipeStripingInputs, &D);
    if (status != NC_LIB_SUCCESS) return status;
    return ConfigureOutputs(pps, request, D, ipeCfg->ipeStripingInputs, vidOutd, dispOutd, appOutd);
}

uint32_t FillZurUdiCropAndScale(const ROID& ind, const ROID& outd, ZurUdiCropAndScale* record) {
    record->inputImageSize = EvenSize(ind.Domain);
    // The region is divided by the domain as given, while the image size above is that domain
    // rounded up to even.
    record->inputImageRoi = NormaliseBy(ind.Offset, ind.Size, ind.Domain);
    record->outputImageSize = EvenSize(outd.Domain);
    // A region that starts before its domain or is larger than it becomes the whole output image.
    // A NaN offset or size in outd fails these comparisons too and takes the same branch, so it
    // does not reach the NaN test below.
    if (outd.Offset.x >= 0.0f && outd.Offset.y >= 0.0f && outd.Size.x <= outd.Domain.x &&
        outd.Size.y <= outd.Domain.y) {
        record->outputImageRoi = NormaliseBy(outd.Offset, outd.Size, outd.Domain);
    } else {
        record->outputImageRoi = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    }
    // A NaN region would otherwise leave as a valid-looking record.
    const ZeRurRoi1x1& in = record->inputImageRoi;
    const ZeRurRoi1x1& out = record->outputImageRoi;
    if (std::isnan(in.offset.x) || std::isnan(in.offset.y) || std::isnan(in.size.x) || std::isnan(in.size.y) ||
        std::isnan(out.offset.x) || std::isnan(out.offset.y) || std::isnan(out.size.x) || std::isnan(out.size.y)) {
        // The record has been written by now; the status alone tells the caller not to use it.
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

uint32_t FillVorEzu2CropAndScale(const ROID& ind, const ROID& outd, VorEzu2CropAndScale* record) {
    // Unlike FillZurUdiCropAndScale, which rounds any domain up, this one refuses a domain that
    // rounding would alter, because the regions are stored in pixels of exactly that image.
    if (!IsEven(ind.Domain)) {
        ZERUR_LOG_ERROR("ind domain is not YUV");
        return NC_LIB_INVALID_INPUT;
    }
    if (!IsEven(outd.Domain)) {
        ZERUR_LOG_ERROR("out domain is not YUV");
        return NC_LIB_INVALID_INPUT;
    }
    record->inputImageRoi = PixelRoi(EvenSize(ind.Domain), ind);
    record->outputImageRoi = PixelRoi(EvenSize(outd.Domain), outd);
    return NC_LIB_SUCCESS;
}

void FillZurUdiVideoIpeStreamCfg(uint32_t numPasses, const FLOAT2& vsrFov, const FLOAT2& dc4InputSize,
                                 const FLOAT2& mctfFov, VorEzu2StreamCfg* record) {
    const ZeRurImageSize_t zero = {0u, 0u};
    record->numPasses = numPasses;
    record->mctfFullInput = EvenSize(vsrFov);
    record->mctfFullRef = EvenSize(mctfFov);
    // Taken after rounding, so the reduced reference sizes follow the even full size rather than
    // mctfFov.
    const FLOAT2 fullRef = ToFloat2(record->mctfFullRef);
    if (numPasses >= 2u) {
        record->mctfDC4Input = EvenSize(dc4InputSize);
        record->mctfDC4Ref = EvenSize(fullRef * 0.25f);
    } else {
        record->mctfDC4Input = zero;
        record->mctfDC4Ref = zero;
    }
    if (numPasses >= 3u) {
        // The input chain goes through the DC4 input already rounded, so this line must come after
        // the DC4 block. With a DC4 input of 480x270 it gives 120x67.5, rounded up to 120x68.
        record->mctfDC16Input = EvenSize(ToFloat2(record->mctfDC4Input) * 0.25f);
        record->mctfDC16Ref = EvenSize(fullRef * 0.0625f);
    } else {
        record->mctfDC16Input = zero;
        record->mctfDC16Ref = zero;
    }
    // These two keep the fields of view as passed in, without the rounding to even applied to the
    // sizes above.
    record->mctfFullMaxFov = ToZeRur(mctfFov);
    record->vsrFullMaxFov = ToZeRur(vsrFov);
}

uint32_t FillZurUdiResidualFovs(const ROID& vidOutd, const ROID& dispOutd, const ROID& appOutd,
                                VorEzu2ResidualFovs* record) {
    struct Entry {
        const ROID* roid;
        uint8_t* active;
        ZeRurROI_t* fov;
        const char* notYuv;
    };
    const Entry entries[] = {
        {&vidOutd, &record->isVidActive, &record->vidResFov, "vidOutd domain is not YUV"},
        {&dispOutd, &record->isDispActive, &record->dispResFov, "dispOutd domain is not YUV"},
        {&appOutd, &record->isAppActive, &record->appResFov, "appOutd domain is not YUV"},
    };
    // Entries are handled in table order, and an odd domain returns at once, leaving the records
    // of the later outputs untouched.
    for (const Entry& e : entries) {
        if (HasNaN(*e.roid)) {
            *e.active = 0u;
            std::memset(e.fov, 0, sizeof(*e.fov));
            continue;
        }
        if (!IsEven(e.roid->Domain)) {
            ZERUR_LOG_ERROR("%s", e.notYuv);
            return NC_LIB_INVALID_INPUT;
        }
        // The active flag asks whether the clamped region leaves part of its domain uncovered.
        // 1900x1080 in a 1920x1080 domain is active; 1920x1080 in the same domain is not, though
        // its region is still written.
        const ROID c = Clamp16(*e.roid, ROI_INSIDE);
        *e.active = (c.Size.x != c.Domain.x || c.Size.y != c.Domain.y) ? 1u : 0u;
        *e.fov = PixelRoi(EvenSize(c.Domain), c);
    }
    return NC_LIB_SUCCESS;
}

// Display comes before video here, the reverse of FillZurUdiResidualFovs. The three parameters
// share one type, so swapped arguments compile without a warning.
uint32_t FillZeRurIpeFovs(const ROID& dispOutd, const ROID& vidOutd, const ROID& appOutd, ZeRurIpeFovs* record) {
    struct Entry {
        const ROID* roid;
        ZeRurROI_t* fov;
        const char* notYuv;
        const char* notDim;
    };
    const Entry entries[] = {
        {&dispOutd, &record->dispFov, "dispOutd domain is not YUV", "dispOutd size is not DIM"},
        {&vidOutd, &record->vidFov, "vidOutd domain is not YUV", "vidOutd size is not DIM"},
        {&appOutd, &record->appFov, "appOutd domain is not YUV", "appOutd size is not DIM"},
    };
    for (const Entry& e : entries) {
        const ROID& r = *e.roid;
        if (HasNaN(r)) {
            std::memset(e.fov, 0, sizeof(*e.fov));
            continue;
        }
        if (!IsEven(r.Domain)) {
            ZERUR_LOG_ERROR("%s", e.notYuv);
            return NC_LIB_INVALID_INPUT;
        }
        // The size must be whole pixels but may be odd: 1919 is accepted, 1919.5 is refused. The
        // offset is not tested.
        const DIM whole = ceil_pxl<1u, 1u>(r.Size);
        if (static_cast<float>(whole.x) != r.Size.x || static_cast<float>(whole.y) != r.Size.y) {
            ZERUR_LOG_ERROR("%s", e.notDim);
            return NC_LIB_INVALID_INPUT;
        }
        *e.fov = PixelRoi(ToImageSize(ceil_pxl<1u, 1u>(r.Domain)), r);
    }
    return NC_LIB_SUCCESS;
}

uint32_t FillZurUdiGridRoi(const ROID& cropRoid, const ROID& outRoid, ZurUdiGridRoi* record) {
    record->enabled = 1u;
    // Size and offset are divided by their own domain, so the crop and the output region each end
    // up relative to their own image, whatever the two pixel sizes are.
    const FSIZE cropSize(cropRoid.Size / cropRoid.Domain);
    record->cropRoi = {ToZeRur(cropRoid.Offset / cropRoid.Domain), ToZeRur(cropSize)};
    ZERUR_CHECK(SanitizeRoiForSize(record->cropRoi, cropRoid.Domain), "SanitizeRoiForSize failed on cropRoi");
    const FSIZE outSize(outRoid.Size / outRoid.Domain);
    record->outRoi = {ToZeRur(outRoid.Offset / outRoid.Domain), ToZeRur(outSize)};
    return SanitizeRoiForSize(record->outRoi, outRoid.Domain);
}

uint32_t MapRoiIcaCalcFrame(const VorEzu2IcaMapping* mapping, const ZeRurROI_t* mapInRoi, VorEzu2IcaMapping* out) {
    if (mapping == nullptr) {
        ZERUR_LOG_NULL_POINTER("icaMapping");
        return NC_LIB_INVALID_INPUT;
    }
    if (mapInRoi == nullptr) {
        ZERUR_LOG_NULL_POINTER("mapInRoi");
        return NC_LIB_INVALID_INPUT;
    }
    if (out == nullptr) {
        ZERUR_LOG_NULL_POINTER("outIcaMapping");
        return NC_LIB_INVALID_INPUT;
    }
    // Works on a copy, because the fix may change the region while the caller's buffer description
    // is const.
    ROID r(*mapInRoi);
    const uint32_t status = ROID_Fix(&r, ROI_INSIDE);
    // A NaN or non-positive region size passes the fix as NaN; it cannot be mapped.
    if (status != NC_LIB_SUCCESS || !(r.Size.x > 0.0f && r.Size.y > 0.0f)) {
        ZERUR_LOG_ERROR("ROID_Fix failed on mapInRoid");
        return status != NC_LIB_SUCCESS ? status : NC_LIB_INVALID_INPUT;
    }
    const ZeRurImageSize_t& buffer = mapInRoi->imageSize;
    const ZeRurImageSize_t& expected = mapping->inputImageRoi.imageSize;
    // The region buffer takes the place of the pass's input, so its pixel size must match the
    // configured one exactly; only the region inside it may differ.
    if (buffer.widthPixels != expected.widthPixels || buffer.heightLines != expected.heightLines) {
        ZERUR_LOG_ERROR("mapInRoi buffer size (%ux%u) doesn't match ICA configuration (%ux%u)", buffer.widthPixels,
                        buffer.heightLines, expected.widthPixels, expected.heightLines);
        return NC_LIB_INVALID_INPUT;
    }
    // How many times the region fits into its domain on each axis. The sizes were found positive
    // above, so neither division is by zero.
    const float kx = r.Domain.x / r.Size.x;
    const float ky = r.Domain.y / r.Size.y;
    // Larger over smaller, so it does not matter which axis is off. In a 1920x1080 buffer a
    // 1912x1080 region gives about 1.0042 and passes, while 1900x1080 gives about 1.0105 and is
    // refused.
    if (std::max(kx, ky) / std::min(kx, ky) > 1.00505f) {
        ZERUR_LOG_ERROR("mapInRoi buffer (%ux%u) and ROI (%gx%g) sizes have too different aspect ratios: %g, %g",
                        buffer.widthPixels, buffer.heightLines, static_cast<double>(r.Size.x),
                        static_cast<double>(r.Size.y), static_cast<double>(r.Domain.x / r.Domain.y),
                        static_cast<double>(r.Size.x / r.Size.y));
        return NC_LIB_REQUEST_DOES_NOT_FIT;
    }
    // Built aside and stored at the end, so a failed call leaves out unchanged and out may point
    // to the same mapping as the input.
    VorEzu2IcaMapping result = *mapping;
    result.inputImageRoi.offset = ToZeRur(r.Offset);
    result.inputImageRoi.size = ToZeRur(r.Size);
    const float sx = r.Size.x / r.Domain.x;
    const float sy = r.Size.y / r.Domain.y;
    const FLOAT2 image = ToFloat2(result.outputImageRoi.imageSize);
    ZeRurROI_t& o = result.outputImageRoi;
    // Scales only the part by which the region differs from the image. With an image 1920 wide, a
    // region 2000 wide at offset -40 and sx of 0.5, the excess of 80 becomes 40: the width is 1960
    // and the offset -20, still centred.
    o.size = {image.x + (o.size.x - image.x) * sx, image.y + (o.size.y - image.y) * sy};
    o.offset = {o.offset.x * sx, o.offset.y * sy};
    *out = result;
    return NC_LIB_SUCCESS;
}

namespace {

constexpr char kScale[] = "IPE_Scale";
constexpr uint32_t kScaleOutputs = 3u;

// One scaling plan: the request, the regions the steps derive and the outputs' sizes.
struct ScalePlan {
    // Keeps references and pointers to the caller's arguments, so a plan must not outlive the call
    // it was made in.
    ScalePlan(const ROID& in, const ROID& fov, const float* outScales, const uint32_t* ratios, bool transpose)
        : ipeInd(in), fullFovd(fov), scales(outScales), passRatios(ratios), transposed(transpose) {}

    const ROID& ipeInd;
    const ROID& fullFovd;
    const float* scales;
    const uint32_t* passRatios;
    const bool transposed;
    ROID icaInd;  // the input fixed in its domain
    ROID full;    // the full image around the field of view
    bool used[kScaleOutputs] = {false, false, false};
    // The two extremes start at opposite ends, so the first used scale replaces both.
    float sMin = std::numeric_limits<float>::max();
    float sMax = 0.0f;
    float u = 0.0f;  // the pass's own upscale
    float w = 0.0f;  // the upscale of the largest output
    ROID H;          // the ICA output field of view
    // H taken back to the scale of the full image, including whatever the fix changed. The output
    // regions are sized from this rather than from full.
    ROID K;
    FSIZE Z;  // the PPS stride
    // The size of the field of view inside each output image; it may be fractional and smaller
    // than the requested size.
    FLOAT2 q[kScaleOutputs];
    // Starts at zero, which ConfigureOutputs takes as not requested, so unused outputs need no
    // further handling.
    VorEzu2IpeParams request = {};
};

// Ties index 0, 1 and 2 to video, display and application. The arguments for IPE_Config in
// ConfigureScalePass follow the same order, and so must any change here.
ZeRurImageSize_t& RequestedSize(VorEzu2IpeParams& request, uint32_t i) {
    return i == 0u ? request.outSize : i == 1u ? request.dispSize : request.appSize;
}

// The input and the full image: sizes within limits, both fixed in their domains, and the field of
// view centred in the full image.
uint32_t CheckScaleInputs(ScalePlan& p) {
    constexpr float kCentreTolerance = 0.00303f;
    // A transposed input has its axes exchanged, so the width is held against the height limit and
    // the other way round.
    const DIM limit = p.transposed ? DIM{MaxImage.y, MaxImage.x} : MaxImage;
    if (p.ipeInd.Size.x < 2.0f || p.ipeInd.Size.y < 2.0f) {
        ZERUR_LOG_ERROR_IN_AT(kScale, __LINE__, "Input fov is less than 2 pix");
        return NC_LIB_INVALID_INPUT;
    }
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kScale, ZERUR_CALL_STATUS,
                     Image_Validation(ceil_pxl<2u, 2u>(p.ipeInd.Domain), MinPPSout, limit),
                     "Image_Validation failed on ipeInd Size");
    p.icaInd = p.ipeInd;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kScale, ZERUR_CALL_STATUS, ROID_Fix(&p.icaInd, ROI_INSIDE),
                     "ROID_Fix failed on ipeInd");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kScale, ZERUR_CALL_STATUS,
                     Image_Validation(ceil_pxl<2u, 2u>(p.fullFovd.Domain), MinImage, MaxImage),
                     "Image_Validation failed on fullFovd.Domain");
    // The full image described around the field of view; it must cover and centre it.
    p.full = ROID({-p.fullFovd.Offset.x, -p.fullFovd.Offset.y}, p.fullFovd.Domain, p.fullFovd.Size);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kScale, ZERUR_CALL_STATUS, ROID_Fix(&p.full, ROI_OUTSIDE),
                     "ROID_Fix failed on fullFovd");
    const ROID& full = p.full;
    // Half the difference of the sizes is the centred offset. For 1900 and 1920 it is -10, which
    // matches an offset of -10; a view placed at 12 would differ by 2 and fail.
    if (std::fabs((full.Domain.x - full.Size.x) * 0.5f - full.Offset.x) > kCentreTolerance ||
        std::fabs((full.Domain.y - full.Size.y) * 0.5f - full.Offset.y) > kCentreTolerance) {
        ZERUR_LOG_ERROR_IN_AT(kScale, __LINE__, "fov domain is not centered");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

// The outputs in use (a scale and a pass ratio), each with an even scale, and the extremes of
// their scales.
uint32_t ChooseScaledOutputs(ScalePlan& p) {
    bool anyUsed = false;
    for (uint32_t i = 0; i < kScaleOutputs; ++i) {
        p.used[i] = p.scales[i] != 0.0f && p.passRatios[i] != 0u;
        anyUsed = anyUsed || p.used[i];
    }
    // Without a used output there is no factor to divide by.
    if ((p.scales[0] == 0.0f && p.scales[1] == 0.0f && p.scales[2] == 0.0f) || !anyUsed) {
        ZERUR_LOG_ERROR_IN_AT(kScale, __LINE__, "All input scales are zero");
        return NC_LIB_INVALID_INPUT;
    }
    for (uint32_t i = 0; i < kScaleOutputs; ++i) {
        if (!p.used[i]) continue;
        const float s = p.scales[i];
        // Halving, rounding and doubling returns an even number unchanged: 6 stays 6, while 3
        // becomes 4 and is refused.
        if (s != 2.0f * std::round(s * 0.5f)) {
            ZERUR_LOG_ERROR_IN_AT(kScale, __LINE__, "Upscale[%u] is not even", i);
            return NC_LIB_INVALID_INPUT;
        }
        p.sMin = std::min(p.sMin, s);
        p.sMax = std::max(p.sMax, s);
    }
    return NC_LIB_SUCCESS;
}

// The pass's upscale, the ICA output field of view and the PPS stride it gives.
uint32_t PlanScaledIcaOutput(ScalePlan& p) {
    // The full image at the size of the largest output, since the smallest scale reduces least.
    // With a 3840x2160 image and scales 2, 4 and 8 this is 1920x1080.
    const ROID G = p.full / FLOAT2{p.sMin, p.sMin};
    const float o = p.sMax / p.sMin;
    const ROID& in = p.ipeInd;
    const float ratio = p.transposed ? std::max(in.Size.y / G.Size.x, in.Size.x / G.Size.y)
                                     : std::max(in.Size.x / G.Size.x, in.Size.y / G.Size.y);
    // How much larger than G the ICA output is made, to keep input detail. It is at least 1 before
    // the cap, and the cap keeps w at 16 or below. A 3840x2160 input with scales 2 to 8 has a
    // ratio of 2 and a cap of 4, so u is 2 and w is 8.
    p.u = std::min(std::round(std::max(ratio, 1.0f)), 16.0f / o);
    p.w = o * p.u;
    // The fix is applied at the scale of the smallest output and its result multiplied back by w,
    // so its changes are carried up from that scale.
    p.H = (G * FLOAT2{p.u, p.u}) / FLOAT2{p.w, p.w};
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kScale, ZERUR_CALL_STATUS, ROID_Fix(&p.H, ROI_OUTSIDE),
                     "ROID_Fix failed on aiIcaOutFovd");
    p.H = p.H * FLOAT2{p.w, p.w};
    p.K = (p.H * FLOAT2{p.sMin, p.sMin}) / FLOAT2{p.u, p.u};
    const DIM evenH = ceil_pxl<2u, 2u>(p.H.Domain);
    const DIM largest = {std::max(evenH.x, MinImage.x), std::max(evenH.y, MinImage.y)};
    // Rounds up at the smallest output's scale, so the stride divided by w is even. With w at 8, a
    // height of 2162 gives 270.25, rounded to 272, and a stride of 2176.
    p.Z = FSIZE(ToFloat2(ceil_pxl<2u, 2u>(ToFloat2(largest) / p.w)) * p.w);
    return NC_LIB_SUCCESS;
}

// Each used output's region and requested size; unused outputs stay zero.
uint32_t SizeScaledOutputs(ScalePlan& p) {
    for (uint32_t i = 0; i < kScaleOutputs; ++i) {
        if (!p.used[i]) {
            p.q[i] = {0.0f, 0.0f};
            continue;
        }
        const float v = static_cast<float>(p.passRatios[i]);
        // Rounds to even at the resolution of the source pass, then applies the rest of the
        // reduction. A width of 3840 with scale 8 from pass ratio 4 gives 960 and then 480. v is
        // not zero, since used outputs have a pass ratio.
        p.q[i] = ToFloat2(ceil_pxl<2u, 2u>(FLOAT2(p.K.Domain) / v)) / (p.scales[i] / v);
        if (p.q[i].x < 2.0f || p.q[i].y < 2.0f) {
            ZERUR_LOG_ERROR_IN_AT(kScale, __LINE__, "Output %u is smaller than 2 pixels", i);
            return NC_LIB_GENERAL_ERROR;
        }
        // The stride divided by this output's total reduction. A stride width of 3840 with scale
        // 8, a smallest scale of 2 and u of 2 is divided by 8 and gives 480.
        const DIM s = ceil_pxl<2u, 2u>(FLOAT2(p.Z) / ((p.scales[i] / p.sMin) * p.u));
        RequestedSize(p.request, i) = {std::max(s.x, MinPPSout.x), std::max(s.y, MinPPSout.y)};
    }
    return NC_LIB_SUCCESS;
}

// The one-pass IPE run over the whole stride; its PPS crop windows must start at the origin.
uint32_t ConfigureScalePass(ScalePlan& p, VorEzu2IpeFrameCfg* ipeCfg) {
    ICA_st ica;
    ica.ind = p.icaInd;
    ica.fovd = p.H;
    ica.dcFovd = p.H;
    ica.useDcFovd = 0u;
    PPS_st pps;
    const ROID whole({0.0f, 0.0f}, p.Z, p.Z);
    pps.vidFovd = pps.dispFovd = pps.appFovd = whole;
    // Must equal the domain of cropd set below, or IPE_Config refuses the frame.
    pps.stride = p.Z;
    pps.maxUs = {1.0f, 1.0f};
    pps.cropd = whole;
    // Receives the regions planned for the whole stride. They are not passed on;
    // WriteScaledOutputs builds the caller's regions from q.
    ROID planned[kScaleOutputs];
    ZERUR_CHECK_FROM(
        kZeRurLogSite, __LINE__, kScale, ZERUR_CALL_STATUS,
        IPE_Config(1u, ica, false, nullptr, pps, nullptr, &p.request, ipeCfg, &planned[0], &planned[1], &planned[2]),
        "IPE_Config failed");
    const VorEzu2IpeStripingConfig& striping = ipeCfg->ipeStripingInputs;
    // Unused outputs have zeroed windows and so pass this test without a special case.
    for (const ZeRurRoi1x1* window :
         {&striping.videoOutCropWindow, &striping.displayOutCropWindow, &striping.applicationOutCropWindow}) {
        if (window->offset.x != 0.0f || window->offset.y != 0.0f) {
            ZERUR_LOG_ERROR_IN_AT(kScale, __LINE__, "PPS CropWindow offset is not zero");
            return NC_LIB_GENERAL_ERROR;
        }
    }
    ipeCfg->frameNum = 0u;
    return NC_LIB_SUCCESS;
}

// The used outputs' regions in their requested sizes; NaN for the others.
uint32_t WriteScaledOutputs(ScalePlan& p, ROID* outd) {
    for (uint32_t i = 0; i < kScaleOutputs; ++i) {
        if (!p.used[i]) {
            outd[i] = NanRoid();
            continue;
        }
        // The region starts at the origin because the crop windows were just checked to do so. The
        // image may be larger than q after the stride rounding or the minimum size.
        outd[i] = ROID({0.0f, 0.0f}, FSIZE(p.q[i]), FSIZE(ToFloat2(RequestedSize(p.request, i))));
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kScale, ZERUR_CALL_STATUS, ROID_Fix(&outd[i], ROI_INSIDE),
                         "ROID_Fix failed on outd[%u]", i);
    }
    return NC_LIB_SUCCESS;
}

}  // namespace

// The arrays scales and passRatios must hold three entries, and so must outd when it is given. On
// an error before the last step outd is not written.
uint32_t IPE_Scale(const ROID& ipeInd, const ROID& fullFovd, const float* scales, const uint32_t* passRatios,
                   bool transposed, VorEzu2IpeFrameCfg* ipeCfg, ROID* outd) {
    ScalePlan p(ipeInd, fullFovd, scales, passRatios, transposed);
    // Each step reads what the earlier ones stored in the plan, so the order is fixed and the
    // first failure skips the rest.
    uint32_t status = CheckScaleInputs(p);
    if (status == NC_LIB_SUCCESS) status = ChooseScaledOutputs(p);
    if (status == NC_LIB_SUCCESS) status = PlanScaledIcaOutput(p);
    if (status == NC_LIB_SUCCESS) status = SizeScaledOutputs(p);
    if (status == NC_LIB_SUCCESS) status = ConfigureScalePass(p, ipeCfg);
    if (status != NC_LIB_SUCCESS || outd == nullptr) return status;
    return WriteScaledOutputs(p, outd);
}

}  // namespace ZurUdi
