// The text rules of the engine on real records: number forms, clamping, index rules, value
// lists and bounded output, one table of cases per rule.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testing/tuningfilewriter.h"
#include "tuning/generated/eis_1_2_0.h"
#include "tuning/generated/eis_1_3_0.h"
#include "tuning/parser/parameterfilesymboltableentry.h"

namespace {

// Returns the text at a path, or "<false>" when GetValue refuses it. The buffer starts as
// "<untouched>", so a call that reports success without writing shows up as a mismatch instead of
// reading stray stack bytes.
std::string Get(ParameterModule& m, const char* path) {
    char out[65536];
    std::strcpy(out, "<untouched>");
    if (!m.GetValue(path, out, sizeof out)) return "<false>";
    return out;
}

// One write followed by one read of the same path; `result` is what SetValue must return. A
// refused write on an existing scalar must leave the earlier value, so `reads` then repeats what
// an earlier row stored.
struct SetCase {
    const char* path;   // below veldarium_eis13_reserve (or the record when it starts with "/")
    const char* value;
    bool result;
    const char* reads;  // what the path reads afterwards
};

// Fractions are cut toward zero, and numbers outside the type's range go to its nearest limit:
// 4294967296 is stored as 4294967295 in an unsigned word, and -3000000000 as -2147483648 in a
// signed one. A leading plus or space and the exponent form are refused.
TEST(TextRules, ScalarsParseTruncateClampAndPrintByTheirType) {
    // Row order matters, since the rows share one module. The three refused gyro_frequency texts
    // read 4294967295 only because the row just before them stored it.
    const std::vector<SetCase> cases = {
        {"/module_version.minor_revision", "-2", true, "-2"},
        {"/module_version.minor_revision", "7.9", true, "7"},
        {"top.gyro_frequency", "2.7", true, "2"},
        {"top.gyro_frequency", "-1", true, "0"},
        {"top.gyro_frequency", "4294967296", true, "4294967295"},
        {"top.gyro_frequency", "4294967295", true, "4294967295"},
        {"top.gyro_frequency", "+5", false, "4294967295"},
        {"top.gyro_frequency", "5e3", false, "4294967295"},
        {"top.gyro_frequency", " 5", false, "4294967295"},
        {"timing.ois_offset", "-3000000000", true, "-2147483648"},
        {"timing.ois_offset", "3000000000", true, "2147483647"},
        {"timing.ois_offset", "-3.7", true, "-3"},
        {"dis.robustness_threshold", "-3", true, "-3"},
        {"dis.confidence_threshold", "-3", true, "0"},
        {"top.requested_total_margins_y_8k_120", "0.1", true, "0.1000000015"},
        {"top.requested_total_margins_y_8k_120", "2", true, "2.0"},
        {"top.requested_total_margins_y_8k_120", "-0.5", true, "-0.5"},
        // An index on a record's or a scalar's name is ignored.
        {"top[2].gyro_frequency[7]", "9", true, "9"},
        // Names the record does not have, and texts that cannot be written.
        {"selfie.face_distortion_prevention_enable", "1", false, "<false>"},
        {"top.res_lut_param_0_tab", "1", false, "<false>"},
        {"/parameter_version.revision", "abc", false, ""},
        {"/module_version", "1", false, "<false>"},
        {"nothing", "1", false, "<false>"},
    };
    eis_1_3_0::veldarium_eis13TypeClass m("eis13_sw");
    for (const SetCase& c : cases) {
        // A leading "/" is dropped and the rest is taken from the module's root; other paths get
        // the reserve record's prefix.
        const std::string path =
            c.path[0] == '/' ? std::string(c.path + 1) : std::string("veldarium_eis13_reserve.") + c.path;
        EXPECT_EQ(m.SetValue(path.c_str(), c.value), c.result) << path << " = " << c.value;
        EXPECT_EQ(Get(m, path.c_str()), c.reads) << path;
    }
    // The value written through top[2].gyro_frequency[7] is found under the plain name, and the
    // refused rows after it did not disturb it.
    EXPECT_EQ(Get(m, "veldarium_eis13_reserve.top.gyro_frequency"), "9");
}

// `path` is a suffix added to the array's own path. `reads` stays null in this table, because the
// expected texts are built at run time in a separate vector.
struct ListCase {
    const char* path;
    const char* value;
    bool result;
    const char* reads;  // the whole array afterwards
};

TEST(TextRules, ArraysTakeOneElementByIndexOrAListWithout) {
    // model_parameters is Float[32]; start each case from 0..31 written as a list.
    std::string start;
    for (int i = 0; i < 32; ++i) start += (i ? "," : "") + std::to_string(i);
    // Builds the full text of the array after a case: "0.0" to "31.0" with the given positions
    // replaced, so {5, "-7.0"} changes only the sixth element.
    auto expected = [](std::vector<std::pair<int, const char*>> changes) {
        std::vector<std::string> v;
        for (int i = 0; i < 32; ++i) v.push_back(std::to_string(i) + ".0");
        for (auto& c : changes) v[c.first] = c.second;
        std::string s;
        for (int i = 0; i < 32; ++i) s += (i ? "," : "") + v[i];
        return s;
    };
    // Eight values more than the array holds: 100 to 131 must be stored and 132 to 139 dropped,
    // with the write still reported as successful.
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += (i ? "," : "") + std::to_string(100 + i);
    std::vector<std::pair<int, const char*>> all;
    static std::vector<std::string> hundreds;
    // `all` keeps raw pointers into these strings, so the vector has to be filled completely
    // before any c_str() is taken; a later push_back could reallocate and leave the pointers
    // dangling.
    for (int i = 0; i < 32; ++i) hundreds.push_back(std::to_string(100 + i) + ".0");
    for (int i = 0; i < 32; ++i) all.push_back({i, hundreds[i].c_str()});

    const char* base = "veldarium_eis13_reserve.lens_distortion_correction.model_parameters_tab.model_parameters";
    // Empty or unparsable list items leave their elements alone, so "1,,3" changes elements 0 and
    // 2 only and "a,b" succeeds without changing anything. With a valid index, an unparsable value
    // is refused. A negative, non-numeric or too large index ends up writing element 0.
    const std::vector<ListCase> cases = {
        {"", "1,,3", true, nullptr},
        {"", "", true, nullptr},
        {"", "a,b", true, nullptr},
        {"[5]", "a", false, nullptr},
        {"[5]", "-7", true, nullptr},
        {"[-1]", "9", true, nullptr},
        {"[x]", "9", true, nullptr},
        {"[]", "1,2", true, nullptr},
        {"[40]", "4", true, nullptr},
        {"", "5,", true, nullptr},
        {"", forty.c_str(), true, nullptr},
    };
    // Matched to `cases` by position, so a row added, removed or moved in one list needs the same
    // change in the other.
    const std::vector<std::string> reads = {
        expected({{0, "1.0"}, {2, "3.0"}}),
        expected({}),
        expected({}),
        expected({}),
        expected({{5, "-7.0"}}),
        expected({{0, "9.0"}}),
        expected({{0, "9.0"}}),
        expected({{0, "1.0"}, {1, "2.0"}}),
        expected({{0, "4.0"}}),
        expected({{0, "5.0"}}),
        expected(all),
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // A fresh module for each case keeps one row's writes out of the next row's expected text.
        eis_1_3_0::veldarium_eis13TypeClass m("eis13_sw");
        ASSERT_TRUE(m.SetValue(base, start.c_str()));
        const std::string path = std::string(base) + cases[i].path;
        EXPECT_EQ(m.SetValue(path.c_str(), cases[i].value), cases[i].result) << path << " = " << cases[i].value;
        EXPECT_EQ(Get(m, base), reads[i]) << path << " = " << cases[i].value;
    }

    // Reading: an index below the count gives one element, at or above it (or none) all.
    eis_1_3_0::veldarium_eis13TypeClass m("eis13_sw");
    ASSERT_TRUE(m.SetValue(base, start.c_str()));
    EXPECT_EQ(Get(m, (std::string(base) + "[31]").c_str()), "31.0");
    EXPECT_EQ(Get(m, (std::string(base) + "[32]").c_str()), expected({}));
    // A negative index reads element 0 alone, unlike 32, which reads the whole array.
    EXPECT_EQ(Get(m, (std::string(base) + "[-1]").c_str()), "0.0");
    EXPECT_EQ(Get(m, "veldarium_eis13_reserve.lens_distortion_correction.model_parameters_tab"), "<false>");
    // Integer arrays print without fraction digits; the 1.2 grids are signed.
    eis_1_2_0::veldarium_eis12TypeClass m12("eis12_sw");
    // Reading back a single number also shows that 3416 is below the grid's count; an index at or
    // above it would return the whole array.
    const char* grid = "veldarium_eis12_reserve.lens_distortion_correction.undistorted_to_distorted_input_ldc_grid_y_tab."
                       "undistorted_to_distorted_input_ldc_grid_y[3416]";
    EXPECT_TRUE(m12.SetValue(grid, "-12.7"));
    EXPECT_EQ(Get(m12, grid), "-12");
}

// A length counts the terminator, so at most length - 1 characters of text arrive, and a cut text
// still returns true.
TEST(TextRules, WholeArrayTextIsCutAtTheLengthAndNeverWrittenPast) {
    eis_1_3_0::veldarium_eis13TypeClass m("eis13_sw");
    const char* base = "veldarium_eis13_reserve.general.res_lut_param_1_tab.res_lut_param_1";
    std::string list;
    for (int i = 0; i < 32; ++i) list += (i ? "," : "") + std::to_string(-i - 1);
    ASSERT_TRUE(m.SetValue(base, list.c_str()));
    const std::string full = Get(m, base);
    ASSERT_EQ(full.substr(0, 12), "-1.0,-2.0,-3");
    // The lengths fall around element borders: 5 holds exactly "-1.0", 6 adds the comma, 9 stops
    // inside "-2.0" and 10 completes it. All are shorter than the full text, so each one cuts.
    for (unsigned int length : {1u, 2u, 5u, 6u, 9u, 10u, 11u, 64u}) {
        char out[80];
        std::memset(out, '#', sizeof out);
        EXPECT_TRUE(m.GetValue(base, out, length));
        EXPECT_EQ(std::string(out), full.substr(0, length - 1)) << length;
        for (unsigned int k = length; k < sizeof out; ++k) ASSERT_EQ(out[k], '#') << length;
    }
    // With length 0 there is no room even for a terminator, so nothing may be written, yet the
    // call succeeds.
    char canary = '#';
    EXPECT_TRUE(m.GetValue(base, &canary, 0));
    EXPECT_EQ(canary, '#');
}

}  // namespace

