/*
 * Formats one log line of the tuning code and hands it to the platform log. The level picks a tag,
 * a letter and a code, the message is formatted into a stack buffer, and the source path is cut to
 * its base name. The line then takes one of three shapes, depending on whether there is a logger
 * and whether it has an identifier.
 */
#include "tuning/parser/parameterlogging.h"

#include <cstdarg>
#include <cstdio>

#include "platform/vexolog.h"

namespace {

constexpr unsigned int kLogGroup = 0x1000;
constexpr int kMessageSize = 4096;

struct LevelTag {
    const char* tag;
    const char* letter;
    unsigned int code;
};

// The codes do not follow ParameterLogLevel: a warning is level 1 but code 2, an error level 2 but
// code 1. A level therefore has to go through TagOf.
constexpr LevelTag kDebugTag{"[DEBUG]", "D", 0};
constexpr LevelTag kWarningTag{"[WARNING]", "W", 2};
constexpr LevelTag kErrorTag{"[ERROR]", "E", 1};

const LevelTag& TagOf(ParameterLogging::ParameterLogLevel level) {
    switch (level) {
        case ParameterLogging::LogError:
            return kErrorTag;
        case ParameterLogging::LogWarning:
            return kWarningTag;
        default:
            return kDebugTag;
    }
}

}  // namespace

void ParameterLogging::Write(IParameterLoggingAPI* logger, ParameterLogLevel level, const char* file, int line,
                             const char* format, ...) {
    // Switched-off levels cost only this call: nothing is formatted.
    if (logger != nullptr && !logger->LoggingEnabled(level)) return;

    char message[kMessageSize];
    message[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        // A longer message is cut to 4095 characters and stays terminated.
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
    }

    const char* baseName = GetFileName(file);
    const LevelTag& tag = TagOf(level);
    if (logger == nullptr) {
        Vexo::Log::LogSystem(kLogGroup, tag.letter, tag.code, "%s ParameterParser: %s:%d: %s", tag.tag, baseName,
                             line, message);
        return;
    }
    const char* identifier = logger->GetLoggingIdentifier();
    if (identifier != nullptr) {
        Vexo::Log::LogSystem(kLogGroup, tag.letter, tag.code, "%s ParameterParser: %p (%s): %s:%d: %s", tag.tag,
                             static_cast<void*>(logger), identifier, baseName, line, message);
    } else {
        Vexo::Log::LogSystem(kLogGroup, tag.letter, tag.code, "%s ParameterParser: %p %s:%d: %s", tag.tag,
                             static_cast<void*>(logger), baseName, line, message);
    }
}

const char* ParameterLogging::GetFileName(const char* path) {
    if (path == nullptr) return "FileNameIsNULL";
    const char* base = path;
    // "a/b.cpp" gives "b.cpp"; a path ending in a separator gives an empty string.
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    return base;
}
