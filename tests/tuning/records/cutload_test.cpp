// A load that fails leaves every member it did not read zero, whatever was in the structure
// before: structures of several shapes, filled with a non-zero pattern, loaded from entries cut
// short inside a fixed array of structures, a nested structure, a list and a string.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "familysupport.h"
#include "recordtestsupport.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tuning/generated/afpdlibelements.h"
#include "tuning/generated/testcut.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/records/recordengine.h"

namespace {

using zub::records::StructDesc;
using zubtest::RecordBuilder;
using zubtest::TuningFileWriter;
using PreProcess = afpdlibelements::veldariumTuningPreProcess;

constexpr unsigned char kPattern = 0x55;

// The file image of the generated structure is its memory image at alignment 1 (every member a
// 4-byte word), so a cut is placed by the offset of the member it falls before.
static_assert(sizeof(PreProcess) == 256, "veldariumTuningPreProcess holds 64 words");

RecordBuilder Cell(TuningFileWriter& w, uint32_t k) {
    auto c = w.Record();
    c.U32(10 + k).String("tag-" + std::to_string(k)).ScalarArray(std::vector<uint32_t>{k + 1, k + 2});
    c.F32(static_cast<float>(k) + 0.5f);
    return c;
}

// A whole testcut::cutType; with `shortList` the list's entry holds its first element and only
// the first word of its second.
RecordBuilder CutRecord(TuningFileWriter& w, bool shortList) {
    auto r = w.Record();
    r.U32(7);
    for (uint32_t k = 0; k < 3; ++k) r.Struct(Cell(w, k));
    r.U32(20).String("inner").U32(21);
    auto items = w.Record();
    items.Struct(Cell(w, 3));
    if (shortList) {
        items.U32(14);
    } else {
        items.Struct(Cell(w, 4));
    }
    r.Array(2, items);
    r.String("name").FixedArray(std::vector<uint16_t>{1, 2, 3}).U32(99);
    return r;
}

RecordBuilder PreProcessRecord(TuningFileWriter& w) {
    auto r = w.Record();
    std::vector<recordtest::Expect> ignored;
    uint32_t counter = 0;
    recordtest::FillRecord(afpdlibelements::kDesc_veldariumTuningPreProcess, r, "", ignored, counter, &w);
    return r;
}

struct CutCase {
    const char* what;
    const StructDesc* desc;
    RecordBuilder (*write)(TuningFileWriter& w, bool shortList);  // the entry, whole or with a short list
    uint32_t keepWords;  // words of the entry kept (a word: max(4, alignment) bytes); 0: all
    size_t zeroFrom;     // offset in the structure from which every byte must read zero
    std::vector<const char*> kept;  // paths read before the failure: as the whole entry gives them
    size_t readFailed;   // "Failed to read symbol table entry" lines of the cut load
    size_t lines;        // all lines of the cut load
};

// A structure loaded from an entry into a block filled with one byte first, and the lines the
// load logged.
struct Result {
    std::vector<std::max_align_t> block;
    bool ok = false;
    std::vector<zubtest::LogLine> lines;
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(block.data()); }
};

void LoadInto(Result& out, const StructDesc& desc, ParameterFileSymbolTableEntry* entry, unsigned char fill,
              uint8_t alignment) {
    out.block.resize(desc.size / sizeof(std::max_align_t) + 1);
    std::memset(out.bytes(), fill, desc.size);
    zubtest::LogCapture log;
    out.ok = zub::records::LoadStruct(desc, zub::records::SourceOf(desc), out.bytes(), entry, alignment);
    out.lines = log.Lines();
}

std::string Text(const StructDesc& desc, Result& loaded, const char* path) {
    char out[256];
    if (!zub::records::GetValueStruct(desc, loaded.bytes(), path, out, sizeof out)) return "<false>";
    return out;
}

// Offset of the first byte from `from` on that is not zero; the structure's size when none is.
size_t FirstNonZero(const Result& loaded, size_t from, size_t size) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(loaded.block.data());
    for (size_t i = from; i < size; ++i) {
        if (bytes[i] != 0) return i;
    }
    return size;
}

