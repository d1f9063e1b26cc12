// Trigger trees (LDC 1.1.1 and the other tree-layout records): the counted control list, node
// loading and sharing, stamping by UpdateTriggerType, text access through the tree, and the
// faults of a crafted file: bad pointer entries, counts beyond their data, cycles, depth.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "familysupport.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tuning/generated/ldc_1_1_1.h"

namespace {

using familytest::Get;
using familytest::NumberText;
using zubtest::RecordBuilder;
using zubtest::TuningFileWriter;
using Ldc = ldc_1_1_1::veldarium_ldc11TypeClass;
using Node = ldc_1_1_1::triggerType;

// Region records of LDC 1.1: four grids of 3417 floats, point i of region r holds r * 10000 + i.
RecordBuilder Regions(TuningFileWriter& w, uint32_t count) {
    auto regions = w.Record();
    for (uint32_t r = 0; r < count; ++r) {
        std::vector<float> grid(3417);
        for (uint32_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<float>(r * 10000 + i);
        for (int g = 0; g < 4; ++g) regions.FixedArray(grid);
    }
    return regions;
}

// One node: its range, `children` (count and elements) and `regions` region records.
RecordBuilder MakeNode(TuningFileWriter& w, float start, float end, uint32_t childCount, const RecordBuilder& children,
                       uint32_t regions) {
    auto node = w.Record();
    node.F32(start).F32(end).Array(childCount, children).Array(regions, Regions(w, regions));
    return node;
}

// The LDC 1.1.1 record with the given control list and a core list written by `core`.
RecordBuilder Ldc11(TuningFileWriter& w, const std::vector<uint32_t>& controls,
                    const std::function<void(RecordBuilder&)>& core) {
    auto rec = w.Record();
    rec.I32(1).I32(1).I32(1).String("ldc");
    auto types = w.Record();
    for (uint32_t t : controls) types.Enum(t);
    rec.Array(static_cast<uint32_t>(controls.size()), types);
    rec.F32(0.5f).F32(1.5f);
    for (uint32_t i = 0; i < 9; ++i) rec.U32(i + 1);  // grid_valid .. model_type
    rec.FixedArray(std::vector<float>(32, 0.25f));
    rec.F32(100.0f).F32(101.0f).F32(50.0f).F32(51.0f);
    core(rec);
    return rec;
}

familytest::Loaded LoadLdc(TuningFileWriter& w, const RecordBuilder& rec) {
    w.AddModule("ldc11_sw_v2", {1, 1, 1}, 0, rec);
    return familytest::LoadBytes(w.Build(), "ldc11_sw_v2");
}

// A three-level tree: two roots, the first with one child that has one grandchild.
RecordBuilder ThreeLevels(TuningFileWriter& w) {
    const auto grandchild = MakeNode(w, 5, 6, 0, w.Record(), 1);
    const auto child = MakeNode(w, 3, 4, 1, grandchild, 0);
    auto roots = w.Record();
    roots.Struct(MakeNode(w, 1, 2, 1, child, 2)).Struct(MakeNode(w, 7, 8, 0, w.Record(), 0));
    return roots;
}

struct StampCase {
    std::vector<uint32_t> controls;
    uint32_t rootDepth, rootType, childDepth, childType, grandDepth, grandType;
};

TEST(TreeStamping, NodesDownToTheControlListLengthCarryDepthAndType) {
    const std::vector<StampCase> cases = {
        {{3, 1}, 0, 3, 1, 1, 0, 0},           // the grandchildren lie below the list
        {{}, 0, 0, 0, 0, 0, 0},               // an empty list stamps nothing
        {{1000, 75, 18, 2}, 0, 1000, 1, 75, 2, 18},  // a list longer than the tree
        {{19, 100}, 0, 0, 1, 100, 0, 0},      // 19 is refused at load: the entry stays 0
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.controls));
        TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        zubtest::LogCapture log;
        auto loaded = LoadLdc(w, Ldc11(w, c.controls, [&](RecordBuilder& r) { r.Array(2, ThreeLevels(w)); }));
        ASSERT_NE(loaded.module, nullptr);
        ASSERT_TRUE(loaded.module->Loaded) << log.Dump();
        const auto& rec = loaded.As<Ldc>();
        const Node* roots = rec.veldarium_ldc11_core.mod_ldc11_trigger_data;
        ASSERT_EQ(rec.veldarium_ldc11_core.mod_ldc11_trigger_dataCount, 2u);
        const Node& child = roots[0].trigger[0];
        const Node& grand = child.trigger[0];
        EXPECT_EQ(roots[0].depth, c.rootDepth);
        EXPECT_EQ(static_cast<uint32_t>(roots[0].trigger_type), c.rootType);
        EXPECT_EQ(roots[1].depth, c.rootDepth);
        EXPECT_EQ(static_cast<uint32_t>(roots[1].trigger_type), c.rootType);
        EXPECT_EQ(child.depth, c.childDepth);
        EXPECT_EQ(static_cast<uint32_t>(child.trigger_type), c.childType);
        EXPECT_EQ(grand.depth, c.grandDepth);
        EXPECT_EQ(static_cast<uint32_t>(grand.trigger_type), c.grandType);
        const bool refused = c.controls.size() == 2 && c.controls[0] == 19;
        EXPECT_EQ(log.Count("converting UINT32 to trigger_types"), refused ? 1u : 0u);
    }
}

