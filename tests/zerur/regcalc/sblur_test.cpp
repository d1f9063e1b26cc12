// SBLUR: the shape tables against their own weights and SRI sums, the radius and weight-boost
// tables, the work modes and how they change the BLUR records, the heart's missing radius 16,
// and the output check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/processsblur.h"

namespace {

// Compares raw bytes, padding included. T may be an array, in which case sizeof covers all its
// elements: SameBytes on a Frame's reg compares the records of both passes.
template <typename T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// One shape's tables. Rows are half-open: a line covers the taps from left up to but not including
// right, so its width is right - left.
struct Kind {
    const char* name;
    const int32_t* left;
    const uint32_t* right;
    uint32_t radii;  // radii with rows
    const uint32_t* weights;
    const int32_t* sri;
    // When set, each row reaches equally far both ways: the last tap, right - 1, equals -left.
    bool symmetric;
};
// The order matters: the position is the value of ctx.shape, and WeightBoostClampsAndShapeTables
// indexes this array with it. The two disks share one SRI table.
const Kind kKinds[] = {
    {"disk1", MASK_LEFT_disk1, MASK_RIGHT_disk1, 16, MASK_WEIGHTS_disk1, SRI_MASK_disk, true},
    {"disk2", MASK_LEFT_disk2, MASK_RIGHT_disk2, 16, MASK_WEIGHTS_disk2, SRI_MASK_disk, true},
    {"heart", MASK_LEFT_heart, MASK_RIGHT_heart, 15, MASK_WEIGHTS_heart, SRI_MASK_heart, false},
    {"rhombus", MASK_LEFT_rhombus, MASK_RIGHT_rhombus, 16, MASK_WEIGHTS_rhombus, SRI_MASK_rhombus, true},
};

uint32_t Round65536Over(uint32_t n) { return static_cast<uint32_t>(std::lround(65536.0 / n)); }

TEST(SblurShapeTables, WeightsMatchTheirOwnShapes) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        // Radius 0 is a single tap with the full weight. It has no rows in the mask tables, which
        // start at radius 1.
        EXPECT_EQ(k.weights[0], 65536u);
        for (uint32_t r = 1; r <= k.radii; ++r) {
            // Radius r owns r + 1 rows, so the rows before it number 2 + 3 + ... + r = (r - 1)(r +
            // 2) / 2. Radius 2 starts at 2, radius 3 at 5 and radius 16 at 135. Its 17 rows end at
            // 152.
            const uint32_t first = (r - 1) * (r + 2) / 2;
            uint32_t taps = 0;
            for (uint32_t line = 0; line <= r; ++line) {
                const int32_t left = k.left[first + line];
                const int32_t right = static_cast<int32_t>(k.right[first + line]);
                EXPECT_GE(left, -16);
                EXPECT_LE(left, 0);
                EXPECT_GE(right, 0);
                EXPECT_LE(right, 17);
                // Has to hold before the width is used: the difference is cast to unsigned below,
                // and a negative one would wrap to a huge tap count.
                ASSERT_GT(right, left);
                if (k.symmetric) { EXPECT_EQ(right - 1, -left) << "radius " << r << " line " << line; }
                // Lines 0 to r - 1 occur on both sides of line r.
                taps += static_cast<uint32_t>(right - left) * (line < r ? 2u : 1u);
            }
            EXPECT_EQ(k.weights[r], Round65536Over(taps)) << "radius " << r << " taps " << taps;
        }
        // Radius 1 is the same five-tap cross in every kind.
        EXPECT_EQ(k.left[0], 0);
        EXPECT_EQ(k.left[1], -1);
        EXPECT_EQ(k.right[0], 1u);
        EXPECT_EQ(k.right[1], 2u);
        EXPECT_EQ(k.weights[1], 13107u);
    }
    // The heart has no rows for radius 16; its weight still matches its stated 735 taps.
    EXPECT_EQ(sizeof(MASK_LEFT_heart) / sizeof(MASK_LEFT_heart[0]), 135u);
    // 65536 / 735 is about 89.2, so the entry is 89. It has to be checked apart from the loop
    // above, which stops at 15 for the heart.
    EXPECT_EQ(MASK_WEIGHTS_heart[16], Round65536Over(735));
    // A fixed anchor beside the computed checks: 5041 is 65536 / 13, which gives the disk 13 taps
    // at radius 2.
    EXPECT_EQ(MASK_WEIGHTS_disk1[2], 5041u);
}

