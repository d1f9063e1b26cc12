#include "zerur/geometry/zurudistage.h"

#include <algorithm>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudichecks.h"

ZERUR_LOG_UNIT("zerur/geometry/zurudistage.cpp");

namespace ZurUdi {

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Largest ratio between a PPS crop and its output, and between two outputs of one IPE.
constexpr float kMaxMndsDs = 16.0f;

bool IsWhole(float v) { return static_cast<float>(ZeRurSaturateToUint32(v + 0.5f)) == v; }
float RoundToWhole(float v) { return static_cast<float>(ZeRurSaturateToUint32(v + 0.5f)); }
}  // namespace

FLOAT2 Crop_size(const FLOAT2& aspect, const FLOAT2& bound, FLOAT2* scale) {
    if (aspect.x == 0.0f || aspect.y == 0.0f) {
        if (scale != nullptr) *scale = {0.0f, 0.0f};
        return {0.0f, 0.0f};
    }
    const float a = aspect.x / aspect.y;
    // A bound wider than the aspect gives the full height; an equal ratio the full width.
    const FLOAT2 size = bound.x / bound.y > a ? FLOAT2{bound.y * a, bound.y} : FLOAT2{bound.x, bound.x / a};
    ROI crop = {{0.0f, 0.0f}, FSIZE(Clamp<16u>(size))};
    const ROI limit = {{0.0f, 0.0f}, FSIZE(bound)};
    if (ROI_Fix(&crop, limit) != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("ROI_Fix failed on CropROI");
        return {kNaN, kNaN};
    }
    if (scale != nullptr) *scale = aspect / crop.Size;
    return crop.Size;
}

ROI Crop_center(const FLOAT2& aspect, const ROI& region, FLOAT2* scale) {
    FSIZE s(Crop_size(aspect, region.Size, scale));
    s = FSIZE(Clamp<16u>(FLOAT2(s)));
    ROI r;
    r.Offset = {std::fma(region.Size.x - s.x, 0.5f, region.Offset.x), std::fma(region.Size.y - s.y, 0.5f, region.Offset.y)};
    r.Size = s;
    return r;
}

ROID Crop_ROID_size(const FSIZE& aspect, const ROID& region) {
    const FSIZE s(Crop_size(aspect, region.Size, nullptr));
    ROID r({std::fma(region.Size.x - s.x, 0.5f, region.Offset.x), std::fma(region.Size.y - s.y, 0.5f, region.Offset.y)}, s,
           region.Domain);
    if (ROID_Fix(&r, ROI_INSIDE) != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("ROID_Fix failed on Crop_ROID_Size output");
        return NanRoid();
    }
    return r;
}

uint32_t Find_maxPPSout(const FLOAT2& inputSize, uint32_t numIpe, const ZurUdiIpeParams* ipeParams, FLOAT2* maxPPSout,
                        FLOAT2* minPPSout, FLOAT2* invMaxScale) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    FLOAT2 maxScale = {0.0f, 0.0f};
    FLOAT2 minScale = {kInf, kInf};
    FLOAT2 maxCrop = {0.0f, 0.0f};
    FLOAT2 mainScale = {kNaN, kNaN};
    for (uint64_t i = 0; i < 2ull * numIpe; ++i) {
        const uint32_t ipe = static_cast<uint32_t>(i / 2u);
        const ZurUdiIpeParams& request = ipeParams[ipe];
        const bool hasMain = NonZero(ToDim(request.mainOutSize));
        const bool hasDisp = NonZero(ToDim(request.dispOutSize));
        if (!hasMain && !hasDisp) {
            ZERUR_LOG_ERROR("No PPS output for IPE #%u", ipe);
            return NC_LIB_GENERAL_ERROR;
        }
        const bool isMain = (i % 2u) == 0u;
        const ZeRurImageSize_t& output = isMain ? request.mainOutSize : request.dispOutSize;
        if (!NonZero(ToDim(output))) continue;
        const FLOAT2 s = ToFloat2(output);
        ZERUR_CHECK(Image_Validation(s, ToFloat2(MinIPEout), ToFloat2(MaxIPEout)),
                    "Image_Validation failed on PPS_OUT");
        FLOAT2 scale = {kNaN, kNaN};
        const FLOAT2 crop = Crop_size(s, inputSize, &scale);
        if (scale.x > maxScale.x && scale.y > maxScale.y) maxScale = scale;
        if (std::fmin(scale.x, maxScale.x) < minScale.x && std::fmin(scale.y, maxScale.y) != 0.0f) minScale = scale;
        if (hasMain && hasDisp) {
            if (isMain) {
                mainScale = scale;
            } else {
                const float rx = std::max(scale.x / mainScale.x, mainScale.x / scale.x);
                const float ry = std::max(scale.y / mainScale.y, mainScale.y / scale.y);
                if (!(rx <= kMaxMndsDs) || !(ry <= kMaxMndsDs)) {
                    ZERUR_LOG_ERROR("max PPS DS limit violation for IPE #%u", ipe);
                    return NC_LIB_GENERAL_ERROR;
                }
            }
        }
        maxCrop = f2max(maxCrop, crop);
    }
    if (maxScale.x == 0.0f || maxScale.y == 0.0f) {
        ZERUR_LOG_ERROR("maxScale is not set");
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 first = Clamp<16u>(maxCrop * maxScale);
    if (maxPPSout != nullptr) *maxPPSout = first;
    if (minPPSout != nullptr) *minPPSout = Clamp<16u>(minScale * first / maxScale);
    if (invMaxScale != nullptr) *invMaxScale = {1.0f / maxScale.x, 1.0f / maxScale.y};
    return NC_LIB_SUCCESS;
}

