// The node's tuning access through a supplied record source: which records it asks for, the
// lens-distortion grids it reads and the horizon-levelling override.
#include <gtest/gtest.h>

#include <vector>

#include "testing/logcapture.h"
#include "tests/node/nodeharness.h"

namespace {

using EisTuning::EisVersion;
using EisTuning::GridSource;
using nodetest::CreateOptions;
using nodetest::NodeHarness;

TEST(TuningSelection, EisRecordByHardwareVersion) {
    const struct {
        uint32_t zorva;
        EisVersion version;
    } cases[] = {{0x50800, EisVersion::V13}, {0x50700, EisVersion::V14}, {0x60400, EisVersion::V14},
                 {0x60800, EisVersion::V14}, {0x70700, EisVersion::V15}, {0x70800, EisVersion::V15},
                 {0x80600, EisVersion::V16}, {0x80800, EisVersion::V16}, {0x60600, EisVersion::None},
                 {0, EisVersion::None}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.zorva);
        EXPECT_EQ(EisTuning::SelectEisVersion(c.zorva), c.version);
        NodeHarness h;
        zubtest::LogCapture log;
        CreateOptions options;
        options.zorvaVersion = c.zorva;
        if (c.version == EisVersion::None) {
            EXPECT_EQ(h.Create(options), 1u);
            EXPECT_TRUE(log.Contains("ZorvaVersion " + std::to_string(c.zorva) + " is not supported"));
            EXPECT_TRUE(log.Contains("Unable to get veldarium tunng handle"));
            EXPECT_TRUE(h.tuning.eisRequests.empty());
        } else {
            EXPECT_EQ(h.Create(options), 0u);
            ASSERT_EQ(h.tuning.eisRequests.size(), 1u);
            EXPECT_EQ(h.tuning.eisRequests[0], c.version);
            EXPECT_EQ(h.tuning.branchLevels[0], 1u) << "default mode alone at creation";
        }
    }
}

TEST(TuningSelection, GridSourceByUsecase) {
    const struct {
        uint32_t usecase;
        GridSource source;
    } cases[] = {{0, GridSource::None}, {1, GridSource::Ica20}, {2, GridSource::Ica30}, {3, GridSource::Ldc11},
                 {6, GridSource::Ldc11}, {7, GridSource::None}, {9, GridSource::None}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usecase);
        NodeHarness h;
        zubtest::LogCapture log;
        CreateOptions options;
        options.usecaseMode = c.usecase;
        ASSERT_EQ(h.Create(options), 0u);
        if (c.source == GridSource::None) {
            EXPECT_TRUE(h.tuning.gridRequests.empty());
            EXPECT_TRUE(log.Contains("LDC grid not supported"));
        } else {
            ASSERT_EQ(h.tuning.gridRequests.size(), 1u);
            EXPECT_EQ(h.tuning.gridRequests[0], c.source);
        }
    }
}

TEST(TuningSelection, MissingRecordsFailCreation) {
    {
        NodeHarness h;
        h.tuning.provideEis = false;
        zubtest::LogCapture log;
        EXPECT_EQ(h.Create(), 1u);
        EXPECT_TRUE(log.Contains("Failed to get EIS 1_6_0 veldarium handle"));
    }
    {
        NodeHarness h;
        h.tuning.provideGrid = false;
        zubtest::LogCapture log;
        CreateOptions options;
        options.usecaseMode = 4;
        EXPECT_EQ(h.Create(options), 1u);
        EXPECT_TRUE(log.Contains("Failed to get LDC11swV2((nil)) veldarium handle")) << log.Dump();
    }
    {
        NodeHarness h;
        h.sim.SetTuningSetManager(nullptr);
        zubtest::LogCapture log;
        EXPECT_EQ(h.Create(), 1u);
        EXPECT_TRUE(log.Contains("Failed to get veldarium handle"));
    }
}

// Grid tables with recognisable values: x = k, y = -k (in-to-out); x = 2k, y = 3k (out-to-in).
struct GridTables {
    std::vector<float> inX, inY, outX, outY;
    GridTables() : inX(3417), inY(3417), outX(3417), outY(3417) {
        for (size_t k = 0; k < 3417; ++k) {
            inX[k] = static_cast<float>(k);
            inY[k] = -static_cast<float>(k);
            outX[k] = 2.0f * k;
            outY[k] = 3.0f * k;
        }
    }
    EisTuning::GridView View(uint32_t valid, uint32_t large) const {
        EisTuning::GridView v = {};
        v.inputToOutputValid = valid;
        v.outputToInputValid = valid;
        v.largeGeometry = large;
        v.in2outX = inX.data();
        v.in2outY = inY.data();
        v.out2inX = outX.data();
        v.out2inY = outY.data();
        v.calibDomain = 5;
        v.undistortedHeight = 3000;
        return v;
    }
};

