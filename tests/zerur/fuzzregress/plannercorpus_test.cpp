// The geometry and register-calculator fuzz targets' seeds and stored corpora
// (fuzz/corpus/zerur_geometry, fuzz/corpus/zerur_regcalc) run through the same probes under the
// sanitizers: no fault, no block of the framework allocator left behind, and no finding (a
// success whose result is non-finite, outside its images or refused by the unit's own
// validator).
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/allocguard.h"
#include "testing/zerur/geometryprobe.h"
#include "testing/zerur/regcalcprobe.h"

namespace {

using Exercise = void (*)(const uint8_t*, size_t, zubtest::ProbeReport&);

std::vector<std::vector<uint8_t>> StoredInputs(const std::string& dir) {
    std::vector<std::vector<uint8_t>> inputs;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return inputs;
    while (const dirent* entry = readdir(d)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream file(dir + "/" + entry->d_name, std::ios::binary);
        inputs.emplace_back((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    closedir(d);
    return inputs;
}

void RunClean(Exercise exercise, const std::vector<std::vector<uint8_t>>& inputs) {
    for (size_t k = 0; k < inputs.size(); ++k) {
        SCOPED_TRACE(k);
        zubtest::AllocGuard guard;
        zubtest::ProbeReport report;
        exercise(inputs[k].data(), inputs[k].size(), report);
        EXPECT_EQ(guard.Leaked(), 0);
        for (const std::string& f : report.findings) ADD_FAILURE() << f;
    }
}

struct Target {
    const char* name;
    Exercise exercise;
    std::vector<std::vector<uint8_t>> (*seeds)();
    const char* corpus;
};

const Target kTargets[] = {
    {"geometry", zubtest::ExerciseZeRurGeometry, zubtest::ZeRurGeometrySeedInputs, "zerur_geometry"},
    {"regcalc", zubtest::ExerciseZeRurRegcalc, zubtest::ZeRurRegcalcSeedInputs, "zerur_regcalc"},
};

TEST(ZeRurPlannerCorpus, SeedsRunWithoutFindings) {
    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.name);
        const auto seeds = t.seeds();
        EXPECT_FALSE(seeds.empty());
        RunClean(t.exercise, seeds);
    }
}

TEST(ZeRurPlannerCorpus, StoredInputsRunWithoutFindings) {
    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.name);
        const auto inputs = StoredInputs(std::string(ZUB_FUZZ_CORPUS_ROOT) + "/" + t.corpus);
        EXPECT_FALSE(inputs.empty()) << ZUB_FUZZ_CORPUS_ROOT << "/" << t.corpus;
        RunClean(t.exercise, inputs);
    }
}

}  // namespace
