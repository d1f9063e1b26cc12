#pragma once
// Stand-in for the framework's OS utilities: bounded string helpers and process facts.
#include <cstddef>
#include <cstdint>

namespace Vexo {
class OsUtils {
public:
    // Copy at most size - 1 characters and always terminate (when size > 0). Returns strlen(src).
    static size_t StrLCpy(char* dst, const char* src, size_t size);
    // Append within a buffer of `size` bytes, always terminating. Returns the length it tried to make.
    static size_t StrLCat(char* dst, const char* src, size_t size);
    // Compare at most n characters without regard to case.
    static int StrNICmp(const char* a, const char* b, size_t n);
    // Bounded formatter: at most size - 1 characters and a NUL; returns the full text's length.
    static int SNPrintF(char* dst, uint64_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
    static int32_t GetProcessID();
    static uint32_t GetThreadID();
    // Base name of a path (after the last '/' or '\\').
    static const char* GetFileName(const char* path);
};
}  // namespace Vexo