// Every tree-layout module stamps through its own descriptors: FillRecord writes a control
// list of one entry, a root and one child.
TEST(TreeStamping, EveryTreeModuleStampsItsRootsAfterTheLoad) {
    for (const char* name : {"ica10_ipe_module1_v2", "ica20_ife_module2_v2", "ldc11_sw_v2", "lcac11_bps_v2",
                             "lcac11_ife_v2", "lenr10_ipe_v2", "abf21_tfe_v2", "abf34_ife_v2", "abf40_bps_v2",
                             "abf40_ife_v2"}) {
        SCOPED_TRACE(name);
        auto loaded = familytest::LoadFilled(name);
        ASSERT_NE(loaded.module, nullptr);
        ASSERT_TRUE(loaded.module->Loaded);
        const zub::records::TreeDesc* tree = familytest::Row(name)->module->tree;
        ASSERT_NE(tree, nullptr);
        // The record part of the instance: its generated class derives from the module first.
        PList<ParameterParserInfo> list;
        ASSERT_TRUE(loaded.module->GetInfo("", list));
        std::string core;
        for (uint32_t i = 0; i < list.m_count; ++i) core = list[i].name;  // the core is last
        std::string rootPath;
        PList<ParameterParserInfo> coreList;
        ASSERT_TRUE(loaded.module->GetInfo(core.c_str(), coreList));
        rootPath = core + "." + coreList[0].name + "[0]";
        EXPECT_EQ(Get(*loaded.module, rootPath + ".trigger[0].trigger[0].start"), "<false>");
        EXPECT_NE(Get(*loaded.module, rootPath + ".trigger[0].start"), "<false>");
    }
    // The words themselves, on one of them through its typed record.
    auto loaded = familytest::LoadFilled("ldc11_sw_v2");
    auto& rec = loaded.As<Ldc>();
    Node& root = rec.veldarium_ldc11_core.mod_ldc11_trigger_data[0];
    ASSERT_EQ(rec.control_variables.control_var_typeCount, 1u);
    const uint32_t written = static_cast<uint32_t>(rec.control_variables.control_var_type[0]);
    EXPECT_EQ(root.depth, 0u);
    EXPECT_EQ(static_cast<uint32_t>(root.trigger_type), written);
    EXPECT_EQ(root.trigger[0].depth, 0u);
    EXPECT_EQ(static_cast<uint32_t>(root.trigger[0].trigger_type), 0u);
    // A text edit of the list does not stamp; the class operation does, from the given level.
    EXPECT_TRUE(loaded.module->SetValue("control_variables.control_var_type", "5"));
    EXPECT_EQ(static_cast<uint32_t>(root.trigger_type), written);
    Ldc::UpdateTriggerType(&rec.control_variables, &root, 0);
    EXPECT_EQ(static_cast<uint32_t>(root.trigger_type), 5u);
    // A load call while loaded neither reads nor stamps.
    root.depth = 99;
    EXPECT_TRUE(loaded.module->LoadModule(loaded.mgr->GetSymbolTable()));
    EXPECT_EQ(root.depth, 99u);
}

