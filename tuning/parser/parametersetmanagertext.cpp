// Text access through the set manager: a mode path or branch and a module path lead to one
// module instance, whose own GetValue, SetValue and GetInfo do the rest.
//
// Each operation holds the tree shared for its whole run. The reference that the module lookup
// takes in lazy file mode is given back when the operation ends, so that modes read by text
// access become evictable again; a successful write pins its mode instead (always loaded).
#include <cstring>

#include "platform/vexoalloc.h"
#include "platform/vexoosutils.h"
#include "tuning/parser/modeentry.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/parser/parameterparserinfo.h"
#include "tuning/parser/parametersetmanager.h"
#include "tuning/parser/parametersetmanagerlog.h"
#include "tuning/parser/parameterutils.h"

namespace {

constexpr unsigned int kModuleNameSize = 65;  // 64 characters
constexpr unsigned int kPathTextSize = 4096;  // 4095 characters
// The buffers of this size are locals: the branch form of GetValue holds one beside two path
// buffers, 73727 bytes in all, so a calling thread needs stack for that.
constexpr unsigned int kValueTextSize = 65535;
// Room for one listed member or array element in GetAllValues; a value asked for by name gets
// kValueTextSize instead.
constexpr unsigned int kListingValueSize = 65;
constexpr unsigned int kIndexTextSize = 10;
constexpr unsigned int kModesTextSize = 128;  // 127 characters

// The parts of a module path: the module name (before the first ".", at most 64 characters)
// and what follows that ".".
struct ModulePath {
    // Splits "Foo.bar.x" into name "Foo", n 3 and rest "bar.x", with length 9. The path must not
    // be null. Without a "." rest points at the terminator, so it is an empty string and not null.
    explicit ModulePath(const char* path) : length(strlen(path)) {
        const char* dot = strchr(path, '.');
        const size_t nameLength = dot != nullptr ? static_cast<size_t>(dot - path) : length;
        // A longer name is cut to 64 characters and n counts what was kept, while rest still
        // starts after the real ".".
        n = nameLength < kModuleNameSize - 1 ? nameLength : kModuleNameSize - 1;
        memcpy(name, path, n);
        name[n] = '\0';
        rest = dot != nullptr ? dot + 1 : path + length;
    }
    // The module path reaches into the module: at least two characters follow the name.
    bool HasSubPath() const { return n > 0 && n + 2 < length; }

    // Counts the whole path, with the name and its ".", so comparing it with n tells whether more
    // follows the name.
    size_t length;
    size_t n;
    char name[kModuleNameSize];
    // Points into the caller's string, which therefore has to outlive this object.
    const char* rest;
};

// The last "."-separated component of a path.
const char* LastComponent(const char* path) {
    // "bar.list" gives "list"; a path without a "." is returned whole.
    const char* dot = strrchr(path, '.');
    return dot != nullptr ? dot + 1 : path;
}

}  // namespace

namespace {

// Gives back, at the end of a text operation, the reference its lookup took.
class ModuleReference {
public:
    // Takes no reference itself: it adopts the one the lookup has already taken, so there must be
    // one object for each successful lookup.
    ModuleReference(ParameterSetManager* manager, ParameterModule* module) : m_manager(manager), m_module(module) {}
    ~ModuleReference() {
        if (m_module != nullptr && m_manager->IsLazyFileMode()) m_manager->ReleaseModule(m_module);
    }
    // A copy would give the same reference back twice.
    ModuleReference(const ModuleReference&) = delete;
    ModuleReference& operator=(const ModuleReference&) = delete;

private:
    ParameterSetManager* m_manager;
    ParameterModule* m_module;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Mode-path forms

namespace {

// The branch of a mode path in a temporary block of the framework allocator.
class BranchCopy {
public:
    // A path that cannot be parsed, an empty branch and a failed allocation all leave m_items null
    // and m_count 0, which callers see through Valid().
    explicit BranchCopy(const char* modePath) {
        PList<TuningMode> branch(4);
        if (!ParameterSetManager::GetModeBranchFromPath(modePath, branch) || branch.m_count == 0) return;
        m_items = static_cast<TuningMode*>(
            VexoCalloc(sizeof(TuningMode) * size_t{branch.m_count}, Vexo::Alloc::kBlock, __FILE__, __LINE__));
        if (m_items == nullptr) return;
        // A raw byte copy, so TuningMode has to stay trivially copyable. The block lives on after
        // the local list is gone.
        memcpy(m_items, branch.m_items, sizeof(TuningMode) * size_t{branch.m_count});
        m_count = branch.m_count;
    }
    ~BranchCopy() { VexoFree(m_items, Vexo::Alloc::kBlockFree, __FILE__, __LINE__); }
    // Two copies would free one block twice.
    BranchCopy(const BranchCopy&) = delete;
    BranchCopy& operator=(const BranchCopy&) = delete;

