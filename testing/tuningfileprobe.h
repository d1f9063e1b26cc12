#pragma once
// A buffer-mode parse of a whole tuning file for the fuzz target and its seed-corpus regression
// test: header and CRC, section table, module and data tables, and every module entry's data
// read through the cursor as one fixed probe record (scalars, a fixed array, a string, an array
// of structures with strings, an optional member and an array of scalars), then unloaded.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zubtest {

// Parses `size` bytes; true when the header and tables were accepted. Never crashes or leaks
// on any input; that is what the fuzz target checks.
bool ParseTuningBuffer(const uint8_t* data, size_t size);

// Writes the probe record (the layout ParseTuningBuffer reads) with the writer's alignment.
class TuningFileWriter;
class RecordBuilder;
RecordBuilder ProbeRecord(TuningFileWriter& writer, uint32_t seed);

// Seed corpus: well-formed files of every supported version and alignment, with modes,
// shared data and every member kind, plus a few damaged ones.
std::vector<std::vector<uint8_t>> TuningFileSeeds();

}  // namespace zubtest
