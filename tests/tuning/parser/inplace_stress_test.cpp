// A developer's stress run (not in CI: its name starts with DISABLED_): readers on crowded cores
// load records of a lazily loaded file all the time while the file is rewritten in place (same
// length, new generation) every 100 ms, and check that every record they get is of one file: the
// number and the text of a record name the same generation. ZUB_STRESS_INPLACE_SECONDS sets the
// length of the run (10 s by default); run it with --gtest_also_run_disabled_tests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testing/corecontention.h"
#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tests/tuning/parser/rewrite_testsupport.h"
#include "tests/tuning/parser/textmodule_testsupport.h"

namespace {

using testtext_1_0_0::TextRecordTypeClass;
using zubtest::TuningFileWriter;

// More use cases than the module cache keeps, so that the readers load from the file all the time.
constexpr uint16_t kUsecases = 24;
constexpr int kReaders = 6;
constexpr unsigned int kCrowdedCores = 3;

// The number of use case u in a generation, and its text: "g<generation>u<u>|" of fixed width,
// repeated past a few kilobytes so that a record's text takes reads of its own.
uint32_t Number(uint32_t generation, uint16_t u) { return generation * 100 + u; }
std::string Text(uint32_t number) {
    char piece[16];
    std::snprintf(piece, sizeof piece, "n%08u|", number);
    std::string text;
    while (text.size() < 6000) text += piece;
    return text;
}

std::vector<uint8_t> File(uint32_t generation) {
    TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    auto root = w.Record();
    root.U32(generation).F32(0).F32(0).F32(0);
    w.AddModule("testmod", {1, 2, 0}, 0, root);
    for (uint16_t u = 0; u < kUsecases; ++u) {
        w.AddMode(1u + u, 2, u, 0);
        auto rec = w.Record();
        rec.U32(Number(generation, u)).String(Text(Number(generation, u)));
        w.AddModule("testtext", {1, 0, 0}, 1u + u, rec);
    }
    return w.Build();
}

std::chrono::seconds RunLength() {
    const char* text = std::getenv("ZUB_STRESS_INPLACE_SECONDS");
    const long seconds = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 10);
}

TEST(ReloadLazyStress, DISABLED_InPlaceRewritesUnderCrowdedReadersGiveRecordsOfOneFile) {
    const std::string path = zubtest::ScratchPath("inplace_stress.bin");
    ASSERT_TRUE(TuningFileWriter::WriteBytes(path, File(1)));
    zubtest::TextModuleSetManager m(true);
    m.SetLogging(false, false, false);
    ASSERT_TRUE(m.LoadBinaryParameters(path.c_str())) << m.GetLastError();

    std::atomic<bool> stop{false};
    std::atomic<long> lookups{0}, mixed{0}, missing{0}, newest{1};
    std::vector<std::thread> readers;
    {
        zubtest::CoreContention crowd(kCrowdedCores, kCrowdedCores);
        for (int t = 0; t < kReaders; ++t) {
            readers.emplace_back([&, t] {
                crowd.Pin();
                TextRecordTypeClass* held = nullptr;
                for (uint32_t i = 0; !stop.load(); ++i) {
                    const uint16_t u = static_cast<uint16_t>((i * 7 + t * 5) % kUsecases);
                    const TuningMode branch[] = {{0, 0, 0}, {2, u, 0}};
                    held = static_cast<TextRecordTypeClass*>(m.GetModule(TextRecordTypeClass::kName, branch, 2, held));
                    lookups.fetch_add(1, std::memory_order_relaxed);
                    if (held == nullptr) {
                        missing.fetch_add(1, std::memory_order_relaxed);
                        continue;
                    }
                    if (held->number % 100 != u || held->text == nullptr || held->text != Text(held->number)) {
                        mixed.fetch_add(1, std::memory_order_relaxed);
                    }
                    long seen = newest.load(std::memory_order_relaxed);
                    const long generation = static_cast<long>(held->number / 100);
                    while (generation > seen && !newest.compare_exchange_weak(seen, generation)) {
                    }
                }
                if (held != nullptr) held->Release();
            });
        }
        // For the run's length, and on until a reader has seen a change (or a deadline far beyond
        // any machine's pace runs out).
        using Clock = std::chrono::steady_clock;
        uint32_t generation = 2;
        const auto end = Clock::now() + RunLength();
        const auto deadline = end + std::chrono::seconds(120);
        for (; Clock::now() < end || (newest.load() <= 2 && Clock::now() < deadline); ++generation) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            zubtest::RewriteInPlace(path, File(generation), 1000000 + generation);
        }
        stop.store(true);
        for (std::thread& reader : readers) reader.join();
        std::printf("in-place stress: %u rewrites, %ld lookups, newest generation seen %ld, %ld records of two "
                    "files, %ld lookups without a record\n",
                    generation - 2, lookups.load(), newest.load(), mixed.load(), missing.load());
    }
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(newest.load(), 2);
    std::remove(path.c_str());
}

}  // namespace
