// Lookups from many threads at once, in buffer and lazy file mode, with the module cache
// evicting and reloading modes under them and text access running beside them. Built also
// with ThreadSanitizer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tests/tuning/parser/module_testsupport.h"
#include "tuning/parser/modeentry.h"

namespace {

using testmod_1_2_0::TestRecordTypeClass;
using TestSetManager = zubtest::TestModuleSetManager;
using zubtest::TuningFileWriter;

constexpr const char* kName = "veldarium_testmod";
constexpr uint16_t kUsecases = 24;

// Default, Usecases 2.0 to 2.23, each with Feature1 3.1 below it; a module in every mode:
// 1 at the root, 100+u in Usecase u, 1000+u in its feature.
TuningFileWriter Tree() {
    TuningFileWriter w;
    auto record = [&w](uint32_t value) {
        auto rec = w.Record();
        rec.U32(value).F32(0).F32(0).F32(0);
        return rec;
    };
    w.AddMode(0, 0, 0, 0);
    w.AddModule("testmod", {1, 2, 0}, 0, record(1));
    for (uint16_t u = 0; u < kUsecases; ++u) {
        const uint32_t usecase = 1 + 2u * u;
        w.AddMode(usecase, 2, u, 0);
        w.AddMode(usecase + 1, 3, 1, usecase);
        w.AddModule("testmod", {1, 2, 0}, usecase, record(100 + u));
        w.AddModule("testmod", {1, 2, 0}, usecase + 1, record(1000 + u));
    }
    return w;
}

class LookupConcurrent : public ::testing::TestWithParam<bool> {};

TEST_P(LookupConcurrent, ReadersSeeTheirModulesWhileModesComeAndGo) {
    const bool lazy = GetParam();
    std::vector<uint8_t> bytes = Tree().Build();
    const std::string path = zubtest::ScratchPath("lookup_concurrent.bin");
    TestSetManager m(lazy);
    m.SetLogging(true, true, false);
    if (lazy) {
        ASSERT_TRUE(TuningFileWriter::WriteBytes(path, bytes));
        ASSERT_TRUE(m.LoadBinaryParameters(path.c_str()));
    } else {
        ASSERT_TRUE(m.LoadBinaryParameters(bytes.data(), bytes.size()));
    }

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            ParameterModule* held = nullptr;
            for (int i = 0; i < 400; ++i) {
                // Most readers stay on a few hot branches; every fourth roams over all of them.
                const uint16_t u = static_cast<uint16_t>(t % 4 == 3 ? (i * 7 + t) % kUsecases : (t + i % 2) % 4);
                const bool feature = (i + t) % 3 != 0;
                const TuningMode branch[] = {{0, 0, 0}, {2, u, 0}, {3, 1, 0}};
                held = m.GetModule(kName, branch, feature ? 3 : 2, held);
                const uint32_t expected = feature ? 1000u + u : 100u + u;
                if (held == nullptr || static_cast<TestRecordTypeClass*>(held)->value != expected) ++wrong;
            }
            if (held != nullptr) held->Release();
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 100; ++i) {
            char out[64];
            const std::string modePath = "0.0|2." + std::to_string(i % kUsecases);
            if (!m.GetValue(modePath.c_str(), kName, "value", out, sizeof(out)) ||
                std::string(out) != "value=" + std::to_string(100 + i % kUsecases)) {
                ++wrong;
            }
        }
    });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    if (lazy) {
        // A mode a reader held at the last eviction stays loaded beyond the bound; the next
        // lookup, with nothing held, evicts down to it.
        const TuningMode root[] = {{0, 0, 0}};
        if (ParameterModule* last = m.GetModule(kName, root, 1, nullptr)) last->Release();
        EXPECT_LE(m.LoadedModes().m_count, 17u);
        for (uint32_t id = 0; id < m.GetModeCount(); ++id) {
            ModeEntry* entry = m.ModeTable()[id];
            EXPECT_EQ(entry->GetReferenceCount(nullptr), 0u) << id;
        }
        unlink(path.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, LookupConcurrent, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Lazy" : "Buffer"; });

}  // namespace
