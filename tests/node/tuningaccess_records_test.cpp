// The node's tuning access over a real tuning set manager: a tuning file holding EIS 1.3 to 1.6,
// ICA 2.0/3.0 and LDC 1.1.1 modules at the default mode and at a sensor mode, the records the
// hardware version and use case select at creation and at set buffer info, the grids, margins,
// rates and frame delay read from them, and the messages of missing or unreadable records.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/vexoalloc.h"
#include "testing/logcapture.h"
#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tests/node/nodeharness.h"
#include "tuning/generated/eis_1_3_0.h"
#include "tuning/generated/eis_1_4_0.h"
#include "tuning/generated/eis_1_5_0.h"
#include "tuning/generated/eis_1_6_0.h"
#include "tuning/generated/ica_2_0_0.h"
#include "tuning/generated/ica_3_0_0.h"
#include "tuning/generated/ldc_1_1_1.h"
#include "tuning/registry/tuningsetmanager.h"

namespace {

using nodetest::CreateOptions;
using nodetest::NodeHarness;
using zubtest::RecordBuilder;
using zubtest::TuningFileWriter;

constexpr uint16_t kSensorMode = 3;         // the sensor mode the file holds records for
constexpr uint16_t kBareSensorMode = 5;     // a sensor mode without records of its own
constexpr uint32_t kNoSensorMode = 0xFFFFFFFF;
const TuningMode kDefaultBranch[] = {{0, 0, 0}};
const TuningMode kSensorBranch[] = {{0, 0, 0}, {1, kSensorMode, 0}};

// ---- EIS records ----

// Values of the EIS record of version 1.<minor> at the default mode (0) or the sensor mode (1).
struct EisValues {
    float marginX, marginY;
    uint32_t futureBuffer;
    uint32_t gyro, ois, acc, mag, gravity;
    float minimalMargin;
};

EisValues EisFor(int minor, int mode) {
    EisValues v = {};
    v.marginX = 0.10f + 0.01f * minor + 0.001f * mode;
    v.marginY = 0.15f + 0.01f * minor + 0.001f * mode;
    v.futureBuffer = mode == 0 ? 15 : 20;
    v.gyro = 100u * minor + 10u * mode;
    v.ois = 200u + minor + mode;
    v.acc = 300u + minor + mode;
    v.mag = 40u + minor + mode;
    v.gravity = minor >= 5 ? 150u + minor + mode : 0u;
    v.minimalMargin = 0.05f + 0.01f * minor + 0.002f * mode;
    return v;
}

template <typename Reserve>
void FillEisReserve(Reserve& r, const EisValues& v) {
    r.top.requested_total_margins_x_fhd_30 = v.marginX;
    r.top.requested_total_margins_y_fhd_30 = v.marginY;
    r.top.future_buffer_size_fhd_30 = v.futureBuffer;
    r.top.gyro_frequency = v.gyro;
    r.top.ois_frequency = v.ois;
    r.top.acc_frequency = v.acc;
    r.top.mag_frequency = v.mag;
    r.general.minimal_total_margin = v.minimalMargin;
    r.lens_distortion_correction.ldc_grid_source = 1;  // grids from the ICA or LDC record
    r.lens_distortion_correction.ldc_grid_enable = 1;
    // Values the converter must not mistake for the ones above.
    r.top.requested_total_margins_x_4k_30 = 0.9f;
    r.top.future_buffer_size_4k_30 = 99;
}
void FillGravity(eis_1_5_0::veldarium_eis15_reserveType& r, const EisValues& v) { r.top.gravity_frequency = v.gravity; }
void FillGravity(eis_1_6_0::veldarium_eis16_reserveType& r, const EisValues& v) { r.top.gravity_frequency = v.gravity; }
template <typename Reserve>
void FillGravity(Reserve&, const EisValues&) {}

// An EIS record: module version, revision text and the reserve section, whose members are all
// 4-byte values, so its bytes at alignment 1 are its memory image.
template <typename Reserve>
RecordBuilder EisRecord(TuningFileWriter& w, int minor, const EisValues& v) {
    auto reserve = std::make_unique<Reserve>();
    FillEisReserve(*reserve, v);
    FillGravity(*reserve, v);
    auto rec = w.Record();
    rec.I32(1).I32(minor).I32(0).String("eis");
    rec.Block(reserve.get(), sizeof(Reserve));
    return rec;
}

// ---- grid records ----

// Grid point k of table t (0 out-to-in x, 1 out-to-in y, 2 in-to-out x, 3 in-to-out y) of the
// region with tag r: distinct in every region, table and point, and exact as a float.
float GridValue(uint32_t r, uint32_t t, uint32_t k) { return static_cast<float>(r * 500000 + t * 100000 + k); }

template <size_t N>
void FillTable(float (&table)[N], uint32_t r, uint32_t t) {
    for (uint32_t k = 0; k < N; ++k) table[k] = GridValue(r, t, k);
}

struct GridSpec {
    uint32_t in2outValid = 1;
    uint32_t out2inValid = 1;
    uint32_t geometry = 0;           // ICA 3.0, LDC 1.1: 1 = 51 x 67
    float icaCalib = 7.0f;           // ICA 3.0 ldc_calib_domain
    uint32_t ldcCalib = 9;           // LDC 1.1 calib_domain
    uint32_t undistortedX = 0, undistortedY = 0;
    uint32_t chainEntries = 2;       // ICA: entries of every chain level (0: an empty chain)
    uint32_t controls = 2;           // LDC: control variables
    uint32_t treeDepth = 2;          // LDC: levels of the tree
    uint32_t tag = 1;                // region tag of the entries the node must read
};

// The default grid spec with the changes of a case applied.
template <typename Change>
GridSpec Spec(Change change) {
    GridSpec g;
    change(g);
    return g;
}

// The three chain levels of an ICA record: `entries` lens positions, each with `entries` lens
// zooms, each with `entries` exposures; only the first entry of each level carries region tag
// spec.tag, the others tag + 1.
template <typename Region>
RecordBuilder IcaChain(TuningFileWriter& w, const GridSpec& spec, const std::function<void(Region&, uint32_t)>& fill,
                       uint32_t level, bool first) {
    auto entries = w.Record();
    for (uint32_t e = 0; e < spec.chainEntries; ++e) {
        const bool onPath = first && e == 0;
        auto entry = w.Record();
        if (level < 2) {
            entry.F32(0.0f).F32(1.0f);
            entry.Array(spec.chainEntries, IcaChain<Region>(w, spec, fill, level + 1, onPath));
        } else {
            entry.F32(0.0f).F32(1.0f).F32(2.0f).F32(3.0f);
            auto region = std::make_unique<Region>();
            fill(*region, onPath ? spec.tag : spec.tag + 1);
            entry.Block(region.get(), sizeof(Region));
        }
        entries.Struct(entry);
    }
    return entries;
}

RecordBuilder Ica20Record(TuningFileWriter& w, const GridSpec& spec) {
    auto rec = w.Record();
    rec.I32(1).I32(2).I32(0).I32(0).String("ica20");
    rec.U32(0).U32(0).U32(0).U32(0);            // control variables, control method
    rec.U32(0).U32(0).U32(0).U32(0).U32(spec.in2outValid).U32(spec.out2inValid);
    std::function<void(ica_2_0_0::ica20_rgn_dataType&, uint32_t)> fill = [](ica_2_0_0::ica20_rgn_dataType& r,
                                                                            uint32_t tag) {
        FillTable(r.ctc_grid_x_tab.ctc_grid_x, tag, 0);
        FillTable(r.ctc_grid_y_tab.ctc_grid_y, tag, 1);
        FillTable(r.distorted_input_to_undistorted_ldc_grid_x_tab.distorted_input_to_undistorted_ldc_grid_x, tag, 2);
        FillTable(r.distorted_input_to_undistorted_ldc_grid_y_tab.distorted_input_to_undistorted_ldc_grid_y, tag, 3);
        FillTable(r.undistorted_to_lens_distorted_output_ld_grid_x_tab.undistorted_to_lens_distorted_output_ld_grid_x,
                  tag + 7, 0);
    };
    rec.Array(spec.chainEntries, IcaChain<ica_2_0_0::ica20_rgn_dataType>(w, spec, fill, 0, true));
    return rec;
}

RecordBuilder Ica30Record(TuningFileWriter& w, const GridSpec& spec) {
    auto rec = w.Record();
    rec.I32(1).I32(3).I32(0).I32(0).String("ica30");
    rec.U32(0).U32(0).U32(0).U32(0);
    ica_3_0_0::veldarium_ica30_reserveType reserve = {};
    reserve.ld_u2i_grid_valid = spec.out2inValid;
    reserve.ld_i2u_grid_valid = spec.in2outValid;
    reserve.ld_i2u_grid_geometry = spec.geometry;
    rec.Block(&reserve, sizeof reserve);
    const float calib = spec.icaCalib;
    std::function<void(ica_3_0_0::ica30_rgn_dataType&, uint32_t)> fill = [calib](ica_3_0_0::ica30_rgn_dataType& r,
                                                                                  uint32_t tag) {
        FillTable(r.ctc_grid_x_tab.ctc_grid_x, tag, 0);
        FillTable(r.ctc_grid_y_tab.ctc_grid_y, tag, 1);
        FillTable(r.ld_i2u_grid_x_tab.ld_i2u_grid_x, tag, 2);
        FillTable(r.ld_i2u_grid_y_tab.ld_i2u_grid_y, tag, 3);
        r.ldc_calib_domain = calib;
    };
    rec.Array(spec.chainEntries, IcaChain<ica_3_0_0::ica30_rgn_dataType>(w, spec, fill, 0, true));
    return rec;
}

RecordBuilder LdcRegion(TuningFileWriter& w, uint32_t tag) {
    auto region = std::make_unique<ldc_1_1_1::ldc11_rgn_dataType>();
    FillTable(region->u2i_grid_x_tab.u2i_grid_x, tag, 0);
    FillTable(region->u2i_grid_y_tab.u2i_grid_y, tag, 1);
    FillTable(region->i2u_grid_x_tab.i2u_grid_x, tag, 2);
    FillTable(region->i2u_grid_y_tab.i2u_grid_y, tag, 3);
    auto rec = w.Record();
    rec.Block(region.get(), sizeof *region);
    return rec;
}

// A node at `level` of a tree spec.treeDepth levels deep. Every node has a region; the first
// node of each level has two children (the first leads on down), the others none. The node the
// walk must reach, the first one at level spec.controls - 1, alone carries region tag spec.tag.
RecordBuilder LdcNode(TuningFileWriter& w, const GridSpec& spec, uint32_t level, bool first) {
    auto node = w.Record();
    node.F32(static_cast<float>(level)).F32(static_cast<float>(level) + 1.0f);
    if (first && level + 1 < spec.treeDepth) {
        auto children = w.Record();
        children.Struct(LdcNode(w, spec, level + 1, true)).Struct(LdcNode(w, spec, level + 1, false));
        node.Array(2, children);
    } else {
        node.Array(0, w.Record());
    }
    const bool target = first && spec.controls != 0 && level == spec.controls - 1;
    node.Array(1, LdcRegion(w, target ? spec.tag : spec.tag + 1 + level));
    return node;
}

RecordBuilder Ldc11Record(TuningFileWriter& w, const GridSpec& spec) {
    auto rec = w.Record();
    rec.I32(1).I32(1).I32(1).String("ldc");
    auto controls = w.Record();
    for (uint32_t c = 0; c < spec.controls; ++c) controls.Enum(c + 1);
    rec.Array(spec.controls, controls);
    rec.F32(0.0f).F32(1.0f);  // private information
    ldc_1_1_1::veldarium_ldc11_reserveType reserve = {};
    reserve.grid_valid = spec.in2outValid;
    reserve.i2u_grid_geometry = spec.geometry;
    reserve.calib_domain = spec.ldcCalib;
    reserve.image_size_undistorted_x = spec.undistortedX;
    reserve.image_size_undistorted_y = spec.undistortedY;
    rec.Block(&reserve, sizeof reserve);
    auto roots = w.Record();
    roots.Struct(LdcNode(w, spec, 0, true)).Struct(LdcNode(w, spec, 0, false));
    rec.Array(2, roots);
    return rec;
}

// ---- the tuning file ----

struct FileSpec {
    bool eis = true;
    bool ica20 = true;
    bool ica30 = true;
    bool ldc = true;
    GridSpec grids;              // the grid records of the default mode
    GridSpec sensorGrids = [] {  // those of the sensor mode: their own region tag
        GridSpec g;
        g.tag = 3;
        return g;
    }();
    uint32_t gyroStep = 0;       // added to every EIS record's gyro frequency (an update's file)
};

std::vector<uint8_t> TuningFile(const FileSpec& spec) {
    TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 1, kSensorMode, 0);
    for (uint32_t mode = 0; mode < 2; ++mode) {
        const int m = static_cast<int>(mode);
        auto values = [&spec, m](int minor) {
            EisValues v = EisFor(minor, m);
            v.gyro += spec.gyroStep;
            return v;
        };
        if (spec.eis) {
            w.AddModule("eis13_sw", {1, 3, 0}, mode, EisRecord<eis_1_3_0::veldarium_eis13_reserveType>(w, 3, values(3)));
            w.AddModule("eis14_sw", {1, 4, 0}, mode, EisRecord<eis_1_4_0::veldarium_eis14_reserveType>(w, 4, values(4)));
            w.AddModule("eis15_sw", {1, 5, 0}, mode, EisRecord<eis_1_5_0::veldarium_eis15_reserveType>(w, 5, values(5)));
            w.AddModule("eis16_sw", {1, 6, 0}, mode, EisRecord<eis_1_6_0::veldarium_eis16_reserveType>(w, 6, values(6)));
        }
        const GridSpec& grids = mode == 0 ? spec.grids : spec.sensorGrids;
        if (spec.ica20) w.AddModule("ica20_ipe_module1", {2, 0, 0}, mode, Ica20Record(w, grids));
        if (spec.ica30) w.AddModule("ica30_ipe_module1", {3, 0, 0}, mode, Ica30Record(w, grids));
        if (spec.ldc) w.AddModule("ldc11_sw_v2", {1, 1, 1}, mode, Ldc11Record(w, grids));
    }
    return w.Build();
}

