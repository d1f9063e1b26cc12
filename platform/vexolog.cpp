#include "platform/vexolog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Vexo {

LogInfo g_logInfo = {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0}};
uint32_t g_logInfoUpdated = 0;

namespace Log {
namespace {
std::mutex g_sinkMutex;
Sink g_sink = nullptr;
void* g_sinkContext = nullptr;
std::atomic<bool> g_hasSink{false};
const bool g_toStderr = std::getenv("VEXO_LOG_STDERR") != nullptr;
}  // namespace

bool HasReceiver() { return g_toStderr || g_hasSink.load(std::memory_order_acquire); }

void LogSystem(uint32_t group, const char* level, uint32_t code, const char* format, ...) {
    if (!HasReceiver()) return;
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    if (g_sink != nullptr) g_sink(g_sinkContext, group, level, code, text);
    if (g_toStderr) {
        // One line per message: most messages end with their own newline, the others get one.
        const size_t length = std::strlen(text);
        const bool ownNewline = length > 0 && text[length - 1] == '\n';
        std::fprintf(stderr, "%s %s%s", level, text, ownNewline ? "" : "\n");
    }
}

const char* GroupToString(uint32_t group) {
    switch (group) {
        case 0x40: return "Core";
        case 0x200: return "Sensor";
        case 0x400: return "Utils";
        case 0x800: return "Node";
        case 0x1000: return "Tuning";
        case 0x40000: return "Misc";
        case 0x200000: return "ZeRur";
        default: return "Unknown";
    }
}

const char* GetFileName(const char* path) {
    if (path == nullptr) return "FileNameIsNULL";
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    return base;
}

Sink SetSink(Sink sink, void* context, void** previousContext) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    Sink previous = g_sink;
    if (previousContext != nullptr) *previousContext = g_sinkContext;
    g_sink = sink;
    g_sinkContext = context;
    g_hasSink.store(sink != nullptr, std::memory_order_release);
    return previous;
}

}  // namespace Log
}  // namespace Vexo
