#include "platform/vexoosutils.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/vexolog.h"

namespace Vexo {

size_t OsUtils::StrLCpy(char* dst, const char* src, size_t size) {
    size_t len = std::strlen(src);
    if (size > 0) {
        size_t n = len < size - 1 ? len : size - 1;
        std::memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return len;
}

size_t OsUtils::StrLCat(char* dst, const char* src, size_t size) {
    size_t used = strnlen(dst, size);
    if (used == size) return size + std::strlen(src);
    return used + StrLCpy(dst + used, src, size - used);
}

int OsUtils::StrNICmp(const char* a, const char* b, size_t n) {
    return strncasecmp(a, b, n);
}

int OsUtils::SNPrintF(char* dst, uint64_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(dst, static_cast<size_t>(size), format, args);
    va_end(args);
    return n;
}

int32_t OsUtils::GetProcessID() { return static_cast<int32_t>(getpid()); }

uint32_t OsUtils::GetThreadID() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

const char* OsUtils::GetFileName(const char* path) { return Log::GetFileName(path); }

}  // namespace Vexo
