#include "zerur/geometry/zurudiutils.h"

#include <cmath>
#include <cstring>

#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudiinternal.h"

ZERUR_LOG_UNIT("zerur/geometry/zurudiutils.cpp");

namespace {

constexpr uint32_t kMaxSide = 16384u;
constexpr uint32_t kCapDsxOutput = 0x100u;
constexpr uint32_t kCapApplicationOutput = 0x800u;

bool HasCapability(uint32_t bit) { return (ZeRurChipInfo::s_capabilities & bit) != 0u; }
bool IsZeroSize(const ZeRurImageSize_t& s) { return s.widthPixels == 0u && s.heightLines == 0u; }

// The helpers below log under the name of the check that asks.

uint32_t RangeF(const char* function, const char* name, float v, float min, float max) {
    if (!(v < min || v > max)) return 0u;
    ZERUR_LOG_ERROR_IN_AT(function, __LINE__, "VALIDATE_MIN_MAX_PARAM failed param: %s minVal: %f, maxVal: %f, actualVal: %f", name,
              static_cast<double>(min), static_cast<double>(max), static_cast<double>(v));
    return 1u;
}

uint32_t RangeU(const char* function, const char* name, uint32_t v, uint32_t min, uint32_t max) {
    if (v >= min && v <= max) return 0u;
    ZERUR_LOG_ERROR_IN_AT(function, __LINE__, "VALIDATE_MIN_MAX_PARAM failed param: %s minVal: %u, maxVal: %u, actualVal: %u", name, min, max,
              v);
    return 1u;
}

// The four components of a region: offset.x, offset.y, size.x, size.y against [0, maxX|maxY].
uint32_t RegionComponents(const char* function, const char* const names[4], const ZeRurFloat2_t& offset,
                          const ZeRurFloat2_t& size, float maxX, float maxY) {
    return RangeF(function, names[0], offset.x, 0.0f, maxX) + RangeF(function, names[1], offset.y, 0.0f, maxY) +
           RangeF(function, names[2], size.x, 0.0f, maxX) + RangeF(function, names[3], size.y, 0.0f, maxY);
}

const char* const kGeoNames[4] = {"geoStruct->offset.x", "geoStruct->offset.y", "geoStruct->size.x",
                                  "geoStruct->size.y"};

// A prefix composed at run time, cut to the buffer.
struct Prefix {
    char text[64];
    Prefix(const char* a, const char* b) { std::snprintf(text, sizeof text, "%s%s", a, b); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------------------------
uint32_t Validate_ImageDimensions(const ZeRurImageSize_t* dimension, bool mustBeZero) {
    static const char* const fn = __func__;
    uint32_t failures = 0u;
    const uint32_t w = dimension->widthPixels;
    const uint32_t h = dimension->heightLines;
    if (mustBeZero) {
        if (w != 0u) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "dimension->widthPixels is not zero");
            ++failures;
        }
    } else if (w == 0u) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "dimension->widthPixels is zero");
        ++failures;
    }
    if (w > kMaxSide) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "dimension->widthPixels is bigger than %d", static_cast<int>(kMaxSide));
        ++failures;
    }
    if (mustBeZero) {
        if (h != 0u) {
            ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "dimension->heightLines is not zero");
            ++failures;
        }
    } else if (h == 0u) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "dimension->heightLines is zero");
        ++failures;
    }
    if (h > kMaxSide) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "dimension->heightLines is bigger than %d", static_cast<int>(kMaxSide));
        ++failures;
    }
    return failures;
}

uint32_t Validate_ZurUdiROI(const ZeRurRoi1x1* roi, bool mustBeZero) {
    static const char* const fn = __func__;
    const float b = mustBeZero ? 0.0f : 1.0f;
    uint32_t failures = RegionComponents(fn, kGeoNames, roi->offset, roi->size, b, b);
    if (roi->offset.x + roi->size.x > 1.0f) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "offset.x (%g) + size.x (%g) exceeds 1", static_cast<double>(roi->offset.x),
                  static_cast<double>(roi->size.x));
        ++failures;
    }
    if (roi->offset.y + roi->size.y > 1.0f) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "offset.y (%g) + size.y (%g) exceeds 1", static_cast<double>(roi->offset.y),
                  static_cast<double>(roi->size.y));
        ++failures;
    }
    return failures;
}

