#pragma once
// PSM_LOG: the log call of the set manager's own source files; the set manager is the logging
// interface, and each line names the file and line of the call.
#include "tuning/parser/parameterlogging.h"

#define PSM_LOG(level, ...) \
    ParameterLogging::Write(this, ParameterLogging::level, __FILE__, __LINE__, __VA_ARGS__)