// A node harness whose tuning comes from a TuningSetManager loaded with a file. The manager is
// declared first so that it outlives the node.
// Set buffer info for the node of `h`, with the sensor mode in the session's mode information.
uint32_t SetBufferInfoOf(NodeHarness& h, uint32_t sensorMode, ZubBufferSize input = {4000, 2250}) {
    std::vector<uint8_t> modeInfo(kSensorModeInfoSize, 0);
    std::memcpy(modeInfo.data() + 4, &sensorMode, sizeof sensorMode);
    h.sim.SetMetadata(g_vendorTagId[SensorModeInfoTagIndex] | kZubSessionMetadataFlag, 0, modeInfo.data(),
                      modeInfo.size());
    ZubNodeSetBufferPropertiesInfo info = {};
    info.size = sizeof info;
    info.hNodeSession = h.Node();
    info.pFormat = &input;
    return h.Node()->SetBufferInfo(&info);
}

struct Rig {
    explicit Rig(const FileSpec& spec = FileSpec(), bool load = true) {
        EisTuning::SetSource(nullptr);  // the registry source, not the harness's fake
        h.sim.SetTuningSetManager(&manager);
        if (load) {
            const std::vector<uint8_t> file = TuningFile(spec);
            loaded = manager.LoadBinaryParameters(file.data(), file.size());
        }
    }
    ZubEISV3Node* Node() { return h.Node(); }
    const ZubEISSensorData& Camera() { return h.Node()->PerCameraData(0); }

