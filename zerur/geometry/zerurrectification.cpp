// The rectified (DFS) size of a stereo stream and the scale to it from the main DS4 image; the
// auxiliary DSX crop for depth from stereo with the main and auxiliary views in the DS4 image;
// the whole auxiliary image placed in DSX output coordinates.
#include <algorithm>
#include <cmath>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zerurvbseutils.h"
#include "zerur/geometry/zurudicheckhelpers.h"
#include "zerur/geometry/zurudichecks.h"
#include "zerur/geometry/zurudigrid.h"
#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudiipe.h"
#include "zerur/geometry/zurudiplan.h"
#include "zerur/geometry/zurudiutils.h"

ZERUR_LOG_UNIT("zerur/geometry/zerurrectification.cpp");

namespace {

using namespace ZurUdi;
using ZurUdi::still2::Float;
using ZurUdi::still2::MakeRoid;

constexpr uint32_t kMinMainSide = 4u;
constexpr uint32_t kMinTunedSide = 64u;
constexpr uint32_t kMaxTunedSide = 1280u;
constexpr float kMinScale = 0.33333334f;
constexpr float kMaxScale = 4.0f;
constexpr float kDownscaleFrom = 1.25f;
constexpr float kMaxExtraScaling = 3.0f;

// An empty tuned entry has width 0 or 1.
bool TunedEmpty(const ZeRurImageSize_t& s) { return s.widthPixels <= 1u; }

uint32_t ValidateCalcRectificationCfgIn(const ZeRurRectificationCfgIn& in) {
    static const char* const fn = __func__;
    using namespace ZurUdiCheck;
    uint32_t failures = SizeRange(fn, "in->mainFullSize.", in.mainFullSize, kMinMainSide, kMinMainSide,
                                  MaxImage.x, MaxImage.y);
    failures += RangeI(fn, "in->mainRotation", static_cast<int32_t>(in.mainRotation), 0, 2);
    static const char* const kTunedNames[3] = {"in->tunedDfsSize[0].", "in->tunedDfsSize[1].", "in->tunedDfsSize[2]."};
    static const char* const kTunedHeights[3] = {"in->tunedDfsSize[0].heightLines", "in->tunedDfsSize[1].heightLines",
                                                 "in->tunedDfsSize[2].heightLines"};
    for (int i = 0; i < 3; ++i) {
        const ZeRurImageSize_t& t = in.tunedDfsSize[i];
        if (TunedEmpty(t)) {
            failures += MaxU(fn, kTunedHeights[i], t.heightLines, 1u);
        } else {
            failures += SizeRange(fn, kTunedNames[i], t, kMinTunedSide, kMinTunedSide, kMaxTunedSide, kMaxTunedSide);
        }
    }
    failures += RangeF(fn, "in->preCropRatio.x", in.preCropRatio.x, 0.001f, 1.0f);
    failures += RangeF(fn, "in->preCropRatio.y", in.preCropRatio.y, 0.001f, 1.0f);
    failures += RangeF(fn, "in->maxExtraScaling.x", in.maxExtraScaling.x, 1.0f, 10.0f);
    failures += RangeF(fn, "in->maxExtraScaling.y", in.maxExtraScaling.y, 1.0f, 10.0f);
    if (failures != 0u) ZERUR_LOG_ERROR("failed %d times", static_cast<int>(failures));
    return failures;
}

// clamp(v, lo, hi) in which NaN becomes lo.
float ClampNumber(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

// The tuned side for a pre-crop ratio, interpolated between the two neighbouring entries when
// both are in use, else the DS4 side.
float TunedSide(const ZeRurImageSize_t* tuned, bool height, float preCrop, float ds4Side) {
    const float t = ClampNumber((1.0f - preCrop) * 4.0f, 0.0f, 2.0f);
    const uint32_t lo = static_cast<uint32_t>(std::floor(t));
    const uint32_t hi = static_cast<uint32_t>(std::ceil(t));
    const uint32_t a = height ? tuned[lo].heightLines : tuned[lo].widthPixels;
    const uint32_t b = height ? tuned[hi].heightLines : tuned[hi].widthPixels;
    if (a <= 1u || b <= 1u) return ds4Side;
    const float f = t - static_cast<float>(lo);
    return static_cast<float>(a) * (1.0f - f) + static_cast<float>(b) * f;
}

// How far a region may pass its image: the geometry core's alignment tolerance.
constexpr float kRegionTolerance = 0.00101f;

// A pair of finite values, each above 0 when `positive`.
bool Usable(const ZeRurFloat2_t& v, bool positive) {
    const bool finite = std::isfinite(v.x) && std::isfinite(v.y);
    return finite && (!positive || (v.x > 0.0f && v.y > 0.0f));
}

// The crop and scale the auxiliary ROI is computed from. The input crop divides the scale (an
// empty one would give an infinite ROI and success); an offset or output size that is not finite
// would be carried into the ROI. The first bad pair is logged. 0 or 0x4000002.
uint32_t CheckAuxCropAndScale(const VorEzu2CropAndScale& cs) {
    struct Pair {
        const char* name;
        const ZeRurFloat2_t& v;
        bool positive;
    };
    const Pair pairs[] = {{"dfsDsxConfig->inputImageRoi.size", cs.inputImageRoi.size, true},
                          {"dfsDsxConfig->inputImageRoi.offset", cs.inputImageRoi.offset, false},
                          {"dfsDsxConfig->outputImageRoi.size", cs.outputImageRoi.size, true}};
    for (const Pair& p : pairs) {
        if (!Usable(p.v, p.positive)) {
            ZERUR_LOG_ERROR_IN_AT("ZeRurCalcAuxRectificationRoi", __LINE__, "Invalid %s (%f, %f)", p.name,
                                  static_cast<double>(p.v.x), static_cast<double>(p.v.y));
            return NC_LIB_INVALID_INPUT;
        }
    }
    // The input region is a crop of the input image and the output region a part of the output
    // image; a region past its image (an empty image included) gives an ROI of no image.
    struct Region {
        const char* name;
        const ZeRurROI_t& roi;
    };
    const Region regions[] = {{"dfsDsxConfig->inputImageRoi", cs.inputImageRoi},
                              {"dfsDsxConfig->outputImageRoi", cs.outputImageRoi}};
    for (const Region& g : regions) {
        const ZeRurROI_t& r = g.roi;
        if (!(r.offset.x >= -kRegionTolerance && r.offset.y >= -kRegionTolerance &&
              r.offset.x + r.size.x <= static_cast<float>(r.imageSize.widthPixels) + kRegionTolerance &&
              r.offset.y + r.size.y <= static_cast<float>(r.imageSize.heightLines) + kRegionTolerance)) {
            ZERUR_LOG_ERROR_IN_AT("ZeRurCalcAuxRectificationRoi", __LINE__, "%s (%f, %f, %f, %f) is not inside %ux%u",
                                  g.name, static_cast<double>(r.offset.x), static_cast<double>(r.offset.y),
                                  static_cast<double>(r.size.x), static_cast<double>(r.size.y),
                                  r.imageSize.widthPixels, r.imageSize.heightLines);
            return NC_LIB_INVALID_INPUT;
        }
    }
    return NC_LIB_SUCCESS;
}

uint32_t EvenCeil(float v) { return ceil_pxl<2u>(v); }
uint32_t EvenFloor(float v) { return floor_to(v, 2u); }

}  // namespace

uint32_t ZeRurCalcRectificationCfg(const ZeRurRectificationCfgIn* in, ZeRurRectificationCfgOut* out) {
    if (in == nullptr) {
        ZERUR_LOG_NULL_POINTER("in");
        return NC_LIB_INVALID_INPUT;
    }
    if (out == nullptr) {
        ZERUR_LOG_NULL_POINTER("out");
        return NC_LIB_INVALID_INPUT;
    }
    if (ValidateCalcRectificationCfgIn(*in) != 0u) {
        ZERUR_LOG_ERROR("RectificationCfg input validation failed");
        return NC_LIB_INVALID_INPUT;
    }
    // The DS4 image and the pre-crop in the rectified view's axes.
    const float w4 = static_cast<float>(in->mainFullSize.widthPixels) / 4.0f;
    const float h4 = static_cast<float>(in->mainFullSize.heightLines) / 4.0f;
    const bool turned = in->mainRotation != 0u;
    const float A = turned ? h4 : w4;
    const float B = turned ? w4 : h4;
    const float px = turned ? in->preCropRatio.y : in->preCropRatio.x;
    const float py = turned ? in->preCropRatio.x : in->preCropRatio.y;

    const float G = TunedSide(in->tunedDfsSize, false, px, A);
    const float H = TunedSide(in->tunedDfsSize, true, py, B);
    const float KA = A * ClampNumber(in->maxExtraScaling.x, 1.0f, kMaxExtraScaling);
    const float KB = B * ClampNumber(in->maxExtraScaling.y, 1.0f, kMaxExtraScaling);
    const uint32_t W1 = std::min(EvenCeil(G), EvenFloor(KA));
    const uint32_t H1 = std::min(EvenCeil(H), EvenFloor(KB));
    const uint32_t W2 = std::max({EvenCeil(A / 4.0f), W1, kMinTunedSide});
    const uint32_t H2 = std::max({EvenCeil(B / 4.0f), H1, kMinTunedSide});
    uint32_t capW = kMaxTunedSide;
    uint32_t capH = kMaxTunedSide;
    if (in->restrictDfsSize) {
        capW = B < A ? 644u : 468u;
        capH = B < A ? 468u : 644u;
    }
    out->dfsSize = {std::min(W2, capW), std::min(H2, capH)};

    const float sx = A / static_cast<float>(out->dfsSize.widthPixels);
    const float sy = B / static_cast<float>(out->dfsSize.heightLines);
    if (sx < kMinScale || sx > kMaxScale || sy < kMinScale || sy > kMaxScale) {
        ZERUR_LOG_ERROR("The required scale (%f,%f) is outsied supported range [%f, %f]", static_cast<double>(sx),
                        static_cast<double>(sy), static_cast<double>(kMinScale), static_cast<double>(kMaxScale));
        return NC_LIB_GENERAL_ERROR;
    }
    out->needsDownscale = sx >= kDownscaleFrom || sy >= kDownscaleFrom;
    out->dfsScale = {sx, sy};
    out->mainDs4Roi.imageSize = {ceil_to(w4, 2u), ceil_to(h4, 2u)};
    out->mainDs4Roi.offset = {0.0f, 0.0f};
    out->mainDs4Roi.size = {w4, h4};
    return NC_LIB_SUCCESS;
}

uint32_t ZeRurCalcAuxRectificationRoi(const VorEzu2CropAndScale* dfsDsxConfig, ZeRurROI_t* auxTransformRoi) {
    if (dfsDsxConfig == nullptr) {
        ZERUR_LOG_NULL_POINTER("dfsDsxConfig");
        return NC_LIB_INVALID_INPUT;
    }
    if (auxTransformRoi == nullptr) {
        ZERUR_LOG_NULL_POINTER("auxTransformRoi");
        return NC_LIB_INVALID_INPUT;
    }
    const uint32_t status = CheckAuxCropAndScale(*dfsDsxConfig);
    if (status != NC_LIB_SUCCESS) return status;
    const ZeRurROI_t& input = dfsDsxConfig->inputImageRoi;
    const ZeRurROI_t& output = dfsDsxConfig->outputImageRoi;
    const FLOAT2 r = ToFloat2(output.size) / ToFloat2(input.size);
    ZeRurROI_t roi;
    roi.imageSize = output.imageSize;
    roi.size = ToZeRur(ToFloat2(input.imageSize) * r);
    // The crop lands on the output part, so the image's origin lies that far before the part's
    // (the part of a DFS plan starts at the origin).
    roi.offset = {output.offset.x - input.offset.x * r.x, output.offset.y - input.offset.y * r.y};
    // Finite values can still overflow (a scale of a huge output over a tiny crop) or vanish (a
    // part of a denormal size).
    if (!Usable(roi.size, true) || !Usable(roi.offset, false)) {
        ZERUR_LOG_ERROR("auxTransformRoi (%f, %f, %f, %f) is not finite or has no size",
                        static_cast<double>(roi.offset.x), static_cast<double>(roi.offset.y),
                        static_cast<double>(roi.size.x), static_cast<double>(roi.size.y));
        return NC_LIB_INVALID_INPUT;
    }
    *auxTransformRoi = roi;
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Depth-from-stereo DSX
// ---------------------------------------------------------------------------------------------
namespace {

constexpr float kMinDfsDsx = 1.3323234f;
constexpr float kMaxDfsDsx = 4.0f;
constexpr float kDfsAspectTolerance = 1.01f;
constexpr float kMinDsxDownscale = 1.3333334f;

ZeRurROI_t ToZeRurRoi(const DIM& image, const FLOAT2& offset, const FLOAT2& size) {
    return {ToImageSize(image), ToZeRur(offset), ToZeRur(size)};
}

// The IFE output's image size is carried into every region of the result: one beyond the largest
// image would be planned and returned, and the result's own check refuses it. 0 or 0x4000002.
uint32_t CheckAuxIfeOutImage(const ZeRurImageSize_t& image) {
    if (image.widthPixels <= MaxImage.x && image.heightLines <= MaxImage.y) return NC_LIB_SUCCESS;
    ZERUR_LOG_ERROR_IN_AT("ZeRurDfsCalcDsx", __LINE__, "auxIfeOut image size (%ux%u) is bigger than MaxImage (%ux%u)",
                          image.widthPixels, image.heightLines, MaxImage.x, MaxImage.y);
    return NC_LIB_INVALID_INPUT;
}

// The IFE ROI grown to the minimum IFE ROI, or the NaN ROID when the crop fails. A ROI whose size
// failed its check (NaN) is a failed crop too: the crop would keep its offset and take the
// minimum size as though the ROI had one, and plan a view of nothing.
ROID AlignedIfeRoid(const ROID& ife, const FLOAT2& minIfeRoi) {
    if (std::isnan(ife.Size.x) || std::isnan(ife.Size.y)) return NanRoid();
    return Non_Aligned_ROID_Crop(ife, minIfeRoi);
}

}  // namespace

uint32_t ZeRurDfsCalcDsx(const ZeRurDfsCalcDsxIn* in, ZeRurDfsCalcDsxOut* out) {
    const ROID ife(in->auxIfeOut);
    const uint32_t imageStatus = CheckAuxIfeOutImage(in->auxIfeOut.imageSize);
    if (imageStatus != NC_LIB_SUCCESS) return imageStatus;
    const FLOAT2 D = ife.Domain;
    const float q = (ife.Size.x / ife.Size.y) / (D.x / D.y);
    if (q > kDfsAspectTolerance || 1.0f / q > kDfsAspectTolerance) {
        ZERUR_LOG_ERROR("auxIfeOut Domain and Size have different aspect ratios");
        return NC_LIB_INVALID_INPUT;
    }
    const float m = 1.0f + in->auxMarginRatio;
    if (m < 1.0f || m > 2.0f) {
        ZERUR_LOG_ERROR("auxMarginRatio (%g) is out of [0,1] range", static_cast<double>(in->auxMarginRatio));
        return NC_LIB_INVALID_INPUT;
    }
    // Written so that NaN and infinity (a zero or NaN ratio input) are refused too.
    const float r = in->dsxDzRatio / (m * in->ds4DzRatio);
    if (!(r >= 1.0f) || !std::isfinite(r)) {
        ZERUR_LOG_ERROR("Dsx2Ds4DzRatio >= 1");
        return NC_LIB_INVALID_INPUT;
    }
    const FLOAT2 minDsxCrop = Clamp<16u>(D * (kMinDsxDownscale * 0.25f));
    const FLOAT2 minIfeRoi = Clamp<16u>(D / r);
    const ROID alignedIfeRoid = AlignedIfeRoid(ife, minIfeRoi);
    if (IsNaN(alignedIfeRoid)) {
        ZERUR_LOG_ERROR("Non_Aligned_ROID_Crop failed on auxIfeOut, minIfeRoi");
        return NC_LIB_GENERAL_ERROR;
    }
    const ROID dsxCrop = Non_Aligned_ROID_Crop(alignedIfeRoid, minDsxCrop);
    if (IsNaN(dsxCrop)) {
        ZERUR_LOG_ERROR("Non_Aligned_ROID_Crop failed on alignedIfeRoid, minDsxCrop");
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 ds4Size = D * 0.25f;
    const ROID ds4({0.0f, 0.0f}, FSIZE(ds4Size), FSIZE(Float(ceil_pxl<2u, 2u>(ds4Size))));
    ZERUR_CHECK(FillVorEzu2CropAndScale(dsxCrop, ds4, &out->dfsDsxConfig), "FillVorEzu2CropAndScale failed");
    ROID auxd;
    FLOAT2 scale;
    ZERUR_CHECK(DOMAIN_Convert(dsxCrop, alignedIfeRoid, minDsxCrop, ds4Size, &auxd, &scale), "DOMAIN_Convert failed");
    const FLOAT2 dsx = dsxCrop.Size / ds4Size;
    if (!(dsx.x >= kMinDfsDsx && dsx.x <= kMaxDfsDsx && dsx.y >= kMinDfsDsx && dsx.y <= kMaxDfsDsx)) {
        ZERUR_LOG_ERROR("Dsx of aux ife is out of range");
        return NC_LIB_GENERAL_ERROR;
    }
    // The main view is the auxiliary view shrunk by the margin about its centre.
    const FSIZE mainSize(auxd.Size / m);
    out->dfsMainRoi = ToZeRurRoi(ceil_pxl<2u, 2u>(ds4.Domain), auxd.Offset + (auxd.Size - mainSize) * 0.5f, mainSize);
    out->dfsAuxRoi = ToZeRurRoi(ceil_pxl<2u, 2u>(auxd.Domain), auxd.Offset, auxd.Size);
    return NC_LIB_SUCCESS;
}

bool ValidateZeRurDfsCalcDsx(const ZeRurDfsCalcDsxOut* out) {
    if (out == nullptr) {
        ZERUR_LOG_NULL_POINTER("out");
        return false;
    }
    const uint32_t failures = Validate_ZeRurROI(&out->dfsDsxConfig.inputImageRoi, false) +
                              Validate_ZeRurROI(&out->dfsDsxConfig.outputImageRoi, false) +
                              Validate_ZeRurROI(&out->dfsMainRoi, false) + Validate_ZeRurROI(&out->dfsAuxRoi, false);
    return failures == 0u;
}

void DumpZeRurDfsCalcDsx(const ZeRurDfsCalcDsxOut* out, const char* prefix, FILE* file) {
    std::fprintf(file, "[%sDFS_DSX_Config]\n", prefix);
    DumpZeRurROI(&out->dfsDsxConfig.inputImageRoi, "dfsDsxConfig_inputImageRoi_", file);
    DumpZeRurROI(&out->dfsDsxConfig.outputImageRoi, "dfsDsxConfig_outputImageRoi_", file);
    std::fprintf(file, "[%sDSX_ROI_Main]\n", prefix);
    DumpZeRurROI(&out->dfsMainRoi, "dfsMainRoi_", file);
    std::fprintf(file, "[%sDSX_ROI_Aux]\n", prefix);
    DumpZeRurROI(&out->dfsAuxRoi, "dfsAuxRoi_", file);
}
