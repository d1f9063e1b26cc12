/*
 * Implements the records, instances and owners of tuning modules. A ModuleData copies the texts of
 * one entry and resolves its mode; a ParameterModule takes its mode value from such a record and
 * can check a record against its own version and type key. A DefaultModule owns one prototype and
 * a chain of links, each owning its module, and finds modules by ID through an index built on
 * first use. Appending a new module keeps a built index current, while unlinking, moving or
 * swapping links drops it until the next Find.
 */
#include "tuning/parser/parametermodule.h"

#include <algorithm>
#include <cstring>

#include "platform/vexoalloc.h"
#include "platform/vexoosutils.h"
#include "tuning/parser/defaultmoduletable.h"
#include "tuning/parser/imodetable.h"
#include "tuning/parser/modeentry.h"
#include "tuning/parser/parameterlogging.h"
#include "tuning/parser/parametersetmanager.h"

namespace {

constexpr unsigned int kModePathSize = 128;

// A copy of `text` in a block of the framework allocator; null when there is no block.
char* CopyText(const char* text) {
    const size_t length = strlen(text);
    char* copy = static_cast<char*>(VexoCalloc(length + 1, Vexo::Alloc::kBlock, __FILE__, __LINE__));
    // No terminator is written, so the text relies on the block coming zeroed from VexoCalloc.
    if (copy != nullptr) memcpy(copy, text, length);
    return copy;
}

void FreeText(char*& text) {
    VexoFree(text, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    text = nullptr;
}

// How many leading characters of a name of `length` characters its type key drops: a leading
// "veldarium_" or "veldarium", in any case. Only a name starting with v or V can carry it, so
// the others are spared the comparisons.
size_t TypePrefixLength(const char* name, size_t length) {
    if (name[0] != 'v' && name[0] != 'V') return 0;
    // Both length tests are strict, so a prefix never uses up the whole name: "veldarium" stays as
    // it is, and "veldarium_" alone fails here but loses nine characters below, leaving "_".
    if (length > 10 && Vexo::OsUtils::StrNICmp(name, "veldarium_", 10) == 0) return 10;
    if (length > 9 && Vexo::OsUtils::StrNICmp(name, "veldarium", 9) == 0) return 9;
    return 0;
}

// Writes the type key made of the `length` characters at `rest`, terminated, into `out` (room
// for ModuleData::kTypeKeySize characters): whole when it fits, else the first 8, "-" and the
// last 23. Returns the key's length.
size_t WriteTypeKey(char* out, const char* rest, size_t length) {
    if (length <= ModuleData::kTypeKeySize - 1) {
        memcpy(out, rest, length);
        out[length] = '\0';
        return length;
    }
    // A 40-character rest keeps characters 0 to 7 and 17 to 39: 8 + 1 + 23 = 32, plus the
    // terminator. These fixed offsets have to agree with kTypeKeySize.
    memcpy(out, rest, 8);
    out[8] = '-';
    memcpy(out + 9, rest + length - 23, 23);
    out[32] = '\0';
    return 32;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ModuleData

void* ModuleData::operator new(size_t size) noexcept {
    // Because this operator is noexcept, a null result makes the new expression yield null without
    // running the constructor; callers must test for it.
    return VexoCalloc(size, Vexo::Alloc::kObject, __FILE__, __LINE__);
}

void ModuleData::operator delete(void* block) noexcept {
    VexoFree(block, Vexo::Alloc::kObjectFree, __FILE__, __LINE__);
}

ModuleData::ModuleData(uint32_t id, uint32_t dupId, IModeTable* modeTable, const char* type, uint64_t version,
                       uint32_t modeId, ParameterSetManager* setManager)
    : Id(id), DupId(dupId), Version(version), ModeId(modeId), SetManager(setManager) {
    SymbolTable = setManager != nullptr ? setManager->GetSymbolTable() : nullptr;
    if (modeTable != nullptr) {
        Mode = modeTable->GetModeEntry(modeId);
        if (Mode != nullptr) {
            char path[kModePathSize] = {};
            Mode->GetModePath(path, sizeof(path));
            ModePath = CopyText(path);
        } else {
            // An unknown ID gets a substitute mode that belongs to this record. m_ownsMode makes
            // the destructor delete it, whereas a mode found in the table is left alone.
            Mode = new ModeEntry(false, false);
            m_ownsMode = Mode != nullptr;
            ParameterLogging::Write(Logger(), ParameterLogging::LogError, __FILE__, __LINE__,
                                    "Failed to find ModeID %d in mode table when creating ModuleData\n", modeId);
        }
    } else {
        ParameterLogging::Write(Logger(), ParameterLogging::LogError, __FILE__, __LINE__,
                                "ModuleData called with nullptr modeTable parameter\n");
    }
    // Reached without a mode table, with an unknown ID or after a failed copy. ModePath then
    // becomes an empty text and stays null only if this copy fails too.
    if (ModePath == nullptr) ModePath = CopyText("");
    if (type != nullptr) {
        Type = CopyText(type);
    } else {
        Type = CopyText("");
        ParameterLogging::Write(Logger(), ParameterLogging::LogError, __FILE__, __LINE__,
                                "ModuleData called with nullptr type parameter\n");
    }
}

ModuleData::~ModuleData() {
    FreeText(Type);
    FreeText(ModePath);
    if (m_ownsMode) delete Mode;
    Mode = nullptr;
}

// `out` needs room for kTypeKeySize characters, since no size is passed. A null name gives an
// empty key, and "Veldarium_Hud" gives "Hud".
char* ModuleData::GetType(char* out, const char* name) {
    if (out == nullptr) return out;
    out[0] = '\0';
    if (name == nullptr) return out;
    const size_t length = strlen(name);
    const size_t skipped = TypePrefixLength(name, length);
    WriteTypeKey(out, name + skipped, length - skipped);
    return out;
}

// Without a set manager the result is null, and ParameterLogging::Write then writes the line
// whatever its level.
IParameterLoggingAPI* ModuleData::Logger() const {
    return SetManager != nullptr ? static_cast<IParameterLoggingAPI*>(SetManager) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// ParameterModule

void* ParameterModule::operator new(size_t size) noexcept {
    return VexoCalloc(size, Vexo::Alloc::kObject, __FILE__, __LINE__);
}

void ParameterModule::operator delete(void* block) noexcept {
    VexoFree(block, Vexo::Alloc::kObjectFree, __FILE__, __LINE__);
}

ParameterModule::ParameterModule(const char* name, uint16_t major, uint16_t minor, uint32_t patch, ModuleData* data)
    : ParameterModule(name, VersionUnion(major, minor, patch), data) {}

ParameterModule::ParameterModule(const char* name, const VersionUnion& version, ModuleData* data)
    : Version(version), Data(data) {
    if (data != nullptr && data->Mode != nullptr) ModeValue.Value = data->Mode->m_mode.Value;
    const char* text = name != nullptr ? name : "";
    // The name and its type key (ModuleData::GetType) share one block, the key after the name's
    // terminator: one framework call instead of two for each of the hundreds of prototypes a
    // set manager makes. The key is written straight into the block.
    const size_t nameLength = strlen(text);
    const size_t skipped = TypePrefixLength(text, nameLength);
    // Must equal the length WriteTypeKey will write, because it sizes the block; the 2 added below
    // are the two terminators. "Veldarium_Hud" needs 13 + 3 + 2 = 18 bytes, with the key at offset
    // 14.
    const size_t keyLength = std::min(nameLength - skipped, ModuleData::kTypeKeySize - 1);
    char* block =
        static_cast<char*>(VexoCalloc(nameLength + keyLength + 2, Vexo::Alloc::kBlock, __FILE__, __LINE__));
    // Name and TypeKey are not set in this case; AcceptsEntry refuses a module whose TypeKey is
    // null.
    if (block == nullptr) return;
    memcpy(block, text, nameLength);
    const size_t written = WriteTypeKey(block + nameLength + 1, text + skipped, nameLength - skipped);
    TypeKeyLength = static_cast<uint8_t>(written);
    Name = block;
    TypeKey = block + nameLength + 1;
}

ParameterModule::~ParameterModule() {
    TypeKey = nullptr;  // part of Name's block
    FreeText(Name);
}

// The base class answers false for every name and leaves the buffer untouched; SetValue and
// GetInfo below refuse likewise.
bool ParameterModule::GetValue(const char*, char*, unsigned int) {
    return false;
}

bool ParameterModule::SetValue(const char*, const char*) {
    return false;
}

bool ParameterModule::GetInfo(const char*, PList<ParameterParserInfo>&) {
    return false;
}

void ParameterModule::Release() {
    if (Data != nullptr && Data->SetManager != nullptr) {
        // Outside lazy file mode a release does nothing. No member is touched after ReleaseModule
        // returns.
        if (Data->SetManager->IsLazyFileMode()) Data->SetManager->ReleaseModule(this);
        return;
    }
    ParameterLogging::Write(nullptr, ParameterLogging::LogError, __FILE__, __LINE__,
                            "Attempt to release module reference when Data or SetManager is nullptr. Module %s\n",
                            Name);
}

uint32_t ParameterModule::GetReferenceCount() {
    if (Data == nullptr || Data->Mode == nullptr) return 0;
    return Data->Mode->GetReferenceCount(this);
}

// The version is compared first, then the type, and each mismatch is logged through the record's
// own logger. data->Type is compared as it stands and case-sensitively, so it must already be in
// the shortened form GetType produces.
bool ParameterModule::AcceptsEntry(const ModuleData* data, const char* className) const {
    if (data == nullptr) return false;
    if (Version.Value != data->Version.Value) {
        ParameterLogging::Write(data->Logger(), ParameterLogging::LogError, __FILE__, __LINE__,
                                "Unable to create %s, binary version (%lld) does not match source version (%lld)\n",
                                className, static_cast<long long>(data->Version.Value),
                                static_cast<long long>(Version.Value));
        return false;
    }
    if (data->Type == nullptr || TypeKey == nullptr || strcmp(TypeKey, data->Type) != 0) {
        ParameterLogging::Write(data->Logger(), ParameterLogging::LogError, __FILE__, __LINE__,
                                "Unable to create %s, binary name (%s) does not match source name (%s)\n", className,
                                data->Type != nullptr ? data->Type : "", TypeKey != nullptr ? TypeKey : "");
        return false;
    }
    return true;
}

// Records with the same nonzero DupId get one key: Id 7 with DupId 3 gives 3, with DupId 0 it
// gives 7. `data` must not be null.
uint32_t ParameterModule::ReuseKey(const ModuleData* data) {
    return data->DupId != 0 ? data->DupId : data->Id;
}

void ParameterModule::CountTextWrite(uint32_t& symbolId) {
    ++ModifiedCount;
    // The top byte counts writes and the low 24 bits keep the ID: 0x02000010 becomes 0x03000010.
    // After 255 the count restarts at 1, so a written symbol never shows 0 there.
    uint32_t writes = symbolId >> 24;
    if (writes == 255) writes = 0;
    symbolId = (symbolId & 0x00FFFFFFu) | ((writes + 1) << 24);
}

// ---------------------------------------------------------------------------------------------
// ModuleLink and DefaultModule

void* ModuleLink::operator new(size_t size) noexcept {
    return VexoCalloc(size, Vexo::Alloc::kObject, __FILE__, __LINE__);
}

void ModuleLink::operator delete(void* block) noexcept {
    VexoFree(block, Vexo::Alloc::kObjectFree, __FILE__, __LINE__);
}

ModuleLink::~ModuleLink() {
    delete Module;
    Module = nullptr;
    // The rest of the chain, one link at a time rather than by recursion.
    ModuleLink* next = Next;
    Next = nullptr;
    while (next != nullptr) {
        ModuleLink* after = next->Next;
        // Without this, deleting `next` would also delete the links behind it, and `after` would
        // point to freed memory.
        next->Next = nullptr;
        delete next;
        next = after;
    }
}

void* DefaultModule::operator new(size_t size) noexcept {
    return VexoCalloc(size, Vexo::Alloc::kObject, __FILE__, __LINE__);
}

void DefaultModule::operator delete(void* block) noexcept {
    VexoFree(block, Vexo::Alloc::kObjectFree, __FILE__, __LINE__);
}

DefaultModule::DefaultModule(ParameterModule* prototype, const char* key) : Prototype(prototype) {
    KeyLength = static_cast<uint8_t>(DefaultModuleTable::CopyKey(Key, key));
}

// Returns null when the entry cannot be allocated; the prototype then still belongs to the caller.
// Otherwise the entry deletes it in its destructor.
DefaultModule* DefaultModule::ForPrototype(ParameterModule* prototype) {
    DefaultModule* entry = new DefaultModule(prototype);
    if (entry != nullptr && prototype->TypeKey != nullptr) {
        // The key's length is known: one copy, no scan.
        memcpy(entry->Key, prototype->TypeKey, prototype->TypeKeyLength);
        entry->KeyLength = prototype->TypeKeyLength;
    }
    return entry;
}

DefaultModule::~DefaultModule() {
    // Deletes the whole chain, since the link destructor walks on through Next.
    delete Head;
    Head = Tail = nullptr;
    delete Prototype;
    Prototype = nullptr;
}

// On true the chain owns the module and will delete it; on false it stays with the caller.
bool DefaultModule::AddModule(ParameterModule* module) {
    if (module == nullptr) return false;
    ModuleLink* link = new ModuleLink(module);
    if (link == nullptr) return false;
    Append(link);
    // Only a complete index is extended. If there is none, the next Find indexes the whole chain,
    // this link included.
    if (m_indexed) Index(module);
    return true;
}

// `link` must arrive with a null Next, as Unlink leaves it: the field is not reset here, and
// leftover links would end up behind Tail.
void DefaultModule::Append(ModuleLink* link) {
    if (Tail != nullptr) {
        Tail->Next = link;
    } else {
        Head = link;
    }
    Tail = link;
}

ModuleLink* DefaultModule::Unlink(ParameterModule* module) {
    ModuleLink* previous = nullptr;
    for (ModuleLink* link = Head; link != nullptr; previous = link, link = link->Next) {
        if (link->Module != module) continue;
        if (previous != nullptr) {
            previous->Next = link->Next;
        } else {
            Head = link->Next;
        }
        // Removing the only link leaves Tail null, matching Head.
        if (Tail == link) Tail = previous;
        link->Next = nullptr;
        // The removed module may have been the first of its ID, so a later one might now have to
        // be found; the index cannot tell and is rebuilt.
        ForgetIndex();
        return link;
    }
    return nullptr;
}

void DefaultModule::RemoveModule(ParameterModule* module) {
    ModuleLink* link = Unlink(module);
    if (link == nullptr) return;
    // Keeps the link's destructor from deleting the module, which passes to the caller.
    link->Module = nullptr;
    delete link;
}

// Moves the link itself from one chain to the other, so nothing is allocated and ownership of the
// module goes along with it.
bool DefaultModule::TakeModule(DefaultModule& other, ParameterModule* module) {
    if (module == nullptr || &other == this) return false;
    ModuleLink* link = other.Unlink(module);
    if (link == nullptr) return false;
    Append(link);
    ForgetIndex();  // rebuilt at the next Find; building it here could fail for want of memory
    return true;
}

// Gives the first module in chain order that either has this ID or has no Data. With ID 5 at place
// 0 and a module without Data at place 1, Find(5) gives the former and Find(9) the latter.
ParameterModule* DefaultModule::Find(uint32_t id) {
    if (!m_indexed) {
        // Built on first use after a change other than an append; appends keep it up to date.
        ForgetIndex();
        for (ModuleLink* link = Head; link != nullptr; link = link->Next) Index(link->Module);
        m_indexed = true;
    }
    auto found = m_byId.find(id);
    const Position* best = found != m_byId.end() ? &found->second : nullptr;
    if (m_withoutData.module != nullptr && (best == nullptr || m_withoutData.place < best->place)) {
        best = &m_withoutData;
    }
    return best != nullptr ? best->module : nullptr;
}

// The caller now holds the only pointers to these links and must restore or delete them.
DefaultModule::Chain DefaultModule::TakeChain() {
    const Chain chain{Head, Tail};
    Head = Tail = nullptr;
    ForgetIndex();
    return chain;
}

// Overwrites Head and Tail without deleting anything, so links added since TakeChain have to be
// removed first.
void DefaultModule::RestoreChain(const Chain& chain) {
    Head = chain.head;
    Tail = chain.tail;
    ForgetIndex();
}

// The prototype survives; only the chained modules are deleted.
void DefaultModule::DeleteInstances() {
    delete Head;
    Head = Tail = nullptr;
    ForgetIndex();
}

void DefaultModule::Index(ParameterModule* module) {
    // Counted even for a link without a module, so that places follow chain positions.
    const uint64_t place = m_nextPlace++;
    if (module == nullptr) return;
    if (module->Data == nullptr) {
        if (m_withoutData.module == nullptr) m_withoutData = {module, place};
        return;
    }
    // The ID is read once, here; changing a module's Id or Data later goes unnoticed until the
    // index is dropped.
    m_byId.emplace(module->Data->Id, Position{module, place});  // the first of an id stays
}

void DefaultModule::ForgetIndex() {
    m_byId.clear();
    m_withoutData = {nullptr, 0};
    // Places restart at 0 because the rebuild walks the chain from Head again.
    m_nextPlace = 0;
    m_indexed = false;
}
