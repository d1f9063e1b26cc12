// Entry points of the hardware paths this build does not carry.
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "testing/logcapture.h"
#include "zerur/motion/zerurabsent.h"

namespace {

// Any record argument: a block of bytes that must come back unchanged.
struct Block {
    unsigned char bytes[256];
    Block() { std::memset(bytes, 0x5A, sizeof(bytes)); }
    template <typename T>
    T* As() {
        return reinterpret_cast<T*>(bytes);
    }
    bool Untouched() const {
        for (unsigned char b : bytes) {
            if (b != 0x5A) return false;
        }
        return true;
    }
};

TEST(MotionAbsentPaths, ComputationsReportUnsupportedAndWriteNothing) {
    Block a, b, c, d, e, f;
    zubtest::LogCapture log;
    const std::vector<uint32_t> withNulls = {
        ZeRurProcessCvpDme20(nullptr, nullptr),
        ZeRurProcessCvpIca(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        ZeRurProcessGceSession(false, ZERUR_ICA_GRID_GEOMETRY_27X35, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
        ZeRurProcessGceFrame(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        ZeRurProcessGceIcaSession(true, ZERUR_ICA_GRID_GEOMETRY_51X67, 1, 1, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
        ZeRurProcessGceIcaFrame(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        ZeRurProcessGceDsx(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        ZeRurProcessGceDs4(nullptr, nullptr, nullptr, nullptr),
        ZeRurProcessGceCrcSession(nullptr, nullptr, nullptr, nullptr),
        ZeRurProcessGceCrcFrame(nullptr, nullptr, nullptr, nullptr, nullptr),
        ZeRurProcessGceTop(true, nullptr),
        ZeRurCalcSegmentGceScale(nullptr, false, nullptr, nullptr, nullptr),
        ZeRurProcessDmmAlignControl(nullptr, nullptr, false, nullptr, nullptr),
        ZeRurProcessZirDme30(nullptr, nullptr, nullptr),
        ZeRurProcessSGM(nullptr, nullptr, nullptr, nullptr),
        ValidateSgmConfig(nullptr, nullptr),
        ZeRurZirCalcDmmSizes(nullptr, nullptr),
        ZeRurZirCalcDmmSession(nullptr, nullptr, nullptr),
        ZeRurZirCalcDmmFrame(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        ZeRurZirCalcDmmUsSession(nullptr, nullptr, nullptr, nullptr),
        ZeRurZirCalcDmmUsFrame(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        ZeRurZirCalcVideoDmmSession(nullptr, nullptr, nullptr, nullptr),
        ZeRurZirCalcVideoDmmFrame(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        ZeRurZirCalcDfsInit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        ZeRurZirCalcDfsFrame(nullptr, nullptr),
    };
    EXPECT_EQ(withNulls.size(), 25u);
    for (size_t i = 0; i < withNulls.size(); ++i) EXPECT_EQ(withNulls[i], NC_LIB_GENERAL_ERROR) << i;
    // With real output records: still unsupported, and the records keep every byte.
    EXPECT_EQ(ZeRurProcessGceTop(true, a.As<_zirGceSessionConfig>()), NC_LIB_GENERAL_ERROR);
    EXPECT_EQ(ZeRurZirCalcDmmFrame(b.As<ZeRurZirCalcDmmFrameIn>(), nullptr, c.As<ZeRurGceFrameCfg>(),
                                   d.As<uint32_t>(), e.As<ZERUR_CONTEXT_SGM>(), nullptr,
                                   f.As<ZeRurIcaLmcPassParams>(), nullptr, nullptr),
              NC_LIB_GENERAL_ERROR);
    for (const Block* x : {&a, &b, &c, &d, &e, &f}) EXPECT_TRUE(x->Untouched());
    EXPECT_TRUE(log.Lines().empty());
}

TEST(MotionAbsentPaths, ValidatorsSizesDumpsAndDefaults) {
    EXPECT_EQ(Validate_zirGceSessionConfig(nullptr, nullptr), 0u);
    EXPECT_EQ(Validate_zirGceFrameConfig(nullptr, nullptr, nullptr, true), 0u);
    EXPECT_EQ(Validate_ZeRurZirDmeFrameConfig(nullptr), 0u);
    EXPECT_EQ(Validate_ZeRurZirCalcDfsInitIn(nullptr), 0u);
    EXPECT_EQ(Validate_ZeRurZirCalcDfsFrameIn(nullptr), 0u);
    EXPECT_EQ(Validate_ZeRurZirCalcDmmSizesIn(nullptr), 0u);
    EXPECT_EQ(Validate_ZeRurZirCalcDmmSessionIn(nullptr), 0u);
    EXPECT_EQ(Validate_ZeRurZirCalcDmmFrameIn(nullptr), 0u);
    EXPECT_EQ(Validate_ZeRurGceSessionCfg(nullptr, 3), 0u);
    EXPECT_EQ(Validate_ZeRurGceFrameCfg(nullptr, nullptr, 3), 0u);
    EXPECT_EQ(Validate_ZeRurIcaLmcParams(nullptr, 4), 0u);
    EXPECT_EQ(Validate_ZeRurContextSgm(nullptr, 2), 0u);
    EXPECT_EQ(Validate_ZeRurDmmAlignControl(nullptr), 0u);

    EXPECT_EQ(NcLbGetSize_cvpDmeFrameConfigIca(), 1u);
    for (uint64_t size : {ZeRurGetSize_zirGceFrameConfig(), ZeRurGetSize_zirGceFrameConfigData(),
                          ZeRurGetSize_zirGceSessionConfig(), ZeRurGetSize_zirGceSessionConfigData(),
                          ZeRurGetSize_zirDmeFrameConfigBuffer(), ZeRurGetSize_zirDmmSgmAlignControlInfo(),
                          ZeRurGetSize_zirSgmFrameConfigInfo(), ZeRurGetSize_zirSgmFrameConfigData()}) {
        EXPECT_EQ(size, 0u);
    }

    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    Block record;
    Dump_ZeRurCvpDmeFrameConfigInfo(record.As<_cvpDmeFrameConfigIca>(), file);
    Dump_ZeRurCvpIcaStruct(record.As<_cvpDmeFrameConfigIca>(), file);
    Dump_ZeRurZirGceSession(record.As<_zirGceSessionConfig>(), nullptr, file, "p ");
    Dump_ZeRurZirCalcDmmFrameIn(record.As<ZeRurZirCalcDmmFrameIn>(), file, "p ");
    Dump_ZeRurZirCalcDmmFrameOut(nullptr, 1, nullptr, 2, nullptr, nullptr, 3, file);
    Dump_ZeRurGceSessionCfg(record.As<ZeRurGceSessionCfg>(), file, "p ");
    Dump_ZeRurGceSessionCfg(record.As<ZeRurGceSessionCfg>(), 2, file, "p ");
    Dump_ZeRurGceFrameCfg(record.As<ZeRurGceFrameCfg>(), 2, file, "p ");
    Dump_ZeRurIcaLmcParams(record.As<ZeRurIcaLmcPassParams>(), 4, file, "p ");
    Dump_ZeRurContextSgm(record.As<ZERUR_CONTEXT_SGM>(), 1, file, "p ");
    Dump_ZeRurDmmAlignControl(record.As<_zirDmmSgmAlignControlInfo>(), file);
    EXPECT_EQ(std::ftell(file), 0L);
    std::fclose(file);

    SetDefaultValSgmConfig(record.As<_zirSgmFrameConfigInfo>(), record.As<_zirSgmFrameConfigData>());
    EXPECT_TRUE(record.Untouched());
}

}  // namespace