namespace {

// floor(16 v + 0.5) / 16, through floor_to.
float Nearest16(float v) { return static_cast<float>(floor_to(16.0f * v + 0.5f, 1u)) / 16.0f; }

// Puts an offset within 0.00101 of the 1/16 grid on it when the size lies exactly on it.
void SnapAxis(float* offset, float* size) {
    const float dS = Nearest16(*size) - *size;
    const float dO = Nearest16(*offset) - *offset;
    if (dO == 0.0f) {
        if (std::fabs(dS) <= kRangeTolerance) *size = Clamp<16u>(*size);
        if (dS == 0.0f) *offset = Clamp<16u>(*offset);
    } else if (dS == 0.0f && std::fabs(dO) <= kRangeTolerance) {
        *offset = Clamp<16u>(*offset);
    }
}

}  // namespace

uint32_t ROI_Convert(const DIM* L, const ROI& ExtROI_In, ROI IntROI_In, const FLOAT2& P, const FLOAT2& Q, float e,
                     ROI* ROI_Out, FLOAT2* scale) {
    if (ROI_Out == nullptr) {
        ZERUR_LOG_NULL_POINTER("ROI_Out");
        return NC_LIB_INVALID_INPUT;
    }
    uint32_t status;
    if (e != 0.0f) {
        const DIM h = ceil_pxl<2u, 2u>(P * e);
        const FLOAT2 minCrop = {P.x >= IntROI_In.Size.x ? P.x : static_cast<float>(std::min(h.x, L->x)),
                                P.y >= IntROI_In.Size.y ? P.y : static_cast<float>(std::min(h.y, L->y))};
        status = Input_Range(minCrop, P, ExtROI_In.Size, nullptr);
        if (status == NC_LIB_SUCCESS) status = Input_Range(P, Q, ExtROI_In.Size, nullptr);
        ZERUR_CHECK(status, "Input_Range failed on minCrop");
    } else {
        if (ExtROI_In.Size.x < IntROI_In.Size.x) {
            IntROI_In.Offset.x = ExtROI_In.Offset.x;
            IntROI_In.Size.x = ExtROI_In.Size.x;
        }
        if (ExtROI_In.Size.y < IntROI_In.Size.y) {
            IntROI_In.Offset.y = ExtROI_In.Offset.y;
            IntROI_In.Size.y = ExtROI_In.Size.y;
        }
    }
    ZERUR_CHECK(ROI_Fix(&IntROI_In, ExtROI_In), "ROI_Fix failed on IntROI_In");
    ZERUR_CHECK(ROI_Validation(ExtROI_In, IntROI_In, ROI_OUTSIDE, OFFSET_ANY, kRangeTolerance),
                "ROI_Validation failed on ExtROI_In");
    if (scale != nullptr) *scale = ExtROI_In.Size / Q;
    const FLOAT2 f = ExtROI_In.Size / P;
    // f and P are divisors here and below. An infinite frame would give an infinite window that
    // the fit below accepts; a NaN, zero or negative one fails that fit anyway.
    if (!(f.x > 0.0f && f.y > 0.0f && std::isfinite(f.x) && std::isfinite(f.y) && P.x > 0.0f && P.y > 0.0f)) {
        ZERUR_LOG_ERROR("ROI_Fix failed on ROI_Out");
        return NC_LIB_GENERAL_ERROR;
    }
    ROI_Out->Offset = (IntROI_In.Offset - ExtROI_In.Offset) / f;
    ROI_Out->Size = FSIZE(Clamp<16u>(IntROI_In.Size / f));
    SnapAxis(&ROI_Out->Offset.x, &ROI_Out->Size.x);
    SnapAxis(&ROI_Out->Offset.y, &ROI_Out->Size.y);
    const ROI frame = {{0.0f, 0.0f}, FSIZE(P)};
    ZERUR_CHECK(ROI_Fix(ROI_Out, frame), "ROI_Fix failed on ROI_Out");
    // A window that spans the external window spans the frame exactly.
    if (ExtROI_In.Size.x == IntROI_In.Size.x) {
        ROI_Out->Offset.x = 0.0f;
        ROI_Out->Size.x = P.x;
    }
    if (ExtROI_In.Size.y == IntROI_In.Size.y) {
        ROI_Out->Offset.y = 0.0f;
        ROI_Out->Size.y = P.y;
    }
    return NC_LIB_SUCCESS;
}

