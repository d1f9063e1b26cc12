#include "zerur/geometry/zurudistillrecords.h"

#include <cstring>

#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudicheckhelpers.h"
#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudiutils.h"
#include "zerur/warp/zerurwarp.h"

ZERUR_LOG_UNIT("zerur/geometry/zurudistillrecords.cpp");

using namespace ZurUdiCheck;

namespace {

constexpr uint32_t kChip508 = 0x50800u;
constexpr uint32_t kChip507 = 0x50700u;
constexpr uint32_t kChip606 = 0x60600u;
constexpr uint32_t kChip608 = 0x60800u;
// The largest float below 1 but one (bit pattern 0x3F7FFFFE).
constexpr float kMaxFovcRatio = 0.99999988f;
constexpr float kMinCoarseScale = 0.00005f;

using ZurUdi::DMEmaxIN;
using ZurUdi::DMEminIN;
using ZurUdi::MaxIPEout;
using ZurUdi::MaxSensorSize;
using ZurUdi::MinIPEout;
using ZurUdi::MinSensorSize;

uint32_t SensorRange(const char* fn, const char* prefix, const ZeRurImageSize_t& s) {
    return SizeRange(fn, prefix, s, MinSensorSize.x, MinSensorSize.y, MaxSensorSize.x, MaxSensorSize.y);
}
uint32_t IpeOutRange(const char* fn, const char* prefix, const ZeRurImageSize_t& s) {
    return SizeRange(fn, prefix, s, MinIPEout.x, MinIPEout.y, MaxIPEout.x, MaxIPEout.y);
}
uint32_t DmeRange(const char* fn, const char* prefix, const ZeRurImageSize_t& s) {
    return SizeRange(fn, prefix, s, DMEminIN.x, DMEminIN.y, DMEmaxIN.x, DMEmaxIN.y);
}

// The closing line of a top-level check; true when nothing failed.
bool Verdict(const char* fn, int line, uint32_t failures) {
    if (failures == 0u) return true;
    ZERUR_LOG_ERROR_IN_AT(fn, line, "failed %d times", static_cast<int>(failures));
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Generation 480
// ---------------------------------------------------------------------------------------------
bool Validate_ZurUdiStillCalcFrameInput(ZurUdiStillFlowMode flowMode, ZurUdiMultiFrameMode mfMode,
                                        const ZeRurImageSize_t* sensorSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                                        const ZeRurIcaGrid_t* ldFullInToOut, const ZeRurImageSize_t* ldFullOutSize,
                                        const ZeRurImageSize_t* stillOutSize, const ZeRurImageSize_t* dispOutSize,
                                        const ZeRurImageSize_t* regOutSize, float digitalZoom) {
    static const char* const fn = __func__;
    uint32_t failures = 0u;
    if (flowMode < 0 || flowMode > 3) {
        failures += RangeI(fn, "(int32_t)flowMode", flowMode, 0, 3);
    } else if ((flowMode == ZURUDI_STILL_MFNR || flowMode == ZURUDI_STILL_MFSR) && static_cast<uint32_t>(mfMode) > 3u) {
        failures += RangeI(fn, "(int32_t)mfMode", mfMode, 0, 3);
    }
    if (GridInUse(ldFullOutToIn) != GridInUse(ldFullInToOut)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "ldFullOutToIn->enable != ldFullInToOut->enable");
        ++failures;
    }
    if (ldFullOutSize == nullptr) {
        if (GridInUse(ldFullOutToIn)) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "ldFullOutAR can be set to 0 only if ldFullOutToIn is disabled");
            ++failures;
        }
    } else {
        failures += SensorRange(fn, "ldFullOutSize->", *ldFullOutSize);
    }
    const uint32_t missingSensor = Required(fn, "sensorSize", sensorSize);
    failures += missingSensor != 0u ? missingSensor : SensorRange(fn, "sensorSize->", *sensorSize);
    const uint32_t missingStill = Required(fn, "stillOutSize", stillOutSize);
    failures += missingStill != 0u ? missingStill : IpeOutRange(fn, "stillOutSize->", *stillOutSize);
    if (regOutSize != nullptr) {
        failures += DmeRange(fn, "regOutSize->", *regOutSize);
        if (flowMode == ZURUDI_STILL_SNAPSHOT) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "regOutSize should be NULL, if flowMode is ZURUDI_STILL_SNAPSHOT");
            ++failures;
        }
    }
    if (dispOutSize != nullptr) failures += IpeOutRange(fn, "dispOutSize->", *dispOutSize);
    failures += MinF(fn, "digitalZoom", digitalZoom, flowMode == ZURUDI_STILL_MFSR ? 2.0f : 1.0f);
    return Verdict(fn, __LINE__, failures);
}

