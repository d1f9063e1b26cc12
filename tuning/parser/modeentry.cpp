/*
 * Keeps one node of the mode tree: its children in sibling order, and a map from module name to
 * module and reference count. Mode and module searches first go through Resolve, so an entry with
 * a link answers from the entry it leads to, while reference counts and the path work on the entry
 * itself. Map keys view the text of the module's name, so that text must stay in place and
 * unchanged while the module is filed. The counts are atomic, but the map and the tree links have
 * no lock here, so changes to them must not overlap with other use.
 */
#include "tuning/parser/modeentry.h"

#include <cstring>
#include <vector>

#include "platform/vexoalloc.h"
#include "platform/vexoosutils.h"
#include "tuning/parser/modenames.h"
#include "tuning/parser/parameterlogging.h"
#include "tuning/parser/parametermodule.h"

namespace {

IParameterLoggingAPI* LoggerOf(const ParameterModule* module) {
    return module->Data != nullptr ? module->Data->Logger() : nullptr;
}

// The largest 32-bit value, 4294967295, has 10 digits.
constexpr size_t kMaxUnsignedDigits = 10;

// Writes `value` in decimal at `out` (no terminator) and returns the digits written. A mode path
// is made for every module entry of a load, so this stands in for a formatted write.
size_t AppendUnsigned(char* out, unsigned int value) {
    char reversed[kMaxUnsignedDigits];
    size_t n = 0;
    // Digits come out lowest first, so 305 is gathered as 5, 0, 3 and then copied backwards. The
    // body runs before the test, so that 0 still gives one digit.
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    return n;
}

}  // namespace

// Because this is noexcept, a null block makes the new expression yield null without running the
// constructor, so callers must test the result.
void* ModeEntry::operator new(size_t size) noexcept {
    return VexoCalloc(size, Vexo::Alloc::kObject, __FILE__, __LINE__);
}

void ModeEntry::operator delete(void* block) noexcept {
    VexoFree(block, Vexo::Alloc::kObjectFree, __FILE__, __LINE__);
}

ModeEntry::ModeEntry(bool loaded, bool alwaysLoaded) : m_loaded(loaded), m_alwaysLoaded(alwaysLoaded) {}

ModeEntry::~ModeEntry() {
    // Trees read from a file can be wide and deep: destroy the descendants and later siblings
    // with an explicit work list instead of recursion, so the stack stays flat.
    std::vector<ModeEntry*> pending;
    if (m_firstChild != nullptr) pending.push_back(m_firstChild);
    if (m_nextSibling != nullptr) pending.push_back(m_nextSibling);
    // With the links cleared, the destructor that each delete below runs finds nothing to follow
    // and does not recurse. Later siblings go too, so an entry to be deleted alone must first be
    // taken out of its list.
    m_firstChild = m_lastChild = m_nextSibling = nullptr;
    while (!pending.empty()) {
        ModeEntry* entry = pending.back();
        pending.pop_back();
        if (entry->m_firstChild != nullptr) pending.push_back(entry->m_firstChild);
        if (entry->m_nextSibling != nullptr) pending.push_back(entry->m_nextSibling);
        entry->m_firstChild = entry->m_lastChild = entry->m_nextSibling = nullptr;
        delete entry;
    }
    m_modules.clear();
}

// The link is the address of a pointer, read anew at each Resolve, so the entry it names may be
// set or changed after this call. A null link makes the entry stand for itself.
void ModeEntry::Initialize(unsigned int modeId, const ModeUnion& mode, ModeEntry** link) {
    m_modeId = modeId;
    m_mode.Value = mode.Value;
    m_link = link;
}

void ModeEntry::Initialize(unsigned int modeId, unsigned short modeType, unsigned short subMode, ModeEntry** link) {
    m_modeId = modeId;
    m_mode.Mode = modeType;
    m_mode.SubMode = subMode;
    m_link = link;
}

// Appends at the tail, which keeps children in the order they were added. The child must not be in
// another list, as its own sibling pointer is not reset.
void ModeEntry::AddMode(ModeEntry* child) {
    if (child == nullptr) return;
    child->m_parent = this;
    if (m_lastChild != nullptr) {
        m_lastChild->m_nextSibling = child;
    } else {
        m_firstChild = child;
    }
    m_lastChild = child;
}

ModeEntry* ModeEntry::Resolve() {
    ModeEntry* entry = this;
    // Links may be chained, but must not form a ring: the walk ends only at an entry without a
    // link or at a null target, which is then the result.
    while (entry != nullptr && entry->m_link != nullptr) {
        entry = *entry->m_link;
    }
    return entry;
}

