// The counted-list rule every family shares, on one module of each family profile: a list the
// file fills loads whole, and Unload clears its pointer and keeps or clears its count as the family
// does; a count the allocator can provide is allocated and read element by element, so a count
// raised past the elements the entry holds fails the load with the element's own messages and keeps
// the count and the block until Unload; a count no file could fill is a block the allocator cannot
// provide: "Failed to allocate <list>", count 0, and the load goes on for a list of structures or
// enumerations, fails for a list of values.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "familysupport.h"
#include "testing/allocguard.h"
#include "recordtestsupport.h"
#include "testing/logcapture.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/records/recordengine.h"

namespace {

using zub::records::Kind;
using zub::records::MemberDesc;
using zub::records::StructDesc;

uint32_t InlineBytes(const StructDesc& desc);

// Bytes a member takes in a file of alignment 1 up to its pointer entries: a list, string or
// optional member is a count word and a pointer word there.
uint32_t MemberBytes(const StructDesc& owner, const MemberDesc& m) {
    const StructDesc* sub = zub::records::SubOf(owner, m);
    switch (m.kind) {
        case Kind::Scalar:
            return zub::records::StoreWidth(m.store);
        case Kind::Enum:
            return 4;
        case Kind::Array:
            if (sub != nullptr) return m.count * InlineBytes(*sub);
            return m.count * ((m.flags & zub::records::kElemEnum) != 0 ? 4 : zub::records::StoreWidth(m.store));
        case Kind::Raw:
            return m.count;
        case Kind::Struct:
            return InlineBytes(*sub);
        case Kind::List:
        case Kind::String:
        case Kind::Optional:
            return 8;
        case Kind::Hidden:
            break;
    }
    return 0;
}

uint32_t InlineBytes(const StructDesc& desc) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < desc.memberCount; ++i) total += MemberBytes(desc, desc.members[i]);
    return total;
}

// The first counted list reached through nested structures of the record, in member order.
struct ListSite {
    std::string path;      // text path of the list
    uint32_t fileOffset = 0;    // of its count word in the module entry (alignment 1)
    uint32_t recordOffset = 0;  // of its count word in the record
    const MemberDesc* m = nullptr;
    const StructDesc* owner = nullptr;
};

// Whether `bytes` bytes from `at` are all zero.
bool Zero(const unsigned char* at, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        if (at[i] != 0) return false;
    }
    return true;
}

// Whether the members after the list in its structure are zero (the load stopped at the list).
bool LaterMembersZero(const unsigned char* record, const ListSite& site) {
    const unsigned char* owner = record + site.recordOffset - site.m->offset;
    const MemberDesc* end = site.owner->members + site.owner->memberCount;
    for (const MemberDesc* m = site.m + 1; m < end; ++m) {
        const uint32_t next = m + 1 < end ? m[1].offset : site.owner->size;
        if (!Zero(owner + m->offset, next - m->offset)) return false;
    }
    return true;
}

bool FindList(const StructDesc& desc, const std::string& prefix, uint32_t file, uint32_t record, ListSite& out) {
    for (uint32_t i = 0; i < desc.memberCount; ++i) {
        const MemberDesc& m = desc.members[i];
        const std::string path = prefix + zub::records::NameOf(desc, m);
        if (m.kind == Kind::List) {
            out = ListSite{path, file, record + m.offset, &m, &desc};
            return true;
        }
        if (m.kind == Kind::Struct &&
            FindList(*zub::records::SubOf(desc, m), path + ".", file, record + m.offset, out)) {
            return true;
        }
        file += MemberBytes(desc, m);
    }
    return false;
}

