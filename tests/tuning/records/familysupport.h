#pragma once
// Helpers of the ICA, LDC, LCAC and LENR module tests: one module written from its descriptors
// (recordtestsupport's FillRecord) or from given bytes, loaded through a test set manager.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recordtestsupport.h"
#include "testing/tuningfilewriter.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/records/recorddesc.h"

namespace familytest {

// The generated row of a registered name (null when no schema registers it).
const zub::records::RegistryRow* Row(const char* name);

// GetValue as text; "<false>" when it answers false.
std::string Get(ParameterModule& module, const std::string& path);

// The type words GetInfo lists for `path`, in order; {"<false>"} when it answers false.
std::vector<std::string> Types(ParameterModule& module, const std::string& path);

// The text the engine's number formatting gives for `value` with `digits` fraction digits.
std::string NumberText(double value, unsigned int digits);

// A file of one module entry for `name` and the manager that loaded it.
struct Loaded {
    std::vector<uint8_t> bytes;  // the file: the manager reads from it, so it lives as long
    std::unique_ptr<recordtest::TestSetManager> mgr;
    bool fileLoaded = false;  // what LoadBinaryParameters answered
    ParameterModule* module = nullptr;
    uint32_t values = 0;  // LoadFilled: the values FillRecord wrote (its counter)
    template <typename T>
    T& As() { return *static_cast<T*>(module); }
};

// Fills the record of `name` by its descriptors (FillRecord), lets `patch` change the bytes of
// the module entry, and loads the file. `alignment` 1 or 8.
Loaded LoadFilled(const char* name, uint8_t alignment = 1,
                  const std::function<void(std::vector<uint8_t>&)>& patch = nullptr,
                  std::vector<recordtest::Expect>* expect = nullptr);

// A file (alignment 1) of two module entries, `first` and `second`, each a record of `first`'s
// class filled by its descriptors, whose last words (the pointer entries of the records' last
// lists) name two entries of one duplicate group. `module` is the instance of `first`; the second
// is `mgr->Instance(second)`. Empty when `first` has no schema.
Loaded LoadSharingLastList(const char* first, const char* second);

// Loads a file already written, with the prototypes of `rows`.
Loaded LoadBytes(std::vector<uint8_t> bytes, const char* name,
                 const std::vector<const zub::records::RegistryRow*>& rows = recordtest::AllRows());

// The symbol table of a written file, read on its own (no set manager, no module made): the
// engine reads its entries found by ID, and loads give their blocks back to it.
struct FileTable {
    std::unique_ptr<ParameterFileSymbolTable> table;
    uint8_t alignment = 1;
    FileTable() = default;
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;
    ~FileTable();
};
// Reads the header and the tables of `file` (which must outlive `out`); false when they are not
// read.
bool ReadFileTable(const std::vector<uint8_t>& file, FileTable& out);

// A file (alignment 1) of one module entry for `name` whose member `core` holds one root node
// made of the bytes `node` (none: an empty entry), every other member filled by its descriptors.
// `loaded` is empty when `name` has no schema or `core` is not a structure of its record.
Loaded LoadWithRawRoot(const char* name, const char* core, const std::vector<uint8_t>& node);

// The same with the root node written by `build` (which may add entries of its own to the file).
Loaded LoadWithRoot(const char* name, const char* core,
                    const std::function<void(zubtest::TuningFileWriter&, zubtest::RecordBuilder&)>& build);

// What loading `name` with its module entry cut to `keep` bytes gave: whether a module was made
// and ended loaded, its modification count, the lines of the cursor's short reads ("Failed to
// read 4 bytes ...") and of failed reads ("Failed to read symbol table entry"), and all log text.
struct CutLoad {
    bool made = false;
    bool loaded = false;
    uint32_t modified = 0;
    size_t shortReads = 0;
    size_t readFailed = 0;
    std::string log;
};
CutLoad LoadCut(const char* name, uint8_t alignment, size_t keep);

// A filled record cut short: the module data kept and the lines its load must log. The
// parameterized test (Cascade, in eismodules_test) is instantiated per family.
struct CascadeCase {
    const char* name;     // registered name
    uint8_t alignment;
    uint32_t keepBytes;   // module data kept
    size_t readFailed;    // "Failed to read symbol table entry" lines
    bool shortRead;       // the buffer reader's line
};

class Cascade : public ::testing::TestWithParam<CascadeCase> {};

// A record whose first core list is given a count no file could fill: the block is not had,
// the list reads as empty and the record still loads. The parameterized test (ChainBlock, in
// depthtonefamilies_test) is instantiated per family.
struct ChainCase {
    const char* name;
    size_t coreOffset;  // of the core's count at alignment 1
    const char* core;
    const char* list;
};

class ChainBlock : public ::testing::TestWithParam<ChainCase> {};

// One enumeration value written into a filled record (alignment 1): what GetValue of `path`
// reads after the load, the invalid-value line's tail and how often it is logged, and (when
// given) the file that line names.
struct EnumCase {
    const char* module;
    uint32_t offset;  // of the enumeration value in the module entry
    uint32_t value;
    const char* path;
    const char* text;
    const char* message;
    size_t logged;
    const char* unit = nullptr;
};

// Loads the case's record and checks it; the record must still load.
void CheckEnumCase(const EnumCase& c);

// A chain record's first control variable (at `offset` of its module entry, alignment 1) written
// as `value`: an accepted value reads back as written, any other is logged once against the
// control-variable enumeration that `record` declares and reads as 0; the record still loads.
struct ControlVariableCase {
    const char* module;
    const char* record;  // the record that declares the enumeration
    uint32_t offset;
    uint32_t value;
    bool accepted;
};
void CheckControlVariable(const ControlVariableCase& c);

// The file version that gives `alignment`.
zubtest::FileVersion VersionFor(uint8_t alignment);

// Test names of the parameterized cases, by what each case is: "Align1" or "Align8" for an
// alignment; a cut record's registered name, alignment and bytes kept ("eis10_sw_Align1_Keep20");
// a chain block's registered name.
std::string AlignmentName(const ::testing::TestParamInfo<uint8_t>& info);
std::string CascadeName(const ::testing::TestParamInfo<CascadeCase>& info);
std::string ChainName(const ::testing::TestParamInfo<ChainCase>& info);

}  // namespace familytest
