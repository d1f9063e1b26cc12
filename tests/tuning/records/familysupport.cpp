#include "familysupport.h"

#include <utility>

#include "testing/logcapture.h"
#include "tuning/parser/parameterfileheader.h"
#include "tuning/parser/parameterparserinfo.h"
#include "tuning/parser/parameterutils.h"

namespace familytest {

const zub::records::RegistryRow* Row(const char* name) {
    for (const auto* row : recordtest::AllRows()) {
        if (std::strcmp(row->name, name) == 0) return row;
    }
    return nullptr;
}

std::string Get(ParameterModule& module, const std::string& path) {
    std::vector<char> out(1 << 16);
    if (!module.GetValue(path.c_str(), out.data(), static_cast<unsigned int>(out.size()))) return "<false>";
    return out.data();
}

std::vector<std::string> Types(ParameterModule& module, const std::string& path) {
    PList<ParameterParserInfo> list;
    std::vector<std::string> out;
    if (!module.GetInfo(path.c_str(), list)) return {"<false>"};
    for (uint32_t i = 0; i < list.m_count; ++i) out.push_back(list[i].type);
    return out;
}

std::string NumberText(double value, unsigned int digits) {
    char out[128];
    bool fits = false;
    ParameterUtils::DoubleToString(value, out, sizeof out, digits, fits);
    return out;
}

zubtest::FileVersion VersionFor(uint8_t alignment) {
    return alignment == 8 ? zubtest::FileVersion{3, 0, 0} : zubtest::FileVersion{5, 0, 0};
}

std::string AlignmentName(const ::testing::TestParamInfo<uint8_t>& info) {
    return "Align" + std::to_string(info.param);
}

std::string CascadeName(const ::testing::TestParamInfo<CascadeCase>& info) {
    const CascadeCase& c = info.param;
    return std::string(c.name) + "_Align" + std::to_string(c.alignment) + "_Keep" + std::to_string(c.keepBytes);
}

std::string ChainName(const ::testing::TestParamInfo<ChainCase>& info) { return info.param.name; }

Loaded LoadBytes(std::vector<uint8_t> bytes, const char* name,
                 const std::vector<const zub::records::RegistryRow*>& rows) {
    Loaded out;
    out.bytes = std::move(bytes);
    out.mgr = std::make_unique<recordtest::TestSetManager>(rows);
    out.fileLoaded = out.mgr->LoadBinaryParameters(out.bytes.data(), out.bytes.size());
    out.module = out.mgr->Instance(name);
    return out;
}

Loaded LoadFilled(const char* name, uint8_t alignment, const std::function<void(std::vector<uint8_t>&)>& patch,
                  std::vector<recordtest::Expect>* expect) {
    const zub::records::RegistryRow* row = Row(name);
    if (row == nullptr) return {};
    zubtest::TuningFileWriter w(VersionFor(alignment));
    w.AddMode(0, 0, 0, 0);
    auto rec = w.Record();
    std::vector<recordtest::Expect> local;
    uint32_t counter = 0;
    recordtest::FillRecord(*row->module->record, rec, "", expect != nullptr ? *expect : local, counter, &w);
    std::vector<uint8_t> data = rec.Bytes();
    if (patch != nullptr) patch(data);
    w.AddModule(recordtest::EntryType(name), {row->major, row->minor, row->patch}, 0, data);
    Loaded out = LoadBytes(w.Build(), name);
    out.values = counter;
    return out;
}

Loaded LoadSharingLastList(const char* first, const char* second) {
    const zub::records::RegistryRow* row = Row(first);
    const zub::records::RegistryRow* other = Row(second);
    if (row == nullptr || other == nullptr) return {};
    zubtest::TuningFileWriter w(VersionFor(1));
    w.AddMode(0, 0, 0, 0);
    std::vector<recordtest::Expect> ignored;
    uint32_t counter = 0;
    auto one = w.Record();
    recordtest::FillRecord(*row->module->record, one, "", ignored, counter, &w);
    std::vector<uint8_t> a = one.Bytes();
    const uint32_t shared = zubtest::TuningFileWriter::GetU32(a, a.size() - 4);
    auto two = w.Record();
    recordtest::FillRecord(*row->module->record, two, "", ignored, counter, &w);
    std::vector<uint8_t> b = two.Bytes();
    zubtest::TuningFileWriter::PutU32(b, b.size() - 4, w.DuplicateData(shared));
    w.AddModule(recordtest::EntryType(first), {row->major, row->minor, row->patch}, 0, a);
    w.AddModule(recordtest::EntryType(second), {other->major, other->minor, other->patch}, 0, b);
    return LoadBytes(w.Build(), first);
}

FileTable::~FileTable() {
    if (table == nullptr) return;
    table->FreeEntryData();
    table->FreeLookupData();
}

bool ReadFileTable(const std::vector<uint8_t>& file, FileTable& out) {
    ParameterFileHeader header;
    uint32_t position = 0, sectionTable = 0;
    const uint32_t length = static_cast<uint32_t>(file.size());
    if (!header.ReadHeader(file.data(), length, &position, &sectionTable, &out.alignment)) return false;
    position = sectionTable;
    if (!header.ReadSectionInfo(file.data(), length, &position, out.alignment)) return false;
    out.table.reset(new ParameterFileSymbolTable(nullptr, nullptr, nullptr, header.m_binaryVersion));
    return out.table->Load(ParameterFileSymbolTable::Source::Buffer(file.data(), length), header, nullptr,
                           out.alignment);
}

Loaded LoadWithRawRoot(const char* name, const char* core, const std::vector<uint8_t>& node) {
    return LoadWithRoot(name, core, [&node](zubtest::TuningFileWriter&, zubtest::RecordBuilder& root) {
        if (!node.empty()) root.Raw(node.data(), static_cast<uint32_t>(node.size()));
    });
}

Loaded LoadWithRoot(const char* name, const char* core,
                    const std::function<void(zubtest::TuningFileWriter&, zubtest::RecordBuilder&)>& build) {
    const zub::records::RegistryRow* row = Row(name);
    if (row == nullptr) return {};
    zubtest::TuningFileWriter w(VersionFor(1));
    w.AddMode(0, 0, 0, 0);
    auto rec = w.Record();
    std::vector<recordtest::Expect> ignored;
    uint32_t counter = 0;
    const zub::records::StructDesc& desc = *row->module->record;
    for (uint32_t i = 0; i < desc.memberCount; ++i) {
        const zub::records::MemberDesc& m = desc.members[i];
        if (m.kind == zub::records::Kind::Hidden) continue;
        const char* member = zub::records::NameOf(desc, m);
        const zub::records::StructDesc* sub = zub::records::SubOf(desc, m);
        if (sub == nullptr) return {};
        if (std::strcmp(member, core) == 0) {
            auto root = w.Record();
            build(w, root);
            rec.Array(1, root);
        } else {
            recordtest::FillRecord(*sub, rec, std::string(member) + ".", ignored, counter, &w);
        }
    }
    w.AddModule(recordtest::EntryType(row->name), {row->major, row->minor, row->patch}, 0, rec);
    return LoadBytes(w.Build(), name);
}

CutLoad LoadCut(const char* name, uint8_t alignment, size_t keep) {
    CutLoad out;
    zubtest::LogCapture log;
    auto loaded = LoadFilled(name, alignment, [keep](std::vector<uint8_t>& b) { b.resize(keep); });
    if (loaded.module != nullptr) {
        out.made = true;
        out.loaded = loaded.module->Loaded;
        out.modified = loaded.module->ModifiedCount;
    }
    out.shortReads = log.Count("Failed to read 4 bytes");
    out.readFailed = log.Count("Failed to read symbol table entry");
    out.log = log.Dump();
    return out;
}

void CheckEnumCase(const EnumCase& c) {
    SCOPED_TRACE(std::string(c.module) + " @" + std::to_string(c.offset) + " = " + std::to_string(c.value));
    zubtest::LogCapture log;
    auto loaded = LoadFilled(c.module, 1, [&](std::vector<uint8_t>& data) {
        zubtest::TuningFileWriter::PutU32(data, c.offset, c.value);
    });
    ASSERT_NE(loaded.module, nullptr);
    EXPECT_TRUE(loaded.module->Loaded) << log.Dump();
    EXPECT_EQ(Get(*loaded.module, c.path), c.text);
    EXPECT_EQ(log.Count(c.message), c.logged) << log.Dump();
    if (c.unit != nullptr) {
        EXPECT_EQ(log.Count(c.unit), c.logged) << log.Dump();
    }
}

void CheckControlVariable(const ControlVariableCase& c) {
    const std::string message =
        std::string("converting UINT32 to ") + c.record + "::control_variablesStruct::control_var_typeEnum";
    const std::string text = c.accepted ? std::to_string(c.value) : "0";
    CheckEnumCase(EnumCase{c.module, c.offset, c.value, "control_variables.control_var_type[0]", text.c_str(),
                           message.c_str(), c.accepted ? 0u : 1u});
}

}  // namespace familytest