    // Set buffer info as the framework calls it, with the camera in `sensorMode`.
    uint32_t SetBufferInfo(uint32_t sensorMode, ZubBufferSize input = {4000, 2250}) {
        return SetBufferInfoOf(h, sensorMode, input);
    }

    TuningSetManager manager;
    NodeHarness h;
    bool loaded = false;
};

const void* EisRecordOf(TuningSetManager& m, int minor, const TuningMode* branch, unsigned levels) {
    switch (minor) {
        case 3: return m.GetModule_eis13_sw(branch, levels, nullptr);
        case 4: return m.GetModule_eis14_sw(branch, levels, nullptr);
        case 5: return m.GetModule_eis15_sw(branch, levels, nullptr);
        default: return m.GetModule_eis16_sw(branch, levels, nullptr);
    }
}

std::vector<uint64_t> FrameDelayPublications(const zubsim::FrameworkSim& sim, std::vector<uint32_t>* values) {
    std::vector<uint64_t> requests;
    for (const auto& p : sim.Publications()) {
        if (p.tagId != (g_vendorTagId[EISLookaheadFrameDelayTagIndex] | kZubSessionMetadataFlag)) continue;
        uint32_t value = 0;
        if (p.data.size() == sizeof value) std::memcpy(&value, p.data.data(), sizeof value);
        values->push_back(value);
        requests.push_back(p.requestId);
    }
    return requests;
}