bool Validate_ZurUdiStillCalcFrameOutput(ZurUdiStillFlowMode flowMode, ZurUdiMultiFrameMode mfMode,
                                         const ZeRurImageSize_t* dispOutSize,
                                         const ZurUdiStillFrameConfig* stillConfig) {
    static const char* const fn = __func__;
    if (Required(fn, "stillConfig", stillConfig) != 0u) return Verdict(fn, __LINE__, 1u);
    const ZurUdiStillFrameConfig& c = *stillConfig;
    const bool registration = (flowMode == ZURUDI_STILL_MFNR || flowMode == ZURUDI_STILL_MFSR) &&
                              (mfMode == ZURUDI_MF_ANCHOR || mfMode == ZURUDI_MF_BLEND);
    const bool blend = registration && mfMode == ZURUDI_MF_BLEND;
    const ZurUdiIpeStripingConfig& s = c.ipeStripingInputs;
    uint32_t failures = Validate_ImageDimensions(&c.bpsOutSizeFull, false) +
                        Validate_ImageDimensions(&c.bpsOutSizeDS4, false) +
                        Validate_ImageDimensions(&c.bpsOutSizeDS16, false) +
                        Validate_ImageDimensions(&c.bpsOutSizeDS64, false) +
                        Validate_ZurUdiCropAndScale(&c.bpsOutFullCrop, false) +
                        Validate_ZurUdiIcaPassMapping(&c.ica1Mapping, false, 3u);
    failures += Validate_ZurUdiCropAndScale(&c.bpsRegCropAndScale, !registration);
    failures += Validate_ZurUdiIcaPassMapping(&c.ica2Mapping, !blend, 3u);
    failures += Validate_ZurUdiIcaMapping(&c.cvpIcaMapping, !registration);
    failures += Validate_ImageDimensions(&s.mainInputSize, false) + Validate_IpeStripingConfig(s);
    failures += Validate_ZurUdiROI(&s.videoOutFOV, registration) + Validate_ZurUdiROI(&s.videoOutCropWindow, registration);
    const bool noDisplay = registration || dispOutSize == nullptr;
    failures += Validate_ZurUdiROI(&s.displayOutFOV, noDisplay) + Validate_ZurUdiROI(&s.displayOutCropWindow, noDisplay);
    failures += Validate_ZurUdiCropAndScale(&s.dsx, true);
    return Verdict(fn, __LINE__, failures);
}

// ---------------------------------------------------------------------------------------------
// Generation 580
// ---------------------------------------------------------------------------------------------
uint32_t Validate_ZurUdiStillIPEFrameConfig(const ZurUdiStillIPEFrameConfig* cfg, bool ica1Present,
                                            bool stripingPresent, bool ica2Present, bool videoPresent,
                                            bool displayPresent) {
    if (Required(__func__, "cfg", cfg) != 0u) return 1u;
    const ZurUdiIpeStripingConfig& s = cfg->ipeStripingInputs;
    uint32_t failures = Validate_ZurUdiIcaPassMapping(&cfg->ica1Mapping, !ica1Present, 3u) +
                        Validate_ImageDimensions(&s.mainInputSize, !stripingPresent) +
                        Validate_ZurUdiIcaPassMapping(&cfg->ica2Mapping, !ica2Present, 3u) +
                        Validate_ZurUdiROI(&s.videoOutFOV, !videoPresent) +
                        Validate_ZurUdiROI(&s.videoOutCropWindow, !videoPresent) +
                        Validate_ZurUdiROI(&s.displayOutFOV, !displayPresent) +
                        Validate_ZurUdiROI(&s.displayOutCropWindow, !displayPresent);
    if (stripingPresent) failures += Validate_IpeStripingConfig(s);
    return failures + Validate_ZurUdiCropAndScale(&s.dsx, true);
}

