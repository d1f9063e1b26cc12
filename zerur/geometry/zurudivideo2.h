#pragma once
// Second-generation video and ZIR records: the stream and frame requests and results of the
// second-generation video calculators, their checks and text dumps. The calculators themselves
// live elsewhere; the host calls the checks and dumps. 4-byte packing.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zerur/core/zerurtypes.h"
#include "zerur/geometry/zurudirecords.h"

struct ZeRurAiIpeInitIn;

#pragma pack(push, 4)

struct VorEzu2InitIn {
    ZeRurImageSize_t inputImageSize;
    ZeRurFloat2_t inputMaxFov;          // pixels of the input image
    ZeRurImageSize_t videoOutSize;
    ZeRurImageSize_t displayOutSize;      // 0 x 0 when absent
    ZeRurImageSize_t applicationOutSize;  // 0 x 0 when absent
    ZurUdiHdrFlowMode hdrMode;
    float maxInitVsr;                     // 1 to 1.25; 0 marks the request unset for the dump
};

struct VorEzu2CalcFrameIn {
    const VorEzu2StreamCfg* ipeConfig;
    ZeRurROI_t inputFov;
    float vsrLimit;  // 1 to 3
    const VorEzu2IpeFrameCfg* refIpeConfig;
    uint64_t frameNum;
};

struct VorEzu2FrameCfg {
    VorEzu2IpeFrameCfg vsrConfig;
    VorEzu2IpeFrameCfg mctfConfig;
    VorEzu2ResidualFovs residualFovs;
};

struct VorEzu2ZirCalcFrameIn {
    const VorEzu2StreamCfg* ipeConfig;
    ZeRurROI_t ipeFov;
    ZeRurROI_t dmmFov;  // size 0 when not used
    float vsrLimit;
    uint64_t frameNum;
};

struct VorEzu2Zir31CalcFrameIn {
    const VorEzu2StreamCfg* ipeConfig;
    ZeRurROI_t ipeFov;
    float vsrLimit;
    uint64_t frameNum;
};

struct VorEzu2Zir31CalcFrameOut {
    ZeRurFloat2_t usFactor;
    ZeRurFloat2_t usOffset;
};

#pragma pack(pop)

static_assert(sizeof(VorEzu2InitIn) == 48, "VorEzu2InitIn layout");
static_assert(sizeof(VorEzu2FrameCfg) == 1292, "VorEzu2FrameCfg layout");
static_assert(sizeof(VorEzu2Zir31CalcFrameOut) == 16, "VorEzu2Zir31CalcFrameOut layout");

// Checks: 1 when every check passed, else 0 after "failed %u times" / "failed %d times".
int Validate_VorEzu2Init(const VorEzu2InitIn* initIn, const VorEzu2StreamCfg* streamConfig);
int Validate_VorEzu2CalcFrame(ZurUdiHdrFlowMode hdrMode, const VorEzu2CalcFrameIn* calcFrameIn,
                              const VorEzu2FrameCfg* frameCfg, bool useMinFov);

// Dumps.
void Dump_ZurUdiVideoStreamInput(const VorEzu2InitIn* initIn, const ZeRurAiIpeInitIn* aiInitIn, FILE* file);
void Dump_VorEzu2StreamCfg(const VorEzu2StreamCfg* cfg, FILE* file);
void Dump_VorEzu2FrameIn(const VorEzu2CalcFrameIn* calcFrameIn, FILE* file, const VorEzu2ZirCalcFrameIn* zirFrameIn,
                         const ZeRurROI_t* segInRoi);
void Dump_VorEzu2FrameCfg(const VorEzu2FrameCfg* cfg, FILE* file);
void Dump_VorEzu2ZirCalcFrameIn(const VorEzu2ZirCalcFrameIn* zirFrameIn, FILE* file);
void Dump_VorEzu2ZirFrameCfg(const VorEzu2ZirCalcFrameIn* zirFrameIn, const VorEzu2IcaMapping* zirIcaMapping,
                             FILE* file);
// The ZIR 3.1 frame request (same name as the frame result dump, different argument).
void Dump_VorEzu2FrameCfg(const VorEzu2Zir31CalcFrameIn* zir31FrameIn, FILE* file);
void Dump_VorEzu2Zir31FrameCfg(const VorEzu2Zir31CalcFrameOut* out, unsigned long frameNum, FILE* file);
