#pragma once
// The TF context of the calculator tests: a frame of the given size with a reference input.
#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "zerur/regcalc/processtf.h"

namespace regtest {

inline ZERUR_CONTEXT_TF_TAG TfContext(uint32_t width, uint32_t height, uint32_t option = 0) {
    ZERUR_CONTEXT_TF_TAG c = Bytes<ZERUR_CONTEXT_TF_TAG>(0);
    c.frameNumber = 1;
    c.numberOfFrames = 4;
    c.maxNumberOfFrames = 4;
    c.tfHasReferenceInput = 1;
    c.tfConfigOption = static_cast<EIPEConfigOption>(option);
    c.upscalingFactorMFSR_ICA = 1.0f;
    c.inputFrameWidth = width;
    c.inputFrameHeight = height;
    return c;
}

}  // namespace regtest