TEST(TreeText, PathsRunThroughRootsChildrenAndRegions) {
    TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    auto loaded = LoadLdc(w, Ldc11(w, {3, 1, 8}, [&](RecordBuilder& r) { r.Array(2, ThreeLevels(w)); }));
    ASSERT_NE(loaded.module, nullptr);
    ASSERT_TRUE(loaded.module->Loaded);
    ParameterModule& m = *loaded.module;
    auto& rec = loaded.As<Ldc>();
    const std::string root = "veldarium_ldc11_core.mod_ldc11_trigger_data[0]";

    EXPECT_EQ(Get(m, root + ".start"), NumberText(1.0, 10));
    EXPECT_EQ(Get(m, root + ".trigger[0].trigger[0].end"), NumberText(6.0, 10));
    EXPECT_EQ(Get(m, root + ".region[1].i2u_grid_x_tab.i2u_grid_x[100]"), NumberText(10100, 10));
    EXPECT_EQ(Get(m, root + ".trigger[0].trigger[0].region[0].u2i_grid_y_tab.u2i_grid_y[3416]"),
              NumberText(3416, 10));
    for (const std::string& path : {root + ".trigger", root + ".trigger[1].start", root + ".region[2].u2i_grid_x_tab",
                                   std::string("veldarium_ldc11_core.mod_ldc11_trigger_data[2].start"), root + ".depth",
                                   root + ".trigger_type"}) {
        EXPECT_EQ(Get(m, path), "<false>") << path;
        EXPECT_FALSE(m.SetValue(path.c_str(), "1")) << path;
    }
    EXPECT_TRUE(m.SetValue((root + ".trigger[0].start").c_str(), "2.25"));
    EXPECT_EQ(rec.veldarium_ldc11_core.mod_ldc11_trigger_data[0].trigger[0].start, 2.25f);
    EXPECT_FALSE(m.SetValue((root + ".end").c_str(), "x"));

    struct InfoCase {
        std::string path;
        bool result;
        std::vector<std::string> names;  // "" for an unnamed entry
        uint32_t lastCount;
    };
    const std::vector<InfoCase> infos = {
        {"", true, {"module_version", "parameter_version", "control_variables", "private_information",
                    "veldarium_ldc11_reserve", "veldarium_ldc11_core"}, 0},
        {root, true, {"start", "end", "trigger", "region"}, 2},
        {root + ".trigger", true, {""}, 1},
        {root + ".region[7]", true, {""}, 2},
        {"veldarium_ldc11_core.mod_ldc11_trigger_data[1]", true, {"start", "end", "trigger", "region"}, 0},
        {"control_variables", true, {"control_var_type"}, 3},
        {"control_variables.control_var_type", false, {}, 0},
        {"private_information", true, {"led_sensitivity_trigger"}, 0},
        {"private_information.led_sensitivity_trigger", true, {"start", "end"}, 0},
        {root + ".level", false, {}, 0},
    };
    for (const InfoCase& c : infos) {
        PList<ParameterParserInfo> list;
        EXPECT_EQ(m.GetInfo(c.path.c_str(), list), c.result) << c.path;
        ASSERT_EQ(list.m_count, c.names.size()) << c.path;
        for (uint32_t i = 0; i < list.m_count; ++i) {
            EXPECT_EQ(std::string(list[i].name != nullptr ? list[i].name : ""), c.names[i]) << c.path;
        }
        if (!c.names.empty()) {
            EXPECT_EQ(list[list.m_count - 1].count, c.lastCount) << c.path;
        }
    }

    EXPECT_EQ(Get(m, "control_variables.control_var_type"), "3,1,8");
    EXPECT_TRUE(m.SetValue("control_variables.control_var_type", "5,1000"));
    EXPECT_EQ(Get(m, "control_variables.control_var_type[9]"), "5,1000,8");
    EXPECT_EQ(static_cast<uint32_t>(rec.veldarium_ldc11_core.mod_ldc11_trigger_data[0].trigger_type), 3u);
    EXPECT_EQ(Get(m, "private_information.led_sensitivity_trigger.end"), NumberText(1.5, 10));
    EXPECT_EQ(Get(m, "veldarium_ldc11_reserve.model_parameters_tab.model_parameters[32]"),
              Get(m, "veldarium_ldc11_reserve.model_parameters_tab.model_parameters"));
}

