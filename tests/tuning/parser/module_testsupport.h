#pragma once
// Test support: one small module class written by hand to the module contract, as the module
// generator will emit them, and a set manager that registers it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "testing/testsetmanager.h"
#include "testing/tuningfilewriter.h"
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

    // Blocks of the framework allocator, as every module's; while a ModuleBlockPool lives they
    // come from it (see there).
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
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

// While one lives, the blocks of the test modules destroyed meanwhile are kept instead of given
// back; after Reuse(), the test modules made next take them, the last kept first, as an
// allocator that hands a freed block out again at once does (the sanitizer's allocator holds
// freed blocks back for a long time, so without this a test cannot count on an address coming
// back). One at a time, on one thread.
class ModuleBlockPool {
public:
    ModuleBlockPool();
    // Gives back every block still kept.
    ~ModuleBlockPool();
    ModuleBlockPool(const ModuleBlockPool&) = delete;
    ModuleBlockPool& operator=(const ModuleBlockPool&) = delete;

    // From now on, a test module made takes a kept block when there is one.
    void Reuse() { m_reuse = true; }
    // Whether `address` is the block of a test module destroyed while the pool lives.
    bool Kept(const void* address) const;
    size_t KeptCount() const { return m_blocks.size(); }

    // Used by the test module's operators; the pool in use, or null.
    static ModuleBlockPool* Active();
    void* Take(size_t size);
    void Keep(void* block);

private:
    std::vector<void*> m_blocks;      // kept, in the order they were freed
    std::vector<const void*> m_ever;  // every block ever kept
    bool m_reuse = false;
};

// A file of four modes, Default, Usecase 2 and Feature1 1 below it, and Usecase 3 (mode ids 0 to
// 3), each with the test module; its values are base, base + 1, ... in mode-id order. `alt`:
// Usecase 2 also holds a module of the second registered name, of value base + 10.
TuningFileWriter FourModeTree(uint32_t base, bool alt = false);

// The module filed under the test name at a mode id, or null.
testmod_1_2_0::TestRecordTypeClass* TestModuleAt(ParameterSetManager& manager, uint32_t modeId,
                                                 const char* name = "veldarium_testmod");

}  // namespace zubtest
