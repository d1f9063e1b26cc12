// The shared trigger ranges and enumeration readers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/parser/parameterparserinfo.h"
#include "tuning/registry/globalelements.h"
#include "tuning/registry/ispglobalelements.h"

namespace {

// A read cursor over bytes held by the test.
struct Cursor {
    // The entry points into data, the struct's own copy, so a test can pass a temporary vector.
    explicit Cursor(const std::vector<uint8_t>& bytes) : data(bytes) {
        entry.m_data = data.data();
        entry.m_size = static_cast<uint32_t>(data.size());
    }
    std::vector<uint8_t> data;
    ParameterFileSymbolTableEntry entry;
};

// Puts each float at the start of a slot of step bytes and fills the rest with zeros. With step 8,
// two floats take 16 bytes and lie at 0 and 8. The step must be at least 4, the size copied.
std::vector<uint8_t> Floats(const std::vector<float>& values, uint32_t step) {
    std::vector<uint8_t> out;
    for (float v : values) {
        const size_t at = out.size();
        out.resize(at + step, 0);
        std::memcpy(&out[at], &v, 4);
    }
    return out;
}

std::vector<uint8_t> U32s(const std::vector<uint32_t>& values) {
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

TEST(TriggerElements, LoadAtBothAlignments) {
    for (uint8_t alignment : {uint8_t{1}, uint8_t{8}}) {
        SCOPED_TRACE(static_cast<int>(alignment));
        // The third float is never read: two members end at byte 8 when packed and at byte 16 when
        // each takes 8 bytes, and the position checked below shows it.
        Cursor c(Floats({1.5f, 2.5f, 9.0f}, alignment == 8 ? 8 : 4));
        ispglobalelements::trigger_pt_type range{7.0f, 7.0f};
        EXPECT_TRUE(range.Load(&c.entry, alignment));
        EXPECT_FLOAT_EQ(range.start, 1.5f);
        EXPECT_FLOAT_EQ(range.end, 2.5f);
        EXPECT_EQ(c.entry.m_position, alignment == 8 ? 16u : 8u);
    }
    // Two loads share this cursor. The couplet takes the first four floats, so the next load
    // starts at 5 and finds only two values left.
    Cursor c(Floats({1, 2, 3, 4, 5, 6}, 4));
    ispglobalelements::trigger_pt_couplet_type couplet{};
    ASSERT_TRUE(couplet.Load(&c.entry, 1));
    EXPECT_FLOAT_EQ(couplet.end2, 4.0f);
    globalelements::trigger_pt_type_aec aec{};
    EXPECT_FALSE(aec.Load(&c.entry, 1));
    EXPECT_FLOAT_EQ(aec.lux_idx_start, 5.0f);
    EXPECT_FLOAT_EQ(aec.lux_idx_end, 6.0f);
    EXPECT_FLOAT_EQ(aec.gain_start, 0.0f);  // the data ended: the load failed after two members
}

TEST(TriggerElements, ShortDataFailsAndLogsEveryMemberLeft) {
    std::vector<uint8_t> bytes = Floats({1.0f, 2.0f}, 4);
    // Ten bytes hold two whole floats and two stray bytes, too few for the third member.
    bytes.resize(10, 0xAB);
    Cursor c(bytes);
    ispglobalelements::trigger_pt_type_aec_hdr hdr{};
    // Preset so that the check below can tell a member set to zero by a failed read from one left
    // alone.
    hdr.exp_gain_end = 9.0f;
    zubtest::LogCapture log;
    EXPECT_FALSE(hdr.Load(&c.entry, 1));
    // Load goes on after the first failure: with two members read, the other four each log a
    // message.
    EXPECT_EQ(log.Count("Failed to read symbol table entry"), 4u);
    EXPECT_FLOAT_EQ(hdr.exp_time_start, 1.0f);
    EXPECT_FLOAT_EQ(hdr.exp_time_end, 2.0f);
    EXPECT_FLOAT_EQ(hdr.aec_sensitivity_start, 0.0f);
    EXPECT_FLOAT_EQ(hdr.exp_gain_end, 0.0f);

    log.Clear();
    ispglobalelements::trigger_pt_type range{1.0f, 1.0f};
    // A null entry counts as a failed read of both members, so each is logged and start goes from
    // 1 to 0.
    EXPECT_FALSE(range.Load(nullptr, 1));
    EXPECT_EQ(log.Count("Failed to read symbol table entry"), 2u);
    EXPECT_FLOAT_EQ(range.start, 0.0f);
}

TEST(TriggerElements, TextAccess) {
    ispglobalelements::trigger_pt_type range{0.25f, 1.5f};
    // Filled beforehand because a failed GetValue on a range leaves the buffer as it was, unlike
    // the set manager's GetValue, which empties it.
    char out[32] = "untouched";
    EXPECT_TRUE(range.GetValue("end", out, sizeof(out)));
    EXPECT_STREQ(out, "1.5");
    EXPECT_TRUE(range.GetValue("start[3].x", out, sizeof(out)));  // only the first name counts
    EXPECT_STREQ(out, "0.25");
    std::strcpy(out, "untouched");
    EXPECT_FALSE(range.GetValue("middle", out, sizeof(out)));
    EXPECT_STREQ(out, "untouched");

    globalelements::trigger_pt_type_aec aec{};
    EXPECT_TRUE(aec.SetValue("gain_start", "-2.25"));
    EXPECT_FLOAT_EQ(aec.gain_start, -2.25f);
    // Exponent notation is refused, and the member keeps its earlier value of -2.25.
    EXPECT_FALSE(aec.SetValue("gain_start", "1e3"));
    EXPECT_FLOAT_EQ(aec.gain_start, -2.25f);
    // Names must match in full: gain is only the beginning of gain_start.
    EXPECT_FALSE(aec.SetValue("gain", "1"));

    ispglobalelements::trigger_pt_couplet_type couplet{1, 2, 3, 4.5f};
    PList<ParameterParserInfo> list(1);
    // An empty path lists every member under its name. A path that names one member, as further
    // down, appends a single entry whose name is null, which takes the count from 4 to 5.
    EXPECT_TRUE(couplet.GetInfo("", list));
    ASSERT_EQ(list.m_count, 4u);
    const char* names[] = {"start1", "end1", "start2", "end2"};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(list[i].name, names[i]);
        EXPECT_STREQ(list[i].type, "Float");
    }
    EXPECT_STREQ(list[0].value, "1.0");
    EXPECT_TRUE(couplet.GetInfo("end2", list));
    ASSERT_EQ(list.m_count, 5u);
    EXPECT_EQ(list[4].name, nullptr);
    EXPECT_STREQ(list[4].value, "4.5");
    EXPECT_FALSE(couplet.GetInfo("end3", list));
    EXPECT_EQ(list.m_count, 5u);
}

using Reader = bool (*)(ParameterFileSymbolTableEntry*, uint32_t*, uint8_t);

// Gives readers of different enumeration types one signature, so that a single table can hold them
// all. The enumeration and its reader are template arguments, which makes each instance a plain
// function that fits Reader.
template <typename E, bool (*Fn)(ParameterFileSymbolTableEntry*, E&, unsigned char)>
bool Read(ParameterFileSymbolTableEntry* entry, uint32_t* out, uint8_t alignment) {
    // Starts from the caller's value, because it is copied back even when the read fails; a reader
    // that leaves its argument alone then leaves the caller's number alone too.
    E value = static_cast<E>(*out);
    const bool ok = Fn(entry, value, alignment);
    *out = static_cast<uint32_t>(value);
    return ok;
}

struct EnumCase {
    const char* name;
    Reader read;
    std::vector<uint32_t> accepted;
    std::vector<uint32_t> refused;
};

TEST(TriggerElements, EnumReaders) {
    using namespace ispglobalelements;
    // The accepted values sit at the edges of what each reader takes, and the refused ones just
    // past them or in a gap. trigger_types takes 76 and 100 but not 77 or 101, and
    // trigger_lookup_types refuses 150 between 100 and 200, so a check against the highest value
    // alone would not do.
    const EnumCase cases[] = {
        {"control_var_type", Read<control_var_type, ReadEnum_control_var_type>, {0, 16}, {17}},
        {"tuning_control_aec_type", Read<tuning_control_aec_type, ReadEnum_tuning_control_aec_type>, {0, 1}, {2}},
        {"tuning_control_aec_hdr_type", Read<tuning_control_aec_hdr_type, ReadEnum_tuning_control_aec_hdr_type>,
         {2}, {3}},
        {"trigger_lookup_types", Read<trigger_lookup_types, ReadEnum_trigger_lookup_types>, {0, 100, 200}, {150}},
        {"trigger_types", Read<trigger_types, ReadEnum_trigger_types>, {18, 75, 76, 100, 1000, 1019},
         {19, 77, 101, 1020}},
        {"trigger_pass", Read<trigger_pass, ReadEnum_trigger_pass>, {3}, {4}},
        {"hyst_direction", Read<hyst_direction, ReadEnum_hyst_direction>, {1}, {2}},
        {"channel_rgb_type", Read<channel_rgb_type, ReadEnum_channel_rgb_type>, {3}, {4}},
        {"pass_type", Read<pass_type, ReadEnum_pass_type>, {1}, {2}},
        {"tuning_level", Read<globalelements::tuning_level, globalelements::ReadEnum_tuning_level>, {0, 4}, {5}},
    };
    for (const EnumCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t v : c.accepted) {
            Cursor cursor(U32s({v}));
            // A start value that no case uses, so a match proves that the reader stored the
            // number.
            uint32_t member = 12345;
            EXPECT_TRUE(c.read(&cursor.entry, &member, 1));
            EXPECT_EQ(member, v);
        }
        for (uint32_t v : c.refused) {
            Cursor cursor(U32s({v}));
            uint32_t member = 0;
            zubtest::LogCapture log;
            // An unknown number is not a failed read: the call still returns true, the number is
            // not stored, and the log names it together with the type.
            EXPECT_TRUE(c.read(&cursor.entry, &member, 1));
            EXPECT_EQ(member, 0u);
            EXPECT_TRUE(log.Contains("Invalid value(" + std::to_string(v) + ") converting UINT32 to " + c.name))
                << log.Dump();
        }
        // Nothing to read: false, member untouched.
        Cursor empty(std::vector<uint8_t>(2, 0));
        uint32_t member = 7;
        // Two bytes are too few for the four of a value.
        EXPECT_FALSE(c.read(&empty.entry, &member, 1));
        EXPECT_EQ(member, 7u);
    }
    // At alignment 8 a value takes 8 bytes.
    Cursor cursor(U32s({1, 0, 2, 0}));
    ispglobalelements::trigger_pass first{}, second{};
    EXPECT_TRUE(ispglobalelements::ReadEnum_trigger_pass(&cursor.entry, first, 8));
    // The second read starts at byte 8 and gets 2. Had the first moved on by only 4 bytes, it
    // would get the 0 that pads the first value.
    EXPECT_TRUE(ispglobalelements::ReadEnum_trigger_pass(&cursor.entry, second, 8));
    EXPECT_EQ(static_cast<uint32_t>(second), 2u);
    EXPECT_FALSE(ispglobalelements::ReadEnum_trigger_pass(nullptr, first, 1));
}

}  // namespace