// ---- selection ----

TEST(TuningAccessRecords, HardwareVersionSelectsTheEisRecordOfTheDefaultModeAtCreate) {
    const struct {
        uint32_t zorva;
        int minor;  // 0: not supported
    } cases[] = {{0x50800, 3}, {0x50700, 4}, {0x60400, 4}, {0x60800, 4}, {0x70700, 5},
                 {0x70800, 5}, {0x80600, 6}, {0x80800, 6}, {0x60600, 0}, {0x80700, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.zorva);
        Rig rig;
        ASSERT_TRUE(rig.loaded) << rig.manager.GetLastError();
        zubtest::LogCapture log;
        CreateOptions options;
        options.zorvaVersion = c.zorva;
        if (c.minor == 0) {
            EXPECT_EQ(rig.h.Create(options), 1u);
            EXPECT_TRUE(log.Contains("ZorvaVersion " + std::to_string(c.zorva) + " is not supported")) << log.Dump();
            continue;
        }
        ASSERT_EQ(rig.h.Create(options), 0u) << log.Dump();
        const std::string version = "1_" + std::to_string(c.minor) + "_0";
        EXPECT_TRUE(log.Contains("Loaded EIS " + version + " veldarium handle")) << log.Dump();
        // The record of the default mode, borrowed as it stands from the set manager.
        EXPECT_EQ(rig.Camera().pEISVeldarium, EisRecordOf(rig.manager, c.minor, kDefaultBranch, 1));
        EXPECT_NE(rig.Camera().pEISVeldarium, EisRecordOf(rig.manager, c.minor, kSensorBranch, 2));
        EXPECT_EQ(rig.h.sim.TuningQueries().size(), 1u);

        // What the algorithm's converter made of that record.
        const EisValues v = EisFor(c.minor, 0);
        EXPECT_FLOAT_EQ(rig.Node()->GetGyroFrequency(0), static_cast<float>(v.gyro));
        EXPECT_FLOAT_EQ(rig.Node()->GetOisFrequency(0), static_cast<float>(v.ois));
        EXPECT_FLOAT_EQ(rig.Node()->GetAccelFrequency(0), static_cast<float>(v.acc));
        EXPECT_FLOAT_EQ(rig.Node()->GetMagFrequency(0), static_cast<float>(v.mag));
        EXPECT_FLOAT_EQ(rig.Node()->GetGravityFrequency(0), static_cast<float>(v.gravity));
        MarginRequest minimal = {};
        rig.Node()->GetMinTotalMargins(&minimal);
        EXPECT_FLOAT_EQ(minimal.widthMargin, v.minimalMargin);
        EXPECT_FLOAT_EQ(minimal.heightMargin, v.minimalMargin);
    }
}

