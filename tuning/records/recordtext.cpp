// Text access (GetValue, SetValue, GetInfo) of generated structures by their descriptors.
#include <cstring>

#include "platform/vexoosutils.h"
#include "tuning/parser/parameterutils.h"
#include "tuning/records/recordengine.h"
#include "tuning/records/recordlists.h"
#include "tuning/records/recordvalue.h"

namespace zub {
namespace records {

namespace {

constexpr unsigned int kNameSize = 129;   // one path component, terminator included
constexpr unsigned int kPieceSize = 129;  // one piece of a value list
constexpr unsigned int kNoIndex = 0xFFFFFFFFu;

struct Step {
    char name[kNameSize];
    unsigned int index;
    const char* rest;  // the path after the component and its "."
};

Step Split(const char* path) {
    Step step;
    step.name[0] = '\0';
    step.index = kNoIndex;
    step.rest = "";
    if (path == nullptr || path[0] == '\0') return step;
    const unsigned int used = ParameterUtils::GetVariable(path, step.name, step.index, kNameSize);
    const size_t length = std::strlen(path);
    step.rest = path + (used < length ? used : length);
    return step;
}

// The member a name selects: first equal text name in member order; hidden words and raw
// blocks have none.
const MemberDesc* Find(const StructDesc& desc, const char* name) {
    if (name[0] == '\0') return nullptr;
    for (uint32_t i = 0; i < desc.memberCount; ++i) {
        const MemberDesc& m = desc.members[i];
        if (m.kind == Kind::Hidden || m.kind == Kind::Raw) continue;
        if (std::strcmp(NameOf(desc, m), name) == 0) return &m;
    }
    return nullptr;
}

// Where the values of an array-like member are, and how many.
struct Elements {
    unsigned char* items;
    uint32_t count;
    uint32_t width;
};

Elements ElementsOf(const StructDesc& owner, const MemberDesc& m, unsigned char* record) {
    const StructDesc* sub = SubOf(owner, m);
    unsigned char* field = record + m.offset;
    if (m.kind == Kind::Array) return {field, m.count, sub != nullptr ? sub->size : StoreWidth(m.store)};
    const ListView list = ListAt(record, m.offset, m.itemOffset);
    return {list.items, list.count, sub != nullptr ? sub->size : StoreWidth(m.store)};
}

bool OptionalPresent(const MemberDesc& m, unsigned char* record) {
    uint32_t present = 0;
    std::memcpy(&present, record + m.offset, 4);
    return present != 0;
}

const char* TextOf(const MemberDesc& m, unsigned char* record) {
    char* text = nullptr;
    std::memcpy(&text, record + m.offset, sizeof text);
    return text;
}

// All elements joined by ",": each printed after the text so far, the comma appended with a
// bounded append, so the text is cut where `length` ends and never written past it.
void JoinElements(const Elements& e, Store store, unsigned int digits, char* out, unsigned int length) {
    out[0] = '\0';
    for (uint32_t i = 0; i < e.count; ++i) {
        if (i > 0) Vexo::OsUtils::StrLCat(out, ",", length);
        const size_t used = std::strlen(out);
        if (used + 1 >= length) break;
        FormatNumber(e.items + size_t{i} * e.width, store, digits, out + used, static_cast<unsigned int>(length - used));
    }
}

// Where a path leads. Its components are followed through nested structures, the indexed
// element of a list of structures and a present optional structure, one level per component.
struct Target {
    enum End {
        Nothing,    // the path names no member (or runs deeper than kMaxDepth)
        Structure,  // the path ends at the structure `desc` (empty last component)
        Member,     // the path ends at member `m` of `desc`
    };
    End end;
    const StructDesc* desc;
    unsigned char* record;  // the structure `desc` describes
    const MemberDesc* m;
    Step step;    // the last component: its index and what follows it
    bool closed;  // `m` holds what the path could not enter: an element past the count, or an
                  // optional member that is absent
};

Target Resolve(const StructDesc& top, unsigned char* record, const char* path) {
    Target t{Target::Nothing, &top, record, nullptr, Split(path), false};
    for (int depth = 0;; ++depth) {
        if (t.step.name[0] == '\0') {
            t.end = Target::Structure;
            return t;
        }
        t.m = Find(*t.desc, t.step.name);
        if (t.m == nullptr || depth > kMaxDepth) {
            t.end = Target::Nothing;
            return t;
        }
        const MemberDesc& m = *t.m;
        unsigned char* field = t.record + m.offset;
        unsigned char* inner = nullptr;  // the structure the path goes into next
        switch (m.kind) {
            case Kind::Struct:
                inner = field;
                break;
            case Kind::Array:
            case Kind::List:
                if (m.sub != kNoLink) {
                    const Elements e = ElementsOf(*t.desc, m, t.record);
                    if (t.step.index < e.count) {
                        inner = e.items + size_t{t.step.index} * e.width;
                    } else {
                        t.closed = true;
                    }
                }
                break;
            case Kind::Optional:
                if (!OptionalPresent(m, t.record)) {
                    t.closed = true;
                } else if (m.sub != kNoLink) {
                    inner = field + m.itemOffset;
                }
                break;
            case Kind::Scalar:
            case Kind::Enum:
            case Kind::String:
            case Kind::Hidden:
            case Kind::Raw:
                break;
        }
        if (inner == nullptr) {
            t.end = Target::Member;
            return t;
        }
        t.desc = SubOf(*t.desc, m);
        t.record = inner;
        t.step = Split(t.step.rest);
    }
}

bool Writable(char* out, unsigned int length) { return out != nullptr && length != 0; }

bool GetValueAt(const StructDesc& desc, unsigned char* record, const char* path, char* out, unsigned int length) {
    const Target t = Resolve(desc, record, path);
    if (t.end != Target::Member || t.closed) return false;
    const MemberDesc& m = *t.m;
    unsigned char* field = t.record + m.offset;
    switch (m.kind) {
        case Kind::Scalar:
        case Kind::Enum:
            if (Writable(out, length)) FormatNumber(field, m.store, m.digits, out, length);
            return true;
        case Kind::String: {
            const char* text = TextOf(m, t.record);
            if (Writable(out, length)) Vexo::OsUtils::StrLCpy(out, text != nullptr ? text : "", length);
            return true;
        }
        case Kind::Array:
        case Kind::List: {
            if (!Writable(out, length)) return true;
            const Elements e = ElementsOf(*t.desc, m, t.record);
            if (t.step.index < e.count) {
                FormatNumber(e.items + size_t{t.step.index} * e.width, m.store, m.digits, out, length);
            } else if (e.count != 0) {
                JoinElements(e, m.store, m.digits, out, length);
            } else if ((t.desc->lists & kListsEmptyText) != 0) {
                out[0] = '\0';
            }  // otherwise a list without elements writes nothing
            return true;
        }
        case Kind::Optional:
            if (Writable(out, length)) FormatNumber(field + m.itemOffset, m.store, m.digits, out, length);
            return true;
        case Kind::Struct:
        case Kind::Hidden:
        case Kind::Raw:
            return false;
    }
    return false;
}

// A value list: pieces cut at ",", piece i into element i; unparsable pieces keep their
// element; pieces past the count are ignored; a trailing "," adds no empty piece.
void SetList(const Elements& e, Store store, const char* value) {
    const char* p = value;
    for (uint32_t i = 0; *p != '\0' && i < e.count; ++i) {
        char piece[kPieceSize];
        ParameterUtils::GetSubString(p, ',', piece, kPieceSize);
        ParseAndStore(e.items + size_t{i} * e.width, store, piece);
        const char* comma = std::strchr(p, ',');
        if (comma == nullptr) break;
        p = comma + 1;
    }
}

bool SetValueAt(const StructDesc& desc, unsigned char* record, const char* path, const char* value) {
    const Target t = Resolve(desc, record, path);
    if (t.end != Target::Member || t.closed || value == nullptr) return false;
    const MemberDesc& m = *t.m;
    unsigned char* field = t.record + m.offset;
    switch (m.kind) {
        case Kind::Scalar:
        case Kind::Enum:
            return ParseAndStore(field, m.store, value);
        case Kind::Array:
        case Kind::List: {
            const Elements e = ElementsOf(*t.desc, m, t.record);
            if (t.step.index < e.count) return ParseAndStore(e.items + size_t{t.step.index} * e.width, m.store, value);
            SetList(e, m.store, value);
            return true;
        }
        case Kind::Optional:
            return ParseAndStore(field + m.itemOffset, m.store, value);
        case Kind::String:  // strings are not written by text
        case Kind::Struct:
        case Kind::Hidden:
        case Kind::Raw:
            return false;
    }
    return false;
}

void Append(PList<ParameterParserInfo>& list, const ParameterParserInfo& info) { list.Insert(list.m_count, info); }

// The listing entry of one member, named `name` (null when answering for the member itself).
void AppendEntry(const StructDesc& owner, const MemberDesc& m, unsigned char* record, const char* name,
                 PList<ParameterParserInfo>& list) {
    unsigned char* field = record + m.offset;
    const char* type = TypeWordText(m.type);
    switch (m.kind) {
        case Kind::Scalar:
        case Kind::Enum:
            Append(list, ParameterParserInfo(name, type, ReadNumber(field, m.store), m.digits));
            break;
        case Kind::String: {
            const char* text = TextOf(m, record);
            Append(list, ParameterParserInfo(name, type, text != nullptr ? text : ""));
            break;
        }
        case Kind::Struct:
            Append(list, ParameterParserInfo(name, type));
            break;
        case Kind::Array:
        case Kind::List:
            Append(list, ParameterParserInfo(name, type, true, false, ElementsOf(owner, m, record).count));
            break;
        case Kind::Optional: {
            uint32_t present = 0;
            std::memcpy(&present, field, 4);
            Append(list, ParameterParserInfo(name, type, false, true, present));
            break;
        }
        case Kind::Hidden:
        case Kind::Raw:
            break;
    }
}

// A path that ends at a structure lists its members; one that ends at a member lists that
// member, except an array or list of values (their holder lists them).
bool GetInfoAt(const StructDesc& desc, unsigned char* record, const char* path, PList<ParameterParserInfo>& list) {
    const Target t = Resolve(desc, record, path);
    if (t.end == Target::Structure) {
        bool any = false;
        for (uint32_t i = 0; i < t.desc->memberCount; ++i) {
            const MemberDesc& m = t.desc->members[i];
            if (m.kind == Kind::Hidden || m.kind == Kind::Raw) continue;
            AppendEntry(*t.desc, m, t.record, NameOf(*t.desc, m), list);
            any = true;
        }
        return any;
    }
    if (t.end == Target::Nothing) return false;
    if ((t.m->kind == Kind::Array || t.m->kind == Kind::List) && t.m->sub == kNoLink) return false;
    AppendEntry(*t.desc, *t.m, t.record, nullptr, list);
    return true;
}

}  // namespace

bool GetValueStruct(const StructDesc& desc, void* record, const char* path, char* out, unsigned int length) {
    return GetValueAt(desc, static_cast<unsigned char*>(record), path, out, length);
}

bool SetValueStruct(const StructDesc& desc, void* record, const char* path, const char* value) {
    return SetValueAt(desc, static_cast<unsigned char*>(record), path, value);
}

bool GetInfoStruct(const StructDesc& desc, void* record, const char* path, PList<ParameterParserInfo>& list) {
    return GetInfoAt(desc, static_cast<unsigned char*>(record), path, list);
}

}  // namespace records
}  // namespace zub
