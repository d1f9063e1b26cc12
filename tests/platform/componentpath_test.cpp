// Where the stand-in maps a node's library from: the framework's component directory is replaced
// by the folder in use, and the name a message shows is the file mapped.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "platform/zubnodeutils.h"

namespace {

// Sets the folder and ZUB_CAMERA_COMPONENTS_DIR for one case and clears both after it.
class ComponentFolder {
public:
    ComponentFolder(const char* directory, const char* environment) {
        ZubNodeUtils::SetComponentDirectory(directory);
        if (environment != nullptr) {
            setenv("ZUB_CAMERA_COMPONENTS_DIR", environment, 1);
        } else {
            unsetenv("ZUB_CAMERA_COMPONENTS_DIR");
        }
    }
    ~ComponentFolder() {
        ZubNodeUtils::SetComponentDirectory(nullptr);
        unsetenv("ZUB_CAMERA_COMPONENTS_DIR");
    }
};

std::string Resolved(const char* path) {
    char out[256];
    EXPECT_GE(ZubNodeUtils::LibResolveFullName(path, out, sizeof out), 0);
    return out;
}

TEST(ComponentPath, FrameworkFolderIsReplacedByTheFolderInUse) {
    struct Case {
        const char* what;
        const char* directory;    // given to SetComponentDirectory; "" for none
        const char* environment;  // ZUB_CAMERA_COMPONENTS_DIR; null for unset
        const char* path;
        const char* mapped;
    };
    const Case cases[] = {
        {"a file below it", "/opt/algo", nullptr, "/usr/lib/camera/components/com.vyr.eisv3.so",
         "/opt/algo/com.vyr.eisv3.so"},
        {"the folder itself", "/opt/algo", nullptr, "/usr/lib/camera/components", "/opt/algo"},
        {"a sibling folder of a longer name", "/opt/algo", nullptr, "/usr/lib/camera/componentsX/a.so",
         "/usr/lib/camera/componentsX/a.so"},
        {"a path elsewhere", "/opt/algo", nullptr, "/srv/a.so", "/srv/a.so"},
        {"the environment's folder", "", "/env/algo", "/usr/lib/camera/components/a.so", "/env/algo/a.so"},
        {"the host's folder before the environment's", "/opt/algo", "/env/algo", "/usr/lib/camera/components/a.so",
         "/opt/algo/a.so"},
        {"no folder in use", "", nullptr, "/usr/lib/camera/components/a.so", "/usr/lib/camera/components/a.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComponentFolder folder(c.directory, c.environment);
        EXPECT_EQ(Resolved(c.path), c.mapped);
    }
}

TEST(ComponentPath, NameIsCutToItsBufferAndCountedWhole) {
    ComponentFolder folder("/opt/algo", nullptr);
    char out[8];
    EXPECT_EQ(ZubNodeUtils::LibResolveFullName("/usr/lib/camera/components/a.so", out, sizeof out), 14);
    EXPECT_STREQ(out, "/opt/al");
    EXPECT_EQ(ZubNodeUtils::LibResolveFullName(nullptr, out, sizeof out), -1);
    EXPECT_EQ(ZubNodeUtils::LibResolveFullName("/a.so", nullptr, 0), -1);
}

// The platform library itself, named as if in the framework's folder, maps from its own folder.
TEST(ComponentPath, MappedFileIsTheOneNamed) {
    Dl_info info = {};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&ZubNodeUtils::LibMapFullName), &info), 0);
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    ASSERT_NE(slash, std::string::npos) << file;
    const std::string framework = std::string(kZubComponentDirectory) + file.substr(slash);

    ComponentFolder folder(file.substr(0, slash).c_str(), nullptr);
    EXPECT_EQ(Resolved(framework.c_str()), file);
    void* library = ZubNodeUtils::LibMapFullName(framework.c_str());
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(ZubNodeUtils::LibUnmap(library), 0);
}

}  // namespace
