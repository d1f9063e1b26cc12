#pragma once
// The second-generation video stream calculators: stream set-up, the per-frame VSR and MCTF IPE
// plan, and the two ZIR frame calculations. Records in zurudivideo2.h and zurudirecords.h. Each
// returns a 32-bit ZeRur status; the stream record is written only by VorEzu2Init, the frame
// calculators work on a copy of it.
#include <cstdint>

#include "zerur/core/zerurmapping.h"
#include "zerur/geometry/zurudivideo2.h"

uint32_t VorEzu2Init(const VorEzu2InitIn* ipeInitIn, VorEzu2StreamCfg* ipeConfig);
uint32_t VorEzu2CalcFrame(const VorEzu2CalcFrameIn* calcFrameIn, VorEzu2FrameCfg* frameConfig);
uint32_t VorEzu2ZirCalcFrame(const VorEzu2ZirCalcFrameIn* calcFrameIn, VorEzu2IcaMapping* vsrGce);
uint32_t VorEzu2Zir31CalcFrame(const VorEzu2Zir31CalcFrameIn* calcFrameIn, VorEzu2Zir31CalcFrameOut* vsrGce);
