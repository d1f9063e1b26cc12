// Writes the seed corpus of zerur_fuzz into a folder: zerur_fuzz_seeds <dir>.
#include <cstdio>
#include <string>

#include "testing/zerur/zerurprobe.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    int index = 0;
    for (const auto& seed : zubtest::ZeRurSeedInputs()) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(index++);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(seed.data(), 1, seed.size(), file) != seed.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            if (file != nullptr) std::fclose(file);
            return 1;
        }
        std::fclose(file);
    }
    return 0;
}
