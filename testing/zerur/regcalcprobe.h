#pragma once
// Drives ZeRur's register calculators (ICA, DSX, LCAC, CMUS, BLUR, SBLUR, JBU, VSE, PPM, TF of
// every IPE version, LRME and every ANR flow) with valid requests (tuning records at their
// defaults, the contexts of the unit tests) that the input mutates field by field, for the
// register-calculator fuzz target and its corpus regression test.
//
// Input layout: an entry byte (which calculator), a variant byte (which baseline, taken modulo
// the entry's variants), then the mutations (testing/zerur/probekit.h). A call that succeeds has
// its registers checked by the unit's own validators (and its floats for finiteness); what fails
// is a finding in the report.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "testing/zerur/probekit.h"

namespace zubtest {

// Runs one input; never crashes, touches memory out of bounds or hits undefined behaviour.
void ExerciseZeRurRegcalc(const uint8_t* data, size_t size, ProbeReport& report);

// Seed inputs: every entry with every baseline, unmutated.
std::vector<std::vector<uint8_t>> ZeRurRegcalcSeedInputs();

}  // namespace zubtest