namespace {
// The generation-580 request with the window normalised; regName names the registration size.
uint32_t Count580Input(const char* fn, ZurUdiStillFlowMode flowMode, ZurUdiHdrFlowMode hdrMode,
                       const ZurUdiSensorData* sensorData, const ZeRurIcaGrid_t* ldFullOutToIn,
                       const ZeRurImageSize_t* ldFullOutSize, const ZurUdiIpeParams* ipeParams,
                       const ZeRurImageSize_t* regOutSize, const ZeRurRoi1x1* zoomWindow, float fovcRatio) {
    uint32_t failures = 0u;
    const uint32_t chip = ZeRurChipInfo::s_zorvaVersion;
    const bool flowValid = chip == kChip608 ? (flowMode == ZURUDI_STILL_SNAPSHOT || flowMode == ZURUDI_STILL_MMF)
                                            : (flowMode >= 0 && flowMode <= 2);
    if (!flowValid) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "VALIDATE_SEVERAL_VALID_VALUES failed for: %s, val: %d",
                              "(int32_t)flowMode", static_cast<int>(flowMode));
        ++failures;
    }
    if (static_cast<uint32_t>(hdrMode) > 1u) failures += RangeI(fn, "(int32_t)hdrMode", hdrMode, 0, 1);
    const uint32_t missingSensor = Required(fn, "sensorData", sensorData);
    failures += missingSensor != 0u ? missingSensor : SensorRange(fn, "sensorData->sensorSize.", sensorData->sensorSize);
    const uint32_t missingIpe = Required(fn, "ipeParams", ipeParams);
    if (missingIpe != 0u) {
        failures += missingIpe;
    } else {
        failures += IpeOutRange(fn, "ipeParams->mainOutSize.", ipeParams->mainOutSize);
        if (!IsZeroSize(ipeParams->dispOutSize)) {
            failures += IpeOutRange(fn, "ipeParams->dispOutSize.", ipeParams->dispOutSize);
        }
    }
    const bool multiFrame = flowMode == ZURUDI_STILL_MFNR || flowMode == ZURUDI_STILL_MFSR || flowMode == ZURUDI_STILL_MMF;
    if (regOutSize != nullptr && (multiFrame || (hdrMode == ZURUDI_HDR_MULTI_EXPOSURE && chip == kChip508))) {
        failures += DmeRange(fn, "regOutSize->", *regOutSize);
    }
    if (ldFullOutSize != nullptr) {
        failures += SensorRange(fn, "ldFullOutSize->", *ldFullOutSize);
    } else if (GridInUse(ldFullOutToIn)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "ldFullOutSize can be NULL only if ldFullOutToIn is disabled");
        ++failures;
    }
    const uint32_t missingZoom = Required(fn, "zoomWindow", zoomWindow);
    if (missingZoom != 0u) {
        failures += missingZoom;
    } else {
        failures += MaxF(fn, "zoomWindow->size.x", zoomWindow->size.x, 1.0f) +
                    MaxF(fn, "zoomWindow->size.y", zoomWindow->size.y, 1.0f);
    }
    return failures + RangeF(fn, "fovcRatio", fovcRatio, 0.0f, kMaxFovcRatio);
}
}  // namespace

bool Validate_ZurUdiStillCalcFrameInput(ZurUdiStillFlowMode flowMode, ZurUdiHdrFlowMode hdrMode,
                                        const ZurUdiSensorData* sensorData, const ZeRurIcaGrid_t* ldFullOutToIn,
                                        const ZeRurImageSize_t* ldFullOutSize, const ZurUdiIpeParams* ipeParams,
                                        const ZeRurImageSize_t* regOutSize, const ZeRurRoi1x1* zoomWindow,
                                        float fovcRatio) {
    static const char* const fn = __func__;
    return Verdict(fn, __LINE__,
                   Count580Input(fn, flowMode, hdrMode, sensorData, ldFullOutToIn, ldFullOutSize, ipeParams,
                                 regOutSize, zoomWindow, fovcRatio));
}

bool Validate_ZurUdiStillCalcFrameInput(ZurUdiStillFlowMode flowMode, ZurUdiHdrFlowMode hdrMode,
                                        const ZurUdiSensorData* sensorData, const ZeRurIcaGrid_t* ldFullOutToIn,
                                        const ZeRurImageSize_t* ldFullOutSize, const ZurUdiIpeParams* ipeParams,
                                        const ZeRurImageSize_t* regOutSize, const ZeRurROI_t* zoomWindow,
                                        float fovcRatio) {
    if (Required(__func__, "zoomWindow", zoomWindow) != 0u) return Verdict(__func__, __LINE__, 1u);
    const float w = static_cast<float>(zoomWindow->imageSize.widthPixels);
    const float h = static_cast<float>(zoomWindow->imageSize.heightLines);
    const ZeRurRoi1x1 normalised = {{zoomWindow->offset.x / w, zoomWindow->offset.y / h},
                                    {zoomWindow->size.x / w, zoomWindow->size.y / h}};
    return Validate_ZurUdiStillCalcFrameInput(flowMode, hdrMode, sensorData, ldFullOutToIn, ldFullOutSize, ipeParams,
                                              regOutSize, &normalised, fovcRatio);
}

