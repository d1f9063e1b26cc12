#pragma once
// The module contract: the module data made from one module entry of a tuning file, the base
// class of every module class, and the registry entry of one registered module name.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "tuning/parser/parametertypes.h"
#include "tuning/parser/plist.h"

class DefaultModule;
class IModeTable;
class IParameterLoggingAPI;
class ModeEntry;
class ParameterFileSymbolTable;
class ParameterSetManager;
struct ParameterParserInfo;

// What a tuning file says about one module instance, and where it belongs. Made by the symbol
// table's entry reader, owned by the symbol table; modules only refer to it.
class ModuleData {
public:
    // Room a type key needs, terminator included.
    static constexpr size_t kTypeKeySize = 33;

    ModuleData(uint32_t id, uint32_t dupId, IModeTable* modeTable, const char* type, uint64_t version,
               uint32_t modeId, ParameterSetManager* setManager);
    ~ModuleData();
    ModuleData(const ModuleData&) = delete;
    ModuleData& operator=(const ModuleData&) = delete;

    // Objects of the framework allocator.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // Writes the type key of `name` into `out` (room for kTypeKeySize characters) and returns
    // `out`: a leading "veldarium_" or "veldarium" dropped, then cut to 32 characters as the
    // first 8, "-" and the last 23.
    static char* GetType(char* out, const char* name);

    // Where messages about this entry go: the set manager's logging interface, or none.
    IParameterLoggingAPI* Logger() const;

    uint32_t Id = 0;
    uint32_t DupId = 0;
    char* Type = nullptr;
    VersionUnion Version;
    uint32_t ModeId = 0;
    ModeEntry* Mode = nullptr;
    char* ModePath = nullptr;
    ParameterSetManager* SetManager = nullptr;
    ParameterFileSymbolTable* SymbolTable = nullptr;

private:
    // The stand-in entry made for a mode id the mode table lacks belongs to this record.
    bool m_ownsMode = false;
};

// Tag of the module-class constructors that run in a block fresh from ParameterModule's
// operator new, which the framework allocator hands out zeroed: they leave the record as the
// block holds it instead of zeroing it a second time. Built anywhere else (on the stack, say), a
// module class uses its other constructors, which zero the record.
struct InZeroedBlock {
    explicit InZeroedBlock() = default;
};

// Marks what every module class runs when a set manager registers or destroys its hundreds of
// prototypes (NewPrototype, the constructor it uses, the destructor): the compiler places them
// together, so that running one per class in a row does not fetch code from all over the library.
#if defined(__GNUC__)
#define ZUB_MODULE_LIFETIME __attribute__((hot))
#else
#define ZUB_MODULE_LIFETIME
#endif

// Base of every module class. A prototype (no Data) is registered per name; instances are
// created from it for the module entries of loaded files.
class ParameterModule {
public:
    ParameterModule(const char* name, uint16_t major, uint16_t minor, uint32_t patch, ModuleData* data);
    ParameterModule(const char* name, const VersionUnion& version, ModuleData* data);
    virtual ~ParameterModule();
    ParameterModule(const ParameterModule&) = delete;
    ParameterModule& operator=(const ParameterModule&) = delete;

    // Module objects are blocks of the framework allocator; deleting one returns its block.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // The instance for a module entry (called on the prototype), or null.
    virtual ParameterModule* Create(ModuleData* data, DefaultModule* owner) const = 0;
    virtual bool LoadModule(ParameterFileSymbolTable* table) = 0;
    virtual void UnloadModule() = 0;
    // Text access; modules without it keep these, which report false.
    virtual bool GetValue(const char* path, char* out, unsigned int size);
    virtual bool SetValue(const char* path, const char* value);
    virtual bool GetInfo(const char* path, PList<ParameterParserInfo>& list);

    // Gives back a module obtained from a lookup.
    void Release();
    // The reference count that the mode entry of Data keeps for this module.
    uint32_t GetReferenceCount();

    // Steps every module class shares, kept here so that each class stays a thin shell.
    // Create's checks: the entry's version, then its type, must be the prototype's; each
    // mismatch is logged with `className` and refuses the entry.
    bool AcceptsEntry(const ModuleData* data, const char* className) const;
    // The id under which an entry finds (and shares) its instance: DupId, else Id.
    static uint32_t ReuseKey(const ModuleData* data);
    // After a successful text write: one more modification, and the write counter in the
    // high byte of `symbolId` steps 1..255, then 1 again.
    void CountTextWrite(uint32_t& symbolId);

