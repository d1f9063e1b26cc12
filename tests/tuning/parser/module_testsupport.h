#pragma once
// Test support: one small module class written by hand to the module contract, as the module
// generator will emit them, and a set manager that registers it.
#include <cstdint>

#include "testing/testsetmanager.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/parser/parametersetmanager.h"
#include "tuning/registry/ispglobalelements.h"

class ParameterFileSymbolTable;
class ParameterFileSymbolTableEntry;

namespace testmod_1_2_0 {

// The record: SymbolId first, then the tuning members in load order.
struct TestRecordType {
    uint32_t SymbolId;
    uint32_t value;
    float gain;
    ispglobalelements::trigger_pt_type range;

    bool Load(ParameterFileSymbolTableEntry* entry, uint8_t alignment);
    bool GetValue(const char* path, char* out, unsigned int size);
    bool SetValue(const char* path, const char* text);
    bool GetInfo(const char* path, PList<ParameterParserInfo>& list);
    uint32_t GetModified();
    void Release();
};

class TestRecordTypeClass : public ParameterModule, public TestRecordType {
public:
    static constexpr uint16_t kMajor = 1, kMinor = 2;
    static constexpr uint32_t kPatch = 0;
    // The registered names of the class, in its order.
    static const char* const kNames[2];

    explicit TestRecordTypeClass(const char* name);
    uint32_t& ModuleIdWord() { return SymbolId; }
    TestRecordTypeClass(const char* name, ModuleData* data);
    TestRecordTypeClass(const char* name, ModuleData* data, InZeroedBlock);
    ~TestRecordTypeClass() override;

    static const char* GetName(const char* type);

    ParameterModule* Create(ModuleData* data, DefaultModule* owner) const override;
    bool LoadModule(ParameterFileSymbolTable* table) override;
    void UnloadModule() override;
    bool GetValue(const char* path, char* out, unsigned int size) override;
    bool SetValue(const char* path, const char* text) override;
    bool GetInfo(const char* path, PList<ParameterParserInfo>& list) override;
    void Release() { ParameterModule::Release(); }
};

}  // namespace testmod_1_2_0

namespace zubtest {

// The type key under which files name the test module, and a second registered name.
constexpr const char* kTestModuleType = "testmod";
constexpr const char* kTestModuleAltType = "testmod_alt";

// The test set manager with the test module registered under both names, and the module
// cache bound the tests count on.
class TestModuleSetManager : public TestSetManager {
public:
    explicit TestModuleSetManager(bool allowLazyFile = false);
};

// The module filed under the test name at a mode id, or null.
testmod_1_2_0::TestRecordTypeClass* TestModuleAt(ParameterSetManager& manager, uint32_t modeId,
                                                 const char* name = "veldarium_testmod");

}  // namespace zubtest
