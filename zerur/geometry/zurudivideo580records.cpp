/*
 * Checks the arguments and records of the video geometry calculations and prints them as text. A
 * validator adds up the failure counts of the shared check helpers instead of stopping at the
 * first one, then a verdict helper logs the total and turns it into 1 for a pass or 0 for a
 * failure. Null pointers are tested before the records behind them are read. The dump functions
 * write "key = value" lines, per frame under bracketed section names, to a FILE the caller has
 * opened and must close. The two halves share only small helpers and keep no state between calls.
 */
#include "zerur/geometry/zurudivideo580records.h"

#include <algorithm>

#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudicheckhelpers.h"
#include "zerur/geometry/zurudiutils.h"
#include "zerur/warp/zerurwarp.h"

ZERUR_LOG_UNIT("zerur/geometry/zurudivideo580records.cpp");

using namespace ZurUdiCheck;

namespace {

// Bit tested in the chip capabilities by the stream input dump; without it the dump has no HDR
// line.
constexpr uint32_t kCapVideoHdr = 0x400u;
// Lowest minimum margin allowed in an EIS flow. The required margin does not use this bound,
// because its lower limit is the minimum margin itself.
constexpr float kMinEisMargin = 0.01f;
constexpr float kMaxEisMargin = 0.9f;
// The IFE minimum output size may differ from the smallest sensor by this factor in either
// direction, so it is used both as a divisor and as a multiplier.
constexpr float kIfeMinSizeRatio = 1.1f;

// Selects the margin rule of the stream validator: these three flows need real EIS margins, while
// the other flows must come with a minimum margin of zero.
bool IsEisFlow(ZurUdiVideoFlowMode mode) {
    return mode == ZURUDI_VIDEO_WITH_INLINE_EIS || mode == ZURUDI_VIDEO_EIS_POST_IPE_DISTORTED ||
           mode == ZURUDI_VIDEO_EIS_POST_IPE_UNDISTORTED;
}

// Exact comparison, so only a window whose four values are all zero counts as empty. A window with
// zero size but a nonzero offset does not, and neither does one holding a NaN.
bool IsZeroRoi(const ZeRurRoi1x1& r) {
    return r.offset.x == 0.0f && r.offset.y == 0.0f && r.size.x == 0.0f && r.size.y == 0.0f;
}

// Converts a failure count into the validators' result, 1 for none and 0 otherwise. The function
// name and line come from the caller, so the log entry points at the validator and not at this
// helper.
int StreamVerdict(const char* fn, int line, uint32_t failures) {
    if (failures == 0u) return 1;
    ZERUR_LOG_ERROR_IN_AT(fn, line, "%d errors", static_cast<int>(failures));
    return 0;
}

// Same result as StreamVerdict with the wording used for per-frame checks. Keep the polarity in
// mind: 1 means passed here, whereas the calculations themselves return 0 on success.
int FrameVerdict(const char* fn, int line, uint32_t failures) {
    if (failures == 0u) return 1;
    ZERUR_LOG_ERROR_IN_AT(fn, line, "failed %d times", static_cast<int>(failures));
    return 0;
}

// The six sizes of an IFE stream record; the DS16 pair must be zero in HDR.
uint32_t IfeStreamSizes(const ZurUdiVideoIfeStreamCfg& cfg, bool hdr) {
    // The second argument tells the helper that the size has to be empty. The sum does not
    // short-circuit, so the six checks run even after one has failed, but C++ leaves the order of
    // the operands open and messages need not appear in source order.
    return Validate_ImageDimensions(&cfg.ifeOutFullSize, false) +
           Validate_ImageDimensions(&cfg.ifeOutFullValidSize, false) +
           Validate_ImageDimensions(&cfg.ifeOutDS4Size, false) +
           Validate_ImageDimensions(&cfg.ifeOutDS4ValidSize, false) +
           Validate_ImageDimensions(&cfg.ifeOutDS16Size, hdr) + Validate_ImageDimensions(&cfg.ifeOutDS16ValidSize, hdr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Validators
// ---------------------------------------------------------------------------------------------
int Validate_ZurUdiVideoIfeStreamInit(ZurUdiVideoFlowMode flowMode, ZurUdiHdrFlowMode hdrMode,
                                      const ZurUdiSensorData* sensorData, unsigned numSensors, unsigned curSensorIdx,
                                      ZurUdiVideoStreamIfePort ifeOutPort, const ZeRurImageSize_t* ifeOutMinSize,
                                      const ZeRurImageSize_t* fdOutSize, const ZurUdiIpeParams* ipeParams,
                                      unsigned ipeParamsLen, float maxVsrScaling,
                                      const ZurUdiEisParams* eisParameters, float fovcMarginRatio,
                                      unsigned overrideFlags, const ZurUdiVideoIfeStreamCfg* secIfeConfig,
                                      ZurUdiVideoIfeStreamCfg* ifeStreamCfg) {
    static const char* const fn = __func__;
    // Rewritten for each indexed entry, so a name is valid only until the next snprintf. The
    // longest form, such as ipeParams[4294967295].mainOutSize., has 34 characters and fits easily.
    char name[96];
    // The bounds 0 to 6 match the seven entries of VideoFlowName; a new flow mode has to be added
    // in both places.
    uint32_t failures = RangeI(fn, "(int32_t)flowMode", flowMode, 0, 6);

    // Starts at the largest allowed sensor so that the loop below can only lower it. If no sensor
    // is read, the maximum stays and ifeOutMinSize is later measured against that.
    uint32_t minSensorW = ZurUdi::MaxSensorSize.x;
    uint32_t minSensorH = ZurUdi::MaxSensorSize.y;
    // Without sensors no index can be valid either, so this case counts as two failures and
    // sensorData is not looked at.
    if (numSensors == 0u) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Must be at least one sensor: numSensors %u", numSensors);
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid curSensorIdx: %u > %u", curSensorIdx, numSensors - 1u);
        failures += 2u;
    } else {
        if (curSensorIdx >= numSensors) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid curSensorIdx: %u > %u", curSensorIdx, numSensors - 1u);
            ++failures;
        }
        // Only the sensor array's capacity is read.
        failures += RangeU(fn, "numSensors", numSensors, 1u, ZURUDI_VIDEO_MAX_SENSORS);
        // A missing array is counted once and then forces the loop count to zero, so it is never
        // indexed. The remaining arguments are still checked.
        const uint32_t missing = Required(fn, "sensorData", sensorData);
        failures += missing;
        const uint32_t count = missing != 0u ? 0u : std::min(numSensors, ZURUDI_VIDEO_MAX_SENSORS);
        for (uint32_t i = 0; i < count; ++i) {
            const ZeRurImageSize_t& s = sensorData[i].sensorSize;
            std::snprintf(name, sizeof name, "sensorData[%u].sensorSize.", i);
            failures += SizeRange(fn, name, s, ZurUdi::MinSensorSize.x, ZurUdi::MinSensorSize.y,
                                  ZurUdi::MaxSensorSize.x, ZurUdi::MaxSensorSize.y);
            // Width and height are reduced separately and may come from different sensors: 4000 x
            // 2000 and 3000 x 2500 give 3000 x 2000. A sensor that failed its range check above
            // still takes part.
            minSensorW = std::min(minSensorW, s.widthPixels);
            minSensorH = std::min(minSensorH, s.heightLines);
        }
    }

    // An empty output list is one failure and ipeParams is then not examined, not even for null.
    if (ipeParamsLen == 0u) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Must be at least one output: ipeParamsLen %u", ipeParamsLen);
        ++failures;
    } else {
        failures += RangeU(fn, "ipeParamsLen", ipeParamsLen, 1u, ZURUDI_VIDEO_MAX_IPE_PARAMS);
        const uint32_t missing = Required(fn, "ipeParams", ipeParams);
        failures += missing;
        // Limits the loop to the array's capacity and to zero for a missing array. A length above
        // the capacity has already been counted, and the entries that fit are still checked.
        const uint32_t count = missing != 0u ? 0u : std::min(ipeParamsLen, ZURUDI_VIDEO_MAX_IPE_PARAMS);
        for (uint32_t i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "ipeParams[%u].mainOutSize.", i);
            failures += SizeRange(fn, name, ipeParams[i].mainOutSize, ZurUdi::MinIPEout.x, ZurUdi::MinIPEout.y,
                                  ZurUdi::MaxIPEout.x, ZurUdi::MaxIPEout.y);
            // The display output is optional and a zero size means there is none. The main output
            // has no such exemption in this function, unlike in Validate_ZurUdiVideoIpeInit.
            if (!IsZeroSize(ipeParams[i].dispOutSize)) {
                std::snprintf(name, sizeof name, "ipeParams[%u].dispOutSize.", i);
                failures += SizeRange(fn, name, ipeParams[i].dispOutSize, ZurUdi::MinIPEout.x, ZurUdi::MinIPEout.y,
                                      ZurUdi::MaxIPEout.x, ZurUdi::MaxIPEout.y);
            }
        }
    }

    // Both a null pointer and a zero size mean that no FD output is wanted, so neither is a
    // failure.
    if (fdOutSize != nullptr && !IsZeroSize(*fdOutSize)) {
        failures += SizeRange(fn, "fdOutSize->", *fdOutSize, ZurUdi::MinFDout.x, ZurUdi::MinFDout.y,
                              ZurUdi::MaxFDout.x, ZurUdi::MaxFDout.y);
    }
    failures += RangeF(fn, "maxVsrScaling", maxVsrScaling, 1.0f, 3.0f);
    failures += RangeI(fn, "(int32_t)ifeOutPort", ifeOutPort, 0, 1);
    if (ifeOutMinSize != nullptr) {
        const float w = static_cast<float>(minSensorW);
        const float h = static_cast<float>(minSensorH);
        // Low is rounded down and high is rounded up, so rounding widens the accepted range and
        // never cuts into it. For a smallest sensor width of 4000 the limits are about 3636 and
        // 4400.
        const ZurUdi::DIM low = ZurUdi::floor_pxl<2u, 2u>({w / kIfeMinSizeRatio, h / kIfeMinSizeRatio});
        const ZurUdi::DIM high = ZurUdi::ceil_pxl<2u, 2u>({w * kIfeMinSizeRatio, h * kIfeMinSizeRatio});
        failures += SizeRange(fn, "ifeOutMinSize->", *ifeOutMinSize, low.x, low.y, high.x, high.y);
    }
    // Only the two lowest bits may be set, which leaves the values 0 to 3. A further override flag
    // would need this limit raised.
    if (overrideFlags > 3u) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Invalid overrideFlags value: %u", overrideFlags);
        ++failures;
    }
    if (eisParameters != nullptr) {
        const ZeRurFloat2_t& minMargin = eisParameters->minMarginRatio;
        const ZeRurFloat2_t& reqMargin = eisParameters->reqMarginRatio;
        // In an EIS flow the required margin must be at least the minimum margin: with a minimum
        // of 0.1 it has to lie between 0.1 and 0.9. In the other flows just the minimum margin is
        // tested, and it must be exactly zero on both axes.
        if (IsEisFlow(flowMode)) {
            failures += RangeF(fn, "eisParameters->minMarginRatio.x", minMargin.x, kMinEisMargin, kMaxEisMargin) +
                        RangeF(fn, "eisParameters->minMarginRatio.y", minMargin.y, kMinEisMargin, kMaxEisMargin) +
                        RangeF(fn, "eisParameters->reqMarginRatio.x", reqMargin.x, minMargin.x, kMaxEisMargin) +
                        RangeF(fn, "eisParameters->reqMarginRatio.y", reqMargin.y, minMargin.y, kMaxEisMargin);
        } else if (minMargin.x != 0.0f || minMargin.y != 0.0f) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "No EIS - eisMarginRatioH (%g) & eisMarginRatioV (%g) should be 0",
                                  static_cast<double>(minMargin.x), static_cast<double>(minMargin.y));
            ++failures;
        }
    }
    failures += RangeF(fn, "fovcMarginRatio", fovcMarginRatio, 0.0f, 1.0f);
    // Decides whether the DS16 sizes must be present or zero, for the secondary record as well as
    // for this stream's own.
    const bool hdr = hdrMode == ZURUDI_HDR_MULTI_EXPOSURE;
    if (secIfeConfig != nullptr) failures += IfeStreamSizes(*secIfeConfig, hdr);
    const uint32_t missingCfg = Required(fn, "ifeStreamCfg", ifeStreamCfg);
    // The contents of the record are checked along with the pointer, so the stream record has to
    // be filled before this validator is called.
    failures += missingCfg != 0u ? missingCfg : IfeStreamSizes(*ifeStreamCfg, hdr);
    return StreamVerdict(fn, __LINE__, failures);
}

