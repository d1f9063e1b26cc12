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
    // kGeneratedNamespaces is sorted by namespace name.
    unsigned int low = 0;
    unsigned int high = records::kGeneratedNamespaceCount;
    while (low < high) {
        const unsigned int mid = low + (high - low) / 2;
        const int order = std::strcmp(records::kGeneratedNamespaces[mid].nameSpace, nameSpace);
        if (order == 0) {
            const records::NamespaceRows& rows = records::kGeneratedNamespaces[mid];
            for (unsigned int i = 0; i < rows.rowCount; ++i) {
                if (std::strcmp(rows.rows[i].name, name) == 0) return &rows.rows[i];
            }
            return nullptr;
        }
        if (order < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return nullptr;
}

}  // namespace registry
}  // namespace zub