// A read needs only the item's own bytes: at alignment 8 the last element of a list's entry may
// lack its padding, for enumeration values and for nodes alike.
TEST(TreeLayout, TheLastElementOfAnEntryNeedsNoTrailingPadding) {
    TuningFileWriter w(familytest::VersionFor(8));
    w.AddMode(0, 0, 0, 0);
    std::vector<uint8_t> types(12, 0);  // 3 and 1, the second without its four bytes of padding
    TuningFileWriter::PutU32(types, 0, 3);
    TuningFileWriter::PutU32(types, 8, 1);
    const uint32_t typesId = w.AddData(types);
    const uint32_t none = w.AddData(w.Record());
    auto root = w.Record();
    root.F32(1).F32(2).ArrayAt(0, none).ArrayAt(0, none);
    std::vector<uint8_t> roots = root.Bytes();
    ASSERT_EQ(roots.size(), 48u);
    roots.resize(44);
    const uint32_t rootsId = w.AddData(roots);

    auto rec = w.Record();
    rec.I32(1).I32(1).I32(1).String("ldc").ArrayAt(2, typesId).F32(0.5f).F32(1.5f);
    for (uint32_t i = 0; i < 9; ++i) rec.U32(i + 1);
    rec.FixedArray(std::vector<float>(32, 0.25f)).F32(100.0f).F32(101.0f).F32(50.0f).F32(51.0f);
    rec.ArrayAt(1, rootsId);
    zubtest::LogCapture log;
    auto loaded = LoadLdc(w, rec);
    ASSERT_NE(loaded.module, nullptr);
    ASSERT_TRUE(loaded.module->Loaded) << log.Dump();
    EXPECT_EQ(Get(*loaded.module, "control_variables.control_var_type"), "3,1");
    const Node& node = loaded.As<Ldc>().veldarium_ldc11_core.mod_ldc11_trigger_data[0];
    EXPECT_EQ(node.end, 2.0f);
    EXPECT_EQ(static_cast<uint32_t>(node.trigger_type), 3u);
}