// Either output may be absent, but not both. Null parameters are treated like two zero sizes: one
// failure with the same message.
int Validate_ZurUdiVideoIpeInit(const ZurUdiIpeParams* ipeParams, ZurUdiVideoIpeStreamCfg* ipeStreamCfg) {
    static const char* const fn = __func__;
    static const char* const kNoOutput = "At least one of videoOutSize and displayOutSize must exist";
    uint32_t failures = 0u;
    if (ipeParams == nullptr) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "%s", kNoOutput);
        ++failures;
    } else {
        const bool video = !IsZeroSize(ipeParams->mainOutSize);
        const bool display = !IsZeroSize(ipeParams->dispOutSize);
        if (video) {
            failures += SizeRange(fn, "videoOutSize.", ipeParams->mainOutSize, ZurUdi::MinIPEout.x,
                                  ZurUdi::MinIPEout.y, ZurUdi::MaxIPEout.x, ZurUdi::MaxIPEout.y);
        }
        if (display) {
            failures += SizeRange(fn, "displayOutSize.", ipeParams->dispOutSize, ZurUdi::MinIPEout.x,
                                  ZurUdi::MinIPEout.y, ZurUdi::MaxIPEout.x, ZurUdi::MaxIPEout.y);
        }
        if (!video && !display) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "%s", kNoOutput);
            ++failures;
        }
    }
    const uint32_t missingCfg = Required(fn, "ipeStreamCfg", ipeStreamCfg);
    if (missingCfg != 0u) {
        failures += missingCfg;
    } else {
        const ZurUdiVideoIpeStreamCfg& c = *ipeStreamCfg;
        // The width of the full HDR size alone decides for the whole HDR group. If it is 0, the
        // three HDR sizes must be empty; otherwise all three must be valid. Filling only the DS4
        // or DS16 size therefore fails.
        const bool noHdr = c.hdrOutFullSize.widthPixels == 0u;
        failures += Validate_ImageDimensions(&c.tfOutFullSize, false) +
                    Validate_ImageDimensions(&c.tfOutDS4Size, false) +
                    Validate_ImageDimensions(&c.tfOutDS16Size, false) +
                    Validate_ImageDimensions(&c.hdrOutFullSize, noHdr) +
                    Validate_ImageDimensions(&c.hdrOutDS4Size, noHdr) +
                    Validate_ImageDimensions(&c.hdrOutDS16Size, noHdr);
    }
    return StreamVerdict(fn, __LINE__, failures);
}