// The last counted list of the record in member order, reached through nested structures.
bool FindLastList(const StructDesc& desc, const std::string& prefix, uint32_t file, uint32_t record, ListSite& out) {
    bool found = false;
    for (uint32_t i = 0; i < desc.memberCount; ++i) {
        const MemberDesc& m = desc.members[i];
        const std::string path = prefix + zub::records::NameOf(desc, m);
        if (m.kind == Kind::List) {
            out = ListSite{path, file, record + m.offset, &m, &desc};
            found = true;
        } else if (m.kind == Kind::Struct) {
            found = FindLastList(*zub::records::SubOf(desc, m), path + ".", file, record + m.offset, out) || found;
        }
        file += MemberBytes(desc, m);
    }
    return found;
}

// The list at `path` (structure members and the list's name), reached through nested structures.
bool FindListAt(const StructDesc& top, const std::string& path, ListSite& out) {
    ListSite last;
    const StructDesc* desc = &top;
    uint32_t file = 0, record = 0;
    size_t start = 0;
    while (desc != nullptr) {
        const size_t dot = path.find('.', start);
        const std::string name = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const StructDesc* next = nullptr;
        for (uint32_t i = 0; i < desc->memberCount && next == nullptr; ++i) {
            const MemberDesc& m = desc->members[i];
            if (name != zub::records::NameOf(*desc, m)) {
                file += MemberBytes(*desc, m);
                continue;
            }
            if (dot == std::string::npos) {
                if (m.kind != Kind::List) return false;
                out = ListSite{path, file, record + m.offset, &m, desc};
                return true;
            }
            if (m.kind != Kind::Struct) return false;
            record += m.offset;
            next = zub::records::SubOf(*desc, m);
        }
        desc = next;
        start = dot + 1;
    }
    return false;
}

// The structure at `path` (member names through nested structures and list elements; empty: `top`).
const StructDesc* StructAt(const StructDesc& top, const std::string& path) {
    const StructDesc* desc = &top;
    size_t start = 0;
    while (desc != nullptr && start < path.size()) {
        const size_t dot = path.find('.', start);
        const std::string name = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const StructDesc* next = nullptr;
        for (uint32_t i = 0; i < desc->memberCount && next == nullptr; ++i) {
            const MemberDesc& m = desc->members[i];
            if ((m.kind == Kind::Struct || m.kind == Kind::List) && name == zub::records::NameOf(*desc, m)) {
                next = zub::records::SubOf(*desc, m);
            }
        }
        desc = next;
        start = dot == std::string::npos ? path.size() : dot + 1;
    }
    return desc;
}

struct ListWords {
    uint32_t count;
    void* items;
};

ListWords WordsAt(const unsigned char* record, const ListSite& site) {
    ListWords w{};
    std::memcpy(&w.count, record + site.recordOffset, 4);
    std::memcpy(&w.items, record + site.recordOffset + site.m->itemOffset, sizeof w.items);
    return w;
}

// The file's module entry read again by the engine, through a symbol table of its own, into a
// record block of its own; Unload gives its blocks back to that table.
struct Reload {
    familytest::FileTable file;
    std::vector<std::max_align_t> block;
    bool ok = false;
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(block.data()); }
    ParameterFileSymbolTable* table() { return file.table.get(); }
};

void LoadRecordAgain(const std::vector<uint8_t>& file, const zub::records::ModuleDesc& module, Reload& r) {
    r.block.assign(module.record->size / sizeof(std::max_align_t) + 1, std::max_align_t{});
    ASSERT_TRUE(familytest::ReadFileTable(file, r.file));
    ParameterFileSymbolTableEntry entry;
    ASSERT_TRUE(r.table()->Find(&entry, 1, true));
    r.ok = zub::records::LoadStruct(*module.record, module.source, r.bytes(), &entry, r.file.alignment);
}

struct ProfileCase {
    const char* name;   // a module of the profile whose record holds a list in place
    bool keepsCounts;   // Unload leaves the list's count as loaded
    const char* list = nullptr;  // the list's path; none: the record's first list
};