// Two roots whose child lists lie in entries of one duplicate group share one block of
// children, read once; unloading gives back every block once.
TEST(TreeSharing, ChildBlocksOfOneDuplicateGroupAreReadOnceAndFreedOnce) {
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        const uint32_t kids = w.AddData(MakeNode(w, 3, 4, 1, MakeNode(w, 5, 6, 0, w.Record(), 1), 1));
        const uint32_t twin = w.DuplicateData(kids);
        const uint32_t none = w.AddData(w.Record());
        auto roots = w.Record();
        roots.Struct(w.Record().F32(1).F32(2).ArrayAt(1, kids).ArrayAt(0, none));
        roots.Struct(w.Record().F32(7).F32(8).ArrayAt(1, twin).ArrayAt(0, none));
        auto loaded = LoadLdc(w, Ldc11(w, {1, 2, 3}, [&](RecordBuilder& r) { r.Array(2, roots); }));
        ASSERT_NE(loaded.module, nullptr);
        ASSERT_TRUE(loaded.module->Loaded);
        auto& rec = loaded.As<Ldc>();
        const Node* r = rec.veldarium_ldc11_core.mod_ldc11_trigger_data;
        EXPECT_EQ(r[0].trigger, r[1].trigger);
        EXPECT_EQ(r[0].trigger[0].depth, 1u);
        EXPECT_EQ(r[0].trigger[0].trigger[0].depth, 2u);
        EXPECT_EQ(static_cast<uint32_t>(r[0].trigger[0].trigger[0].trigger_type), 3u);
        EXPECT_TRUE(loaded.module->SetValue(
            "veldarium_ldc11_core.mod_ldc11_trigger_data[0].trigger[0].region[0].i2u_grid_x_tab.i2u_grid_x[1]", "-8"));
        EXPECT_EQ(Get(*loaded.module,
                      "veldarium_ldc11_core.mod_ldc11_trigger_data[1].trigger[0].region[0].i2u_grid_x_tab.i2u_grid_x[1]"),
                  NumberText(-8, 10));
        loaded.module->UnloadModule();
        EXPECT_EQ(rec.veldarium_ldc11_core.mod_ldc11_trigger_data, nullptr);
        EXPECT_EQ(rec.veldarium_ldc11_core.mod_ldc11_trigger_dataCount, 0u);
        EXPECT_EQ(rec.control_variables.control_var_typeCount, 0u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

struct FaultCase {
    const char* name;
    std::function<void(TuningFileWriter&, RecordBuilder&)> core;  // writes the core's list
    const char* message;
    size_t count;
    size_t readFailed;  // "Failed to read symbol table entry" lines
};

// Crafted files: every fault ends in a failed load that gives back all it took, with a line
// that says what was wrong; none recurses without end. A count raised past the elements its entry
// holds is allocated and fails on the first element that runs out of data.
TEST(TreeFaults, CraftedFilesFailCleanlyWithAClearLine) {
    const std::vector<FaultCase> cases = {
        {"empty list with pointer entry 0", [](TuningFileWriter&, RecordBuilder& r) { r.ArrayAt(0, 0); },
         "Symbol table entry ID 0 out of range", 1, 0},
        {"child pointer entry beyond the table",
         [](TuningFileWriter& w, RecordBuilder& r) {
             auto roots = w.Record();
             roots.F32(1).F32(2).ArrayAt(0, 999).ArrayAt(0, 999);
             r.Array(1, roots);
         },
         "Symbol table entry ID 999 out of range", 1, 1},
        {"root count raised past the nodes its entry holds: the second root runs out of data",
         [](TuningFileWriter& w, RecordBuilder& r) { r.Array(5, MakeNode(w, 1, 2, 0, w.Record(), 0)); },
         "Failed to read symbol table entry", 4, 4},  // start, end and both counts of the second root
        {"region count raised past the regions its entry holds",
         [](TuningFileWriter& w, RecordBuilder& r) {
             auto roots = w.Record();
             roots.F32(1).F32(2).Array(0, w.Record()).Array(3, Regions(w, 2));
             r.Array(1, roots);
         },
         "ReadBuffer failed, read 0 bytes, expected", 1, 0},
        {"a node that lists itself as its child",
         [](TuningFileWriter& w, RecordBuilder& r) {
             const uint32_t none = w.AddData(w.Record());
             const uint32_t self = w.DataTableCount() + 1;
             auto node = w.Record();
             node.F32(1).F32(2).ArrayAt(1, self).ArrayAt(0, none);
             EXPECT_EQ(w.AddData(node, TuningFileWriter::kSameAsId), self);
             w.DuplicateData(self);  // a group of two: the registry shares its blocks
             r.ArrayAt(1, self);
         },
         "trigger: list refers back to a list that holds it", 1, 2},
        {"a node that lists itself, outside any duplicate group",
         [](TuningFileWriter& w, RecordBuilder& r) {
             const uint32_t none = w.AddData(w.Record());
             const uint32_t self = w.DataTableCount() + 1;
             auto node = w.Record();
             node.F32(1).F32(2).ArrayAt(1, self).ArrayAt(0, none);
             EXPECT_EQ(w.AddData(node), self);
             r.ArrayAt(1, self);
         },
         "trigger: lists nested deeper than 64 levels", 1, 64},
        {"a tree deeper than the limit",
         [](TuningFileWriter& w, RecordBuilder& r) {
             auto node = MakeNode(w, 0, 1, 0, w.Record(), 0);
             for (int i = 0; i < 70; ++i) node = MakeNode(w, 0, 1, 1, node, 0);
             r.Array(1, node);
         },
         "trigger: lists nested deeper than 64 levels", 1, 64},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::AllocGuard guard;
        {
            TuningFileWriter w;
            w.AddMode(0, 0, 0, 0);
            zubtest::LogCapture log;
            auto loaded = LoadLdc(w, Ldc11(w, {1}, [&](RecordBuilder& r) { c.core(w, r); }));
            ASSERT_NE(loaded.module, nullptr);
            EXPECT_FALSE(loaded.module->Loaded);
            EXPECT_EQ(log.Count(c.message), c.count) << log.Dump();
            EXPECT_EQ(log.Count("Failed to read symbol table entry"), c.readFailed) << log.Dump();
        }
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

// A block loaded near the roots with a deep subtree is also held far down another branch, and
// that deep holder gives back the last reference: the unload still reaches the bottom of the
// subtree and every block goes back.
TEST(TreeSharing, ADeepLastHolderGivesBackTheWholeSubtree) {
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        const uint32_t none = w.AddData(w.Record());
        auto deep = MakeNode(w, 0, 1, 0, w.Record(), 1);
        for (int i = 0; i < 50; ++i) deep = MakeNode(w, 0, 1, 1, deep, 0);
        const uint32_t shared = w.AddData(deep);
        const uint32_t twin = w.DuplicateData(shared);
        auto far = w.Record();
        far.F32(0).F32(1).ArrayAt(1, twin).ArrayAt(0, none);
        for (int i = 0; i < 30; ++i) far = MakeNode(w, 0, 1, 1, far, 0);
        auto roots = w.Record();
        roots.Struct(w.Record().F32(1).F32(2).ArrayAt(1, shared).ArrayAt(0, none)).Struct(far);
        zubtest::LogCapture log;
        auto loaded = LoadLdc(w, Ldc11(w, {1}, [&](RecordBuilder& r) { r.Array(2, roots); }));
        ASSERT_NE(loaded.module, nullptr);
        ASSERT_TRUE(loaded.module->Loaded) << log.Dump();
        const Node* r = loaded.As<Ldc>().veldarium_ldc11_core.mod_ldc11_trigger_data;
        const Node* down = &r[1];
        for (int i = 0; i < 31; ++i) down = down->trigger;
        EXPECT_EQ(down, r[0].trigger);
        loaded.module->UnloadModule();
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// Blocks shared level after level make a small file whose tree, walked as a tree, has 2^41
// nodes: the stamping walk stops at its bound and the load fails instead of running on.
TEST(TreeFaults, StampingStopsOnBlocksSharedOverAndOver) {
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        const uint32_t none = w.AddData(w.Record());
        auto leaves = w.Record();
        leaves.Struct(w.Record().F32(0).F32(1).ArrayAt(0, none).ArrayAt(0, none));
        leaves.Struct(w.Record().F32(0).F32(1).ArrayAt(0, none).ArrayAt(0, none));
        uint32_t below = w.AddData(leaves);
        for (int level = 0; level < 40; ++level) {
            w.DuplicateData(below);  // puts `below` in a duplicate group, so both parents share it
            auto pair = w.Record();
            pair.Struct(w.Record().F32(0).F32(1).ArrayAt(2, below).ArrayAt(0, none));
            pair.Struct(w.Record().F32(0).F32(1).ArrayAt(2, below).ArrayAt(0, none));
            below = w.AddData(pair);
        }
        zubtest::LogCapture log;
        auto loaded = LoadLdc(w, Ldc11(w, std::vector<uint32_t>(48, 1), [&](RecordBuilder& r) { r.ArrayAt(2, below); }));
        ASSERT_NE(loaded.module, nullptr);
        EXPECT_FALSE(loaded.module->Loaded);
        EXPECT_EQ(log.Count("veldarium_ldc11TypeClass::LoadModule trigger tree too deep or too large to stamp"), 1u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