// Accepts whatever it is given, including null; a result of 1 says nothing about the record.
int Validate_ZurUdiVideoCvpInit(ZurUdiVideoCvpStreamCfg* /*cvpStreamCfg*/) { return 1; }

// The flow mode has no influence on the checks. The zoom is tested before the record pointer, so a
// zoom below 1 is counted even when the record is missing.
int Validate_ZurUdiVideoIfeCalcFrame(ZurUdiVideoFlowMode /*flowMode*/, float digitalZoom, bool satEnabled,
                                     const ZurUdiVideoIfeFrameCfg* ifeFrameCfg) {
    static const char* const fn = __func__;
    uint32_t failures = MinF(fn, "digitalZoom", digitalZoom, 1.0f);
    const uint32_t missing = Required(fn, "ifeFrameCfg", ifeFrameCfg);
    // Has to return here, since the next line binds a reference to the record.
    if (missing != 0u) return FrameVerdict(fn, __LINE__, failures + missing);
    const ZurUdiVideoIfeFrameCfg& c = *ifeFrameCfg;
    // The full and DSX paths are mandatory. The FD path may be unused, which an input width of 0
    // marks, and then the whole FD entry must be empty.
    failures += Validate_ZurUdiCropAndScale(&c.ifeFullCropAndScale, false) +
                Validate_ZurUdiCropAndScale(&c.ifeDSXCropAndScale, false) +
                Validate_ZurUdiCropAndScale(&c.ifeFdCropAndScale, c.ifeFdCropAndScale.inputImageSize.widthPixels == 0u);
    // With SAT off both windows must be empty. With SAT on they must be valid, and the block below
    // also counts a window that is entirely zero, as that would mean SAT was enabled without being
    // given a region.
    failures += Validate_ZurUdiROI(&c.satConfig.satROI, !satEnabled) + Validate_ZurUdiROI(&c.satConfig.outFOV, !satEnabled);
    if (satEnabled) {
        if (IsZeroRoi(c.satConfig.satROI)) ++failures;
        if (IsZeroRoi(c.satConfig.outFOV)) ++failures;
    }
    // Only bit 0 of the field switches the grid windows on. A value of 2, for example, skips both
    // checks.
    if ((c.icaGridRoi.enabled & 1u) != 0u) {
        failures += Validate_ZurUdiROI(&c.icaGridRoi.cropRoi, false) + Validate_ZurUdiROI(&c.icaGridRoi.outRoi, false);
    }
    return FrameVerdict(fn, __LINE__, failures);
}

