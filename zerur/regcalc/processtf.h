#pragma once
// TF: the run-time context of a frame, the firmware records of its passes and the functions every
// IPE version's TF calculation shares (context and result checks, record defaults, the host's
// overrides, the frame-level LMC decision, confidence mapping, pass sizes and small arithmetic).
// The per-version calculations are in processtfversions.h.
#include <cstdint>

#include "zerur/regcalc/generated/TF_Veldarium.h"
#include "zerur/regcalc/generated/TF_Veldarium_v2.h"

// The TF configuration option of a frame, 0 to 6 (compared by number).
enum EIPEConfigOption : uint32_t {};

// Layouts not documented byte by byte: the code base's 4-byte packing, fields in the documented
// order, each 8-bit flag followed by the next field at its natural alignment; sizes follow.
#pragma pack(push, 4)
struct ZERUR_CONTEXT_TF_TAG {
    uint32_t frameNumber;
    uint32_t numberOfFrames;
    uint32_t maxNumberOfFrames;
    uint8_t tfHasReferenceInput;
    EIPEConfigOption tfConfigOption;
    float upscalingFactorMFSR_ICA;
    uint8_t isDigitalZoomEnabled;
    uint32_t dzStartX;
    uint32_t dzStartY;
    uint32_t dzSizeX;
    uint32_t dzSizeY;
    uint8_t preferPaddingByReflection;
    uint32_t inputFrameWidth;
    uint32_t inputFrameHeight;
    uint8_t enableALGM;
    uint32_t overrideFlags;  // bit 0 maps to 128, bit 1 tr_enable off, bit 2 lmc_enable off, bit 3 maps to 0
    uint8_t isDmmEnabled;
    uint8_t isAiCameraEnabled;
};
static_assert(sizeof(ZERUR_CONTEXT_TF_TAG) == 68, "ZERUR_CONTEXT_TF_TAG layout");

// The PSF values of an IPE 880 pass. Decision: the trailing 64-bit value is kept as two 32-bit
// words, so the pass record keeps its 412-byte stride.
struct TfPsfParams {
    uint32_t word0;
    uint16_t lower;
    uint16_t upper;
    uint32_t word2;
    uint32_t value[2];
};

// The TF firmware record of one pass (103 words).
struct _TfPassParameters {
    uint32_t enable;
    uint32_t noTemporalInput;
    uint32_t isFullPass;
    uint32_t disableIndications;
    uint32_t disableLumaGhostDetection;
    uint32_t disableChromaGhostDetection;
    uint32_t smearInputsForDecisions;
    uint32_t useAnrForDecisionsY;
    uint32_t useAnrForDecisionsC;
    uint32_t enableLnr;
    uint32_t enableNoiseEstByLuma;
    uint32_t enableNoiseEstByChroma;
    uint32_t paddingByReflection;
    uint32_t sadYCalcMode;
    uint32_t sadCCalcMode;
    uint32_t lnrLutShiftY;
    uint32_t lnrLutShiftC;
    uint32_t isDciMode;
    uint32_t indicationsAffectFsDecisionAlsoDirectly;
    uint32_t applyFsRankFilter;
    uint32_t applyFsLpf;
    uint32_t forceSpatialDecision;
    uint32_t isSameBlendingForAllFrequencies;
    uint32_t fsDecisionShiftY;
    uint32_t fsDecisionShiftC;
    uint32_t outOfFramePixelsConfidence;
    uint32_t blendingMode;
    uint32_t useIndicationsPremultiplyFactor;
    uint32_t indicationsPremultiplyFactor;
    uint32_t invertTemporalBlendingWeights;
    uint32_t ditherY;
    uint32_t ditherCb;
    uint32_t ditherCr;
    uint32_t externalBlendInput;
    uint32_t externalBlendReference;
    uint32_t morphErodeSize;
    uint32_t morphDilateSize;
    uint32_t prngSeed;
    int32_t lnrStartIdxH;
    int32_t lnrStartIdxV;
    uint32_t lnrScaleH;
    uint32_t lnrScaleV;
    uint32_t transformConfidenceEn;
    int32_t transformConfidenceVal;
    uint32_t fsToA1MapY[9];
    uint32_t fsToA1MapC[9];
    uint32_t fsToA4MapY[9];
    uint32_t fsToA4MapC[9];
    uint32_t a2MinY;
    uint32_t a2MinC;
    uint32_t a2MaxY;
    uint32_t a2MaxC;
    uint32_t a2SlopeY;
    uint32_t a2SlopeC;
    uint32_t algmEnable;
    uint32_t algmFrameAboveFirst;
    uint32_t algmFewFrames;
    uint32_t algmLastOrFewFrames;
    uint32_t algmLimits[5];
    TfPsfParams psfParams;
    uint32_t passReserved;
    uint32_t psfEnable;
    uint32_t tfOutCropOutHorizAssumeSize;
};
static_assert(sizeof(_TfPassParameters) == 412, "_TfPassParameters layout");