class ListRule : public ::testing::TestWithParam<ProfileCase> {
protected:
    // The case's module and its list (the named one, or the record's first).
    void SetUp() override {
        const ProfileCase& c = GetParam();
        m_row = familytest::Row(c.name);
        ASSERT_NE(m_row, nullptr) << c.name;
        ASSERT_TRUE(c.list != nullptr ? FindListAt(*m_row->module->record, c.list, m_site)
                                      : FindList(*m_row->module->record, "", 0, 0, m_site))
            << c.name;
        m_where = std::string(c.name) + " " + m_site.path;
    }
    const zub::records::RegistryRow* m_row = nullptr;
    ListSite m_site;
    std::string m_where;
};

TEST_P(ListRule, AFilledListUnloadsToANullPointerAndKeepsOrClearsItsCount) {
    zubtest::AllocGuard guard;
    {
        auto f = familytest::LoadFilled(GetParam().name, 1);
        ASSERT_NE(f.module, nullptr) << m_where;
        EXPECT_TRUE(f.module->Loaded) << m_where;
        Reload r;
        LoadRecordAgain(f.bytes, *m_row->module, r);
        EXPECT_TRUE(r.ok) << m_where;
        const ListWords loaded = WordsAt(r.bytes(), m_site);
        EXPECT_NE(loaded.count, 0u) << m_where;
        EXPECT_NE(loaded.items, nullptr) << m_where;
        zub::records::UnloadStruct(*m_row->module->record, m_row->module->source, r.bytes(), r.table());
        const ListWords unloaded = WordsAt(r.bytes(), m_site);
        EXPECT_EQ(unloaded.items, nullptr) << m_where;
        EXPECT_EQ(unloaded.count, GetParam().keepsCounts ? loaded.count : 0u) << m_where;
    }
    EXPECT_EQ(guard.Leaked(), 0) << m_where;
}

TEST_P(ListRule, ARaisedCountFailsOnItsElementsAndACountNoFileCanFillIsNotAllocated) {
    const ProfileCase c = GetParam();
    const zub::records::RegistryRow* row = m_row;
    const ListSite& site = m_site;
    const std::string& where = m_where;
    const char* list = zub::records::NameOf(*site.owner, *site.m);
    const bool values = site.m->sub == zub::records::kNoLink &&
                        (site.m->flags & (zub::records::kElemEnum | zub::records::kElemString)) == 0;
    const std::string allocFailed = std::string("Failed to allocate ") + list + "\n";
    zubtest::AllocGuard guard;
    {
        // The file holds one element; the count says two (a count the file could fill).
        zubtest::LogCapture log;
        auto f = familytest::LoadFilled(c.name, 1, [&](std::vector<uint8_t>& b) {
            zubtest::TuningFileWriter::PutU32(b, site.fileOffset, 2);
        });
        ASSERT_NE(f.module, nullptr) << where;
        EXPECT_FALSE(f.module->Loaded) << where << log.Dump();
        log.Clear();
        Reload r;
        LoadRecordAgain(f.bytes, *row->module, r);
        EXPECT_FALSE(r.ok) << where << log.Dump();
        const ListWords loaded = WordsAt(r.bytes(), site);
        if (values) {
            // One block read: the short read, then the member's allocation line; nothing is kept.
            EXPECT_EQ(log.Count("ReadBuffer failed"), 1u) << where << log.Dump();
            EXPECT_EQ(log.Count(allocFailed), 1u) << where << log.Dump();
            EXPECT_EQ(loaded.count, 0u) << where;
            EXPECT_EQ(loaded.items, nullptr) << where;
        } else {
            // Element 1 runs out of data and logs as its own read does; count and block stay.
            EXPECT_EQ(log.Count("Failed to allocate"), 0u) << where << log.Dump();
            EXPECT_GE(log.Count("Failed to read"), 1u) << where << log.Dump();
            EXPECT_EQ(loaded.count, 2u) << where;
            EXPECT_NE(loaded.items, nullptr) << where;
        }
        EXPECT_TRUE(LaterMembersZero(r.bytes(), site)) << where;
        zub::records::UnloadStruct(*row->module->record, row->module->source, r.bytes(), r.table());
        const ListWords unloaded = WordsAt(r.bytes(), site);
        EXPECT_EQ(unloaded.items, nullptr) << where;
        EXPECT_EQ(unloaded.count, values || !c.keepsCounts ? 0u : 2u) << where;
    }
    {
        zubtest::LogCapture log;
        auto f = familytest::LoadFilled(c.name, 1, [&](std::vector<uint8_t>& b) {
            zubtest::TuningFileWriter::PutU32(b, site.fileOffset, 0xFFFFFFFFu);
        });
        ASSERT_NE(f.module, nullptr) << where;
        EXPECT_EQ(f.module->Loaded, !values) << where << log.Dump();
        EXPECT_EQ(log.Count(allocFailed), 1u) << where << log.Dump();
        EXPECT_EQ(log.Count("ReadBuffer failed"), 0u) << where << log.Dump();
        log.Clear();
        Reload r;
        LoadRecordAgain(f.bytes, *row->module, r);
        EXPECT_EQ(r.ok, !values) << where << log.Dump();
        const ListWords loaded = WordsAt(r.bytes(), site);
        EXPECT_EQ(loaded.count, 0u) << where;
        EXPECT_EQ(loaded.items, nullptr) << where;
        zub::records::UnloadStruct(*row->module->record, row->module->source, r.bytes(), r.table());
    }
    EXPECT_EQ(guard.Leaked(), 0) << where;
}