TEST(TuningGrids, ReadersFillTheCameraGrids) {
    const struct {
        uint32_t usecase;
        uint32_t large;
        uint32_t rows, columns;
        uint32_t domainWidth, domainHeight;
        uint32_t calib;
    } cases[] = {{1, 1, 27, 35, 65536, 49152, 0},
                 {2, 1, 51, 67, 131072, 98304, 5},
                 {2, 0, 27, 35, 131072, 98304, 5},
                 {4, 1, 51, 67, 4000, 3000, 5}};
    GridTables tables;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "usecase " << c.usecase << " large " << c.large);
        NodeHarness h;
        h.tuning.view = tables.View(1, c.large);
        CreateOptions options;
        options.usecaseMode = c.usecase;
        ASSERT_EQ(h.Create(options), 0u);
        ZubEISV3Node* node = h.Node();
        // The LDC 1.1 domain falls back to the camera's input size where the record gives none.
        const_cast<ZubEISSensorData&>(node->PerCameraData(0)).inputSize = {4000, 2250};
        is_init_data_sensor_s* init = new is_init_data_sensor_s();
        init->tuning.ldc_grids_requested = 1;
        const uint32_t result = c.usecase == 1   ? node->GetLDCGridFromICA20Veldarium(init, 0)
                                : c.usecase == 2 ? node->GetLDCGridFromICA30Veldarium(init, 0)
                                                 : node->GetLDCGridFromLDC11SWV2Veldarium(init, 0);
        EXPECT_EQ(result, 0u);
        ASSERT_NE(init->ldc_in2out, nullptr);
        ASSERT_NE(init->ldc_out2in, nullptr);
        const ZeRurWarpGrid_t& in2out = *init->ldc_in2out;
        EXPECT_TRUE(in2out.enable);
        EXPECT_EQ(in2out.numRows, c.rows);
        EXPECT_EQ(in2out.numColumns, c.columns);
        EXPECT_EQ(in2out.transformDefinedOn.widthPixels, c.domainWidth);
        EXPECT_EQ(in2out.transformDefinedOn.heightLines, c.domainHeight);
        EXPECT_EQ(in2out.extrapolateType, 2u);
        EXPECT_EQ(in2out.gridExtrapolate, nullptr);
        EXPECT_EQ(init->calib_domain, c.calib);
        const uint32_t last = c.rows * c.columns - 1;
        EXPECT_FLOAT_EQ(in2out.grid[last].x, static_cast<float>(last));
        EXPECT_FLOAT_EQ(in2out.grid[last].y, -static_cast<float>(last));
        EXPECT_FLOAT_EQ(init->ldc_out2in->grid[last].x, 2.0f * last);
        EXPECT_FLOAT_EQ(init->ldc_out2in->grid[last].y, 3.0f * last);
        EXPECT_EQ(init->ldc_out2in->numRows, c.rows);
        delete init;
    }
}

TEST(TuningGrids, InvalidGridsAreNotHandedToTheAlgorithm) {
    GridTables tables;
    NodeHarness h;
    h.tuning.view = tables.View(0, 1);
    CreateOptions options;
    options.usecaseMode = 1;
    ASSERT_EQ(h.Create(options), 0u);
    is_init_data_sensor_s* init = new is_init_data_sensor_s();
    EXPECT_EQ(h.Node()->GetLDCGridFromICA20Veldarium(init, 0), 0u);
    EXPECT_EQ(init->ldc_in2out, nullptr);
    h.tuning.viewReadable = false;
    EXPECT_EQ(h.Node()->GetLDCGridFromICA20Veldarium(init, 0), 5u);
    delete init;
}

TEST(TuningData, HorizonOverrideAndLdcSwitch) {
    NodeHarness h;
    h.Settings().horizonLevelEnabled = 1;
    h.Settings().horizonMaxDegree = 90.0f;
    h.Settings().featureFlagsA &= ~(1ull << 2);  // LDC grids off
    ASSERT_EQ(h.Create(), 0u);
    is_init_data_sensor_s* init = new is_init_data_sensor_s();
    EXPECT_EQ(h.Node()->GetVeldariumData(init, 0), 0u);
    EXPECT_EQ(init->tuning.horizon_level_enable, 1u);
    EXPECT_FLOAT_EQ(init->tuning.horizon_roll_deg, 70.0f);
    EXPECT_EQ(init->tuning.ldc_grids_enabled, 0u);
    EXPECT_EQ(init->tuning.gyro_sampling_rate, 500u);
    EXPECT_EQ(h.Node()->GetVeldariumData(nullptr, 0), 5u);
    delete init;
}

}  // namespace