uint32_t Validate_ZurUdiROI_ICA(const ZeRurRoi1x1* roi, bool mustBeZero) {
    if (!mustBeZero) return 0u;
    return RegionComponents(__func__, kGeoNames, roi->offset, roi->size, 0.0f, 0.0f);
}

uint32_t Validate_ZeRurROI_ICA(const ZeRurROI_t* roi, bool mustBeZero) {
    uint32_t failures = 0u;
    if (mustBeZero) failures += RegionComponents(__func__, kGeoNames, roi->offset, roi->size, 0.0f, 0.0f);
    return failures + Validate_ImageDimensions(&roi->imageSize, mustBeZero);
}

uint32_t Validate_AlignedCoord(float coordinate, unsigned dimension, unsigned alignment) {
    static const char* const fn = __func__;
    const float p = static_cast<float>(dimension) * coordinate;
    if (p < 0.0f) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Negative coordinate: %g", static_cast<double>(p));
        return 1u;
    }
    const uint32_t r = ZeRurSaturateToUint32(p + 0.5f);
    // The tolerance grows with the image: 0.00101 per 1080 lines above 2159.
    const float t = dimension <= 2159u ? 0.00101f : static_cast<float>(dimension / 1080u) * 0.00101f;
    if (std::fabs(p - static_cast<float>(r)) > t) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Coordinate is not integer: %g", static_cast<double>(p));
        return 1u;
    }
    if (r == dimension) return 0u;
    if (r % alignment != 0u) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "Coordinate is not aligned to %u: %g", alignment, static_cast<double>(p));
        return 1u;
    }
    return 0u;
}

uint32_t Validate_AlignedROI(const ZeRurRoi1x1& roi, const ZeRurImageSize_t& size, unsigned alignment) {
    return Validate_ZurUdiROI(&roi, false) + Validate_AlignedCoord(roi.offset.x, size.widthPixels, alignment) +
           Validate_AlignedCoord(roi.offset.y, size.heightLines, alignment) +
           Validate_AlignedCoord(roi.offset.x + roi.size.x, size.widthPixels, alignment) +
           Validate_AlignedCoord(roi.offset.y + roi.size.y, size.heightLines, alignment);
}

uint32_t Validate_ZeRurROI(const ZeRurROI_t* roi, bool mustBeZero) {
    static const char* const fn = __func__;
    uint32_t failures = Validate_ImageDimensions(&roi->imageSize, mustBeZero);
    if (mustBeZero) return failures + RegionComponents(fn, kGeoNames, roi->offset, roi->size, 0.0f, 0.0f);
    const uint32_t w = roi->imageSize.widthPixels;
    const uint32_t h = roi->imageSize.heightLines;
    failures += RegionComponents(fn, kGeoNames, roi->offset, roi->size, static_cast<float>(w), static_cast<float>(h));
    if (roi->offset.x + roi->size.x > static_cast<float>(w)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "offset.x (%g) + size.x (%g) exceeds image width %u", static_cast<double>(roi->offset.x),
                  static_cast<double>(roi->size.x), w);
        ++failures;
    }
    if (roi->offset.y + roi->size.y > static_cast<float>(h)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "offset.y (%g) + size.y (%g) exceeds domain height %u", static_cast<double>(roi->offset.y),
                  static_cast<double>(roi->size.y), h);
        ++failures;
    }
    return failures;
}

uint32_t Validate_ZeRurROI(const ZeRurROI_t& roi, const ZeRurImageSize_t& minSize, const ZeRurImageSize_t& maxSize) {
    static const char* const fn = __func__;
    static const char* const names[4] = {"roi.offset.x", "roi.offset.y", "roi.size.x", "roi.size.y"};
    const uint32_t w = roi.imageSize.widthPixels;
    const uint32_t h = roi.imageSize.heightLines;
    uint32_t failures = RangeU(fn, "roi.imageSize.widthPixels", w, minSize.widthPixels, maxSize.widthPixels) +
                        RangeU(fn, "roi.imageSize.heightLines", h, minSize.heightLines, maxSize.heightLines);
    failures += RegionComponents(fn, names, roi.offset, roi.size, static_cast<float>(w), static_cast<float>(h));
    if (roi.offset.x + roi.size.x > static_cast<float>(w)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "offset.x (%g) + size.x (%g) exceeds imageSize.widthPixels (%u)",
                  static_cast<double>(roi.offset.x), static_cast<double>(roi.size.x), w);
        ++failures;
    }
    if (roi.offset.y + roi.size.y > static_cast<float>(h)) {
        ZERUR_LOG_ERROR_IN_AT(fn, __LINE__, "offset.y (%g) + size.y (%g) exceeds imageSize.heightLines (%u)",
                  static_cast<double>(roi.offset.y), static_cast<double>(roi.size.y), h);
        ++failures;
    }
    return failures;
}