bool Validate_ZurUdiStillHdrCalcFrameInput(const ZurUdiSensorData* sensorData, const ZeRurIcaGrid_t* ldFullOutToIn,
                                           const ZeRurImageSize_t* ldFullOutSize,
                                           const ZeRurImageSize_t* regOutSizeExp1,
                                           const ZeRurImageSize_t* regOutSizeExp2,
                                           const ZeRurImageSize_t* regOutSizeExp3, const ZurUdiIpeParams* ipeParams,
                                           const ZeRurRoi1x1* zoomWindow, float fovcRatio) {
    static const char* const fn = __func__;
    const uint32_t main = Count580Input(fn, ZURUDI_STILL_SNAPSHOT, ZURUDI_HDR_MULTI_EXPOSURE, sensorData,
                                        ldFullOutToIn, ldFullOutSize, ipeParams, regOutSizeExp1, zoomWindow, fovcRatio);
    const uint32_t missingExp2 = Required(fn, "regOutSizeExp2", regOutSizeExp2);
    uint32_t exposures = missingExp2 != 0u ? missingExp2 : DmeRange(fn, "regOutSizeExp2->", *regOutSizeExp2);
    if (regOutSizeExp3 != nullptr && !IsZeroSize(*regOutSizeExp3)) {
        exposures += DmeRange(fn, "regOutSizeExp3->", *regOutSizeExp3);
    }
    // A failed exposure check reports its own count alone.
    if (exposures != 0u) return Verdict(fn, __LINE__, exposures);
    return Verdict(fn, __LINE__, main);
}

bool Validate_ZurUdiStillCalcFrameOutput(bool isMultiFrame, bool isHdr, const ZeRurImageSize_t* dispOutSize,
                                         const ZurUdiStillMFFrameConfig* stillConfig) {
    static const char* const fn = __func__;
    if (Required(fn, "stillConfig", stillConfig) != 0u) return Verdict(fn, __LINE__, 1u);
    const ZurUdiStillMFFrameConfig& c = *stillConfig;
    uint32_t failures = Validate_ImageDimensions(&c.bpsOutSizeFull, false) +
                        Validate_ImageDimensions(&c.bpsOutSizeDS4, false) +
                        Validate_ImageDimensions(&c.bpsOutSizeDS16, false) +
                        Validate_ImageDimensions(&c.bpsOutSizeDS64, false) +
                        Validate_ZurUdiCropAndScale(&c.bpsOutFullCrop, false);
    failures += Validate_ZurUdiCropAndScale(&c.bpsRegCropAndScale, !isMultiFrame && !isHdr);
    const bool display = isHdr || (dispOutSize != nullptr && dispOutSize->widthPixels != 0u &&
                                   dispOutSize->heightLines != 0u);
    failures += Validate_ZurUdiStillIPEFrameConfig(&c.mfFinal, !(isMultiFrame && isHdr), true, false, true, display);
    failures += Validate_ZurUdiStillIPEFrameConfig(&c.mfAnchor, isMultiFrame, isMultiFrame, false, false, false);
    failures += Validate_ZurUdiStillIPEFrameConfig(&c.mfBlend, isMultiFrame, isMultiFrame, isMultiFrame, false, false);
    failures += Validate_ZurUdiIcaMapping(&c.cvpIcaMapping, !isMultiFrame);
    if ((c.icaGridRoi.enabled & 1u) != 0u) {
        failures += Validate_ZurUdiROI(&c.icaGridRoi.cropRoi, false) + Validate_ZurUdiROI(&c.icaGridRoi.outRoi, false);
    }
    if (isMultiFrame || (isHdr && ZeRurChipInfo::s_zorvaVersion == kChip608)) {
        failures += MinF(fn, "stillConfig->coarse2fullScale.x", c.coarse2fullScale.x, kMinCoarseScale) +
                    MinF(fn, "stillConfig->coarse2fullScale.y", c.coarse2fullScale.y, kMinCoarseScale);
    } else {
        failures += RangeF(fn, "stillConfig->coarse2fullScale.x", c.coarse2fullScale.x, 0.0f, 0.0f) +
                    RangeF(fn, "stillConfig->coarse2fullScale.y", c.coarse2fullScale.y, 0.0f, 0.0f);
    }
    return Verdict(fn, __LINE__, failures);
}