uint32_t PPS_Convert(const ROID& fovd, const FSIZE& outSize, const PPS_st& pps, ROID* outd, ROID* outCropd) {
    if (outd == nullptr) {
        ZERUR_LOG_NULL_POINTER("outd");
        return NC_LIB_INVALID_INPUT;
    }
    if (outCropd == nullptr) {
        ZERUR_LOG_NULL_POINTER("outCropd");
        return NC_LIB_INVALID_INPUT;
    }
    if (outSize.x < static_cast<float>(MinPPSout.x) || outSize.y < static_cast<float>(MinPPSout.y)) {
        ZERUR_LOG_ERROR("PPS output is smaller than MinPPSout");
        return NC_LIB_INVALID_INPUT;
    }
    const bool exact = (!IsWhole(pps.maxUs.x) || !IsWhole(pps.maxUs.y)) && outSize.x == fovd.Domain.x &&
                       outSize.y == fovd.Domain.y;
    if (fovd.Domain.x != pps.stride.x || fovd.Domain.y != pps.stride.y) {
        ZERUR_LOG_ERROR("fovd.Domain and PPS stride are different");
        return NC_LIB_GENERAL_ERROR;
    }
    if (pps.cropd.Domain.x != pps.stride.x || pps.cropd.Domain.y != pps.stride.y) {
        ZERUR_LOG_ERROR("pps.cropd.Domain and PPS stride are different");
        return NC_LIB_GENERAL_ERROR;
    }
    const ROID A = exact ? YUVD(fovd, ROI_AUTO) : Crop_ROID_size(outSize, YUVD(fovd, ROI_AUTO));
    FLOAT2 m = Clamp<16u>(outSize / pps.maxUs);
    if (exact) m = {RoundToWhole(m.x), RoundToWhole(m.y)};
    if (pps.cropd.Size.x < m.x || pps.cropd.Size.y < m.y) {
        ZERUR_LOG_ERROR("ICA output crop is smaller than min PPS crop");
        return NC_LIB_GENERAL_ERROR;
    }
    const ROID E = Aligned_ROID_Crop<1u, 1u>(A, m, exact);
    *outCropd = E;
    if (IsNaN(E)) return NC_LIB_GENERAL_ERROR;
    if (pps.maxUs.x == 1.0f && pps.maxUs.y == 1.0f &&
        std::max(E.Size.x / outSize.x, E.Size.y / outSize.y) > kMaxMndsDs) {
        ZERUR_LOG_ERROR("pps downscale exceeds MaxMndsDs");
        return NC_LIB_GENERAL_ERROR;
    }
    const float r = std::min(outSize.x / A.Size.x, outSize.y / A.Size.y);
    if (r <= pps.maxUs.x && r <= pps.maxUs.y) {
        *outd = ROID({0.0f, 0.0f}, outSize, outSize);
    } else {
        *outd = (E - A) * (FLOAT2(outSize) / E.Size);
    }
    return NC_LIB_SUCCESS;
}

}  // namespace ZurUdi