// Covers the three EIS windows only. The ERS windows of the same record do not enter the verdict.
int Validate_ZurUdiVideoEisCalcFrame(ZurUdiVideoEisFrameCfg* eisFrameCfg) {
    static const char* const fn = __func__;
    const uint32_t missing = Required(fn, "eisFrameCfg", eisFrameCfg);
    if (missing != 0u) return FrameVerdict(fn, __LINE__, missing);
    const ZurUdiVideoEisConfig& e = eisFrameCfg->eisConfig;
    return FrameVerdict(fn, __LINE__,
                        Validate_ZurUdiROI(&e.preCropDistorted, false) + Validate_ZurUdiROI(&e.preCropUndistorted, false) +
                            Validate_ZurUdiROI(&e.outCropFOV, false));
}

namespace {
// Shared by the normal and the HDR frame validators, which differ only in how many passes each ICA
// mapping needs and in whether the second mapping must be empty.
uint32_t IpeFrameFailures(const ZurUdiVideoIpeFrameCfg& c, bool ica2Empty, unsigned minPasses1, unsigned minPasses2) {
    return Validate_ZurUdiIcaPassMapping(&c.ica1Mapping, false, minPasses1) +
           Validate_ZurUdiIcaPassMapping(&c.ica2Mapping, ica2Empty, minPasses2) +
           Validate_IpeStripingConfig(c.ipeStripingInputs);
}
}  // namespace

