// The test writer's own promises: the documented example reads back through the table and the
// cursor, pointer fields resolve to the entries they name, and files round-trip through disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/allocguard.h"
#include "testing/scratchdir.h"
#include "tuning/parser/parametermodule.h"
#include "tuningfile_testutil.h"

namespace {

using tuningfiletest::LoadedFile;
using zubtest::TuningFileWriter;

TEST(TuningFileWriter, DocumentedExampleReadsBack) {
    // Each version gets its own guard, writer and loaded file, so a failure or leak in one pass is
    // reported under its major number and does not carry over to the next.
    for (zubtest::FileVersion v : {zubtest::FileVersion{5, 0, 0}, zubtest::FileVersion{3, 0, 0},
                                   zubtest::FileVersion{1, 0, 1}}) {
        SCOPED_TRACE(v.major);
        zubtest::AllocGuard guard;
        {
            // The inner block ends before the guard is asked: the writer, its records and the
            // loaded file must all be destroyed by then, or their memory would count as leaked.
            TuningFileWriter w(v);
            w.AddMode(0, 0, 0, 0);
            w.AddMode(1, 2, 2, 0);
            auto rec = w.Record();
            rec.U32(7).String("hello").ScalarArray(std::vector<uint16_t>{1, 2, 3});
            uint32_t id = w.AddModule("eis_1_0_0", {1, 0, 0}, 1, rec);
            const std::string path = zubtest::ScratchPath("writer_example.bin");
            ASSERT_TRUE(w.WriteToFile(path));
            // A second build of the same writer must give the bytes that WriteToFile put on disk;
            // the comparison below relies on it.
            std::vector<uint8_t> bytes = w.Build();
            EXPECT_EQ(TuningFileWriter::GetU32(bytes, 28), bytes.size());  // header file size
            FILE* f = fopen(path.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            // One byte of spare room lets fread show a file that is too long: it would return
            // bytes.size() + 1. The spare byte is dropped before the contents are compared.
            std::vector<uint8_t> onDisk(bytes.size() + 1);
            EXPECT_EQ(fread(onDisk.data(), 1, onDisk.size(), f), bytes.size());
            fclose(f);
            unlink(path.c_str());
            onDisk.resize(bytes.size());
            EXPECT_EQ(onDisk, bytes);

            LoadedFile file;
            ASSERT_TRUE(file.Load(bytes, false));
            ParameterFileSymbolTableEntry cursor;
            ASSERT_TRUE(file.table->Find(&cursor, id, true));
            const uint8_t a = file.alignment;
            uint32_t value = 0;
            char* text = nullptr;
            // The cursor moves on with each read, so the members must be read in the order they
            // were written: the word, the string, then the array. A failed read ends the test
            // because the later ones would start at the wrong place.
            ASSERT_TRUE(cursor.Read(&value, a));
            ASSERT_TRUE(cursor.ReadStringMember(&text, a));
            EXPECT_EQ(value, 7u);
            EXPECT_STREQ(text, "hello");
            const ParameterFileSymbolTableEntry::ArrayMember shorts = {2, 2, 2, nullptr, nullptr, nullptr,
                                                                       "shorts", __FILE__, __LINE__};
            uint32_t count = 0, dataId = 0;
            uint16_t* values = nullptr;
            ASSERT_TRUE(cursor.ReadArrayMember(&count, &dataId, reinterpret_cast<void**>(&values), shorts, a));
            ASSERT_EQ(count, 3u);
            EXPECT_EQ(values[2], 3);
            // Nothing left over means the three reads together took up the whole record.
            EXPECT_EQ(cursor.Remaining(), 0u);
            // The string and array go back through the table, so this must come before the file,
            // which owns the table, leaves scope.
            ParameterFileSymbolTableEntry::UnloadStringMember(file.table.get(), &text);
            ParameterFileSymbolTableEntry::UnloadArrayMember(file.table.get(), reinterpret_cast<void**>(&values),
                                                             &count, shorts);
        }
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

// The mode section has the header and entry sizes the mode-table reader expects per version.
TEST(TuningFileWriter, ModeSectionSizes) {
    struct Case {
        zubtest::FileVersion version;
        uint32_t size;  // three modes
    };
    // Versions from major 4 on add a 32-byte section header before the entries: 5.0.0 gives 32 + 3
    // * 24 = 104 bytes.
    const Case cases[] = {{{1, 0, 1}, 3 * 16}, {{1, 5, 0}, 3 * 24}, {{2, 0, 0}, 3 * 32}, {{3, 0, 1}, 3 * 20},
                          {{4, 0, 0}, 32 + 3 * 20}, {{5, 0, 0}, 32 + 3 * 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version.major) + "." + std::to_string(c.version.minor));
        TuningFileWriter w(c.version);
        w.AddMode(0, 0, 0, 0).AddMode(1, 2, 2, 0, 0).AddMode(2, 3, 1, 1, TuningFileWriter::kNoLink, 1);
        std::vector<uint8_t> bytes = w.Build();
        const auto& l = w.LastLayout();
        EXPECT_EQ(l.modeSize, c.size);
        // No file is loaded here; the table serves only to give the reader's entry size for this
        // version.
        ParameterFileSymbolTable t(nullptr, nullptr, nullptr,
                                   VersionUnion(c.version.major, c.version.minor, c.version.patch));
        const uint32_t head = c.version.major >= 4 ? 32 : 0;
        const uint32_t entry = t.GetModeEntrySize(w.Alignment());
        EXPECT_EQ(l.modeSize, head + 3 * entry);
        // The second entry: mode id 1, Usecase 2.
        EXPECT_EQ(TuningFileWriter::GetU32(bytes, l.modeOffset + head + entry), 1u);
        // The mode id fills max(4, alignment) bytes, so the next word starts 4 bytes into the
        // entry at alignment 1 and 8 bytes in at alignment 8. Both of its 16-bit halves hold 2,
        // from AddMode(1, 2, 2, ...).
        EXPECT_EQ(TuningFileWriter::GetU32(bytes, l.modeOffset + head + entry + std::max<uint32_t>(4, w.Alignment())),
                  0x00020002u);
    }
}

}  // namespace