uint32_t Validate_ZurUdiCropAndScale(const ZurUdiCropAndScale* cs, bool mustBeZero) {
    return Validate_ZurUdiROI(&cs->inputImageRoi, mustBeZero) +
           Validate_ImageDimensions(&cs->inputImageSize, mustBeZero) +
           Validate_ImageDimensions(&cs->outputImageSize, mustBeZero) +
           Validate_ZurUdiROI(&cs->outputImageRoi, mustBeZero);
}

namespace {
uint32_t ValidSizeWithinInput(const char* function, const ZeRurImageSize_t& input, const ZeRurImageSize_t& valid) {
    uint32_t failures = 0u;
    if (input.widthPixels < valid.widthPixels) {
        ZERUR_LOG_ERROR_IN_AT(function, __LINE__, "inputImageSize.widthPixels(%u) < inputValidSize.widthPixels(%u)", input.widthPixels,
                  valid.widthPixels);
        ++failures;
    }
    if (input.heightLines < valid.heightLines) {
        ZERUR_LOG_ERROR_IN_AT(function, __LINE__, "inputImageSize.heightLines(%u) < inputValidSize.heightLines(%u)", input.heightLines,
                  valid.heightLines);
        ++failures;
    }
    return failures;
}
}  // namespace

uint32_t Validate_ZurUdiIcaMapping(const ZurUdiIcaMapping* mapping, bool mustBeZero) {
    uint32_t failures = 0u;
    if (mustBeZero) {
        failures += Validate_ZurUdiROI_ICA(&mapping->inputImageRoi, true) +
                    Validate_ZurUdiROI_ICA(&mapping->outputImageRoi, true);
    }
    failures += ValidSizeWithinInput(__func__, mapping->inputImageSize, mapping->inputValidSize);
    return failures + Validate_ImageDimensions(&mapping->inputImageSize, mustBeZero) +
           Validate_ImageDimensions(&mapping->inputValidSize, mustBeZero) +
           Validate_ImageDimensions(&mapping->outputImageSize, mustBeZero);
}

uint32_t Validate_ZurUdiIcaMapping(const VorEzu2IcaMapping* mapping, bool mustBeZero) {
    uint32_t failures = Validate_ZeRurROI_ICA(&mapping->inputImageRoi, mustBeZero) +
                        Validate_ZeRurROI_ICA(&mapping->outputImageRoi, mustBeZero);
    failures += ValidSizeWithinInput(__func__, mapping->inputImageRoi.imageSize, mapping->inputValidSize);
    return failures + Validate_ImageDimensions(&mapping->inputImageRoi.imageSize, mustBeZero) +
           Validate_ImageDimensions(&mapping->inputValidSize, mustBeZero) +
           Validate_ImageDimensions(&mapping->outputImageRoi.imageSize, mustBeZero);
}

namespace {
template <typename PassMapping>
uint32_t ValidatePasses(const char* function, const PassMapping* mapping, bool mustBeZero, unsigned minPasses,
                        unsigned maxPasses) {
    const uint32_t n = mapping->numPasses;
    uint32_t failures = mustBeZero ? RangeU(function, "geoStruct->numPasses", n, 0u, 0u)
                                   : RangeU(function, "geoStruct->numPasses", n, minPasses, maxPasses);
    for (uint32_t p = 0; p < ZURUDI_MAX_ICA_PASSES; ++p) {
        failures += Validate_ZurUdiIcaMapping(&mapping->passMapping[p], mustBeZero || n <= p);
    }
    return failures;
}
}  // namespace