// ---------------------------------------------------------------------------------------------
// HDR blend
// ---------------------------------------------------------------------------------------------
namespace {
bool HdrVerdict(const char* fn, int line, uint32_t failures) {
    if (failures == 0u) return true;
    ZERUR_LOG_ERROR_IN_AT(fn, line, "failed %u times", failures);
    return false;
}
}  // namespace

bool Validate_ZurUdiStillIpeHdrBlendFrameOutput(unsigned numExposures, const ZurUdiStillIPEHDRBlendFrameConfig* cfg) {
    static const char* const fn = __func__;
    if (Required(fn, "cfg", cfg) != 0u) return HdrVerdict(fn, __LINE__, 1u);
    const ZurUdiIpeStripingConfig& s = cfg->ipeStripingInputs;
    uint32_t failures = Validate_ImageDimensions(&cfg->ipeSizeFull, false) +
                        Validate_ImageDimensions(&cfg->ipeSizeDS4, false) +
                        Validate_ImageDimensions(&s.mainInputSize, false) + Validate_ZurUdiROI(&s.tfCropWindow, false) +
                        Validate_ZurUdiROI(&s.videoOutFOV, false) + Validate_ZurUdiROI(&s.videoOutCropWindow, false) +
                        Validate_ZurUdiROI(&s.displayOutFOV, false) +
                        Validate_ZurUdiROI(&s.displayOutCropWindow, false) + Validate_IpeStripingConfig(s);
    failures += Validate_ZurUdiIcaPassMapping(&cfg->expIcaMapping[0], true, 3u) +
                Validate_ZurUdiIcaPassMapping(&cfg->expIcaMapping[1], false, 2u) +
                Validate_ZurUdiIcaPassMapping(&cfg->expIcaMapping[2], numExposures <= 2u, 2u);
    return HdrVerdict(fn, __LINE__, failures);
}

bool Validate_ZurUdiStillZirHdrBlendFrameOutput(unsigned numExposures, const ZurUdiStillEVAHDRBlendFrameConfig* cfg) {
    static const char* const fn = __func__;
    if (Required(fn, "cfg", cfg) != 0u) return HdrVerdict(fn, __LINE__, 1u);
    uint32_t failures = Validate_ZurUdiIcaMapping(&cfg->expCvpIcaMapping[0], false) +
                        Validate_ZurUdiIcaMapping(&cfg->expCvpIcaMapping[1], false) +
                        Validate_ZurUdiIcaMapping(&cfg->expCvpIcaMapping[2], numExposures <= 2u);
    failures += MinF(fn, "zirHdrBlend->coarse2fullScale.x", cfg->coarse2fullScale.x, kMinCoarseScale) +
                MinF(fn, "zirHdrBlend->coarse2fullScale.y", cfg->coarse2fullScale.y, kMinCoarseScale);
    return HdrVerdict(fn, __LINE__, failures);
}

bool Validate_ZurUdiStillLastHdrCalcFrameOutput(const ZurUdiStillIPEFrameConfig* hdrLast) {
    static const char* const fn = __func__;
    if (Required(fn, "hdrLast", hdrLast) != 0u) return HdrVerdict(fn, __LINE__, 1u);
    const ZurUdiIpeStripingConfig& s = hdrLast->ipeStripingInputs;
    const uint32_t failures =
        Validate_ImageDimensions(&s.mainInputSize, false) + Validate_ZurUdiROI(&s.tfCropWindow, false) +
        Validate_ZurUdiROI(&s.videoOutFOV, false) + Validate_ZurUdiROI(&s.videoOutCropWindow, false) +
        Validate_ZurUdiROI(&s.displayOutFOV, false) + Validate_ZurUdiROI(&s.displayOutCropWindow, false) +
        Validate_IpeStripingConfig(s) + Validate_ZurUdiIcaPassMapping(&hdrLast->ica1Mapping, false, 3u) +
        Validate_ZurUdiIcaPassMapping(&hdrLast->ica2Mapping, true, 3u) + Validate_ZurUdiCropAndScale(&s.dsx, true);
    return HdrVerdict(fn, __LINE__, failures);
}

