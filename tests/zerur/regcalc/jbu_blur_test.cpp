// JBU and BLUR register calculations: the map-range factor words, pass transfer and partial
// failure of JBU; pass selection, map ranges, focus map table, DC2 filter, re-noise curves and
// seed of BLUR.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/processblur.h"
#include "zerur/regcalc/processjbu.h"

namespace {

// Compares whole objects byte for byte, so a test can show that nothing was written without
// listing fields. An array argument binds as an array, so sizeof(T) covers all its elements and
// not one pointer.
template <typename T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(JbuMapRange, FactorWordsAndTheirShifts) {
    struct Row {
        uint32_t factor, shift0, mode, shift1, word;
    };
    // A word holds the factor in bits 0 to 5, a valid flag in bit 6, the mode from bit 7, shift0
    // from bit 9 and shift1 from bit 12. Factor 6 gives 6 + 64 + 128 + 1024 + 4096 = 5318.
    const Row rows[] = {{1, 0, 0, 0, 65},     {2, 1, 0, 0, 578},    {3, 1, 1, 0, 707},    {4, 2, 0, 0, 1092},
                        {5, 2, 1, 0, 1221},   {6, 2, 1, 1, 5318},   {7, 3, 2, 0, 1863},   {8, 3, 0, 0, 1608},
                        {9, 3, 1, 0, 1737},   {10, 3, 1, 1, 5834},  {14, 4, 2, 1, 6478},  {16, 4, 0, 0, 2128},
                        {18, 4, 1, 1, 6354},  {30, 5, 2, 1, 7006},  {32, 5, 0, 0, 2656}};
    // Marks the factors that have a row; the loop after the rows treats the other indices from 0
    // to 32 as invalid entries.
    bool valid[33] = {};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.factor);
        valid[row.factor] = true;
        EXPECT_EQ(MapRangesMap[row.factor], row.word);
        // No row expects 99, so a field that the call leaves unwritten fails its comparison.
        ZeRurJbuMapRangeShift s{99, 99, 99};
        ASSERT_EQ(ZeRurJbuFillMapRange(row.factor, s), NC_LIB_SUCCESS);
        EXPECT_EQ(s.shift0, row.shift0);
        EXPECT_EQ(s.shiftMode, row.mode);
        EXPECT_EQ(s.shift1, row.shift1);
        // The shifts are a shift-and-add form of the factor.
        const uint32_t base = 1u << s.shift0, extra = 1u << s.shift1;
        // Mode 0 is a plain power of two, mode 1 a sum and mode 2 a difference: 6 = 4 + 2 and 14 =
        // 16 - 2. In mode 0 shift1 plays no part.
        EXPECT_EQ(s.shiftMode == 0 ? base : s.shiftMode == 1 ? base + extra : base - extra, row.factor);
    }
    for (uint32_t f = 0; f <= 32; ++f) {
        if (!valid[f]) { EXPECT_EQ(MapRangesMap[f], f) << "an invalid word holds only its factor"; }
    }
    // 0, 11 and 31 are table entries without the valid flag. 33 and 0xFFFFFFFF lie past 32, the
    // highest index read above, and must get the same refusal.
    for (uint32_t f : {0u, 11u, 31u, 33u, 0xFFFFFFFFu}) {
        zubtest::LogCapture log;
        ZeRurJbuMapRangeShift s{7, 7, 7};
        EXPECT_EQ(ZeRurJbuFillMapRange(f, s), NC_LIB_INVALID_INPUT);
        EXPECT_EQ(s.shift0, 7u);
        EXPECT_EQ(regtest::Messages(log), (std::vector<std::string>{"Invalid veldarium.jbu_map_range_adjust_factor " +
                                                                    std::to_string(f)}));
    }
}