uint32_t Validate_ZurUdiIcaPassMapping(const ZurUdiIcaPassMapping* mapping, bool mustBeZero, unsigned minPasses) {
    return ValidatePasses(__func__, mapping, mustBeZero, minPasses, ZURUDI_MAX_ICA_PASSES);
}

uint32_t Validate_ZurUdiIcaPassMapping(const VorEzu2IcaPassMapping* mapping, bool mustBeZero, unsigned minPasses,
                                       unsigned maxPasses) {
    return ValidatePasses(__func__, mapping, mustBeZero, minPasses, maxPasses);
}

namespace {
// Main input size, its 4:2:0 sides and the temporal-filter window on 8-pixel multiples.
template <typename Striping>
uint32_t ValidateMainInput(const char* function, const Striping& cfg) {
    uint32_t failures = Validate_ImageDimensions(&cfg.mainInputSize, false);
    if ((cfg.mainInputSize.widthPixels & 1u) != 0u || (cfg.mainInputSize.heightLines & 1u) != 0u) {
        ZERUR_LOG_ERROR_IN_AT(function, __LINE__, "stripingInputs.mainInputSize is not a valid 420");
        ++failures;
    }
    return failures + Validate_AlignedROI(cfg.tfCropWindow, cfg.mainInputSize, 8u);
}

uint32_t ValidateDsx(const ZurUdiCropAndScale& dsx) {
    const bool present = HasCapability(kCapDsxOutput) && dsx.inputImageSize.heightLines != 0u;
    return Validate_ZurUdiCropAndScale(&dsx, !present);
}

// A crop window of an output: aligned to whole pixels when the output exists, else zero.
uint32_t ValidateOutputWindow(const ZeRurRoi1x1& window, const ZeRurImageSize_t& mainInput, bool present) {
    return present ? Validate_AlignedROI(window, mainInput, 1u) : Validate_ZurUdiROI(&window, true);
}
}  // namespace

uint32_t Validate_IpeStripingConfig(const ZurUdiIpeStripingConfig& cfg) {
    const bool display = cfg.displayOutFOV.size.x != 0.0f;
    return ValidateMainInput(__func__, cfg) + Validate_ZurUdiROI(&cfg.videoOutFOV, false) +
           Validate_ZurUdiROI(&cfg.displayOutFOV, !display) +
           Validate_AlignedROI(cfg.videoOutCropWindow, cfg.mainInputSize, 1u) +
           ValidateOutputWindow(cfg.displayOutCropWindow, cfg.mainInputSize, display) + ValidateDsx(cfg.dsx);
}

uint32_t Validate_IpeStripingConfig(const VorEzu2IpeStripingConfig& cfg) {
    const bool video = cfg.videoOutSize.widthPixels != 0u;
    const bool display = cfg.displayOutSize.widthPixels != 0u;
    const bool application = cfg.applicationOutSize.widthPixels != 0u && HasCapability(kCapApplicationOutput);
    return ValidateMainInput(__func__, cfg) + Validate_ImageDimensions(&cfg.videoOutSize, !video) +
           Validate_ImageDimensions(&cfg.displayOutSize, !display) +
           ValidateOutputWindow(cfg.videoOutCropWindow, cfg.mainInputSize, video) +
           ValidateOutputWindow(cfg.displayOutCropWindow, cfg.mainInputSize, display) +
           ValidateOutputWindow(cfg.applicationOutCropWindow, cfg.mainInputSize, application) + ValidateDsx(cfg.dsx);
}

uint32_t Validate_ResidualFovs(const VorEzu2ResidualFovs* fovs) {
    uint32_t failures = 0u;
    if ((fovs->isVidActive & 1u) != 0u) failures += Validate_ZeRurROI(&fovs->vidResFov, false);
    if ((fovs->isDispActive & 1u) != 0u) failures += Validate_ZeRurROI(&fovs->dispResFov, false);
    if ((fovs->isAppActive & 1u) != 0u) {
        failures += Validate_ZeRurROI(&fovs->appResFov, !HasCapability(kCapApplicationOutput));
    }
    return failures;
}

uint32_t Validate_IpeFovs(const ZeRurIpeFovs* fovs) {
    return Validate_ZeRurROI(&fovs->dispFov, fovs->dispFov.imageSize.widthPixels == 0u) +
           Validate_ZeRurROI(&fovs->vidFov, fovs->vidFov.imageSize.widthPixels == 0u) +
           Validate_ZeRurROI(&fovs->appFov, fovs->appFov.imageSize.widthPixels == 0u);
}