bool Validate_ZurUdiStillHdrCalcFrameOutput(unsigned numExposures, const ZurUdiStillHDRBlendFrameConfig* hdrBlend,
                                            const ZurUdiStillIPEFrameConfig* hdrLast) {
    if (Required(__func__, "hdrBlend", hdrBlend) != 0u) return false;
    return Validate_ZurUdiStillIpeHdrBlendFrameOutput(numExposures, &hdrBlend->ipeHdrBlend) &&
           Validate_ZurUdiStillZirHdrBlendFrameOutput(numExposures, &hdrBlend->zirHdrBlend) &&
           Validate_ZurUdiStillLastHdrCalcFrameOutput(hdrLast);
}

// ---------------------------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------------------------
namespace {
const char* FlowName(ZurUdiStillFlowMode mode) {
    switch (mode) {
        case ZURUDI_STILL_SNAPSHOT: return "ZURUDI_STILL_SNAPSHOT";
        case ZURUDI_STILL_MFNR: return "ZURUDI_STILL_MFNR";
        case ZURUDI_STILL_MFSR: return "ZURUDI_STILL_MFSR";
        default: return "?";
    }
}

const char* StageName(ZurUdiMultiFrameMode mode) {
    switch (mode) {
        case ZURUDI_MF_ANCHOR: return "ZURUDI_MF_ANCHOR";
        case ZURUDI_MF_BLEND: return "ZURUDI_MF_BLEND";
        case ZURUDI_MF_FINAL: return "ZURUDI_MF_FINAL";
        default: return "N/A";
    }
}

void DumpIcaStages(const ZurUdiIcaPassMapping& ica1, const ZurUdiIcaPassMapping& ica2, const char* prefix, FILE* file) {
    if (ica1.numPasses != 0u) DumpZurUdiIcaPassMapping(&ica1, file, "1", prefix);
    if (ica2.numPasses != 0u) DumpZurUdiIcaPassMapping(&ica2, file, "2", prefix);
}

void DumpBpsSizes(const ZeRurImageSize_t (&sizes)[4], FILE* file) {
    static const char* const kPrefixes[4] = {"bpsOutSizeFull_", "bpsOutSizeDS4_", "bpsOutSizeDS16_", "bpsOutSizeDS64_"};
    for (int i = 0; i < 4; ++i) DumpImageDimensions(&sizes[i], kPrefixes[i], file);
}
}  // namespace

void Dump_IPEFrameConfig(const ZurUdiStillIPEFrameConfig* cfg, const char* stageName, FILE* file) {
    std::fprintf(file, "[%s]\n", stageName);
    DumpZurUdiIpeStripingConfig(&cfg->ipeStripingInputs, file);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%s_", stageName);
    DumpIcaStages(cfg->ica1Mapping, cfg->ica2Mapping, prefix, file);
}

void Dump_ZurUdiStillFrameInput(ZurUdiStillFlowMode flowMode, ZurUdiMultiFrameMode mfMode,
                                const ZeRurImageSize_t* sensorSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                                const ZeRurIcaGrid_t* ldFullInToOut, const ZeRurImageSize_t* outSize,
                                const ZeRurImageSize_t* dispSize, const ZeRurImageSize_t* regOutSize,
                                const ZeRurRoi1x1* zoomWindow, FILE* file) {
    std::fprintf(file, "[INPUT]\n");
    std::fprintf(file, "flowMode = %d ; %s\n", static_cast<int>(flowMode), FlowName(flowMode));
    std::fprintf(file, "mfMode = %d ; %s\n", static_cast<int>(mfMode), StageName(mfMode));
    DumpImageDimensions(sensorSize, "sensorSize_", file);
    ZeRurDumpIcaGridStruct(file, ldFullOutToIn, "ldFullOutToIn_", 15);
    ZeRurDumpIcaGridStruct(file, ldFullInToOut, "ldFullInToOut_", 15);
    DumpImageDimensions(outSize, "outSize_", file);
    DumpImageDimensions(dispSize, "dispSize_", file);
    DumpImageDimensions(regOutSize, "regOutSize_", file);
    DumpZurUdiROI(zoomWindow, "zoomWindow_", file);
}