// Input and output arrays for three JBU passes. Each table gets its own number range, so a value
// that lands in the wrong register field is recognisable.
struct JbuFrame {
    JBU_Veldarium_TAG tuning[3];
    JBU10_REG_TAG reg[3];
    _JbufilterCfg fw[3];
    JbuFrame() {
        for (uint32_t p = 0; p < 3; ++p) {
            SetDefaultVal_JBU_Veldarium(&tuning[p]);
            // p makes the arithmetic unsigned; it wraps and becomes negative again when stored as
            // int32_t. The table runs from -18 to 17 in pass 0 and from -118 to -83 in pass 1,
            // which is the only difference between the passes.
            for (uint32_t k = 0; k < 36; ++k) tuning[p].jbu_jfilter_coeffs_lut[k] = static_cast<int32_t>(k) - 18 - 100 * p;
            for (uint32_t k = 0; k < 9; ++k) tuning[p].jbu_jfilter_tbase_lut[k] = 500 + k;
            for (uint32_t k = 0; k < 6; ++k) tuning[p].jbu_bfilter_coeffs_lut[k] = 600 + k;
            for (uint32_t k = 0; k < 9; ++k) tuning[p].jbu_bfilter_tbase_lut[k] = 200 + k;
            tuning[p].jbu_jfilter_en = 1;
            tuning[p].jbu_jfilter_mode = 2;
            tuning[p].jbu_bfilter_avr_mode = 1;
            tuning[p].jbu_jfilter_t3_sim_modif = 7;
            // Factor 6 is 4 + 2, so each pass should end with shift0 2, mode 1 and shift1 1.
            tuning[p].jbu_map_range_adjust_factor = 6;
            SetDefaultVal_JBU10_REG(&reg[p]);
            // A pattern instead of zeros shows which firmware fields the calculation leaves alone.
            std::memset(&fw[p], 0xAB, sizeof(fw[p]));
        }
    }
};

TEST(JbuProcess, TransfersEveryPassUnchanged) {
    JbuFrame f;
    const JBU_ProcessZeRurIn in{3};
    JBU10_REG_TAG defaults;
    SetDefaultVal_JBU10_REG(&defaults);
    ASSERT_EQ(JBU_ProcessZeRur(f.tuning, &in, f.reg, f.fw), NC_LIB_SUCCESS);
    for (uint32_t p = 0; p < 3; ++p) {
        const JBU10_REG_TAG& r = f.reg[p];
        EXPECT_EQ(f.fw[p].jFilterEn, 1u);
        EXPECT_EQ(f.fw[p].jFilterMode, 2u);
        EXPECT_EQ(f.fw[p].bFilterAvrMode, 1u);
        EXPECT_EQ(f.fw[p].reserved, 0xABABABABu) << "reserved is not written";
        // p is cast so that the expected value is computed as signed: -18 - 200 = -218 for pass 2.
        EXPECT_EQ(r.JBU_JFILTER_COEFFS_LUT_0, -18 - 100 * static_cast<int32_t>(p));
        EXPECT_EQ(r.JBU_JFILTER_COEFFS_LUT_35, 17 - 100 * static_cast<int32_t>(p));
        // The tuning's table order does not leak: each table lands on its own fields.
        EXPECT_EQ(r.JBU_JFILTER_TBASE_LUT_0, 500u);
        EXPECT_EQ(r.JBU_JFILTER_TBASE_LUT_8, 508u);
        EXPECT_EQ(r.JBU_BFILTER_COEFFS_LUT_0, 600u);
        EXPECT_EQ(r.JBU_BFILTER_COEFFS_LUT_5, 605u);
        EXPECT_EQ(r.JBU_BFILTER_TBASE_LUT_8, 208u);
        EXPECT_EQ(r.JBU_JFILTER_T3_SIM_MODIF, 7u);
        // The frame never sets this value, so 48 comes from the defaults.
        EXPECT_EQ(r.JBU_BFILTER_T3_OFFSET, 48u);
        EXPECT_EQ(r.JBU_MAP_RANGE_SHIFT_0, 2u);
        EXPECT_EQ(r.JBU_MAP_RANGE_SHIFT_MODE, 1u);
        EXPECT_EQ(r.JBU_MAP_RANGE_SHIFT_1, 1u);
        // Enables, modes and geometry stay the caller's.
        EXPECT_EQ(r.JBU_JFILTER_EN, 0u);
        // The tuning asks for mode 2, and that value is found in the firmware record; the 0 here
        // is the register default left in place.
        EXPECT_EQ(r.JBU_JFILTER_MODE, 0u);
        EXPECT_EQ(r.JBU_MAP_OUT_STARTX, -3);
        EXPECT_EQ(r.JBU_MAP_IN_SIZEY, 624u);
    }
}

