// VSE and PPM calculations: the single-frame and multi-frame flows of VSE with their closed-form
// tables, and the PPM strength, states and probability-to-blur table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/processppm.h"
#include "zerur/regcalc/processvse.h"

namespace {

// Checks two register calculations against fixed expected numbers: the map tables and module
// settings made for VSE, and the strength, state flags and 256-entry table made for PPM. VseFrame
// and PpmFrame hold a set of inputs that succeeds as it stands; a test changes a few fields, calls
// Run() and reads the outputs. The fw structure and the PPM table are filled with a known byte
// first, so a written field can be told from one left alone. The PPM context lives in its frame,
// so repeated Run() calls on one PpmFrame act as successive frames with carried state.
template <typename T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Set up for a single-frame call: the block enabled, a 960x540 background inside a 1920x1080 image
// and a focus band of 100 to 150. The 0xEE fill makes an unwritten 32-bit field of fw read
// 0xEEEEEEEE, which the refusal tests look for.
struct VseFrame {
    VSE_Veldarium_TAG tuning;
    VSE_ProcessZeRur_In in{};
    VSE10_REG_TAG reg;
    _VseParameters fw;
    VseFrame() {
        SetDefaultVal_VSE_Veldarium(&tuning);
        tuning.en = 1;
        SetDefaultVal_VSE10_REG(&reg);
        std::memset(&fw, 0xEE, sizeof(fw));
        in.imageWidth = 1920;
        in.imageHeight = 1080;
        in.backgroundRoi = {960.0f, 540.0f, 10.0f, 20.0f};
        in.minFocusDisparity = 100.0f;
        in.maxFocusDisparity = 150.0f;
        in.blurRateScale = 1.0f;
        in.maxMapValue = 255;
    }
    // The single-frame flow needs the tuning and the multi-frame flow refuses it, so the pointer
    // follows in.isMmf at the moment of the call. A test that wants the wrong pairing has to call
    // VSE_ProcessZeRur directly.
    uint32_t Run() { return VSE_ProcessZeRur(in.isMmf ? nullptr : &tuning, &in, &reg, &fw); }
};

TEST(VseProcess, SingleFrameFocusTable) {
    struct Case {
        uint8_t maxMap;
        uint32_t index, value;
    };
    // The value is 4 inside the band, plus the distance to the nearer band edge outside it, capped
    // at maxMapValue. Index 50 gives 100 - 50 + 4 = 54 and index 255 gives 255 - 150 + 4 = 109. A
    // cap of 16 cuts that 54 to 16, and a cap of 2 lowers even the in-band 4.
    const Case cases[] = {{255, 100, 4}, {255, 150, 4}, {255, 125, 4}, {255, 99, 5},
                          {255, 50, 54}, {255, 200, 54}, {255, 255, 109}, {16, 50, 16}, {2, 120, 2}};
    for (const Case& c : cases) {
        VseFrame f;
        f.in.maxMapValue = c.maxMap;
        ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
        EXPECT_EQ(f.reg.map_lut[c.index], c.value) << c.index;
        EXPECT_EQ(f.reg.MAP_RANGE_START_1_LUMA, 512u);
        EXPECT_EQ(f.reg.MAP_RANGE_LEVEL_01_SCALE_CHROMA, 8u);
    }
    VseFrame f;
    f.tuning.feature_en = 1;
    f.tuning.map_lut_en = 1;
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    const _VseModuleCfg& cfg = f.fw.moduleCfg;
    EXPECT_EQ(cfg.BLEND_OUTPUT_SELECT, 1u);
    EXPECT_EQ(cfg.MAP_LUT_EN, 1u);
    EXPECT_EQ(cfg.UPSAMPLE_BG_IMAGE_EN, 0u);
    EXPECT_EQ(cfg.US_UPSAMPLE_LUMA_EN, 0u);
    // The input region is listed as width, height, x, y, so {960, 540, 10, 20} must arrive with x
    // 10 and height 540; a copy in another order would fail here.
    EXPECT_EQ(f.fw.bgRoi.x, 10.0f);
    EXPECT_EQ(f.fw.bgRoi.height, 540.0f);
    EXPECT_EQ(Validate_VSE10_REG(&f.reg), 0u);

    VseFrame g;
    // Chroma upsampling is on for feature 8 here but off for the same feature value in
    // MultiFrameTable, so the setting depends on the flow and not on feature_en alone.
    g.tuning.feature_en = 8;
    ASSERT_EQ(g.Run(), NC_LIB_SUCCESS);
    EXPECT_EQ(g.fw.moduleCfg.BLEND_OUTPUT_SELECT, 0u);
    EXPECT_EQ(g.fw.moduleCfg.UPSAMPLE_BG_IMAGE_EN, 1u);
    EXPECT_EQ(g.fw.moduleCfg.US_UPSAMPLE_CHROMA_EN, 1u) << "feature 8 outside the MMF flow";
}

TEST(VseProcess, DesharpTables) {
    struct Case {
        float strength;
        uint32_t select;
        uint32_t in, edge, dilated;  // edge and dilated entries after the call
    };
    const uint32_t kept = 77;
    // A scaled entry is the input times (1 - strength), rounded: 511 * 0.5 = 255.5 gives 256.
    // Select 0 scales the edge table and copies the dilated one unscaled, 1 writes only the edge
    // table, 2 only the dilated one, and 3 leaves both as they were.
    const Case cases[] = {
        {1.0f, 0, 300, 0, 300},       {0.0f, 0, 300, 300, 300}, {0.5f, 0, 128, 64, 128},
        {0.5f, 1, 511, 256, kept},    {0.5f, 2, 511, kept, 256}, {0.5f, 3, 511, kept, kept},
        {2.0f, 2, 100, kept, 0},  // a negative product gives 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        VseFrame f;
        f.tuning.desharp_strength = c.strength;
        f.tuning.desharp_map_select = c.select;
        for (auto& v : f.tuning.edge_map_lut_normalized) v = c.in;
        for (auto& v : f.tuning.dilated_map_lut_normalized) v = c.in;
        // No row computes 77, so an entry still at 77 shows that the call skipped that table.
        for (auto& v : f.reg.edge_map_lut) v = kept;
        for (auto& v : f.reg.dilated_map_lut) v = kept;
        ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
        EXPECT_EQ(f.reg.edge_map_lut[16], c.edge) << c.strength;
        EXPECT_EQ(f.reg.dilated_map_lut[0], c.dilated) << c.strength;
    }
}

TEST(VseProcess, MultiFrameTable) {
    struct Case {
        uint32_t frames;
        std::vector<std::pair<uint32_t, uint32_t>> entries;
    };
    // The numbers fit 256 * sqrt(i / (2 * frames)), cut to a whole number and capped at 255: 2
    // frames at index 3 give 221.7, so 221, and index 4 reaches 256, so 255. Above 64 frames one
    // index counts for four: 65 frames at index 1 give 256 * sqrt(4 / 130) = 44.9, so 44, where
    // the plain form would give 22.
    const Case cases[] = {
        {2, {{0, 0}, {1, 128}, {2, 181}, {3, 221}, {4, 255}, {255, 255}}},
        {64, {{1, 22}, {127, 254}, {128, 255}}},
        {65, {{1, 44}}},
        {1000, {{1, 11}, {255, 182}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        VseFrame f;
        f.in.isMmf = true;
        f.in.numFrames = c.frames;
        ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
        for (const auto& e : c.entries) EXPECT_EQ(f.reg.map_lut[e.first], e.second) << e.first;
        const _VseModuleCfg& cfg = f.fw.moduleCfg;
        // No tuning is passed in this flow, so these settings cannot come from the caller: the
        // block is enabled and feature 8 selected whatever the frame count.
        EXPECT_EQ(cfg.EN, 1u);
        EXPECT_EQ(cfg.FEATURE_EN, 8u);
        EXPECT_EQ(cfg.MAP_LUT_EN, 1u);
        EXPECT_EQ(cfg.US_UPSAMPLE_LUMA_EN, 1u);
        EXPECT_EQ(cfg.US_UPSAMPLE_CHROMA_EN, 0u);
        EXPECT_EQ(cfg.DILATE_FILTER, 1u);
        EXPECT_EQ(f.reg.MAP_RANGE_START_1_CHROMA, 1020u);
        EXPECT_EQ(f.reg.MAP_RANGE_LEVEL_01_SCALE_LUMA, 4u);
        EXPECT_EQ(f.reg.TARGET_U, 512u);
        EXPECT_EQ(f.reg.edge_map_lut[3], 128u);
        EXPECT_EQ(Validate_VSE10_REG(&f.reg), 0u);
    }
}

TEST(VseProcess, RefusalsKeepWhatWasWritten) {
    struct Case {
        const char* what;
        void (*change)(VseFrame&);
        // Kept apart from in.isMmf because the first two rows need the mismatch that Run() rules
        // out.
        bool passTuning;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"MMF with tuning", [](VseFrame& f) { f.in.isMmf = true; }, true,
         {"Veldarium should not be passed for MMF flow"}},
        {"single frame without tuning", [](VseFrame&) {}, false, {"NULL pointer: veldariumStruct"}},
        {"MMF with one frame", [](VseFrame& f) { f.in.isMmf = true, f.in.numFrames = 1; }, false,
         {"Unsupported number of frames for MMF: 1"}},
        {"missing map table", [](VseFrame& f) { f.in.useMapLut = true; }, true, {"NULL pointer: frameCtx.mapLut"}},
        {"reversed band", [](VseFrame& f) { f.in.minFocusDisparity = 151.0f; }, true,
         {"minFocusDiparity (151.000000) should be smaller or equal to maxFocusDisparity (150.000000) "}},
        {"background too wide", [](VseFrame& f) { f.in.backgroundRoi.width = 1920.5f; }, true,
         {"backgroundRoi 1920.500000x540.000000 is bigger than imageWidth: 1920x1080 - Background image Downscaling "
          "is not supported"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VseFrame f;
        c.change(f);
        zubtest::LogCapture log;
        EXPECT_EQ(VSE_ProcessZeRur(c.passTuning ? &f.tuning : nullptr, &f.in, &f.reg, &f.fw), NC_LIB_INVALID_INPUT);
        EXPECT_EQ(regtest::Messages(log), c.messages);
    }
    // After a background failure the settings and targets are written, the map fields are not.
    VseFrame f;
    // One line more than the image has. The size comparison comes after the region is copied, so a
    // caller that gets this error cannot take reg and fw to be unchanged.
    f.in.backgroundRoi.height = 1081.0f;
    f.tuning.target_y = 9;
    f.reg.map_lut[7] = 200;
    ASSERT_EQ(f.Run(), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(f.reg.TARGET_Y, 9u);
    EXPECT_EQ(f.fw.bgRoi.height, 1081.0f);
    EXPECT_EQ(f.fw.moduleCfg.MAP_LUT_EN, 0xEEEEEEEEu);
    EXPECT_EQ(f.reg.map_lut[7], 200u);
    // The limit is inclusive and only the size is compared: the region still starts at (10, 20),
    // and that position plays no part in the check.
    VseFrame exact;
    exact.in.backgroundRoi.width = 1920.0f;
    exact.in.backgroundRoi.height = 1080.0f;
    EXPECT_EQ(exact.Run(), NC_LIB_SUCCESS);

    // A disabled block: only the five copied settings are written.
    VseFrame off;
    off.tuning.en = 0;
    off.tuning.feature_en = 3;
    // Wider than the image, so the success below shows that the region check is not reached when
    // en is 0.
    off.in.backgroundRoi.width = 5000.0f;
    const VseFrame before = off;
    ASSERT_EQ(off.Run(), NC_LIB_SUCCESS);
    EXPECT_TRUE(SameBytes(off.reg, before.reg));
    EXPECT_EQ(off.fw.moduleCfg.EN, 0u);
    EXPECT_EQ(off.fw.moduleCfg.FEATURE_EN, 3u);
    EXPECT_EQ(off.fw.moduleCfg.BLEND_OUTPUT_SELECT, 0xEEEEEEEEu);

    const char* names[] = {"ctx", "regStruct", "fwStruct"};
    // One pointer is dropped per round and the single message must name it, so the order of names
    // has to match the numbers compared in the call.
    for (int missing = 0; missing < 3; ++missing) {
        VseFrame g;
        zubtest::LogCapture log;
        EXPECT_EQ(VSE_ProcessZeRur(&g.tuning, missing == 0 ? nullptr : &g.in, missing == 1 ? nullptr : &g.reg,
                                   missing == 2 ? nullptr : &g.fw),
                  NC_LIB_INVALID_INPUT);
        EXPECT_EQ(regtest::Messages(log), std::vector<std::string>{std::string("NULL pointer: ") + names[missing]});
    }
}

TEST(VseProcess, UnusableBackgroundRegionIsRefusedBeforeItIsCopied) {
    // Comparisons such as "bigger than the image" are false for NaN, so the size check alone would
    // let it through; a separate test for finite values is needed, and it must come before the
    // copy.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        VSE_BackgroundRoi roi;
        const char* message;
    };
    const Case cases[] = {
        {"NaN width", {nan, 540.0f, 10.0f, 20.0f},
         "backgroundRoi nanx540.000000 at (10.000000, 20.000000) is not a finite region of non-negative size"},
        {"NaN height", {960.0f, nan, 10.0f, 20.0f},
         "backgroundRoi 960.000000xnan at (10.000000, 20.000000) is not a finite region of non-negative size"},
        {"negative width", {-1.0f, 540.0f, 10.0f, 20.0f},
         "backgroundRoi -1.000000x540.000000 at (10.000000, 20.000000) is not a finite region of non-negative size"},
        {"negative height", {960.0f, -0.5f, 10.0f, 20.0f},
         "backgroundRoi 960.000000x-0.500000 at (10.000000, 20.000000) is not a finite region of non-negative size"},
        {"infinite x", {960.0f, 540.0f, inf, 20.0f},
         "backgroundRoi 960.000000x540.000000 at (inf, 20.000000) is not a finite region of non-negative size"},
        {"infinite y", {960.0f, 540.0f, 10.0f, -inf},
         "backgroundRoi 960.000000x540.000000 at (10.000000, -inf) is not a finite region of non-negative size"},
        {"NaN x", {960.0f, 540.0f, nan, 20.0f},
         "backgroundRoi 960.000000x540.000000 at (nan, 20.000000) is not a finite region of non-negative size"},
        // An infinite width is bigger than the image: the size comparison refuses it.
        {"infinite width", {inf, 540.0f, 10.0f, 20.0f},
         "backgroundRoi infx540.000000 is bigger than imageWidth: 1920x1080 - Background image Downscaling is not "
         "supported"},
    };
    for (bool mmf : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (mmf ? " (MMF)" : ""));
            VseFrame f;
            f.in.isMmf = mmf;
            // A valid frame count keeps the MMF rounds clear of the frame-count refusal, so the
            // region is the only faulty input.
            f.in.numFrames = 4;
            f.in.backgroundRoi = c.roi;
            // The infinite width is caught only by the size comparison, which follows the copy, so
            // the checks for untouched output do not apply to it.
            const bool refusedBeforeCopy = std::string(c.what) != "infinite width";
            zubtest::LogCapture log;
            EXPECT_EQ(f.Run(), NC_LIB_INVALID_INPUT);
            EXPECT_EQ(regtest::Messages(log), std::vector<std::string>{c.message});
            if (refusedBeforeCopy) {
                EXPECT_EQ(f.fw.moduleCfg.BLEND_OUTPUT_SELECT, 0xEEEEEEEEu);
                const uint32_t untouched[4] = {0xEEEEEEEEu, 0xEEEEEEEEu, 0xEEEEEEEEu, 0xEEEEEEEEu};
                EXPECT_EQ(std::memcmp(&f.fw.bgRoi, untouched, sizeof(untouched)), 0);
            }
        }
    }
    // A zero-size region at a finite, even negative, position is usable.
    VseFrame f;
    f.in.backgroundRoi = {0.0f, 0.0f, -4.0f, 0.0f};
    EXPECT_EQ(f.Run(), NC_LIB_SUCCESS);
    EXPECT_EQ(f.fw.bgRoi.x, -4.0f);
}

TEST(PpmTable, ClosedForms) {
    struct Case {
        const char* what;
        float threshold;
        unsigned char high;
        float rate;
        unsigned char low;
        std::vector<std::pair<uint32_t, uint32_t>> entries;
    };
    // With a low of 0, an entry below the threshold is (threshold - i) * rate, limited to high,
    // and from the threshold on it is low. In the steep row the ramp starts at 100 - 200 / 10 =
    // 80, so index 81 gives 19 * 10 = 190 and index 99 gives 10. In the first row it would start
    // at 128 - 255, below 0, so the table begins partway down, at 128. A low above high yields
    // high everywhere.
    const Case cases[] = {
        {"full strength", 128, 255, 1.0f, 0, {{0, 128}, {1, 127}, {127, 1}, {128, 0}, {255, 0}}},
        {"zero rate", 128, 200, 0.0f, 30, {{0, 30}, {255, 30}}},
        {"low above high", 128, 10, 1.0f, 30, {{0, 10}, {200, 10}}},
        {"threshold 0", 0, 255, 1.0f, 7, {{0, 7}, {255, 7}}},
        {"steep ramp", 100, 200, 10.0f, 0, {{0, 200}, {79, 200}, {80, 200}, {81, 190}, {90, 100}, {99, 10}, {100, 0}}},
        {"threshold beyond the table", 300, 255, 1.0f, 0, {{44, 255}, {45, 255}, {46, 254}, {255, 45}}},
        // The ramp would start after its end: it starts at 0, and its values beyond a byte are clamped.
        {"start past end", 100.5f, 255, 1000.0f, 0, {{0, 255}, {99, 255}, {100, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char lut[256];
        std::memset(lut, 0xAA, sizeof(lut));
        CalcPpToMapLut(c.threshold, c.high, c.rate, c.low, lut);
        for (const auto& e : c.entries) EXPECT_EQ(lut[e.first], e.second) << e.first;
    }
}

// Set up so that the strength is 1 after one call: one face of area 160000 in a domain of 307200,
// confidence 255, and resetState on, so the zeroed ctx is not used as history. A test of carried
// state must clear resetState, or the reset replaces the ctx it prepared.
struct PpmFrame {
    PPM_Veldarium_TAG tuning;
    PpmFaceRoiInfo faces{};
    PPM_ProcessZeRur_In in{};
    ppmContext ctx{};
    unsigned char lut[256];
    PpmFrame() {
        SetDefaultVal_PPM_Veldarium(&tuning);
        faces.numFaces = 1;
        faces.faceRoi[0].faceWidth = 400;
        faces.faceRoi[0].faceHeight = 400;
        in.resetState = true;
        in.globalConfidence = 255;
        in.fdDomainWidth = 640;
        in.fdDomainHeight = 480;
        in.faceRoiData = &faces;
        std::memset(lut, 0xAA, sizeof(lut));
    }
    uint32_t Run() { return PPM_ProcessZeRur(&tuning, &in, &ctx, lut); }
};

TEST(PpmProcess, StrengthStatesAndTable) {
    PpmFrame f;
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    EXPECT_EQ(f.ctx.blurStrength, 1.0f);
    EXPECT_EQ(f.lut[0], 128);
    EXPECT_EQ(f.lut[127], 1);
    EXPECT_EQ(f.lut[128], 0);

    // Low confidence: the strength falls by a fifth per frame and stops at 0.
    f.in.resetState = false;
    f.in.globalConfidence = 10;
    const float falls[] = {0.8f, 0.6f, 0.4f, 0.2f, 0.0f, 0.0f};
    for (float expected : falls) {
        ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
        EXPECT_NEAR(f.ctx.blurStrength, expected, 1e-6f);
    }
    EXPECT_FALSE(f.ctx.globalConfState);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(f.lut[i], 0) << "strength 0: min(high, low)";
    // In the dead band the state is kept (still clear); above it the strength climbs back.
    f.in.globalConfidence = 150;
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    EXPECT_FALSE(f.ctx.globalConfState);
    // One above the high threshold of 192. Five steps of 0.2 bring the strength back to 1 and the
    // sixth meets the clamp, so the exact comparison does not depend on rounding in the sum.
    f.in.globalConfidence = 193;
    for (int frame = 1; frame <= 6; ++frame) ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    EXPECT_EQ(f.ctx.blurStrength, 1.0f);

    // A second, much smaller face clears the ratio state.
    PpmFrame g;
    // The areas become 160000 and 10000. Reset and step happen in the same call: 1 from the reset,
    // less one step of 0.2, gives 0.8.
    g.faces.numFaces = 2;
    g.faces.faceRoi[1].faceWidth = 100;
    g.faces.faceRoi[1].faceHeight = 100;
    ASSERT_EQ(g.Run(), NC_LIB_SUCCESS);
    EXPECT_FALSE(g.ctx.faceRatioState);
    EXPECT_NEAR(g.ctx.blurStrength, 0.8f, 1e-6f);

    // No faces: an all-zero table while the states still update.
    PpmFrame h;
    h.faces.numFaces = 0;
    ASSERT_EQ(h.Run(), NC_LIB_SUCCESS);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(h.lut[i], 0);

    // Disabled: the identity, the context reset but not stepped.
    PpmFrame off;
    off.tuning.enable = 0;
    // Confidence 0 would clear globalConfState if the states were stepped, and ctx starts zeroed,
    // so the true expected below can come only from the reset.
    off.in.globalConfidence = 0;
    ASSERT_EQ(off.Run(), NC_LIB_SUCCESS);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(off.lut[i], i);
    EXPECT_TRUE(off.ctx.globalConfState);
}

TEST(PpmFaceSizes, LargestSmallestWithoutWrap) {
    FaceROIData faces[4] = {};
    // The first three areas are 100, 900 and 20, so neither extreme comes first. The last is
    // 4900000000, above the 32-bit maximum of 4294967295; wrapped, it would read 605032704.
    const uint32_t dims[4][2] = {{10, 10}, {30, 30}, {5, 4}, {70000, 70000}};
    for (int i = 0; i < 4; ++i) faces[i].faceWidth = dims[i][0], faces[i].faceHeight = dims[i][1];
    // Starting from 1 shows that a count of 0 writes zeros and does not leave the result alone.
    FaceSizes s{1, 1};
    CalcFaceSizes(faces, 0, s);
    EXPECT_EQ(s.largest, 0u);
    EXPECT_EQ(s.smallest, 0u);
    CalcFaceSizes(faces, 3, s);
    EXPECT_EQ(s.largest, 900u);
    EXPECT_EQ(s.smallest, 20u);
    // 70000^2 does not fit 32 bits: the largest area, not a wrapped small one.
    CalcFaceSizes(faces, 4, s);
    EXPECT_EQ(s.largest, 4294967295u);
    EXPECT_EQ(s.smallest, 20u);
}

// A strength outside 0..1 carried in the caller's state is clamped by the step (7 to 1, -3 to 0); a
// NaN one restarts from 0 instead of staying NaN for good, whether the states rise or fall and also
// with the block disabled.
TEST(PpmProcess, CarriedStrengthIsClampedAndANanOneRestartsFromNone) {
    struct Carried {
        float strength;
        uint8_t confidence;
        uint32_t enable;
        float after;
    };
    // The NaN is replaced before the step, so a rising frame ends at 0 + 0.2 and a falling one at
    // 0. With enable 0 no step is taken, which is why 0.25 stays 0.25 even at confidence 10.
    const Carried carried[] = {{7.0f, 255, 1, 1.0f},
                               {-3.0f, 10, 1, 0.0f},
                               {std::numeric_limits<float>::quiet_NaN(), 255, 1, 0.2f},
                               {std::numeric_limits<float>::quiet_NaN(), 10, 1, 0.0f},
                               {std::numeric_limits<float>::quiet_NaN(), 255, 0, 0.0f},
                               // Mended: a disabled frame kept an infinite or out-of-range
                               // carried strength; it is kept within 0 to 1.
                               {std::numeric_limits<float>::infinity(), 255, 0, 1.0f},
                               {-std::numeric_limits<float>::infinity(), 255, 0, 0.0f},
                               {7.0f, 10, 0, 1.0f},
                               {0.25f, 10, 0, 0.25f}};
    for (const Carried& c : carried) {
        SCOPED_TRACE(testing::Message() << c.strength << " confidence " << int(c.confidence) << " enable "
                                        << c.enable);
        PpmFrame k;
        k.in.resetState = false;
        k.in.globalConfidence = c.confidence;
        k.tuning.enable = c.enable;
        k.ctx = {c.strength, true, true, true};
        ASSERT_EQ(k.Run(), NC_LIB_SUCCESS);
        EXPECT_NEAR(k.ctx.blurStrength, c.after, 1e-6f);
    }
}

TEST(PpmProcess, RefusalsAndUnsafeInputs) {
    struct Case {
        const char* what;
        void (*change)(PpmFrame&);
        const char* message;
    };
    // The first four rows move one bound past the default of its partner, such as 200 over 192.
    // The defaults therefore appear in the messages, and changing one means changing the text
    // here.
    const Case cases[] = {
        {"confidence thresholds", [](PpmFrame& f) { f.tuning.global_conf_low_thresh = 200; },
         "global_conf_low_thresh (200) is greater than global_conf_high_thresh (192)"},
        {"ratio thresholds", [](PpmFrame& f) { f.tuning.face_min_max_ratio_low = 0.9f; },
         "face_min_max_ratio_low (0.900000) is greater than face_min_max_ratio_high (0.750000)"},
        {"portion thresholds", [](PpmFrame& f) { f.tuning.face_roi_portion_low_thresh = 0.5f; },
         "face_roi_portion_low_thresh (0.500000) is greater than face_roi_portion_high_thresh (0.000000)"},
        {"blur values", [](PpmFrame& f) { f.tuning.min_blur_val = 256; },
         "min_blur_val (256) is greater than max_blur_val (255)"},
        {"domain", [](PpmFrame& f) { f.in.fdDomainHeight = 0; }, "Invalid FD domain resolution (640x0)"},
        {"face count", [](PpmFrame& f) { f.faces.numFaces = 11; }, "Invalid face ROI count: 11 > MaxFaceROIs (10)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PpmFrame f;
        // resetState is on in this frame, so an unchanged ctx shows that validation comes before
        // the reset as well as before the table is written.
        f.ctx = {0.25f, false, true, false};
        c.change(f);
        const ppmContext before = f.ctx;
        zubtest::LogCapture log;
        EXPECT_EQ(f.Run(), NC_LIB_INVALID_INPUT);
        EXPECT_EQ(regtest::Messages(log), std::vector<std::string>{c.message});
        EXPECT_TRUE(SameBytes(f.ctx, before));
        EXPECT_EQ(f.lut[0], 0xAA);
    }

    const char* names[] = {"veldariumStruct", "swInputs", "swInputs->faceRoiData", "mapLut", "context"};
    for (int missing = 0; missing < 5; ++missing) {
        PpmFrame f;
        // The face pointer is a field of the inputs, so this round clears the field; the other
        // four pass a null argument.
        if (missing == 2) f.in.faceRoiData = nullptr;
        zubtest::LogCapture log;
        EXPECT_EQ(PPM_ProcessZeRur(missing == 0 ? nullptr : &f.tuning, missing == 1 ? nullptr : &f.in,
                                   missing == 4 ? nullptr : &f.ctx, missing == 3 ? nullptr : f.lut),
                  NC_LIB_INVALID_INPUT);
        EXPECT_EQ(regtest::Messages(log), std::vector<std::string>{std::string("NULL pointer: ") + names[missing]});
    }

    // Unvalidated values: no division by a zero frame count, bytes clamped to 255, a domain whose
    // area passes 32 bits.
    PpmFrame z;
    // With no frames to spread it over, the whole change happens in one call, from 0.5 to 1.
    z.tuning.num_frames_grad_blur = 0;
    z.in.resetState = false;
    z.ctx = {0.5f, true, true, true};
    ASSERT_EQ(z.Run(), NC_LIB_SUCCESS);
    EXPECT_EQ(z.ctx.blurStrength, 1.0f);
    PpmFrame big;
    // Cut to a byte without clamping, 1000 would become 232 and the 300 below would become 44.
    big.tuning.max_blur_val = 1000;
    big.tuning.min_blur_val = 300;
    big.tuning.min_foreground_probability = 50;
    ASSERT_EQ(big.Run(), NC_LIB_SUCCESS);
    EXPECT_EQ(big.lut[0], 255);
    EXPECT_EQ(big.lut[255], 255);
    PpmFrame wide;
    wide.in.fdDomainWidth = 100000;
    wide.in.fdDomainHeight = 100000;
    // Both bounds are raised together because a low bound above the high one is refused, while
    // equal bounds pass. The face covers 160000 / 10000000000 = 0.000016 of the domain, far under
    // 0.5.
    wide.tuning.face_roi_portion_low_thresh = 0.5f;
    wide.tuning.face_roi_portion_high_thresh = 0.5f;
    ASSERT_EQ(wide.Run(), NC_LIB_SUCCESS);
    EXPECT_FALSE(wide.ctx.facePortionState) << "a tiny share of a wide domain";
}

}  // namespace
