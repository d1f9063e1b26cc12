#pragma once
// Test support: a module class whose record is read from two entries of the file (a number in
// its own entry, a text in a data entry it points to), with a hook between the two reads, and a
// set manager that registers it beside the test module. A test that changes the file in the
// hook sees whether a record can be built of two files.
#include <cstdint>
#include <functional>

#include "tests/tuning/parser/module_testsupport.h"
#include "tuning/parser/parametermodule.h"

class ParameterFileSymbolTable;
class ParameterFileSymbolTableEntry;

namespace testtext_1_0_0 {

struct TextRecordType {
    uint32_t SymbolId;
    uint32_t number;
    char* text;

    bool Load(ParameterFileSymbolTableEntry* entry, uint8_t alignment);
    void Unload(ParameterFileSymbolTable* table);
};

class TextRecordTypeClass : public ParameterModule, public TextRecordType {
public:
    static constexpr const char* kName = "veldarium_testtext";

    explicit TextRecordTypeClass(const char* name);
    TextRecordTypeClass(const char* name, ModuleData* data, InZeroedBlock);
    ~TextRecordTypeClass() override;
    uint32_t& ModuleIdWord() { return SymbolId; }
    static const char* GetName(const char* type);

    ParameterModule* Create(ModuleData* data, DefaultModule* owner) const override;
    bool LoadModule(ParameterFileSymbolTable* table) override;
    void UnloadModule() override;

    // Runs once, between the number and the text of the next record loaded, then is cleared.
    static std::function<void()> s_betweenReads;
};

}  // namespace testtext_1_0_0

namespace zubtest {

// The test module set manager with the text module registered too (type key "testtext").
class TextModuleSetManager : public TestModuleSetManager {
public:
    explicit TextModuleSetManager(bool allowLazyFile = false);
};

}  // namespace zubtest
