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

// The name is what a failure trace prints: a file name for a stored input, "seed" and an index for
// a built-in one.
struct Input {
    std::string name;
    std::vector<uint8_t> bytes;
};

// A directory that cannot be opened gives an empty list, not an error; the caller's check for
// emptiness turns that into a failure. Files come in readdir order, which is unspecified.
std::vector<Input> StoredInputs(const std::string& dir) {
    std::vector<Input> inputs;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return inputs;
    while (const dirent* entry = readdir(d)) {
        // Skips "." and ".." along with hidden files.
        if (entry->d_name[0] == '.') continue;
        std::ifstream file(dir + "/" + entry->d_name, std::ios::binary);
        inputs.push_back({entry->d_name, std::vector<uint8_t>((std::istreambuf_iterator<char>(file)),
                                                              std::istreambuf_iterator<char>())});
    }
    closedir(d);
    return inputs;
}

// Guard and report are built anew for each input, so a leaked block or a finding is charged to the
// input named in the trace. The failures are non-fatal: one bad input does not hide those after
// it.
void RunClean(Exercise exercise, const std::vector<Input>& inputs) {
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        zubtest::AllocGuard guard;
        zubtest::ProbeReport report;
        exercise(input.bytes.data(), input.bytes.size(), report);
        EXPECT_EQ(guard.Leaked(), 0);
        for (const std::string& f : report.findings) ADD_FAILURE() << f;
    }
}

std::vector<Input> Named(const std::vector<std::vector<uint8_t>>& seeds) {
    std::vector<Input> inputs;
    for (size_t k = 0; k < seeds.size(); ++k) inputs.push_back({"seed" + std::to_string(k), seeds[k]});
    return inputs;
}

// Ties a probe to its seed generator and to its directory below ZUB_FUZZ_CORPUS_ROOT; a further
// target needs just another row in kTargets.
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
        // With no seeds RunClean would loop zero times and pass, so emptiness is a failure of its
        // own.
        EXPECT_FALSE(seeds.empty());
        RunClean(t.exercise, Named(seeds));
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