int Validate_ZurUdiVideoIpeCalcFrame(const ZurUdiVideoIpeFrameCfg* ipeFrameCfg) {
    static const char* const fn = __func__;
    const uint32_t missing = Required(fn, "ipeFrameCfg", ipeFrameCfg);
    if (missing != 0u) return FrameVerdict(fn, __LINE__, missing);
    // A normal frame needs both mappings filled, with a minimum of three passes each.
    return FrameVerdict(fn, __LINE__, IpeFrameFailures(*ipeFrameCfg, false, 3u, 3u));
}

int Validate_ZurUdiVideoIpeHdrCalcFrame(ZurUdiVideoIpeFrameCfg* first, ZurUdiVideoIpeFrameCfg* second) {
    static const char* const fn = __func__;
    // The first record is optional, and a null counts as no failure. When present it needs at
    // least one pass in its first mapping and an empty second mapping.
    uint32_t failures = first != nullptr ? IpeFrameFailures(*first, true, 1u, 1u) : 0u;
    const uint32_t missing = Required(fn, "second", second);
    // The second record is mandatory and needs both mappings with at least two passes each. This
    // matches ZurUdiVideoIpeHdrCalcFrame, where the combine record may be null and the exposure
    // record may not.
    failures += missing != 0u ? missing : IpeFrameFailures(*second, false, 2u, 2u);
    return FrameVerdict(fn, __LINE__, failures);
}

int Validate_ZurUdiVideoCvpCalcFrame(const ZurUdiVideoCvpFrameCfg* cvpFrameCfg) {
    static const char* const fn = __func__;
    const uint32_t missing = Required(fn, "cvpFrameCfg", cvpFrameCfg);
    if (missing != 0u) return FrameVerdict(fn, __LINE__, missing);
    return FrameVerdict(fn, __LINE__, Validate_ZurUdiIcaMapping(&cvpFrameCfg->cvpIcaMapping, false));
}

// ---------------------------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------------------------
namespace {
const char* VideoFlowName(ZurUdiVideoFlowMode mode) {
    // Indexed directly by the mode value, so the order must follow the enumeration. The range test
    // below keeps other values away from the table and prints them as "?"; its upper bound has to
    // grow with the table.
    static const char* const kNames[] = {
        "ZURUDI_VIDEO_WITH_INLINE_EIS",        "ZURUDI_VIDEO_EIS_POST_IPE_DISTORTED",
        "ZURUDI_VIDEO_EIS_POST_IPE_UNDISTORTED", "ZURUDI_VIDEO_NO_EIS_IPE_DISTORTED",
        "ZURUDI_VIDEO_NO_EIS_IPE_UNDISTORTED", "ZURUDI_STILL_PREVIEW_IPE_DISTORTED",
        "ZURUDI_STILL_PREVIEW_IPE_UNDISTORTED",
    };
    return mode >= 0 && mode <= 6 ? kNames[mode] : "?";
}

void Line(FILE* file, const char* key, unsigned v) { std::fprintf(file, "%s = %u\n", key, v); }
// %f prints six decimals, so a value such as 0.0000001 appears as 0.000000.
void LineF(FILE* file, const char* key, float v) { std::fprintf(file, "%s = %f\n", key, static_cast<double>(v)); }
// Puts the index between key and field name: key ifeInSize with index 1 gives
// ifeInSize_1_widthPixels. Unlike the prefixes given to DumpImageDimensions, the key has no
// trailing underscore.
void IndexedSize(FILE* file, const char* key, unsigned i, const ZeRurImageSize_t& s) {
    std::fprintf(file, "%s_%u_widthPixels = %u\n", key, i, s.widthPixels);
    std::fprintf(file, "%s_%u_heightLines = %u\n", key, i, s.heightLines);
}
// Matches the %lu of the section names. Where unsigned long has 32 bits, only the low 32 bits of
// the frame number are printed.
unsigned long Frame(uint64_t n) { return static_cast<unsigned long>(n); }
}  // namespace

