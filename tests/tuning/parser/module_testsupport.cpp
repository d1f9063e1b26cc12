/*
 * Gives the tuning tests a module class, a set manager that registers it, a pool that can recycle
 * its blocks, and a ready-made parameter file. The manager registers one prototype per name, and
 * Create makes instances from a prototype. LoadModule finds an instance's record by the low 24
 * bits of SymbolId and fills the fields, while successful text writes are counted in the same
 * word. The class's operators new and delete share g_pool: while a pool lives, blocks pass through
 * it, otherwise they go straight to the framework allocator.
 */
#include "tests/tuning/parser/module_testsupport.h"

#include "tuning/parser/modeentry.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/parser/parameterlogging.h"
#include "tuning/parser/parameterparserinfo.h"
#include "tuning/parser/parameterutils.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/vexoalloc.h"

namespace testmod_1_2_0 {

const char* const TestRecordTypeClass::kNames[2] = {"veldarium_testmod", "testmod_alt"};

bool TestRecordType::Load(ParameterFileSymbolTableEntry* entry, uint8_t alignment) {
    // Clearing comes before the null check, so no value of an earlier load survives a failed one.
    value = 0;
    gain = 0.0f;
    range = {};
    if (entry == nullptr) return false;
    // The order of the reads is the record's layout. The chain stops at the first failure: fields
    // already read keep their values, and scalars not reached stay zero.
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
    // `used` is the length of the path consumed so far, so the range gets only the rest of it.
    if (std::string(name) == "range") return range.GetValue(path + used, out, size);
    return false;
}

bool TestRecordType::SetValue(const char* path, const char* text) {
    char name[129] = {};
    unsigned int index = 0xFFFFFFFFu;
    ParameterUtils::GetVariable(path, name, index, sizeof(name));
    // Only `value` can be written as text; gain and range are refused.
    if (std::string(name) != "value") return false;
    bool ok = false;
    const double parsed = ParameterUtils::StringToDouble(text, ok);
    // Text that does not parse leaves the old value in place, and the false result keeps the
    // caller from counting a write.
    if (!ok) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool TestRecordType::GetInfo(const char*, PList<ParameterParserInfo>& list) {
    // Inserting at m_count appends to the list.
    list.Insert(list.m_count, ParameterParserInfo("value", ParameterParserInfo::kUInt32, value, 0));
    return true;
}

uint32_t TestRecordType::GetModified() {
    // The downcast holds only for a record that is the base part of a TestRecordTypeClass; a
    // TestRecordType standing alone must not call this or Release.
    return static_cast<TestRecordTypeClass*>(this)->ModifiedCount;
}

void TestRecordType::Release() {
    static_cast<TestRecordTypeClass*>(this)->Release();
}

TestRecordTypeClass::TestRecordTypeClass(const char* name)
    : ParameterModule(name, kMajor, kMinor, kPatch, nullptr), TestRecordType() {}

TestRecordTypeClass::TestRecordTypeClass(const char* name, ModuleData* data)
    : ParameterModule(name, kMajor, kMinor, kPatch, data), TestRecordType() {}

// TestRecordType() is left out on purpose of the tag: the fields rely on the zeros already in the
// block, so the memory has to be cleared before this constructor runs.
TestRecordTypeClass::TestRecordTypeClass(const char* name, ModuleData* data, InZeroedBlock)
    : ParameterModule(name, kMajor, kMinor, kPatch, data) {}

TestRecordTypeClass::~TestRecordTypeClass() {
    if (Loaded) TestRecordTypeClass::UnloadModule();
}

// "testmod" equals the key of the first name and yields "veldarium_testmod". A null or unmatched
// type comes back as the caller's own pointer, so the result lives no longer than the argument in
// that case.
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
    // The top byte of SymbolId holds the text-write count and has to be masked off, or a module
    // would no longer be found after its first write.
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
    // Success and failure both count as one modification; only the early return for a loaded
    // module counts nothing.
    ++ModifiedCount;
    Loaded = true;
    if (ok) return true;
    UnloadModule();
    return false;
}

// Only the flag is dropped. The fields stay readable until the next Load clears them.
void TestRecordTypeClass::UnloadModule() {
    Loaded = false;
}

bool TestRecordTypeClass::GetValue(const char* path, char* out, unsigned int size) {
    return TestRecordType::GetValue(path, out, size);
}

bool TestRecordTypeClass::SetValue(const char* path, const char* text) {
    const bool ok = TestRecordType::SetValue(path, text);
    // The count goes into the top byte of SymbolId: with id 7, the first write makes the word
    // 0x01000007.
    if (ok) CountTextWrite(SymbolId);
    return ok;
}

bool TestRecordTypeClass::GetInfo(const char* path, PList<ParameterParserInfo>& list) {
    return TestRecordType::GetInfo(path, list);
}

// Being noexcept, this operator may return null; the new expression then skips the constructor and
// yields null instead of throwing.
void* TestRecordTypeClass::operator new(size_t size) noexcept {
    if (zubtest::ModuleBlockPool* pool = zubtest::ModuleBlockPool::Active()) return pool->Take(size);
    return VexoCalloc(size, Vexo::Alloc::kObject, __FILE__, __LINE__);
}

void TestRecordTypeClass::operator delete(void* block) noexcept {
    // A block taken before the pool existed may end up here too; that works because both routes
    // get their blocks from VexoCalloc.
    if (zubtest::ModuleBlockPool* pool = zubtest::ModuleBlockPool::Active()) {
        pool->Keep(block);
        return;
    }
    VexoFree(block, Vexo::Alloc::kObjectFree, __FILE__, __LINE__);
}

}  // namespace testmod_1_2_0

