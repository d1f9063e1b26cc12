#pragma once
// Seed files with real module records: every generated registered module written field by
// field from its descriptors with the test writer, in a small mode tree, for the file versions
// the parser reads with both field alignments.
#include <cstdint>
#include <string>
#include <vector>

#include "testing/tuningfilewriter.h"
#include "tuning/records/recorddesc.h"

namespace zubfuzz {

// Appends data for every member of `desc` to `builder`: scalars and array elements get distinct
// values from `counter`, enumerations an accepted value, strings a short text, counted lists
// `listCount` elements (node lists of a trigger tree stop after two levels).
void FillRecord(const zub::records::StructDesc& desc, zubtest::RecordBuilder& builder,
                zubtest::TuningFileWriter& writer, uint32_t& counter, uint32_t listCount = 1, uint32_t depth = 0);

// Which set manager a generated namespace belongs to.
enum class SeedManager : uint8_t { Tuning = 0, Bitml = 1, FaceDetection = 2, ImageSensor = 3 };
SeedManager ManagerOf(const char* nameSpace);

// One tuning file holding the given rows, each in the root mode and again (other values) in a
// Usecase mode, plus a duplicate entry in a nested mode and a linked mode.
std::vector<uint8_t> ModuleFile(const std::vector<const zub::records::RegistryRow*>& rows,
                                zubtest::FileVersion version, uint32_t firstValue, uint32_t listCount);

struct SetManagerSeed {
    std::string name;
    SeedManager manager;
    std::vector<uint8_t> bytes;
};

// Module files of every generated row (one row per file, and one file each for the bitml,
// face-detection and image-sensor set managers with all of their rows), for file versions 5.0.0
// and 3.0.0.
std::vector<SetManagerSeed> ModuleFiles();

}  // namespace zubfuzz
