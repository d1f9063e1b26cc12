// Logs each of its arguments as one message at level "I" and ends: the process that test
// VexoLog.StandardErrorGetsOneLinePerMessage starts with VEXO_LOG_STDERR=1.
#include "platform/vexolog.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) Vexo::Log::LogSystem(0x40, "I", 3, "%s", argv[i]);
    return 0;
}
