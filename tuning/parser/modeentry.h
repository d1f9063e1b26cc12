#pragma once
// One node of the mode tree: a tuning mode (type and sub mode), its place in the tree, an
// optional link to the slot of another mode it stands for, and the modules filed under it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tuning/parser/parametertypes.h"

class ParameterModule;

// A module name with its hash, so that a lookup hashes the name once for every entry of its
// branch instead of once per entry (and a typed accessor once for good).
struct ModuleName {
    explicit ModuleName(std::string_view name) : text(name), hash(std::hash<std::string_view>{}(name)) {}
    bool operator==(const ModuleName& other) const {
        return hash == other.hash && text.size() == other.text.size() &&
               SameText(text.data(), other.text.data(), text.size());
    }
    // Names are short: compared in place, eight bytes at a time, rather than through a call.
    static bool SameText(const char* a, const char* b, size_t length) {
        for (; length >= 8; length -= 8, a += 8, b += 8) {
            uint64_t x, y;
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            if (x != y) return false;
        }
        for (; length > 0; --length) {
            if (*a++ != *b++) return false;
        }
        return true;
    }
    std::string_view text;
    size_t hash;
};
struct ModuleNameHash {
    size_t operator()(const ModuleName& name) const { return name.hash; }
};

class ModeEntry {
public:
    // A module filed under an entry. The entry does not own the module; `refCount` counts the
    // references handed out by lookups in lazy file mode and not yet given back.
    struct ModuleReference {
        ModuleReference(ParameterModule* m, uint32_t count) : module(m), refCount(count) {}
        ParameterModule* module;
        std::atomic<uint32_t> refCount;
    };
    // Keyed by the module's Name; the key views the Name text of the module it holds.
    using ModuleMap = std::unordered_map<ModuleName, ModuleReference, ModuleNameHash>;

    ModeEntry(bool loaded, bool alwaysLoaded);
    // Destroys every entry below this one and every later sibling; modules are not touched.
    ~ModeEntry();
    ModeEntry(const ModeEntry&) = delete;
    ModeEntry& operator=(const ModeEntry&) = delete;

    // Entries are blocks of the framework allocator.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    void Initialize(unsigned int modeId, const ModeUnion& mode, ModeEntry** link);
    void Initialize(unsigned int modeId, unsigned short modeType, unsigned short subMode, ModeEntry** link);

    // Appends `child` (null is ignored) to the children of this entry.
    void AddMode(ModeEntry* child);
    // The child of the resolved entry that matches one branch element, or null.
    ModeEntry* FindMode(const TuningMode* mode);
    // The end of a chain of `count` nested entries below the resolved entry, each matching one
    // of the `count` elements at `modes` in any order; null when there is none.
    ModeEntry* FindMode(const TuningMode* modes, unsigned int count, unsigned int depth);
    // Appends this entry's numeric mode path (0.0|2.2|...) to the text in `out`.
    void GetModePath(char* out, unsigned int length);

    bool AddModule(ParameterModule* module);
    ParameterModule* ReplaceModule(ParameterModule* module);
    ParameterModule* FindModule(const std::string* name);
    ParameterModule* FindModule(const char* name);
    ParameterModule* FindModule(const ModuleName& name);

    void AddReference(const ParameterModule* module);
    void ReleaseReference(const ParameterModule* module);
    uint32_t GetReferenceCount(const ParameterModule* module);
    bool IsActive();
    bool HasLocalModules();
    bool IsParent(ModeEntry* entry);

    const char* GetModeName();
    const char* GetSubModeName();

    // The entry this one stands for: links followed until an entry without link is reached.
    // Null when a link names a slot that holds no entry.
    ModeEntry* Resolve();
    // A module filed here whose data names this entry as its mode.
    bool IsLocal(const ParameterModule* module) const;

    uint32_t m_modeId = 0;
    ModeUnion m_mode;
    bool m_loaded;
    bool m_alwaysLoaded;
    ModeEntry** m_link = nullptr;
    ModeEntry* m_parent = nullptr;
    ModeEntry* m_firstChild = nullptr;
    ModeEntry* m_lastChild = nullptr;
    ModeEntry* m_nextSibling = nullptr;
    ModuleMap m_modules;
};