ModeEntry* ModeEntry::FindMode(const TuningMode* mode) {
    ModeEntry* resolved = Resolve();
    if (resolved == nullptr || mode == nullptr) return nullptr;
    // The mode is compared in its low 16 bits. The child found is returned without following its
    // own link; a search started from it does that.
    const uint16_t type = static_cast<uint16_t>(mode->mode);
    for (ModeEntry* child = resolved->m_firstChild; child != nullptr; child = child->m_nextSibling) {
        if (child->m_mode.Mode == type && child->m_mode.SubMode == mode->subMode) return child;
    }
    return nullptr;
}

// Depth-first search in which each level tries the whole array, not just the element at its depth,
// so the elements may match in any order. For {A, B} and a tree holding A below B, A fails at the
// first level, B matches, and A is then found under it. When a branch fails, the next element is
// tried.
ModeEntry* ModeEntry::FindMode(const TuningMode* modes, unsigned int count, unsigned int depth) {
    if (count == 0 || modes == nullptr) return nullptr;
    for (unsigned int i = 0; i < count; ++i) {
        // An element equal to an earlier one leads to the same child and the same search again;
        // skipping it keeps a branch of repeated elements from multiplying the work per level.
        bool repeated = false;
        for (unsigned int k = 0; k < i && !repeated; ++k) {
            repeated = static_cast<uint16_t>(modes[k].mode) == static_cast<uint16_t>(modes[i].mode) &&
                       modes[k].subMode == modes[i].subMode;
        }
        if (repeated) continue;
        ModeEntry* child = FindMode(&modes[i]);
        if (child == nullptr) continue;
        // The result lies count levels down when the search starts at depth 0: with a count of 3,
        // depths 0 and 1 search further and depth 2 returns the child.
        if (depth + 1 >= count) return child;
        ModeEntry* end = child->FindMode(modes, count, depth + 1);
        if (end != nullptr) return end;
    }
    return nullptr;
}

// Appends to the text already in the buffer, so the caller must pass a terminated string, empty
// for a path on its own. Parents are followed, not links, and the root's element is included.
void ModeEntry::GetModePath(char* out, unsigned int length) {
    if (out == nullptr || length == 0) return;
    // Root first. Walk up from this entry instead of recursing, so that a deep tree read from a
    // file cannot exhaust the stack; the text is short, so only a few elements are ever written.
    unsigned int depth = 0;
    for (ModeEntry* e = m_parent; e != nullptr; e = e->m_parent) ++depth;
    for (unsigned int level = depth + 1; level-- > 0;) {
        ModeEntry* entry = this;
        for (unsigned int up = 0; up < level; ++up) entry = entry->m_parent;
        size_t used = strnlen(out, length);
        if (used > 0) {
            if (used + 1 >= length) return;
            Vexo::OsUtils::StrLCat(out, "|", length);
            ++used;
        }
        if (used >= length) return;
        // "%u.%u", cut as a formatted write into the room left would cut it.
        char element[2 * kMaxUnsignedDigits + 2];
        size_t n = AppendUnsigned(element, static_cast<unsigned int>(entry->m_mode.Mode));
        element[n++] = '.';
        n += AppendUnsigned(element + n, static_cast<unsigned int>(entry->m_mode.SubMode));
        // One byte is kept for the terminator. With a length of 6 and "1.0|" written, the room is
        // 1, so "2.3" is cut to "2" and the next round stops for lack of space.
        const size_t room = length - used - 1;
        const size_t copied = n < room ? n : room;
        memcpy(out + used, element, copied);
        out[used + copied] = '\0';
    }
}

bool ModeEntry::AddModule(ParameterModule* module) {
    if (module == nullptr || module->Name == nullptr) return false;
    // The value holds an atomic count, which can be neither copied nor moved, so key and value are
    // built in place. The count starts at 0.
    m_modules.emplace(std::piecewise_construct, std::forward_as_tuple(std::string_view(module->Name)),
                      std::forward_as_tuple(module, 0u));
    return true;
}

// Swaps the module filed under the same name and hands the old one back to the caller. Null means
// that nothing was filed. References counted for the old module are not carried over.
ParameterModule* ModeEntry::ReplaceModule(ParameterModule* module) {
    if (module == nullptr || module->Name == nullptr) return nullptr;
    auto found = m_modules.find(ModuleName(module->Name));
    if (found == m_modules.end()) return nullptr;
    ParameterModule* old = found->second.module;
    // The key views the old module's name; file the new module under a key of its own.
    m_modules.erase(found);
    m_modules.emplace(std::piecewise_construct, std::forward_as_tuple(std::string_view(module->Name)),
                      std::forward_as_tuple(module, 0u));
    return old;
}

ParameterModule* ModeEntry::FindModule(const std::string* name) {
    return name != nullptr ? FindModule(name->c_str()) : nullptr;
}