constexpr uint32_t kTfMaxPasses = 4u;

struct _TfParameters {
    _TfPassParameters tfPassParameters[kTfMaxPasses];
};

// The transform-refinement block grid of one pass above 0.
struct _RefinementPassParameters {
    uint32_t enable;
    uint32_t trFsThreshold;
    uint32_t trDeadZone;
    uint32_t offsetX;
    uint32_t blockNumX;
    uint32_t blockSizeX;
    uint32_t offsetY;
    uint32_t blockNumY;
    uint32_t blockSizeY;
};
static_assert(sizeof(_RefinementPassParameters) == 36, "_RefinementPassParameters layout");

// Passes 1 to 3 (pass n uses record n - 1), then the frame's option flag.
struct _RefinementParameters {
    _RefinementPassParameters refinementPassParameters[kTfMaxPasses - 1];
    uint32_t frameOptionFlag;
};
static_assert(sizeof(_RefinementParameters) == 112, "_RefinementParameters layout");

// The local-motion-compensation record of one pass.
struct _LmcParameters {
    uint32_t lmcEnable;  // pass 0: the frame's decision; above 0: the pass's lmc_mv_diff_thr
    uint32_t irregMantissa;
    uint32_t irregExponent;  // two's complement
    uint32_t confMantissa;
    uint32_t confExponent;
    uint32_t sadC2;
    uint32_t sadC1;
    uint32_t defaultSadC2;
    uint32_t defaultSadC1;
    uint32_t maxY;
    uint32_t maxX;
    uint32_t smoothnessA;
    uint32_t smoothnessM;
};
static_assert(sizeof(_LmcParameters) == 52, "_LmcParameters layout");

struct ZeRurConfidenceConfig {
    uint32_t enable;
    uint32_t transformConfidenceMappingBase;
    uint32_t transformConfidenceMappingC1;
    uint32_t transformConfidenceMappingC2;
    uint32_t transformConfidenceThrToForceIdentity;
};
#pragma pack(pop)

// Pass size: the frame size times the MFSR factor, over 4^passIndex, up to the next even number.
uint32_t Get_ICA_OutputWidth(const ZERUR_CONTEXT_TF_TAG* context, uint32_t passIndex);
uint32_t Get_ICA_OutputHeight(const ZERUR_CONTEXT_TF_TAG* context, uint32_t passIndex);

// Failed checks of the context for the pass with index curPassScalingRatioLog4.
uint32_t ValidateTfContext(const ZERUR_CONTEXT_TF_TAG* context, uint32_t curPassScalingRatioLog4);
// Failed checks of a computed refinement grid (0 for a disabled pass or grid).
uint32_t ValidateTfCalc(const _TfPassParameters* passParameters, const _RefinementPassParameters* refinement,
                        uint32_t passIndex);
// The LNR rectangle against the optical centre and the pass size: 0, or 0x4000001.
uint32_t Validate_TF_VeldariumParamRelations(const TF_Veldarium_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                             uint32_t passIndex);
uint32_t Validate_TF_VeldariumParamRelations_v2(const TF_Veldarium_v2_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                                uint32_t passIndex);

// Defaults of one pass's firmware records; a null refinement or LMC record is skipped.
void SetDefaultsForTFStructs(_TfPassParameters* passParameters, _RefinementPassParameters* refinement,
                             _LmcParameters* lmc);

// The host's overrides (context overrideFlags), applied in place.
void TF_OverrideVeldarium(TF_Veldarium_TAG* tuning, uint32_t overrideFlags);
void TF_OverrideVeldarium_v2(TF_Veldarium_v2_TAG* tuning, uint32_t overrideFlags);
void TF_OverrideFwStruct(_TfPassParameters* passParameters, uint32_t overrideFlags);

// The frame's LMC decision (lmcEnable of pass 0's record) and the LMC records of passes 1 and up.
void TF_ProcessLMC(const TF_Veldarium_TAG* tunings, const ZERUR_CONTEXT_TF_TAG* context, uint32_t numPasses,
                   const _TfParameters* tfParameters, _LmcParameters* lmc);

// Maps an alignment confidence to a TF confidence (256 = full), with an optional force-identity
// hysteresis flag. Always 0.
uint32_t ZeRurAlignmentConfidenceToTfConfidence(const ZeRurConfidenceConfig* config, uint32_t alignmentConfidence,
                                                int32_t* tfConfidence, uint8_t* forceIdentity);

// k when v < 2^k, else the index of v's highest set bit; 32 when k is above 31.
uint32_t floorLog2(uint32_t value, uint32_t minimum);
// x as (32 + mantissa) x 2^exponent: exponent -16 to 15 (two's complement), mantissa 0 to 31.
void Split(float value, uint32_t& exponent, uint32_t& mantissa);