TEST(TuningAccessRecords, SetBufferInfoLooksTheRecordsUpAgainForTheSensorMode) {
    const struct {
        uint32_t sensorMode;
        int mode;               // records expected: 0 default, 1 sensor mode
    } cases[] = {{kSensorMode, 1}, {kBareSensorMode, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sensorMode);
        Rig rig;
        ASSERT_TRUE(rig.loaded);
        CreateOptions options;
        options.usecaseMode = 2;
        ASSERT_EQ(rig.h.Create(options), 0u);
        const void* icaAtCreate = rig.Camera().pICAVeldarium;
        EXPECT_EQ(icaAtCreate, rig.manager.GetModule_ica30_ipe_module1(kDefaultBranch, 1, nullptr));
        EXPECT_EQ(rig.Node()->GetFrameDelay(), 15u);
        rig.h.sim.ClearPublications();

        zubtest::LogCapture log;
        EXPECT_EQ(rig.SetBufferInfo(c.sensorMode), 0u) << log.Dump();
        const TuningMode branch[] = {{0, 0, 0}, {1, static_cast<uint16_t>(c.sensorMode), 0}};
        EXPECT_EQ(rig.Camera().pEISVeldarium, rig.manager.GetModule_eis16_sw(branch, 2, nullptr));
        EXPECT_EQ(rig.Camera().pICAVeldarium, rig.manager.GetModule_ica30_ipe_module1(branch, 2, nullptr));
        EXPECT_EQ(rig.Camera().pICAVeldarium != icaAtCreate, c.mode == 1);
        EXPECT_EQ(rig.h.sim.TuningQueries().size(), 1u) << "the set manager is asked for once";

        // Margins and look-ahead of the record now selected.
        const EisValues v = EisFor(6, c.mode);
        EXPECT_FLOAT_EQ(rig.Node()->GetGyroFrequency(0), static_cast<float>(v.gyro));
        MarginRequest requested = {};
        uint32_t delay = 0;
        rig.Node()->GetRequestedMarginsAndFrameDelay(&requested, &delay);
        EXPECT_FLOAT_EQ(requested.widthMargin, v.marginX);
        EXPECT_FLOAT_EQ(requested.heightMargin, v.marginY);
        EXPECT_EQ(delay, v.futureBuffer);
        EXPECT_EQ(rig.Node()->GetFrameDelay(), v.futureBuffer);
        EXPECT_EQ(rig.Node()->LookAhead().m_maxRequestQueueDepthEIS, v.futureBuffer + 8);
        std::vector<uint32_t> values;
        const std::vector<uint64_t> requests = FrameDelayPublications(rig.h.sim, &values);
        if (c.mode == 1) {
            // Published once, by set buffer info, for request 0; the later negotiation finds it unchanged.
            ASSERT_EQ(values.size(), 1u);
            EXPECT_EQ(values[0], 20u);
            EXPECT_EQ(requests[0], 0u);
        } else {
            EXPECT_TRUE(values.empty());
        }
    }
}

// What the grid readers must have written into the algorithm's data.
struct GridExpect {
    uint32_t rows, columns;
    uint32_t width, height;
    uint32_t calib;
};

void ExpectGrids(const is_init_data_sensor_s& init, const GridExpect& e, uint32_t tag) {
    ASSERT_NE(init.ldc_in2out, nullptr);
    ASSERT_NE(init.ldc_out2in, nullptr);
    EXPECT_EQ(init.calib_domain, e.calib);
    for (const ZeRurWarpGrid_t* grid : {init.ldc_in2out, init.ldc_out2in}) {
        EXPECT_TRUE(grid->enable);
        EXPECT_EQ(grid->numRows, e.rows);
        EXPECT_EQ(grid->numColumns, e.columns);
        EXPECT_EQ(grid->transformDefinedOn.widthPixels, e.width);
        EXPECT_EQ(grid->transformDefinedOn.heightLines, e.height);
        EXPECT_EQ(grid->extrapolateType, 2u);
        EXPECT_EQ(grid->gridExtrapolate, nullptr);
    }
    const uint32_t n = e.rows * e.columns;
    uint32_t wrong = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const ZeRurWarpGridCoord_t in = init.ldc_in2out->grid[k];
        const ZeRurWarpGridCoord_t out = init.ldc_out2in->grid[k];
        if (in.x != GridValue(tag, 2, k) || in.y != GridValue(tag, 3, k) || out.x != GridValue(tag, 0, k) ||
            out.y != GridValue(tag, 1, k)) {
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0u) << "points not taken from the region with tag " << tag;
}

// ---- lifetime of the records a node holds ----

// A tuning set manager that reads its file lazily, as a camera process's does: the references
// of the records a node holds are counted there, and a reload keeps a held record's load.
struct LazyTuning {
    LazyTuning() {
        path = zubtest::ScratchPath("tuningaccess_lazy.bin");
        Rewrite(1);
        loaded = manager.LoadBinaryParameters(path.c_str());
    }
    ~LazyTuning() { unlink(path.c_str()); }
    // The file written again with its modification time moved on, as a tuning engineer's tool does.
    void Rewrite(long generation) {
        ASSERT_TRUE(TuningFileWriter::WriteBytes(path, TuningFile(FileSpec())));
        struct timeval times[2] = {{1000000 + generation, 0}, {1000000 + generation, 0}};
        ASSERT_EQ(utimes(path.c_str(), times), 0);
    }
    // References on the record of the branch (the lookup's own one not counted).
    template <typename Get>
    uint32_t References(Get get) {
        ParameterModule* module = get();
        if (module == nullptr) return 0xFFFFFFFFu;
        const uint32_t count = module->GetReferenceCount() - 1;
        module->Release();
        return count;
    }
    uint32_t EisReferences(const TuningMode* branch, unsigned levels) {
        return References([&] {
            return static_cast<eis_1_6_0::veldarium_eis16TypeClass*>(manager.GetModule_eis16_sw(branch, levels, nullptr));
        });
    }
    uint32_t IcaReferences(const TuningMode* branch, unsigned levels) {
        return References([&] {
            return static_cast<ica_3_0_0::veldarium_ica30TypeClass*>(
                manager.GetModule_ica30_ipe_module1(branch, levels, nullptr));
        });
    }

    std::string path;
    TuningSetManager manager;
    bool loaded = false;
};