void Dump_ZurUdiStillFrameConfig(const ZurUdiStillFrameConfig* cfg, FILE* file) {
    std::fprintf(file, "[OUTPUT]\n");
    const ZeRurImageSize_t sizes[4] = {cfg->bpsOutSizeFull, cfg->bpsOutSizeDS4, cfg->bpsOutSizeDS16, cfg->bpsOutSizeDS64};
    DumpBpsSizes(sizes, file);
    DumpZurUdiCropAndScale(&cfg->bpsOutFullCrop, "bpsOutFullCrop_", file);
    DumpZurUdiCropAndScale(&cfg->bpsRegCropAndScale, "bpsRegCropAndScale_", file);
    DumpZurUdiIpeStripingConfig(&cfg->ipeStripingInputs, file);
    std::fprintf(file, "%s = %f\n", "offCenterH", static_cast<double>(cfg->offCenterH));
    DumpZeRurFloat2(&cfg->coarse2fullScale, "coarse2fullScale_", file, "");
    DumpZeRurFloat2(&cfg->coarseCenter, "coarseCenter_", file, "");
    DumpIcaStages(cfg->ica1Mapping, cfg->ica2Mapping, "", file);
    std::fprintf(file, "[CVP_ICA]\n");
    DumpZurUdiIcaMapping(&cfg->cvpIcaMapping, file);
}

void Dump_ZurUdiStillFrameInput(bool isMfExp1, bool isMfExp2, bool isMfExp3, float maxSR, float fovcRatio,
                                const ZeRurImageSize_t* sensorSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                                const ZeRurImageSize_t* outSize, const ZeRurImageSize_t* dispSize,
                                const ZeRurImageSize_t* regOutSize, const ZeRurImageSize_t* regOutExp2Size,
                                const ZeRurImageSize_t* regOutExp3Size, const ZeRurRoi1x1* zoomWindow,
                                unsigned overrideFlags, FILE* file) {
    std::fprintf(file, "[INPUT]\n");
    std::fprintf(file, "%s = %d\n", "mfFramesNum", static_cast<int>(isMfExp1) + 1);
    std::fprintf(file, "%s = %d\n", "mfFramesNumExp2", regOutExp2Size != nullptr ? static_cast<int>(isMfExp2) + 1 : 0);
    std::fprintf(file, "%s = %d\n", "mfFramesNumExp3", regOutExp3Size != nullptr ? static_cast<int>(isMfExp3) + 1 : 0);
    std::fprintf(file, "%s = %f\n", "maxSR", static_cast<double>(maxSR));
    std::fprintf(file, "%s = %f\n", "fovcRatio", static_cast<double>(fovcRatio));
    DumpImageDimensions(sensorSize, "sensorSize_", file);
    ZeRurDumpIcaGridStruct(file, ldFullOutToIn, "ldFullOutToIn_", 15);
    DumpImageDimensions(outSize, "outSize_", file);
    DumpImageDimensions(dispSize, "dispSize_", file);
    if (regOutSize != nullptr) DumpImageDimensions(regOutSize, "regOutSize_", file);
    if (regOutExp2Size != nullptr) DumpImageDimensions(regOutExp2Size, "regOutExp2Size_", file);
    if (regOutExp3Size != nullptr) DumpImageDimensions(regOutExp3Size, "regOutExp3Size_", file);
    DumpZurUdiROI(zoomWindow, "zoomWindow_", file);
    // Only the chips that honour the switch report it.
    const uint32_t chip = ZeRurChipInfo::s_zorvaVersion;
    if (chip == kChip507 || chip == kChip508 || chip == kChip606) {
        std::fprintf(file, "disableIPEDSConstraints = %u\n",
                     (overrideFlags & ZURUDI_OVERRIDE_DISABLE_S580_IPEDS_CONSTRAINTS) != 0u ? 1u : 0u);
    }
}

