// The generated ICA, DSX and LCAC records: defaults validate, every field one past its limit
// counts exactly the stated failures, and the particulars of each record (versions, two checks on
// one field, bounds from another field or from an argument).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/generated/DSX_Registers.h"
#include "zerur/regcalc/generated/DSX_Veldarium.h"
#include "zerur/regcalc/icaveldarium.h"
#include "zerur/regcalc/processlcac.h"

namespace {

using regtest::Bytes;

// Index i picks a version here and its own validator in kIcaValidators, and the checks and
// failsFor arrays below use the same column order. The loops run to a literal 6, so a new version
// needs an entry in each of these arrays and a new loop bound.
const uint32_t kIcaVersions[] = {10, 20, 30, 40, 41, 43};
uint32_t (*const kIcaValidators[])(const ICA_Veldarium_TAG*) = {
    Validate_ICA_Veldarium_v10, Validate_ICA_Veldarium_v20, Validate_ICA_Veldarium_v30,
    Validate_ICA_Veldarium_v40, Validate_ICA_Veldarium_v41, Validate_ICA_Veldarium_v43};

// Starts from the version 43 defaults so that a field not touched below stays valid, then breaks
// 30 checks: 10 in top, ctc and opg, 8 thresholds, 10 res_param values and 2 res_lut_param tables.
// A validator for an earlier version counts the part of these that it checks.
ICA_Veldarium_TAG IcaOnePastEveryLimit() {
    ICA_Veldarium_TAG r = Bytes<ICA_Veldarium_TAG>(0);
    SetDefaultVal_ICA_Veldarium(&r, 43);
    // 3 rather than 2, because versions 41 and 43 accept 2 while the earlier ones stop at 1. With
    // 3 the field fails in each version.
    r.top.y_interpolation_type = 3;
    r.ctc.ctc_transform_grid_enable = 2;
    r.ctc.ctc_lmc_blend_level = 16;
    r.opg.opg_invalid_output_treatment_calculate = 2;
    r.opg.opg_invalid_output_treatment_y = 1024;
    r.opg.opg_invalid_output_treatment_cb = 1024;
    r.opg.opg_invalid_output_treatment_cr = 1024;
    // One bad entry per table, at the last, first and a middle index, so a check that skipped an
    // end of the table would lower the count. The accepted range is -8192 to 8191, and both sides
    // are crossed.
    r.opg.opg_interpolation_lut_0[15] = 8192;
    r.opg.opg_interpolation_lut_1[0] = -8193;
    r.opg.opg_interpolation_lut_2[7] = 8192;
    for (uint32_t* t : {&r.full_ctc_diff_thr_x, &r.full_ctc_diff_thr_y, &r.dc4_ctc_diff_thr_x, &r.dc4_ctc_diff_thr_y,
                        &r.dc16_ctc_diff_thr_x, &r.dc16_ctc_diff_thr_y, &r.dc64_ctc_diff_thr_x, &r.dc64_ctc_diff_thr_y}) {
        *t = 256;
    }
    for (float* p : {&r.res_param_1, &r.res_param_2, &r.res_param_3, &r.res_param_4, &r.res_param_5, &r.res_param_6,
                     &r.res_param_7, &r.res_param_8, &r.res_param_9, &r.res_param_10}) {
        *p = 2e11f;
    }
    // The two tables are broken on opposite sides, one below the minimum and one above the
    // maximum.
    r.res_lut_param_1[31] = -2e11f;
    r.res_lut_param_2[0] = 2e11f;
    return r;
}

TEST(IcaVeldariumRecord, DefaultsPassAndEveryLimitCountsPerVersion) {
    // Version 10 and 20 check the top, ctc and opg fields without the blend level: 9. Version 30
    // adds the 12 res fields and tables for 21, version 40 adds the 8 thresholds for 29, and
    // version 43 adds the blend level for 30.
    const uint32_t checks[] = {9, 9, 21, 29, 29, 30};
    const ICA_Veldarium_TAG bad = IcaOnePastEveryLimit();
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(kIcaVersions[i]);
        // With every byte 0xFF, an unsigned field that a default setter forgot would read
        // 4294967295 and fail its maximum.
        ICA_Veldarium_TAG r = Bytes<ICA_Veldarium_TAG>(0xFF);
        zubtest::LogCapture log;
        SetDefaultVal_ICA_Veldarium(&r, kIcaVersions[i]);
        EXPECT_EQ(Validate_ICA_Veldarium(&r, kIcaVersions[i]), 0u);
        EXPECT_EQ(kIcaValidators[i](&r), 0u);
        // Must come before the bad record is validated: the same log is counted again below, and
        // that count matches the return value because nothing was logged up to here.
        EXPECT_TRUE(regtest::Messages(log).empty()) << log.Dump();
        EXPECT_EQ(Validate_ICA_Veldarium(&bad, kIcaVersions[i]), checks[i]);
        EXPECT_EQ(regtest::Messages(log).size(), checks[i]);
    }
}

