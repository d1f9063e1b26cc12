// The TF and LRME records: tuning records, the register images of every IPE version, the AI
// modifier tables and their checks. Defaults validate, every field out of range counts once, the
// register defaults keep reserved bits, and the messages keep their exact forms and order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "zerur/regcalc/generated/LRME_Registers.h"
#include "zerur/regcalc/generated/LRME_Veldarium.h"
#include "zerur/regcalc/generated/TF_Veldarium.h"
#include "zerur/regcalc/generated/TF_Veldarium_v2.h"
#include "zerur/regcalc/tfregisters.h"
#include "zerur/regcalc/zerurcommonutils.h"

namespace {

using regtest::Bytes;

// Reads 32 bits at a byte offset, not a word index. The memcpy avoids alignment and aliasing
// trouble; there is no bounds check, so the offset must leave four bytes inside the record.
uint32_t Word(const void* rec, uint32_t offset) {
    uint32_t w;
    std::memcpy(&w, static_cast<const unsigned char*>(rec) + offset, 4);
    return w;
}

// The writing counterpart of Word, with the same byte offset and the same duty on the caller to
// stay inside the record. It replaces the whole word, reserved bits included.
void SetWord(void* rec, uint32_t offset, uint32_t value) {
    std::memcpy(static_cast<unsigned char*>(rec) + offset, &value, 4);
}

// ---- tuning records

TEST(TfTuningRecords, DefaultsValidateForEveryPassAndLeaveTheThresholdAbovePass3) {
    // Indexed by pass; it has entries for passes 0 to 3 only, so the loop below must test the pass
    // before it looks one up.
    const uint32_t threshold[] = {50, 50, 25, 25};
    for (uint32_t pass = 0; pass < 6; ++pass) {
        SCOPED_TRACE(pass);
        // The 0xEE fill makes a field that the defaults leave alone visible: it reads 0xEEEEEEEE.
        TF_Veldarium_TAG v1 = Bytes<TF_Veldarium_TAG>(0xEE);
        TF_Veldarium_v2_TAG v2 = Bytes<TF_Veldarium_v2_TAG>(0xEE);
        SetDefaultVal_TF_Veldarium(&v1, pass);
        SetDefaultVal_TF_Veldarium_v2(&v2, pass);
        // The condition guards the lookup: passes 4 and 5 expect the untouched fill instead of a
        // table entry.
        const uint32_t want = pass < 4 ? threshold[pass] : 0xEEEEEEEEu;
        EXPECT_EQ(v1.tr_count_percentage_threshold, want);
        EXPECT_EQ(v2.tr_count_percentage_threshold, want);
        // Above pass 3 the threshold still holds the fill and is no percentage, so validating the
        // record would say nothing about the defaults.
        if (pass >= 4) continue;
        zubtest::LogCapture log;
        EXPECT_EQ(Validate_TF_Veldarium(&v1), 0u);
        EXPECT_EQ(Validate_TF_Veldarium_v2(&v2), 0u);
        EXPECT_TRUE(log.Lines().empty()) << log.Dump();
    }
    TF_Veldarium_v2_TAG v2;
    SetDefaultVal_TF_Veldarium_v2(&v2, 0);
    // The two values checked here, 32 for c2 and 64 for c3, meet the rule of the calculators: 2 *
    // 32 + 64 is 128.
    EXPECT_EQ(v2.ai_mod_a1_y_lpf[0], 32u);
    EXPECT_EQ(v2.ai_mod_noise_thr_y_lpf[1], 64u);
    // 0.40625 is 13/32, which is exact in a float, so an equality test is fine here.
    EXPECT_EQ(v2.ai_mod_a1_y_confidence_lut[0], 0.40625f);
    EXPECT_EQ(v2.ai_mod_noise_thr_y_category_lut[31], 1.0f);
    TF_Veldarium_TAG v1;
    SetDefaultVal_TF_Veldarium(&v1, 0);
    EXPECT_EQ(v1.fs_decision_params_y_c3[8], 31u);
    EXPECT_EQ(v1.fs_to_a1_map_c[4], 98u);
    EXPECT_EQ(v1.anr_final_blender_strength_decision_ythr_high, 307u);
    EXPECT_EQ(v1.lmc_mv_diff_thr, 1u);
}

TEST(TfTuningRecords, EveryFieldOutOfRangeFailsOnce) {
    // All ones fails every unsigned field; signed and float fields need values beyond their range.
    TF_Veldarium_TAG v1 = Bytes<TF_Veldarium_TAG>(0xFF);
    // With all bits set, a signed field reads -1, which is in range, and a float reads NaN, which
    // passes. These fields therefore get values just outside: 1024 is one above the maximum of
    // 1023 and -1025 is one below the minimum of -1024.
    v1.noise_params_y_ctb[3] = 1024;
    v1.noise_params_cb_ctb[0] = -1025;
    v1.noise_params_cr_ctb[7] = 5000;
    v1.lmc_conf = 65536.5f;
    v1.lmc_irreg = -1.0f;
    zubtest::LogCapture log;
    // The count equals the number of separate checks, since a table counts once however many
    // entries are bad. A new field in the record or a new check changes this number and the one
    // for the v2 record below.
    EXPECT_EQ(Validate_TF_Veldarium(&v1), 117u);
    EXPECT_EQ(regtest::Messages(log).size(), 117u);

    TF_Veldarium_v2_TAG v2 = Bytes<TF_Veldarium_v2_TAG>(0xFF);
    v2.noise_params_y_ctb[0] = 1024;
    v2.noise_params_cb_ctb[0] = 1024;
    v2.noise_params_cr_ctb[0] = 1024;
    v2.ai_mod_a1_y_category_lut[0] = 2.0f;
    v2.ai_mod_a1_y_confidence_lut[7] = 1.5f;
    v2.ai_mod_noise_thr_y_category_lut[3] = 4.0f;
    v2.ai_mod_noise_thr_y_confidence_lut[0] = -0.5f;
    // Both lie just outside the accepted range; the limits test passes -99999 for the first of
    // these fields.
    v2.reserved_1 = 100000.0f;
    v2.reserved_2 = -100000.0f;
    // The minimum is -2147483647, so this is the one 32-bit value that can fail the check.
    v2.reserved_3 = std::numeric_limits<int32_t>::min();
    v2.reserved_4 = std::numeric_limits<int32_t>::min();
    v2.reserved_lut_1[15] = std::numeric_limits<int32_t>::min();
    log.Clear();
    // One message per failure is required as well, so a check that counts without logging, or logs
    // twice, shows up in the next comparison.
    EXPECT_EQ(Validate_TF_Veldarium_v2(&v2), 92u);
    EXPECT_EQ(regtest::Messages(log).size(), 92u);
    EXPECT_NE(regtest::Sites(log)[0].find("TF_Veldarium_v2.cpp:"), std::string::npos);
    EXPECT_NE(regtest::Sites(log)[0].find(" Validate_TF_Veldarium_v2()"), std::string::npos);
}

TEST(TfTuningRecords, LimitsAndMessageForms) {
    // One row changes both record types and states how many checks each validator then fails. The
    // change is a plain function pointer, so the lambdas must not capture anything.
    struct Case {
        const char* what;
        void (*change)(TF_Veldarium_TAG&, TF_Veldarium_v2_TAG&);
        uint32_t v1Fails, v2Fails;
        const char* message;  // the first line, nullptr when nothing fails
    };
    const Case cases[] = {
        {"maxima accepted",
         [](TF_Veldarium_TAG& a, TF_Veldarium_v2_TAG& b) {
             a.indications_premultiply_factor = 16;
             a.lnr_opt_center_x = 16384;
             a.anr_final_blender_luma_min_strength_high_freq = 256;
             a.lnr_ellipses_bounding_rect_w = 65535;
             a.lmc_conf = 65536.0f;
             // Negative zero compares equal to 0, so it is not below the minimum.
             a.lmc_irreg = -0.0f;
             b.ai_mod_a1_y_lpf[0] = 64;
             b.ai_mod_a1_y_lpf[1] = 128;
             b.ai_mod_noise_thr_y_lpf[0] = 10;  // 2 x c2 + c3 is not the validator's concern
             b.ai_mod_noise_thr_y_lpf[1] = 20;
             b.ai_mod_a1_y_category_lut[4] = 1.9921875f;
             b.ai_mod_noise_thr_y_category_lut[4] = 3.984375f;
             b.reserved_3 = -2147483647;
             b.reserved_1 = -99999.0f;
         },
         0, 0, nullptr},
        {"NaN passes",
         [](TF_Veldarium_TAG& a, TF_Veldarium_v2_TAG& b) {
             // Comparisons with NaN are false, so neither the test against the minimum nor the one
             // against the maximum fires.
             a.lmc_conf = std::nanf("");
             b.ai_mod_a1_y_category_lut[0] = std::nanf("");
         },
         0, 0, nullptr},
        {"max",
         [](TF_Veldarium_TAG& a, TF_Veldarium_v2_TAG& b) {
             a.out_of_frame_pixels_confidence = 16;
             b.blending_mode = 5;
         },
         1, 1, "VALIDATE_MAX_PARAM failed, param: inStruct->out_of_frame_pixels_confidence, maxVal: 15, actualVal: 16"},
        {"min-max unsigned",
         [](TF_Veldarium_TAG& a, TF_Veldarium_v2_TAG& b) {
             // One below the minimum of 8192. The v2 record fails at a lower bound too, with a
             // block count of 0.
             a.lnr_ellipses_bounding_rect_w = 8191;
             b.tr_block_num_x = 0;
         },
         1, 1,
         "VALIDATE_MIN_MAX_PARAM failed param: inStruct->lnr_ellipses_bounding_rect_w minVal: 8192, maxVal: 65535, "
         "actualVal: 8191"},
        {"min-max float",
         [](TF_Veldarium_TAG& a, TF_Veldarium_v2_TAG& b) {
             a.lmc_irreg = 70000.0f;
             b.reserved_2 = 1e6f;
         },
         1, 1,
         "VALIDATE_MIN_MAX_PARAM failed param: inStruct->lmc_irreg minVal: 0.000000, maxVal: 65536.000000, actualVal: "
         "70000.000000"},
        {"table: first bad entry, counted once",
         [](TF_Veldarium_TAG& a, TF_Veldarium_v2_TAG& b) {
             // Entries 2 and 5 are both too large, yet the table counts as one failure and the
             // message names 20000, the first bad value.
             a.fs_decision_params_c_c4[2] = 20000;
             a.fs_decision_params_c_c4[5] = 30000;
             b.lnr_lut_y[0] = 512;
             b.lnr_lut_y[1] = 513;
         },
         1, 1,
         "VALIDATE_LUT_MAX_PARAM failed param: inStruct->fs_decision_params_c_c4 maxVal: 16383, actualVal: 20000"},
        {"signed table",
         [](TF_Veldarium_TAG& a, TF_Veldarium_v2_TAG& b) {
             a.noise_params_cb_ctb[1] = -1025;
             b.noise_params_cb_ctb[1] = -1025;
         },
         1, 1,
         "VALIDATE_LUT_MIN_MAX_PARAM failed param: inStruct->noise_params_cb_ctb minVal: -1024, maxVal: 1023, "
         "actualVal: -1025"},
        {"low-pass element", [](TF_Veldarium_TAG&, TF_Veldarium_v2_TAG& b) { b.ai_mod_a1_y_lpf[0] = 65; }, 0, 1,
         "VALIDATE_MAX_PARAM failed, param: inStruct->ai_mod_a1_y_lpf[0], maxVal: 64, actualVal: 65"},
        {"float table", [](TF_Veldarium_TAG&, TF_Veldarium_v2_TAG& b) { b.ai_mod_a1_y_category_lut[9] = 2.0f; }, 0, 1,
         "VALIDATE_LUT_MIN_MAX_PARAM failed param: inStruct->ai_mod_a1_y_category_lut minVal: 0.000000, maxVal: "
         "1.992188, actualVal: 2.000000"},
        {"signed reserved", [](TF_Veldarium_TAG&, TF_Veldarium_v2_TAG& b) { b.reserved_4 = INT32_MIN; }, 0, 1,
         "VALIDATE_MIN_MAX_PARAM failed param: inStruct->reserved_4 minVal: -2147483647, maxVal: 2147483647, "
         "actualVal: -2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TF_Veldarium_TAG a;
        TF_Veldarium_v2_TAG b;
        // Each row starts from fresh defaults, so the changes of one row cannot leak into the
        // next.
        SetDefaultVal_TF_Veldarium(&a, 1);
        SetDefaultVal_TF_Veldarium_v2(&b, 1);
        c.change(a, b);
        zubtest::LogCapture log;
        EXPECT_EQ(Validate_TF_Veldarium(&a), c.v1Fails);
        // The message column belongs to the v1 record whenever that record fails; otherwise it is
        // compared with the v2 output further down.
        if (c.message != nullptr && c.v1Fails != 0u) {
            EXPECT_EQ(regtest::FirstMessage(log), c.message);
        }
        // Without this the first message seen by the v2 comparison could still be a line from the
        // v1 validator.
        log.Clear();
        EXPECT_EQ(Validate_TF_Veldarium_v2(&b), c.v2Fails);
        if (c.message != nullptr && c.v1Fails == 0u) {
            EXPECT_EQ(regtest::FirstMessage(log), c.message);
        }
    }
}

// ---- register images

struct ImageCase {
    const char* name;
    size_t size;
    // How many checks fail when each bit of the image is one; the log must then hold the same
    // number of messages.
    uint32_t allOnesFailures;
    // Fills a record with the given byte, writes the defaults over it, copies the result into
    // bytes and returns the validator's failure count. With a fill of 0xFF the reserved bits stay
    // visible as ones.
    uint32_t (*defaultsThenValidate)(uint8_t fill, std::vector<uint8_t>& bytes);
    // Copies the bytes into a record and validates that. The vector must hold at least size bytes,
    // because the copy takes its length from the record type and not from the vector.
    uint32_t (*validate)(const std::vector<uint8_t>& bytes);
    void (*defaults)(std::vector<uint8_t>& bytes);
};

// Hides the register type behind function pointers, so that seven unrelated structs fit into one
// array. The lambdas capture nothing and take Reg from the template; the overloads of
// TfPackedDefaults and TfPackedValidate are chosen by the pointer type.
template <typename Reg>
ImageCase Image(const char* name, uint32_t allOnes) {
    return {name,
            sizeof(Reg),
            allOnes,
            [](uint8_t fill, std::vector<uint8_t>& bytes) {
                Reg r = Bytes<Reg>(fill);
                TfPackedDefaults(&r);
                // assign sets the size as well, so the caller may pass an empty vector.
                bytes.assign(reinterpret_cast<uint8_t*>(&r), reinterpret_cast<uint8_t*>(&r) + sizeof(r));
                return TfPackedValidate(&r);
            },
            [](const std::vector<uint8_t>& bytes) {
                Reg r;
                std::memcpy(&r, bytes.data(), sizeof(r));
                return TfPackedValidate(&r);
            },
            [](std::vector<uint8_t>& bytes) {
                Reg r;
                std::memcpy(&r, bytes.data(), sizeof(r));
                TfPackedDefaults(&r);
                std::memcpy(bytes.data(), &r, sizeof(r));
            }};
}

// The order matters: the tests below index this array directly, and the size list and the fails
// columns follow it. A new version in the middle would shift them all.
const ImageCase kImages[] = {
    Image<IPETFRegCmd17x>("17x", 14), Image<IPETFRegCmd640>("640", 14), Image<IPETFRegCmd480>("480", 20),
    Image<IPETFRegCmd680>("680", 20), Image<IPETFRegCmd670>("670", 32), Image<IPETFRegCmd780>("780", 32),
    Image<IPETFRegCmd880>("880", 33),
};

TEST(TfRegisterImages, SizesDefaultsAndAllOnes) {
    // Bytes per image in the order of kImages. The 880 image has 544 bytes, so its last word sits
    // at 0x21c; 670 and 780 share one size.
    const size_t sizes[] = {376, 376, 396, 404, 516, 516, 544};
    for (size_t i = 0; i < 7; ++i) {
        const ImageCase& img = kImages[i];
        SCOPED_TRACE(img.name);
        EXPECT_EQ(img.size, sizes[i]);
        std::vector<uint8_t> fromOnes, fromZeros;
        zubtest::LogCapture log;
        // Starting once from ones and once from zeros shows that the defaults write each field the
        // validator tests; a field left out would keep its fill and could fail in one of the two
        // runs.
        EXPECT_EQ(img.defaultsThenValidate(0xFF, fromOnes), 0u);
        EXPECT_EQ(img.defaultsThenValidate(0x00, fromZeros), 0u);
        EXPECT_TRUE(log.Lines().empty()) << log.Dump();
        EXPECT_EQ(img.validate(std::vector<uint8_t>(img.size, 0xFF)), img.allOnesFailures);
        EXPECT_EQ(regtest::Messages(log).size(), img.allOnesFailures);
    }
}

TEST(TfRegisterImages, DefaultWordsAndReservedBits) {
    // The r images start from ones and show which bits are reserved. The z image starts from
    // zeros, so its words contain just what the defaults wrote.
    std::vector<uint8_t> r17x, r640, r480, r680, r780, r880, z880;
    kImages[0].defaultsThenValidate(0xFF, r17x);
    kImages[1].defaultsThenValidate(0xFF, r640);
    kImages[2].defaultsThenValidate(0xFF, r480);
    kImages[3].defaultsThenValidate(0xFF, r680);
    kImages[5].defaultsThenValidate(0xFF, r780);
    kImages[6].defaultsThenValidate(0xFF, r880);
    kImages[6].defaultsThenValidate(0x00, z880);
    // Reserved bits of word 0x028 (1, 8-10, 13-31) and 0x048 (28-31) keep their ones.
    EXPECT_EQ(Word(r17x.data(), 0x028), 0xFFFFE7F2u);
    EXPECT_EQ(Word(r17x.data(), 0x048) >> 28, 0xFu);
    // The mask takes the low ten bits, where the refinement start is stored. It is 1 on 17x and 2
    // on 480.
    EXPECT_EQ(Word(r17x.data(), 0x030) & 0x3FFu, 1u);  // TF10 refinement start
    EXPECT_EQ(Word(r480.data(), 0x030) & 0x3FFu, 2u);
    // Word 0x044: bits 0-22 on 17x; bits 0-8 and 16-29 on 640, 680 and later.
    EXPECT_EQ(Word(r17x.data(), 0x044), 0xFF800000u);
    EXPECT_EQ(Word(r480.data(), 0x044), 0xFF800000u);
    EXPECT_EQ(Word(r640.data(), 0x044), 0xC000FE00u);
    EXPECT_EQ(Word(r680.data(), 0x044), 0xC000FE00u);
    EXPECT_EQ(Word(r780.data(), 0x044), 0xC000FE00u);
    // Control word and packed tables.
    EXPECT_EQ(Word(z880.data(), 0x000), 0x40184600u);
    // The same fields as in the 880 word above; the difference between 0x40184600 and 0xC0184600
    // is bit 31, which keeps the one from the fill.
    EXPECT_EQ(Word(r17x.data(), 0x000), 0xC0184600u);  // bit 31 reserved before TF23
    EXPECT_EQ(Word(z880.data(), 0x024), 131905u);
    EXPECT_EQ(Word(z880.data(), 0x0f0), (64u << 21) | (3u << 15) | 2u);  // FS decision entry 1
    EXPECT_EQ(Word(z880.data(), 0x170), 0xC5C5C5C5u);                    // FS-to-A entry 8: 197
    EXPECT_EQ(Word(z880.data(), 0x13c), 15u | (15u << 5) | (28u << 10) | (28u << 16));
    // LMC words of 480 and ALGM words of 680.
    EXPECT_EQ(Word(r480.data(), 0x178), 0xFFC00000u | (31u << 15) | (4u << 5));
    EXPECT_EQ(Word(r480.data(), 0x17c), 0x0A001E00u);
    // Bits 0 to 3 are cleared by the defaults here, and bits 0 to 29 in the next word; the ones
    // above them come from the fill.
    EXPECT_EQ(Word(r680.data(), 0x18c), 0xFFFFFFF0u);
    EXPECT_EQ(Word(r680.data(), 0x190), 0xC0000000u);
    // AI blocks start disabled with their scales; TF23 places them after the PSF words.
    const uint32_t scales[] = {64, 128, 32, 32};
    // Each AI block takes 32 bytes. On 780 the first starts at 0x184; on 880 five PSF words come
    // before it, so it starts 20 bytes later, at 0x198.
    for (uint32_t n = 0; n < 4; ++n) {
        // In the image filled with ones, bits 1 to 7, 9 and 18 to 31 are reserved and stay set.
        // Bit 0 is cleared, bit 8 is set and the category scale starts at bit 10.
        EXPECT_EQ(Word(r780.data(), 0x184 + 32 * n), 0xFFFC02FEu | (1u << 8) | (scales[n] << 10)) << n;
        EXPECT_EQ(Word(z880.data(), 0x198 + 32 * n), (1u << 8) | (scales[n] << 10)) << n;
        // C3 is in the low bits and C2 starts at bit 8, so the default pair is 64 and 32, which
        // meets 2 * 32 + 64 = 128.
        EXPECT_EQ(Word(z880.data(), 0x198 + 32 * n + 4), 64u | (32u << 8)) << n;
        EXPECT_EQ(Word(z880.data(), 0x198 + 32 * n + 8), 168u | (1080u << 16)) << n;
        EXPECT_EQ(Word(z880.data(), 0x198 + 32 * n + 24), 65536u) << n;
    }
    const uint32_t psf[] = {960, 134237222, 16448, 67600, 1156};
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(Word(z880.data(), 0x184 + 4 * k), psf[k]) << k;
    // The last word of the image: the PSF enable at bit 20 is set and the value below it is 0.
    EXPECT_EQ(Word(z880.data(), 0x21c), 1u << 20);
}

TEST(TfRegisterImages, BitfieldsSitWhereTheWordsSayAndSignedFieldsExtend) {
    // The defaults write fields only: reserved bits keep this pattern.
    IPETFRegCmd880 r = Bytes<IPETFRegCmd880>(0xA5);
    SetDefaultValPacked_TF23_REG(&r);
    // Nine ones fill the field completely, so reading them back at bit 19 checks both its position
    // and its width.
    r.refYCfg.bitfields.TRBLOCKSIZEY = 0x1FF;
    EXPECT_EQ(Word(&r, 0x048) >> 19 & 0x1FFu, 0x1FFu);
    // The validator refuses 5, but a bitfield store is not checked; the value is used because it
    // needs the full three bits.
    r.config1.bitfields.TFOUT_CROPOUTHORIZASSUMESIZE = 5;
    EXPECT_EQ(Word(&r, 0x004) >> 14 & 7u, 5u);
    // Here the raw word is written and the field read: 21 ones must come back as -1, so the field
    // has to be signed.
    SetWord(&r, 0x018, 0x1FFFFFu);
    EXPECT_EQ(r.lnrStartIDXH.bitfields.LNRSTARTIDXH, -1);
    // Block 2 starts at 0x198 + 2 * 32 = 0x1d8, and its low-pass word is the second one in the
    // block.
    r.aiMod2cmd.aiMod2LpfCfg.bitfields.C2 = 33;
    EXPECT_EQ(Word(&r, 0x1d8 + 4) >> 8 & 0x7Fu, 33u);
    // Clearing the enable must leave the reserved bits alone: of the pattern 0xA5A5A5A5 the top
    // eleven bits remain, which is 0xA5A00000.
    r.psfValue1.bitfields.PSF_ENABLE = 0;
    EXPECT_EQ(Word(&r, 0x21c), 0xA5A5A5A5u & ~0x1FFFFFu);  // PSF value (bits 0-19) and enable (bit 20)
}

TEST(TfRegisterImages, FieldLimitsPerImage) {
    // Describes one field by byte offset, lowest bit and width, the value to put there, and the
    // failures expected from each image. The same position is used on all seven, even where an
    // image gives the field fewer bits.
    struct Case {
        const char* what;
        uint32_t offset, lsb, width, value;
        uint32_t fails[7];  // 17x, 640, 480, 680, 670, 780, 880
    };
    // Range and parity count separately: block height 511 is odd and above 510 and fails twice,
    // while 30 is even but below 32 and fails once. A 21-bit value of 0x100000 reads as -1048576,
    // one below the minimum. Output crop size 5 is refused on 880 alone; the other images see its
    // low two bits, which hold 1.
    const Case cases[] = {
        {"LNR start -1048576", 0x018, 0, 21, 0x100000, {1, 1, 1, 1, 1, 1, 1}},
        {"LNR start -1048575", 0x03c, 0, 21, 0x100001, {0, 0, 0, 0, 0, 0, 0}},
        {"block height 511", 0x048, 19, 9, 511, {2, 2, 2, 2, 2, 2, 2}},
        {"block height 31", 0x048, 19, 9, 31, {2, 2, 2, 2, 2, 2, 2}},
        {"block height 30", 0x048, 19, 9, 30, {1, 1, 1, 1, 1, 1, 1}},
        {"block rows 0", 0x048, 14, 5, 0, {1, 1, 1, 1, 1, 1, 1}},
        {"refinement start 1", 0x030, 0, 10, 1, {0, 0, 1, 1, 1, 1, 1}},
        {"block width 333", 0x030, 13, 10, 333, {0, 0, 2, 2, 2, 2, 2}},
        {"block width 334", 0x030, 13, 10, 334, {0, 0, 1, 1, 1, 1, 1}},
        {"block width 57", 0x030, 13, 10, 57, {1, 1, 2, 2, 2, 2, 2}},
        {"seed even", 0x024, 0, 30, 0, {1, 1, 1, 1, 1, 1, 1}},
        {"erode crop 1", 0x008, 4, 2, 1, {1, 1, 1, 1, 1, 1, 1}},
        {"upscale crop 6", 0x01c, 2, 3, 6, {1, 1, 1, 1, 1, 1, 1}},
        {"output crop size 3", 0x004, 14, 2, 3, {1, 1, 0, 0, 0, 0, 0}},
        {"output crop size 4 (3 bits on 880)", 0x004, 14, 3, 4, {0, 0, 0, 0, 0, 0, 0}},
        {"output crop size 5 (3 bits on 880)", 0x004, 14, 3, 5, {0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < 7; ++i) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << kImages[i].name);
            std::vector<uint8_t> bytes;
            // The defaults are rebuilt for each image and case, so a single field differs from a
            // valid image and the count belongs to that field.
            kImages[i].defaultsThenValidate(0, bytes);
            // Replaces width bits from lsb upwards and keeps the rest of the word, so neighbouring
            // fields hold their defaults.
            SetWord(bytes.data(), c.offset, ZeRurBits::Write(Word(bytes.data(), c.offset), c.lsb, c.width, c.value));
            zubtest::LogCapture log;
            EXPECT_EQ(kImages[i].validate(bytes), c.fails[i]);
        }
    }
}

TEST(TfRegisterImages, CheckOrderSitesAndMessages) {
    // LMC crops: left, right, top, bottom; the signed checks log from the shared check.
    IPETFRegCmd680 lmc;
    SetDefaultValPacked_TF21_REG(&lmc);
    // The fields are set in a different order from the expected messages, which shows that the
    // order comes from the validator.
    lmc.lmCropVer.bitfields.LMCROPAFTERUPSCALE_BOTTOM = 3;
    lmc.lmCropVer.bitfields.LMCROPAFTERUPSCALE_TOP = 8;
    lmc.lmCropHor.bitfields.LMCROPAFTERUPSCALE_RIGHT = 8;  // allowed on the right
    lmc.lmCropHor.bitfields.LMCROPAFTERUPSCALE_LEFT = 8;
    lmc.lnrStartIDXV.bitfields.LNRSTARTIDXV = -1048576;
    zubtest::LogCapture log;
    // Five fields were changed but four fail, because 8 is a valid right crop while it is refused
    // on the left and at the top.
    EXPECT_EQ(ValidatePacked_TF21_REG(&lmc), 4u);
    const std::vector<std::string> want = {
        "VALIDATE-SIGNED-PARAM failed param: lnrStartIDXV.bitfields.LNRSTARTIDXV, minVal: -1048575, maxVal: 1048575 "
        "actualVal: -1048576",
        "VALIDATE_SEVERAL_VALID_VALUES failed for: regStruct->lmCropHor.bitfields.LMCROPAFTERUPSCALE_LEFT, val: 8",
        "VALIDATE_SEVERAL_VALID_VALUES failed for: regStruct->lmCropVer.bitfields.LMCROPAFTERUPSCALE_TOP, val: 8",
        "VALIDATE_SEVERAL_VALID_VALUES failed for: regStruct->lmCropVer.bitfields.LMCROPAFTERUPSCALE_BOTTOM, val: 3"};
    EXPECT_EQ(regtest::Messages(log), want);
    // The shared check logs its own position instead of the caller's. The text is compared
    // exactly, so moving that check within its source means updating this string.
    EXPECT_EQ(regtest::Sites(log)[0], "zerurcommonutils.cpp:62 ZeRurValidatePackedField()");
    EXPECT_NE(regtest::Sites(log)[1].find("TF_Registers680.cpp:"), std::string::npos);
    EXPECT_NE(regtest::Sites(log)[1].find(" ValidatePacked_TF21_REG()"), std::string::npos);

    // AI blocks: 1, 2, 3, then 0; within a block C2, C3, the starts, the steps.
    IPETFRegCmd670 ai;
    SetDefaultValPacked_TF22_REG(&ai);
    // Block 0 is changed first but must be reported last. The values in this part include some
    // just one step outside, such as 129 against a maximum of 128.
    ai.aiMod0cmd.aiMod0LpfCfg.bitfields.C3 = 129;
    ai.aiMod3cmd.aiMod3UsStepY.bitfields.STEP_Y = 49152;
    ai.aiMod1cmd.aiMod1UsOutStartX.bitfields.OUT_STARTX = 1;
    ai.aiMod1cmd.aiMod1LpfCfg.bitfields.C2 = 65;
    // The start fields accept -16384 to 0, so this is one below the range, as the 1 in block 1 is
    // one above it.
    ai.aiMod2cmd.aiMod2UsOutStartY.bitfields.OUT_STARTY = -16385;
    log.Clear();
    // None of the blocks is enabled by this test; the image check looks at the fields regardless
    // of the enable bit, unlike TfAiValidate.
    EXPECT_EQ(ValidatePacked_TF22_REG(&ai), 5u);
    const std::vector<std::string> aiWant = {
        "VALIDATE_MAX_PARAM failed, param: regStruct->aiMod1cmd.aiMod1LpfCfg.bitfields.C2, maxVal: 64, actualVal: 65",
        "VALIDATE-SIGNED-PARAM failed param: aiMod1cmd.aiMod1UsOutStartX.bitfields.OUT_STARTX, minVal: -16384, "
        "maxVal: 0 actualVal: 1",
        "VALIDATE-SIGNED-PARAM failed param: aiMod2cmd.aiMod2UsOutStartY.bitfields.OUT_STARTY, minVal: -16384, "
        "maxVal: 0 actualVal: -16385",
        "VALIDATE_SEVERAL_VALID_VALUES failed for: regStruct->aiMod3cmd.aiMod3UsStepY.bitfields.STEP_Y, val: 49152",
        "VALIDATE_MAX_PARAM failed, param: regStruct->aiMod0cmd.aiMod0LpfCfg.bitfields.C3, maxVal: 128, actualVal: "
        "129"};
    EXPECT_EQ(regtest::Messages(log), aiWant);
    EXPECT_NE(regtest::Sites(log)[0].find("TF_Registers670.cpp:"), std::string::npos);

    // 17x and 640 log as their own units under one function name.
    IPETFRegCmd640 r640;
    SetDefaultValPacked_TF10_REG(&r640);
    // 30 is even, so the range check fails and the parity check does not, which leaves a single
    // message.
    r640.refYCfg.bitfields.TRBLOCKSIZEY = 30;
    log.Clear();
    EXPECT_EQ(ValidatePacked_TF10_REG(&r640), 1u);
    EXPECT_EQ(regtest::FirstMessage(log),
              "VALIDATE_MIN_MAX_PARAM failed param: regStruct->refYCfg.bitfields.TRBLOCKSIZEY minVal: 32, maxVal: 510, "
              "actualVal: 30");
    EXPECT_NE(regtest::FirstSite(log).find("TF_Registers640.cpp:"), std::string::npos);
    EXPECT_NE(regtest::FirstSite(log).find(" ValidatePacked_TF10_REG()"), std::string::npos);
}

// ---- pass arrays and AI modifier tables

TEST(TfPassArrays, CountsAndSums) {
    IPETFRegCmd17x regs[3];
    std::memset(regs, 0xFF, sizeof(regs));
    SetDefaultVal_TF_REG17x(regs, 0);
    EXPECT_EQ(Word(&regs[0], 0), 0xFFFFFFFFu);  // a count of 0 writes nothing
    EXPECT_EQ(Validate_TF_REG17x(regs, 0), 0u);
    // Two of the three passes get defaults. Validating three then gives 14, the all-ones count of
    // a 17x image, so the results of the passes are added up.
    SetDefaultVal_TF_REG17x(regs, 2);
    EXPECT_EQ(Validate_TF_REG17x(regs, 3), 14u);  // the third is still all ones
    EXPECT_EQ(Validate_TF_REG17x(regs, 2), 0u);

    IPETFRegCmd880 regs880[2];
    IPETFLUTData880 luts[2];
    std::memset(luts, 0xFF, sizeof(luts));
    SetDefaultVal_TF_REG880(regs880, luts, 2);
    // The last entry of a table in the second pass, which shows that the defaults reach the end of
    // the array and replace the 0xFF fill.
    EXPECT_EQ(luts[1].aiMod3ConfLut[7], 32u);
    EXPECT_EQ(Validate_TF_REG880(regs880, luts, 2), 0u);
    // Without the enable bit the AI check would skip this block and just the image check would
    // report C2.
    regs880[1].aiMod1cmd.aiMod1Cfg.bitfields.ENABLE = 1;
    regs880[1].aiMod1cmd.aiMod1LpfCfg.bitfields.C2 = 70;
    regs880[1].aiMod1cmd.aiMod1LpfCfg.bitfields.C3 = 0;
    zubtest::LogCapture log;
    EXPECT_EQ(Validate_TF_REG880(regs880, luts, 2), 3u);  // C2 (image and AI checks) and the sum
}

// Checks the AI modifier validator of one version. Both arguments are texts expected in the log
// position: unit must stand at its start, function may stand anywhere in it.
template <typename Reg, typename Tables>
void CheckAiModifiers(const char* unit, const char* function) {
    SCOPED_TRACE(unit);
    Reg regs[1];
    Tables tables[1];
    // Defaults come first, so the failures counted later stem from the fields changed below.
    TfPackedDefaults(regs);
    TfTableDefaults(tables);
    Reg& r = regs[0];
    Tables& t = tables[0];
    zubtest::LogCapture log;
    // Disabled modifiers are not checked, whatever they hold.
    r.aiMod2cmd.aiMod2LpfCfg.bitfields.C2 = 100;
    t.aiMod2CatLut[0] = 999;
    EXPECT_EQ(TfAiValidate(&r, &t), 0u);
    // Modifier 2 enabled: C2 above 64 and the sum broken; C3 passes.
    r.aiMod2cmd.aiMod2Cfg.bitfields.ENABLE = 1;
    r.aiMod2cmd.aiMod2LpfCfg.bitfields.C2 = 70;
    // A C3 of 0 is within its own limit, but 2 * 70 + 0 is 140, so the sum rule fails on top of
    // the C2 limit.
    r.aiMod2cmd.aiMod2LpfCfg.bitfields.C3 = 0;
    // Puts a valid entry back, since the 999 would now count with the modifier enabled.
    t.aiMod2CatLut[0] = 32;
    // Modifier 0 enabled: valid coefficients, two bad category entries (the first reported) and
    // a bad confidence weight.
    r.aiMod0cmd.aiMod0Cfg.bitfields.ENABLE = 1;
    r.aiMod0cmd.aiMod0LpfCfg.bitfields.C2 = 32;
    r.aiMod0cmd.aiMod0LpfCfg.bitfields.C3 = 64;
    t.aiMod0CatLut[5] = 300;
    t.aiMod0CatLut[9] = 400;
    // One above the largest weight of 32, and in the last entry, so the check has to cover the
    // whole table.
    t.aiMod0ConfLut[7] = 33;
    // Two bad category entries count once, the confidence table once, the C2 limit once and the
    // sum once. Modifier 0 is reported before modifier 2 here, while the image validator takes
    // block 0 last.
    EXPECT_EQ(TfAiValidate(&r, &t), 4u);
    const std::vector<std::string> want = {
        "VALIDATE_LUT_MAX_PARAM failed param: catmapData->aiMod0CatLut maxVal: 255, actualVal: 300",
        "VALIDATE_LUT_MAX_PARAM failed param: catmapData->aiMod0ConfLut maxVal: 32, actualVal: 33",
        "VALIDATE_MAX_PARAM failed, param: registerStruct->aiMod2cmd.aiMod2LpfCfg.bitfields.C2, maxVal: 64, actualVal: "
        "70",
        "Coefficients aiMod2cmd must comply: 2*c2+c3==128"};
    EXPECT_EQ(regtest::Messages(log), want);
    for (const std::string& site : regtest::Sites(log)) {
        EXPECT_EQ(site.find(unit), 0u) << site;
        EXPECT_NE(site.find(function), std::string::npos) << site;
    }
}

TEST(TfPassArrays, AiModifierChecksPerVersion) {
    // 670 and 780 report the same function name from different units, so the unit is what tells
    // the two apart in the log.
    CheckAiModifiers<IPETFRegCmd780, IPETFCatmapData>("processtf780.cpp:", " Validate_TF_AI_22()");
    CheckAiModifiers<IPETFRegCmd670, IPETFCatmapData670>("processtf670.cpp:", " Validate_TF_AI_22()");
    CheckAiModifiers<IPETFRegCmd880, IPETFLUTData880>("processtf880.cpp:", " Validate_TF_AI_23()");
}

// ---- LRME

TEST(LrmeRecords, DefaultsLimitsAndForms) {
    // Filling with ones first means a tuning field that the defaults skipped would keep an
    // unlikely value and could fail the validation below.
    LRME_Veldarium_TAG tuning = Bytes<LRME_Veldarium_TAG>(0xFF);
    LRME_REG_TAG regs = Bytes<LRME_REG_TAG>(0xFF);
    SetDefaultVal_LRME_Veldarium(&tuning);
    SetDefaultVal_LRME_REG(&regs);
    zubtest::LogCapture log;
    EXPECT_EQ(Validate_LRME_Veldarium(&tuning), 0u);
    // The sizes, crop ends and line widths have no valid default.
    EXPECT_EQ(Validate_LRME_REG(&regs), 6u);
    EXPECT_EQ(regtest::FirstMessage(log),
              "VALIDATE_MIN_MAX_PARAM failed param: regStruct->tarHeight minVal: 24, maxVal: 540, actualVal: 0");

    // Gives valid values to the heights and crop ends that have no usable default, so that the
    // failures counted next come from the deliberate changes.
    regs.tarHeight = regs.refHeight = 100;
    regs.dsCropHorizEnd = 100;
    regs.dsCropVertEnd = 100;
    // The target line width accepts 400, while the reference line width has a maximum of 360; the
    // same number therefore gives one message and not two.
    regs.tarPdUnpacker_LineWidth = 400;
    regs.refPdUnpacker_LineWidth = 400;
    // The accepted range is 0 to 0, so any other offset fails; stepY is fixed at 8 in the same
    // way.
    regs.offsetX = -1;
    regs.stepY = 9;
    // Both entries exceed 511, but the table adds one failure and its message shows 600, the
    // earlier entry.
    regs.robustnessMeasureDistMap[2] = 600;
    regs.robustnessMeasureDistMap[5] = 700;
    tuning.search_range_x = 10;
    // 6 is an accepted vertical range, so the tuning record fails for search_range_x alone.
    tuning.search_range_y = 6;
    log.Clear();
    // Four failures come from the registers (stepY, offsetX, the reference line width and the
    // distance table) and one from the tuning.
    EXPECT_EQ(Validate_LRME_REG(&regs) + Validate_LRME_Veldarium(&tuning), 5u);
    const std::vector<std::string> want = {
        "VALIDATE_MIN_MAX_PARAM failed param: regStruct->stepY minVal: 8, maxVal: 8, actualVal: 9",
        "VALIDATE_MIN_MAX_PARAM failed param: regStruct->offsetX minVal: 0, maxVal: 0, actualVal: -1",
        "VALIDATE_MIN_MAX_PARAM failed param: regStruct->refPdUnpacker_LineWidth minVal: 36, maxVal: 360, actualVal: "
        "400",
        "VALIDATE_LUT_MAX_PARAM failed param: regStruct->robustnessMeasureDistMap maxVal: 511, actualVal: 600",
        "VALIDATE_SEVERAL_VALID_VALUES failed for: inStruct->search_range_x, val: 10"};
    EXPECT_EQ(regtest::Messages(log), want);
    EXPECT_NE(regtest::Sites(log)[0].find("LRME_Registers.cpp:"), std::string::npos);
    EXPECT_NE(regtest::Sites(log)[4].find("LRME_Veldarium.cpp:"), std::string::npos);
    EXPECT_NE(regtest::Sites(log)[4].find(" Validate_LRME_Veldarium()"), std::string::npos);
}

}  // namespace
