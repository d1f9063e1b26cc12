// Text access (GetValue, SetValue, GetInfo) of generated structures by their descriptors.
#include <cstring>

#include "platform/vexoosutils.h"
#include "tuning/parser/parameterutils.h"
#include "tuning/records/recordengine.h"
#include "tuning/records/recordvalue.h"

namespace zub {
namespace records {

namespace {

constexpr unsigned int kNameSize = 129;   // one path component, terminator included
constexpr unsigned int kPieceSize = 129;  // one piece of a value list
constexpr unsigned int kNoIndex = 0xFFFFFFFFu;
constexpr int kMaxDepth = 64;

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
        if (std::strcmp(m.name, name) == 0) return &m;
    }
    return nullptr;
}

// Where the values of an array-like member are, and how many.
struct Elements {
    unsigned char* items;
    uint32_t count;
    uint32_t width;
};

Elements ElementsOf(const MemberDesc& m, unsigned char* record) {
    unsigned char* field = record + m.offset;
    if (m.kind == Kind::Array) return {field, m.count, StoreWidth(m.store)};
    uint32_t count = 0;
    void* items = nullptr;
    std::memcpy(&count, field, 4);
    std::memcpy(&items, field + m.itemOffset, sizeof items);
    if (items == nullptr) count = 0;
    const uint32_t width = m.sub != nullptr ? m.sub->size : StoreWidth(m.store);
    return {static_cast<unsigned char*>(items), count, width};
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

bool GetValueAt(const StructDesc& desc, unsigned char* record, const char* path, char* out, unsigned int length,
                int depth);
bool SetValueAt(const StructDesc& desc, unsigned char* record, const char* path, const char* value, int depth);
bool GetInfoAt(const StructDesc& desc, unsigned char* record, const char* path, PList<ParameterParserInfo>& list,
               int depth);

bool Writable(char* out, unsigned int length) { return out != nullptr && length != 0; }

bool GetValueAt(const StructDesc& desc, unsigned char* record, const char* path, char* out, unsigned int length,
                int depth) {
    const Step step = Split(path);
    const MemberDesc* m = Find(desc, step.name);
    if (m == nullptr || depth > kMaxDepth) return false;
    unsigned char* field = record + m->offset;
    switch (m->kind) {
        case Kind::Scalar:
        case Kind::Enum:
            if (Writable(out, length)) FormatNumber(field, m->store, m->digits, out, length);
            return true;
        case Kind::String: {
            const char* text = TextOf(*m, record);
            if (Writable(out, length)) Vexo::OsUtils::StrLCpy(out, text != nullptr ? text : "", length);
            return true;
        }
        case Kind::Struct:
            return GetValueAt(*m->sub, field, step.rest, out, length, depth + 1);
        case Kind::Array:
        case Kind::List: {
            const Elements e = ElementsOf(*m, record);
            if (m->sub != nullptr) {
                if (step.index >= e.count) return false;
                return GetValueAt(*m->sub, e.items + size_t{step.index} * e.width, step.rest, out, length, depth + 1);
            }
            if (!Writable(out, length)) return true;
            if (step.index < e.count) {
                FormatNumber(e.items + size_t{step.index} * e.width, m->store, m->digits, out, length);
            } else {
                JoinElements(e, m->store, m->digits, out, length);
            }
            return true;
        }
        case Kind::Optional:
            if (!OptionalPresent(*m, record)) return false;
            if (m->sub != nullptr) return GetValueAt(*m->sub, field + m->itemOffset, step.rest, out, length, depth + 1);
            if (Writable(out, length)) FormatNumber(field + m->itemOffset, m->store, m->digits, out, length);
            return true;
        case Kind::Hidden:
        case Kind::Raw:
            break;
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

bool SetValueAt(const StructDesc& desc, unsigned char* record, const char* path, const char* value, int depth) {
    const Step step = Split(path);
    const MemberDesc* m = Find(desc, step.name);
    if (m == nullptr || depth > kMaxDepth) return false;
    unsigned char* field = record + m->offset;
    switch (m->kind) {
        case Kind::Scalar:
        case Kind::Enum:
            return value != nullptr && ParseAndStore(field, m->store, value);
        case Kind::Struct:
            return SetValueAt(*m->sub, field, step.rest, value, depth + 1);
        case Kind::Array:
        case Kind::List: {
            const Elements e = ElementsOf(*m, record);
            if (m->sub != nullptr) {
                if (step.index >= e.count) return false;
                return SetValueAt(*m->sub, e.items + size_t{step.index} * e.width, step.rest, value, depth + 1);
            }
            if (value == nullptr) return false;
            if (step.index < e.count) return ParseAndStore(e.items + size_t{step.index} * e.width, m->store, value);
            SetList(e, m->store, value);
            return true;
        }
        case Kind::Optional:
            if (!OptionalPresent(*m, record)) return false;
            if (m->sub != nullptr) return SetValueAt(*m->sub, field + m->itemOffset, step.rest, value, depth + 1);
            return value != nullptr && ParseAndStore(field + m->itemOffset, m->store, value);
        case Kind::String:
        case Kind::Hidden:
        case Kind::Raw:
            break;
    }
    return false;
}

void Append(PList<ParameterParserInfo>& list, const ParameterParserInfo& info) { list.Insert(list.m_count, info); }

// The listing entry of one member, named `name` (null when answering for the member itself).
void AppendEntry(const MemberDesc& m, unsigned char* record, const char* name, PList<ParameterParserInfo>& list) {
    unsigned char* field = record + m.offset;
    switch (m.kind) {
        case Kind::Scalar:
        case Kind::Enum:
            Append(list, ParameterParserInfo(name, m.typeText, ReadNumber(field, m.store), m.digits));
            break;
        case Kind::String: {
            const char* text = TextOf(m, record);
            Append(list, ParameterParserInfo(name, m.typeText, text != nullptr ? text : ""));
            break;
        }
        case Kind::Struct:
            Append(list, ParameterParserInfo(name, m.typeText));
            break;
        case Kind::Array:
        case Kind::List:
            Append(list, ParameterParserInfo(name, m.typeText, true, false, ElementsOf(m, record).count));
            break;
        case Kind::Optional: {
            uint32_t present = 0;
            std::memcpy(&present, field, 4);
            Append(list, ParameterParserInfo(name, m.typeText, false, true, present));
            break;
        }
        case Kind::Hidden:
        case Kind::Raw:
            break;
    }
}

bool GetInfoAt(const StructDesc& desc, unsigned char* record, const char* path, PList<ParameterParserInfo>& list,
               int depth) {
    const Step step = Split(path);
    if (step.name[0] == '\0') {
        bool any = false;
        for (uint32_t i = 0; i < desc.memberCount; ++i) {
            const MemberDesc& m = desc.members[i];
            if (m.kind == Kind::Hidden || m.kind == Kind::Raw) continue;
            AppendEntry(m, record, m.name, list);
            any = true;
        }
        return any;
    }
    const MemberDesc* m = Find(desc, step.name);
    if (m == nullptr || depth > kMaxDepth) return false;
    unsigned char* field = record + m->offset;
    switch (m->kind) {
        case Kind::Scalar:
        case Kind::Enum:
        case Kind::String:
            AppendEntry(*m, record, nullptr, list);
            return true;
        case Kind::Struct:
            return GetInfoAt(*m->sub, field, step.rest, list, depth + 1);
        case Kind::Array:
        case Kind::List: {
            if (m->sub == nullptr) return false;  // arrays of values are listed by their holder
            const Elements e = ElementsOf(*m, record);
            if (step.index < e.count) {
                return GetInfoAt(*m->sub, e.items + size_t{step.index} * e.width, step.rest, list, depth + 1);
            }
            AppendEntry(*m, record, nullptr, list);
            return true;
        }
        case Kind::Optional:
            if (OptionalPresent(*m, record) && m->sub != nullptr) {
                return GetInfoAt(*m->sub, field + m->itemOffset, step.rest, list, depth + 1);
            }
            AppendEntry(*m, record, nullptr, list);
            return true;
        case Kind::Hidden:
        case Kind::Raw:
            break;
    }
    return false;
}

}  // namespace

bool GetValueStruct(const StructDesc& desc, void* record, const char* path, char* out, unsigned int length) {
    return GetValueAt(desc, static_cast<unsigned char*>(record), path, out, length, 0);
}

bool SetValueStruct(const StructDesc& desc, void* record, const char* path, const char* value) {
    return SetValueAt(desc, static_cast<unsigned char*>(record), path, value, 0);
}

bool GetInfoStruct(const StructDesc& desc, void* record, const char* path, PList<ParameterParserInfo>& list) {
    return GetInfoAt(desc, static_cast<unsigned char*>(record), path, list, 0);
}

}  // namespace records
}  // namespace zub
