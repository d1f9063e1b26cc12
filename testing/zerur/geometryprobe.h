#pragma once
// Drives ZeRur's geometry planners (still planners of generations 480, 580, 680 and 780, the
// generation-580 video chain, the second-generation video and ZIR frames, the AI stream
// functions, stereo rectification, rectification size, DFS DSX, depth map and focus ROI) with
// valid requests that the input mutates field by field, for the geometry fuzz target and its
// corpus regression test.
//
// Input layout: an entry byte (which planner), a variant byte (which baseline request, taken
// modulo the entry's variants), then the mutations (testing/zerur/probekit.h). A call that
// succeeds has its result checked; what fails the checks is a finding in the report.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "testing/zerur/probekit.h"

namespace zubtest {

// Runs one input; never crashes, touches memory out of bounds or hits undefined behaviour.
void ExerciseZeRurGeometry(const uint8_t* data, size_t size, ProbeReport& report);

// Seed inputs: every entry with every baseline request, unmutated.
std::vector<std::vector<uint8_t>> ZeRurGeometrySeedInputs();

}  // namespace zubtest
