// ANR records: the family's load rules where its records show them. Enumerations never log a
// failed read of their own, a later scalar, count or presence word logs once each, a list whose
// block cannot be had reads as empty, and the four pass records of the reserve are one fixed
// array of structures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "familysupport.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tuning/parser/parameterparserinfo.h"

namespace {

using familytest::Get;
using recordtest::Expect;

constexpr char kReadFailed[] = "Failed to read symbol table entry";

void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    ASSERT_LE(offset + 4, bytes.size());
    std::memcpy(bytes.data() + offset, &value, 4);
}

std::string ExpectedAt(const std::vector<Expect>& expect, const std::string& path) {
    for (const Expect& e : expect) {
        if (e.path == path) return e.text;
    }
    return "<none>";
}

// The chain layouts of 1.0, 1.2 and 1.3: one module entry at alignment 1 whose header takes 72 bytes,
// the reserve 912 and the core's count and pointer the last 8.
struct ChainCase {
    const char* name;
    const char* tag;  // "anr10", "anr12" or "anr13"
};

class AnrChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(AnrChain, PassValueOutsideItsSetIsLoggedAndTheRecordStillLoads) {
    const ChainCase c = GetParam();
    const std::string reserve = std::string("veldarium_") + c.tag + "_reserve.mod_" + c.tag + "_pass_reserve_data";
    zubtest::AllocGuard guard;
    {
        std::vector<Expect> expect;
        zubtest::LogCapture log;
        auto loaded = familytest::LoadFilled(c.name, 1, [](std::vector<uint8_t>& b) { PutU32(b, 72, 7); }, &expect);
        ASSERT_NE(loaded.module, nullptr);
        EXPECT_TRUE(loaded.module->Loaded) << log.Dump();
        EXPECT_EQ(log.Count("converting UINT32 to trigger_pass"), 1u) << log.Dump();
        EXPECT_EQ(log.Count(kReadFailed), 0u);
        ParameterModule& m = *loaded.module;
        EXPECT_EQ(Get(m, reserve + "[0].pass_trigger"), "0");
        const std::string last = reserve + "[3].pass_data.dithering.dithering_c_en";
        EXPECT_EQ(Get(m, last), ExpectedAt(expect, last));
        // Text stores any pass value; the fixed array answers indexes 0 to 3 only.
        EXPECT_TRUE(m.SetValue((reserve + "[0].pass_trigger").c_str(), "9"));
        EXPECT_EQ(Get(m, reserve + "[0].pass_trigger"), "9");
        EXPECT_EQ(Get(m, reserve + "[4].pass_trigger"), "<false>");
        EXPECT_EQ(Get(m, reserve + ".pass_trigger"), "<false>");
        PList<ParameterParserInfo> list;
        EXPECT_TRUE(m.GetInfo(reserve.c_str(), list));
        ASSERT_EQ(list.m_count, 1u);
        EXPECT_EQ(list[0].name, nullptr);
        EXPECT_STREQ(list[0].type, "Structure");
        EXPECT_EQ(list[0].isArray, 1u);
        EXPECT_EQ(list[0].count, 4u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST_P(AnrChain, ChainBlockThatCannotBeHadLeavesTheChainEmptyAndTheRecordLoaded) {
    const ChainCase c = GetParam();
    const std::string core = std::string("veldarium_") + c.tag + "_core";
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;
        auto loaded =
            familytest::LoadFilled(c.name, 1, [](std::vector<uint8_t>& b) { PutU32(b, 72 + 912, 0x7fffffffu); });
        ASSERT_NE(loaded.module, nullptr);
        EXPECT_TRUE(loaded.module->Loaded) << log.Dump();
        EXPECT_EQ(log.Count(std::string("Failed to allocate mod_") + c.tag + "_lens_posn_data"), 1u) << log.Dump();
        PList<ParameterParserInfo> list;
        EXPECT_TRUE(loaded.module->GetInfo(core.c_str(), list));
        ASSERT_EQ(list.m_count, 1u);
        EXPECT_EQ(list[0].count, 0u);
        EXPECT_EQ(Get(*loaded.module, core + ".mod_" + c.tag + "_lens_posn_data[0].lens_posn_trigger.start"),
                  "<false>");
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AnrChain,
                         ::testing::Values(ChainCase{"anr10_ipe", "anr10"}, ChainCase{"anr12_ope", "anr12"},
                                           ChainCase{"anr13_ope", "anr13"}),
                         [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.tag); });

// The 1.3 tree: a node whose entry cannot hold its start logs once for start, end, the child
// count and the region's presence word, and the load fails.
TEST(AnrTree, NodeThatFailsAtItsStartLogsEveryLaterWord) {
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;
        auto loaded = familytest::LoadWithRawRoot("anr13_ope_v2", "veldarium_anr13_core", {0, 0});
        ASSERT_NE(loaded.module, nullptr);
        EXPECT_FALSE(loaded.module->Loaded);
        EXPECT_EQ(log.Count(kReadFailed), 4u) << log.Dump();
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