// One node's life over a lazily loaded set manager: set up (create, then set buffer info for the
// sensor mode), then destroyed. `between` runs while it lives.
template <typename Between>
void NodeSession(TuningSetManager& manager, Between between) {
    NodeHarness h;
    EisTuning::SetSource(nullptr);
    h.sim.SetTuningSetManager(&manager);
    CreateOptions options;
    options.usecaseMode = 2;  // ICA 3.0 grids
    ASSERT_EQ(h.Create(options), 0u);
    ASSERT_EQ(SetBufferInfoOf(h, kSensorMode), 0u);
    between(h);
    h.Destroy();
}

// The records the node takes at create are given back when set buffer info takes those of the
// sensor mode, and those when the node is destroyed: none stays referenced after it.
TEST(TuningAccessRecords, NodeGivesItsRecordsBackWhenItIsDestroyed) {
    LazyTuning tuning;
    ASSERT_TRUE(tuning.loaded) << tuning.manager.GetLastError();
    NodeSession(tuning.manager, [&](NodeHarness&) {
        EXPECT_EQ(tuning.EisReferences(kSensorBranch, 2), 1u);
        EXPECT_EQ(tuning.IcaReferences(kSensorBranch, 2), 1u);
        EXPECT_EQ(tuning.EisReferences(kDefaultBranch, 1), 0u) << "the record of create, replaced";
        EXPECT_EQ(tuning.IcaReferences(kDefaultBranch, 1), 0u);
    });
    EXPECT_EQ(tuning.EisReferences(kSensorBranch, 2), 0u);
    EXPECT_EQ(tuning.IcaReferences(kSensorBranch, 2), 0u);
}

// Records a node holds across updates of its set manager: borrowed from the set manager, they
// stay whole until it goes, so after three updates the node still reads the records of its
// set-up (the gyro rate and grids of the file it was set up with); set buffer info, the set-up of
// a new stream, looks them up again and reads the newest buffer; destruction comes last. For a
// set manager loaded from a buffer and one loaded lazily (its first update switches it to buffer
// mode).
TEST(TuningAccessRecords, RecordsHeldAcrossUpdatesStayWholeAndANewSetUpTakesTheNewOnes) {
    for (const bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "lazily loaded" : "loaded from a buffer");
        LazyTuning tuning;
        ASSERT_TRUE(tuning.loaded) << tuning.manager.GetLastError();
        TuningSetManager buffered;
        const std::vector<uint8_t> file = TuningFile(FileSpec());
        ASSERT_TRUE(buffered.LoadBinaryParameters(file.data(), file.size()));
        TuningSetManager& manager = lazy ? tuning.manager : buffered;
        const float setUpGyro = static_cast<float>(EisFor(6, 1).gyro);
        const float updatedGyro = static_cast<float>(EisFor(6, 1).gyro + 300);
        NodeSession(manager, [&](NodeHarness& h) {
            const ZubEISSensorData& camera = h.Node()->PerCameraData(0);
            const void* setUpEis = camera.pEISVeldarium;
            const void* setUpIca = camera.pICAVeldarium;
            for (uint32_t update = 1; update <= 3; ++update) {
                FileSpec spec;
                spec.gyroStep = 100 * update;
                std::vector<uint8_t> next = TuningFile(spec);
                ASSERT_TRUE(manager.UpdateBinaryParameters(next.data(), next.size())) << manager.GetLastError();
            }
            EXPECT_EQ(camera.pEISVeldarium, setUpEis);
            EXPECT_EQ(camera.pICAVeldarium, setUpIca);
            EXPECT_FLOAT_EQ(h.Node()->GetGyroFrequency(0), setUpGyro);
            auto init = std::make_unique<is_init_data_sensor_s>();
            EXPECT_EQ(h.Node()->GetLDCGridFromICA30Veldarium(init.get(), 0), 0u);
            ExpectGrids(*init, {27, 35, 131072, 98304, 7}, FileSpec().sensorGrids.tag);

            ASSERT_EQ(SetBufferInfoOf(h, kSensorMode), 0u);
            EXPECT_EQ(camera.pEISVeldarium, manager.GetModule_eis16_sw(kSensorBranch, 2, nullptr));
            EXPECT_EQ(camera.pICAVeldarium, manager.GetModule_ica30_ipe_module1(kSensorBranch, 2, nullptr));
            EXPECT_FLOAT_EQ(h.Node()->GetGyroFrequency(0), updatedGyro);
        });
    }
}

// Node after node, as a camera process opens session after session while the tuning file changes
// under it, each node alive across a reload: the set manager keeps nothing more per session.
TEST(TuningAccessRecords, NodesAliveAcrossReloadsSessionAfterSessionKeepMemoryBounded) {
    constexpr int kSessions = 40;
    constexpr int kSettled = 5;
    LazyTuning tuning;
    ASSERT_TRUE(tuning.loaded) << tuning.manager.GetLastError();
    int64_t settled = 0;
    for (int session = 1; session <= kSessions; ++session) {
        NodeSession(tuning.manager, [&](NodeHarness&) {
            tuning.Rewrite(1 + session);
            EXPECT_TRUE(tuning.manager.ReloadBinaryParameters(false)) << tuning.manager.GetLastError();
        });
        if (session == kSettled) settled = Vexo::Alloc::Outstanding();
    }
    const int64_t blocks = Vexo::Alloc::Outstanding();
    std::printf("after %d sessions: %lld framework blocks outstanding (%lld after %d)\n", kSessions,
                static_cast<long long>(blocks), static_cast<long long>(settled), kSettled);
    EXPECT_LE(blocks, settled);
}

