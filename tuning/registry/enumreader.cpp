#include "tuning/registry/enumreader.h"

#include "platform/vexoosutils.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/parser/parameterlogging.h"

namespace EnumReader {

bool Read(ParameterFileSymbolTableEntry* entry, uint32_t* member, uint8_t alignment, const Range* ranges,
          uint32_t rangeCount, const char* enumName) {
    if (entry == nullptr) return false;
    bool ok = false;
    const uint32_t value = entry->ReadEnum(&ok, alignment);
    if (!ok) return false;
    for (uint32_t i = 0; i < rangeCount; ++i) {
        if (value >= ranges[i].first && value <= ranges[i].last) {
            if (member != nullptr) *member = value;
            return true;
        }
    }
    char format[160];
    Vexo::OsUtils::SNPrintF(format, sizeof(format), "Invalid value(%% u) converting UINT32 to %s", enumName);
    ParameterLogging::Write(entry->Logger(), ParameterLogging::LogError, __FILE__, __LINE__, format, value);
    return true;
}

}  // namespace EnumReader
