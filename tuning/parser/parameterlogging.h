#pragma once
// ParameterLogging: the logging call of all tuning code, and IParameterLoggingAPI, the logging
// face of a set manager (identifier and level switches).

class IParameterLoggingAPI;

class ParameterLogging {
public:
    enum ParameterLogLevel {
        LogDebug = 0,
        LogWarning = 1,
        LogError = 2,
    };

    // Writes one log line. With an interface, a level it has switched off writes nothing; with
    // none (null) the line is always written. `file` is the caller's source path.
    static void Write(IParameterLoggingAPI* logger, ParameterLogLevel level, const char* file, int line,
                      const char* format, ...) __attribute__((format(printf, 5, 6)));

    // Base name of a source path: the text after the last '/' or '\\', as a pointer into
    // `path`; "FileNameIsNULL" for null.
    static const char* GetFileName(const char* path);
};

class IParameterLoggingAPI {
public:
    // Identifier shown in this owner's log lines; null when it has none.
    virtual const char* GetLoggingIdentifier() = 0;
    // Whether lines of `level` are written for this owner.
    virtual bool LoggingEnabled(ParameterLogging::ParameterLogLevel level) = 0;
    virtual ~IParameterLoggingAPI() = default;
};