TEST(TuningAccessRecords, UsecaseSelectsTheGridRecordOfTheBranch) {
    const struct {
        uint32_t usecase;
        int source;  // 0 none, 1 ICA 2.0, 2 ICA 3.0, 3 LDC 1.1
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usecase);
        Rig rig;
        zubtest::LogCapture log;
        CreateOptions options;
        options.usecaseMode = c.usecase;
        ASSERT_EQ(rig.h.Create(options), 0u) << log.Dump();
        const void* expected = nullptr;
        switch (c.source) {
            case 1: expected = rig.manager.GetModule_ica20_ipe_module1(kDefaultBranch, 1, nullptr); break;
            case 2: expected = rig.manager.GetModule_ica30_ipe_module1(kDefaultBranch, 1, nullptr); break;
            case 3: expected = rig.manager.GetModule_ldc11_sw_v2(kDefaultBranch, 1, nullptr); break;
            default: break;
        }
        EXPECT_EQ(rig.Camera().pICAVeldarium, c.source == 1 || c.source == 2 ? expected : nullptr);
        EXPECT_EQ(rig.Camera().pLDCVeldarium, c.source == 3 ? expected : nullptr);
        EXPECT_EQ(log.Contains("LDC grid not supported"), c.source == 0);
        if (c.source != 0) {
            EXPECT_NE(expected, nullptr);
        }
    }
}