void Dump_ZurUdiVideoStreamInput(ZurUdiVideoFlowMode flowMode, ZurUdiHdrFlowMode hdrMode,
                                 const ZurUdiSensorData* sensorData, unsigned numSensors, unsigned curSensorIdx,
                                 ZurUdiVideoStreamIfePort ifeOutPort, const ZeRurImageSize_t* ifeOutMinSize,
                                 const ZeRurImageSize_t* fdOutSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                                 const ZeRurIcaGrid_t* ldFullInToOut, const ZurUdiIpeParams* ipeParams,
                                 unsigned ipeParamsLen, float maxVsrScaling, const ZurUdiEisParams* eisParameters,
                                 float fovcMarginRatio, unsigned overrideFlags,
                                 const ZurUdiVideoIfeStreamCfg* secIfeConfig, FILE* file) {
    std::fprintf(file, "flowMode = %d ; %s\n", static_cast<int>(flowMode), VideoFlowName(flowMode));
    // On a chip without the capability the line is left out, so a missing HDR key is not the same
    // as HDR = 0.
    if ((ZeRurChipInfo::s_capabilities & kCapVideoHdr) != 0u) {
        std::fprintf(file, "HDR = %d\n", hdrMode == ZURUDI_HDR_MULTI_EXPOSURE ? 1 : 0);
    }
    Line(file, "numSensors", numSensors);
    // A null array counts as no entries, and at most the array's capacity is printed. The
    // numSensors line above still shows the number that was passed in.
    const unsigned sensors = sensorData == nullptr ? 0u : std::min(numSensors, ZURUDI_VIDEO_MAX_SENSORS);
    // The key layout depends on the count. One sensor gives plain ifeInSize_ keys without
    // curSensorIdx; several give indexed keys followed by the index. A reader of the dump has to
    // handle both forms.
    if (sensors == 1u) {
        DumpImageDimensions(&sensorData[0].sensorSize, "ifeInSize_", file);
    } else {
        for (unsigned i = 0; i < sensors; ++i) IndexedSize(file, "ifeInSize", i, sensorData[i].sensorSize);
        Line(file, "curSensorIdx", curSensorIdx);
    }
    std::fprintf(file, "ifeOutPort = %d\n", static_cast<int>(ifeOutPort));
    if (ifeOutMinSize != nullptr) DumpImageDimensions(ifeOutMinSize, "ifeOutMinSize_", file);
    DumpImageDimensions(fdOutSize, "fdOutSize_", file);
    ZeRurDumpIcaGridStruct(file, ldFullOutToIn, "ldFullOutToIn_", 15);
    if (GridInUse(ldFullInToOut)) ZeRurDumpIcaGridStruct(file, ldFullInToOut, "ldFullInToOut_", 15);
    const unsigned outputs = ipeParams == nullptr ? 0u : std::min(ipeParamsLen, ZURUDI_VIDEO_MAX_IPE_PARAMS);
    // Here the names change as well as the form: a single output is written under videoOutSize_,
    // several under mainOutSize_0_, mainOutSize_1_ and so on. Display sizes are written only where
    // they are not zero.
    if (outputs == 1u) {
        DumpImageDimensions(&ipeParams[0].mainOutSize, "videoOutSize_", file);
        if (!IsZeroSize(ipeParams[0].dispOutSize)) DumpImageDimensions(&ipeParams[0].dispOutSize, "displayOutSize_", file);
    } else {
        for (unsigned i = 0; i < outputs; ++i) {
            IndexedSize(file, "mainOutSize", i, ipeParams[i].mainOutSize);
            if (!IsZeroSize(ipeParams[i].dispOutSize)) IndexedSize(file, "displayOutSize", i, ipeParams[i].dispOutSize);
        }
    }
    LineF(file, "maxVsrScaling", maxVsrScaling);
    LineF(file, "minMarginRatioH", eisParameters->minMarginRatio.x);
    LineF(file, "minMarginRatioV", eisParameters->minMarginRatio.y);
    LineF(file, "reqMarginRatioH", eisParameters->reqMarginRatio.x);
    LineF(file, "reqMarginRatioV", eisParameters->reqMarginRatio.y);
    LineF(file, "fovcMarginRatio", fovcMarginRatio);
    Line(file, "disableIPEdz", (overrideFlags & ZURUDI_OVERRIDE_DISABLE_IPE_DZ) != 0u ? 1u : 0u);
    Line(file, "disableIPEDSConstraints", (overrideFlags & ZURUDI_OVERRIDE_DISABLE_S580_IPEDS_CONSTRAINTS) != 0u ? 1u : 0u);
    // Records only whether a secondary configuration was passed; its contents are not dumped, so
    // the dump alone cannot reproduce such a call.
    std::fprintf(file, "secIfeConfig = %s\n", secIfeConfig != nullptr ? "notNull" : "null");
}

