#include "tuning/registry/floatrecord.h"

#include <cstring>

#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/parser/parameterlogging.h"
#include "tuning/parser/parameterparserinfo.h"
#include "tuning/parser/parameterutils.h"

namespace {

constexpr unsigned int kNameSize = 129;  // one path component: up to 128 characters
constexpr unsigned int kFloatDigits = 10;

// Index of the member that the first component of `path` names; `count` when none.
uint32_t FindMember(const FloatRecord::Member* members, uint32_t count, const char* path) {
    if (path == nullptr) return count;
    char name[kNameSize] = {};
    unsigned int index = 0xFFFFFFFFu;
    ParameterUtils::GetVariable(path, name, index, sizeof(name));
    for (uint32_t i = 0; i < count; ++i) {
        if (strcmp(members[i].name, name) == 0) return i;
    }
    return count;
}

float& At(void* record, const FloatRecord::Member& member) {
    return *reinterpret_cast<float*>(static_cast<unsigned char*>(record) + member.offset);
}

float At(const void* record, const FloatRecord::Member& member) {
    return *reinterpret_cast<const float*>(static_cast<const unsigned char*>(record) + member.offset);
}

}  // namespace

namespace FloatRecord {

bool Load(void* record, const Member* members, uint32_t count, ParameterFileSymbolTableEntry* entry,
          uint8_t alignment) {
    for (uint32_t i = 0; i < count; ++i) At(record, members[i]) = 0.0f;
    bool ok = entry != nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (ok) {
            ok = entry->ReadScalar(&At(record, members[i]), sizeof(float), alignment);  // logs its own failure
            continue;
        }
        ParameterLogging::Write(entry != nullptr ? entry->Logger() : nullptr, ParameterLogging::LogError, __FILE__,
                                __LINE__, "Failed to read symbol table entry\n");
    }
    return ok;
}

bool GetValue(const void* record, const Member* members, uint32_t count, const char* path, char* out,
              unsigned int size) {
    const uint32_t member = FindMember(members, count, path);
    if (member == count) return false;
    bool fits = false;
    ParameterUtils::DoubleToString(At(record, members[member]), out, size, kFloatDigits, fits);
    return true;
}

bool SetValue(void* record, const Member* members, uint32_t count, const char* path, const char* value) {
    const uint32_t member = FindMember(members, count, path);
    if (member == count) return false;
    bool ok = false;
    const double parsed = ParameterUtils::StringToDouble(value, ok);
    if (!ok) return false;
    At(record, members[member]) = static_cast<float>(parsed);
    return true;
}

bool GetInfo(const void* record, const Member* members, uint32_t count, const char* path,
             PList<ParameterParserInfo>& list) {
    if (path == nullptr || path[0] == '\0') {
        for (uint32_t i = 0; i < count; ++i) {
            list.Insert(list.m_count,
                        ParameterParserInfo(members[i].name, ParameterParserInfo::kFloat, At(record, members[i]), kFloatDigits));
        }
        return true;
    }
    const uint32_t member = FindMember(members, count, path);
    if (member == count) return false;
    list.Insert(list.m_count, ParameterParserInfo(nullptr, ParameterParserInfo::kFloat, At(record, members[member]), kFloatDigits));
    return true;
}

}  // namespace FloatRecord