TEST(TuningAccessRecords, MissingSetManagerOrRecordFailsCreation) {
    struct Case {
        const char* name;
        FileSpec file;
        bool load;
        bool noManager;
        uint32_t usecase;
        uint32_t zorva;
        const char* message;
    };
    FileSpec noEis, noIca20, noIca30, noLdc;
    noEis.eis = false;
    noIca20.ica20 = false;
    noIca30.ica30 = false;
    noLdc.ldc = false;
    const Case cases[] = {
        {"no set manager", FileSpec(), true, true, 0, 0x80800, "Failed to get veldarium handle"},
        {"nothing loaded", FileSpec(), false, false, 0, 0x80800, "Failed to get EIS 1_6_0 veldarium handle"},
        {"no EIS 1.3", noEis, true, false, 0, 0x50800, "Failed to get EIS 1_3_0 veldarium handle"},
        {"no EIS 1.5", noEis, true, false, 0, 0x70700, "Failed to get EIS 1_5_0 veldarium handle"},
        {"no ICA 2.0", noIca20, true, false, 1, 0x80800, "Failed to get ICA20 veldarium handle"},
        {"no ICA 3.0", noIca30, true, false, 2, 0x80800, "Failed to get ICA30 veldarium handle"},
        {"no LDC 1.1", noLdc, true, false, 5, 0x80800, "Failed to get LDC11swV2((nil)) veldarium handle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.file, c.load);
        if (c.noManager) rig.h.sim.SetTuningSetManager(nullptr);
        zubtest::LogCapture log;
        CreateOptions options;
        options.usecaseMode = c.usecase;
        options.zorvaVersion = c.zorva;
        EXPECT_EQ(rig.h.Create(options), 1u);
        EXPECT_EQ(log.Count(c.message), 1u) << log.Dump();
        EXPECT_TRUE(log.Contains("Unable to get veldarium tunng handle")) << log.Dump();
    }
    // A record that is present only at the default mode serves the sensor mode as well.
    Rig rig(noIca30);
    CreateOptions options;
    options.usecaseMode = 1;
    ASSERT_EQ(rig.h.Create(options), 0u);
    EXPECT_EQ(rig.SetBufferInfo(kBareSensorMode), 0u);
    EXPECT_EQ(rig.Camera().pICAVeldarium, rig.manager.GetModule_ica20_ipe_module1(kDefaultBranch, 1, nullptr));
}

// ---- grids ----

TEST(TuningAccessGrids, AlgorithmDataCarriesTheGridsOfTheSelectedRegion) {
    struct Case {
        const char* name;
        uint32_t usecase;
        GridSpec grids;
        GridExpect expect;
    };
    const Case cases[] = {
        {"ICA 2.0", 1, GridSpec(), {27, 35, 65536, 49152, 0}},
        {"ICA 2.0, geometry ignored", 1, Spec([](GridSpec& g) { g.geometry = 1; }), {27, 35, 65536, 49152, 0}},
        {"ICA 3.0 small", 2, GridSpec(), {27, 35, 131072, 98304, 7}},
        {"ICA 3.0 large", 2, Spec([](GridSpec& g) { g.geometry = 1; g.icaCalib = 12.75f; }), {51, 67, 131072, 98304, 12}},
        {"ICA 3.0 negative calibration", 2, Spec([](GridSpec& g) { g.icaCalib = -3.0f; }), {27, 35, 131072, 98304, 0}},
        {"ICA 3.0 huge calibration", 2, Spec([](GridSpec& g) { g.icaCalib = 1e12f; }),
         {27, 35, 131072, 98304, 0xFFFFFFFFu}},
        {"ICA 3.0 NaN calibration", 2, Spec([](GridSpec& g) { g.icaCalib = std::numeric_limits<float>::quiet_NaN(); }),
         {27, 35, 131072, 98304, 0}},
        {"LDC one control", 3, Spec([](GridSpec& g) { g.controls = 1; g.treeDepth = 1; }), {27, 35, 4000, 2250, 9}},
        {"LDC two controls", 4, Spec([](GridSpec& g) { g.undistortedY = 3000; }), {27, 35, 4000, 3000, 9}},
        {"LDC three controls, deeper tree", 6,
         Spec([](GridSpec& g) { g.controls = 3; g.treeDepth = 4; g.geometry = 1; g.undistortedX = 5000; g.undistortedY = 3750; }),
         {51, 67, 5000, 3750, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileSpec file;
        file.grids = c.grids;
        Rig rig(file);
        ASSERT_TRUE(rig.loaded) << rig.manager.GetLastError();
        CreateOptions options;
        options.usecaseMode = c.usecase;
        ASSERT_EQ(rig.h.Create(options), 0u);
        // The LDC domain falls back to the input buffer size where the record gives none.
        const_cast<ZubEISSensorData&>(rig.Camera()).inputSize = {4000, 2250};
        auto init = std::make_unique<is_init_data_sensor_s>();
        zubtest::LogCapture log;
        EXPECT_EQ(rig.Node()->GetVeldariumData(init.get(), 0), 0u) << log.Dump();
        EXPECT_EQ(init->tuning.ldc_grids_requested, 1u);
        ExpectGrids(*init, c.expect, c.grids.tag);
    }
}

TEST(TuningAccessGrids, SensorModeGridsReplaceTheDefaultOnesAfterSetBufferInfo) {
    Rig rig;
    CreateOptions options;
    options.usecaseMode = 3;
    ASSERT_EQ(rig.h.Create(options), 0u);
    ASSERT_EQ(rig.SetBufferInfo(kSensorMode, {4000, 2250}), 0u);
    auto init = std::make_unique<is_init_data_sensor_s>();
    EXPECT_EQ(rig.Node()->GetLDCGridFromLDC11SWV2Veldarium(init.get(), 0), 0u);
    ExpectGrids(*init, {27, 35, 4000, 2250, 9}, FileSpec().sensorGrids.tag);
}

TEST(TuningAccessGrids, GridsFlaggedInvalidAreNotReadEvenFromAnEmptyRecord) {
    struct Case {
        const char* name;
        uint32_t usecase;
        uint32_t in2out, out2in;
    };
    const Case cases[] = {
        {"ICA 2.0 output grid invalid", 1, 1, 0}, {"ICA 2.0 input grid invalid", 1, 0, 1},
        {"ICA 3.0 u2i invalid", 2, 1, 0},         {"ICA 3.0 i2u invalid", 2, 0, 1},
        {"LDC grid invalid", 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileSpec file;
        file.grids.in2outValid = c.in2out;
        file.grids.out2inValid = c.out2in;
        file.grids.chainEntries = 0;  // no region at all: the flags alone decide
        file.grids.controls = 0;
        Rig rig(file);
        CreateOptions options;
        options.usecaseMode = c.usecase;
        ASSERT_EQ(rig.h.Create(options), 0u);
        auto init = std::make_unique<is_init_data_sensor_s>();
        zubtest::LogCapture log;
        EXPECT_EQ(rig.Node()->GetVeldariumData(init.get(), 0), 0u);
        EXPECT_EQ(init->ldc_in2out, nullptr);
        EXPECT_EQ(init->ldc_out2in, nullptr);
        EXPECT_EQ(init->calib_domain, 0u);
        EXPECT_FALSE(log.Contains("Veldarium ptr")) << log.Dump();
    }
}

TEST(TuningAccessGrids, ValidGridsWithoutARegionFailOnlyTheReader) {
    struct Case {
        const char* name;
        uint32_t usecase;
        GridSpec grids;
    };
    const Case cases[] = {
        {"ICA 2.0 empty chain", 1, Spec([](GridSpec& g) { g.chainEntries = 0; })},
        {"ICA 3.0 empty chain", 2, Spec([](GridSpec& g) { g.chainEntries = 0; })},
        {"LDC without control variables", 3, Spec([](GridSpec& g) { g.controls = 0; })},
        {"LDC tree shallower than its controls", 3, Spec([](GridSpec& g) { g.controls = 3; g.treeDepth = 2; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileSpec file;
        file.grids = c.grids;
        Rig rig(file);
        ASSERT_TRUE(rig.loaded) << rig.manager.GetLastError();
        CreateOptions options;
        options.usecaseMode = c.usecase;
        ASSERT_EQ(rig.h.Create(options), 0u);
        auto init = std::make_unique<is_init_data_sensor_s>();
        zubtest::LogCapture log;
        const uint32_t result = c.usecase == 1   ? rig.Node()->GetLDCGridFromICA20Veldarium(init.get(), 0)
                                : c.usecase == 2 ? rig.Node()->GetLDCGridFromICA30Veldarium(init.get(), 0)
                                                 : rig.Node()->GetLDCGridFromLDC11SWV2Veldarium(init.get(), 0);
        EXPECT_EQ(result, 5u);
        EXPECT_TRUE(log.Contains("holds no grid region")) << log.Dump();
        EXPECT_EQ(init->ldc_in2out, nullptr);
        // The algorithm data as a whole is still filled: it runs without grids.
        EXPECT_EQ(rig.Node()->GetVeldariumData(init.get(), 0), 0u);
        EXPECT_EQ(init->ldc_in2out, nullptr);
    }
}

}  // namespace