TEST(SblurShapeTables, SriSetsSumToZeroWithNonNegativePrefixes) {
    // Start indices of the nine sets, with the end index 58 as the tenth value. The sets come in
    // three groups: two of 4 entries from 0, three of 6 from 8, and four of 8 from 26.
    const uint32_t setStart[] = {0, 4, 8, 14, 20, 26, 34, 42, 50, 58};
    for (const int32_t* sri : {SRI_MASK_disk, SRI_MASK_heart, SRI_MASK_rhombus}) {
        for (uint32_t s = 0; s < 9; ++s) {
            int32_t sum = 0;
            for (uint32_t i = setStart[s]; i < setStart[s + 1]; ++i) {
                sum += sri[i];
                // The last prefix is the whole set and is left to the zero check below. That
                // leaves 58 - 9 = 49 prefixes, the number the output check counts further down.
                if (i + 1 < setStart[s + 1]) { EXPECT_GE(sum, 0) << "set " << s; }
            }
            EXPECT_EQ(sum, 0) << "set " << s;
        }
    }
}

// A frame after the BLUR and JBU calculations, ready for SBLUR: BLUR passes 0 and 1 run with JBU
// in joint upscale mode.
struct Frame {
    SBLUR_Veldarium_v10_TAG tuning[2];
    // Work mode first, then shape: work mode 0 with the shape disk1.
    ZERUR_CONTEXT_SBLUR ctx{0, 0};
    BLUR_Veldarium_TAG blurTuning[3];
    BLUR10_REG_TAG blurReg[3];
    _BlurParameters blurFw;
    SBLUR10_REG_TAG reg[2];
    _SblurParameters fw;

    // Runs the real BLUR calculation instead of filling its records by hand, because SBLUR reads
    // and changes those results. Tests alter the members after construction and before Run, so a
    // change to a BLUR record is not overwritten.
    Frame() {
        BLUR_ProcessZeRur_In in{};
        in.minFocusDisparity = in.maxFocusDisparity = 50.0f;
        in.blurRateScale = 1.0f;
        in.maxMapValue = 255;
        for (uint32_t p = 0; p < 3; ++p) {
            SetDefaultVal_BLUR_Veldarium(&blurTuning[p]);
            SetDefaultVal_BLUR10_REG(&blurReg[p]);
            blurTuning[p].jbu_en = 1;
        }
        blurTuning[1].en = blurTuning[1].pass_en = 1;
        blurTuning[0].pass_en = 1;
        // Cleared before the BLUR calculation, so a field that it does not write is 0 instead of
        // indeterminate.
        std::memset(&blurFw, 0, sizeof(blurFw));
        // EXPECT and not ASSERT, because the fatal gtest assertions return from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(BLUR_ProcessZeRur(blurTuning, &in, blurReg, &blurFw), NC_LIB_SUCCESS);
        // The joint filter fields are set by hand for every pass, after BLUR has run. SBLUR
        // refuses a pass unless both are 1 together with JBU_EN, as the refusal cases show.
        for (auto& pass : blurFw.passParams) pass.jfilterCfg.jFilterEn = pass.jfilterCfg.jFilterMode = 1;
        for (uint32_t p = 0; p < 2; ++p) {
            SetDefaultVal_SBLUR_Veldarium_v10(&tuning[p]);
            tuning[p].en = 1;
            SetDefaultVal_SBLUR10_REG(&reg[p]);
        }
        // A recognisable fill: a field that still reads 0xEEEEEEEE after Run was not written by
        // SBLUR.
        std::memset(&fw, 0xEE, sizeof(fw));
    }
    // Besides reg and fw this can change blurReg and blurFw, so a test that needs the BLUR state
    // as it was must copy the Frame first.
    uint32_t Run() { return SBLUR_ProcessZeRur(tuning, &ctx, blurTuning, blurReg, &blurFw, reg, &fw); }
    // Returns the number of failed checks, not a status code, and reads the context, registers and
    // pass parameters as they stand.
    uint32_t Check() const { return SBLUR_ValidateZeRurOutputs(&ctx, reg, &fw); }
};