ParameterModule* ModeEntry::FindModule(const char* name) {
    return name != nullptr ? FindModule(ModuleName(name)) : nullptr;
}

ParameterModule* ModeEntry::FindModule(const ModuleName& name) {
    ModeEntry* resolved = Resolve();
    if (resolved == nullptr) return nullptr;
    auto found = resolved->m_modules.find(name);
    return found != resolved->m_modules.end() ? found->second.module : nullptr;
}

// Counts by name in this entry's own map, without following a link as FindModule does. The pointer
// itself is not compared, so another module of the same name raises the same count.
void ModeEntry::AddReference(const ParameterModule* module) {
    if (module == nullptr) return;
    auto found = module->Name != nullptr ? m_modules.find(ModuleName(module->Name)) : m_modules.end();
    if (found != m_modules.end()) {
        found->second.refCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ParameterLogging::Write(LoggerOf(module), ParameterLogging::LogError, __FILE__, __LINE__,
                            "Attempt to add reference to a non-existant module.  Mode: %d, SubMode: %d, Module %s\n",
                            m_mode.Mode, m_mode.SubMode, module->Name);
}

void ModeEntry::ReleaseReference(const ParameterModule* module) {
    if (module == nullptr) return;
    auto found = module->Name != nullptr ? m_modules.find(ModuleName(module->Name)) : m_modules.end();
    if (found == m_modules.end()) {
        ParameterLogging::Write(LoggerOf(module), ParameterLogging::LogError, __FILE__, __LINE__,
                                "Attempt to release a non-existant module.  Mode: %d, SubMode: %d, Module %s\n",
                                m_mode.Mode, m_mode.SubMode, module->Name);
        return;
    }
    // The test for 0 and the decrement are one atomic step.
    std::atomic<uint32_t>& count = found->second.refCount;
    uint32_t current = count.load(std::memory_order_relaxed);
    // A failed exchange reloads the current count. If two callers release a count of 1, one takes
    // it to 0 and the other then sees 0 and stops, where a plain subtraction would wrap around.
    while (current > 0 && !count.compare_exchange_weak(current, current - 1, std::memory_order_relaxed)) {
    }
    // After a successful exchange this still holds the value from before the decrement, at least
    // 1, so 0 means that nothing was released.
    if (current == 0) {
        ParameterLogging::Write(LoggerOf(module), ParameterLogging::LogError, __FILE__, __LINE__,
                                "Attempt to release unreferenced module.  Mode: %d, SubMode: %d, Module %s\n",
                                m_mode.Mode, m_mode.SubMode, module->Name);
    }
}

// A module can be filed here while its data names another entry as its mode; such a module is not
// local and is left out of the counts below.
bool ModeEntry::IsLocal(const ParameterModule* module) const {
    return module != nullptr && module->Data != nullptr && module->Data->Mode == this;
}

// For a given module the count is returned only if it is local and is the very one filed under its
// name, so a replaced module gives 0. Null asks for the sum over the local modules, which is no
// snapshot if counts change meanwhile.
uint32_t ModeEntry::GetReferenceCount(const ParameterModule* module) {
    if (module != nullptr) {
        if (!IsLocal(module) || module->Name == nullptr) return 0;
        auto found = m_modules.find(ModuleName(module->Name));
        if (found == m_modules.end() || found->second.module != module) return 0;
        return found->second.refCount.load(std::memory_order_relaxed);
    }
    uint32_t total = 0;
    for (auto& item : m_modules) {
        if (IsLocal(item.second.module)) total += item.second.refCount.load(std::memory_order_relaxed);
    }
    return total;
}

// Stops at the first local module in use, so it needs no full sum.
bool ModeEntry::IsActive() {
    for (auto& item : m_modules) {
        if (IsLocal(item.second.module) && item.second.refCount.load(std::memory_order_relaxed) > 0) return true;
    }
    return false;
}

bool ModeEntry::HasLocalModules() {
    for (auto& item : m_modules) {
        if (IsLocal(item.second.module)) return true;
    }
    return false;
}

// True when the argument is an ancestor of this entry at any distance. An entry is not its own
// parent.
bool ModeEntry::IsParent(ModeEntry* entry) {
    if (entry == nullptr) return false;
    for (ModeEntry* e = m_parent; e != nullptr; e = e->m_parent) {
        if (e == entry) return true;
    }
    return false;
}

const char* ModeEntry::GetModeName() {
    return ModeNames::GetModeName(m_mode.Mode);
}

const char* ModeEntry::GetSubModeName() {
    // Both numbers are passed, so the name is looked up within its mode.
    return ModeNames::GetSubModeName(m_mode.Mode, m_mode.SubMode);
}