// The refused calls must leave all outputs alone. A failure in the middle of the passes is
// different: what was already written stays.
TEST(JbuProcess, RefusedInputsAndAPartialFailure) {
    struct Case {
        const char* what;
        int missing;  // argument index left null, -1 none
        uint32_t numPasses;
        const char* message;
    };
    // The first case leaves two pointers null but expects one message, so checking stops at the
    // first null argument. Counts 0 and 4 are the nearest ones outside the three passes.
    const Case cases[] = {
        {"tuning and firmware missing", 0, 1, "NULL pointer: veldariumStructArray"},
        {"context missing", 1, 1, "NULL pointer: ctx"},
        {"registers missing", 2, 1, "NULL pointer: regStructArray"},
        {"firmware missing", 3, 1, "NULL pointer: fwStructArray"},
        {"no passes", -1, 0, "Invalid number of JBU passes: 0"},
        {"four passes", -1, 4, "Invalid number of JBU passes: 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JbuFrame f;
        const JbuFrame before = f;
        const JBU_ProcessZeRurIn in{c.numPasses};
        zubtest::LogCapture log;
        const uint32_t status = JBU_ProcessZeRur(c.missing == 0 ? nullptr : f.tuning, c.missing == 1 ? nullptr : &in,
                                                 c.missing == 2 ? nullptr : f.reg,
                                                 (c.missing == 3 || c.missing == 0) ? nullptr : f.fw);
        EXPECT_EQ(status, NC_LIB_INVALID_INPUT);
        EXPECT_EQ(regtest::Messages(log), std::vector<std::string>{c.message});
        EXPECT_TRUE(SameBytes(f.reg, before.reg));
        EXPECT_TRUE(SameBytes(f.fw, before.fw));
    }

    JbuFrame f;
    // Factor 11 has no valid table word, so pass 1 fails at its map range while passes 0 and 2
    // keep the usable factor 6.
    f.tuning[1].jbu_map_range_adjust_factor = 11;
    const JbuFrame before = f;
    const JBU_ProcessZeRurIn in{3};
    zubtest::LogCapture log;
    EXPECT_EQ(JBU_ProcessZeRur(f.tuning, &in, f.reg, f.fw), NC_LIB_INVALID_INPUT);
    // The cause is logged first, then the pass it happened in.
    EXPECT_EQ(regtest::Messages(log), (std::vector<std::string>{"Invalid veldarium.jbu_map_range_adjust_factor 11",
                                                                "FillMapRange failed for pass 1"}));
    // Passes are handled in order, so pass 0 is complete, pass 1 is half written and pass 2 is
    // never reached. A caller cannot treat a failed call as having changed nothing.
    EXPECT_EQ(f.reg[0].JBU_MAP_RANGE_SHIFT_0, 2u);
    EXPECT_EQ(f.reg[1].JBU_JFILTER_TBASE_LUT_0, 500u) << "pass 1 has its tables";
    EXPECT_EQ(f.fw[1].jFilterMode, 2u) << "and its firmware record";
    EXPECT_EQ(f.reg[1].JBU_MAP_RANGE_SHIFT_0, 0u) << "but keeps its map-range fields";
    EXPECT_TRUE(SameBytes(f.reg[2], before.reg[2]));
    EXPECT_TRUE(SameBytes(f.fw[2], before.fw[2]));
}

// Inputs and outputs for one BLUR call: tuning and registers for three passes, but a single
// firmware structure whose passParams has an entry for a fourth.
struct BlurFrame {
    BLUR_Veldarium_TAG tuning[3];
    BLUR_ProcessZeRur_In in{};
    BLUR10_REG_TAG reg[3];
    _BlurParameters fw;
    BlurFrame() {
        for (uint32_t p = 0; p < 3; ++p) {
            SetDefaultVal_BLUR_Veldarium(&tuning[p]);
            SetDefaultVal_BLUR10_REG(&reg[p]);
        }
        // An enable that was never written reads as 0xCDCDCDCD, which is distinct from both 0 and
        // 1.
        std::memset(&fw, 0xCD, sizeof(fw));
        // A focus band of zero width at 100, with scale 1 and the full map range, makes each table
        // entry easy to work out by hand.
        in.minFocusDisparity = 100.0f;
        in.maxFocusDisparity = 100.0f;
        in.blurRateScale = 1.0f;
        in.maxMapValue = 255;
    }
    uint32_t Run() { return BLUR_ProcessZeRur(tuning, &in, reg, &fw); }
    uint32_t En(uint32_t p) const { return fw.passParams[p].moduleCfg.EN; }
};

TEST(BlurProcess, PassSelection) {
    struct Case {
        const char* what;
        uint32_t en[3], passEn[3], useLower[3];
        uint32_t runs[4];
    };
    // A pass whose map comes from the next pass makes that next pass run even when its own flags
    // are 0, as in the last two rows. In the third row only pass 0 is enabled, so the count is 1
    // and pass 1 stays off.
    const Case cases[] = {
        {"no pass enabled", {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0, 0}},
        {"only the top pass", {0, 0, 1}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1, 0}},
        {"pass 0 maps from pass 1, count 1", {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0, 0}},
        {"pass 1 runs for pass 0's map", {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 1, 0}},
        {"pass 0 skipped, pass 1 for its map", {0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlurFrame f;
        for (uint32_t p = 0; p < 3; ++p) {
            f.tuning[p].en = c.en[p];
            f.tuning[p].pass_en = c.passEn[p];
            f.tuning[p].use_map_from_lower_pass = c.useLower[p];
        }
        const BlurFrame before = f;
        EXPECT_EQ(f.Run(), NC_LIB_SUCCESS);
        for (uint32_t p = 0; p < 4; ++p) {
            EXPECT_EQ(f.En(p), c.runs[p]) << p;
            // A pass that does not run must leave its registers byte for byte as they were. Entry
            // 3 exists only in the firmware structure, hence the p < 3.
            if (p < 3 && c.runs[p] == 0) { EXPECT_TRUE(SameBytes(f.reg[p], before.reg[p])) << p; }
        }
    }
}

TEST(BlurProcess, MapRangesPerPassAndStartHelper) {
    unsigned starts[6];
    // Entry i is 2 to the power of n + 2 + i, so n = 2 starts at 2^4 = 16 and doubles up to 2^9 =
    // 512.
    EXPECT_EQ(ZeRurCalcMapRangeStart(2, starts), 0u);
    const unsigned expected[6] = {16, 32, 64, 128, 256, 512};
    EXPECT_EQ(std::memcmp(starts, expected, sizeof(starts)), 0);
    // With n = 29 the first entry is 2^31, the highest that fits in 32 bits.
    EXPECT_EQ(ZeRurCalcMapRangeStart(29, starts), 0u);
    EXPECT_EQ(starts[0], 0x80000000u);
    EXPECT_EQ(starts[1], 0u) << "the low 32 bits of 2^32";
    // A shift by 32 or more is undefined for a 32-bit value, so large exponents need handling of
    // their own; here the last entry would be 2^207, whose low 32 bits are 0.
    EXPECT_EQ(ZeRurCalcMapRangeStart(200, starts), 0u);
    EXPECT_EQ(starts[5], 0u);

    BlurFrame f;
    for (auto& t : f.tuning) t.en = t.pass_en = 1;
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    // Columns are the three range starts and the two level scales. A scale is 4096 divided by the
    // distance between its starts: pass 0 has 4096 / 16 = 256 and 4096 / 32 = 128. Pass 2 ends at
    // 513, one above 512, so its second scale is the full 4096.
    const uint32_t want[3][5] = {{16, 32, 64, 256, 128}, {64, 128, 256, 64, 32}, {256, 512, 513, 16, 4096}};
    for (uint32_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const BLUR10_REG_TAG& r = f.reg[p];
        // Luma and chroma fields are checked in turn against the same numbers, as both get the
        // same ranges.
        EXPECT_EQ(r.MAP_RANGE_START_0_LUMA, want[p][0]);
        EXPECT_EQ(r.MAP_RANGE_START_1_CHROMA, want[p][1]);
        EXPECT_EQ(r.MAP_RANGE_START_2_LUMA, want[p][2]);
        EXPECT_EQ(r.MAP_RANGE_LEVEL_01_SCALE_CHROMA, want[p][3]);
        EXPECT_EQ(r.MAP_RANGE_LEVEL_12_SCALE_LUMA, want[p][4]);
        EXPECT_EQ(Validate_BLUR10_REG(&r), 0u);
    }
    EXPECT_EQ(f.En(3), 0u);

    // A pass index the calculation does not know.
    BlurFrame g;
    BLUR_PassContext ctx{0, 3, true};
    g.tuning[0].pass_en = 1;
    zubtest::LogCapture log;
    // Calling the pass function directly skips BLUR_ProcessZeRur, so its closing message about the
    // failed pass is absent from the log.
    EXPECT_EQ(BLUR_ProcessZeRurPass(g.tuning[0], g.in, ctx, g.reg[0], g.fw.passParams[0]), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(regtest::Messages(log),
              (std::vector<std::string>{"Unsupported pass number 3", "FillMapLutAndRange failed on pass 3"}));
    // Only the text after the first space of the log site is compared, which keeps the check to
    // the function name.
    EXPECT_EQ(regtest::Sites(log)[0].substr(regtest::Sites(log)[0].find(' ') + 1), "FillMapLutAndRange()");
}

TEST(BlurProcess, FocusMapTable) {
    struct Case {
        float minD, maxD, scale;
        uint8_t maxMap;
        uint32_t index, value;
    };
    // An entry is 4 plus the distance to the focus band times the scale, limited to maxMap. Index
    // 90 gives 10 x 1 + 4 = 14, and 24 with scale 2. Inside the band the distance is 0, so the
    // value is 4, or 0 when maxMap is 0.
    const Case cases[] = {
        {100, 100, 1, 255, 100, 4}, {100, 100, 1, 255, 90, 14},  {100, 100, 1, 255, 110, 14},
        {100, 100, 1, 255, 0, 104}, {100, 100, 1, 255, 255, 159}, {100, 100, 1, 0, 0, 0},
        {100, 100, 1, 0, 100, 0},   {100, 100, 2, 255, 90, 24},  {-1e30f, 1e30f, 1, 255, 7, 4},
        {100, 100, 1e30f, 255, 0, 255},
    };
    for (const Case& c : cases) {
        BlurFrame f;
        f.tuning[0].en = f.tuning[0].pass_en = 1;
        f.in.minFocusDisparity = c.minD;
        f.in.maxFocusDisparity = c.maxD;
        // With scale 1e30 the product is far beyond any integer type, and converting such a float
        // is undefined, so the limit has to apply before the conversion.
        f.in.blurRateScale = c.scale;
        f.in.maxMapValue = c.maxMap;
        ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
        EXPECT_EQ(f.reg[0].map_lut[c.index], c.value) << c.minD << " " << c.maxD << " " << c.index;
    }

    BlurFrame f;
    f.tuning[0].en = f.tuning[0].pass_en = 1;
    uint8_t lut[256];
    // A falling table cannot be mistaken for the computed curve: its last entry is 0, below the 4
    // that the curve starts from, so a supplied table is taken without that offset.
    for (int i = 0; i < 256; ++i) lut[i] = static_cast<uint8_t>(255 - i);
    f.in.useMapLut = true;
    f.in.mapLut = lut;
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    EXPECT_EQ(f.reg[0].map_lut[0], 255u);
    EXPECT_EQ(f.reg[0].map_lut[255], 0u);

    struct Failure {
        const char* what;
        void (*change)(BlurFrame&);
        // Messages in logging order: the cause, then the helper that failed, then the pass. The
        // trailing space in the reversed band text is part of the match.
        std::vector<std::string> messages;
    };
    const Failure failures[] = {
        {"missing table", [](BlurFrame& g) { g.in.useMapLut = true; },
         {"NULL pointer: frameCtx.mapLut", "FillMapLutAndRange failed on pass 0", "Failed BLUR processing for pass 0"}},
        {"reversed band", [](BlurFrame& g) { g.in.minFocusDisparity = 101.0f; },
         {"minFocusDiparity (101.000000) should be smaller or equal to maxFocusDisparity (100.000000) ",
          "FillMapLutAndRange failed on pass 0", "Failed BLUR processing for pass 0"}},
    };
    for (const Failure& c : failures) {
        SCOPED_TRACE(c.what);
        BlurFrame g;
        g.tuning[0].en = g.tuning[0].pass_en = 1;
        c.change(g);
        zubtest::LogCapture log;
        EXPECT_EQ(g.Run(), NC_LIB_INVALID_INPUT);
        EXPECT_EQ(regtest::Messages(log), c.messages);
        EXPECT_EQ(g.En(0), 1u) << "written before the failure";
        EXPECT_EQ(g.En(1), 0xCDCDCDCDu) << "later entries untouched";
    }
}

TEST(BlurProcess, Dc2FilterCoefficients) {
    struct Case {
        uint32_t coefs[5];
        uint32_t written[5];
        const char* message;
    };
    // The second row sits exactly on the limit of 1024. The first coefficient has weight 4, so
    // raising it from 128 to 129 gives 1028 and the whole set falls back to the default. In the
    // last row the true sum 2^32 does not fit, so the message shows the largest 32-bit value.
    const Case cases[] = {
        {{92, 27, 61, 18, 5}, {92, 27, 61, 18, 5}, nullptr},
        {{128, 64, 64, 0, 0}, {128, 64, 64, 0, 0}, nullptr},
        {{129, 64, 64, 0, 0}, {92, 27, 61, 18, 5},
         "Restriction violation: dc2_filter_coef_X_luma weighted sum is 1028, must be at most 1024. Using default"},
        // 4 x 2^30 wraps to 0 in 32 bits; the sum is taken without wrap and refused.
        {{0x40000000u, 0, 0, 0, 0}, {92, 27, 61, 18, 5},
         "Restriction violation: dc2_filter_coef_X_luma weighted sum is 4294967295, must be at most 1024. Using "
         "default"},
    };
    for (const Case& c : cases) {
        BlurFrame f;
        f.tuning[0].en = f.tuning[0].pass_en = 1;
        f.in.dc2FilterEn = true;
        BLUR_Veldarium_TAG& t = f.tuning[0];
        t.dc2_filter_coef_1_luma = c.coefs[0], t.dc2_filter_coef_2_luma = c.coefs[1];
        t.dc2_filter_coef_3_luma = c.coefs[2], t.dc2_filter_coef_4_luma = c.coefs[3];
        t.dc2_filter_coef_5_luma = c.coefs[4];
        t.dc2_filter_coef_1_chroma = c.coefs[0], t.dc2_filter_coef_2_chroma = c.coefs[1];
        t.dc2_filter_coef_3_chroma = c.coefs[2], t.dc2_filter_coef_4_chroma = c.coefs[3];
        t.dc2_filter_coef_5_chroma = c.coefs[4];
        zubtest::LogCapture log;
        // A set that breaks the restriction is replaced and logged, but the call still succeeds.
        ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
        const BLUR10_REG_TAG& r = f.reg[0];
        const uint32_t luma[5] = {r.DC2_FILTER_COEF_1_LUMA, r.DC2_FILTER_COEF_2_LUMA, r.DC2_FILTER_COEF_3_LUMA,
                                  r.DC2_FILTER_COEF_4_LUMA, r.DC2_FILTER_COEF_5_LUMA};
        const uint32_t chroma[5] = {r.DC2_FILTER_COEF_1_CHROMA, r.DC2_FILTER_COEF_2_CHROMA,
                                    r.DC2_FILTER_COEF_3_CHROMA, r.DC2_FILTER_COEF_4_CHROMA,
                                    r.DC2_FILTER_COEF_5_CHROMA};
        EXPECT_EQ(std::memcmp(luma, c.written, sizeof(luma)), 0);
        EXPECT_EQ(std::memcmp(chroma, c.written, sizeof(chroma)), 0);
        const auto messages = regtest::Messages(log);
        if (c.message == nullptr) {
            EXPECT_TRUE(messages.empty()) << log.Dump();
        } else {
            // Luma and chroma are given the same set, so both are refused, luma first. The chroma
            // text is compared only up to its sum.
            ASSERT_EQ(messages.size(), 2u) << log.Dump();
            EXPECT_EQ(messages[0], c.message);
            EXPECT_EQ(messages[1].rfind("Restriction violation: DC2_FILTER_COEF_x_CHROMA weighted sum is ", 0), 0u);
        }
        EXPECT_EQ(f.fw.passParams[0].moduleCfg.DC2_FILTER_EN, 1u);
        EXPECT_EQ(f.fw.passParams[0].moduleCfg.BLEND_OUTPUT_SELECT, 0u);
        EXPECT_EQ(f.fw.passParams[0].moduleCfg.UPSAMPLE_DC4_EN, 0u) << "the last pass";
    }

    // Without DC2 mode the coefficient registers stay as they were.
    BlurFrame f;
    f.tuning[0].en = f.tuning[0].pass_en = 1;
    // 3 differs from the register default of 92, so a coefficient copied by mistake would be seen.
    f.tuning[0].dc2_filter_coef_1_luma = 3;
    // Both upsampling fields are spoiled first, so the values found after the run prove that the
    // calculation writes them.
    f.reg[0].US_STEP_X_LUMA = 1;
    f.reg[0].US_CROP_EN = 1;
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    EXPECT_EQ(f.reg[0].DC2_FILTER_COEF_1_LUMA, 92u);
    EXPECT_EQ(f.reg[0].US_STEP_X_LUMA, 16384u);
    EXPECT_EQ(f.reg[0].US_CROP_EN, 0u);
    EXPECT_EQ(f.fw.passParams[0].moduleCfg.BLEND_OUTPUT_SELECT, 1u);
    EXPECT_EQ(f.fw.passParams[0].moduleCfg.DC2_FILTER_EN, 0u);
}

TEST(BlurProcess, RenoiseSeedAndCurves) {
    // The seed is (frameNum % 38347922) * 7 | 1. The remainder must be taken in 64 bits:
    // UINT64_MAX leaves 1023 and gives 7161, while its low 32 bits alone would leave 31 and give
    // 217.
    for (const auto& c : std::vector<std::pair<uint64_t, uint32_t>>{
             {0, 1}, {1, 7}, {38347922, 1}, {38347921, 268435447}, {UINT64_MAX, (UINT64_MAX % 38347922) * 7 | 1}}) {
        BlurFrame f;
        f.tuning[0].en = f.tuning[0].pass_en = 1;
        f.in.frameNum = c.first;
        ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
        EXPECT_EQ(f.fw.passParams[0].renoiseSeed, c.second) << c.first;
        // The largest remainder, 38347921, times 7 is 268435447, just under 2^28 = 268435456. The
        // final OR keeps the seed odd, so frame 0 does not give 0.
        EXPECT_LT(f.fw.passParams[0].renoiseSeed, 1u << 28);
        EXPECT_EQ(f.fw.passParams[0].renoiseMcgA, 169764749u);
        EXPECT_EQ(f.reg[0].RENOISE_SKIP_AHEAD_A_JUMP, 244113221u);
    }

    struct Case {
        float strength;
        uint32_t entry;
        uint32_t scaled;
    };
    // An entry is multiplied by the strength, rounded and limited to 4095: 3 x 0.5 = 1.5 becomes
    // 2, and 4095 x 4 becomes 4095. Huge and infinite strengths end at the same limit.
    const Case cases[] = {{0.0f, 160, 0}, {4.0f, 4095, 4095}, {1.0f, 160, 160}, {0.5f, 3, 2}, {2.5f, 1000, 2500},
                          {1e30f, 160, 4095}, {std::numeric_limits<float>::infinity(), 3, 4095}};
    for (const Case& c : cases) {
        BlurFrame f;
        f.tuning[0].en = f.tuning[0].pass_en = 1;
        f.tuning[0].renoise_strength = c.strength;
        f.tuning[0].luma2noise_curve_luma_lut[16] = c.entry;
        f.tuning[0].luma2noise_curve_chroma_lut[0] = c.entry;
        ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
        EXPECT_EQ(f.reg[0].luma2Noise_curve_luma_lut[16], c.scaled) << c.strength;
        EXPECT_EQ(f.reg[0].luma2Noise_curve_chroma_lut[0], c.scaled) << c.strength;
    }

    // NaN fails every ordered comparison, so the condition must be written as >= 0 to refuse it; a
    // test for < 0 would let it through.
    for (float bad : {-1.0f, std::nanf("")}) {
        BlurFrame f;
        f.tuning[0].en = f.tuning[0].pass_en = 1;
        f.tuning[0].renoise_strength = bad;
        zubtest::LogCapture log;
        EXPECT_EQ(f.Run(), NC_LIB_INVALID_INPUT);
        const auto messages = regtest::Messages(log);
        ASSERT_EQ(messages.size(), 2u);
        // Only the start of the message is compared, because the source line that follows changes
        // whenever that file is edited.
        EXPECT_EQ(messages[0].rfind("Assertion failed: (veldarium.renoise_strength >= 0.f), file "
                                    "zerur/regcalc/processblur.cpp, line ",
                                    0),
                  0u);
        EXPECT_EQ(messages[1], "Failed BLUR processing for pass 0");
    }
}

TEST(BlurProcess, MissingArguments) {
    // The names are in argument order, so the index picks both the null argument and the name
    // expected in the message.
    const char* names[] = {"veldariumStructArray", "ctx", "regStructArray", "fwStruct"};
    for (int missing = 0; missing < 4; ++missing) {
        BlurFrame f;
        zubtest::LogCapture log;
        EXPECT_EQ(BLUR_ProcessZeRur(missing == 0 ? nullptr : f.tuning, missing == 1 ? nullptr : &f.in,
                                    missing == 2 ? nullptr : f.reg, missing == 3 ? nullptr : &f.fw),
                  NC_LIB_INVALID_INPUT);
        EXPECT_EQ(regtest::Messages(log), std::vector<std::string>{std::string("NULL pointer: ") + names[missing]});
        EXPECT_EQ(f.En(0), 0xCDCDCDCDu);
    }
}

}  // namespace
