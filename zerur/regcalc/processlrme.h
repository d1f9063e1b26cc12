#pragma once
// LRME: the run-time context and its check, the register calculation (search settings, downscale
// ratio and crop windows, the host's crop metadata) and the mapping of the measured transform
// confidence into the TF pass record. The tuning and register records are generated
// (records/LRME_Veldarium.rec, records/LRME_Registers.rec).
#include <cstdint>

#include "zerur/regcalc/generated/LRME_Registers.h"
#include "zerur/regcalc/generated/LRME_Veldarium.h"
#include "zerur/regcalc/processtf.h"

// Layouts not documented byte by byte: natural alignment of each field, in the documented order.
struct ZERUR_CONTEXT_LRME_TAG {
    uint8_t lrmeHasReferenceInput;
    uint8_t ifeAreDsImagesPD;
    uint8_t ifeAreDsImages10Bps;
    uint16_t lrmeTransformConfidenceQ8;  // 256 = full
    uint16_t fps;
    uint32_t ifeOutFrameWidth;
    uint32_t ifeOutFrameHeight;
    uint8_t isTransformForcedToIdentity;  // in: the previous frame's decision; out: this frame's
};
static_assert(sizeof(ZERUR_CONTEXT_LRME_TAG) == 20, "ZERUR_CONTEXT_LRME_TAG layout");

struct ZERUR_LRME_REG_METADATA_TAG {
    uint8_t lrmeIsUseDC4;  // 1: LRME reads the IFE image downscaled by 4, 0: by 16
    uint16_t lrmeTarCropWindowCoordLeft;
    uint16_t lrmeTarCropWindowCoordTop;
    uint16_t lrmeRefCropWindowCoordLeft;
    uint16_t lrmeRefCropWindowCoordTop;
};
static_assert(sizeof(ZERUR_LRME_REG_METADATA_TAG) == 10, "ZERUR_LRME_REG_METADATA_TAG layout");

extern "C" {
// 0, or 0x4000001 when a field is out of range (each logged).
uint32_t ValidateLrmeContext(const ZERUR_CONTEXT_LRME_TAG* context);
// The tuning's search settings, thresholds and robustness map into the registers. Always 0.
uint32_t LRME_ProcessZeRur(const LRME_Veldarium_TAG* tuning, LRME_REG_TAG* regStruct);
// Ratio, crops, image formats and search ranges of an enabled record, and the host's metadata.
// Always 0 and logs nothing; the record is not checked here (Validate_LRME_REG reports, among
// others, the crop ends left 0 and the 10-bit format of images that are not PD).
uint32_t LRME_ConcludeRegistersConfiguration(const LRME_Veldarium_TAG* tuning, const ZERUR_CONTEXT_LRME_TAG* context,
                                             LRME_REG_TAG* regStruct, ZERUR_LRME_REG_METADATA_TAG* metadata);
// The measured confidence mapped into the TF pass record, and the identity decision (with
// hysteresis) in the context. Always 0.
uint32_t LRME_PostProcessing(const LRME_Veldarium_TAG* tuning, ZERUR_CONTEXT_LRME_TAG* context,
                             _TfPassParameters* passParameters);
// 0, or 0x4000001 when the metadata or the mapped confidence is out of range (each logged).
uint32_t ValidateLrmeCalc(const ZERUR_LRME_REG_METADATA_TAG* metadata, const _TfPassParameters* passParameters);

// Helpers of the conclusion: the downscale ratio and crop of the IFE output, the PD unpacker
// phase of a column, and coordinates in the image format's units.
void calcScaleAndCrop(int width, int height, int isPD, int* ratio, int* cropX, int* cropY, int* cropW, int* cropH);
int calcPdPhase(int x, int is10Bps);
unsigned calcFormatBasedCoordX(unsigned x, int isPD, int is10Bps);
unsigned calcFormatBasedCoordY(unsigned y, int isPD);
}
