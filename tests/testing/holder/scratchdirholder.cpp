// Holds a scratch folder with a file and a folder with a file in it, prints the folder's path and
// waits for a signal to end it: the process that test ScratchDir.ASignalThatEndsTheProcessRemovesItsFolder
// ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "testing/scratchdir.h"

namespace {

bool WriteFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    return file != nullptr && std::fputs("scratch", file) >= 0 && std::fclose(file) == 0;
}

}  // namespace

int main() {
    const std::string& folder = zubtest::ScratchDir();
    if (!WriteFile(folder + "file.bin") || mkdir((folder + "sub").c_str(), 0700) != 0 ||
        !WriteFile(folder + "sub/file.bin")) {
        std::perror("scratchdirholder");
        return 1;
    }
    std::printf("%s\n", folder.c_str());
    std::fflush(stdout);
    for (;;) pause();
}
