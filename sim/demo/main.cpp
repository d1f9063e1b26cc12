// Demo host: loads the plug-in with dlopen, as the camera framework does, and reports on it.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const char* path = ZUB_PLUGIN_PATH;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--plugin") == 0) path = argv[i + 1];
    }
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    using TextFn = const char* (*)();
    auto version = reinterpret_cast<TextFn>(dlsym(lib, "ZubPluginVersion"));
    auto build = reinterpret_cast<TextFn>(dlsym(lib, "ZubPluginBuildInfo"));
    if (version == nullptr || build == nullptr) {
        std::fprintf(stderr, "%s lacks the version entry points\n", path);
        dlclose(lib);
        return 1;
    }
    std::printf("plug-in   %s\nversion   %s\nbuild     %s\n", path, version(), build());
    std::printf("node      %s\n", dlsym(lib, "ZubNodeEntry") != nullptr ? "ZubNodeEntry present" : "ZubNodeEntry not built yet");
    dlclose(lib);
    return 0;
}