int Validate_ZurUdiVideoIpeCalcFrame(const VorEzu2IpeFrameCfg* cfg) {
    const uint32_t failures = Validate_ZurUdiIcaPassMapping(&cfg->ica1Mapping, false, 3u, 3u) +
                              Validate_ZurUdiIcaPassMapping(&cfg->ica2Mapping, false, 3u, 3u) +
                              Validate_IpeStripingConfig(cfg->ipeStripingInputs);
    if (failures != 0u) {
        ZERUR_LOG_ERROR("failed %d times", static_cast<int>(failures));
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------------------------
namespace {
void DumpNullLine(const char* prefix, FILE* file) { std::fprintf(file, "%s%s = %u\n", prefix, "ptr", 0u); }
}  // namespace

void DumpImageDimensions(const ZeRurImageSize_t* dimension, const char* prefix, FILE* file) {
    if (dimension == nullptr) {
        DumpNullLine(prefix, file);
        return;
    }
    std::fprintf(file, "%s%s = %u\n", prefix, "widthPixels", dimension->widthPixels);
    std::fprintf(file, "%s%s = %u\n", prefix, "heightLines", dimension->heightLines);
}

void DumpZeRurFloat2(const ZeRurFloat2_t* value, const char* name, FILE* file, const char* prefix) {
    std::fprintf(file, "%s%sx = %f\n", prefix, name, static_cast<double>(value->x));
    std::fprintf(file, "%s%sy = %f\n", prefix, name, static_cast<double>(value->y));
}

void DumpZurUdiROI(const ZeRurRoi1x1* roi, const char* prefix, FILE* file) {
    if (roi == nullptr) {
        DumpNullLine(prefix, file);
        return;
    }
    DumpZeRurFloat2(&roi->offset, "offset_", file, prefix);
    DumpZeRurFloat2(&roi->size, "size_", file, prefix);
}

void DumpZeRurROI(const ZeRurROI_t* roi, const char* prefix, FILE* file) {
    if (roi == nullptr) {
        DumpNullLine(prefix, file);
        return;
    }
    DumpImageDimensions(&roi->imageSize, Prefix(prefix, "imageSize_").text, file);
    DumpZeRurFloat2(&roi->offset, "offset_", file, prefix);
    DumpZeRurFloat2(&roi->size, "size_", file, prefix);
}

void DumpZurUdiCropAndScale(const ZurUdiCropAndScale* cs, const char* prefix, FILE* file) {
    DumpZurUdiROI(&cs->inputImageRoi, Prefix(prefix, "inputImageRoi_").text, file);
    DumpImageDimensions(&cs->inputImageSize, Prefix(prefix, "inputImageSize_").text, file);
    DumpZurUdiROI(&cs->outputImageRoi, Prefix(prefix, "outputImageRoi_").text, file);
    DumpImageDimensions(&cs->outputImageSize, Prefix(prefix, "outputImageSize_").text, file);
}

void DumpVorEzu2CropAndScale(const VorEzu2CropAndScale* cs, const char* prefix, FILE* file) {
    DumpZeRurROI(&cs->inputImageRoi, Prefix(prefix, "inputImageRoi_").text, file);
    DumpZeRurROI(&cs->outputImageRoi, Prefix(prefix, "outputImageRoi_").text, file);
}

void DumpZurUdiGridROI(const ZurUdiGridRoi* gridRoi, FILE* file) {
    std::fprintf(file, "%s%s = %u\n", "icaGridRoi_", "enabled", static_cast<unsigned>(gridRoi->enabled));
    DumpZurUdiROI(&gridRoi->cropRoi, "icaGridRoi_cropRoi_", file);
    DumpZurUdiROI(&gridRoi->outRoi, "icaGridRoi_outRoi_", file);
}

void DumpZurUdiIcaMapping(const ZurUdiIcaMapping* mapping, FILE* file) {
    DumpZurUdiROI(&mapping->inputImageRoi, "inputImageRoi_", file);
    DumpImageDimensions(&mapping->inputImageSize, "inputImageSize_", file);
    DumpImageDimensions(&mapping->inputValidSize, "inputValidSize_", file);
    DumpZurUdiROI(&mapping->outputImageRoi, "outputImageRoi_", file);
    DumpImageDimensions(&mapping->outputImageSize, "outputImageSize_", file);
}

void DumpZurUdiIcaMapping(const VorEzu2IcaMapping* mapping, FILE* file) {
    DumpZeRurROI(&mapping->inputImageRoi, "inputImageRoi_", file);
    DumpImageDimensions(&mapping->inputValidSize, "inputValidSize_", file);
    DumpZeRurROI(&mapping->outputImageRoi, "outputImageRoi_", file);
}

namespace {
template <typename PassMapping>
void DumpPasses(const PassMapping* mapping, FILE* file, const char* icaNumber, const char* prefix) {
    static const char* const kPassNames[ZURUDI_MAX_ICA_PASSES] = {"Full", "DC4", "DC16", "DC64"};
    std::fprintf(file, "##### start of ica %s #####\n", icaNumber);
    const uint32_t passes = mapping->numPasses < ZURUDI_MAX_ICA_PASSES ? mapping->numPasses : ZURUDI_MAX_ICA_PASSES;
    for (uint32_t p = 0; p < passes; ++p) {
        std::fprintf(file, "[%sIca%s_%s]\n", prefix, icaNumber, kPassNames[p]);
        DumpZurUdiIcaMapping(&mapping->passMapping[p], file);
    }
    std::fprintf(file, "##### end of ica %s #####\n", icaNumber);
}
}  // namespace

void DumpZurUdiIcaPassMapping(const ZurUdiIcaPassMapping* mapping, FILE* file, const char* icaNumber,
                              const char* prefix) {
    DumpPasses(mapping, file, icaNumber, prefix);
}

void DumpZurUdiIcaPassMapping(const VorEzu2IcaPassMapping* mapping, FILE* file, const char* icaNumber,
                              const char* prefix) {
    DumpPasses(mapping, file, icaNumber, prefix);
}

namespace {
void DumpDsx(const ZurUdiCropAndScale& dsx, FILE* file) {
    if (!IsZeroSize(dsx.inputImageSize)) DumpZurUdiCropAndScale(&dsx, "ipeStripingInputs_dsx_", file);
}
}  // namespace

void DumpZurUdiIpeStripingConfig(const ZurUdiIpeStripingConfig* cfg, FILE* file) {
    DumpImageDimensions(&cfg->mainInputSize, "ipeStripingInputs_mainInputSize_", file);
    DumpZurUdiROI(&cfg->tfCropWindow, "ipeStripingInputs_tfCropWindow_", file);
    DumpZurUdiROI(&cfg->videoOutFOV, "ipeStripingInputs_videoOutFOV_", file);
    DumpZurUdiROI(&cfg->displayOutFOV, "ipeStripingInputs_displayOutFOV_", file);
    DumpZurUdiROI(&cfg->videoOutCropWindow, "ipeStripingInputs_videoOutCropWindow_", file);
    DumpZurUdiROI(&cfg->displayOutCropWindow, "ipeStripingInputs_displayOutCropWindow_", file);
    DumpDsx(cfg->dsx, file);
}

void DumpZurUdiIpeStripingConfig(const VorEzu2IpeStripingConfig* cfg, FILE* file) {
    const bool application = HasCapability(kCapApplicationOutput);
    DumpImageDimensions(&cfg->mainInputSize, "ipeStripingInputs_mainInputSize_", file);
    DumpZurUdiROI(&cfg->tfCropWindow, "ipeStripingInputs_tfCropWindow_", file);
    DumpImageDimensions(&cfg->videoOutSize, "ipeStripingInputs_videoOutSize_", file);
    DumpImageDimensions(&cfg->displayOutSize, "ipeStripingInputs_displayOutSize_", file);
    if (application) DumpImageDimensions(&cfg->applicationOutSize, "ipeStripingInputs_applicationOutSize_", file);
    DumpZurUdiROI(&cfg->videoOutCropWindow, "ipeStripingInputs_videoOutCropWindow_", file);
    DumpZurUdiROI(&cfg->displayOutCropWindow, "ipeStripingInputs_displayOutCropWindow_", file);
    if (application) DumpZurUdiROI(&cfg->applicationOutCropWindow, "ipeStripingInputs_applicationOutCropWindow_", file);
    DumpDsx(cfg->dsx, file);
}

namespace {
void DumpIcaStages(const VorEzu2IpeFrameCfg* cfg, const char* prefix, FILE* file) {
    if (cfg->ica1Mapping.numPasses != 0u) DumpZurUdiIcaPassMapping(&cfg->ica1Mapping, file, "1", prefix);
    if (cfg->ica2Mapping.numPasses != 0u) DumpZurUdiIcaPassMapping(&cfg->ica2Mapping, file, "2", prefix);
}
}  // namespace

void Dump_IPEFrameConfig(const VorEzu2IpeFrameCfg* cfg, const char* stageName, FILE* file) {
    std::fprintf(file, "[%s]\n", stageName);
    DumpZurUdiIpeStripingConfig(&cfg->ipeStripingInputs, file);
    DumpIcaStages(cfg, Prefix(stageName, "_").text, file);
}

void Dump_ZurUdiIpeCfg(const VorEzu2IpeFrameCfg* cfg, const char* prefix, FILE* file) {
    DumpZurUdiIpeStripingConfig(&cfg->ipeStripingInputs, file);
    std::fprintf(file, "%s = %u\n", "ica1Mapping_numPasses", cfg->ica1Mapping.numPasses);
    std::fprintf(file, "%s = %u\n", "ica2Mapping_numPasses", cfg->ica2Mapping.numPasses);
    DumpIcaStages(cfg, prefix, file);
}

void Dump_ZurUdiVideoIpeFrameCfg(const VorEzu2IpeFrameCfg* cfg, const char* stageTag, FILE* file) {
    const unsigned long frame = static_cast<unsigned long>(cfg->frameNum);
    std::fprintf(file, "[FRAME_%lu_%sIPE]\n", frame, stageTag);
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Frame%lu_%s", frame, stageTag);
    Dump_ZurUdiIpeCfg(cfg, prefix, file);
}

void Dump_ZurUdiResidualFovs(const VorEzu2ResidualFovs* fovs, FILE* file) {
    std::fprintf(file, "%s = %u\n", "isVidActive", static_cast<unsigned>(fovs->isVidActive));
    if ((fovs->isVidActive & 1u) != 0u) DumpZeRurROI(&fovs->vidResFov, "vidResFov_", file);
    std::fprintf(file, "%s = %u\n", "isDispActive", static_cast<unsigned>(fovs->isDispActive));
    if ((fovs->isDispActive & 1u) != 0u) DumpZeRurROI(&fovs->dispResFov, "dispResFov_", file);
    if (HasCapability(kCapApplicationOutput)) {
        std::fprintf(file, "%s = %u\n", "isAppActive", static_cast<unsigned>(fovs->isAppActive));
        if ((fovs->isAppActive & 1u) != 0u) DumpZeRurROI(&fovs->appResFov, "appResFov_", file);
    }
}

// ---------------------------------------------------------------------------------------------
// Defaults
// ---------------------------------------------------------------------------------------------
void SetDefaultsForZurUdiIcaMapping(ZurUdiIcaMapping& mapping) {
    // The input offset is given by its bit patterns.
    const uint32_t offsetBits[2] = {0x3F111112u, 0x3F6C16C2u};
    std::memcpy(&mapping.inputImageRoi.offset.x, &offsetBits[0], sizeof(float));
    std::memcpy(&mapping.inputImageRoi.offset.y, &offsetBits[1], sizeof(float));
    mapping.inputImageRoi.size = {0.46875f, 0.3515625f};
    mapping.inputImageSize = {3840u, 2160u};
    mapping.inputValidSize = {3840u, 2160u};
    mapping.outputImageSize = {3840u, 2160u};
    mapping.outputImageRoi = {{-0.265625f, -0.32421875f}, {0.46875f, 0.3515625f}};
}

void SetDefaultsForZurUdiIcaPassMapping(ZurUdiIcaPassMapping* mapping, unsigned numPasses) {
    mapping->numPasses = numPasses;
    for (uint32_t p = 0; p < ZURUDI_MAX_ICA_PASSES && p < numPasses; ++p) {
        SetDefaultsForZurUdiIcaMapping(mapping->passMapping[p]);
    }
}