// One module per family profile whose record holds a list in place (the EIS, version, bitml,
// face-detection, tracking and zoom records hold none), with the unload rule of its unit.
INSTANTIATE_TEST_SUITE_P(
    EveryProfile, ListRule,
    ::testing::Values(
        ProfileCase{"abf21_tfe", true}, ProfileCase{"Arbitration", false}, ProfileCase{"aecxarbitration", false},
        ProfileCase{"aecxdbconvactivescd", false, "data"}, ProfileCase{"veldariumAFAlgoTuning", true},
        ProfileCase{"VeldariumAFDFlickerCorrection", false}, ProfileCase{"aidenoiser10_sw", true},
        ProfileCase{"anr10_ipe", true}, ProfileCase{"AONAEC", true}, ProfileCase{"asf30_ipe", false},
        ProfileCase{"awbrmulticamsync", true}, ProfileCase{"ledTorchV1", true}, ProfileCase{"faceAssistV1", false},
        ProfileCase{"HDRStatsMergerV1", false}, ProfileCase{"bayergamma10_bps", true}, ProfileCase{"bds10_tfe", false},
        ProfileCase{"bls12_bps", true}, ProfileCase{"bpcabf41_bps", false}, ProfileCase{"cac22_ipe", true},
        ProfileCase{"cc12_ife", true}, ProfileCase{"cs20_ipe", false}, ProfileCase{"cvp20_ipe_mac", false},
        ProfileCase{"depth10_zir", false}, ProfileCase{"dsx10_ife_video_full_dc4", false},
        ProfileCase{"gamma15_bps", false}, ProfileCase{"gce12_zir_ersld0warp", false}, ProfileCase{"gic30_bps", false},
        ProfileCase{"globalalign11_zir_v2", false}, ProfileCase{"gra10_ipe", false}, ProfileCase{"gtm10_bps", true},
        ProfileCase{"hdr20_ife", false}, ProfileCase{"hnr10_bps", true}, ProfileCase{"ica10_ipe_module1", true},
        ProfileCase{"ica40_ipe_module1", true}, ProfileCase{"jbu10_ipe_vse", true}, ProfileCase{"lcac11_bps", false},
        ProfileCase{"ldc10_sw", false}, ProfileCase{"lenr10_ipe", false}, ProfileCase{"linearization33_ife", true},
        ProfileCase{"lrme10_ipe", true}, ProfileCase{"lsc34_bps", false}, ProfileCase{"ltm13_ipe", false},
        ProfileCase{"mf10_sw", true}, ProfileCase{"nox10_sw", false}, ProfileCase{"nrm10_sw_l", true},
        ProfileCase{"ostinet11_sw_v2", false}, ProfileCase{"pdpc11_ife", true}, ProfileCase{"pedestal13_bps", false},
        ProfileCase{"ppm10_sw_v2", false}, ProfileCase{"remosaic10_sfe", false}, ProfileCase{"rgbhdr50_ipe_v2", false},
        ProfileCase{"rgbirremosaic10_ife_v2", false}, ProfileCase{"sblur10_ipe_v2", false},
        ProfileCase{"sce11_ipe", false}, ProfileCase{"actuatorDriver", true}, ProfileCase{"shdr10_sw", false},
        ProfileCase{"veldariumStatsNNMLAWB", true}, ProfileCase{"swabf10_sw_v2", false},
        ProfileCase{"swmctf10_sw", false}, ProfileCase{"tdl10_ipe", false}, ProfileCase{"tf10_ipe", false},
        ProfileCase{"tf20_ipe", false}, ProfileCase{"tintless20_sw", true}, ProfileCase{"tmc10_sw", true},
        ProfileCase{"tof10_zir_v2", false}, ProfileCase{"triggerthreshold10_sw", false},
        ProfileCase{"upscale20_ipe", false}, ProfileCase{"uvg10_ife", false}, ProfileCase{"video10_sw", false},
        ProfileCase{"vse10_ipe", false}, ProfileCase{"wb20_bps", false}, ProfileCase{"wnr24_ope", false},
        ProfileCase{"xcfabinning20_sfe_v2", false}, ProfileCase{"sgm10_zir_1to1_dmm", false},
        // Edge cases the module descriptions give for their own lists: an exposure-control record
        // of the second kind, the green-imbalance 3.1 chain, the DSF record (its later
        // SkipAWBStatsParsing stays zero) and the ANR 1.4 control list.
        ProfileCase{"aecGyro", true}, ProfileCase{"gic31_bps", false}, ProfileCase{"DSFV1", false},
        ProfileCase{"anr14_ipe_v2", true},
        // Units whose lists unload otherwise than their family's (their profile lines say so): the
        // depth-map merge and depth post-processing records (tree and chain), TF 1.0 tree, 1.2 chain
        // and 2.3, pixel-defect 3.2 tree and quad, lens shading 4.1 and golden, tone mapping 1.6 and
        // 2.0.2, binning correction, colour conversion tree, Bayer HDR 5.1, ANR 1.3 tree, ICA 2.0,
        // multi-frame 1.2 chain, the focus units with lists, and the exposure units: core statistics,
        // metering, scene analyzer, vector processor and the shared element types (the data
        // bank's priority map is the first list of its record).
        ProfileCase{"dpp11_zir_v2", true}, ProfileCase{"dpp10_zir", true}, ProfileCase{"tf10_ipe_v2", true},
        ProfileCase{"tf12_ope", true}, ProfileCase{"tf23_ipe_v2", true}, ProfileCase{"pdpc32_tfe_v2", false},
        ProfileCase{"qpdpc10_sfe", false}, ProfileCase{"lsc41_bps", true}, ProfileCase{"lscgolden35_tfe_v2", true},
        ProfileCase{"ltm16_ipe_v2", true}, ProfileCase{"ltm202_ipe_v2", true}, ProfileCase{"bincorr10_bps", true},
        ProfileCase{"cv12_ipe_v2", true}, ProfileCase{"bayerhdr51_sfe_v2", true}, ProfileCase{"anr13_ope_v2", true},
        ProfileCase{"ica20_ife_module1", true}, ProfileCase{"mf12_sw", true}, ProfileCase{"veldariumBAF", true},
        ProfileCase{"veldariumAFMONITOR", true}, ProfileCase{"veldariumPDAF", true},
        ProfileCase{"veldariumPDLib", true}, ProfileCase{"veldariumTOF", true},
        ProfileCase{"aecxcorestatsconfig", true}, ProfileCase{"aecxmetering", true},
        ProfileCase{"aecxmeteringsceneanalyzer", true}, ProfileCase{"aecx1dvectorprocessor", true},
        ProfileCase{"aecxdbarbitrationlut", true},
        // The exposure-control face record, whose first list is of the shared exposure element
        // types (which keep counts where the first exposure records clear them), the later ASF
        // records and the ABF 4.0 tree.
        ProfileCase{"Face", true}, ProfileCase{"asf34_ipe", true}, ProfileCase{"abf40_bps_v2", false}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

// A list block that cannot be had, read from an entry of a duplicate group: where the family offers
// the block to the registry before testing the allocation, the registry's own error for the null
// block comes first, then the member's allocation line; elsewhere only the allocation line. Either
// way the list is empty and the record loads.
TEST(ListRegistration, AFailedBlockIsOfferedToTheRegistryWhereTheFamilyRegistersFirst) {
    struct Case {
        const char* name;
        bool registersFirst;
    };
    const Case cases[] = {{"tmc13_sw", true}, {"tmc13_sw_v2", true}, {"ica30_ipe_module1", true},
                          {"anr10_ipe", true}, {"ltm13_ipe", false}, {"gic30_bps", false}};
    for (const Case& c : cases) {
        const zub::records::RegistryRow* row = familytest::Row(c.name);
        ASSERT_NE(row, nullptr) << c.name;
        ListSite site;
        ASSERT_TRUE(FindLastList(*row->module->record, "", 0, 0, site)) << c.name;
        zubtest::AllocGuard guard;
        {
            zubtest::TuningFileWriter w(familytest::VersionFor(1));
            w.AddMode(0, 0, 0, 0);
            auto rec = w.Record();
            std::vector<recordtest::Expect> ignored;
            uint32_t counter = 0;
            recordtest::FillRecord(*row->module->record, rec, "", ignored, counter, &w);
            std::vector<uint8_t> data = rec.Bytes();
            ASSERT_EQ(site.fileOffset + 8, data.size()) << c.name << " " << site.path;
            const uint32_t entry = zubtest::TuningFileWriter::GetU32(data, site.fileOffset + 4);
            zubtest::TuningFileWriter::PutU32(data, site.fileOffset, 0xFFFFFFFFu);
            zubtest::TuningFileWriter::PutU32(data, site.fileOffset + 4, w.DuplicateData(entry));
            w.AddModule(recordtest::EntryType(c.name), {row->major, row->minor, row->patch}, 0, data);
            zubtest::LogCapture log;
            auto f = familytest::LoadBytes(w.Build(), c.name);
            ASSERT_NE(f.module, nullptr) << c.name;
            EXPECT_TRUE(f.module->Loaded) << c.name << log.Dump();
            const std::string text = log.Dump();
            const size_t registry = text.find("SetDupObject called with invalid values");
            const size_t alloc = text.find(std::string("Failed to allocate ") + zub::records::NameOf(*site.owner, *site.m));
            ASSERT_NE(alloc, std::string::npos) << c.name << text;
            if (c.registersFirst) {
                ASSERT_NE(registry, std::string::npos) << c.name << text;
                EXPECT_LT(registry, alloc) << c.name;
            } else {
                EXPECT_EQ(registry, std::string::npos) << c.name << text;
            }
        }
        EXPECT_EQ(guard.Leaked(), 0) << c.name;
    }
}

// GetValue of a list of values without elements answers true and, as its family says, leaves the
// caller's text as it was or writes the empty text; with elements it writes them.
TEST(ListText, AListOfValuesWithoutElementsWritesNothingOrTheEmptyText) {
    struct Holder {
        uint32_t valuesCount;
        uint32_t valuesID;
        uint32_t* values;
    };
    static const char kStrings[] = "values";
    static const MemberDesc kRows[] = {{0, offsetof(Holder, valuesCount), offsetof(Holder, values), 1, 1,
                                        zub::records::kNoLink, zub::records::kNoLink, Kind::List,
                                        zub::records::Store::U32, 0, 0, zub::records::TypeWord::UInt32}};
    static const zub::records::UnitDesc kUnit{"lists", kStrings, nullptr, nullptr};
    const StructDesc writesNothing{kRows, 1, sizeof(Holder), 0, 0, &kUnit};
    const StructDesc writesEmpty{kRows, 1, sizeof(Holder), 0, zub::records::kListsEmptyText, &kUnit};
    uint32_t three[] = {1, 2, 3};
    struct Case {
        const StructDesc* desc;
        Holder holder;
        const char* text;
    };
    const Case cases[] = {
        {&writesNothing, {0, 0, nullptr}, "before"},
        {&writesEmpty, {0, 0, nullptr}, ""},
        {&writesNothing, {3, 0, three}, "1,2,3"},
        {&writesEmpty, {3, 0, three}, "1,2,3"},
        {&writesNothing, {3, 0, nullptr}, "before"},  // a count kept after an unload: no block, no elements
    };
    for (const Case& c : cases) {
        Holder holder = c.holder;
        char out[32] = "before";
        EXPECT_TRUE(zub::records::GetValueStruct(*c.desc, &holder, "values", out, sizeof out));
        EXPECT_STREQ(out, c.text);
    }

    // The AF monitor's families write nothing for an empty list.
    const char* name = "veldariumAFMONITOR";
    const std::string path = "monitorAlgoConfig.topoDepthAF.DepthAFTopoReservedSensitivity";
    const zub::records::RegistryRow* row = familytest::Row(name);
    ASSERT_NE(row, nullptr);
    ListSite site;
    ASSERT_TRUE(FindListAt(*row->module->record, path, site));
    zubtest::AllocGuard guard;
    {
        auto f = familytest::LoadFilled(name, 1, [&](std::vector<uint8_t>& b) {
            zubtest::TuningFileWriter::PutU32(b, site.fileOffset, 0);
        });
        ASSERT_NE(f.module, nullptr);
        ASSERT_TRUE(f.module->Loaded);
        char out[32] = "before";
        EXPECT_TRUE(f.module->GetValue(path.c_str(), out, sizeof out));
        EXPECT_STREQ(out, "before");
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// A list of values without elements, in the structures of the unit that declares it: the
// scene-change convergence filter's coefficients and the shared extended-exposure event lists
// write the empty text, the exposure arbitration's ISO thresholds leave the caller's text.
TEST(ListText, AListOfValuesWithoutElementsAnswersAsItsUnitDoes) {
    struct Case {
        const char* module;
        const char* holder;  // the structure that holds the list
        const char* list;
        const char* text;
    };
    const Case cases[] = {{"scConv", "detector.filterDetector.filter.fir", "coefficient", ""},
                          {"aecxdbconvactivescd", "dataBank.priorityMap", "context", ""},
                          {"Arbitration", "ISOData", "thresQuantizationISOValue", "before"}};
    for (const Case& c : cases) {
        const zub::records::RegistryRow* row = familytest::Row(c.module);
        ASSERT_NE(row, nullptr) << c.module;
        const StructDesc* holder = StructAt(*row->module->record, c.holder);
        ASSERT_NE(holder, nullptr) << c.module << " " << c.holder;
        std::vector<std::max_align_t> block(holder->size / sizeof(std::max_align_t) + 1, std::max_align_t{});
        char out[32] = "before";
        EXPECT_TRUE(zub::records::GetValueStruct(*holder, block.data(), c.list, out, sizeof out)) << c.module;
        EXPECT_STREQ(out, c.text) << c.module << " " << c.list;
    }
}

}  // namespace
