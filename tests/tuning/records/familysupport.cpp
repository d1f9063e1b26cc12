#include "familysupport.h"

#include <utility>

#include "testing/logcapture.h"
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

}  // namespace familytest
