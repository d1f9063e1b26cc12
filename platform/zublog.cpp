#include "platform/zublog.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/vexolog.h"

extern "C" {
uint32_t g_enableZbxLogs[8] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0xFFFFFFFFu, 0, 0, 0};
uint32_t g_enableSystemLog = 0;
}

namespace ZubLog {

uint32_t GroupBitOfTag(const char* groupTag) {
    struct Entry {
        const char* tag;
        uint32_t bit;
    };
    static constexpr Entry kGroups[] = {{"[ZubNode]", 0x800}, {"[UTILS  ]", 0x400}, {"[UNKNOWN]", 0x40000}};
    if (groupTag == nullptr) return 0;
    for (const Entry& e : kGroups) {
        if (std::strcmp(e.tag, groupTag) == 0) return e.bit;
    }
    return 0;
}

void LogSystem(const char* levelTag, const char* levelLetter, const char* groupTag, const char* fileName,
               const char* functionName, int32_t lineNumber, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VLogSystem(levelTag, levelLetter, groupTag, fileName, functionName, lineNumber, format, args);
    va_end(args);
}

void VLogSystem(const char* levelTag, const char* levelLetter, const char* groupTag, const char* fileName,
                const char* functionName, int32_t lineNumber, const char* format, va_list args) {
    if (!Vexo::Log::HasReceiver()) return;
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    Vexo::Log::LogSystem(GroupBitOfTag(groupTag), levelLetter != nullptr ? levelLetter : "?", 0, "%s%s %s:%d %s() %s",
                         levelTag != nullptr ? levelTag : "", groupTag != nullptr ? groupTag : "",
                         fileName != nullptr ? fileName : "", lineNumber, functionName != nullptr ? functionName : "",
                         text);
}

void DPrintF(int fd, const char* format, ...) {
    char stackText[1024];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(stackText, sizeof stackText, format, args);
    va_end(args);
    if (length < 0) {
        va_end(copy);
        return;
    }
    const char* out = stackText;
    char* heapText = nullptr;
    if (static_cast<size_t>(length) >= sizeof stackText) {
        heapText = new (std::nothrow) char[static_cast<size_t>(length) + 1];
        if (heapText == nullptr) {
            va_end(copy);
            return;
        }
        std::vsnprintf(heapText, static_cast<size_t>(length) + 1, format, copy);
        out = heapText;
    }
    va_end(copy);
    size_t left = static_cast<size_t>(length);
    while (left > 0) {
        ssize_t written = ::write(fd, out, left);
        if (written <= 0) break;
        out += written;
        left -= static_cast<size_t>(written);
    }
    delete[] heapText;
}

}  // namespace ZubLog
