#pragma once
// Descriptor tables of the generated tuning records. The generator emits one constexpr
// StructDesc per structure type with one MemberDesc per member; the engine (recordengine.h)
// loads, unloads and gives text access to any record through them.
#include <cstddef>
#include <cstdint>

class ParameterModule;
class ModuleData;
class ParameterFileSymbolTableEntry;

namespace zub {
namespace records {

// How a member is laid out in the record and in the tuning file. A kind is a shape; the element
// it holds is the member's `store` (a scalar), `accept` with kElemEnum (an enumeration) or `sub`
// (a structure), so an array of structures is an Array with a `sub`, not a kind of its own.
enum class Kind : uint8_t {
    Scalar,    // one value of `store`
    Enum,      // u32 read with the cursor's ReadEnum and checked against `accept`
    Array,     // `count` elements inline: values read as one block, enumerations and structures one by one
    Struct,    // nested structure inline (`sub`); `_tab` tables are structs holding one Array
    List,      // counted list: u32 count, u32 data-table ID, pointer to elements in their own entry
    String,    // pointer to a NUL-terminated text; u32 length and u32 pointer entry in the file
    Optional,  // u32 presence count, u32 ID, then the member inline; read from a pointer entry
    Hidden,    // a word of the record that the file does not hold and text cannot reach
    Raw,       // `count` bytes read as one block; not reachable by text
};

enum class Store : uint8_t { None, U8, I8, U16, I16, U32, I32, U64, I64, F32, F64, Bool };

// Width in bytes of one value of a storage form.
constexpr uint32_t StoreWidth(Store s) {
    switch (s) {
        case Store::U8:
        case Store::I8:
        case Store::Bool:
            return 1;
        case Store::U16:
        case Store::I16:
            return 2;
        case Store::U32:
        case Store::I32:
        case Store::F32:
            return 4;
        case Store::U64:
        case Store::I64:
        case Store::F64:
            return 8;
        case Store::None:
            break;
    }
    return 0;
}

// Accepted values of an enumeration, as inclusive ranges, or the reader of a shared enumeration
// type defined outside the generated code (which then holds its accept set and its message).
struct EnumDesc {
    const char* name;  // as the "Invalid value" message names it
    const uint32_t (*ranges)[2];
    uint32_t rangeCount;
    // Shared reader: false only when no value could be read; an unaccepted value is logged and
    // leaves the value as it was. Null for the unit's own enumerations.
    bool (*read)(ParameterFileSymbolTableEntry* entry, uint32_t* value, unsigned char alignment);
    // The file the "Invalid value" line names: the declaring unit's, wherever the enumeration is
    // used. Null for shared readers (they log for themselves).
    const char* source;
    // The line the "Invalid value" line names; 0: the line of the member being read.
    uint32_t line;
};

struct StructDesc;

// Flag bits of MemberDesc::flags.
enum MemberFlags : uint8_t {
    kElemEnum = 1,    // Array/List/Optional elements are enumeration values (`accept`)
    kElemString = 2,  // List/Optional elements are texts: each a u32 length and a pointer entry
};

// The type words GetInfo reports (MemberDesc::type).
enum class TypeWord : uint8_t {
    UInt8, Int8, UInt16, Int16, UInt32, Int32, UInt64, Int64, Float, Double, Boolean, Enum, String, Structure, None
};

constexpr const char* TypeWordText(TypeWord w) {
    switch (w) {
        case TypeWord::UInt8: return "UInt8";
        case TypeWord::Int8: return "Int8";
        case TypeWord::UInt16: return "UInt16";
        case TypeWord::Int16: return "Int16";
        case TypeWord::UInt32: return "UInt32";
        case TypeWord::Int32: return "Int32";
        case TypeWord::UInt64: return "UInt64";
        case TypeWord::Int64: return "Int64";
        case TypeWord::Float: return "Float";
        case TypeWord::Double: return "Double";
        case TypeWord::Boolean: return "Boolean";
        case TypeWord::Enum: return "Enum";
        case TypeWord::String: return "String";
        case TypeWord::Structure: return "Structure";
        case TypeWord::None: break;
    }
    return "";
}

// No structure or enumeration (MemberDesc::sub, MemberDesc::accept).
constexpr uint16_t kNoLink = 0xFFFFu;

// One member. Rows hold no pointers (they are read-only data without load-time fix-ups): the
// name is an offset into the unit's string pool, the sub-structure and the enumeration indices
// into the unit's link tables (UnitDesc). Read them through NameOf, SubOf and EnumOf.
struct MemberDesc {
    uint32_t name;        // offset of the text name (also the C++ member name) in the unit's strings
    uint32_t offset;      // offsetof in the enclosing structure (List/Optional: of the count word)
    uint32_t itemOffset;  // List: element pointer, Optional: the member, from `offset`; else 0
    uint32_t count;       // Array/Raw: element count; otherwise 1
    uint32_t site;        // line reported in log messages; unique per List member of a unit
    uint16_t sub;         // Struct; Array/List/Optional of structures: a structure link; else kNoLink
    uint16_t accept;      // Enum, and elements with kElemEnum: an enumeration link; else kNoLink
    Kind kind;
    Store store;     // scalar storage; element storage of Array/List/Optional scalars
    uint8_t digits;  // fraction digits of the value text
    uint8_t flags;
    TypeWord type;   // what GetInfo reports; Structure for structures and lists of them
};
static_assert(sizeof(MemberDesc) == 32, "member rows stay small and pointer-free");

// Load cascade of a structure (StructDesc::cascade): which read kinds log "Failed to read symbol
// table entry" for themselves when a member before them in the same structure failed, and
// whether an enumeration logs it when its own read fails. A family's mode is one combination;
// the generator holds the named combinations.
enum CascadeBits : uint8_t {
    kLogScalar = 1,         // scalars
    kLogEnum = 2,           // enumerations and fixed lists of them
    kLogCount = 4,          // the count word of a counted list
    kLogLength = 8,         // the length word of a string
    kLogPresence = 16,      // the presence word of an optional member
    kLogArray = 32,         // fixed arrays of values
    kEnumOwnFailure = 64,   // an enumeration whose own read fails logs too (not only the cursor)
    kArrayOwnFailure = 128, // a fixed array of values whose own read fails logs too (not only ReadBuffer)
};

// Rules of a structure's counted lists (StructDesc::lists), bits that differ between families.
// Every family reads a list the same way: a block the allocator can provide is allocated,
// registered and filled element by element, the first element that fails failing the load with
// the count and the block kept; a block it cannot provide (or one whose elements need more bytes
// than the file's whole data section holds, which no file can fill) logs
// "Failed to allocate %s", leaves the count 0 and, for a list of structures, enumerations or
// texts, lets the load go on.
enum ListRules : uint8_t {
    // A new block is offered to the duplicate registry as soon as it is allocated, before the
    // allocation is tested: a failed one too, whose registry error (for an entry of a duplicate
    // group) then comes before "Failed to allocate". Without the bit only an allocated block is
    // registered.
    kListsRegisterFailed = 1,
    // Unload clears a list's pointer and leaves its count as loaded. Without the bit the count
    // becomes 0 with the pointer. Either way a list without a block reads as empty.
    kListsKeepCounts = 2,
    // GetValue of a list of values that has no elements writes the empty text. Without the bit it
    // writes nothing and leaves the caller's text as it was. Either way the answer is true.
    kListsEmptyText = 4,
};

// What the structures of one unit share: the file its log lines name (and the key of its
// duplicate-registry sites), its string pool and its link tables (structures and enumerations
// its members use, its own and other units').
struct UnitDesc {
    const char* source;
    const char* strings;
    const StructDesc* const* structs;
    const EnumDesc* const* enums;
};

// One structure type; it logs under its own unit, also when another unit uses it.
struct StructDesc {
    const MemberDesc* members;
    uint32_t memberCount;
    uint32_t size;  // sizeof the structure
    uint8_t cascade;  // CascadeBits
    uint8_t lists;    // ListRules bits
    const UnitDesc* unit;
};

inline const char* NameOf(const StructDesc& owner, const MemberDesc& m) { return owner.unit->strings + m.name; }
inline const StructDesc* SubOf(const StructDesc& owner, const MemberDesc& m) {
    return m.sub == kNoLink ? nullptr : owner.unit->structs[m.sub];
}
inline const EnumDesc* EnumOf(const StructDesc& owner, const MemberDesc& m) {
    return m.accept == kNoLink ? nullptr : owner.unit->enums[m.accept];
}
inline const char* SourceOf(const StructDesc& s) { return s.unit->source; }

// A trigger tree: nodes hold a list of child nodes of their own type; after each successful load
// every node down to the length of the control list is stamped with its depth and the list's
// entry at that depth. Offsets of lists are those of their count words (the element pointer
// follows at `...Items` bytes from it).
struct TreeDesc {
    const StructDesc* node;
    uint32_t depthOffset;      // node: depth word
    uint32_t typeOffset;       // node: trigger-type word
    uint32_t childOffset;      // node: list of children
    uint32_t childItems;
    uint32_t variablesOffset;  // record: the control-variables structure
    uint32_t typesOffset;      // control-variables structure: list of trigger types
    uint32_t typesItems;
    uint32_t rootsOffset;      // record: list of root nodes
    uint32_t rootsItems;
};

// Everything a module class shares with the engine.
struct ModuleDesc {
    const char* className;  // as the messages name it
    const char* source;
    const StructDesc* record;
    bool unloads;          // the record holds strings or lists that Unload gives back
    const TreeDesc* tree;  // the record's trigger tree, stamped after each successful load; or null
    bool text;             // the class has text access; without it the base's GetValue, SetValue
                           // and GetInfo answer false
    bool fullId;           // LoadModule finds the module-table entry by all 32 bits of the ID
                           // word; otherwise by its low 24 (the top byte counts text writes)
};

// One registered name of a generated class: what the tuning set manager's constructor needs.
struct RegistryRow {
    const char* name;                              // the registered name
    ParameterModule* (*prototype)(const char*);    // new prototype under that name (null on no memory)
    uint16_t major;                                // the registered version
    uint16_t minor;
    uint32_t patch;
    const char* nameSpace;     // generated namespace of the class
    const ModuleDesc* module;  // the class's descriptors
    const char* manager;       // the set manager that registers it (schema `manager=`); null: the
                               // tuning set manager, by the registry's data file
};

// One figure of a schema: what the schema declares and what the generator (or the compiler,
// for sizes and offsets) computed. Tests compare the two.
struct SchemaFigure {
    const char* structure;
    const char* key;  // file1, file8, members, scalars, info, at1.<member>, at8.<member>, sizeof, offset.<member>
    unsigned int declared;
    unsigned int computed;
};

// The generated rows of one unit, as the registry table lists them (none for a types-only unit).
struct NamespaceRows {
    const char* nameSpace;
    const RegistryRow* rows;
    unsigned int rowCount;
};

// Every generated unit (defined by the generated registry rows), sorted by namespace name and
// then unit name; a namespace of several units appears once per unit.
extern const NamespaceRows kGeneratedNamespaces[];
extern const unsigned int kGeneratedNamespaceCount;

// The figures of one unit. They are compiled into the tests only (the plug-in holds no figures):
// kGeneratedFigures is defined by a generated source that only test targets link.
struct NamespaceFigures {
    const char* nameSpace;
    const char* unit;
    const SchemaFigure* figures;
    unsigned int figureCount;
};

extern const NamespaceFigures kGeneratedFigures[];
extern const unsigned int kGeneratedFigureCount;

}  // namespace records
}  // namespace zub
