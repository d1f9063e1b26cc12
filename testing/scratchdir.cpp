#include "testing/scratchdir.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zubtest {

namespace {

std::string TempRoot() {
    const char* tmp = getenv("TMPDIR");
    std::string root = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
    if (root.back() != '/') root += '/';
    return root;
}

struct Folder {
    std::string path;
    Folder() {
        std::string pattern = TempRoot() + "zub_test_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror(("zub tests: cannot make a scratch folder " + pattern).c_str());
            abort();
        }
        path = pattern + "/";
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::string& ScratchDir() {
    static const Folder folder;
    return folder.path;
}

std::string ScratchPath(const std::string& name) { return ScratchDir() + name; }

}  // namespace zubtest
