// The geometry and register-calculator probes give the same report for the same input, whatever
// the stack held before: every request record they register with the mutator is cleared before it
// is filled, so a word that holds padding starts at zero. Each input runs over a stack filled with
// two different byte patterns, and after another input, and the reports (findings, notes and the
// mutations with their old and new words) must agree.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/zerur/geometryprobe.h"
#include "testing/zerur/regcalcprobe.h"

namespace {

using Exercise = void (*)(const uint8_t*, size_t, zubtest::ProbeReport&);

// Fills a stretch of the stack below the caller with `pattern`, where the probe's frames will lie.
__attribute__((noinline)) void FillStack(uint8_t pattern) {
    volatile uint64_t area[16 * 1024];
    const uint64_t word = 0x0101010101010101ull * pattern;
    for (size_t k = 0; k < sizeof area / sizeof area[0]; ++k) area[k] = word;
}

std::string Text(const zubtest::ProbeReport& r) {
    std::string text;
    for (const auto* list : {&r.findings, &r.notes, &r.mutations}) {
        for (const std::string& line : *list) text += line + "\n";
        text += "--\n";
    }
    return text;
}

__attribute__((noinline)) std::string ReportOver(Exercise exercise, const std::vector<uint8_t>& input,
                                                 uint8_t pattern) {
    FillStack(pattern);
    zubtest::ProbeReport report;
    exercise(input.data(), input.size(), report);
    return Text(report);
}

std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> bytes;
    for (size_t k = 0; text[k] != '\0' && text[k + 1] != '\0'; k += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(std::string(text + k, 2), nullptr, 16)));
    return bytes;
}

std::vector<std::vector<uint8_t>> Inputs(const std::string& dir, std::vector<std::vector<uint8_t>> inputs) {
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

// The reported input: a BLUR frame whose maxMapValue word (one byte and three of padding) is
// mutated, alone and after an input that leaves other bytes on the stack.
TEST(ProbeStackContents, TheReportedBlurInputGivesOneReport) {
    const std::vector<uint8_t> input = Hex("04010107000009");
    const std::vector<uint8_t> before = Hex("32a980322176");
    const std::string alone = ReportOver(zubtest::ExerciseZeRurRegcalc, input, 0x00u);
    zubtest::ProbeReport other;
    zubtest::ExerciseZeRurRegcalc(before.data(), before.size(), other);
    EXPECT_EQ(alone, ReportOver(zubtest::ExerciseZeRurRegcalc, input, 0xEFu));
    // Not through FillStack: what the other input left where this one's frames lie.
    zubtest::ProbeReport after;
    zubtest::ExerciseZeRurRegcalc(input.data(), input.size(), after);
    EXPECT_EQ(alone, Text(after));
}

TEST(ProbeStackContents, SeedsAndStoredInputsGiveOneReport) {
    const struct {
        const char* name;
        Exercise exercise;
        std::vector<std::vector<uint8_t>> (*seeds)();
        const char* corpus;
    } targets[] = {
        {"geometry", zubtest::ExerciseZeRurGeometry, zubtest::ZeRurGeometrySeedInputs, "zerur_geometry"},
        {"regcalc", zubtest::ExerciseZeRurRegcalc, zubtest::ZeRurRegcalcSeedInputs, "zerur_regcalc"},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.name);
        const auto inputs = Inputs(std::string(ZUB_FUZZ_CORPUS_ROOT) + "/" + t.corpus, t.seeds());
        size_t differ = 0u;
        for (const std::vector<uint8_t>& input : inputs) {
            const std::string zeros = ReportOver(t.exercise, input, 0x00u);
            const std::string ones = ReportOver(t.exercise, input, 0xFFu);
            if (zeros != ones && differ++ < 5u) ADD_FAILURE() << zeros << "\nover 0xFF:\n" << ones;
        }
        EXPECT_EQ(0u, differ) << "of " << inputs.size() << " inputs";
    }
}

}  // namespace
