// The steps of the generated module classes that are the same for every class.
#include <cstring>

#include "tuning/parser/parameterlogging.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/records/recordcursor.h"
#include "tuning/records/recordengine.h"
#include "tuning/records/recordlists.h"

namespace zub {
namespace records {

namespace {
constexpr uint32_t kIdMask = 0x00FFFFFFu;
// Shared blocks may be reached from many parents; the walk visits at most this many nodes so
// that a crafted file of blocks shared level after level cannot make it run without end.
constexpr uint32_t kMaxStampVisits = 1u << 20;

IParameterLoggingAPI* LoggerOf(const ParameterModule& module) {
    return module.Data != nullptr ? module.Data->Logger() : nullptr;
}

// One stamping walk: where the words are, the trigger types, and what is left of the budget.
struct Stamp {
    const StructDesc& node;
    uint32_t depthOffset;
    uint32_t typeOffset;
    uint32_t childOffset;
    uint32_t childItems;
    const uint32_t* types;
    uint32_t typeCount;
    uint32_t budget;
};

// Depth first, a node before its children, children in index order; false when the walk ran
// past the depth limit or its budget (the nodes reached so far keep their stamps).
bool Walk(Stamp& s, unsigned char* node, uint32_t depth) {
    if (depth >= s.typeCount) return true;
    if (depth >= static_cast<uint32_t>(kMaxDepth) || s.budget == 0) return false;
    --s.budget;
    const uint32_t type = s.types[depth];
    std::memcpy(node + s.depthOffset, &depth, 4);
    std::memcpy(node + s.typeOffset, &type, 4);
    const ListView children = ListAt(node, s.childOffset, s.childItems);
    for (uint32_t k = 0; k < children.count; ++k) {
        if (!Walk(s, children.items + size_t{k} * s.node.size, depth + 1)) return false;
    }
    return true;
}

// Stamps every root of the record's tree in index order.
bool StampRecordTree(const TreeDesc& tree, unsigned char* record) {
    const ListView types = ListAt(record + tree.variablesOffset, tree.typesOffset, tree.typesItems);
    const ListView roots = ListAt(record, tree.rootsOffset, tree.rootsItems);
    Stamp s{*tree.node, tree.depthOffset, tree.typeOffset, tree.childOffset, tree.childItems,
            reinterpret_cast<const uint32_t*>(types.items), types.count, kMaxStampVisits};
    for (uint32_t i = 0; i < roots.count; ++i) {
        if (!Walk(s, roots.items + size_t{i} * tree.node->size, 0)) return false;
    }
    return true;
}
}  // namespace

bool LoadModuleRecord(const ModuleDesc& desc, ParameterModule& module, uint32_t symbolId, void* record,
                      ParameterFileSymbolTable* table) {
    if (module.Loaded) return true;
    const unsigned char alignment = cursor::Alignment(table);
    ParameterFileSymbolTableEntry* entry = table != nullptr ? cursor::FindModule(table, desc.fullId ? symbolId : symbolId & kIdMask) : nullptr;
    if (entry == nullptr) {
        ParameterLogging::Write(LoggerOf(module), ParameterLogging::LogError, desc.source, __LINE__,
                                "%s::LoadModule Failed to find module ID (%d) in Symbol Table\n", desc.className,
                                static_cast<int>(symbolId));
        ++module.ModifiedCount;
        module.Loaded = true;
        module.UnloadModule();
        return false;
    }
    bool ok = LoadStruct(*desc.record, desc.source, record, entry, alignment);
    if (ok && desc.tree != nullptr && !StampRecordTree(*desc.tree, static_cast<unsigned char*>(record))) {
        ParameterLogging::Write(LoggerOf(module), ParameterLogging::LogError, desc.source, __LINE__,
                                "%s::LoadModule trigger tree too deep or too large to stamp\n", desc.className);
        ok = false;
    }
    ++module.ModifiedCount;
    module.Loaded = true;
    cursor::DeleteCursor(entry);
    if (ok) return true;
    module.UnloadModule();
    return false;
}

void UnloadModuleRecord(const ModuleDesc& desc, ParameterModule& module, void* record) {
    if (!module.Loaded) return;
    if (desc.unloads) {
        if (module.Data != nullptr && module.Data->SymbolTable != nullptr) {
            UnloadStruct(*desc.record, desc.source, record, module.Data->SymbolTable);
        } else {
            ParameterLogging::Write(LoggerOf(module), ParameterLogging::LogError, desc.source, __LINE__,
                                    "UnloadModule %s called with nullptr Data->SymbolTable object\n",
                                    module.Name != nullptr ? module.Name : "");
            UnloadStruct(*desc.record, desc.source, record, nullptr);
        }
    }
    module.Loaded = false;
}

const char* RegisteredName(const char* const* names, unsigned int count, const char* typeText) {
    const char* result = typeText;
    if (typeText == nullptr) return result;
    for (unsigned int i = 0; i < count; ++i) {
        char key[ModuleData::kTypeKeySize];
        if (std::strcmp(ModuleData::GetType(key, names[i]), typeText) == 0) result = names[i];
    }
    return result;
}

void StampTriggerTree(const StructDesc& node, void* nodeRecord, const uint32_t* types, uint32_t typeCount,
                      uint32_t depth) {
    if (nodeRecord == nullptr) return;
    // The node's first two hidden u32 words, and its first list of its own type.
    uint32_t words[2] = {0, 0};
    int hidden = 0;
    const MemberDesc* children = nullptr;
    for (uint32_t i = 0; i < node.memberCount; ++i) {
        const MemberDesc& m = node.members[i];
        if (m.kind == Kind::Hidden && m.store == Store::U32 && hidden < 2) words[hidden++] = m.offset;
        if (m.kind == Kind::List && SubOf(node, m) == &node && children == nullptr) children = &m;
    }
    if (hidden < 2 || children == nullptr) return;
    Stamp s{node, words[0], words[1], children->offset, children->itemOffset, types, typeCount, kMaxStampVisits};
    Walk(s, static_cast<unsigned char*>(nodeRecord), depth);
}

bool UpdateTriggerType(const TreeDesc& tree, const void* variables, void* node, uint32_t level) {
    if (variables == nullptr || node == nullptr) return false;
    const ListView types = ListAt(static_cast<const unsigned char*>(variables), tree.typesOffset, tree.typesItems);
    Stamp s{*tree.node, tree.depthOffset, tree.typeOffset, tree.childOffset, tree.childItems,
            reinterpret_cast<const uint32_t*>(types.items), types.count, kMaxStampVisits};
    return Walk(s, static_cast<unsigned char*>(node), level);
}

}  // namespace records
}  // namespace zub
