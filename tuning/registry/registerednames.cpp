#include "tuning/registry/registerednames.h"

#include <cstring>

namespace zub {
namespace registry {

const RegisteredName kRegisteredNames[kRegisteredNameCount] = {
#define ZUB_REGISTERED_NAME(index, name, nameSpace, record, major, minor, patch) \
    {index, name, nameSpace, record, major, minor, patch},
#include "tuning/generated/registerednames.inc"
#undef ZUB_REGISTERED_NAME
};

const records::RegistryRow* FindGeneratedRow(const char* nameSpace, const char* name) {
    if (nameSpace == nullptr || name == nullptr) return nullptr;
    // kGeneratedNamespaces is sorted by namespace name; a namespace may span several units (of
    // which types-only ones register nothing), so every unit of the name is asked.
    unsigned int low = 0;
    unsigned int high = records::kGeneratedNamespaceCount;
    while (low < high) {
        const unsigned int mid = low + (high - low) / 2;
        if (std::strcmp(records::kGeneratedNamespaces[mid].nameSpace, nameSpace) < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    for (; low < records::kGeneratedNamespaceCount; ++low) {
        const records::NamespaceRows& rows = records::kGeneratedNamespaces[low];
        if (std::strcmp(rows.nameSpace, nameSpace) != 0) break;
        for (unsigned int i = 0; i < rows.rowCount; ++i) {
            if (std::strcmp(rows.rows[i].name, name) == 0) return &rows.rows[i];
        }
    }
    return nullptr;
}

const records::RegistryRow* GeneratedRowAt(unsigned int position) {
    struct Rows {
        const records::RegistryRow* row[kRegisteredNameCount];
    };
    static const Rows rows = [] {
        Rows found{};
        for (unsigned int i = 0; i < kRegisteredNameCount; ++i) {
            found.row[i] = FindGeneratedRow(kRegisteredNames[i].nameSpace, kRegisteredNames[i].name);
        }
        return found;
    }();
    return position < kRegisteredNameCount ? rows.row[position] : nullptr;
}

}  // namespace registry
}  // namespace zub
