/*
 * Returns version and build strings fixed at compile time, with fallbacks for undefined macros.
 */
#include "node/plugin_version.h"

#ifndef ZUB_VERSION
#define ZUB_VERSION "0.0.0"
#endif
#ifndef ZUB_BUILD_INFO
#define ZUB_BUILD_INFO "unknown"
#endif

extern "C" const char* ZubPluginVersion() { return ZUB_VERSION; }
extern "C" const char* ZubPluginBuildInfo() { return ZUB_BUILD_INFO; }
