// Writes the seed corpus of a ZeRur fuzz target into a folder:
//   zerur_fuzz_seeds <dir>              zerur_fuzz (core, warp, motion)
//   zerur_fuzz_seeds --geometry <dir>   zerur_geometry_fuzz (the geometry planners)
//   zerur_fuzz_seeds --regcalc <dir>    zerur_regcalc_fuzz (the register calculators)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testing/zerur/geometryprobe.h"
#include "testing/zerur/regcalcprobe.h"
#include "testing/zerur/zerurprobe.h"

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> seeds;
    const char* dir = nullptr;
    if (argc == 2) {
        seeds = zubtest::ZeRurSeedInputs();
        dir = argv[1];
    } else if (argc == 3 && std::strcmp(argv[1], "--geometry") == 0) {
        seeds = zubtest::ZeRurGeometrySeedInputs();
        dir = argv[2];
    } else if (argc == 3 && std::strcmp(argv[1], "--regcalc") == 0) {
        seeds = zubtest::ZeRurRegcalcSeedInputs();
        dir = argv[2];
    }
    // A folder is not an option: one whose name starts with '-' is named as ./-name.
    if (dir == nullptr || dir[0] == '-') {
        const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
        std::fprintf(help ? stdout : stderr, "usage: %s [--geometry|--regcalc] <dir>\n", argv[0]);
        if (!help) return 2;
        if (std::fflush(stdout) == 0) return 0;
        std::perror("zerur_fuzz_seeds: cannot write the usage");
        return 1;
    }
    int index = 0;
    for (const auto& seed : seeds) {
        const std::string path = std::string(dir) + "/seed" + std::to_string(index++);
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