void Dump_ZurUdiVideoIfeStreamCfg(const ZurUdiVideoIfeStreamCfg* cfg, FILE* file) {
    DumpImageDimensions(&cfg->ifeOutFullSize, "ifeOutFullSize_", file);
    DumpImageDimensions(&cfg->ifeOutFullValidSize, "ifeOutFullValidSize_", file);
    DumpImageDimensions(&cfg->ifeOutDS4Size, "ifeOutDS4Size_", file);
    DumpImageDimensions(&cfg->ifeOutDS4ValidSize, "ifeOutDS4ValidSize_", file);
    DumpImageDimensions(&cfg->ifeOutDS16Size, "ifeOutDS16Size_", file);
    DumpImageDimensions(&cfg->ifeOutDS16ValidSize, "ifeOutDS16ValidSize_", file);
    LineF(file, "ifeInCenterH", cfg->ifeInCenterH);
    LineF(file, "ifeInCenterV", cfg->ifeInCenterV);
}

void Dump_ZurUdiVideoIpeStreamCfg(const ZurUdiVideoIpeStreamCfg* cfg, FILE* file) {
    DumpImageDimensions(&cfg->tfOutFullSize, "tfOutFullSize_", file);
    DumpImageDimensions(&cfg->tfOutDS4Size, "tfOutDS4Size_", file);
    DumpImageDimensions(&cfg->tfOutDS16Size, "tfOutDS16Size_", file);
    // The HDR sizes are printed as a group or not at all, decided by the full size, much as
    // Validate_ZurUdiVideoIpeInit treats them.
    if (!IsZeroSize(cfg->hdrOutFullSize)) {
        DumpImageDimensions(&cfg->hdrOutFullSize, "hdrOutFullSize_", file);
        DumpImageDimensions(&cfg->hdrOutDS4Size, "hdrOutDS4Size_", file);
        DumpImageDimensions(&cfg->hdrOutDS16Size, "hdrOutDS16Size_", file);
    }
}

void Dump_ZurUdiVideoCvpStreamCfg(const ZurUdiVideoCvpStreamCfg* cfg, FILE* file) {
    DumpImageDimensions(&cfg->cvpDsOutSize, "cvpDsOutSize_", file);
    DumpImageDimensions(&cfg->cvpIcaOutSize, "cvpIcaOutSize_", file);
}

void Dump_ZurUdiVideoIfeFrameCfg(const ZurUdiVideoIfeFrameCfg* cfg, const ZeRurRoi1x1* zoomWindow,
                                 const ZeRurFloat2_t* satWindowSize, float eisVsVsrFactor, float vsrLimit, FILE* file) {
    const unsigned long frame = Frame(cfg->frameNum);
    std::fprintf(file, "[FRAME_%lu]\n", frame);
    std::fprintf(file, "frameNum = %lu\n", frame);
    std::fprintf(file, "[FRAME_%lu_IFE_INPUTS]\n", frame);
    // Zoom and SAT window pointers are optional inputs, and the keys of an absent one are left out
    // of the section.
    if (zoomWindow != nullptr) {
        DumpZeRurFloat2(&zoomWindow->size, "zoomWindow_size_", file, "");
        DumpZeRurFloat2(&zoomWindow->offset, "zoomWindow_offset_", file, "");
    }
    if (satWindowSize != nullptr) DumpZeRurFloat2(satWindowSize, "satWindowSize_", file, "");
    LineF(file, "eisVsVsrFactor", eisVsVsrFactor);
    LineF(file, "vsrLimit", vsrLimit);
    std::fprintf(file, "[FRAME_%lu_IFE]\n", frame);
    DumpZurUdiCropAndScale(&cfg->ifeFullCropAndScale, "ifeFullCropAndScale_", file);
    DumpZurUdiCropAndScale(&cfg->ifeDSXCropAndScale, "ifeDSXCropAndScale_", file);
    DumpZurUdiCropAndScale(&cfg->ifeFdCropAndScale, "ifeFdCropAndScale_", file);
    // An entirely zero window is the unused state, so a missing key in the dump stands for zeros
    // and not for an error.
    if (!IsZeroRoi(cfg->satConfig.satROI)) DumpZurUdiROI(&cfg->satConfig.satROI, "satConfig_satROI_", file);
    if (!IsZeroRoi(cfg->satConfig.outFOV)) DumpZurUdiROI(&cfg->satConfig.outFOV, "satConfig_outFOV_", file);
    DumpZurUdiGridROI(&cfg->icaGridRoi, file);
}

