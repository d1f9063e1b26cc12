#pragma once
// Support of the record tests: a set manager holding one prototype per generated registered
// name, and a writer of module data that fills any record by walking its descriptors.
#include <string>
#include <utility>
#include <vector>

#include "testing/testsetmanager.h"
#include "testing/tuningfilewriter.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/parser/parametersetmanager.h"
#include "tuning/records/recorddesc.h"

namespace recordtest {

// The test set manager with the prototypes of the given rows (all generated ones by default).
class TestSetManager : public zubtest::TestSetManager {
public:
    TestSetManager();
    explicit TestSetManager(const std::vector<const zub::records::RegistryRow*>& rows);
};

// Every generated row of every namespace, in table order.
std::vector<const zub::records::RegistryRow*> AllRows();

// Expected text of one path after a load.
struct Expect {
    std::string path;
    std::string text;
};

// Appends record data for `desc` to `builder` with a distinct value per field (floats k + 0.5,
// signed integers -k, unsigned k, strings "text-k", enumerations an accepted value) and notes
// the text each path must read. With a writer, counted lists get one element each (trees two
// levels of nodes) and optional members are present; without one the record must hold neither.
void FillRecord(const zub::records::StructDesc& desc, zubtest::RecordBuilder& builder, const std::string& prefix,
                std::vector<Expect>& expect, uint32_t& counter, zubtest::TuningFileWriter* writer = nullptr,
                uint32_t depth = 0);

// The module type a tuning file's entry carries for a registered name: the name less a leading
// "Veldarium", as ModuleData::GetType folds it.
std::string EntryType(const char* registeredName);

// An accepted value of an enumeration: the top of its last range, or 1 for a shared reader's.
uint32_t AcceptedValue(const zub::records::EnumDesc& desc);

// The text DoubleToString gives for the values FillRecord writes.
std::string ValueText(zub::records::Store store, uint32_t k);

}  // namespace recordtest