// ----- what a failed load leaves ---------------------------------------------------------------

namespace {

std::vector<uint8_t> ReserveBytes(uint8_t alignment, uint32_t seed) {
    // Every 4-byte value of the 1.3 reserve record in order: seed, seed + 1, ... (packed at
    // alignment 1; scalar slots widened at 8).
    zubtest::RecordBuilder b(alignment);
    const auto& rec = *eis_1_3_0::veldarium_eis13TypeClass::Descriptor().record;
    // Relies on the reserve being the last member of the module's record.
    const zub::records::StructDesc& reserve = *zub::records::SubOf(rec, rec.members[rec.memberCount - 1]);
    uint32_t k = seed;
    // Walks the descriptor in member order, writing nested structures in place with no header of
    // their own. The counter is passed by reference so numbering runs on across levels. Members of
    // other kinds add no bytes.
    struct Walk {
        static void Fill(const zub::records::StructDesc& d, zubtest::RecordBuilder& b, uint32_t& k) {
            for (uint32_t i = 0; i < d.memberCount; ++i) {
                const auto& m = d.members[i];
                if (m.kind == zub::records::Kind::Scalar) {
                    b.U32(k++);
                } else if (m.kind == zub::records::Kind::Array) {
                    std::vector<uint32_t> v(m.count);
                    for (auto& x : v) x = k++;
                    b.FixedArray(v);
                } else if (m.kind == zub::records::Kind::Struct) {
                    Fill(*zub::records::SubOf(d, m), b, k);
                }
            }
        }
    };
    Walk::Fill(reserve, b, k);
    return b.Bytes();
}

// Loads one record twice, first whole and then cut short. With seeds 1000 and 1 no word in either
// input is zero, so a zero found afterwards means the second load cleared what the first had
// stored.
TEST(FailedLoad, KeepsWhatWasReadHoldsThePresentBytesOfACutTableAndZeroAfter) {
    for (uint8_t alignment : {uint8_t{1}, uint8_t{8}}) {
        auto record = std::make_unique<eis_1_3_0::veldarium_eis13_reserveType>();
        const auto full = ReserveBytes(alignment, 1000);
        ParameterFileSymbolTableEntry first;
        first.m_data = full.data();
        first.m_size = static_cast<uint32_t>(full.size());
        ASSERT_TRUE(record->Load(&first, alignment));
        // Confirms that the last record checked below was filled; otherwise its zero at the end
        // would prove nothing.
        ASSERT_NE(record->z_lens_pos.z_lens_pos_noise_floor, 0.0f);

        // Cut inside the second grid of the lens-distortion record.
        const auto fresh = ReserveBytes(alignment, 1);
        const uint32_t ldc = alignment == 1 ? 716 : 984;
        const uint32_t grid = alignment == 1 ? 13668 : 13672;
        const uint32_t slot = alignment == 1 ? 4 : 8;
        // Three scalar slots and one whole grid come before the second grid, and 400 bytes of that
        // are kept, which is 100 elements. At alignment 1 the cut is 716 + 12 + 13668 + 400 =
        // 14796; at 8 it is 984 + 24 + 13672 + 400 = 15080.
        const uint32_t cut = ldc + 3 * slot + grid + 400;
        ParameterFileSymbolTableEntry second;
        second.m_data = fresh.data();
        // The buffer itself is complete; only the declared size makes the entry short.
        second.m_size = cut;
        EXPECT_FALSE(record->Load(&second, alignment));

        const auto& ldcRec = record->lens_distortion_correction;
        // Fields are compared as raw words because small integers stored in floats are tiny
        // denormals. The first word must be 1, from the second load, not 1000 from the first.
        uint32_t word = 0;
        std::memcpy(&word, &record->top.requested_total_margins_x_fhd_30, 4);
        EXPECT_EQ(word, 1u);
        // Element 99 takes bytes 396 to 399 of the grid, the last ones before the cut.
        std::memcpy(&word, &ldcRec.distorted_input_to_undistorted_ldc_grid_y_tab.distorted_input_to_undistorted_ldc_grid_y[99], 4);
        EXPECT_NE(word, 0u);  // present
        std::memcpy(&word, &ldcRec.distorted_input_to_undistorted_ldc_grid_y_tab.distorted_input_to_undistorted_ldc_grid_y[100], 4);
        EXPECT_EQ(word, 0u);  // past the cut
        EXPECT_EQ(ldcRec.distorted_input_to_undistorted_ldc_grid_geometry, 0u);
        EXPECT_EQ(ldcRec.undistorted_to_distorted_input_ldc_grid_x_tab.undistorted_to_distorted_input_ldc_grid_x[0], 0.0f);
        EXPECT_EQ(ldcRec.optical_center_y, 0.0f);
        // Records after the one that was cut are zeroed too, not left with the first load's
        // values.
        EXPECT_EQ(record->ois.data_conversion_x_tab.data_conversion_x[0], 0.0f);
        EXPECT_EQ(record->z_lens_pos.z_lens_pos_noise_floor, 0.0f);
    }
}

}  // namespace