// The name is inserted as it stands and must bring its own separator. For frame 7 the name "X_"
// gives [FRAME_7_X_IPE] and an empty name gives [FRAME_7_IPE].
void Dump_ZurUdiVideoIpeFrameCfg(const ZurUdiVideoIpeFrameCfg* cfg, const char* name, FILE* file) {
    const unsigned long frame = Frame(cfg->frameNum);
    std::fprintf(file, "[FRAME_%lu_%sIPE]\n", frame, name);
    DumpZurUdiIpeStripingConfig(&cfg->ipeStripingInputs, file);
    Line(file, "ica1Mapping_numPasses", cfg->ica1Mapping.numPasses);
    DumpZurUdiROI(&cfg->ica1Mapping.dzFOV, "ica1Mapping_dzFOV_", file);
    Line(file, "ica2Mapping_numPasses", cfg->ica2Mapping.numPasses);
    DumpZurUdiROI(&cfg->ica2Mapping.dzFOV, "ica2Mapping_dzFOV_", file);
    // "Frame", a 20-digit frame number and the underscore take 26 characters, which leaves room
    // for 5 characters of the name. snprintf cuts off anything longer.
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Frame%lu_%s", frame, name);
    // The pass count and dzFOV are printed above in any case; the list of passes follows only for
    // a mapping that has some.
    if (cfg->ica1Mapping.numPasses != 0u) DumpZurUdiIcaPassMapping(&cfg->ica1Mapping, file, "1", prefix);
    if (cfg->ica2Mapping.numPasses != 0u) DumpZurUdiIcaPassMapping(&cfg->ica2Mapping, file, "2", prefix);
}

// Writes the inputs section first and then hands over to the overload above with an empty name, so
// the result section becomes [FRAME_n_IPE].
void Dump_ZurUdiVideoIpeFrameCfg(const ZurUdiVideoIpeFrameCfg* cfg, float fovcRatio, FILE* file) {
    std::fprintf(file, "[FRAME_%lu_IPE_INPUTS]\n", Frame(cfg->frameNum));
    LineF(file, "fovcRatio", fovcRatio);
    Dump_ZurUdiVideoIpeFrameCfg(cfg, "", file);
}

// Here the format supplies the underscores on both sides of the name: "A" in frame 7 gives
// [FRAME_7_A_EIS]. A name with its own trailing underscore, as the IPE dump expects, would double
// it.
void Dump_ZurUdiVideoEisFrameCfg(const ZurUdiVideoEisFrameCfg* cfg, float fovcRatio, const char* name, FILE* file) {
    const unsigned long frame = Frame(cfg->frameNum);
    std::fprintf(file, "[FRAME_%lu_%s_EIS_INPUTS]\n", frame, name);
    LineF(file, "fovcRatio", fovcRatio);
    std::fprintf(file, "[FRAME_%lu_%s_EIS]\n", frame, name);
    DumpZurUdiROI(&cfg->eisConfig.preCropDistorted, "eisConfig_preCropDistorted_", file);
    DumpZurUdiROI(&cfg->eisConfig.preCropUndistorted, "eisConfig_preCropUndistorted_", file);
    DumpZurUdiROI(&cfg->eisConfig.outCropFOV, "eisConfig_outCropFOV_", file);
    DumpZurUdiROI(&cfg->ersConfig.preCropDistorted, "ersConfig_preCropDistorted_", file);
    DumpZurUdiROI(&cfg->ersConfig.preCropUndistorted, "ersConfig_preCropUndistorted_", file);
}

void Dump_ZurUdiVideoCvpFrameCfg(const ZurUdiVideoCvpFrameCfg* cfg, float cvpDsRatio, FILE* file) {
    const unsigned long frame = Frame(cfg->frameNum);
    std::fprintf(file, "[FRAME_%lu_CVP_INPUTS]\n", frame);
    LineF(file, "cvpDsRatio", cvpDsRatio);
    std::fprintf(file, "[FRAME_%lu_CVP]\n", frame);
    DumpImageDimensions(&cfg->cvpDsOutSize, "cvpDsOutSize_", file);
    DumpZeRurFloat2(&cfg->coarse2fullScale, "coarse2fullScale_", file, "");
    DumpZeRurFloat2(&cfg->coarseCenter, "coarseCenter_", file, "");
    std::fprintf(file, "##### start of cvp ica #####\n");
    // This section name is spelled "Frame", not "FRAME" as in the two sections above, so a search
    // through the dump must respect case.
    std::fprintf(file, "[Frame%lu_CVP_ICA]\n", frame);
    DumpZurUdiIcaMapping(&cfg->cvpIcaMapping, file);
    std::fprintf(file, "##### end of cvp ica #####\n");
}