namespace zubtest {

using testmod_1_2_0::TestRecordTypeClass;

TestModuleSetManager::TestModuleSetManager(bool allowLazyFile) : TestSetManager(allowLazyFile, 17) {
    for (const char* name : TestRecordTypeClass::kNames) Register(name, new TestRecordTypeClass(name));
}

namespace {
ModuleBlockPool* g_pool = nullptr;
}  // namespace

ModuleBlockPool::ModuleBlockPool() { g_pool = this; }

ModuleBlockPool::~ModuleBlockPool() {
    // Cleared first, so later deletes go to the allocator. Blocks that Take has handed out again
    // are no longer in m_blocks and are left to their modules.
    g_pool = nullptr;
    for (void* block : m_blocks) VexoFree(block, Vexo::Alloc::kObjectFree, __FILE__, __LINE__);
}

ModuleBlockPool* ModuleBlockPool::Active() { return g_pool; }

// m_ever is never trimmed, so an address still counts as kept after its block has been reused.
bool ModuleBlockPool::Kept(const void* address) const {
    return std::find(m_ever.begin(), m_ever.end(), address) != m_ever.end();
}

void* ModuleBlockPool::Take(size_t size) {
    // Only the test module class takes blocks here: they are all of one size.
    if (m_reuse && !m_blocks.empty()) {
        void* block = m_blocks.back();
        m_blocks.pop_back();
        std::memset(block, 0, size);  // as the framework allocator hands blocks out
        return block;
    }
    return VexoCalloc(size, Vexo::Alloc::kObject, __FILE__, __LINE__);
}

void ModuleBlockPool::Keep(void* block) {
    // A null entry would later be handed out by Take as if it were a block.
    if (block == nullptr) return;
    m_blocks.push_back(block);
    m_ever.push_back(block);
}

TuningFileWriter FourModeTree(uint32_t base, bool alt) {
    TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    // The arguments are mode id, mode, submode and parent id, so mode 2 below hangs under mode 1.
    w.AddMode(1, 2, 2, 0);
    w.AddMode(2, 3, 1, 1);
    w.AddMode(3, 2, 3, 0);
    auto add = [&w](const char* type, uint32_t mode, uint32_t value) {
        auto rec = w.Record();
        rec.U32(value).F32(0.5f).F32(1.0f).F32(2.0f);
        w.AddModule(type, {1, 2, 0}, mode, rec);
    };
    for (uint32_t mode = 0; mode < 4; ++mode) add(kTestModuleType, mode, base + mode);
    // The offset of 10 keeps this value apart from the others: base 100 gives 100 to 103, and 110
    // here.
    if (alt) add(kTestModuleAltType, 1, base + 10);
    return w;
}

TestRecordTypeClass* TestModuleAt(ParameterSetManager& manager, uint32_t modeId, const char* name) {
    ModeEntry* mode = manager.GetModeEntry(modeId);
    if (mode == nullptr) return nullptr;
    // The cast is unchecked, so `name` has to be one under which this class is registered; a null
    // result stays null.
    return static_cast<TestRecordTypeClass*>(mode->FindModule(name));
}

}  // namespace zubtest