    bool Valid() const { return m_items != nullptr; }
    const TuningMode* Items() const { return m_items; }
    unsigned int Count() const { return m_count; }

private:
    TuningMode* m_items = nullptr;
    unsigned int m_count = 0;
};

}  // namespace

// Turns the path into a branch and hands over to the branch form, which also checks size. A null
// members is passed on and asks for all values. When the path yields no branch, out is left
// untouched.
bool ParameterSetManager::GetValue(const char* modePath, const char* modulePath, const char* members, char* out,
                                   unsigned int size) {
    if (modulePath == nullptr || out == nullptr || modePath == nullptr) return false;
    BranchCopy branch(modePath);
    if (!branch.Valid()) return false;
    return GetValue(branch.Items(), branch.Count(), modulePath, members, out, size);
}

// A null member is not checked here; the branch form refuses it.
bool ParameterSetManager::SetValue(const char* modePath, const char* modulePath, const char* member,
                                   const char* value) {
    if (modulePath == nullptr || value == nullptr || modePath == nullptr) return false;
    BranchCopy branch(modePath);
    if (!branch.Valid()) return false;
    return SetValue(branch.Items(), branch.Count(), modulePath, member, value);
}

bool ParameterSetManager::GetInfo(const char* modePath, const char* modulePath, PList<ParameterParserInfo>& list) {
    // A null path still goes to the branch form, which logs the error and returns false; a path
    // that yields no branch fails below without that message.
    if (modePath == nullptr) return GetInfo(nullptr, 0, modulePath, list);
    BranchCopy branch(modePath);
    if (!branch.Valid()) return false;
    return GetInfo(branch.Items(), branch.Count(), modulePath, list);
}

// ---------------------------------------------------------------------------------------------
// Branch forms

bool ParameterSetManager::GetValue(const TuningMode* modeBranch, unsigned int modeCount, const char* modulePath,
                                   const char* members, char* out, unsigned int size) {
    // Reads each piece of the comma-separated members and joins the readable ones: "a,b,c" with b
    // unreadable gives "a=1;c=3". The return value is that of the last piece, so here it is true,
    // and it would be false if c were the unreadable one.
    if (modeBranch == nullptr || modeCount == 0 || modulePath == nullptr || out == nullptr || size == 0) return false;
    const ModulePath parts(modulePath);
    // The appends below need a terminated string to start from, and a failed lookup leaves the
    // caller an empty text.
    out[0] = '\0';

    // A reload takes this gate exclusively, so the module found below cannot be replaced by one
    // until the operation ends.
    ParameterGateHold tree(&m_treeGate, true);
    ParameterModule* module = GetModuleTreeHeld(ModuleLookup(parts.name, modeBranch, modeCount), tree, true);
    if (module == nullptr) return false;
    // Declared after the gate hold, so it is destroyed first and the reference goes back while the
    // tree is still held.
    ModuleReference reference(this, module);

    // For a bare module name rest is empty, which lists the module's top level.
    if (members == nullptr) return GetAllValues(module, parts.rest, out, size);

    char value[kValueTextSize];
    char piece[kPathTextSize];
    char path[kPathTextSize];
    bool result = false;
    bool first = true;
    const char* cursor = members;
    for (;;) {
        // One piece: up to the next ",", at most 4095 characters of it.
        const char* comma = strchr(cursor, ',');
        const size_t pieceLength = comma != nullptr ? static_cast<size_t>(comma - cursor) : strlen(cursor);
        const size_t kept = pieceLength < kPathTextSize - 1 ? pieceLength : kPathTextSize - 1;
        memcpy(piece, cursor, kept);
        piece[kept] = '\0';

        path[0] = '\0';
        // Built anew for each piece: module path "Foo.bar" with piece "x" reads "bar.x", while
        // plain "Foo" reads "x".
        if (parts.HasSubPath()) {
            Vexo::OsUtils::StrLCpy(path, parts.rest, sizeof(path));
            Vexo::OsUtils::StrLCat(path, ".", sizeof(path));
        }
        Vexo::OsUtils::StrLCat(path, piece, sizeof(path));
        value[0] = '\0';
        result = module->GetValue(path, value, sizeof(value));
        if (result) {
            // The separator depends on an earlier success, not on the position, so unreadable
            // leading pieces leave no stray ";".
            if (!first) Vexo::OsUtils::StrLCat(out, ";", size);
            Vexo::OsUtils::StrLCat(out, piece, size);
            Vexo::OsUtils::StrLCat(out, "=", size);
            Vexo::OsUtils::StrLCat(out, value, size);
            first = false;
        }
        if (comma == nullptr) break;
        // Continues in the caller's string and not in the cut copy, so a piece longer than 4095
        // characters does not shift the next one.
        cursor = comma + 1;
    }
    return result;
}

// Appends to out, which the caller has emptied, while the caller holds the tree and the module's
// reference. If subPath can be listed, its members are written as in "a=1;list=5,6"; otherwise
// subPath is read as a single value. The first unreadable member ends the call with false, and
// what was written before it stays in out.
bool ParameterSetManager::GetAllValues(ParameterModule* module, const char* subPath, char* out, unsigned int size) {
    PList<ParameterParserInfo> listing(1);
    if (module->GetInfo(subPath, listing)) {
        char path[kPathTextSize];
        char element[kListingValueSize];
        bool first = true;
        for (uint32_t i = 0; i < listing.m_count; ++i) {
            const ParameterParserInfo& entry = listing.m_items[i];
            if (entry.type != nullptr &&
                (strcmp(entry.type, ParameterParserInfo::kModule) == 0 ||
                 strcmp(entry.type, ParameterParserInfo::kStructure) == 0)) {
                continue;  // nested structures are not descended into
            }
            Vexo::OsUtils::StrLCpy(path, subPath, sizeof(path));
            if (entry.name != nullptr) {
                // A member of the top level is named alone, without a leading ".".
                if (path[0] != '\0') Vexo::OsUtils::StrLCat(path, ".", sizeof(path));
                Vexo::OsUtils::StrLCat(path, entry.name, sizeof(path));
            }
            // An entry without a name stands for subPath itself: for "bar.list" the path stays
            // "bar.list" and the text shows "list".
            const char* shown = entry.name != nullptr ? entry.name : LastComponent(subPath);
            if (entry.isArray == 0) {
                element[0] = '\0';
                if (!module->GetValue(path, element, sizeof(element))) return false;
                if (!first) Vexo::OsUtils::StrLCat(out, ";", size);
                first = false;
                Vexo::OsUtils::StrLCat(out, shown, size);
                Vexo::OsUtils::StrLCat(out, "=", size);
                Vexo::OsUtils::StrLCat(out, element, size);
                continue;
            }
            if (!first) Vexo::OsUtils::StrLCat(out, ";", size);
            first = false;
            Vexo::OsUtils::StrLCat(out, shown, size);
            Vexo::OsUtils::StrLCat(out, "=", size);
            // Each round cuts the path back to this length before adding its index, so "list[0]"
            // becomes "list[1]" and not "list[0][1]". An array with count 0 is written as "list="
            // with nothing after it.
            const size_t baseLength = strlen(path);
            for (uint32_t j = 0; j < entry.count; ++j) {
                char index[kIndexTextSize];
                bool fits = false;
                // A double holds every uint32_t exactly, so passing j through one loses nothing.
                ParameterUtils::DoubleToString(j, index, sizeof(index), 0, fits);
                path[baseLength] = '\0';
                Vexo::OsUtils::StrLCat(path, "[", sizeof(path));
                Vexo::OsUtils::StrLCat(path, index, sizeof(path));
                Vexo::OsUtils::StrLCat(path, "]", sizeof(path));
                element[0] = '\0';
                if (!module->GetValue(path, element, sizeof(element))) return false;
                if (j > 0) Vexo::OsUtils::StrLCat(out, ",", size);
                Vexo::OsUtils::StrLCat(out, element, size);
            }
        }
        return true;
    }
    // The module gave no listing for subPath, so it is tried as one value: "bar.x" gives "x=1".
    char value[kValueTextSize];
    value[0] = '\0';
    if (!module->GetValue(subPath, value, sizeof(value))) return false;
    Vexo::OsUtils::StrLCat(out, LastComponent(subPath), size);
    Vexo::OsUtils::StrLCat(out, "=", size);
    Vexo::OsUtils::StrLCat(out, value, size);
    return true;
}

bool ParameterSetManager::SetValue(const TuningMode* modeBranch, unsigned int modeCount, const char* modulePath,
                                   const char* member, const char* value) {
    if (modeBranch == nullptr || modeCount == 0 || modulePath == nullptr || member == nullptr || value == nullptr) {
        return false;
    }
    const ModulePath parts(modulePath);
    // A path such as ".x" has no module name and is refused before the gate is taken.
    if (parts.n == 0) return false;

    // Shared although a value is written: the gate guards the tree, whose shape this write leaves
    // alone.
    ParameterGateHold tree(&m_treeGate, true);
    ParameterModule* module = GetModuleTreeHeld(ModuleLookup(parts.name, modeBranch, modeCount), tree, true);
    if (module == nullptr) return false;
    ModuleReference reference(this, module);

    char path[kPathTextSize] = {};
    // "Foo.bar" with member "x" writes "bar.x", and plain "Foo" writes "x". The member is taken as
    // one name; commas in it are not split as in GetValue.
    if (parts.length > parts.n) {
        Vexo::OsUtils::StrLCpy(path, parts.rest, sizeof(path));
        Vexo::OsUtils::StrLCat(path, ".", sizeof(path));
    }
    Vexo::OsUtils::StrLCat(path, member, sizeof(path));
    if (!module->SetValue(path, value)) return false;
    // The reference is still held here, so the mode is pinned before its module can become
    // evictable again.
    MarkAlwaysLoaded(module);
    return true;
}

void ParameterSetManager::MarkAlwaysLoaded(ParameterModule* module) {
    // A module without data or a mode has nothing to pin.
    if (module->Data == nullptr || module->Data->Mode == nullptr) return;
    ModeEntry* mode = module->Data->Mode;
    const bool lazy = IsLazyFileMode();
    // Taken after the tree gate and before the cache gate, the order a reload uses; another order
    // could deadlock with it.
    ParameterMutexLock load(lazy ? &m_loadMutex : nullptr, false);
    // Held exclusively because warm lookups read the tree under this gate alone.
    ParameterGateHold cache(&m_cacheGate, false);
    // Tested under the gate, so of two writers to one mode just the first sets the flag and takes
    // it off the list.
    if (mode->m_alwaysLoaded) return;
    // The written values live in the loaded module: it must never be unloaded again.
    mode->m_alwaysLoaded = true;
    m_loadedModes.Remove(mode);
}

bool ParameterSetManager::GetInfo(const TuningMode* modeBranch, unsigned int modeCount, const char* modulePath,
                                  PList<ParameterParserInfo>& list) {
    // With a module path this lists what lies inside that module; without one it appends an entry
    // for each module filed under the root that the branch resolves to an instance.
    ParameterGateHold tree(&m_treeGate, true);
    if (modeBranch == nullptr || modeCount == 0) {
        PSM_LOG(LogError, "GetInfo called with null or empty modeBranch\n");
        return false;
    }
    if (modulePath != nullptr) {
        const ModulePath parts(modulePath);
        ParameterModule* module = GetModuleTreeHeld(ModuleLookup(parts.name, modeBranch, modeCount), tree, true);
        if (module == nullptr) return false;
        ModuleReference reference(this, module);
        return module->GetInfo(parts.HasSubPath() ? parts.rest : nullptr, list);
    }

    if (m_rootMode == nullptr) return false;
    bool appended = false;
    // The root's map does not change under a shared hold; the lookups below must not reload
    // (which would destroy it) while it is being walked.
    for (auto& item : m_rootMode->m_modules) {
        ParameterModule* rooted = item.second.module;
        if (rooted == nullptr || rooted->Name == nullptr) continue;
        // The root supplies just the name; the instance found for the branch may be a different
        // one. A lookup that fails skips that module and the listing goes on.
        ParameterModule* module = GetModuleTreeHeld(ModuleLookup(rooted->Name, modeBranch, modeCount), tree, false);
        if (module == nullptr) continue;
        // Scoped to one round, so each reference is given back before the next module is looked
        // up.
        ModuleReference reference(this, module);
        // Stays an empty string for a module without a mode path.
        char modes[kModesTextSize] = {};
        if (module->Data != nullptr && module->Data->ModePath != nullptr) {
            GetLirvakModesString(module->Data->ModePath, modes, sizeof(modes));
        }
        const uint32_t before = list.m_count;
        // The list outlives both the reference and the tree hold, so it gets the name kept in
        // m_names and not the module's own pointer.
        list.Insert(list.m_count, ParameterParserInfo(StableName(module->Name), ParameterParserInfo::kModule, modes));
        // Judged by the count growing, so an Insert that added nothing does not turn the result
        // true.
        appended = appended || list.m_count > before;
    }
    return appended;
}

// Returns one kept copy per distinct name, so equal names give the same pointer. Callers keep that
// pointer, so the container must not move or drop its elements as it grows.
const char* ParameterSetManager::StableName(const char* name) {
    if (name == nullptr) return nullptr;
    // Callers hold the tree shared, so several threads can insert at once; this mutex keeps them
    // apart.
    std::lock_guard<std::mutex> lock(m_namesMutex);
    return m_names.insert(name).first->c_str();
}