void Dump_ZurUdiStillMFFrameConfig(const ZurUdiStillMFFrameConfig* cfg, unsigned expIndex, FILE* file) {
    const unsigned e = expIndex + 1u;
    std::fprintf(file, "[EXP_%u]\n", e);
    const ZeRurImageSize_t sizes[4] = {cfg->bpsOutSizeFull, cfg->bpsOutSizeDS4, cfg->bpsOutSizeDS16, cfg->bpsOutSizeDS64};
    DumpBpsSizes(sizes, file);
    DumpZurUdiCropAndScale(&cfg->bpsOutFullCrop, "bpsOutFullCrop_", file);
    DumpZeRurFloat2(&cfg->coarse2fullScale, "coarse2fullScale_", file, "");
    DumpZeRurFloat2(&cfg->coarseCenter, "coarseCenter_", file, "");
    DumpZurUdiGridROI(&cfg->icaGridRoi, file);
    std::fprintf(file, "[EXP_%u_BPS_REG]\n", e);
    DumpZurUdiCropAndScale(&cfg->bpsRegCropAndScale, "bpsRegCropAndScale_", file);
    char name[64];
    if (cfg->mfBlend.ipeStripingInputs.mainInputSize.widthPixels != 0u) {
        std::snprintf(name, sizeof name, "EXP_%u_ANCHOR", e);
        Dump_IPEFrameConfig(&cfg->mfAnchor, name, file);
        std::snprintf(name, sizeof name, "EXP_%u_BLEND", e);
        Dump_IPEFrameConfig(&cfg->mfBlend, name, file);
    }
    std::snprintf(name, sizeof name, "EXP_%u_FINAL", e);
    Dump_IPEFrameConfig(&cfg->mfFinal, name, file);
    if (cfg->cvpIcaMapping.inputImageSize.widthPixels != 0u) {
        std::fprintf(file, "[EXP_%u_CVP_ICA]\n", e);
        DumpZurUdiIcaMapping(&cfg->cvpIcaMapping, file);
    }
}

void Dump_ZurUdiStillIpeHdrFrameConfig(const ZurUdiStillIPEHDRBlendFrameConfig* cfg, FILE* file) {
    std::fprintf(file, "[HDR_BLEND]\n");
    DumpImageDimensions(&cfg->ipeSizeFull, "ipeSizeFull_", file);
    DumpImageDimensions(&cfg->ipeSizeDS4, "ipeSizeDS4_", file);
    DumpZurUdiIpeStripingConfig(&cfg->ipeStripingInputs, file);
    static const char* const kPrefixes[ZURUDI_MAX_HDR_EXPOSURES] = {"HDR_BLEND_EXP_1_", "HDR_BLEND_EXP_2_",
                                                                     "HDR_BLEND_EXP_3_"};
    for (uint32_t e = 0; e < ZURUDI_MAX_HDR_EXPOSURES; ++e) {
        if (cfg->expIcaMapping[e].numPasses != 0u) {
            DumpZurUdiIcaPassMapping(&cfg->expIcaMapping[e], file, "", kPrefixes[e]);
        }
    }
}

void Dump_ZurUdiStillZirHdrFrameConfig(const ZurUdiStillEVAHDRBlendFrameConfig* cfg, FILE* file) {
    std::fprintf(file, "[HDR_BLEND_CVP]\n");
    DumpZeRurFloat2(&cfg->coarse2fullScale, "coarse2fullScale_", file, "");
    DumpZeRurFloat2(&cfg->coarseCenter, "coarseCenter_", file, "");
    std::fprintf(file, "[HDR_BLEND_EXP_1_CVP_ICA]\n");
    DumpZurUdiIcaMapping(&cfg->expCvpIcaMapping[0], file);
    std::fprintf(file, "[HDR_BLEND_EXP_2_CVP_ICA]\n");
    DumpZurUdiIcaMapping(&cfg->expCvpIcaMapping[1], file);
    if (cfg->expCvpIcaMapping[2].inputImageSize.widthPixels != 0u) {
        std::fprintf(file, "[HDR_BLEND_EXP_3_CVP_ICA]\n");
        DumpZurUdiIcaMapping(&cfg->expCvpIcaMapping[2], file);
    }
}

void Dump_ZurUdiStillFinalHdrFrameConfig(const ZurUdiStillIPEFrameConfig* hdrLast, FILE* file) {
    Dump_IPEFrameConfig(hdrLast, "HDR_FINAL", file);
}

void Dump_ZurUdiStillHdrFrameConfig(const ZurUdiStillHDRBlendFrameConfig* hdrBlend,
                                    const ZurUdiStillIPEFrameConfig* hdrLast, FILE* file) {
    Dump_ZurUdiStillIpeHdrFrameConfig(&hdrBlend->ipeHdrBlend, file);
    Dump_ZurUdiStillZirHdrFrameConfig(&hdrBlend->zirHdrBlend, file);
    Dump_ZurUdiStillFinalHdrFrameConfig(hdrLast, file);
}