// The radius table of `start` against a BLUR pass whose reference start (start 2 for pass 0,
// start 0 for pass 1) is `reference`, written over a record of 0x77 bytes.
uint32_t RadiusTable(uint32_t start, uint32_t reference, unsigned pass, SBLUR10_REG_TAG& reg) {
    SBLUR_Veldarium_v10_TAG t;
    SetDefaultVal_SBLUR_Veldarium_v10(&t);
    t.blur_val_to_start_radius = start;
    BLUR10_REG_TAG blur;
    SetDefaultVal_BLUR10_REG(&blur);
    // Just one of the two starts gets the reference and the other is 0, so a refusal shows that
    // the pass read the right one.
    blur.MAP_RANGE_START_2_LUMA = pass == 0 ? reference : 0;
    blur.MAP_RANGE_START_0_LUMA = pass == 1 ? reference : 0;
    std::memset(&reg, 0x77, sizeof(reg));
    return SBLUR_CalcRadLut(&t, &blur, pass, &reg);
}

TEST(SblurRadiusTable, StartsStepsAndTheLastRadius) {
    struct Case {
        uint32_t start;
        std::vector<std::pair<uint32_t, uint32_t>> entries;  // index, radius
    };
    // The entries fit a step of (256 - start) / 16 rounded to nearest and a radius of (v - start)
    // / step + 1, capped at 16. Start 32 has step 14, so 46 gives radius 2 and 242 gives 16. Start
    // 105 has step 9, where 249 would reach 17 without the cap. Start 232 rounds 1.5 up to 2 and
    // ends at 12. From 250 the step rounds to 0, and every value from the start on gets 16.
    const Case cases[] = {
        {32, {{0, 0}, {31, 0}, {32, 1}, {45, 1}, {46, 2}, {241, 15}, {242, 16}, {255, 16}}},
        {105, {{104, 0}, {105, 1}, {113, 1}, {239, 15}, {240, 16}, {248, 16}, {249, 16}, {255, 16}}},
        {250, {{249, 0}, {250, 16}, {255, 16}}},
        {232, {{231, 0}, {232, 1}, {233, 1}, {234, 2}, {254, 12}, {255, 12}}},
        {0, {{0, 1}, {15, 1}, {16, 2}, {240, 16}, {255, 16}}},
        {255, {{254, 0}, {255, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        SBLUR10_REG_TAG reg;
        ASSERT_EQ(RadiusTable(c.start, 0, 0, reg), NC_LIB_SUCCESS);
        for (const auto& e : c.entries) EXPECT_EQ(reg.RADIUS_LUT[e.first], e.second) << e.first;
        // Also makes the next check enough: in a table that does not decrease, a last entry of at
        // most 16 bounds all the others.
        for (uint32_t v = 1; v < 256; ++v) ASSERT_GE(reg.RADIUS_LUT[v], reg.RADIUS_LUT[v - 1]) << v;
        EXPECT_LE(reg.RADIUS_LUT[255], 16u);
    }

    struct Failure {
        uint32_t start, reference;
        unsigned pass;
        const char* message;
    };
    const Failure failures[] = {
        {15, 64, 0, "blur_val_to_start_radius (15) must not be smaller than map_range_start_all_passes_2 (64)"},
        {15, 64, 1, "blur_val_to_start_radius (15) must not be smaller than map_range_start_all_passes_2 (64)"},
        // Past the 256 entries of the table.
        {256, 64, 0, "blur_val_to_start_radius (256) must be at most 255"},
        {0xFFFFFFFFu, 0, 0, "blur_val_to_start_radius (4294967295) must be at most 255"},
    };
    for (const Failure& c : failures) {
        SCOPED_TRACE(c.start);
        SBLUR10_REG_TAG reg;
        SBLUR10_REG_TAG before;
        std::memset(&before, 0x77, sizeof(before));
        zubtest::LogCapture log;
        EXPECT_EQ(RadiusTable(c.start, c.reference, c.pass, reg), NC_LIB_INVALID_INPUT);
        EXPECT_EQ(regtest::Messages(log), std::vector<std::string>{c.message});
        // A refused start must leave the whole record alone, including the fields beside the
        // radius table.
        EXPECT_TRUE(SameBytes(reg, before));
    }
    // 16 is the smallest start the full pass's start 64 allows.
    SBLUR10_REG_TAG reg;
    // The reference is on a scale four times as fine: 64 / 4 = 16 passes, while 15 is refused
    // above.
    EXPECT_EQ(RadiusTable(16, 64, 0, reg), NC_LIB_SUCCESS);
}

TEST(SblurProcess, FullPassOnlyWithTheMapFromDc4) {
    Frame f;
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    const _SblurPassParameters& p0 = f.fw.passParams[0];
    EXPECT_EQ(p0.EN, 1u);
    EXPECT_EQ(p0.MAP_BOOST_EN, 1u);
    EXPECT_EQ(p0.WEIGHT_BOOST_EN, 1u);
    EXPECT_EQ(p0.MAP_LUT_EN, 1u);
    EXPECT_EQ(p0.SRI_EN, 1u);
    const _SblurPassParameters cleared{};
    // Pass 1 is cleared as a whole, which shows against the 0xEE fill. For passes 2 and 3 the
    // lines below check EN alone.
    EXPECT_TRUE(SameBytes(f.fw.passParams[1], cleared)) << "pass 1 off in work mode 0";
    EXPECT_EQ(f.fw.passParams[2].EN, 0u);
    EXPECT_EQ(f.fw.passParams[3].EN, 0u);
    // The map table moves from BLUR to SBLUR; the DC4 pass serves the full pass's map.
    EXPECT_EQ(f.blurFw.passParams[0].moduleCfg.MAP_LUT_EN, 0u);
    EXPECT_EQ(std::memcmp(f.reg[0].MAP_LUT, f.blurReg[0].map_lut, sizeof(f.reg[0].MAP_LUT)), 0);
    EXPECT_EQ(f.blurFw.passParams[0].moduleCfg.UPSAMPLE_DC4_EN, 1u);
    const _BlurModuleCfg& dc4 = f.blurFw.passParams[1].moduleCfg;
    EXPECT_EQ(dc4.BLEND_OUTPUT_SELECT, 1u);
    EXPECT_EQ(dc4.MAP_LUT_EN, 0u);
    EXPECT_EQ(dc4.UPSAMPLE_DC4_EN, 0u);
    // The default start is 32, so the last value below it still has radius 0.
    EXPECT_EQ(f.reg[0].RADIUS_LUT[31], 0u);
    EXPECT_EQ(f.reg[0].RADIUS_LUT[255], 16u);
    EXPECT_EQ(f.reg[0].BRIGHTNESS_THRESH_FORMAP, 900u);
    // The disk1 weight boosts.
    const uint32_t boost[17] = {64, 64, 64, 64, 64, 97, 136, 179, 236, 304, 380, 452, 528, 635, 736, 856, 960};
    EXPECT_EQ(std::memcmp(f.reg[0].WEIGHT_BOOST, boost, sizeof(boost)), 0);
    zubtest::LogCapture log;
    EXPECT_EQ(f.Check(), 0u) << log.Dump();
}

TEST(SblurProcess, WeightBoostClampsAndShapeTables) {
    Frame f;
    f.tuning[0].weight_boost_factor = 2.0f;
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    // The register limit is 1023. Radius 12 has 528 with the default factor, so doubling it would
    // pass the limit, and the larger radii go further beyond it.
    for (uint32_t k = 12; k <= 16; ++k) EXPECT_EQ(f.reg[0].WEIGHT_BOOST[k], 1023u) << k;
    // Not twice the 452 of the default run, which would be 904: the table is not a scaled copy of
    // the already rounded values.
    EXPECT_EQ(f.reg[0].WEIGHT_BOOST[11], 905u);

    // disk2 and rhombus have rows for all 16 radii, so the register size can be used for the
    // comparison. The heart's table is shorter and would be read past its end, so it has a test of
    // its own.
    for (int32_t shape : {1, 3}) {
        Frame g;
        g.ctx.shape = shape;
        ASSERT_EQ(g.Run(), NC_LIB_SUCCESS);
        const Kind& k = kKinds[shape];
        EXPECT_EQ(std::memcmp(g.reg[0].MASK_LEFT, k.left, sizeof(g.reg[0].MASK_LEFT)), 0);
        EXPECT_EQ(std::memcmp(g.reg[0].MASK_RIGHT, k.right, sizeof(g.reg[0].MASK_RIGHT)), 0);
        EXPECT_EQ(std::memcmp(g.reg[0].MASK_WEIGHTS, k.weights, sizeof(g.reg[0].MASK_WEIGHTS)), 0);
        EXPECT_EQ(std::memcmp(g.reg[0].SRI_MASK, k.sri, sizeof(g.reg[0].SRI_MASK)), 0);
    }
}

TEST(SblurProcess, HeartHasNoRadius16) {
    // The default start 32 gives radius 16 from 242 on: refused, the shape tables untouched.
    Frame f;
    f.ctx.shape = 2;
    // Taken before Run, so the comparison below shows that the refusal came before the mask rows
    // were copied.
    const SBLUR10_REG_TAG before = f.reg[0];
    zubtest::LogCapture log;
    EXPECT_EQ(f.Run(), NC_LIB_INVALID_INPUT);
    // Two messages in this order: the cause, then the caller's note with the pass number.
    EXPECT_EQ(regtest::Messages(log),
              (std::vector<std::string>{"heart shape has no mask for radius 16: RADIUS_LUT must stay at most 15",
                                        "Failed SBLUR processing for pass 0"}));
    EXPECT_EQ(std::memcmp(f.reg[0].MASK_LEFT, before.MASK_LEFT, sizeof(before.MASK_LEFT)), 0);

    // Start 232 steps by 2 and ends at radius 12: the heart is available.
    Frame g;
    g.ctx.shape = 2;
    // (255 - 232) / 2 + 1 = 12, well inside the heart's 15 radii.
    g.tuning[0].blur_val_to_start_radius = 232;
    ASSERT_EQ(g.Run(), NC_LIB_SUCCESS);
    // Sized by the source table, which has 135 entries. The rest of the register is checked on its
    // own below.
    EXPECT_EQ(std::memcmp(g.reg[0].MASK_LEFT, MASK_LEFT_heart, sizeof(MASK_LEFT_heart)), 0);
    EXPECT_EQ(std::memcmp(g.reg[0].MASK_RIGHT, MASK_RIGHT_heart, sizeof(MASK_RIGHT_heart)), 0);
    // The 17 rows of radius 16 have no source and are filled with zeros instead of keeping old
    // contents. With left equal to right they are empty.
    for (uint32_t i = 135; i < 152; ++i) {
        EXPECT_EQ(g.reg[0].MASK_LEFT[i], 0) << i;
        EXPECT_EQ(g.reg[0].MASK_RIGHT[i], 0u) << i;
    }
    EXPECT_EQ(std::memcmp(g.reg[0].SRI_MASK, SRI_MASK_heart, sizeof(SRI_MASK_heart)), 0);
    EXPECT_EQ(g.Check(), 0u);

    // In work mode 1 the full pass has no radii; the DC4 pass then meets radius 16.
    Frame h;
    h.ctx = {1, 2};
    zubtest::LogCapture log2;
    EXPECT_EQ(h.Run(), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(regtest::Messages(log2).back(), "Failed SBLUR processing for pass 1");
    // The full pass was finished before the DC4 pass failed, so a failed call can leave the output
    // partly written. A caller must not use fw without checking the status.
    EXPECT_EQ(h.fw.passParams[0].EN, 1u);
}

TEST(SblurProcess, DualPassRespacesTheDc4MapRanges) {
    Frame f;
    f.ctx.workMode = 1;
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    // In work mode 1 the full pass gets radius 0 for every map value, and the radii come from the
    // DC4 pass.
    for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(f.reg[0].RADIUS_LUT[v], 0u);
    EXPECT_EQ(f.reg[1].RADIUS_LUT[32], 1u);
    EXPECT_EQ(f.fw.passParams[0].MAP_LUT_EN, 0u) << "the map table is applied at DC4";
    EXPECT_EQ(f.fw.passParams[1].MAP_LUT_EN, 1u);
    const BLUR10_REG_TAG& dc4 = f.blurReg[1];
    // The values fit a spacing in units of 4. The DC4 start 64 is 16 units and the SBLUR start is
    // 32, so a third of the gap is 16 / 3 = 5 units. The starts become 16, 21 and 26 units, which
    // is 64, 84 and 104.
    EXPECT_EQ(dc4.MAP_RANGE_START_0_LUMA, 64u);
    EXPECT_EQ(dc4.MAP_RANGE_START_1_CHROMA, 84u);
    EXPECT_EQ(dc4.MAP_RANGE_START_2_LUMA, 104u);
    EXPECT_EQ(dc4.MAP_RANGE_LEVEL_01_SCALE_LUMA, 64u) << "scales keep the BLUR values";
    EXPECT_EQ(f.Check(), 0u);

    // A DC4 start that rounds up past the SBLUR start would make the spacing wrap: refused.
    Frame g;
    g.ctx.workMode = 1;
    // 66 / 4 rounds up to 17, one more than the SBLUR start 16 set below, and the unsigned
    // difference 16 - 17 would wrap.
    g.blurReg[1].MAP_RANGE_START_0_LUMA = 66;
    g.tuning[1].blur_val_to_start_radius = 16;
    zubtest::LogCapture log;
    EXPECT_EQ(g.Run(), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(regtest::Messages(log),
              (std::vector<std::string>{
                  "blur_val_to_start_radius (16) must not be smaller than the DC4 map range start (66)",
                  "Failed SBLUR processing for pass 1"}));
    // Still the value from the BLUR calculation: the refusal comes before any of the map ranges
    // are respaced.
    EXPECT_EQ(g.blurReg[1].MAP_RANGE_START_1_LUMA, 128u);
}

TEST(SblurProcess, RefusalsAndOffModes) {
    struct Case {
        const char* what;
        void (*change)(Frame&);
        uint32_t status;
        // The complete expected log in order, so an extra message fails the case as much as a
        // missing one. An empty list means silence.
        std::vector<std::string> messages;
        // Set for the cases refused on the context alone, before any pass is processed. The other
        // refusals happen inside a pass and are not compared for writes.
        bool writesNothing = false;
    };
    // A refusal inside a pass logs its cause and then the pass number, while one on the context
    // logs a single message. The context check has an upper limit alone, so -1 gets past it: as a
    // work mode it means off, but as a shape it is refused later, when the pass looks for its
    // tables.
    const Case cases[] = {
        {"both passes off",
         [](Frame& f) { f.tuning[0].en = f.tuning[1].en = 0; }, NC_LIB_SUCCESS, {}},
        {"full pass without the DC4 map",
         [](Frame& f) { f.blurTuning[0].use_map_from_lower_pass = 0; }, NC_LIB_SUCCESS, {}},
        {"DC4 off", [](Frame& f) { f.blurFw.passParams[1].moduleCfg.EN = 0; }, NC_LIB_INVALID_INPUT,
         {"Blur DC4 disabled while full pass use_map_from_lower_pass is enabled", "Failed SBLUR processing for pass 0"}},
        {"DC4 without JBU", [](Frame& f) { f.blurFw.passParams[1].moduleCfg.JBU_EN = 0; }, NC_LIB_INVALID_INPUT,
         {"JBU is disabled on DC4 while blur full pass is set to use map from previous pass",
          "Failed SBLUR processing for pass 0"}},
        {"joint upscale with sim modif", [](Frame& f) { f.blurFw.passParams[0].jfilterCfg.jFilterSimModifEn = 1; },
         NC_LIB_GENERAL_ERROR,
         {"RTL limitation: DC2 filter must be enabled if JBU is working in Joint Upscale mode",
          "Failed SBLUR processing for pass 0"}},
        {"joint filter off", [](Frame& f) { f.blurFw.passParams[0].jfilterCfg.jFilterEn = 0; }, NC_LIB_INVALID_INPUT,
         {"The next Blur parameters should be set to 1 when SBLUR is enabled, moduleCfg.JBU_EN: 1, "
          "jfilterCfg.jFilterEn: 0, jfilterCfg.jFilterMode: 1",
          "Failed SBLUR processing for pass 0"}},
        {"blur off", [](Frame& f) { f.blurFw.passParams[0].moduleCfg.EN = 0; }, NC_LIB_INVALID_INPUT,
         {"SBlur cannot be enabled without Blur.", "Failed SBLUR processing for pass 0"}},
        {"shape -1", [](Frame& f) { f.ctx.shape = -1; }, NC_LIB_INVALID_INPUT,
         {"shape is not supported: -1", "Failed SBLUR processing for pass 0"}},
        {"work mode 2", [](Frame& f) { f.ctx.workMode = 2; }, NC_LIB_SUCCESS, {}},
        {"work mode -1 (off, as the output check accepts)", [](Frame& f) { f.ctx.workMode = -1; }, NC_LIB_SUCCESS,
         {}},
        // Mended: a work mode or shape above what the output check accepts is refused with that
        // check's message before anything is written, instead of running as "off" with success.
        {"shape 4", [](Frame& f) { f.ctx.shape = 4; }, NC_LIB_INVALID_INPUT,
         {"VALIDATE_MAX_PARAM failed, param: sblurCtx->shape, maxVal: 3, actualVal: 4"}, true},
        {"work mode 3", [](Frame& f) { f.ctx.workMode = 3; }, NC_LIB_INVALID_INPUT,
         {"VALIDATE_MAX_PARAM failed, param: sblurCtx->workMode, maxVal: 2, actualVal: 3"}, true},
        {"work mode of a NaN's bits", [](Frame& f) { f.ctx.workMode = 0x7FC00000; }, NC_LIB_INVALID_INPUT,
         {"VALIDATE_MAX_PARAM failed, param: sblurCtx->workMode, maxVal: 2, actualVal: 2143289344"}, true},
        {"work mode 3 with both passes off",
         [](Frame& f) {
             // With both passes off nothing would be calculated, yet the work mode is still
             // refused: the context is checked before the enables are looked at.
             f.ctx.workMode = 3;
             f.tuning[0].en = f.tuning[1].en = 0;
         },
         NC_LIB_INVALID_INPUT,
         {"VALIDATE_MAX_PARAM failed, param: sblurCtx->workMode, maxVal: 2, actualVal: 3"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame f;
        c.change(f);
        // Copied after the change, so that the case's own edit is not taken for a write by Run.
        const Frame before = f;
        zubtest::LogCapture log;
        EXPECT_EQ(f.Run(), c.status);
        EXPECT_EQ(regtest::Messages(log), c.messages);
        if (c.writesNothing) {
            EXPECT_TRUE(SameBytes(f.fw, before.fw));
            EXPECT_TRUE(SameBytes(f.reg, before.reg));
            EXPECT_TRUE(SameBytes(f.blurFw, before.blurFw));
        }
    }

    Frame off;
    off.tuning[0].en = off.tuning[1].en = 0;
    Frame offBefore = off;
    ASSERT_EQ(off.Run(), NC_LIB_SUCCESS);
    EXPECT_EQ(off.fw.passParams[0].EN, 0u);
    // Switching a pass off by its tuning writes less than work mode 2 does below, which clears all
    // its parameters. With the tuning off, the fields beside EN keep their old contents.
    EXPECT_EQ(off.fw.passParams[0].MAP_LUT_EN, 0xEEEEEEEEu) << "only EN is written";
    EXPECT_TRUE(SameBytes(off.blurFw, offBefore.blurFw));
    EXPECT_TRUE(SameBytes(off.reg, offBefore.reg));

    Frame noMap;
    noMap.blurTuning[0].use_map_from_lower_pass = 0;
    ASSERT_EQ(noMap.Run(), NC_LIB_SUCCESS);
    // A side effect on the BLUR results although the call succeeds and SBLUR itself has nothing to
    // run.
    EXPECT_EQ(noMap.blurFw.passParams[1].moduleCfg.EN, 0u) << "the DC4 BLUR pass is switched off";

    Frame mode2;
    mode2.ctx.workMode = 2;
    ASSERT_EQ(mode2.Run(), NC_LIB_SUCCESS);
    const _SblurPassParameters cleared{};
    EXPECT_TRUE(SameBytes(mode2.fw.passParams[0], cleared));
    EXPECT_TRUE(SameBytes(mode2.fw.passParams[1], cleared));
    // The cleared passes have EN 0, so the output check skips their registers and counts nothing.
    EXPECT_EQ(mode2.Check(), 0u);

    // In the order of the parameters of SBLUR_ProcessZeRur, since the loop uses one index for the
    // argument it nulls and for the name it expects.
    const char* names[] = {"veldariumStructArray", "sblurCtx",     "blurVeldariumStructArray", "blurRegStructArray",
                           "blurFwStruct",         "sblurRegStructArray", "fwStruct"};
    for (int missing = 0; missing < 7; ++missing) {
        Frame f;
        zubtest::LogCapture log;
        EXPECT_EQ(SBLUR_ProcessZeRur(missing == 0 ? nullptr : f.tuning, missing == 1 ? nullptr : &f.ctx,
                                     missing == 2 ? nullptr : f.blurTuning, missing == 3 ? nullptr : f.blurReg,
                                     missing == 4 ? nullptr : &f.blurFw, missing == 5 ? nullptr : f.reg,
                                     missing == 6 ? nullptr : &f.fw),
                  NC_LIB_INVALID_INPUT);
        // One pointer is null at a time, and the single message must name exactly that argument.
        EXPECT_EQ(regtest::Messages(log), std::vector<std::string>{std::string("NULL pointer: ") + names[missing]});
    }
}

TEST(SblurOutputs, SriSumsEnablesAndContext) {
    // Calculated once and copied for each case. The changes are made to finished outputs and just
    // Check is run on them, so Run cannot repair or refuse the values.
    Frame base;
    ASSERT_EQ(base.Run(), NC_LIB_SUCCESS);
    struct Case {
        const char* what;
        void (*change)(Frame&);
        uint32_t failures;
        const char* first;  // first message, or null
    };
    // A pass is checked whenever EN is not 0, so EN 2 counts itself and still lets the bad LUT_SEL
    // count. Within a pass, SRI_EN, MAP_LUT_EN and DC_OUT_CROP_EN each gate their own fields. In
    // the second SRI case -5 + 5220 keeps the set's sum at 0, which leaves one negative prefix as
    // the single failure.
    const Case cases[] = {
        {"zero sum, negative prefix",
         [](Frame& f) {
             // The prefixes are 1, -1 and 0 and the total is 0, so the second prefix alone fails.
             const int32_t set[4] = {1, -2, 1, 0};
             std::memcpy(f.reg[0].SRI_MASK, set, sizeof(set));
         },
         1,
         "VALIDATE_MIN_PARAM failed, param: (pSriMask[SRI_0_LUT_IDX + 0] + pSriMask[SRI_0_LUT_IDX + 1]), minVal: 0, "
         "actualVal: -1"},
        {"third set of the second group",
         [](Frame& f) { f.reg[0].SRI_MASK[8 + 12] = -5, f.reg[0].SRI_MASK[8 + 13] = 5220; }, 1,
         "VALIDATE_MIN_PARAM failed, param: (pSriMask[SRI_1_LUT_IDX + 12]), minVal: 0, actualVal: -5"},
        {"a set that does not sum to zero", [](Frame& f) { f.reg[0].SRI_MASK[57] = 0; }, 1,
         "VALIDATE_EQUAL_PARAM failed, param: (pSriMask[SRI_2_LUT_IDX + 24] + pSriMask[SRI_2_LUT_IDX + 25] + "
         "pSriMask[SRI_2_LUT_IDX + 26] + pSriMask[SRI_2_LUT_IDX + 27] + pSriMask[SRI_2_LUT_IDX + 28] + "
         "pSriMask[SRI_2_LUT_IDX + 29] + pSriMask[SRI_2_LUT_IDX + 30] + pSriMask[SRI_2_LUT_IDX + 31]), val: 0, "
         "actualVal: 1127"},
        {"every set and prefix negative", [](Frame& f) { std::fill(f.reg[0].SRI_MASK, f.reg[0].SRI_MASK + 58, -1); },
         9 + 49, nullptr},
        {"SRI off", [](Frame& f) { f.fw.passParams[0].SRI_EN = 0, f.reg[0].SRI_MASK[0] = -7; }, 0, nullptr},
        {"pass off hides everything",
         [](Frame& f) { f.fw.passParams[0].EN = 0, f.reg[0].SRI_MASK[0] = 999999, f.reg[0].LUT_SEL = 9; }, 0,
         nullptr},
        {"EN 2 is counted and the pass checked", [](Frame& f) { f.fw.passParams[0].EN = 2, f.reg[0].LUT_SEL = 9; },
         2, "VALIDATE_MAX_PARAM failed, param: fwModuleCfg->EN, maxVal: 1, actualVal: 2"},
        {"crop off", [](Frame& f) { f.reg[0].DC_OUT_CROP_EN = 0, f.reg[0].DC_OUT_CROP_LAST_PIXEL = 400; }, 0,
         nullptr},
        {"crop on", [](Frame& f) { f.reg[0].DC_OUT_CROP_EN = 1, f.reg[0].DC_OUT_CROP_LAST_PIXEL = 400; }, 1,
         "VALIDATE_MIN_MAX_PARAM failed param: regStruct->DC_OUT_CROP_LAST_PIXEL minVal: 5, maxVal: 335, actualVal: "
         "400"},
        {"map table off", [](Frame& f) { f.fw.passParams[0].MAP_LUT_EN = 0, f.reg[0].MAP_LUT[4] = 256; }, 0, nullptr},
        {"map table on", [](Frame& f) { f.reg[0].MAP_LUT[4] = 256; }, 1,
         "VALIDATE_LUT_MAX_PARAM failed param: regStruct->MAP_LUT maxVal: 255, actualVal: 256"},
        {"work mode 3", [](Frame& f) { f.ctx.workMode = 3; }, 1,
         "VALIDATE_MAX_PARAM failed, param: sblurCtx->workMode, maxVal: 2, actualVal: 3"},
        {"shape -1 passes the signed check", [](Frame& f) { f.ctx.shape = -1; }, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame f = base;
        c.change(f);
        zubtest::LogCapture log;
        EXPECT_EQ(f.Check(), c.failures);
        const auto messages = regtest::Messages(log);
        // Each counted failure logs exactly one message, so the return value and the log have to
        // agree.
        EXPECT_EQ(messages.size(), c.failures);
        // The empty check keeps a case that logged nothing from indexing an empty vector; the
        // count above has already reported it.
        if (c.first != nullptr && !messages.empty()) { EXPECT_EQ(messages[0], c.first); }
    }
}

}  // namespace
