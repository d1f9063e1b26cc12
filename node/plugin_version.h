#pragma once
// Version and build facts of the plug-in library.
extern "C" {
// "major.minor.patch" of the plug-in.
const char* ZubPluginVersion();
// A short text of how the plug-in was built (compiler, build type, sanitizers).
const char* ZubPluginBuildInfo();
}
