#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

// The plug-in loads with dlopen alone, as the framework loads it, and reports its version.
TEST(Plugin, LoadsWithDlopenAndReportsVersion) {
    void* lib = dlopen(ZUB_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using TextFn = const char* (*)();
    auto version = reinterpret_cast<TextFn>(dlsym(lib, "ZubPluginVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_GT(std::strlen(version()), 0u);
    dlclose(lib);
}