TEST(IcaVeldariumRecord, VersionLimitsAndFieldSets) {
    struct Case {
        const char* what;
        void (*change)(ICA_Veldarium_TAG&);
        // A count of failures, not a flag, though each change here adds at most one.
        uint32_t failsFor[6];  // per version 10, 20, 30, 40, 41, 43
    };
    // The rows show where each version differs. Interpolation type 2 is accepted from version 41,
    // the blend level is checked in 43 alone, the thresholds from 40 and the res parameters from
    // 30. NaN passes in every version, as an ordered comparison with NaN is false on both the
    // minimum and the maximum side.
    const Case cases[] = {
        {"interpolation type 2", [](ICA_Veldarium_TAG& r) { r.top.y_interpolation_type = 2; }, {1, 1, 1, 1, 0, 0}},
        {"blend level 16", [](ICA_Veldarium_TAG& r) { r.ctc.ctc_lmc_blend_level = 16; }, {0, 0, 0, 0, 0, 1}},
        {"threshold 256", [](ICA_Veldarium_TAG& r) { r.dc16_ctc_diff_thr_y = 256; }, {0, 0, 0, 1, 1, 1}},
        {"res 2e11", [](ICA_Veldarium_TAG& r) { r.res_param_3 = 2e11f; }, {0, 0, 1, 1, 1, 1}},
        {"res NaN", [](ICA_Veldarium_TAG& r) { r.res_param_3 = std::nanf(""); }, {0, 0, 0, 0, 0, 0}},
        {"table entries 3 and 7", [](ICA_Veldarium_TAG& r) {
             // Two bad entries in one table count as one failure, and the message reports the
             // lower index, so 9000 is expected and not -9000.
             r.opg.opg_interpolation_lut_1[3] = 9000;
             r.opg.opg_interpolation_lut_1[7] = -9000;
         }, {1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(testing::Message() << c.what << ", ICA " << kIcaVersions[i]);
            ICA_Veldarium_TAG r;
            // The version 43 defaults are used whatever version is validated. They cover the
            // fields of the other versions too, so the change made next is the one thing that can
            // fail.
            SetDefaultVal_ICA_Veldarium(&r, 43);
            c.change(r);
            zubtest::LogCapture log;
            EXPECT_EQ(Validate_ICA_Veldarium(&r, kIcaVersions[i]), c.failsFor[i]);
            // The name is wrapped in std::string to compare the text; comparing two const char
            // pointers would compare addresses.
            if (c.failsFor[i] != 0 && std::string(c.what) == "table entries 3 and 7") {
                EXPECT_EQ(regtest::FirstMessage(log),
                          "VALIDATE_LUT_MIN_MAX_PARAM failed param: inStruct->opg.opg_interpolation_lut_1 minVal: "
                          "-8192, maxVal: 8191, actualVal: 9000");
            }
        }
    }
}

TEST(IcaVeldariumRecord, DispatchersByVersion) {
    ICA_Veldarium_TAG want;
    SetDefaultVal_ICA_Veldarium_v43(&want);
    EXPECT_EQ(want.ctc.ctc_lmc_blend_level, 4u);
    EXPECT_EQ(want.full_ctc_diff_thr_y, 32u);
    EXPECT_EQ(want.opg.opg_interpolation_lut_1[0], 2304);
    // 42 and 0 have no setter of their own. The dispatcher then falls back to the version 43
    // defaults silently, and the known versions get the same full set, so every result equals
    // want.
    for (uint32_t version : {10u, 30u, 41u, 42u, 0u}) {
        ICA_Veldarium_TAG r = Bytes<ICA_Veldarium_TAG>(0xFF);
        zubtest::LogCapture log;
        SetDefaultVal_ICA_Veldarium(&r, version);
        // Compares whole records, so a byte the dispatcher left alone would still hold 0xFF and
        // has to match want as well.
        EXPECT_EQ(std::memcmp(&r, &want, sizeof(r)), 0) << version;
        EXPECT_TRUE(log.Lines().empty());
    }
    // A version's own setter writes its fields only.
    ICA_Veldarium_TAG r = Bytes<ICA_Veldarium_TAG>(0xFF);
    SetDefaultVal_ICA_Veldarium_v10(&r);
    EXPECT_EQ(r.ctc.ctc_lmc_blend_level, 0xFFFFFFFFu);
    EXPECT_EQ(r.dc64_ctc_diff_thr_x, 0xFFFFFFFFu);
    // The word is copied out because the bit pattern 0xFFFFFFFF is a NaN as a float. NaN is
    // unequal to itself, so a float comparison would fail even when the field is untouched.
    uint32_t resWord;
    std::memcpy(&resWord, &r.res_param_10, 4);
    EXPECT_EQ(resWord, 0xFFFFFFFFu);
    EXPECT_EQ(r.top.y_interpolation_type, 0u);
    // Runs on top of the version 10 result without refilling the record. It adds the thresholds
    // and res parameters, while the blend level keeps its 0xFF bytes because version 40 does not
    // write it.
    SetDefaultVal_ICA_Veldarium_v40(&r);
    EXPECT_EQ(r.dc64_ctc_diff_thr_y, 32u);
    EXPECT_EQ(r.res_param_10, 0.0f);
    EXPECT_EQ(r.ctc.ctc_lmc_blend_level, 0xFFFFFFFFu);

    zubtest::LogCapture log;
    // Unlike the default dispatcher, validation has no fallback: an unknown version gives a status
    // code in place of a failure count, plus one message.
    EXPECT_EQ(Validate_ICA_Veldarium(&want, 42), NC_LIB_INVALID_INPUT);
    ASSERT_EQ(regtest::Messages(log).size(), 1u);
    EXPECT_EQ(regtest::FirstMessage(log), "Invalid ICA version: 42");
}

TEST(DsxRecords, DefaultsAndEveryLimit) {
    DSX_Veldarium_TAG tuning = Bytes<DSX_Veldarium_TAG>(0x5A);
    SetDefaultVal_DSX_Veldarium(&tuning);
    EXPECT_EQ(Validate_DSX_Veldarium(&tuning), 0u);
    EXPECT_EQ(tuning.luma_kernel_weights_unpacked_vert[0], 152);
    EXPECT_EQ(tuning.luma_kernel_weights_unpacked_vert[172], -1);
    EXPECT_EQ(tuning.chroma_kernel_weights_unpacked_horiz[48], 256);
    EXPECT_EQ(tuning.chroma_kernel_weights_unpacked_horiz[79], 8);
    EXPECT_EQ(tuning.general.luma_padding_weights_right[23], 0);

    tuning.general.luma_padding_weights_en = 2;
    tuning.general.chroma_padding_weights_en = 2;
    int32_t* padding[] = {tuning.general.luma_padding_weights_top, tuning.general.luma_padding_weights_bot,
                          tuning.general.luma_padding_weights_left, tuning.general.luma_padding_weights_right,
                          tuning.general.chroma_padding_weights_top, tuning.general.chroma_padding_weights_bot,
                          tuning.general.chroma_padding_weights_left, tuning.general.chroma_padding_weights_right};
    // One bad entry in each of the eight tables gives 8 failures. The two enables, param_calc_mode
    // and the four kernel tables add 7, which makes the 15 below.
    for (int32_t* p : padding) p[1] = 4096;
    tuning.param_calc_mode = 2;
    tuning.luma_kernel_weights_unpacked_horiz[5] = 1025;
    tuning.luma_kernel_weights_unpacked_vert[5] = -1025;
    tuning.chroma_kernel_weights_unpacked_horiz[95] = 1025;
    tuning.chroma_kernel_weights_unpacked_vert[0] = 1025;
    EXPECT_EQ(Validate_DSX_Veldarium(&tuning), 15u);

    DSX_REG_TAG reg = Bytes<DSX_REG_TAG>(0x5A);
    SetDefaultVal_DSX_REG(&reg);
    {
        zubtest::LogCapture log;
        // Defaults alone do not form a valid register record: the four scale ratios and four
        // heights have nonzero minimums and must be calculated first. For example, a ratio of 0 is
        // below 163840.
        EXPECT_EQ(Validate_DSX_REG(&reg), 8u);  // ratios and heights of 0
        EXPECT_TRUE(log.Contains("param: regStruct->luma_scale_ratio_x minVal: 163840, maxVal: 524288, actualVal: 0"));
    }
    reg.en_Y_MODULE_CFG = reg.en_C_MODULE_CFG = 2;
    reg.luma_mode = reg.chroma_mode = 1;
    reg.luma_start_location_x = reg.luma_start_location_y = 2147483648u;
    reg.chroma_start_location_x = reg.chroma_start_location_y = 1073741824u;
    reg.luma_scale_ratio_x = reg.luma_scale_ratio_y = reg.chroma_scale_ratio_x = reg.chroma_scale_ratio_y = 524289;
    reg.luma_out_width = 13;
    reg.luma_out_height = 13109;  // odd and above: both checks count
    reg.chroma_out_height = 6555;
    reg.luma_input_height = 16385;
    reg.chroma_input_height = 8193;
    // 2^36 is one above the largest accepted weight, 68719476735. The constant has to be 64 bits
    // wide, since shifting a 32-bit value by 36 is undefined.
    reg.luma_kernel_weights_horiz[0] = reg.luma_kernel_weights_vert[95] = 1ull << 36;
    reg.chroma_kernel_weights_horiz[3] = reg.chroma_kernel_weights_vert[47] = 1ull << 36;
    reg.luma_padding_weights_en = reg.chroma_padding_weights_en = 2;
    int32_t* regPadding[] = {reg.luma_padding_weights_top, reg.luma_padding_weights_bot,
                             reg.luma_padding_weights_left, reg.luma_padding_weights_right,
                             reg.chroma_padding_weights_top, reg.chroma_padding_weights_bot,
                             reg.chroma_padding_weights_left, reg.chroma_padding_weights_right};
    for (int32_t* p : regPadding) p[0] = -4097;
    zubtest::LogCapture log;
    // The block above sets 31 fields or tables to bad values. Each counts once except
    // luma_out_height, which counts twice, so the total is 32. The zero ratios and heights counted
    // earlier have been overwritten.
    EXPECT_EQ(Validate_DSX_REG(&reg), 32u);
    EXPECT_TRUE(log.Contains("VALIDATE_EVEN_PARAM failed param: regStruct->luma_out_height, val: 13109"));
    EXPECT_TRUE(log.Contains("VALIDATE_LUT_MIN_MAX_PARAM failed param: regStruct->luma_kernel_weights_horiz minVal: 0, "
                             "maxVal: 68719476735, actualVal: 68719476736"));
}

TEST(LcacRecords, DefaultsAndEveryLimit) {
    LCAC_Veldarium_TAG tuning = Bytes<LCAC_Veldarium_TAG>(0x5A);
    SetDefaultVal_LCAC_Veldarium(&tuning);
    EXPECT_EQ(Validate_LCAC_Veldarium(&tuning), 0u);
    EXPECT_EQ(tuning.optical_center_x, 0.5f);
    EXPECT_EQ(tuning.interpolation_type, 1u);
    tuning.en = 2;
    tuning.optical_center_x = 1.5f;
    tuning.optical_center_y = -0.5f;
    tuning.lcac_lut_b[16] = 1.01f;
    tuning.lcac_lut_r[0] = -1.01f;
    tuning.interpolation_type = 2;
    // One failure each for en, the two centres, the two tables and the interpolation type. The
    // centres are broken on opposite sides, as are the tables.
    EXPECT_EQ(Validate_LCAC_Veldarium(&tuning), 6u);

    LCAC_REG_TAG reg = Bytes<LCAC_REG_TAG>(0x5A);
    SetDefaultVal_LCAC_REG(&reg);
    EXPECT_EQ(reg.en, 1u);
    {
        zubtest::LogCapture log;
        // A height of 0 is below the minimum of 13 and is the one default that fails, so a caller
        // has to set it before validating.
        EXPECT_EQ(Validate_LCAC_REG(&reg, false), 1u);
        EXPECT_EQ(regtest::FirstMessage(log), "VALIDATE_MIN_MAX_PARAM failed param: regStruct->input_strip_height_minus_1 "
                                             "minVal: 13, maxVal: 16382, actualVal: 0");
    }
    reg.input_strip_height_minus_1 = 13;
    EXPECT_EQ(Validate_LCAC_REG(&reg, false), 0u);
    // The same record that has just passed now fails one check: passing true tightens a bound that
    // depends on the argument.
    EXPECT_EQ(Validate_LCAC_REG(&reg, true), 1u);

    // The table bounds follow the stored exponent: 2^17 for exponent 0.
    reg.lcac_lut_b[4] = 131072;
    // The bound is inclusive, so 2^17 itself passes and 131073 is the first value refused. Raising
    // the exponent to 1 doubles the bound to 262144, and the same entry passes again.
    EXPECT_EQ(Validate_LCAC_REG(&reg, false), 0u);
    reg.lcac_lut_b[4] = 131073;
    EXPECT_EQ(Validate_LCAC_REG(&reg, false), 1u);
    reg.lut_exp_b = 1;
    EXPECT_EQ(Validate_LCAC_REG(&reg, false), 0u);
    reg.lut_exp_b = 47;  // fails its own check; the shift 64 wraps to 0, so the bound is 1
    reg.lcac_lut_b[4] = 2;
    EXPECT_EQ(Validate_LCAC_REG(&reg, false), 2u);
    // Puts the exponent and the entry back to 0 so that neither adds to the count of the block
    // below.
    reg.lut_exp_b = 0;
    reg.lcac_lut_b[4] = 0;

    // 2^43 + 1, one past the limit of 8796093022208. Its negative is one past the limit on the
    // other side.
    const int64_t big = 8796093022209;
    reg.en = 2;
    reg.optical_center_x = 16384;
    reg.optical_center_y = -16385;
    reg.lut_exp_b = 15;  // bound 2^32: the entry below passes it
    reg.lut_exp_r = 15;
    // The exponent 15 is itself out of range and still sets the table bound, so each exponent and
    // its table count separately: four failures from these two pairs.
    reg.lcac_lut_b[0] = (1ll << 32) + 1;
    reg.lcac_lut_r[16] = -(1ll << 32) - 1;
    reg.interpolation_type = 2;
    reg.padding_type = 2;
    reg.bayer_pattern = 3;
    reg.input_strip_height_minus_1 = 16383;
    reg.reserved = 0xFFFFFFFFu;  // not checked
    reg.crop_enable = 2;
    reg.bank_sel = 2;
    reg.start_r2 = reg.start_step_x = reg.step_x = big;
    reg.start_step_y = reg.step_y = -big;
    zubtest::LogCapture log;
    // Twelve failures come from the enables, centres, exponents, tables, types and selectors, one
    // from the strip height and five from the 64-bit starts and steps.
    EXPECT_EQ(Validate_LCAC_REG(&reg, false), 18u);
    const auto messages = regtest::Messages(log);
    // Stops here on a different count, because the lines below index up to messages[17].
    ASSERT_EQ(messages.size(), 18u);
    // The documented order: the strip height after the one-byte flags, the steps before the starts.
    EXPECT_NE(messages[12].find("input_strip_height_minus_1"), std::string::npos);
    EXPECT_NE(messages[13].find("regStruct->step_x"), std::string::npos);
    EXPECT_EQ(messages[17], "VALIDATE_MIN_MAX_PARAM failed param: regStruct->start_r2 minVal: -8796093022208, "
                            "maxVal: 8796093022208, actualVal: 8796093022209");
}

}  // namespace
