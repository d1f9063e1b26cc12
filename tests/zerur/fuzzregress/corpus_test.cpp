// The ZeRur fuzz target's seeds and stored corpus (fuzz/corpus/zerur: inputs that found faults
// and a minimised campaign corpus) run through the same probe under the sanitizers: no fault,
// no block of the framework allocator left behind.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/allocguard.h"
#include "testing/zerur/zerurprobe.h"

namespace {

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    DIR* dir = opendir(ZUB_ZERUR_CORPUS_DIR);
    if (dir == nullptr) return files;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') files.push_back(std::string(ZUB_ZERUR_CORPUS_DIR) + "/" + entry->d_name);
    }
    closedir(dir);
    return files;
}

TEST(ZeRurFuzzCorpus, SeedsRunClean) {
    for (const std::vector<uint8_t>& seed : zubtest::ZeRurSeedInputs()) {
        zubtest::AllocGuard guard;
        zubtest::ExerciseZeRur(seed.data(), seed.size());
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

TEST(ZeRurFuzzCorpus, StoredInputsRunClean) {
    const std::vector<std::string> files = CorpusFiles();
    EXPECT_FALSE(files.empty()) << ZUB_ZERUR_CORPUS_DIR;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::ifstream file(path, std::ios::binary);
        const std::vector<uint8_t> input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        zubtest::AllocGuard guard;
        zubtest::ExerciseZeRur(input.data(), input.size());
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

}  // namespace
