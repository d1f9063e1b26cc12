#include "tests/tuning/parser/module_testsupport.h"

#include "tuning/parser/modeentry.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/parser/parameterlogging.h"
#include "tuning/parser/parameterparserinfo.h"
#include "tuning/parser/parameterutils.h"

#include <string>

namespace testmod_1_2_0 {

const char* const TestRecordTypeClass::kNames[2] = {"veldarium_testmod", "testmod_alt"};

bool TestRecordType::Load(ParameterFileSymbolTableEntry* entry, uint8_t alignment) {
    value = 0;
    gain = 0.0f;
    range = {};
    if (entry == nullptr) return false;
    return entry->ReadScalar(&value, 4, alignment) && entry->ReadScalar(&gain, 4, alignment) &&
           range.Load(entry, alignment);
}

bool TestRecordType::GetValue(const char* path, char* out, unsigned int size) {
    char name[129] = {};
    unsigned int index = 0xFFFFFFFFu;
    const unsigned int used = ParameterUtils::GetVariable(path, name, index, sizeof(name));
    bool fits = false;
    if (std::string(name) == "value") {
        ParameterUtils::DoubleToString(value, out, size, 0, fits);
        return true;
    }
    if (std::string(name) == "range") return range.GetValue(path + used, out, size);
    return false;
}

bool TestRecordType::SetValue(const char* path, const char* text) {
    char name[129] = {};
    unsigned int index = 0xFFFFFFFFu;
    ParameterUtils::GetVariable(path, name, index, sizeof(name));
    if (std::string(name) != "value") return false;
    bool ok = false;
    const double parsed = ParameterUtils::StringToDouble(text, ok);
    if (!ok) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool TestRecordType::GetInfo(const char*, PList<ParameterParserInfo>& list) {
    list.Insert(list.m_count, ParameterParserInfo("value", ParameterParserInfo::kUInt32, value, 0));
    return true;
}

uint32_t TestRecordType::GetModified() {
    return static_cast<TestRecordTypeClass*>(this)->ModifiedCount;
}

void TestRecordType::Release() {
    static_cast<TestRecordTypeClass*>(this)->Release();
}

TestRecordTypeClass::TestRecordTypeClass(const char* name)
    : ParameterModule(name, kMajor, kMinor, kPatch, nullptr), TestRecordType() {}

TestRecordTypeClass::TestRecordTypeClass(const char* name, ModuleData* data)
    : ParameterModule(name, kMajor, kMinor, kPatch, data), TestRecordType() {}

TestRecordTypeClass::TestRecordTypeClass(const char* name, ModuleData* data, InZeroedBlock)
    : ParameterModule(name, kMajor, kMinor, kPatch, data) {}

TestRecordTypeClass::~TestRecordTypeClass() {
    if (Loaded) TestRecordTypeClass::UnloadModule();
}

const char* TestRecordTypeClass::GetName(const char* type) {
    const char* result = type;
    for (const char* name : kNames) {
        char key[ModuleData::kTypeKeySize];
        if (type != nullptr && std::string(ModuleData::GetType(key, name)) == type) result = name;
    }
    return result;
}

ParameterModule* TestRecordTypeClass::Create(ModuleData* data, DefaultModule* owner) const {
    return CreateModuleInstance<TestRecordTypeClass>(*this, data, owner, "TestRecordTypeClass");
}

bool TestRecordTypeClass::LoadModule(ParameterFileSymbolTable* table) {
    if (Loaded) return true;
    const uint8_t alignment = table != nullptr ? table->GetDataAlignment() : 1;
    ParameterFileSymbolTableEntry cursor;
    if (table == nullptr || !table->Find(&cursor, SymbolId & 0x00FFFFFFu, true)) {
        ParameterLogging::Write(Data != nullptr ? Data->Logger() : nullptr, ParameterLogging::LogError, __FILE__,
                                __LINE__, "TestRecordTypeClass::LoadModule Failed to find module ID (%d) in Symbol Table\n",
                                SymbolId);
        ++ModifiedCount;
        Loaded = true;
        UnloadModule();
        return false;
    }
    const bool ok = TestRecordType::Load(&cursor, alignment);
    ++ModifiedCount;
    Loaded = true;
    if (ok) return true;
    UnloadModule();
    return false;
}

void TestRecordTypeClass::UnloadModule() {
    Loaded = false;
}

bool TestRecordTypeClass::GetValue(const char* path, char* out, unsigned int size) {
    return TestRecordType::GetValue(path, out, size);
}

bool TestRecordTypeClass::SetValue(const char* path, const char* text) {
    const bool ok = TestRecordType::SetValue(path, text);
    if (ok) CountTextWrite(SymbolId);
    return ok;
}

bool TestRecordTypeClass::GetInfo(const char* path, PList<ParameterParserInfo>& list) {
    return TestRecordType::GetInfo(path, list);
}

}  // namespace testmod_1_2_0

namespace zubtest {

using testmod_1_2_0::TestRecordTypeClass;

TestModuleSetManager::TestModuleSetManager(bool allowLazyFile) : TestSetManager(allowLazyFile, 17) {
    for (const char* name : TestRecordTypeClass::kNames) Register(name, new TestRecordTypeClass(name));
}

TestRecordTypeClass* TestModuleAt(ParameterSetManager& manager, uint32_t modeId, const char* name) {
    ModeEntry* mode = manager.GetModeEntry(modeId);
    if (mode == nullptr) return nullptr;
    return static_cast<TestRecordTypeClass*>(mode->FindModule(name));
}

}  // namespace zubtest
