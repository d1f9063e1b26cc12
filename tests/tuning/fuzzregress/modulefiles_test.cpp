// The set-manager fuzz target's seed files replayed as its inputs run them: every generated
// module's file, loaded into its set manager, put through the lookups and one family of work
// (each file another family, the update family's later rounds another again), gives back every
// block it took.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/recordseeds.h"
#include "testing/allocguard.h"
#include "testing/setmanagerprobe.h"

namespace {

TEST(FuzzRegressModuleFiles, EveryModuleFileLoadsAndRunsItsFamilyClean) {
    namespace F = zubtest::SetManagerFlags;
    namespace P = zubtest::ProbeFamily;
    const std::vector<zubfuzz::SetManagerSeed> files = zubfuzz::ModuleFiles();
    ASSERT_FALSE(files.empty());
    for (size_t i = 0; i < files.size(); ++i) {
        const zubfuzz::SetManagerSeed& seed = files[i];
        SCOPED_TRACE(seed.name);
        const bool all = seed.name.compare(0, 4, "all_") == 0;
        const std::string module = all ? "" : seed.name.substr(0, seed.name.rfind("_v"));
        const std::string script = "M0.0|2.2|3.1\nC0=1,1=2.5\nV0\nG0.0|2.2:" + module + ":\nS0.0|2.2:" + module +
                                   ":enable=1\nL40.0|2.2:" + module + "\nA" + std::to_string((i / 4) % P::kCount) +
                                   "\nW" + std::to_string(i % 3);
        zubtest::SetManagerProbeOptions options;
        options.wholeTuningManager = false;
        options.textDivisor = 8;
        options.family = static_cast<int>(i % P::kCount);
        const uint8_t flags = static_cast<uint8_t>(static_cast<uint8_t>(seed.manager) | F::kUpdate |
                                                   (i % 3 == 0 ? F::kScriptFirst : 0) | (i % 5 == 0 ? F::kLazy : 0));
        zubtest::AllocGuard guard;
        const std::vector<uint8_t> input = zubtest::MakeSetManagerInput(flags, seed.bytes, {}, script);
        EXPECT_TRUE(zubtest::ExerciseSetManagers(input.data(), input.size(), options));
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

}  // namespace