    char* Name = nullptr;
    char* TypeKey = nullptr;
    VersionUnion Version;
    ModeUnion ModeValue;
    ModuleData* Data = nullptr;
    bool Loaded = false;
    uint8_t TypeKeyLength = 0;  // characters of TypeKey
    uint32_t ModifiedCount = 0;
};

// One node of a DefaultModule's instance list; owns its module and the rest of the chain.
struct ModuleLink {
    explicit ModuleLink(ParameterModule* module) : Module(module) {}
    ~ModuleLink();
    ModuleLink(const ModuleLink&) = delete;
    ModuleLink& operator=(const ModuleLink&) = delete;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    ParameterModule* Module = nullptr;
    ModuleLink* Next = nullptr;
};

// The registry entry of one registered name: its prototype and the instances created from
// loaded files, each listed once. Owns both. Find is served from an index of the chain by module
// id, so that a load creating many instances of one type stays linear; the chain changes only
// through the members below, which keep the index true.
class DefaultModule {
public:
    // Holds `prototype` (taken over), filed under the type key `key` (cut to kTypeKeySize - 1;
    // null: no key, an entry outside any registry).
    explicit DefaultModule(ParameterModule* prototype, const char* key = nullptr);
    // The same, under the prototype's own type key.
    static DefaultModule* ForPrototype(ParameterModule* prototype);
    ~DefaultModule();
    DefaultModule(const DefaultModule&) = delete;
    DefaultModule& operator=(const DefaultModule&) = delete;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // Appends an instance at the tail; null is ignored. False when nothing was appended.
    bool AddModule(ParameterModule* module);
    // Unlinks the first link holding `module` without deleting the module (the caller takes it).
    void RemoveModule(ParameterModule* module);
    // Moves the first link holding `module` from `other`'s list to the tail of this one, without
    // allocating: false (nothing moved) when `other` does not list it.
    bool TakeModule(DefaultModule& other, ParameterModule* module);
    // The first instance without Data or whose Data has `id`; null when none.
    ParameterModule* Find(uint32_t id);

    // The whole chain of instances, taken out (the entry is left empty) and put back.
    struct Chain {
        ModuleLink* head;
        ModuleLink* tail;
    };
    Chain TakeChain();
    void RestoreChain(const Chain& chain);
    // Destroys every instance.
    void DeleteInstances();

    ParameterModule* Prototype = nullptr;
    // The type key the entry is filed under in its set manager's registry, zero-filled past
    // its KeyLength characters.
    char Key[ModuleData::kTypeKeySize] = {};
    uint8_t KeyLength = 0;
    // Read-only outside this class.
    ModuleLink* Head = nullptr;
    ModuleLink* Tail = nullptr;

private:
    // Position in the chain of the first instance of an id, and of the first without Data.
    struct Position {
        ParameterModule* module;
        uint64_t place;
    };
    void Index(ParameterModule* module);
    void ForgetIndex();
    // Takes the first link holding `module` out of the list (its Next cleared), or null.
    ModuleLink* Unlink(ParameterModule* module);
    // Puts a link at the tail of the list.
    void Append(ModuleLink* link);

    std::unordered_map<uint32_t, Position> m_byId;
    Position m_withoutData{nullptr, 0};
    uint64_t m_nextPlace = 0;
    bool m_indexed = false;  // m_byId and m_withoutData describe the whole chain
};


// Create, as every module class does it: ClassT has a constructor (name, ModuleData*,
// InZeroedBlock), a static GetName(type text) and ModuleIdWord(), the record's ID word. Reuses
// the instance an entry's reuse key already has.
template <class ClassT>
ParameterModule* CreateModuleInstance(const ParameterModule& prototype, ModuleData* data, DefaultModule* owner,
                                      const char* className) {
    if (!prototype.AcceptsEntry(data, className)) return nullptr;
    const uint32_t key = ParameterModule::ReuseKey(data);
    if (owner != nullptr) {
        if (ParameterModule* found = owner->Find(key)) return found;
    }
    ClassT* instance = new ClassT(ClassT::GetName(data->Type), data, InZeroedBlock());
    if (instance == nullptr) return nullptr;
    instance->ModuleIdWord() = key;
    if (owner != nullptr && !owner->AddModule(instance)) {
        delete instance;  // nobody would own it
        return nullptr;
    }
    return instance;
}
