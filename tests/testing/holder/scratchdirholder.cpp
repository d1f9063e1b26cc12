// Holds a scratch folder with a file and a folder with a file in it, prints the folder's path and
// waits for a signal to end it: the process that the ScratchDir tests end. With a number N as its
// argument it also runs N writer threads that make files and folders in the scratch folder without
// end, and prints the path once each of them has made kFirstFiles files, so that the signal comes
// while they write. It dumps no core when SIGQUIT ends it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "testing/scratchdir.h"

namespace {

constexpr int kFirstFiles = 64;

bool WriteFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    return file != nullptr && std::fputs("scratch", file) >= 0 && std::fclose(file) == 0;
}

// The writers that have made their first files.
std::mutex g_mutex;
std::condition_variable g_changed;
int g_ready = 0;

// Makes new files, and every eighth time a folder with a file in it, until the process ends; a
// failure (the folder being removed) does not stop it.
void Write(const std::string& folder, int writer) {
    const std::string prefix = folder + "w" + std::to_string(writer) + "_";
    long made = 0;
    for (long n = 0;; ++n) {
        const std::string name = prefix + std::to_string(n);
        if (WriteFile(name + ".bin") && ++made == kFirstFiles) {
            std::lock_guard<std::mutex> lock(g_mutex);
            ++g_ready;
            g_changed.notify_all();
        }
        if (n % 8 == 0 && mkdir(name.c_str(), 0700) == 0) WriteFile(name + "/file.bin");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // SIGQUIT's default action writes a core file, into the test's working folder.
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const std::string& folder = zubtest::ScratchDir();
    if (!WriteFile(folder + "file.bin") || mkdir((folder + "sub").c_str(), 0700) != 0 ||
        !WriteFile(folder + "sub/file.bin")) {
        std::perror("scratchdirholder");
        return 1;
    }
    const int writers = argc > 1 ? std::atoi(argv[1]) : 0;
    for (int writer = 0; writer < writers; ++writer) std::thread(Write, folder, writer).detach();
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        g_changed.wait(lock, [writers] { return g_ready == writers; });
    }
    std::printf("%s\n", folder.c_str());
    std::fflush(stdout);
    for (;;) pause();
}
