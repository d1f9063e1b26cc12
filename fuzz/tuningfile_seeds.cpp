// Writes the tuning-file seed corpus (files made by the test writer) into a folder.
#include <cstdio>
#include <string>

#include "testing/tuningfileprobe.h"
#include "testing/tuningfilewriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const auto seeds = zubtest::TuningFileSeeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(argv[1]) + "/seed_" + std::to_string(i) + ".bin";
        if (!zubtest::TuningFileWriter::WriteBytes(path, seeds[i])) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("%zu seeds written to %s\n", seeds.size(), argv[1]);
    return 0;
}