std::string Dump(const std::vector<zubtest::LogLine>& lines) {
    std::string out;
    for (const auto& l : lines) out += "\n  " + l.text;
    return out;
}

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.what; }

class CutLoad : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutLoad, MembersBeforeTheFailureKeepWhatTheyReadAndEveryLaterOneReadsZero) {
    const CutCase& c = GetParam();
    const StructDesc& desc = *c.desc;
    for (uint8_t alignment : {uint8_t{1}, uint8_t{8}}) {
        SCOPED_TRACE(std::string(c.what) + " at alignment " + std::to_string(alignment));
        zubtest::AllocGuard guard;
        {
            TuningFileWriter w(familytest::VersionFor(alignment));
            w.AddMode(0, 0, 0, 0);
            const uint32_t wholeId = w.AddModule("cutwhole", {1, 0, 0}, 0, c.write(w, false));
            std::vector<uint8_t> cut = c.write(w, true).Bytes();
            const size_t word = alignment > 4 ? alignment : 4;
            if (c.keepWords != 0) {
                ASSERT_LT(c.keepWords * word, cut.size());
                cut.resize(c.keepWords * word);
            }
            const uint32_t cutId = w.AddModule("cutshort", {1, 0, 0}, 0, cut);
            const std::vector<uint8_t> bytes = w.Build();
            familytest::FileTable file;
            ASSERT_TRUE(familytest::ReadFileTable(bytes, file));
            ParameterFileSymbolTable* table = file.table.get();
            ParameterFileSymbolTableEntry wholeEntry, cutEntry;
            ASSERT_TRUE(table->Find(&wholeEntry, wholeId, true));
            ASSERT_TRUE(table->Find(&cutEntry, cutId, true));

            Result whole, fromCut, fromCutZeroed;
            LoadInto(whole, desc, &wholeEntry, 0, alignment);
            ASSERT_TRUE(whole.ok) << Dump(whole.lines);
            LoadInto(fromCut, desc, &cutEntry, kPattern, alignment);
            EXPECT_FALSE(fromCut.ok);
            const size_t nonZero = FirstNonZero(fromCut, c.zeroFrom, desc.size);
            EXPECT_EQ(nonZero, desc.size) << "byte " << nonZero << " of " << desc.size << " is not zero (the"
                                          << " members from byte " << c.zeroFrom << " on were not read)";
            EXPECT_EQ(std::count_if(fromCut.lines.begin(), fromCut.lines.end(),
                                    [](const zubtest::LogLine& l) {
                                        return l.text.find("Failed to read symbol table entry") != std::string::npos;
                                    }),
                      static_cast<std::ptrdiff_t>(c.readFailed))
                << Dump(fromCut.lines);
            EXPECT_EQ(fromCut.lines.size(), c.lines) << Dump(fromCut.lines);
            // Before the failure, what the whole entry gives.
            for (const char* path : c.kept) {
                const std::string read = Text(desc, whole, path);
                EXPECT_NE(read, "<false>") << path;
                EXPECT_EQ(Text(desc, fromCut, path), read) << path;
            }

            // What was in the structure before makes no difference: the same result and lines
            // from a zeroed one.
            ParameterFileSymbolTableEntry again;
            ASSERT_TRUE(table->Find(&again, cutId, true));
            LoadInto(fromCutZeroed, desc, &again, 0, alignment);
            EXPECT_FALSE(fromCutZeroed.ok);
            ASSERT_EQ(fromCutZeroed.lines.size(), fromCut.lines.size());
            for (size_t i = 0; i < fromCut.lines.size(); ++i) {
                EXPECT_EQ(fromCutZeroed.lines[i].text, fromCut.lines[i].text) << "line " << i;
            }

            // Every block the loads took goes back. Pattern left behind (the fault checked above)
            // is no block: it is cleared first so that the unload does not take it for one.
            std::memset(fromCut.bytes() + c.zeroFrom, 0, desc.size - c.zeroFrom);
            for (Result* l : {&whole, &fromCut, &fromCutZeroed}) {
                zub::records::UnloadStruct(desc, zub::records::SourceOf(desc), l->bytes(), table);
            }
        }
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

// Words of a testcut::cutType entry: head 1, a cell 6, inner 4, items 2, name 2.
// Offsets name the member from which the structure must read zero.
INSTANTIATE_TEST_SUITE_P(
    Shapes, CutLoad,
    ::testing::Values(
        // Cut inside cells[1] after its tag: its list count fails (its own line, then weight's),
        // cells[2] is not read, and items, name and tail log in the record.
        CutCase{"ArrayOfStructuresCutInsideItsSecondElement", &testcut::kDesc_cutType,
                [](TuningFileWriter& w, bool) { return CutRecord(w, false); }, 1 + 6 + 3,
                offsetof(testcut::cutType, cells[1].valuesCount),
                {"head", "cells[0].id", "cells[0].tag", "cells[0].values", "cells[0].weight", "cells[1].id",
                 "cells[1].tag"},
                5, 5},
        // Cut inside inner after `first`: label's length fails, then last, items, name and tail.
        CutCase{"NestedStructureCutInside", &testcut::kDesc_cutType,
                [](TuningFileWriter& w, bool) { return CutRecord(w, false); }, 1 + 18 + 1,
                offsetof(testcut::cutType, inner.label),
                {"head", "cells[0].tag", "cells[2].id", "cells[2].tag", "cells[2].values", "cells[2].weight",
                 "inner.first"},
                5, 5},
        // The list's second element ends after its id: its tag, values and weight log, then name
        // and tail; the list keeps its count, its block and the first element.
        CutCase{"ListCutInsideItsSecondElement", &testcut::kDesc_cutType,
                [](TuningFileWriter& w, bool shortList) { return CutRecord(w, shortList); }, 0,
                offsetof(testcut::cutType, name),
                {"head", "cells[2].weight", "inner.label", "inner.last", "items[0].id", "items[0].tag",
                 "items[0].values", "items[0].weight", "items[1].id"},
                5, 5},
        // Cut after name's length: the cursor's short read of its pointer entry, then tail logs.
        CutCase{"StringWithoutItsCharacters", &testcut::kDesc_cutType,
                [](TuningFileWriter& w, bool) { return CutRecord(w, false); }, 1 + 18 + 4 + 2 + 1,
                offsetof(testcut::cutType, name), {"head", "inner.last", "items[1].tag", "items[1].weight"}, 1,
                2},
        // The generated pre-processing record cut inside filterTrigger.filterSet[1] after its
        // two modes: boxFilterLength fails and logs with antiAliasFilterThreshold; filterSet[2],
        // the LCR trigger and the words after them are not read (the two scalars among them log,
        // the enumerations do not).
        CutCase{"GeneratedRecordCutInsideAFilterSet", &afpdlibelements::kDesc_veldariumTuningPreProcess,
                [](TuningFileWriter& w, bool) { return PreProcessRecord(w); },
                offsetof(PreProcess, filterTrigger.filterSet[1].boxFilterLength) / 4,
                offsetof(PreProcess, filterTrigger.filterSet[1].boxFilterLength),
                {"sparseProcessingMode", "HDR.longThreshold", "spotLightCompensation.pixelValThreshold",
                 "filterTrigger.filterSet[0].antiAliasFilterThreshold",
                 "filterTrigger.filterSet[1].AECTrigger.gain_end", "filterTrigger.filterSet[1].horizontalMode"},
                4, 4}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.what); });

TEST(CutLoadUnit, FiguresMatch) {
    for (unsigned int i = 0; i < testcut::kSchemaFigureCount; ++i) {
        const auto& f = testcut::kSchemaFigures[i];
        EXPECT_EQ(f.declared, f.computed) << f.structure << " " << f.key;
    }
}

}  // namespace
