#pragma once
// AI stream geometry: the category map of a segmentation network brought to the IPE's field of
// view and pass ratios by up to three IPE runs as plain scalers, the per-frame mappings of the map
// and of the segmentation window, and the NSP and AWB input runs. Records, their check and dumps.
// 4-byte packing.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zerur/core/zerurtypes.h"
#include "zerur/geometry/zurudiipe.h"
#include "zerur/geometry/zurudirecords.h"

#pragma pack(push, 4)

struct ZeRurAiIpeInitIn {
    ZeRurImageSize_t inputImageSize;
    ZeRurFloat2_t inputMaxFov;  // "vsrMaxFovSize" in the messages
    ZeRurImageSize_t segIn;     // the category map
    uint32_t stmpUs;            // 8 to 64
    uint32_t numPasses;         // 1 to 4; 0 takes the video stream's count
    const VorEzu2StreamCfg* ipeConfig;  // null when the AI flow is planned alone
};

struct ZeRurAiIpeCfg {
    VorEzu2IpeFrameCfg ipe1Config;
    ZeRurIpeFovs ipe1Inputs;
    VorEzu2IpeFrameCfg ipe2Config;
    ZeRurIpeFovs ipe2Inputs;
    VorEzu2IpeFrameCfg ipe3Config;
    ZeRurIpeFovs ipe3Inputs;
    uint32_t aiScalers[5];  // CMUS factors of 1:1, 1:4, 1:16, 1:64, then stmpUs
    uint32_t aiIpe2InPass;
    uint32_t aiIpe3InPass;  // 16, or 0 without IPE3
};

struct VorEzu2AiFrameIn {
    const ZeRurAiIpeCfg* aiConfig;
    const VorEzu2StreamCfg* ipeConfig;
    const VorEzu2IpeFrameCfg* vsrConfig;
};

struct ZeRurAiNspCfg {
    ZeRurImageSize_t nspInSize;
    VorEzu2IpeFrameCfg nspIpeConfig;
};

#pragma pack(pop)

static_assert(sizeof(ZeRurAiIpeInitIn) == 40, "ZeRurAiIpeInitIn layout");
static_assert(sizeof(ZeRurAiIpeCfg) == 3 * (608 + 72) + 28, "ZeRurAiIpeCfg layout");
static_assert(sizeof(ZeRurAiNspCfg) == 616, "ZeRurAiNspCfg layout");

uint32_t ZeRurAiIpeInit(const ZeRurAiIpeInitIn* aiInitIn, ZeRurAiIpeCfg* aiCfg);
uint32_t VorEzu2AiIpeCalcFrame(const VorEzu2AiFrameIn* aiFrameIn, VorEzu2IcaMapping* aiIcaFull);
uint32_t ZeRurAiIcaCalcFrame(const ZeRurAiIpeCfg* aiCfg, const ZeRurROI_t* segInRoi, VorEzu2IcaMapping* aiIcaDisplay);
uint32_t ZeRurAiNspInit(const ZeRurImageSize_t* inSize, bool still, const ZeRurImageSize_t* segIn,
                        ZeRurAiNspCfg* nspCfg);
uint32_t ZeRurAiAwbInit(const ZeRurROI_t* segIn, const ZeRurImageSize_t* awbIn, VorEzu2IpeFrameCfg* awbCfg);

bool Validate_ZeRurAiIpeInit(const ZeRurAiIpeInitIn* initIn, const ZeRurAiIpeCfg* initCfg);
void Dump_ZeRurAiIpeCfg(ZeRurAiIpeCfg* cfg, FILE* file);
void Dump_VorEzu2AiIpeFrameCfg(const VorEzu2AiFrameIn* aiFrameIn, const VorEzu2IcaMapping* aiIcaFull, FILE* file);
void Dump_VorEzu2AiDisplayFrameCfg(const VorEzu2IcaMapping* aiIcaDisplay, unsigned long frameNum, FILE* file);
